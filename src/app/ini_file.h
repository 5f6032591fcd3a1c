#pragma once

// A small INI reader and writer for the program's few INI files ("globalsettings", the update
// state, older method lists). The byte-order mark decides the encoding (UTF-8, UTF-16 LE or BE)
// and is skipped; without one, text whose units have a zero byte on one side in at least half of
// them is UTF-16 (the side tells the byte order), anything else is UTF-8. Section and key names
// compare without regard to ASCII case, the first match wins. A rewrite keeps the encoding, the
// byte-order mark, the line ends and every line it does not change.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nmw {

enum class TTextEncoding { Utf8, Utf16Le, Utf16Be };

// The largest INI file read: the settings of the previous version, which hold the method defaults
// and recent lists, stay far below it.
inline constexpr std::int64_t kMaxIniFileBytes = 16 * 1024 * 1024;

class TIniFile
{
public:
    // An empty file: UTF-8 without byte-order mark, LF line ends.
    TIniFile() = default;

    static TIniFile fromBytes(std::string_view bytes);
    // A missing or unreadable file reads as an empty one; one larger than kMaxIniFileBytes is
    // refused with std::runtime_error before it is read.
    static TIniFile load(const std::string& path);

    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    std::string readString(std::string_view section, std::string_view key,
                           std::string_view fallback) const;
    // The value as a decimal 32-bit integer (blanks around it allowed), else the fallback.
    std::int32_t readInteger(std::string_view section, std::string_view key,
                             std::int32_t fallback) const;

    // Section names in file order, and the key=value pairs of the first section of a name.
    std::vector<std::string> sectionNames() const;
    std::vector<std::pair<std::string, std::string>> sectionValues(std::string_view section) const;

    // Replaces the key's line where it stands, or adds it at the end of its section, or adds the
    // section at the end of the file.
    void writeString(std::string_view section, std::string_view key, std::string_view text);
    void writeInteger(std::string_view section, std::string_view key, std::int32_t number);
    // Removes the key's line; false when there was none.
    bool deleteKey(std::string_view section, std::string_view key);

    TTextEncoding encoding() const { return encoding_; }
    bool hasByteOrderMark() const { return byteOrderMark_; }

    std::string toBytes() const;
    // Replaces the file as a whole (writeWholeFileReplacing); throws on failure.
    void save(const std::string& path) const;

private:
    std::optional<std::size_t> findSection(std::string_view section) const;
    std::optional<std::size_t> findKey(std::size_t sectionLine, std::string_view key) const;

    std::vector<std::string> lines_;
    TTextEncoding encoding_ = TTextEncoding::Utf8;
    bool byteOrderMark_ = false;
    std::string lineEnd_ = "\n";
};

// UTF-16 (in the given byte order) to UTF-8 and back; unpaired surrogates become U+FFFD, an odd
// last byte is dropped.
std::string utf16ToUtf8(std::string_view bytes, bool bigEndian);
std::string utf8ToUtf16(std::string_view text, bool bigEndian);

// The byte-order mark that Bytes begin with: the encoding it names and its length in bytes.
struct TByteOrderMark
{
    TTextEncoding encoding = TTextEncoding::Utf8;
    std::size_t size = 0;
};
std::optional<TByteOrderMark> byteOrderMarkOf(std::string_view bytes);
// Bytes in the encoding as UTF-8 text.
std::string textToUtf8(std::string_view bytes, TTextEncoding encoding);

} // namespace nmw
