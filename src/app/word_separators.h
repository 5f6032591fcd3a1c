#pragma once

// The set of bytes that separate words in names (title case, word tags, word-based routines).
// The configuration keeps the setting's text and one set built from it; the routines that scan
// words take the set as a parameter.

#include <bitset>
#include <string_view>

namespace nmw {

using TWordSeparators = std::bitset<256>;

// The setting's default text.
inline constexpr std::string_view kDefaultWordSeparatorText = " .,_-()[]{}!";

// Every byte of text is a separator; the bytes of a non-ASCII character each count on their own.
TWordSeparators makeWordSeparators(std::string_view text);

inline bool isWordSeparator(const TWordSeparators& separators, char byte)
{
    return separators.test(static_cast<unsigned char>(byte));
}

} // namespace nmw
