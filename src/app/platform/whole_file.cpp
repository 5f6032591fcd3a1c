#include "app/platform/whole_file.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>
#include <stdexcept>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/platform/file_descriptor.h"
#include "app/resource_format.h"

namespace nmw {

namespace {

[[noreturn]] void throwFileError(const std::string& what, const std::string& path, int error)
{
    throw std::runtime_error(what + " \"" + path + "\": " + std::strerror(error));
}

// Writing fails where the user reads why (a settings file, an undo file on a full disk): the text
// is his language's, the system's reason as the system gives it.
[[noreturn]] void throwWriteError(std::string_view text, const std::string& path, int error)
{
    throw std::runtime_error(FormatResourceString(text, {path, std::strerror(error)}));
}

// Where the bytes must go: the file a symbolic link points to, so the link itself survives.
std::filesystem::path targetOf(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path p(path);
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(p, error))) {
        const std::filesystem::path resolved = std::filesystem::weakly_canonical(p, error);
        if (!error)
            return resolved;
    }
    return p;
}

} // namespace

std::string randomFileNameSuffix()
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::random_device device;
    std::mt19937_64 generator((static_cast<std::uint64_t>(device()) << 32) ^ device());
    std::string text;
    for (int i = 0; i < 12; ++i)
        text += kHex[generator() & 15];
    return text;
}

namespace {

// The name of a temporary file of writeWholeFileReplacing: ".nmw-", twelve hex digits, ".tmp".
bool isOurTemporaryName(std::string_view name)
{
    constexpr std::string_view kPrefix = ".nmw-";
    constexpr std::string_view kSuffix = ".tmp";
    if (name.size() != kPrefix.size() + 12 + kSuffix.size() || name.substr(0, 5) != kPrefix ||
        name.substr(name.size() - kSuffix.size()) != kSuffix)
        return false;
    const std::string_view digits = name.substr(kPrefix.size(), 12);
    return digits.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// Younger temporary files may belong to a save that is running right now in another instance.
constexpr time_t kStaleTemporaryAgeSeconds = 10 * 60;

} // namespace

void removeStaleTemporaryFiles(const std::string& folder)
{
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return;
    DIR* dir = fdopendir(dirFd);
    if (dir == nullptr) {
        ::close(dirFd);
        return;
    }
    const time_t now = ::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        if (!isOurTemporaryName(entry->d_name))
            continue;
        struct stat st
        {
        };
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == ::geteuid() && now - st.st_mtim.tv_sec > kStaleTemporaryAgeSeconds)
            ::unlinkat(dirFd, entry->d_name, 0);
    }
    ::closedir(dir);
}

std::string readWholeFile(const std::string& path)
{
    return *readWholeFileAtMost(path, -1);
}

namespace {

std::optional<std::string> readAtMost(const TFd& fd, const std::string& path,
                                      std::int64_t maxBytes)
{
    struct stat st
    {
    };
    // A file known to be too large is refused without reading a byte of it.
    if (maxBytes >= 0 && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) &&
        st.st_size > maxBytes)
        return std::nullopt;
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throwFileError("Cannot read file", path, errno);
        }
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(n));
        if (maxBytes >= 0 && static_cast<std::int64_t>(bytes.size()) > maxBytes)
            return std::nullopt;
    }
    return bytes;
}

} // namespace

std::optional<std::string> readWholeFileAtMost(const std::string& path, std::int64_t maxBytes)
{
    const TFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        throwFileError("Cannot open file", path, errno);
    return readAtMost(fd, path, maxBytes);
}

std::string fileTooLargeText(const std::string& path, std::int64_t maxBytes)
{
    constexpr std::int64_t kMiB = 1024 * 1024;
    const std::string bound = maxBytes % kMiB == 0 ? std::to_string(maxBytes / kMiB) + " MiB"
                                                   : std::to_string(maxBytes) + " bytes";
    return "File \"" + path + "\" is larger than " + bound +
           ", the largest file of its kind that Namewright reads";
}

std::string readWholeFileCapped(const std::string& path, std::int64_t maxBytes)
{
    std::optional<std::string> bytes = readWholeFileAtMost(path, maxBytes);
    if (!bytes)
        throw std::runtime_error(fileTooLargeText(path, maxBytes));
    return std::move(*bytes);
}

std::optional<std::string> readRegularFileAtMost(const std::string& path, std::int64_t maxBytes)
{
    // Not blocking: opening a FIFO for reading would otherwise wait for a writer forever.
    const TFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (fd.get() < 0)
        throwFileError("Cannot open file", path, errno);
    struct stat st
    {
    };
    if (::fstat(fd.get(), &st) != 0)
        throwFileError("Cannot read file", path, errno);
    if (!S_ISREG(st.st_mode))
        throw std::runtime_error("Not a regular file \"" + path + "\"");
    return readAtMost(fd, path, maxBytes);
}

TReplacingFile::TReplacingFile(const std::string& path) : path_(path)
{
    const std::filesystem::path target = targetOf(path);
    target_ = target.string();
    // Only a regular file is ever replaced: renaming over a device node, a FIFO or a socket that a
    // link leads to would destroy it.
    struct stat current
    {
    };
    if (::lstat(target.c_str(), &current) == 0 && !S_ISREG(current.st_mode))
        throw std::runtime_error(FormatResourceString("lang.filewrite_notregular", {path}));
    const std::filesystem::path folder =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    folder_ = folder.string();

    // A short fixed-length name, so a target name near the length limit still leaves room.
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        temporary_ = (folder / (".nmw-" + randomFileNameSuffix() + ".tmp")).string();
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST)
            throwWriteError("lang.filewrite_cannotcreate", path, errno);
    }
    if (fd_ < 0)
        throwWriteError("lang.filewrite_cannotcreate", path, EEXIST);
    if (S_ISREG(current.st_mode))
        ::fchmod(fd_, current.st_mode & 07777);
}

TReplacingFile::~TReplacingFile()
{
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(temporary_.c_str());
    }
}

void TReplacingFile::fail(const char* text, int error)
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    ::unlink(temporary_.c_str());
    throwWriteError(text, path_, error);
}

void TReplacingFile::write(std::string_view bytes)
{
    if (fd_ < 0)
        throw std::logic_error("The file \"" + path_ + "\" is no longer open");
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail("lang.filewrite_cannotwrite", errno);
        }
        written += static_cast<std::size_t>(n);
    }
}

void TReplacingFile::commit()
{
    if (fd_ < 0)
        throw std::logic_error("The file \"" + path_ + "\" is no longer open");
    if (::fsync(fd_) != 0)
        fail("lang.filewrite_cannotwrite", errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary_.c_str());
        throwWriteError("lang.filewrite_cannotwrite", path_, error);
    }
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary_.c_str());
        throwWriteError("lang.filewrite_cannotreplace", path_, error);
    }
    // Make the rename itself durable; the new file is in place whatever this gives.
    const int dirFd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

void writeWholeFileReplacing(const std::string& path, std::string_view bytes)
{
    TReplacingFile file(path);
    file.write(bytes);
    file.commit();
}

} // namespace nmw
