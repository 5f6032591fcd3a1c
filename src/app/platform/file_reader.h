#pragma once

// Read-only access to one regular file by byte position. Only regular files open: a FIFO or a
// device never blocks or feeds the reader endless bytes.

#include <cstdint>
#include <string>

namespace nmw {

class TFileReader
{
public:
    TFileReader() = default;
    ~TFileReader();
    TFileReader(const TFileReader&) = delete;
    TFileReader& operator=(const TFileReader&) = delete;

    // False when Path is not a regular file or cannot be opened for reading.
    bool open(const std::string& path);
    // The size when the file was opened.
    std::int64_t size() const { return size_; }
    // Up to Count bytes from Offset into Buffer: the number read (0 at the end), -1 on an error.
    std::int64_t readAt(std::int64_t offset, char* buffer, std::int64_t count) const;

private:
    int fd_ = -1;
    std::int64_t size_ = 0;
};

} // namespace nmw
