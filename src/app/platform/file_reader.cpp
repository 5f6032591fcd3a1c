/*
 * Serves positioned reads from one regular file: open() keeps a descriptor and size only once
 * fstat has confirmed the type, and readAt() works on that descriptor with pread, so calls share
 * no file position.
 */
#include "app/platform/file_reader.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nmw {

TFileReader::~TFileReader()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool TFileReader::open(const std::string& path)
{
    // The old file is dropped first, so after a failed open readAt gives -1 and size is 0.
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    size_ = 0;
    // O_NONBLOCK so that opening a FIFO returns at once; it is refused just below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st = {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    size_ = static_cast<std::int64_t>(st.st_size);
    return true;
}

std::int64_t TFileReader::readAt(std::int64_t offset, char* buffer, std::int64_t count) const
{
    if (fd_ < 0 || offset < 0 || count < 0)
        return -1;
    std::int64_t done = 0;
    // pread may give less than asked: 10 bytes at offset 95 of a 100-byte file give 5, then 0, and
    // the result is 5.
    while (done < count) {
        const ssize_t n = pread(fd_, buffer + done, static_cast<size_t>(count - done),
                                static_cast<off_t>(offset + done));
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        done += n;
    }
    return done;
}

} // namespace nmw
