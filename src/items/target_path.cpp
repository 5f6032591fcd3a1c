#include "items/target_path.h"

#include <vector>

#include "items/ren_info.h"

namespace nmw {

namespace {

// Calls visit with every part between "/" in order, the empty ones included.
template <typename TVisit> void forEachPart(std::string_view path, TVisit visit)
{
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        visit(path.substr(start, end - start), start);
        start = end + 1;
    }
}

} // namespace

// Most paths are already normal; finding that out is one scan without any allocation.
bool IsLexicallyNormalPath(std::string_view path)
{
    if (path.empty() || path == "/")
        return true;
    if (path.back() == '/')
        return false;
    bool normal = true;
    forEachPart(path, [&](std::string_view part, std::size_t start) {
        if ((part.empty() && start != 0) || part == "." || part == "..")
            normal = false;
    });
    return normal;
}

std::string LexicallyNormalPath(std::string_view path)
{
    if (IsLexicallyNormalPath(path))
        return std::string(path);
    const bool absolute = path.front() == '/';
    std::vector<std::string_view> parts;
    forEachPart(path, [&](std::string_view part, std::size_t) {
        if (part.empty() || part == ".")
            return;
        if (part == "..") {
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
    if (result.empty())
        result = absolute ? "/" : ".";
    return result;
}

std::string NormalNewFullName(const TRenInfo& item)
{
    std::string path = item.GetNewFullName();
    return IsLexicallyNormalPath(path) ? path : LexicallyNormalPath(path);
}

void TNewPathIndex::Clear()
{
    keys_.clear();
    positions_.clear();
}

void TNewPathIndex::Reserve(std::size_t count)
{
    keys_.reserve(count);
    positions_.reserve(count);
}

void TNewPathIndex::Append(std::string key)
{
    positions_[key].insert(static_cast<std::int32_t>(keys_.size()));
    keys_.push_back(std::move(key));
}

void TNewPathIndex::Change(std::size_t position, std::string key)
{
    std::string& old = keys_[position];
    if (old == key)
        return;
    const auto index = static_cast<std::int32_t>(position);
    const auto found = positions_.find(old);
    if (found != positions_.end()) {
        found->second.erase(index);
        if (found->second.empty())
            positions_.erase(found);
    }
    positions_[key].insert(index);
    old = std::move(key);
}

const std::set<std::int32_t>& TNewPathIndex::Holders(const std::string& key) const
{
    static const std::set<std::int32_t> kNone;
    const auto found = positions_.find(key);
    return found != positions_.end() ? found->second : kNone;
}

} // namespace nmw
