#pragma once

// A reader of compiled gettext message catalogues (.mo). Entries are looked up by context and
// original text; the program's resource strings use their name as the context and their English
// text as the original. The file is treated as hostile: every offset and length is checked against
// the bytes that are there before it is used.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace nmw {

class TMoCatalogue
{
public:
    // Nothing when the bytes are no .mo catalogue or a table points outside them.
    static std::optional<TMoCatalogue> parse(std::string_view bytes);
    static std::optional<TMoCatalogue> load(const std::string& path);

    // The translation, or nothing when the catalogue has none (or an empty one). For plural
    // entries the first form is given.
    std::optional<std::string_view> find(std::string_view context, std::string_view original) const;
    std::size_t size() const { return entries_.size(); }

private:
    std::unordered_map<std::string, std::string> entries_;
};

} // namespace nmw
