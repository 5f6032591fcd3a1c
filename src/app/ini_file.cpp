/*
 * Reads, edits and writes INI text while keeping the lines it does not understand. fromBytes finds
 * the encoding and splits the text into lines, held in memory as UTF-8. Lookups parse those lines
 * anew each time, so there is no table of keys to keep in step with them. Reads and edits of a key
 * go through findSection and then findKey, and the first match wins. toBytes joins the lines with
 * the line end, encoding and byte order mark that fromBytes recorded; load and save add the file
 * access.
 */
#include "app/ini_file.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <stdexcept>

#include "app/platform/file_store.h"
#include "app/platform/unicode_case.h"
#include "app/platform/whole_file.h"
#include "app/trim.h"
#include "app/utf8_text.h"

namespace nmw {

namespace {

// The sizes of these views are also the number of bytes to skip: 3, 2 and 2.
constexpr std::string_view kBomUtf8 = "\xEF\xBB\xBF";
constexpr std::string_view kBomUtf16Le = "\xFF\xFE";
constexpr std::string_view kBomUtf16Be = "\xFE\xFF";

// The section name of a "[name]" line, or nothing for any other line.
std::optional<std::string_view> sectionOf(std::string_view line)
{
    line = trimSpacesAndTabs(line);
    if (line.size() < 2 || line.front() != '[')
        return std::nullopt;
    // Text after the first "]" is ignored: "[ Main ] x" gives "Main". "[]" gives an empty name but
    // is still a header.
    const auto close = line.find(']');
    if (close == std::string_view::npos)
        return std::nullopt;
    return trimSpacesAndTabs(line.substr(1, close - 1));
}

// Only the first character after leading blanks decides, so "size=5 ; wide" is no comment and its
// value is "5 ; wide".
bool isComment(std::string_view line)
{
    line = trimSpacesAndTabs(line);
    return !line.empty() && (line.front() == ';' || line.front() == '#');
}

// Key and value of a "key=value" line; nothing for comments, headers and lines without "=".
std::optional<std::pair<std::string_view, std::string_view>> keyValueOf(std::string_view line)
{
    if (isComment(line) || sectionOf(line))
        return std::nullopt;
    // The first "=" splits: "path = a=b" gives the key "path" and the value "a=b". Both are views
    // into the text of Line and must not outlive it.
    const auto equals = line.find('=');
    if (equals == std::string_view::npos)
        return std::nullopt;
    const std::string_view key = trimSpacesAndTabs(line.substr(0, equals));
    if (key.empty())
        return std::nullopt;
    return std::make_pair(key, trimSpacesAndTabs(line.substr(equals + 1)));
}

// Writes one to four bytes by the size of cp; U+20AC takes the three-byte branch and gives E2 82
// AC. Surrogates are not checked here, so utf16ToUtf8 replaces lone ones before the call.
void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

void appendUtf16(std::string& out, char16_t unit, bool bigEndian)
{
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    if (bigEndian) {
        out.push_back(high);
        out.push_back(low);
    } else {
        out.push_back(low);
        out.push_back(high);
    }
}

// UTF-16 text has a zero byte in most ASCII characters, always on the same side of its units (the
// side tells the byte order); an INI file is mostly ASCII. A stray zero byte in UTF-8 text does
// not make that pattern: at least half the units must have their zero on one side.
std::optional<TTextEncoding> utf16ByZeroBytes(std::string_view bytes)
{
    // An odd last byte is left out, which keeps 2 * u + 1 inside the text.
    const std::size_t units = bytes.size() / 2;
    std::size_t zerosEven = 0;
    std::size_t zerosOdd = 0;
    for (std::size_t u = 0; u < units; ++u) {
        const bool evenZero = bytes[2 * u] == '\0';
        const bool oddZero = bytes[2 * u + 1] == '\0';
        // A unit with two zero bytes, or with none, tells nothing about the order and counts for
        // neither side.
        if (evenZero != oddZero)
            ++(evenZero ? zerosEven : zerosOdd);
    }
    // "a=1" in little-endian UTF-16 is 61 00 3D 00 31 00: three units, zerosOdd 3, and 3 * 2 is
    // not below 3, so it passes. As UTF-8 it is one whole unit without a zero: 0 * 2 is below 1,
    // so nothing is returned.
    if (units == 0 || std::max(zerosEven, zerosOdd) * 2 < units)
        return std::nullopt;
    // The zero of an ASCII character is its high byte, which little-endian order puts second, at
    // the odd offset.
    return zerosOdd >= zerosEven ? TTextEncoding::Utf16Le : TTextEncoding::Utf16Be;
}

} // namespace

std::string utf16ToUtf8(std::string_view bytes, bool bigEndian)
{
    std::string out;
    // Only a first guess: a unit from 0x800 up turns two bytes into three, and the string then
    // grows.
    out.reserve(bytes.size());
    const auto unitAt = [&](std::size_t i) -> char16_t {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    };
    const std::size_t units = bytes.size() / 2;
    for (std::size_t u = 0; u < units; ++u) {
        const char16_t unit = unitAt(u * 2);
        // A high surrogate joins only with a low one right after it. D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600, and the extra ++u steps over the second unit.
        if (unit >= 0xD800 && unit <= 0xDBFF && u + 1 < units) {
            const char16_t next = unitAt((u + 1) * 2);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
                ++u;
                continue;
            }
        }
        // A lone surrogate has no UTF-8 form and becomes U+FFFD, so writing the text back does not
        // restore it.
        appendUtf8(out, (unit >= 0xD800 && unit <= 0xDFFF) ? 0xFFFD : unit);
    }
    return out;
}

std::string utf8ToUtf16(std::string_view text, bool bigEndian)
{
    std::string out;
    out.reserve(text.size() * 2);
    // The loop has no step of its own: utf8Decode has to move i past the character it reads.
    for (std::size_t i = 0; i < text.size();) {
        const char32_t cp = utf8Decode(text, i);
        if (cp >= 0x10000) {
            // The reverse of the joining in utf16ToUtf8: 0x1F600 less 0x10000 is 0xF600, whose
            // upper bits give D83D and whose low ten bits give DE00.
            appendUtf16(out, static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)), bigEndian);
            appendUtf16(out, static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)), bigEndian);
        } else {
            appendUtf16(out, static_cast<char16_t>(cp), bigEndian);
        }
    }
    return out;
}

std::optional<TByteOrderMark> byteOrderMarkOf(std::string_view bytes)
{
    if (bytes.starts_with(kBomUtf8))
        return TByteOrderMark{TTextEncoding::Utf8, kBomUtf8.size()};
    if (bytes.starts_with(kBomUtf16Le))
        return TByteOrderMark{TTextEncoding::Utf16Le, kBomUtf16Le.size()};
    if (bytes.starts_with(kBomUtf16Be))
        return TByteOrderMark{TTextEncoding::Utf16Be, kBomUtf16Be.size()};
    return std::nullopt;
}

// UTF-8 is copied byte for byte, without a check, so invalid sequences survive a load and save.
std::string textToUtf8(std::string_view bytes, TTextEncoding encoding)
{
    if (encoding == TTextEncoding::Utf8)
        return std::string(bytes);
    return utf16ToUtf8(bytes, encoding == TTextEncoding::Utf16Be);
}

TIniFile TIniFile::fromBytes(std::string_view bytes)
{
    TIniFile ini;
    std::string text;
    // A mark settles the encoding, so the zero bytes are counted only without one. The mark is cut
    // off here, or it would stick to the first line and hide a header there; toBytes puts it back.
    if (const auto mark = byteOrderMarkOf(bytes)) {
        ini.byteOrderMark_ = true;
        ini.encoding_ = mark->encoding;
        text = textToUtf8(bytes.substr(mark->size), mark->encoding);
    } else if (const auto utf16 = utf16ByZeroBytes(bytes)) {
        ini.encoding_ = *utf16;
        text = textToUtf8(bytes, *utf16);
    } else {
        text = bytes;
    }

    // The first line break sets the line end for the whole file; a file that mixes several is
    // written back with this one. Text without a break keeps the default of lineEnd_.
    const auto firstBreak = text.find_first_of("\r\n");
    if (firstBreak != std::string::npos)
        ini.lineEnd_ = text.compare(firstBreak, 2, "\r\n") == 0 ? "\r\n"
                       : text[firstBreak] == '\r'               ? "\r"
                                                                : "\n";
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            ini.lines_.push_back(text.substr(start));
            break;
        }
        ini.lines_.push_back(text.substr(start, end - start));
        // CR LF is skipped as one break, otherwise every such line would be followed by an empty
        // one. A break at the very end adds no empty last line.
        start = end + ((text.compare(end, 2, "\r\n") == 0) ? 2 : 1);
    }
    return ini;
}

TIniFile TIniFile::load(const std::string& path)
{
    if (!fileExists(path))
        return TIniFile();
    // Declared outside the try block so that the size check can follow it: a throw inside would be
    // caught and turned into an empty file.
    std::optional<std::string> bytes;
    try {
        bytes = readWholeFileAtMost(path, kMaxIniFileBytes);
    } catch (const std::runtime_error&) {
        // An unreadable file counts as an empty one, like a missing one.
        return TIniFile();
    }
    // A file far too large is no empty one: a caller that writes the file back would replace it.
    if (!bytes)
        throw std::runtime_error(fileTooLargeText(path, kMaxIniFileBytes));
    return fromBytes(*bytes);
}

// Returns the index of the first header with this name. A later section of the same name is
// therefore never read or changed through its name, though sectionNames lists it too.
std::optional<std::size_t> TIniFile::findSection(std::string_view section) const
{
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const auto name = sectionOf(lines_[i]);
        if (name && asciiEqualsIgnoreCase(*name, section))
            return i;
    }
    return std::nullopt;
}

// sectionLine must be the index of a header, as findSection returns it. The search ends at the
// next header, even one with the same name.
std::optional<std::size_t> TIniFile::findKey(std::size_t sectionLine, std::string_view key) const
{
    for (std::size_t i = sectionLine + 1; i < lines_.size() && !sectionOf(lines_[i]); ++i) {
        const auto pair = keyValueOf(lines_[i]);
        if (pair && asciiEqualsIgnoreCase(pair->first, key))
            return i;
    }
    return std::nullopt;
}

std::optional<std::string> TIniFile::value(std::string_view section, std::string_view key) const
{
    const auto sectionLine = findSection(section);
    if (!sectionLine)
        return std::nullopt;
    const auto keyLine = findKey(*sectionLine, key);
    if (!keyLine)
        return std::nullopt;
    // findKey returns only lines that keyValueOf accepts, so there is a pair to read. The copy
    // frees the result from later changes to lines_.
    return std::string(keyValueOf(lines_[*keyLine])->second);
}

std::string TIniFile::readString(std::string_view section, std::string_view key,
                                 std::string_view fallback) const
{
    auto found = value(section, key);
    // A key that is present with an empty value gives "", not the fallback; readInteger treats
    // that case the other way.
    return found ? std::move(*found) : std::string(fallback);
}

std::int32_t TIniFile::readInteger(std::string_view section, std::string_view key,
                                   std::int32_t fallback) const
{
    const auto found = value(section, key);
    if (!found || found->empty())
        return fallback;
    std::string_view text = *found;
    // from_chars accepts a minus sign but no plus sign.
    if (text.front() == '+')
        text.remove_prefix(1);
    std::int32_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The whole value must be a number in range: "12px" stops before the end and "99999999999"
    // overflows, and both give the fallback.
    if (error != std::errc() || end != text.data() + text.size())
        return fallback;
    return number;
}

std::vector<std::string> TIniFile::sectionNames() const
{
    std::vector<std::string> names;
    for (const std::string& line : lines_) {
        if (const auto name = sectionOf(line))
            names.emplace_back(*name);
    }
    return names;
}

std::vector<std::pair<std::string, std::string>>
TIniFile::sectionValues(std::string_view section) const
{
    std::vector<std::pair<std::string, std::string>> values;
    const auto sectionLine = findSection(section);
    if (!sectionLine)
        return values;
    // Duplicate keys are all returned, in file order, while value gives only the first.
    for (std::size_t i = *sectionLine + 1; i < lines_.size() && !sectionOf(lines_[i]); ++i) {
        if (const auto pair = keyValueOf(lines_[i]))
            values.emplace_back(pair->first, pair->second);
    }
    return values;
}

void TIniFile::writeString(std::string_view section, std::string_view key, std::string_view text)
{
    // The new line replaces the old one whole, so "size = 5" becomes "size=7". Text should hold no
    // line break, since the next load would split it there; blanks around it are trimmed when
    // read.
    std::string line = std::string(key) + "=" + std::string(text);
    const auto sectionLine = findSection(section);
    if (!sectionLine) {
        // One blank line sets the new section apart, unless the file is empty or already ends with
        // a blank line.
        if (!lines_.empty() && !trimSpacesAndTabs(lines_.back()).empty())
            lines_.emplace_back();
        lines_.push_back("[" + std::string(section) + "]");
        lines_.push_back(std::move(line));
        return;
    }
    if (const auto keyLine = findKey(*sectionLine, key)) {
        lines_[*keyLine] = std::move(line);
        return;
    }
    // After the section's last non-blank line, so blank separators stay before the next section.
    std::size_t insertAt = *sectionLine + 1;
    // With "[A]", "x=1", "" and "[B]", a new key for A gets insertAt 2 and lands before the blank
    // line. Comments count as non-blank, so the key follows them.
    for (std::size_t i = *sectionLine + 1; i < lines_.size() && !sectionOf(lines_[i]); ++i) {
        if (!trimSpacesAndTabs(lines_[i]).empty())
            insertAt = i + 1;
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(line));
}

// Removes only the first match: a duplicate further down the section then becomes the value that
// is read. The header stays even when its section is left empty.
bool TIniFile::deleteKey(std::string_view section, std::string_view key)
{
    const auto sectionLine = findSection(section);
    if (!sectionLine)
        return false;
    const auto keyLine = findKey(*sectionLine, key);
    if (!keyLine)
        return false;
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*keyLine));
    return true;
}

void TIniFile::writeInteger(std::string_view section, std::string_view key, std::int32_t number)
{
    writeString(section, key, std::to_string(number));
}

std::string TIniFile::toBytes() const
{
    std::string text;
    // The last line gets a line end too, even if the loaded text had none.
    for (const std::string& line : lines_) {
        text += line;
        text += lineEnd_;
    }
    switch (encoding_) {
    case TTextEncoding::Utf8:
        return byteOrderMark_ ? std::string(kBomUtf8) + text : text;
    case TTextEncoding::Utf16Le:
        return (byteOrderMark_ ? std::string(kBomUtf16Le) : std::string()) +
               utf8ToUtf16(text, false);
    case TTextEncoding::Utf16Be:
        return (byteOrderMark_ ? std::string(kBomUtf16Be) : std::string()) +
               utf8ToUtf16(text, true);
    }
    return text;
}

void TIniFile::save(const std::string& path) const
{
    // The bytes are complete before the call, so a failure while building them leaves the file
    // untouched.
    writeWholeFileReplacing(path, toBytes());
}

} // namespace nmw
