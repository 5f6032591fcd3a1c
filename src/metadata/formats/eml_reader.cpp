/*
 * Turns the header block of a mail message into metadata values, going from bytes to lines to
 * headers. ReadFromStream cuts a bounded piece of the message into lines, and ProcessHeaderLines
 * pulls one logical header at a time from them, with the index passed by reference as the shared
 * position. Each value is unfolded and decoded before its kind decides whether it is stored
 * plainly, rewritten as a date, or stored whole and then again as split names and addresses. The
 * first empty or colon-less line ends the reading.
 */
#include "metadata/formats/eml_reader.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <unordered_map>

#include <QByteArray>

#include "app/date_time.h"
#include "app/hex_digits.h"
#include "app/platform/unicode_case.h"
#include "app/trim.h"
#include "metadata/code_pages.h"

namespace nmw {

namespace {

// Decides what happens to a decoded value: plain is stored as it is, datetime goes through
// ConvertMailDate first, and email is stored whole and then split as well.
enum class THeaderKind { plain, email, datetime };

// The headers kept, by lower-case name; filled on first use and kept until exit.
const std::unordered_map<std::string_view, THeaderKind>& headerTable()
{
    // Keys must be lower case, because the lookup uses the asciiLower form of the header name.
    static const std::unordered_map<std::string_view, THeaderKind> table = {
        {"from", THeaderKind::email},    {"to", THeaderKind::email},
        {"cc", THeaderKind::email},      {"bcc", THeaderKind::email},
        {"subject", THeaderKind::plain}, {"thread-topic", THeaderKind::plain},
        {"date", THeaderKind::datetime}, {"x-mailer", THeaderKind::plain},
    };
    return table;
}

constexpr std::array<std::string_view, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                      "jul", "aug", "sep", "oct", "nov", "dec"};

// The whole text as a decimal integer; 0 when it is not one.
int toInt(std::string_view text)
{
    int value = 0;
    // No leading blank or plus sign is accepted, and the end check rejects trailing characters, so
    // "17" gives 17 while "17th", an empty text and an overflowing number give 0.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() ? value : 0;
}

// Splits without copying, so the text must outlive the returned views. An empty line is kept as an
// empty view, because that is what marks the end of the headers later.
std::vector<std::string_view> splitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t eol = text.find_first_of("\r\n", start);
        if (eol == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, eol - start));
        // CR followed by LF counts as one break. Taken as two, it would put an empty line after
        // the first header and end the header block there.
        start = eol + (text[eol] == '\r' && eol + 1 < text.size() && text[eol + 1] == '\n' ? 2 : 1);
    }
    return lines;
}

} // namespace

void TEmlMeta::ReadFromStream(TByteReader& stream)
{
    const std::uint64_t count = std::min(stream.remaining(), kMaxMailHeaderBytes);
    // Header text is 7-bit; other characters reach the values only through encoded words.
    const std::string text = TCodePage::usAscii().toUtf8(stream.string(count));
    ProcessHeaderLines(splitLines(text));
}

// Stores known headers in message order, with one AddValue for each occurrence. Matching ignores
// case, but the key keeps the message's own spelling, so "FROM" also yields "FROMName" and
// "FROMEmail"; the date header is the exception and is renamed.
void TEmlMeta::ProcessHeaderLines(const std::vector<std::string_view>& lines)
{
    std::size_t index = 0;
    std::string name;
    std::string value;
    while (ReadHeaderLine(lines, index, name, value)) {
        const std::string lower = asciiLower(name);
        if (lower == "date")
            name = "DateTime";
        const auto it = headerTable().find(lower);
        if (it == headerTable().end())
            continue;
        if (it->second == THeaderKind::datetime)
            value = ConvertMailDate(value);
        AddValue(name, value);
        if (it->second == THeaderKind::email)
            SplitAddresses(name, value);
    }
}

// Reads one logical header and leaves index on the first line after its folds, so the folds of a
// header the caller ignores are not taken for headers themselves. Returns false, with name and
// value untouched, at the end of the lines, at an empty line and at a line without a name before a
// colon.
bool TEmlMeta::ReadHeaderLine(const std::vector<std::string_view>& lines, std::size_t& index,
                              std::string& name, std::string& value)
{
    if (index >= lines.size())
        return false;
    const std::string_view line = lines[index++];
    const std::size_t colon = line.find(':');
    if (line.empty() || colon == std::string_view::npos || colon == 0)
        return false;
    name.assign(line.substr(0, colon));
    value.assign(trimLeftIf(line.substr(colon + 1), isSpaceOrControl));
    // Folded lines (RFC 5322, 2.2.3) continue with a blank or TAB.
    while (index < lines.size()) {
        const std::string_view next = lines[index];
        if (next.empty() || (next.front() != ' ' && next.front() != '\t'))
            break;
        value += trimLeftIf(next, isSpaceOrControl);
        ++index;
    }
    value = DecodeEncodedWords(value);
    return true;
}

// Copies plain characters one by one and hands each complete encoded word to DecodeEncodedWord.
// From a word that is not terminated, the rest of the text is copied unchanged.
std::string TEmlMeta::DecodeEncodedWords(std::string_view text)
{
    std::string result;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '=' && i + 1 < text.size() && text[i + 1] == '?') {
            const std::size_t charsetEnd = text.find('?', i + 2);
            const std::size_t encodingEnd =
                charsetEnd == std::string_view::npos ? charsetEnd : text.find('?', charsetEnd + 1);
            // The search starts behind the encoding letter's question mark. In "=?utf-8?Q?=41?="
            // that mark and the first data character already form "?=" at offset 9; the real end
            // is at 13.
            const std::size_t end = encodingEnd == std::string_view::npos
                                        ? encodingEnd
                                        : text.find("?=", encodingEnd + 1);
            if (end == std::string_view::npos) {
                result += text.substr(i);
                break;
            }
            result += DecodeEncodedWord(text.substr(i, end + 2 - i));
            i = end + 2;
        } else {
            result += text[i++];
        }
    }
    return result;
}

std::string TEmlMeta::DecodeEncodedWord(std::string_view word)
{
    // The length test comes first because "=?=" passes both the prefix and the suffix test, and
    // its size minus 4 would wrap around.
    if (word.size() < 4 || !word.starts_with("=?") || !word.ends_with("?="))
        return std::string(word);
    const std::string_view inner = word.substr(2, word.size() - 4);
    const std::size_t q1 = inner.find('?');
    const std::size_t q2 = q1 == std::string_view::npos ? q1 : inner.find('?', q1 + 1);
    // Exactly two question marks must separate charset, encoding and data; with fewer or more the
    // word is returned as it came.
    if (q2 == std::string_view::npos || inner.find('?', q2 + 1) != std::string_view::npos)
        return std::string(word);
    const std::string charset = asciiLower(inner.substr(0, q1));
    const std::string encoding = asciiUpper(inner.substr(q1 + 1, q2 - q1 - 1));
    const std::string_view data = inner.substr(q2 + 1);
    std::string bytes;
    if (encoding == "Q") {
        std::string text(data);
        // Underscores become blanks before the hex pairs are decoded, so that an encoded "=5F"
        // still ends up as a real underscore.
        for (char& c : text)
            if (c == '_')
                c = ' ';
        for (std::size_t i = 0; i < text.size(); ++i) {
            // "=C3" becomes the single byte 0xC3, and a pair with a bad digit becomes one question
            // mark. An equals sign with fewer than two characters after it is copied literally.
            if (text[i] == '=' && i + 2 < text.size()) {
                const int high = HexDigitValue(static_cast<unsigned char>(text[i + 1]));
                const int low = HexDigitValue(static_cast<unsigned char>(text[i + 2]));
                bytes += high >= 0 && low >= 0 ? static_cast<char>(high * 16 + low) : '?';
                i += 2;
            } else {
                bytes += text[i];
            }
        }
    } else if (encoding == "B") {
        // Qt's default decoding skips characters outside the alphabet.
        const QByteArray decoded =
            QByteArray::fromBase64(QByteArray(data.data(), static_cast<qsizetype>(data.size())));
        bytes.assign(decoded.constData(), static_cast<std::size_t>(decoded.size()));
    } else {
        return std::string(word);
    }
    if (charset == "utf-8")
        return bytes;
    // Mail names code pages the Windows and IANA ways ("ks_c_5601-1987", "x-mac-roman"); the
    // code-page table knows their aliases. A name it does not know leaves the bytes as they are.
    if (const std::optional<TCodePage> codePage = TCodePage::byName(charset))
        return codePage->toUtf8(bytes);
    return bytes;
}

std::string TEmlMeta::ConvertMailDate(std::string_view text)
{
    std::string_view s = text;
    if (const std::size_t comma = s.find(','); comma != std::string_view::npos)
        s = trimSpacesAndControls(s.substr(comma + 1));
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // The bound includes s.size() and start then moves past it, which ends the loop after the last
    // part. Runs of blanks produce no empty parts.
    while (start <= s.size()) {
        std::size_t blank = s.find(' ', start);
        if (blank == std::string_view::npos)
            blank = s.size();
        if (blank > start)
            parts.push_back(s.substr(start, blank - start));
        start = blank + 1;
    }
    // Day, month, year, time and zone are all needed; further parts, such as a zone name in
    // parentheses, are ignored.
    if (parts.size() <= 4)
        return std::string(text);
    const int day = toInt(parts[0]);
    const int year = toInt(parts[2]);
    const std::string monthName = asciiLower(parts[1]);
    // Stays 0 for an unknown month name, which the date check below turns into TCorruptData.
    int month = 0;
    for (std::size_t m = 0; m < kMonths.size(); ++m)
        if (monthName == kMonths[m])
            month = static_cast<int>(m) + 1;
    std::vector<std::string_view> time;
    for (std::size_t from = 0;;) {
        const std::size_t colon = parts[3].find(':', from);
        // Without a further colon the count wraps to a huge number, which substr cuts to the rest
        // of the text. "10:20:30" gives three fields.
        time.push_back(parts[3].substr(from, colon - from));
        if (colon == std::string_view::npos)
            break;
        from = colon + 1;
    }
    if (time.size() != 3)
        return std::string(text);
    const int hour = toInt(time[0]);
    const int minute = toInt(time[1]);
    const int second = toInt(time[2]);
    if (!tryEncodeDateTime({year, month, day, hour, minute, second}))
        throw TCorruptData("mail date \"" + std::string(text) + "\" is not a valid date");
    const std::string_view zone = parts[4];
    const char sign = zone.starts_with('-') ? '-' : '+';
    // A part is at least one character long, so substr(1) cannot throw; the minimum below protects
    // the minutes in the same way. "+0200" gives 2 and 0, while "GMT" leaves "MT", which is no
    // number, and ends as "+00:00".
    const std::string_view digits = zone.substr(1, 4);
    const int zoneHours = toInt(digits.substr(0, 2));
    const int zoneMinutes = toInt(digits.substr(std::min<std::size_t>(2, digits.size()), 2));
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d%c%.2d:%.2d", year, month,
                  day, hour, minute, second, sign, zoneHours, zoneMinutes);
    return buffer;
}

// Splits an address list at its unquoted commas and stores two comma-joined lists under the header
// name plus "Name" and "Email". Quoted commas are masked by a character of the same width during
// the search and restored in each item.
void TEmlMeta::SplitAddresses(std::string_view headerName, std::string_view value)
{
    // A comma inside a quoted display name ("Doe, Jane") does not separate addresses.
    std::string marked(value);
    bool quoted = false;
    for (char& c : marked) {
        if (c == '"')
            quoted = !quoted;
        else if (c == ',' && quoted)
            c = '\t';
    }
    std::string names;
    std::string addresses;
    std::size_t start = 0;
    while (start <= marked.size()) {
        std::size_t comma = marked.find(',', start);
        if (comma == std::string::npos)
            comma = marked.size();
        std::string item(
            trimSpacesAndControls(std::string_view(marked).substr(start, comma - start)));
        for (char& c : item)
            if (c == '\t')
                c = ',';
        std::string name;
        std::string address;
        // A rejected item adds to neither list and an accepted one has both name and address
        // non-empty, so the lists stay in step and an empty list reliably means that no separator
        // is due.
        if (ParseAddress(item, name, address)) {
            names += (names.empty() ? "" : ",") + name;
            addresses += (addresses.empty() ? "" : ",") + address;
        }
        start = comma + 1;
    }
    AddValue(std::string(headerName) + "Name", names);
    AddValue(std::string(headerName) + "Email", addresses);
}

// With angle brackets, the text before them is the name and the text inside is the address, which
// also serves as the name when none is given. Without a proper pair the whole item is used for
// both. Returns false when the address is empty, although name may have been set by then.
bool TEmlMeta::ParseAddress(std::string_view item, std::string& name, std::string& address)
{
    const std::size_t lt = item.find('<');
    const std::size_t gt = item.find('>');
    if (lt != std::string_view::npos && gt != std::string_view::npos && lt < gt) {
        name.assign(trimSpacesAndControls(item.substr(0, lt)));
        address.assign(item.substr(lt + 1, gt - lt - 1));
        if (name.empty())
            name = address;
        return !address.empty();
    }
    name.assign(item);
    address.assign(item);
    return !item.empty();
}

} // namespace nmw
