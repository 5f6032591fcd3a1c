#pragma once

// The text of PDF pages: a light interpreter of the text operators of content streams
// (ISO 32000-1, 9.4), with per-page fonts whose ToUnicode CMaps (9.10.3) turn character codes into
// Unicode. Lines come from the line-moving operators only; glyphs are not laid out by position.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/keep_going.h"

namespace nmw {

struct TPdfUnicodeMap
{
    std::int32_t Code = 0; // the source code's bytes read big-endian
    std::int32_t CodeLength = 0;
    std::string Text;
};

struct TPdfFontInfo
{
    std::string Name; // the resource name without "/", as "Tf" names it
    std::string Encoding;
    std::vector<TPdfUnicodeMap> Maps;
    // (code length, code) to the first map with them: lookups cost one hash probe per length.
    std::unordered_map<std::uint64_t, std::size_t> MapIndex;
    // The bytes of all mapped texts.
    std::size_t MapBytes = 0;
    // The most maps a CMap may build for this font, below kMaxFontMaps where what a document
    // may still build is less.
    std::size_t MaxMaps = SIZE_MAX;
};

// One font's CMap may expand ranges to at most this many mappings, every two-byte code once (a
// range over the whole 32-bit code space must not be expanded code by code).
inline constexpr std::size_t kMaxFontMaps = 1u << 16;
// ... and hold at most this much mapped text: a range whose target is a long string would
// otherwise copy that string for every code (real targets are one to a few characters).
inline constexpr std::size_t kMaxFontMapBytes = 1024 * 1024;

// The most text a document gives, all its pages together. A font map can turn one byte of a
// content stream into many characters, so the text is counted while it is made and its making
// ends, with EPdfTextTooLong, once it would pass this.
inline constexpr std::size_t kMaxPdfTextBytes = 104857600;

class EPdfTextTooLong : public std::runtime_error
{
public:
    EPdfTextTooLong() : std::runtime_error("The PDF's text is longer than can be read") {}
};

namespace pdf {

void ParseToUnicodeCMap(TPdfFontInfo& font, std::string_view cmap,
                        const TKeepGoing& keepGoing = {});
void AddUnicodeMap(TPdfFontInfo& font, std::uint32_t code, std::int32_t codeLength,
                   std::string text);
// The text one content stream shows with the page's fonts. keepGoing is asked every so many
// operators (a stream may hold 32 MiB of them); false throws TWorkStopped. A text that would pass
// maxBytes throws EPdfTextTooLong.
std::string ExtractContentText(std::string_view data, const std::vector<TPdfFontInfo>& fonts,
                               const TKeepGoing& keepGoing = {},
                               std::size_t maxBytes = kMaxPdfTextBytes);
std::string DecodeShowString(std::string_view token, const TPdfFontInfo& font,
                             const TKeepGoing& keepGoing = {},
                             std::size_t maxBytes = kMaxPdfTextBytes);
int FindFont(const std::vector<TPdfFontInfo>& fonts, std::string_view name);

} // namespace pdf

} // namespace nmw
