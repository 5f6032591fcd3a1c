#pragma once

// Bounded reading for the metadata readers. Every file is treated as hostile: a reader sees its
// bytes only through a TByteReader, a cursor over a window of a TByteSource. A read either
// succeeds in full or throws TCorruptData and leaves the cursor where it was; no read, skip or
// allocation can go past the bytes that remain in the window, and sizes are checked by
// subtraction against remaining(), never by adding to a position.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace nmw {

// The data of a file ends early, a size or offset points outside it, a count is absurd or a
// structure nests or loops without end. Readers throw it (the byte reader does so for them) and
// the reader's entry point catches it, keeping whatever was read before.
class TCorruptData : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The file cannot be opened or read at all (missing, not a regular file, an I/O error). It is not
// caught by the readers: the caller decides.
class TReadError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

enum class TByteOrder { littleEndian, bigEndian };

// What a single read may allocate unless the reader names a tighter limit of its own.
inline constexpr std::uint64_t kMaxReadBytes = 64ull * 1024 * 1024;
// Nesting of containers inside containers (atoms, chunks, IFDs, arrays); the figure TagLib uses.
inline constexpr int kMaxNestingDepth = 64;
// Offsets remembered while following one chain of links (IFDs, PDF objects, FAT sectors).
inline constexpr std::size_t kMaxVisitedOffsets = 1u << 16;

// Overflow-checked arithmetic and narrowing for offsets and sizes; each throws TCorruptData
// instead of wrapping.
std::uint64_t checkedAdd(std::uint64_t a, std::uint64_t b);
std::uint64_t checkedMul(std::uint64_t a, std::uint64_t b);

template <class T, class U> T checkedCast(U value)
{
    if (!std::in_range<T>(value))
        throw TCorruptData("value out of range");
    return static_cast<T>(value);
}

class TByteReader;

// The bytes a reader works on: a span of memory or a regular file read with pread. Not copyable;
// a TByteReader made from it must not outlive it. Not for use by two threads at once (the file
// form keeps a read-ahead block).
class TByteSource
{
public:
    // Opens a regular file for reading; anything else (a folder, a FIFO, a device) is refused
    // without blocking, since a FIFO named "x.mp3" would otherwise hang the caller in open().
    // Throws TReadError.
    static TByteSource openFile(const std::string& path);
    // Takes over a descriptor of a regular file whose size the caller has already read (from
    // the same descriptor, so that it cannot be another file's).
    static TByteSource adoptFile(int fd, std::uint64_t size);
    // A view of memory the caller keeps alive for the source's lifetime.
    static TByteSource fromMemory(std::span<const std::uint8_t> bytes);
    // Owns its bytes.
    static TByteSource fromBytes(std::vector<std::uint8_t> bytes);

    TByteSource(TByteSource&& other) noexcept;
    TByteSource& operator=(TByteSource&& other) noexcept;
    TByteSource(const TByteSource&) = delete;
    TByteSource& operator=(const TByteSource&) = delete;
    ~TByteSource();

    // Fixed when the source is made; a file that shrinks later reads as corrupt data.
    std::uint64_t size() const { return size_; }
    bool isFile() const { return fd_ >= 0; }

    // Copies out.size() bytes from offset. Throws TCorruptData when the range is not inside the
    // source (or the file shrank), TReadError on an I/O error.
    void read(std::uint64_t offset, std::span<std::uint8_t> out) const;

    // A cursor over the whole source.
    TByteReader reader() const;

private:
    TByteSource() = default;
    void readFile(std::uint64_t offset, std::span<std::uint8_t> out) const;
    void preadExactly(std::uint64_t offset, std::span<std::uint8_t> out) const;
    void closeFile() noexcept;

    int fd_ = -1;
    std::uint64_t size_ = 0;
    // Memory form: points into owned_ or into the caller's memory.
    std::span<const std::uint8_t> memory_;
    std::vector<std::uint8_t> owned_;
    // File form: one aligned block read ahead, so that field-by-field parsing does not cost a
    // system call per integer.
    mutable std::vector<std::uint8_t> block_;
    mutable std::uint64_t blockOffset_ = 0;
};

// A cursor over a window [start, start + size) of a source. Positions are relative to the
// window's start. Cheap to copy; copies move independently.
class TByteReader
{
public:
    TByteReader() = default;

    std::uint64_t size() const { return size_; }
    std::uint64_t position() const { return pos_; }
    std::uint64_t remaining() const { return size_ - pos_; }
    bool atEnd() const { return pos_ == size_; }
    // Offset of the window's first byte, and of the cursor, in the whole source (what a reader
    // records as the absolute position of an embedded thumbnail).
    std::uint64_t windowOffset() const { return start_; }
    std::uint64_t sourceOffset() const { return start_ + pos_; }

    // Throws TCorruptData when the target lies outside the window.
    void seek(std::uint64_t position);
    void skip(std::uint64_t count);

    std::uint8_t u8();
    std::int8_t i8() { return static_cast<std::int8_t>(u8()); }
    std::uint16_t u16le() { return readUnsigned<std::uint16_t>(TByteOrder::littleEndian); }
    std::uint16_t u16be() { return readUnsigned<std::uint16_t>(TByteOrder::bigEndian); }
    std::uint16_t u16(TByteOrder order) { return readUnsigned<std::uint16_t>(order); }
    std::uint32_t u24be();
    std::uint32_t u24le();
    std::uint32_t u32le() { return readUnsigned<std::uint32_t>(TByteOrder::littleEndian); }
    std::uint32_t u32be() { return readUnsigned<std::uint32_t>(TByteOrder::bigEndian); }
    std::uint32_t u32(TByteOrder order) { return readUnsigned<std::uint32_t>(order); }
    std::uint64_t u64le() { return readUnsigned<std::uint64_t>(TByteOrder::littleEndian); }
    std::uint64_t u64be() { return readUnsigned<std::uint64_t>(TByteOrder::bigEndian); }
    std::uint64_t u64(TByteOrder order) { return readUnsigned<std::uint64_t>(order); }
    std::int16_t i16le() { return static_cast<std::int16_t>(u16le()); }
    std::int16_t i16be() { return static_cast<std::int16_t>(u16be()); }
    std::int16_t i16(TByteOrder order) { return static_cast<std::int16_t>(u16(order)); }
    std::int32_t i32le() { return static_cast<std::int32_t>(u32le()); }
    std::int32_t i32be() { return static_cast<std::int32_t>(u32be()); }
    std::int32_t i32(TByteOrder order) { return static_cast<std::int32_t>(u32(order)); }
    std::int64_t i64le() { return static_cast<std::int64_t>(u64le()); }
    std::int64_t i64be() { return static_cast<std::int64_t>(u64be()); }
    std::int64_t i64(TByteOrder order) { return static_cast<std::int64_t>(u64(order)); }
    float f32(TByteOrder order);
    double f64(TByteOrder order);

    // Fills out completely or throws.
    void read(std::span<std::uint8_t> out);
    // Fills out from the cursor without moving it.
    void peek(std::span<std::uint8_t> out) const;
    // True when the next bytes equal magic; never throws, never moves.
    bool startsWith(std::string_view magic) const;

    // count bytes; refused before allocating when count exceeds remaining() or limit.
    std::vector<std::uint8_t> bytes(std::uint64_t count, std::uint64_t limit = kMaxReadBytes);
    // The same bytes as a std::string (raw, no decoding).
    std::string string(std::uint64_t count, std::uint64_t limit = kMaxReadBytes);

    // count items of itemSize bytes each fit into what remains (overflow-checked). Call it before
    // a loop over a declared count and before reserving for it. An item declared to take no
    // bytes counts as one, so a count never exceeds the bytes left, whatever sizes the file
    // declares for its fields.
    void requireItems(std::uint64_t count, std::uint64_t itemSize) const;

    // The next count bytes as a reader of their own; this cursor moves past them. The new reader
    // cannot see its parent's bytes.
    TByteReader sub(std::uint64_t count);
    // A reader over [offset, offset + length) of this window; the cursor does not move.
    TByteReader window(std::uint64_t offset, std::uint64_t length) const;
    // A reader from the cursor to the end of this window; the cursor does not move.
    TByteReader rest() const { return window(pos_, remaining()); }

private:
    friend class TByteSource;
    TByteReader(const TByteSource* source, std::uint64_t start, std::uint64_t size)
        : source_(source), start_(start), size_(size)
    {
    }

    void need(std::uint64_t count) const;

    template <class T> T readUnsigned(TByteOrder order)
    {
        std::uint8_t buf[sizeof(T)];
        read(buf);
        T value = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            const std::size_t shift = order == TByteOrder::littleEndian ? i : sizeof(T) - 1 - i;
            value |= static_cast<T>(static_cast<T>(buf[i]) << (8 * shift));
        }
        return value;
    }

    // Not owned: the source outlives every reader made from it.
    const TByteSource* source_ = nullptr;
    std::uint64_t start_ = 0;
    std::uint64_t size_ = 0;
    std::uint64_t pos_ = 0;
};

// Counts how deep a recursive walk is; throws TCorruptData when one more level would exceed the
// limit. Keep the counter in the walker and one guard per level:
//   TNestingGuard guard(depth_, kMaxNestingDepth);
class TNestingGuard
{
public:
    TNestingGuard(int& depth, int maxDepth);
    ~TNestingGuard() { --depth_; }
    TNestingGuard(const TNestingGuard&) = delete;
    TNestingGuard& operator=(const TNestingGuard&) = delete;

private:
    int& depth_;
};

// What one load may build out of its input (bytes copied, decoded, inflated, or made into keys):
// a multiple of the input's size, with a floor for small inputs and a ceiling for large ones.
// Structures that name the same bytes again and again (many entries sharing one string, chains
// merging into one tail, a small deflate stream that inflates a thousandfold) run out of it
// instead of taking time or memory out of proportion to the file.
class TOutputBudget
{
public:
    TOutputBudget(std::uint64_t inputSize, std::uint64_t perInputByte, std::uint64_t floor,
                  std::uint64_t ceiling);

    // Takes bytes from the budget; false, taking nothing, when fewer are left.
    [[nodiscard]] bool take(std::uint64_t bytes);
    std::uint64_t left() const { return left_; }

private:
    std::uint64_t left_ = 0;
};

// Offsets already followed in a chain of links, so a chain that points back on itself ends.
class TVisitedOffsets
{
public:
    explicit TVisitedOffsets(std::size_t maxCount = kMaxVisitedOffsets) : maxCount_(maxCount) {}

    // True the first time an offset is seen, false when the chain loops back to it. Throws
    // TCorruptData once more than maxCount offsets were followed.
    [[nodiscard]] bool insert(std::uint64_t offset);
    std::size_t size() const { return seen_.size(); }

private:
    std::unordered_set<std::uint64_t> seen_;
    std::size_t maxCount_;
};

} // namespace nmw
