#include "app/platform/path_safety.h"

#include <array>
#include <filesystem>
#include <system_error>

namespace nmw {

namespace {

// The folders of the operating system, its devices and its kernel views, and every "lib*" folder
// (lib, lib32, lib64, libx32) at the top of the tree. /var is refused whole: it holds the system's
// databases, spools and logs, which no renaming script has business reading.
constexpr std::array<std::string_view, 10> kSystemFolders = {"bin", "boot", "dev", "etc", "proc",
                                                             "run", "sbin", "sys", "usr", "var"};

std::string withoutTrailingSeparator(std::string text)
{
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

} // namespace

std::string absolutePath(std::string_view path)
{
    if (path.empty())
        return {};
    std::filesystem::path p{std::string(path)};
    if (p.is_relative()) {
        std::error_code error;
        const std::filesystem::path current = std::filesystem::current_path(error);
        if (!error)
            p = current / p;
    }
    return withoutTrailingSeparator(p.lexically_normal().string());
}

std::string resolvedPath(const std::string& absolute)
{
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
    if (error)
        return absolute; // nothing of it could be looked up: the lexical form is all there is
    return withoutTrailingSeparator(resolved.string());
}

std::optional<std::string> systemFolderOf(std::string_view resolved)
{
    if (resolved.empty() || resolved.front() != '/')
        return std::nullopt;
    std::size_t start = 0;
    while (start < resolved.size() && resolved[start] == '/')
        ++start;
    if (start == resolved.size())
        return std::string("/");
    const std::size_t end = resolved.find('/', start);
    const std::string_view first = resolved.substr(start, end - start);
    for (const std::string_view folder : kSystemFolders)
        if (first == folder)
            return "/" + std::string(first);
    if (first.starts_with("lib"))
        return "/" + std::string(first);
    return std::nullopt;
}

} // namespace nmw
