#pragma once

// What recovery notes of each line of a journal while it decides, kept in a file of its own
// rather than in memory.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/file_descriptor.h"
#include "batch/journal_file.h"
#include "batch/undo/undo_record.h"

namespace nmw {

// What recovery keeps of a line after a journal's header while it decides: where the line is,
// what kind it is and how its intent was decided. The slots are kept in an unnamed file beside
// the journal, not in memory, so that a journal of any length is recovered in the memory a few
// lines take.
struct TLineSlot
{
    enum TKind : std::uint8_t { record, intent, folder, nothing };
    enum TDecision : std::uint8_t { none, done, notTheBatchs, parked };
    std::uint64_t offset = 0;
    std::uint32_t length = 0;
    std::uint8_t tooLong = 0;
    TKind kind = record;
    TDecision decision = none;
    // What the batch left at the record's new path: 0 nothing known, 1 a file, 2 a folder.
    std::uint8_t identity = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    // A file's size; a folder's birth time.
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    // The digits of a parked entry's name (after kTempPrefix).
    std::array<char, 16> parkedDigits = {};

    void setIdentity(const std::optional<TUndoIdentity>& seen);

    std::optional<TUndoIdentity> Identity() const;
};
static_assert(sizeof(TLineSlot) == 64);
static_assert(kTempDigits <= sizeof(TLineSlot::parkedDigits));

// The slots of a journal's lines, in a file without a name in Folder (removed by the system when
// it is closed, whatever stops recovery), read and written a block of slots at a time.
class TSlotFile
{
public:
    explicit TSlotFile(const std::string& folder);

    void append(const TLineSlot& slot);

    void flush();

    std::uint64_t count() const { return count_; }

    TLineSlot at(std::uint64_t index);

    // Calls Visit(index, slot) for every slot, first to last or last to first, after
    // OnBlock(slots, count) for each block of slots; the slots Visit changes (it returns true)
    // are written back.
    template <typename TOnBlock, typename TVisit>
    void visit(bool backward, TOnBlock&& onBlock, TVisit&& visitSlot)
    {
        std::vector<TLineSlot> block;
        for (std::uint64_t done = 0; done < count_;) {
            const std::uint64_t size = std::min<std::uint64_t>(kBlockSlots, count_ - done);
            const std::uint64_t first = backward ? count_ - done - size : done;
            block.resize(size);
            transfer(true, first, block.data(), size);
            onBlock(block.data(), block.size());
            bool changed = false;
            for (std::uint64_t k = 0; k < size; ++k) {
                const std::uint64_t i = backward ? size - 1 - k : k;
                changed = visitSlot(first + i, block[i]) || changed;
            }
            if (changed)
                transfer(false, first, block.data(), size);
            done += size;
        }
    }

private:
    static constexpr std::size_t kBlockSlots = 4096;

    // An unnamed file in Folder, or on a file system without unnamed files a named one removed
    // at once; -1, with errno, when neither can be made.
    static int unnamedFileIn(const std::string& folder);

    // The undo folder's file system took the file but not its writes (it filled up since): the
    // slots written so far go to an unnamed file in the temporary folder, which takes the rest.
    // False when there is none or it cannot take them either.
    bool moveToTemporary();

    void transfer(bool read, std::uint64_t first, TLineSlot* slots, std::size_t n);

    void transferOnce(bool read, std::uint64_t first, TLineSlot* slots, std::size_t n);

    TFd fd_;
    std::string temporary_;
    bool inTemporary_ = false;
    std::vector<TLineSlot> pending_;
    std::uint64_t count_ = 0;
};

} // namespace nmw
