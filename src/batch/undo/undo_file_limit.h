#pragma once

// How large an undo file and each of its values may be, for its writer, its readers and the
// batch's check before it runs alike.

#include <cstddef>
#include <cstdint>
#include <string>

namespace nmw {

// The largest undo file, for its writer and its readers alike: TUndoList::Save never writes a
// larger one, and a larger file is refused unread. It holds the records of a batch as large as
// the default list limit (30,000 items) even when every path is as long as the system allows
// (4,095 bytes, a name of 255 bytes below such a folder) and each of its bytes takes the most
// room a name can take in the file (a control byte: "\u0001" in the readable form and two
// hexadecimal digits in the exact one), about 70 KB a record. A batch whose undo file could be
// larger is refused before it renames anything (UndoFileBytesAtMost). Loading reads a file
// record by record (see kMaxUndoRecordBytes), so this bound is no bound on memory.
inline constexpr std::int64_t kMaxUndoFileBytes = 2048LL * 1024 * 1024;

// The longest value the undo file reader takes in one piece: a record, a created folder, a member
// of the file, and the longest run of blanks between them. The longest record the program writes
// (two of the longest paths above, each byte a control byte, and the widest identity) is about
// 70 KB, and a record kept refused from a batch's journal holds a few names more: a quarter of a
// MiB holds all of them. Reading a file holds no more than a few times this at once besides the
// records it made, whatever the file holds; anything longer is a read error. TUndoList::Save
// never writes a longer record.
inline constexpr std::size_t kMaxUndoRecordBytes = 256 * 1024;

// The limit in force for writing, reading and the batch's check alike: kMaxUndoFileBytes, or the
// smaller one a test set.
std::int64_t MaxUndoFileBytes();

// Tests only: while it lives, MaxUndoFileBytes is Bytes, so that the limit can be met with small
// files.
class TUndoFileLimitForTests
{
public:
    explicit TUndoFileLimitForTests(std::int64_t Bytes);
    ~TUndoFileLimitForTests();
    TUndoFileLimitForTests(const TUndoFileLimitForTests&) = delete;
    TUndoFileLimitForTests& operator=(const TUndoFileLimitForTests&) = delete;

private:
    std::int64_t previous_;
};

// "2048 MiB", or the bytes of a limit that is no whole number of MiB.
std::string limitText();

} // namespace nmw
