#pragma once

// The lines of a journal, read one at a time.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace nmw {

// Reads a journal line by line: what it holds at a time is one line and one block, whatever the
// size of the file.
class TJournalLineReader
{
public:
    enum class TResult { line, tooLong, end };

    explicit TJournalLineReader(int fd) : fd_(fd) {}

    // The next whole line without its line end; tooLong for one longer than
    // kMaxJournalLineBytes, which is passed over; end at the end of the file, where a last line
    // without its line end (cut off while it was written) is dropped. Throws std::runtime_error
    // when the file cannot be read.
    TResult next(std::string& line);

    // Where the line next gave last begins in the file (for a line passed over: where the
    // file's data went on after it began, as far as it is known).
    std::uint64_t lineOffset() const { return lineOffset_; }

private:
    int fd_;
    std::string buffer_;
    std::size_t start_ = 0;
    std::size_t scanned_ = 0;
    bool atEnd_ = false;
    // The file's offset just after the buffer's last byte.
    std::uint64_t position_ = 0;
    std::optional<std::uint64_t> jumpedTo_;
    std::uint64_t lineOffset_ = 0;
};

} // namespace nmw
