#pragma once

// The form in which the runner and the collision rules compare new paths: "/a/x/../b.jpg",
// "/a//b.jpg" and "/a/./b.jpg" all name "/a/b.jpg", and must be found to collide.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace nmw {

class TRenInfo;

// Path with "//" collapsed, "." dropped and ".." taking away the part before it (lexically, links
// are not followed), without a trailing "/" (the root stays "/"). ".." at the root stays at the
// root. A relative path stays relative, and stays as it is when ".." would climb out of it.
std::string LexicallyNormalPath(std::string_view path);
// Whether LexicallyNormalPath gives the path back unchanged.
bool IsLexicallyNormalPath(std::string_view path);

// The item's new full path (NewPath, then NewName) in normal form.
std::string NormalNewFullName(const TRenInfo& item);

// The items of a list by a key of their new path: each position's key and, per key, the positions
// that have it, in list order. Kept up to date as names change, it finds the items that share a
// new path with a hash lookup and a short walk, so a run with many collisions stays linear.
class TNewPathIndex
{
public:
    void Clear();
    void Reserve(std::size_t count);
    // Gives the next position (Count()) the key.
    void Append(std::string key);
    // Moves a position to another key.
    void Change(std::size_t position, std::string key);
    std::size_t Count() const { return keys_.size(); }
    // Stays valid, and follows Change, as long as no key is appended.
    const std::string& KeyAt(std::size_t position) const { return keys_[position]; }
    // The positions that have the key, in list order; empty when none.
    const std::set<std::int32_t>& Holders(const std::string& key) const;

private:
    std::vector<std::string> keys_;
    std::unordered_map<std::string, std::set<std::int32_t>> positions_;
};

} // namespace nmw
