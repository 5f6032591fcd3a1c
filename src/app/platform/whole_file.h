#pragma once

// Whole-file reads and replacing writes. A replacing write goes to a new file beside the target
// that is renamed over it once every byte is on disk, so a crash, a full disk or an I/O error
// leaves the previous file as it was, never a truncated one.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nmw {

// The file's bytes; throws std::runtime_error naming the path and the system's reason when it
// cannot be opened or read.
std::string readWholeFile(const std::string& path);
// The same, but nothing when the file holds more than MaxBytes (then at most MaxBytes + 1 bytes
// are read); a negative MaxBytes sets no bound.
std::optional<std::string> readWholeFileAtMost(const std::string& path, std::int64_t maxBytes);
// The file's bytes when it holds at most maxBytes. A larger file is refused before a byte of it is
// read (and one that grows past the bound while read is refused too), with std::runtime_error
// naming the file and the bound: every file the program reads has a bound fit for its kind, so a
// huge or endless file cannot take the machine's memory.
std::string readWholeFileCapped(const std::string& path, std::int64_t maxBytes);
// The text of such a refusal: "File "path" is larger than 64 MiB, ...".
std::string fileTooLargeText(const std::string& path, std::int64_t maxBytes);
// The same for a file that another program was to write: a symbolic link at path is not followed
// and anything but a regular file there (a FIFO, a device) is refused with std::runtime_error.
std::optional<std::string> readRegularFileAtMost(const std::string& path, std::int64_t maxBytes);

// Removes the temporary files that replacing writes left in Folder when the program was killed
// during a save: only files of ours by name and owner, and only those older than ten minutes,
// since a younger one may belong to a save that is running right now.
void removeStaleTemporaryFiles(const std::string& folder);

// Twelve random hexadecimal digits, for the names of temporary files.
std::string randomFileNameSuffix();

// Creates or replaces path with exactly bytes. A symbolic link at path is followed, so the file it
// points to is replaced and the link stays; anything but a regular file there (a folder, a device
// node, a FIFO) is an error and stays as it is. A new file gets the usual permissions (0666 less
// the umask); a replaced file keeps its permission bits. Throws std::runtime_error naming the path
// and the reason on failure, after removing the partial new file.
void writeWholeFileReplacing(const std::string& path, std::string_view bytes);

// The same, written in parts as they are made, so that a large file never has to be held as a
// whole: the parts go to the new file beside the target, and only commit() puts it in place.
// Destroyed without commit() (an error, a part that is refused), it removes the new file and
// leaves path as it was. Each call throws std::runtime_error as writeWholeFileReplacing does.
class TReplacingFile
{
public:
    explicit TReplacingFile(const std::string& path);
    ~TReplacingFile();
    TReplacingFile(const TReplacingFile&) = delete;
    TReplacingFile& operator=(const TReplacingFile&) = delete;

    void write(std::string_view bytes);
    void commit();

private:
    // Text: the resource string of the failure.
    [[noreturn]] void fail(const char* text, int error);

    std::string path_;
    std::string target_;
    std::string folder_;
    std::string temporary_;
    int fd_ = -1;
};

} // namespace nmw
