#pragma once

// The small pieces of "/"-separated paths and addresses several places take apart.

#include <string>
#include <string_view>

namespace nmw {

// The text after the last "/" (the whole text when there is none).
inline std::string_view fileNamePart(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Folder with a "/" at its end; an empty folder stays empty.
inline std::string withTrailingSlash(std::string folder)
{
    if (!folder.empty() && folder.back() != '/')
        folder.push_back('/');
    return folder;
}

// Text without any "/" at its end ("/" itself becomes ""): for web addresses.
inline std::string_view withoutTrailingSlashes(std::string_view text)
{
    while (!text.empty() && text.back() == '/')
        text.remove_suffix(1);
    return text;
}

// Path without the "/" at its end, except that the root keeps its only one.
inline std::string_view pathWithoutTrailingSlashes(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    return path;
}

} // namespace nmw
