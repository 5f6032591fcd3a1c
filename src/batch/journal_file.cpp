#include "batch/journal_file.h"

#include <algorithm>
#include <optional>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/path_parts.h"
#include "app/platform/unicode_case.h"
#include "batch/folder_entries.h"

namespace nmw {

bool isTempName(std::string_view name)
{
    return name.size() == kTempPrefix.size() + kTempDigits && name.starts_with(kTempPrefix) &&
           std::all_of(name.begin() + static_cast<std::ptrdiff_t>(kTempPrefix.size()), name.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string parkedEntryWhere(const std::string& folder,
                             const std::function<bool(const std::string&)>& isIt)
{
    DIR* dir = ::opendir(folder.empty() ? "/" : folder.c_str());
    if (dir == nullptr)
        return {};
    std::string found;
    while (const dirent* entry = ::readdir(dir)) {
        if (!isTempName(entry->d_name))
            continue;
        const std::string candidate = withTrailingSlash(folder) + entry->d_name;
        if (isIt(candidate)) {
            found = candidate;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

std::string_view folderOf(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    return slash == 0 ? std::string_view("/") : path.substr(0, slash);
}

bool isCaseOnlyChange(const std::string& a, const std::string& b)
{
    return a != b && folderOf(a) == folderOf(b) &&
           utf8Lower(fileNamePart(a)) == utf8Lower(fileNamePart(b));
}

// Removes Path when it is an empty file (a reserved undo file name nothing was saved to).
void removeReservedName(const std::string& path)
{
    if (const std::optional<struct stat> st = entryAt(path);
        st && S_ISREG(st->st_mode) && st->st_size == 0)
        ::unlink(path.c_str());
}

} // namespace nmw
