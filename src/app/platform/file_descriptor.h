#pragma once

// An open file descriptor that is closed at the end of its scope.

#include <cerrno>
#include <utility>

#include <unistd.h>

namespace nmw {

class TFd
{
public:
    explicit TFd(int fd = -1) : fd_(fd) {}
    ~TFd() { reset(); }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Hands the descriptor to a new owner.
    int release() { return std::exchange(fd_, -1); }
    // Closes now and gives 0 or the errno of the failure: on some file systems a failed write
    // only shows here.
    int close()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0 ? 0 : errno;
    }
    void reset(int fd = -1)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

} // namespace nmw
