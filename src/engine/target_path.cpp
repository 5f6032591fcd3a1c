/*
 * Brings a path to one comparable form by its text alone, without looking at the disk. A first
 * scan returns a normal path unchanged; otherwise the parts pass through a stack, where ".."
 * removes the part before it, and are joined again.
 */
#include "engine/target_path.h"

#include <vector>

#include "engine/ren_info.h"

namespace nmw {

namespace {

// Calls visit with every part between "/" in order, the empty ones included.
template <typename TVisit> void forEachPart(std::string_view path, TVisit visit)
{
    std::size_t start = 0;
    // With <= a trailing "/" still yields a last empty part: "a/" gives "a" and "".
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        visit(path.substr(start, end - start), start);
        start = end + 1;
    }
}

// Most paths are already normal; finding that out is one scan without any allocation.
bool isNormal(std::string_view path)
{
    if (path == "/")
        return true;
    // back() needs a non-empty path, which the caller tests first.
    if (path.back() == '/')
        return false;
    bool normal = true;
    forEachPart(path, [&](std::string_view part, std::size_t start) {
        // An empty part at 0 is the leading "/" of an absolute path, not a doubled one.
        if ((part.empty() && start != 0) || part == "." || part == "..")
            normal = false;
    });
    return normal;
}

} // namespace

std::string LexicallyNormalPath(std::string_view path)
{
    if (path.empty() || isNormal(path))
        return std::string(path);
    const bool absolute = path.front() == '/';
    std::vector<std::string_view> parts;
    forEachPart(path, [&](std::string_view part, std::size_t) {
        if (part.empty() || part == ".")
            return;
        if (part == "..") {
            // A kept ".." is never taken away by the next one, so "a/../../../b" becomes
            // "../../b", while "/../b" becomes "/b".
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(part);
            return;
        }
        parts.push_back(part);
    });
    std::string result;
    result.reserve(path.size());
    for (const std::string_view part : parts) {
        if (absolute || !result.empty())
            result.push_back('/');
        result.append(part);
    }
    // With no parts left, "a/.." becomes "." and "/a/.." becomes "/".
    if (result.empty())
        result = absolute ? "/" : ".";
    return result;
}

std::string NormalNewFullName(const TRenInfo& item)
{
    return LexicallyNormalPath(item.GetNewFullName());
}

} // namespace nmw
