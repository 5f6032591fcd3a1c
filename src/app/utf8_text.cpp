/*
 * Walks byte strings one character at a time, with utf8SequenceLength as the single judge of what
 * a valid sequence is. Counting, indexing, decoding and repairing all step by its result and treat
 * a 0 as one stray byte, so they agree on where characters start. Only utf8Truncate works without
 * it, by looking for continuation bytes.
 */
#include "app/utf8_text.h"

namespace nmw {

std::size_t utf8SequenceLength(std::string_view text, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b0 = byte(i);
    if (b0 < 0x80)
        return 1;
    std::size_t len = 0;
    char32_t cp = 0;
    // C0 and C1 could only start overlong forms, and leads above F4 only values past U+10FFFF, so
    // neither range is accepted.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        cp = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        cp = b0 & 0x07;
    } else {
        return 0;
    }
    // Written as a subtraction, which cannot wrap because i is below size().
    if (len > text.size() - i)
        return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const unsigned char b = byte(i + k);
        if ((b & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    // Two-byte forms need no minimum here, since a lead of C2 already gives at least 0x80.
    if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

std::size_t utf8CharLength(std::string_view text, std::size_t i)
{
    const std::size_t len = utf8SequenceLength(text, i);
    return len == 0 ? 1 : len;
}

bool isValidUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8SequenceLength(text, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

std::string toValidUtf8(std::string_view text)
{
    if (isValidUtf8(text))
        return std::string(text);
    std::string result;
    result.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8SequenceLength(text, i);
        if (length == 0) {
            result += "\xEF\xBF\xBD";
            // Only one byte is skipped, so a cut-off E2 82 gives two replacement characters.
            ++i;
        } else {
            result.append(text.substr(i, length));
            i += length;
        }
    }
    return result;
}

std::size_t utf8CharCount(std::string_view text)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); i += utf8CharLength(text, i))
        ++count;
    return count;
}

std::size_t utf8ByteOffset(std::string_view text, std::size_t charIndex)
{
    std::size_t i = 0;
    for (; i < text.size() && charIndex > 0; --charIndex)
        i += utf8CharLength(text, i);
    return i;
}

// An offset inside a character counts that character too: offset 1 in a two-byte character gives
// 1.
std::size_t utf8CharIndex(std::string_view text, std::size_t byteOffset)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size() && i < byteOffset; i += utf8CharLength(text, i))
        ++count;
    return count;
}

char32_t utf8Decode(std::string_view text, std::size_t& i)
{
    const std::size_t len = utf8SequenceLength(text, i);
    if (len == 0) {
        ++i;
        return 0xFFFD;
    }
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    // Indexed by sequence length; entry 0 only fills the place, as length 0 has returned above.
    static constexpr unsigned char kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t cp = byte(0) & kLeadMask[len];
    for (std::size_t k = 1; k < len; ++k)
        cp = (cp << 6) | (byte(k) & 0x3F);
    i += len;
    return cp;
}

void utf8Truncate(std::string& text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return;
    std::size_t end = maxBytes;
    // text[end] is the first byte cut off; if it continues a character, the cut moves to that
    // character's lead. A one-byte letter plus a three-byte character cut at 3 keeps 1 byte.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
}

} // namespace nmw
