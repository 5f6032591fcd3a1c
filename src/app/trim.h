#pragma once

// Trimming a text by a test on its bytes. Each caller keeps the set of bytes its format pads with,
// so the sets below are named for what they hold, not for who uses them.

#include <string_view>

namespace nmw {

template <typename Pred> std::string_view trimLeftIf(std::string_view text, Pred isPadding)
{
    while (!text.empty() && isPadding(text.front()))
        text.remove_prefix(1);
    return text;
}

template <typename Pred> std::string_view trimRightIf(std::string_view text, Pred isPadding)
{
    while (!text.empty() && isPadding(text.back()))
        text.remove_suffix(1);
    return text;
}

template <typename Pred> std::string_view trimIf(std::string_view text, Pred isPadding)
{
    return trimRightIf(trimLeftIf(text, isPadding), isPadding);
}

inline bool isSpace(char c)
{
    return c == ' ';
}

inline bool isSpaceOrTab(char c)
{
    return c == ' ' || c == '\t';
}

// The blank and every control byte below it.
inline bool isSpaceOrControl(char c)
{
    return static_cast<unsigned char>(c) <= ' ';
}

inline std::string_view trimSpaces(std::string_view text)
{
    return trimIf(text, isSpace);
}

inline std::string_view trimSpacesAndTabs(std::string_view text)
{
    return trimIf(text, isSpaceOrTab);
}

inline std::string_view trimSpacesAndControls(std::string_view text)
{
    return trimIf(text, isSpaceOrControl);
}

} // namespace nmw
