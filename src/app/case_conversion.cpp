#include "app/case_conversion.h"

#include "app/config.h"
#include "app/platform/unicode_case.h"
#include "app/text_utils.h"
#include "app/utf8_text.h"

namespace nmw {

std::string ConvertCase(std::string_view text, int mode)
{
    switch (mode) {
    case 0:
        return utf8Lower(text);
    case 1:
        return utf8Upper(text);
    case 2:
        return SwapCase(text);
    case 3:
        return TitleCase(text);
    default:
        return std::string(text);
    }
}

std::string SwapCase(std::string_view text)
{
    const std::string upper = utf8Upper(text);
    const std::string lower = utf8Lower(text);
    if (upper.size() != text.size() || lower.size() != text.size())
        return std::string(text);
    // Equal totals can still hide one character that shrank and another that grew, so the
    // characters are compared one by one. Where a character differs from its upper case it was
    // lower case, so its upper case is taken.
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8CharLength(text, i);
        if (utf8CharLength(upper, i) != length || utf8CharLength(lower, i) != length)
            return std::string(text);
        const std::string_view original = text.substr(i, length);
        const std::string_view upperChar = std::string_view(upper).substr(i, length);
        out += original != upperChar ? upperChar : std::string_view(lower).substr(i, length);
        i += length;
    }
    return out;
}

std::string TitleCase(std::string_view text)
{
    const TConfig& config = Config();
    std::string out(text);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const bool wordStart =
            i == 0 || config.wordSeparators.test(static_cast<unsigned char>(text[i - 1]));
        if (!wordStart)
            continue;
        bool capitalise = i == 0;
        if (!capitalise) {
            bool atEnd = false;
            const std::string word =
                NextWord(text, static_cast<int>(i + 1), atEnd, config.wordSeparators);
            capitalise = atEnd || !config.renameTitlecaseexceptions.contains(utf8Lower(word));
        }
        // Only a-z: a byte that begins a multi-byte character has no single-byte upper case.
        if (capitalise && out[i] >= 'a' && out[i] <= 'z')
            out[i] = static_cast<char>(out[i] - 32);
    }
    return out;
}

} // namespace nmw
