#pragma once

// What reading one file may build in memory. A reader stores what it finds as keys and values in
// dictionaries, makes child readers for embedded blocks, and on the way builds XML trees and
// lists of its own; each of these costs far more than the bytes of its text (a hash node, a
// registry entry, a tree node per element), so a file of a million tiny distinct names would
// cost hundreds of times its size. One budget per load, a multiple of the file's size, counts
// all of it where it is built: the dictionaries, the child lists and the XML tree builder charge
// the budget of the load running on their thread, whichever reader asked, so the bound holds for
// every reader and every path through a file. When it is spent the load ends as at corrupt data:
// the values stored before stay.

#include <cstdint>
#include <string_view>

namespace nmw {

// A load may build this many bytes per byte of its input, and at least kLoadBytesFloor (real
// files keep their metadata to a small part of their size; the floor serves small files with rich
// XMP), at most kMaxLoadBytes.
inline constexpr std::uint64_t kLoadBytesPerInputByte = 12;
inline constexpr std::uint64_t kLoadBytesFloor = 16ull * 1024 * 1024;
inline constexpr std::uint64_t kMaxLoadBytes = 1024ull * 1024 * 1024;

// What one stored text costs beyond its bytes: std::string keeps up to 15 bytes in place, a
// longer text takes a heap block of its own (rounded to 16 bytes, with the allocator's 8-byte
// header, 32 at the least).
std::uint64_t TextHeapCost(std::uint64_t length);

class TMetaLoadBudget
{
public:
    explicit TMetaLoadBudget(std::uint64_t inputSize,
                             std::uint64_t perInputByte = kLoadBytesPerInputByte,
                             std::uint64_t floor = kLoadBytesFloor,
                             std::uint64_t ceiling = kMaxLoadBytes);

    // Takes bytes; false when fewer are left, and from then on every take fails, so a load that
    // ran out stores nothing more even where a smaller piece would still fit.
    [[nodiscard]] bool tryTake(std::uint64_t bytes);
    // The same, throwing TCorruptData when the budget is spent.
    void take(std::uint64_t bytes);

    std::uint64_t left() const { return left_; }
    std::uint64_t taken() const { return taken_; }
    bool spent() const { return spent_; }

private:
    std::uint64_t left_ = 0;
    std::uint64_t taken_ = 0;
    bool spent_ = false;
};

// Makes budget the one this thread's loads charge until the scope ends; scopes nest (the inner
// one is charged while it lasts).
class TMetaLoadScope
{
public:
    explicit TMetaLoadScope(TMetaLoadBudget& budget);
    ~TMetaLoadScope();
    TMetaLoadScope(const TMetaLoadScope&) = delete;
    TMetaLoadScope& operator=(const TMetaLoadScope&) = delete;

private:
    TMetaLoadBudget* previous_;
};

// The budget of the load running on this thread; nullptr outside every load (dictionaries filled
// elsewhere, such as the ExifTool bridge's, charge nothing).
TMetaLoadBudget* CurrentLoadBudget();

// Charges bytes to the current load, if there is one; throws TCorruptData when it is spent.
void ChargeLoadMemory(std::uint64_t bytes);

// The message of the error a spent budget ends a load with.
inline constexpr std::string_view kLoadBudgetSpent = "memory budget of the file spent";

} // namespace nmw
