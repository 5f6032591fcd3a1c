#include "app/platform/unicode_case.h"

#include <QString>

namespace nmw {

namespace {

// Length of the valid UTF-8 sequence that starts at text[i], or 0 when the bytes there are not
// one (overlong forms, surrogates and values above U+10FFFF included).
std::size_t validSequenceLength(std::string_view text, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b0 = byte(i);
    if (b0 < 0x80)
        return 1;
    std::size_t len = 0;
    char32_t cp = 0;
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
    if (len > text.size() - i)
        return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const unsigned char b = byte(i + k);
        if ((b & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

template <typename Map>
std::string mapCase(std::string_view text, Map map)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        // Gather the longest run of valid UTF-8 and map it in one go; copy invalid bytes as they are.
        const std::size_t start = i;
        std::size_t len = 0;
        bool ascii = true;
        while (i < text.size() && (len = validSequenceLength(text, i)) != 0) {
            ascii = ascii && len == 1;
            i += len;
        }
        if (i > start) {
            const std::string_view run = text.substr(start, i - start);
            if (ascii) {
                for (char c : run)
                    out += map.ascii(c);
            } else {
                const QByteArray mapped =
                    map.unicode(QString::fromUtf8(run.data(), static_cast<qsizetype>(run.size())))
                        .toUtf8();
                out.append(mapped.constData(), static_cast<std::size_t>(mapped.size()));
            }
        }
        if (i < text.size() && validSequenceLength(text, i) == 0)
            out += text[i++];
    }
    return out;
}

struct TLowerMap
{
    char ascii(char c) const { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
    QString unicode(const QString& s) const { return s.toLower(); }
};

struct TUpperMap
{
    char ascii(char c) const { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
    QString unicode(const QString& s) const { return s.toUpper(); }
};

} // namespace

std::string utf8Lower(std::string_view text)
{
    return mapCase(text, TLowerMap{});
}

std::string utf8Upper(std::string_view text)
{
    return mapCase(text, TUpperMap{});
}

std::string asciiLower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = TLowerMap{}.ascii(c);
    return out;
}

std::string asciiUpper(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = TUpperMap{}.ascii(c);
    return out;
}

} // namespace nmw
