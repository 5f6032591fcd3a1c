#include "batch/journal/journal_file.h"

#include <optional>

#include <sys/stat.h>
#include <unistd.h>

#include "batch/folder_entries.h"

namespace nmw {

std::string_view folderOf(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    return slash == 0 ? std::string_view("/") : path.substr(0, slash);
}

// Removes Path when it is an empty file (a reserved undo file name nothing was saved to).
void removeReservedName(const std::string& path)
{
    if (const std::optional<struct stat> st = entryAt(path);
        st && S_ISREG(st->st_mode) && st->st_size == 0)
        ::unlink(path.c_str());
}

} // namespace nmw
