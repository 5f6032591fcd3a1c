#include "batch/recovery/journal_line_reader.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <stdexcept>

#include <unistd.h>

#include "app/resource_format.h"

namespace nmw {

namespace {

// The longest line a journal holds is an intent of three paths of the longest kind, each byte
// written in its widest escaped form: far below this. A longer line is damaged, and is passed
// over without being held.
constexpr std::size_t kMaxJournalLineBytes = 1024 * 1024;
constexpr std::size_t kJournalReadBlock = 1024 * 1024;

} // namespace

TJournalLineReader::TResult TJournalLineReader::next(std::string& line)
{
    bool skipping = false;
    for (;;) {
        const std::size_t end = buffer_.find('\n', scanned_);
        if (end != std::string::npos) {
            lineOffset_ = position_ - buffer_.size() + start_;
            if (!skipping)
                line.assign(buffer_, start_, end - start_);
            start_ = end + 1;
            scanned_ = start_;
            return skipping ? TResult::tooLong : TResult::line;
        }
        if (buffer_.size() - start_ > kMaxJournalLineBytes) {
            skipping = true;
            start_ = buffer_.size();
            // A hole in the file (a power cut can leave one) reads as zeros, no line end:
            // passed over without reading it.
            if (const off_t here = ::lseek(fd_, 0, SEEK_CUR); here >= 0) {
                const off_t data = ::lseek(fd_, here, SEEK_DATA);
                if (data < 0 && errno == ENXIO)
                    atEnd_ = true;
                else if (data < 0)
                    ::lseek(fd_, here, SEEK_SET);
                else
                    jumpedTo_ = static_cast<std::uint64_t>(data);
            }
        }
        scanned_ = buffer_.size();
        if (atEnd_)
            return TResult::end;
        if (start_ > 0) {
            buffer_.erase(0, start_);
            scanned_ -= start_;
            start_ = 0;
        }
        if (jumpedTo_) {
            position_ = *jumpedTo_ + buffer_.size();
            jumpedTo_.reset();
        }
        const std::size_t had = buffer_.size();
        buffer_.resize(had + kJournalReadBlock);
        ssize_t n = 0;
        do
            n = ::read(fd_, buffer_.data() + had, kJournalReadBlock);
        while (n < 0 && errno == EINTR);
        if (n < 0)
            throw std::runtime_error(
                FormatResourceString("lang.undojournal_cannotread", {std::strerror(errno)}));
        buffer_.resize(had + static_cast<std::size_t>(n));
        position_ += static_cast<std::uint64_t>(n);
        atEnd_ = n == 0;
    }
}

} // namespace nmw
