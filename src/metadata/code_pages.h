#pragma once

// Text encodings met in metadata, decoded to UTF-8. Files name their encodings the Windows way
// ("cp1252", "windows-1252", "ks_c_5601-1987", "x-mac-roman", code page numbers such as 932);
// an alias table maps those names to glibc's iconv, and only names in that table are accepted,
// so text from a file never picks an arbitrary converter module. UTF-8, UTF-16 and US-ASCII are
// decoded here without iconv.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nmw {

class TCodePage
{
public:
    // Looks a name up without regard to letter case, "-", "_" and blanks; nothing for a name
    // outside the table.
    static std::optional<TCodePage> byName(std::string_view name);
    // A Windows code page number (1252, 932, 65001, 1200 ...); nothing when unknown.
    static std::optional<TCodePage> byNumber(std::uint32_t windowsCodePage);

    static TCodePage utf8();
    static TCodePage utf16le();
    static TCodePage utf16be();
    // Code page 20127: bytes above 127 become "?".
    static TCodePage usAscii();
    static TCodePage iso88591();
    static TCodePage windows1252();
    static TCodePage macRoman();

    // Decodes bytes to UTF-8. Never throws for bad input: a byte sequence the code page does not
    // define becomes U+FFFD (UTF-8 input is passed through unchanged, as the readers expect).
    // UTF-16 of an odd length ignores the last byte; U+0000 is kept.
    std::string toUtf8(std::string_view bytes) const;

    // The canonical name ("UTF-8", "CP1252", "SHIFT_JIS" is "CP932" ...).
    std::string_view name() const;

    friend bool operator==(const TCodePage& a, const TCodePage& b) { return a.entry_ == b.entry_; }

    struct TEntry;

private:
    explicit TCodePage(const TEntry* entry) : entry_(entry) {}
    // Points into a static table.
    const TEntry* entry_;
};

// Text whose encoding the file leaves open (EXIF ASCII fields, IPTC datasets): UTF-8 when the
// bytes are valid UTF-8, else Windows-1252, the code page such text is most often written in. Bytes
// above 127 thus become the characters the writer meant rather than "?" or stray bytes.
std::string utf8OrWindows1252(std::string_view bytes);

// Text declared to be UTF-8: each byte that starts no valid sequence becomes U+FFFD, so a file
// cannot pass invalid UTF-8 on.
std::string repairedUtf8(std::string_view bytes);

// A code-page name folded the way the legacy code-page choice compares it: ASCII letters
// lower-cased and every "-" removed ("ISO-8859-15" gives "iso885915", "UTF-8" gives "utf8").
std::string foldCodePageName(std::string_view name);

// The system's character set as nl_langinfo(CODESET) reports it, folded as above.
std::string systemCodeSetName();

} // namespace nmw
