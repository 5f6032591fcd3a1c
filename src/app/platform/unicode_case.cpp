#include "app/platform/unicode_case.h"

#include <algorithm>
#include <array>

#include <QString>

#include "app/platform/ascii_case_mapping.h"
#include "app/utf8_text.h"

namespace nmw {

namespace {

template <typename Map> std::string mapCase(std::string_view text, Map map)
{
    // Plain ASCII, as most file names are, is mapped byte by byte.
    if (std::all_of(text.begin(), text.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string out(text);
        for (char& c : out)
            c = map.ascii(c);
        return out;
    }
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        // Gather the longest run of valid UTF-8 and map it in one go; copy invalid bytes as they
        // are.
        const std::size_t start = i;
        std::size_t len = 0;
        bool ascii = true;
        while (i < text.size() && (len = utf8SequenceLength(text, i)) != 0) {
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
        if (i < text.size() && utf8SequenceLength(text, i) == 0)
            out += text[i++];
    }
    return out;
}

struct TLowerMap
{
    char ascii(char c) const { return asciiLowerChar(c); }
    QString unicode(const QString& s) const { return s.toLower(); }
};

struct TUpperMap
{
    char ascii(char c) const { return asciiUpperChar(c); }
    QString unicode(const QString& s) const { return s.toUpper(); }
};

// Every character beyond ASCII whose full upper-case mapping is ASCII alone, in UTF-8: sharp s,
// dotless i, long s and the Latin ligatures, and the byte-order mark, which the mapping drops.
constexpr std::array<std::string_view, 11> kUpperCasedToAscii{
    "\u00DF", "\u0131", "\u017F", "\uFB00", "\uFB01", "\uFB02",
    "\uFB03", "\uFB04", "\uFB05", "\uFB06", "\uFEFF",
};

} // namespace

bool holdsCharUpperCasedToAscii(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Each of them starts with one of these bytes.
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead != 0xC3 && lead != 0xC4 && lead != 0xC5 && lead != 0xEF)
            continue;
        const std::string_view rest = text.substr(i);
        for (const std::string_view c : kUpperCasedToAscii)
            if (rest.starts_with(c))
                return true;
    }
    return false;
}

bool holdsCharLowerCasedToAscii(std::string_view text)
{
    return text.find("\u212A") != std::string_view::npos ||
           text.find("\uFEFF") != std::string_view::npos;
}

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

bool asciiEqualsIgnoreCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (TLowerMap{}.ascii(a[i]) != TLowerMap{}.ascii(b[i]))
            return false;
    }
    return true;
}

} // namespace nmw
