#include "engine/target_path.h"

#include <vector>

#include "engine/ren_info.h"

namespace nmw {

namespace {

// Most paths are already normal; finding that out is one scan without any allocation.
bool isNormal(std::string_view path)
{
    if (path == "/")
        return true;
    if (path.back() == '/')
        return false;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view part = path.substr(start, end - start);
        if ((part.empty() && start != 0) || part == "." || part == "..")
            return false;
        start = end + 1;
    }
    return true;
}

} // namespace

std::string LexicallyNormalPath(std::string_view path)
{
    if (path.empty() || isNormal(path))
        return std::string(path);
    const bool absolute = path.front() == '/';
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view part = path.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(part);
            continue;
        }
        parts.push_back(part);
    }
    std::string result;
    result.reserve(path.size());
    for (const std::string_view part : parts) {
        if (absolute || !result.empty())
            result.push_back('/');
        result.append(part);
    }
    if (result.empty())
        result = absolute ? "/" : ".";
    return result;
}

std::string NormalNewFullName(const TRenInfo& item)
{
    return LexicallyNormalPath(item.GetNewFullName());
}

} // namespace nmw
