#include "app/file_operations.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/file_listing.h"
#include "app/path_parts.h"
#include "app/resource_strings.h"
#include "app/platform/file_reader.h"
#include "app/platform/file_store.h"
#include "app/platform/platform_utils.h"
#include "app/utf8_text.h"

namespace nmw {

namespace {

// Everything before the last "/" ("" when there is none).
std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Creates the folder that will hold Path with every missing folder above it. A failure is not
// reported: the operation that follows then fails and says so.
void createFolderOf(const std::string& path)
{
    const std::string folder = folderOf(path);
    // Mostly the folder is there: one look at it instead of a mkdir for every folder above it,
    // for every item of a batch or of its undo.
    if (!folder.empty() && !folderExists(folder))
        createFolderPath(folder);
}

// A name is taken by anything but a folder (a dangling link too: writing there would follow it).
bool nameTaken(const std::string& path)
{
    const TEntryKind kind = TPlatformUtils::entryKind(path);
    if (kind == TEntryKind::Folder)
        return false;
    return kind != TEntryKind::None || TPlatformUtils::entryExists(path);
}

// Whether Inner is Outer or lies below it, compared by the real paths (links and ".." resolved).
bool isSameOrInside(const std::string& inner, const std::string& outer)
{
    std::error_code ec;
    const std::filesystem::path a = std::filesystem::weakly_canonical(inner, ec);
    if (ec)
        return true; // cannot tell: be safe and treat it as inside
    const std::filesystem::path b = std::filesystem::weakly_canonical(outer, ec);
    if (ec)
        return true;
    auto ia = a.begin();
    for (auto ib = b.begin(); ib != b.end(); ++ib, ++ia) {
        // A trailing "/" leaves an empty last part.
        if (ib->empty())
            continue;
        if (ia == a.end() || *ia != *ib)
            return false;
    }
    return true;
}

// Copies the listed contents of Source into Target. The target side is walked without following
// links: a folder link in the target (perhaps to the source itself) is skipped, never written
// through, and only regular files there are replaced. Every folder, of either side, is entered
// once by identity, so link cycles and diamonds of links end and the target is never copied into.
void copyTree(const TFolderHandle& source, const TFolderHandle& target, TVisitedFolders& visited)
{
    for (const TListedEntry& entry : ListFolderEntries(source)) {
        if (entry.kind == TListedKind::File) {
            // A file that cannot be copied is skipped; the caller wants whatever can be saved.
            source.copyFileReplacing(entry.name, target, entry.name);
            continue;
        }
        const TFolderHandle from = source.openSubfolder(entry.name);
        if (!visited.enter(from))
            continue;
        const TFolderHandle to = target.createSubfolder(entry.name);
        if (visited.enter(to))
            copyTree(from, to, visited);
    }
}

// The longest name most Linux file systems allow, in bytes.
constexpr std::size_t kMaxNameBytes = 255;

// Base shortened from its end by whole UTF-8 characters until it is at most Room bytes long.
std::string shortenedBase(const std::string& base, std::size_t room)
{
    std::size_t end = 0;
    for (std::size_t i = 0; i < base.size();) {
        const std::size_t next = i + utf8CharLength(base, i);
        if (next > room)
            break;
        end = i = next;
    }
    return base.substr(0, end);
}

} // namespace

bool DoFileOperation(TBatchMode mode, const std::string& source, const std::string& target)
{
    switch (mode) {
    case TBatchMode::rename:
    case TBatchMode::move:
        if (source == target)
            return true; // nothing to do, and nothing to create
        createFolderOf(target);
        return TPlatformUtils::moveEntry(source, target);
    case TBatchMode::copy:
        createFolderOf(target);
        return TPlatformUtils::CopyFile(source, target);
    }
    throwUnknownBatchMode(mode);
}

namespace {

// The resource text Key with its "%s" replaced by Detail.
std::string reasonText(const char* key, const std::string& detail = {})
{
    std::string text = ResourceString(key);
    if (const std::size_t at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, detail);
    return text;
}

std::string systemErrorText(int error)
{
    return error != 0 ? std::strerror(error) : "unknown error";
}

// Why moving NewPath back to OldPath failed, with the system's Error of the attempt.
std::string moveBackFailure(const std::string& newPath, const std::string& oldPath, int error)
{
    const bool folder = TPlatformUtils::entryKind(newPath) == TEntryKind::Folder;
    if (TPlatformUtils::entryExists(oldPath))
        return ResourceString(folder ? "lang.originalfolderstillexists"
                                     : "lang.originalfilestillexists");
    const std::string above = folderOf(oldPath);
    if (!above.empty() && !folderExists(above))
        return ResourceString("lang.undofoldernotcreated");
    return reasonText("lang.undomovefailed", systemErrorText(error));
}

// Why the copy could not go to the trash, from the platform's "... Error code: <errno>".
std::string trashFailure(const std::string& message)
{
    constexpr std::string_view kCode = "Error code: ";
    const std::size_t at = message.rfind(kCode);
    const int code = at == std::string::npos ? 0 : std::atoi(message.c_str() + at + kCode.size());
    // The trash on the copy's own file system could not be used or made, and the home trash
    // lies on another one, into which nothing is renamed.
    if (code == EXDEV)
        return ResourceString("lang.undonotrash");
    return reasonText("lang.undotrashfailed", code > 0 ? systemErrorText(code) : message);
}

} // namespace

bool UndoFileOperation(TBatchMode mode, const std::string& newPath, const std::string& oldPath,
                       std::string* why, const TClaimNote& noteClaim, const std::string& temporary,
                       const std::function<void(const TEntryStatus&)>& noteCopy)
{
    const auto fail = [why](std::string reason) {
        if (why != nullptr)
            *why = std::move(reason);
        return false;
    };
    switch (mode) {
    case TBatchMode::rename:
    case TBatchMode::move: {
        createFolderOf(oldPath);
        errno = 0;
        if (TPlatformUtils::moveEntryVia(newPath, oldPath, temporary, noteCopy, noteClaim))
            return true;
        const int error = errno;
        return fail(moveBackFailure(newPath, oldPath, error));
    }
    case TBatchMode::copy:
        // Only while the original is still there, and only a file (a copied folder stays).
        if (folderExists(newPath))
            return fail(ResourceString("lang.undocopiedfolderkept"));
        if (!fileExists(newPath))
            return fail(ResourceString("lang.copiedfilecouldnotbefound"));
        if (!fileExists(oldPath))
            return fail(ResourceString("lang.originalfilenotfound"));
        try {
            TPlatformUtils::MoveToRecycleBin(newPath);
            return true;
        } catch (const std::runtime_error& e) {
            return fail(trashFailure(e.what()));
        }
    }
    throwUnknownBatchMode(mode);
}

std::string MakeUniqueFileName(const std::string& path)
{
    if (!nameTaken(path))
        return path;
    const auto slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // The extension starts at the name's last dot, unless that dot begins the name.
    auto dot = path.rfind('.');
    if (dot == std::string::npos || dot <= nameStart)
        dot = path.size();
    const std::string folder = path.substr(0, nameStart);
    const std::string base = path.substr(nameStart, dot - nameStart);
    const std::string extension = path.substr(dot);
    for (std::uint64_t n = 2;; ++n) {
        // The number must fit into the name: the base name gives way, never the extension.
        const std::string number = std::to_string(n);
        const std::size_t fixed = number.size() + extension.size();
        const std::string fitted = base.size() + fixed <= kMaxNameBytes || fixed >= kMaxNameBytes
                                       ? base
                                       : shortenedBase(base, kMaxNameBytes - fixed);
        std::string candidate = folder + fitted + number + extension;
        if (!nameTaken(candidate))
            return candidate;
    }
}

void CopyFolderTree(const std::string& source, const std::string& target)
{
    const std::string from(pathWithoutTrailingSlashes(source));
    const std::string to(pathWithoutTrailingSlashes(target));
    if (from.empty() || to.empty() || !folderExists(from))
        return;
    // Onto itself a copy would rewrite every file with itself, and into its own subfolder it
    // would copy its copies without end.
    if (isSameOrInside(to, from))
        return;
    createFolderPath(to);
    const TFolderHandle sourceRoot = TFolderHandle::open(from);
    const TFolderHandle targetRoot = TFolderHandle::open(to);
    TVisitedFolders visited;
    // Entering both roots first also refuses the same folder by another way (a bind mount).
    if (visited.enter(sourceRoot) && visited.enter(targetRoot))
        copyTree(sourceRoot, targetRoot, visited);
}

std::string ReadFileRange(const std::string& path, std::int32_t offset, std::int32_t count)
{
    TFileReader file;
    if (!file.open(path))
        throw std::runtime_error("Cannot open file \"" + path + "\"");
    if (offset < 0 || count <= 0 || count > kMaxFileReadBytes)
        return {};
    // Checked against the size before anything is allocated.
    if (offset > file.size() || file.size() - offset < count)
        return {};
    std::string bytes(static_cast<std::size_t>(count), '\0');
    if (file.readAt(offset, bytes.data(), count) != count)
        return {}; // the file shrank meanwhile
    return bytes;
}

std::string ReadFileLine(const std::string& path, int index)
{
    TFileReader file;
    if (!file.open(path))
        throw std::runtime_error("Cannot open file \"" + path + "\"");
    if (index < 0)
        return {};
    std::string line;
    int current = 0;
    bool afterCR = false;
    std::vector<char> buffer(64 * 1024);
    std::int64_t position = 0;
    for (;;) {
        // Only the first kMaxFileReadBytes are looked at: a line that has not ended by then, or
        // starts later, is not there. A huge file without the line is not read to its end.
        const std::int64_t want = std::min<std::int64_t>(static_cast<std::int64_t>(buffer.size()),
                                                         kMaxFileReadBytes - position);
        if (want <= 0)
            return {};
        const std::int64_t n = file.readAt(position, buffer.data(), want);
        if (n < 0)
            throw std::runtime_error("Cannot read file \"" + path + "\"");
        if (n == 0)
            return current == index ? line : std::string();
        position += n;
        for (std::int64_t i = 0; i < n; ++i) {
            const char c = buffer[static_cast<std::size_t>(i)];
            if (afterCR) {
                afterCR = false;
                if (c == '\n')
                    continue; // the LF of a CR LF pair
            }
            if (c == '\n' || c == '\r') {
                if (current == index)
                    return line;
                ++current;
                afterCR = c == '\r';
                continue;
            }
            if (current == index) {
                if (static_cast<std::int64_t>(line.size()) >= kMaxFileReadBytes)
                    return {};
                line.push_back(c);
            }
        }
    }
}

} // namespace nmw
