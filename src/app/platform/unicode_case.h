#pragma once

// Unicode case mapping of UTF-8 text, the one place the core asks Qt for it. Full mappings apply
// ("ß" upper-cases to "SS"); bytes that are not valid UTF-8 are copied unchanged, so a raw file
// name never changes by accident.

#include <string>
#include <string_view>

namespace nmw {

std::string utf8Lower(std::string_view text);
std::string utf8Upper(std::string_view text);

// One byte of the folding below: A-Z to a-z (Upper: a-z to A-Z), every other byte unchanged.
inline char asciiLowerChar(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
inline char asciiUpperChar(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Folds A-Z to a-z and leaves every other byte alone: the cheap comparison several routines want.
std::string asciiLower(std::string_view text);
std::string asciiUpper(std::string_view text);
// Equal after folding A-Z to a-z.
bool asciiEqualsIgnoreCase(std::string_view a, std::string_view b);

} // namespace nmw
