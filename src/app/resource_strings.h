#pragma once

// Every text the program shows is a named resource string with an English default (names
// beginning "lang.", "inserttagu.", "column.", "loadscriptu.", "itemdetailsu."). TLang replaces
// the current texts with those of the chosen language.

#include <span>
#include <string>
#include <string_view>

namespace nmw {

struct TResourceString
{
    std::string_view name;
    std::string_view english;
};

// The whole table, in a fixed order.
std::span<const TResourceString> ResourceStringTable();

// The English text of a name, or the name itself when there is no such resource string.
std::string_view EnglishResourceString(std::string_view name);

// The current text of a resource string (English until a language is set). An unknown name gives
// the name itself, so a typo shows on screen instead of an empty label. GUI thread only.
const std::string& ResourceString(std::string_view name);

// Puts every resource string back to its English text.
void ResetResourceStrings();

// Replaces the current text of a resource string; unknown names are ignored. Used by TLang.
void SetResourceString(std::string_view name, std::string text);

} // namespace nmw
