/*
 * Splits PDF text into tokens, finds dictionary keys and decodes the values behind them. FindKey
 * locates a key, ReadValueAt cuts out the value after it, and ValueToText turns that into text by
 * way of the string, hexadecimal and name decoders. The functions keep no state between calls. The
 * cutting functions return views into the caller's text, so that text must outlive the results,
 * while the decoders return strings of their own. Where a position is passed by reference it is
 * the caller's cursor, moved past what was read.
 */
#include "metadata/formats/pdf_lexer.h"

#include <array>
#include <charconv>
#include <limits>

#include <zlib.h>

#include "app/hex_digits.h"
#include "app/trim.h"
#include "metadata/code_pages.h"

namespace nmw::pdf {

namespace {

constexpr std::size_t npos = std::string_view::npos;

bool isDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

// Reads through unsigned char so that bytes from 0x80 up do not turn negative in comparisons and
// shifts. The position is not checked; callers test it against the size first.
unsigned char at(std::string_view text, std::size_t pos)
{
    return static_cast<unsigned char>(text[pos]);
}

// The end (exclusive) of the literal string that opens at pos: nested parentheses are counted
// and a backslash escapes the byte after it. The end of the text when it is not closed.
std::size_t literalEnd(std::string_view text, std::size_t pos)
{
    // In "(a(b)c)" the depth goes 1, 2, 1, 0 and the result is 7, one past the last parenthesis.
    int depth = 0;
    std::size_t i = pos;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\\') {
            // May step past the end when the backslash is the last byte; the loop then stops and
            // the text's size is returned, never a larger value.
            i += 2;
            continue;
        }
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth == 0)
                return i + 1;
        }
        ++i;
    }
    return text.size();
}

// From pos (at "(") to the next unescaped ")", without counting nesting; exclusive end.
std::size_t flatLiteralEnd(std::string_view text, std::size_t pos)
{
    // For "(a(b)c)" this gives 5, just after the first ")", where literalEnd gives 7.
    std::size_t i = pos + 1;
    while (i < text.size() && text[i] != ')')
        i += text[i] == '\\' ? 2 : 1;
    return std::min(i + 1, text.size());
}

// Through the next ">" after pos; the end of the text when there is none.
std::size_t hexEnd(std::string_view text, std::size_t pos)
{
    const std::size_t close = text.find('>', pos + 1);
    return close == npos ? text.size() : close + 1;
}

// Gives pos itself when it already stands on white space or a delimiter. Names are therefore
// measured from the byte after their "/", which is a delimiter too.
std::size_t wordEnd(std::string_view text, std::size_t pos)
{
    while (!EndsWord(text, pos))
        ++pos;
    return pos;
}

// "[" ... "]" with nested arrays counted; strings and hexadecimal strings are skipped whole so
// that brackets inside them do not count. Iterative, so nesting costs no stack.
std::size_t arrayEnd(std::string_view text, std::size_t pos, bool nestedLiterals)
{
    int depth = 0;
    std::size_t i = pos;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '[') {
            ++depth;
            ++i;
        } else if (c == ']') {
            ++i;
            if (--depth == 0)
                return i;
        } else if (c == '(') {
            // NextToken asks for nested literals, ReadValueAt for flat ones. The flag also decides
            // how "<<" is treated below.
            i = nestedLiterals ? literalEnd(text, i) : flatLiteralEnd(text, i);
        } else if (c == '<') {
            // With nested literals a dictionary is skipped up to the first ">>". Otherwise "<<"
            // goes through hexEnd, which stops after the first ">", and a second ">" is then
            // stepped over as an ordinary byte.
            if (nestedLiterals && i + 1 < text.size() && text[i + 1] == '<') {
                const std::size_t close = text.find(">>", i + 2);
                i = close == npos ? text.size() : close + 2;
            } else {
                i = hexEnd(text, i);
            }
        } else {
            ++i;
        }
    }
    return text.size();
}

// Indexed by the byte minus 0x80, so byte 0x80 takes the first entry. An entry of 0 means the byte
// has no character; Cp1252ToUtf8 writes "?" for it.
constexpr std::array<std::uint16_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

} // namespace

// NUL counts as white space in PDF, unlike in the C library's isspace, and the vertical tab does
// not.
bool IsWhite(unsigned char c)
{
    return c == 0x00 || c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20;
}

// These bytes end a word with no space needed, so "/Type/Page" is read as two names.
bool IsDelimiter(unsigned char c)
{
    switch (c) {
    case '%':
    case '(':
    case ')':
    case '/':
    case '<':
    case '>':
    case '[':
    case ']':
    case '{':
    case '}':
        return true;
    default:
        return false;
    }
}

// The end of the text ends a word as well, and pos may lie beyond it, so callers can test the byte
// after a match without a check of their own.
bool EndsWord(std::string_view text, std::size_t pos)
{
    return pos >= text.size() || IsWhite(at(text, pos)) || IsDelimiter(at(text, pos));
}

// Returns the position of the slash, so a value starts at that position plus 1 plus the name's
// length. The search is plain text search and knows no nesting: the first match counts, even one
// inside an inner dictionary.
std::size_t FindKey(std::string_view text, std::string_view name, std::size_t from)
{
    std::string pattern = "/";
    pattern += name;
    while (from < text.size()) {
        const std::size_t p = text.find(pattern, from);
        if (p == npos)
            return npos;
        // Only a whole name matches. Looking for "Page" in "/Pages /Page", the hit at 0 is
        // followed by "s" and passed over, and 7 is returned.
        if (EndsWord(text, p + pattern.size()))
            return p;
        from = p + 1;
    }
    return npos;
}

// A node of the page tree carries "/Pages", which the whole-name match keeps apart from "/Page"; a
// dictionary naming both is not taken for a page.
bool IsPageDictionary(std::string_view dict)
{
    return FindKey(dict, "Page") != npos && FindKey(dict, "Pages") == npos;
}

void SkipWhite(std::string_view text, std::size_t& pos)
{
    while (pos < text.size() && IsWhite(at(text, pos)))
        ++pos;
}

// Skips leading white space and returns whether there was at least one digit. The cursor moves
// past the white space even when there was none.
bool ReadUInt(std::string_view text, std::size_t& pos, std::int32_t& value)
{
    SkipWhite(text, pos);
    const std::size_t start = pos;
    std::int64_t number = 0;
    bool tooLarge = false;
    while (pos < text.size() && isDigit(at(text, pos))) {
        // Once the number exceeds the 32-bit range no more digits are added, which keeps the
        // 64-bit sum from overflowing, but they are still consumed. 2147483648 therefore reads as
        // 0 with a true result and the cursor behind it.
        if (!tooLarge) {
            number = number * 10 + (text[pos] - '0');
            tooLarge = number > std::numeric_limits<std::int32_t>::max();
        }
        ++pos;
    }
    value = tooLarge ? 0 : static_cast<std::int32_t>(number);
    return pos > start;
}

bool ReadReferenceAt(std::string_view text, std::size_t& pos, std::int32_t& number,
                     std::int32_t& generation)
{
    // Works on a copy so that the caller's cursor stays put on failure. number and generation may
    // already have been overwritten by then and count only when the result is true.
    std::size_t p = pos;
    if (!ReadUInt(text, p, number) || !ReadUInt(text, p, generation))
        return false;
    SkipWhite(text, p);
    if (p >= text.size() || text[p] != 'R')
        return false;
    pos = p + 1;
    return true;
}

bool NextReference(std::string_view text, std::size_t& pos, std::int32_t& number,
                   std::int32_t& generation)
{
    // Tries every position, since digits in front need not belong to a reference. In "5 12 0 R"
    // the try at 0 reads 5 and 12 and meets "0" instead of "R"; the next one, at the space, finds
    // object 12.
    for (; pos < text.size(); ++pos) {
        // This local hides the helper function of the same name within the loop.
        std::size_t at = pos;
        if (ReadReferenceAt(text, at, number, generation)) {
            pos = at;
            return true;
        }
    }
    return false;
}

// The first byte decides the kind of value, and the view returned keeps its brackets, parentheses
// or slash, which ValueToText relies on. An unclosed string or array runs to the end of the text,
// while an unclosed dictionary gives an empty view.
std::string_view ReadValueAt(std::string_view text, std::size_t pos)
{
    SkipWhite(text, pos);
    if (pos >= text.size())
        return {};
    const unsigned char c = at(text, pos);
    std::size_t end;
    if (c == '(') {
        end = literalEnd(text, pos);
    } else if (c == '<' && pos + 1 < text.size() && text[pos + 1] == '<') {
        return ExtractDictionary(text.substr(pos));
    } else if (c == '<') {
        end = hexEnd(text, pos);
    } else if (c == '[') {
        end = arrayEnd(text, pos, false);
    } else if (c == '/') {
        end = wordEnd(text, pos + 1);
    } else if (isDigit(c)) {
        // A number may open a reference, so that is tried first: "12 0 R" is returned whole, while
        // "612 /Next" gives just "612".
        std::size_t p = pos;
        std::int32_t number, generation;
        end = ReadReferenceAt(text, p, number, generation) ? p : wordEnd(text, pos);
    } else {
        end = wordEnd(text, pos);
    }
    return text.substr(pos, end - pos);
}

std::string_view ReadDictValue(std::string_view dict, std::string_view name)
{
    const std::size_t p = FindKey(dict, name);
    if (p == npos)
        return {};
    return ReadValueAt(dict, p + 1 + name.size());
}

std::int32_t ReadDictInt(std::string_view dict, std::string_view name)
{
    const std::string_view value = ReadDictValue(dict, name);
    std::int32_t result = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), result);
    // The whole value must be one integer. A missing key, "1.5", a reference such as "12 0 R" or a
    // number outside 32 bits all give 0, which the caller cannot tell from a stored 0.
    if (ec != std::errc() || end != value.data() + value.size())
        return 0;
    return result;
}

bool ReadReference(std::string_view dict, std::string_view name, std::int32_t& number,
                   std::int32_t& generation)
{
    const std::size_t p = FindKey(dict, name);
    if (p == npos)
        return false;
    std::size_t pos = p + 1 + name.size();
    return ReadReferenceAt(dict, pos, number, generation);
}

// The last occurrence of the key that is followed by a reference wins; later ones with another
// kind of value are ignored.
bool ReadLastReference(std::string_view text, std::string_view name, std::int32_t& number,
                       std::int32_t& generation)
{
    bool found = false;
    for (std::size_t p = FindKey(text, name); p != npos; p = FindKey(text, name, p + 1)) {
        std::size_t pos = p + 1 + name.size();
        // Read into locals first, because a failed attempt may write to them. The caller's values
        // change only on a full match and stay untouched when the result is false.
        std::int32_t n, g;
        if (ReadReferenceAt(text, pos, n, g)) {
            number = n;
            generation = g;
            found = true;
        }
    }
    return found;
}

// Returns the first "<<" through its matching ">>", inner dictionaries included, or nothing when
// it is never closed. Text before the "<<" is ignored.
std::string_view ExtractDictionary(std::string_view text)
{
    const std::size_t start = text.find("<<");
    if (start == npos)
        return {};
    int depth = 0;
    std::size_t i = start;
    while (i < text.size()) {
        const char c = text[i];
        const bool pair = i + 1 < text.size() && text[i + 1] == c;
        // A comment may hold brackets or parentheses that do not count, so the scan resumes at the
        // end of its line.
        if (c == '%') {
            i = text.find_first_of("\r\n", i);
            if (i == npos)
                return {};
        } else if (c == '(') {
            i = flatLiteralEnd(text, i);
        } else if (c == '<' && pair) {
            ++depth;
            i += 2;
        } else if (c == '>' && pair) {
            if (depth == 1)
                return text.substr(start, i + 2 - start);
            --depth;
            // The depth is at least 1 here: the scan starts on a "<<", and the ">>" that would
            // bring it to 0 returns above.
            i += 2;
        } else if (c == '<') {
            // A hexadecimal string is skipped whole so that its ">" is not paired with the
            // dictionary's. In "<</A <41>>>" the first ">" closes the string and the remaining two
            // close the dictionary.
            const std::size_t close = text.find('>', i + 1);
            if (close == npos)
                return {};
            i = close + 1;
        } else {
            ++i;
        }
    }
    return {};
}

std::string_view StripDictBrackets(std::string_view text)
{
    const std::string_view t = trimSpacesAndControls(text);
    // "<<>>" is accepted and gives an empty view. Without both brackets the text is returned as it
    // came, untrimmed.
    if (t.size() > 3 && t.starts_with("<<") && t.ends_with(">>"))
        return t.substr(2, t.size() - 4);
    return text;
}

// The data is found by its keywords alone; the Length entry is not consulted. A line ending before
// "endstream" thus stays in the data, which InflateData tolerates because zlib stops at the end of
// its own stream.
std::string_view GetStreamData(std::string_view objectText)
{
    const std::size_t s = objectText.find("stream");
    if (s == npos)
        return {};
    std::size_t begin = s + 6;
    // Takes CR LF, a lone LF or a lone CR, and at most one line ending, since further such bytes
    // may be data.
    if (begin < objectText.size() && objectText[begin] == '\r')
        ++begin;
    if (begin < objectText.size() && objectText[begin] == '\n')
        ++begin;
    const std::size_t end = objectText.find("endstream", begin);
    if (end == npos)
        return {};
    return objectText.substr(begin, end - begin);
}

// Gives the inflated data only when the zlib stream is complete and fits into limit; damaged,
// truncated or oversized input gives an empty string. inflated, when not null, still reports the
// bytes produced and kept before a failure, so a caller can account for that work.
std::string InflateData(std::string_view data, std::size_t limit, std::size_t* inflated)
{
    if (inflated != nullptr)
        *inflated = 0;
    if (data.empty())
        return {};
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return {};
    std::string out;
    char buffer[65536];
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    // Inputs beyond 4 GB do not occur: the whole document is at most a memory buffer's size,
    // and the input is handed over in one piece that zlib counts in 32 bits.
    zs.avail_in = static_cast<uInt>(std::min<std::size_t>(data.size(), 0xFFFFFFFFu));
    int status = Z_OK;
    while (status == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef*>(buffer);
        zs.avail_out = sizeof buffer;
        status = inflate(&zs, Z_NO_FLUSH);
        const std::size_t produced = sizeof buffer - zs.avail_out;
        // out never grows beyond limit, so the subtraction cannot wrap. With a limit of 100000 a
        // first full buffer of 65536 bytes is kept; a second one exceeds the 34464 left and ends
        // the loop, with 65536 reported and nothing returned.
        if (produced > limit - out.size()) {
            status = Z_MEM_ERROR;
            // Leaves the loop instead of returning, so that inflateEnd below still frees zlib's
            // state.
            break;
        }
        out.append(buffer, produced);
        if (status == Z_BUF_ERROR && zs.avail_in == 0)
            break;
    }
    inflateEnd(&zs);
    if (inflated != nullptr)
        *inflated = out.size();
    return status == Z_STREAM_END ? out : std::string();
}

// An empty result means the end of the text: every token takes at least one byte, so a loop over
// the tokens always advances.
std::string_view NextToken(std::string_view text, std::size_t& pos)
{
    for (;;) {
        SkipWhite(text, pos);
        if (pos >= text.size())
            return {};
        if (text[pos] != '%')
            break;
        const std::size_t eol = text.find_first_of("\r\n", pos);
        // Stops on the line ending itself, which the next SkipWhite removes.
        pos = eol == npos ? text.size() : eol;
    }
    const std::size_t start = pos;
    const unsigned char c = at(text, pos);
    std::size_t end;
    if (c == '(') {
        end = literalEnd(text, pos);
    } else if (c == '<' && pos + 1 < text.size() && text[pos + 1] == '<') {
        // The token ends at the first ">>", with no count of inner dictionaries, unlike the
        // dictionaries ReadValueAt returns.
        const std::size_t close = text.find(">>", pos + 2);
        end = close == npos ? text.size() : close + 2;
    } else if (c == '<') {
        end = hexEnd(text, pos);
    } else if (c == '[') {
        end = arrayEnd(text, pos, true);
    } else if (c == '/') {
        end = wordEnd(text, pos + 1);
    } else if (IsDelimiter(c)) {
        // A stray ")", ">", "]" or brace becomes a token of one byte. wordEnd would return the
        // same position here and the cursor would stand still.
        end = pos + 1;
    } else {
        end = wordEnd(text, pos);
    }
    pos = end;
    return text.substr(start, end - start);
}

// Expects value to start with "(", which is why the scan begins at index 1 with depth 1. Balanced
// inner parentheses are kept in the result, and a string that is not closed is decoded as far as
// it goes.
std::string DecodeLiteralString(std::string_view value)
{
    std::string out;
    int depth = 1;
    std::size_t i = 1;
    while (i < value.size()) {
        const char c = value[i++];
        if (c == '\\') {
            if (i >= value.size())
                break;
            const char e = value[i++];
            switch (e) {
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            // A backslash before a line ending continues the string on the next line and adds
            // nothing; CR LF counts as one line ending.
            case '\r':
                if (i < value.size() && value[i] == '\n')
                    ++i;
                break;
            case '\n':
                break;
            default:
                if (e >= '0' && e <= '7') {
                    int code = e - '0';
                    // Up to two more octal digits follow the first. "\101" gives 65, the letter A;
                    // a value above 255, such as "\501" with 321, keeps its low 8 bits and gives
                    // 65 too.
                    for (int n = 0; n < 2 && i < value.size() && value[i] >= '0' && value[i] <= '7';
                         ++n)
                        code = code * 8 + (value[i++] - '0');
                    out += static_cast<char>(code & 0xFF);
                } else {
                    // For other characters the backslash is dropped, which also covers escaped
                    // parentheses and the backslash itself.
                    out += e;
                }
            }
            continue;
        }
        if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            break;
        }
        out += c;
    }
    return out;
}

std::string DecodeHexString(std::string_view value)
{
    std::string out;
    std::size_t i = 1;
    while (i < value.size() && value[i] != '>') {
        const int high = HexDigitValue(at(value, i));
        ++i;
        if (high < 0)
            continue;
        SkipWhite(value, i);
        // A digit without a partner counts as if followed by 0, so "<901FA>" gives the bytes 90,
        // 1F and A0.
        int low = 0;
        if (i < value.size()) {
            const int digit = HexDigitValue(at(value, i));
            if (digit >= 0) {
                low = digit;
                ++i;
            }
        }
        out += static_cast<char>(high * 16 + low);
    }
    return out;
}

std::string DecodeNameText(std::string_view value)
{
    if (value.starts_with('/'))
        value.remove_prefix(1);
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // "A#20B" becomes "A B"; a "#" without two hexadecimal digits after it is kept as it is.
        if (value[i] == '#' && i + 2 < value.size() && HexDigitValue(at(value, i + 1)) >= 0 &&
            HexDigitValue(at(value, i + 2)) >= 0) {
            out += static_cast<char>(HexDigitValue(at(value, i + 1)) * 16 +
                                     HexDigitValue(at(value, i + 2)));
            i += 2;
        } else {
            out += value[i];
        }
    }
    return out;
}

// A guess for strings without a byte order mark: at least a quarter of all bytes, rounded down,
// must be zero high bytes. Eight bytes hold four units and need two of them.
bool IsUtf16BEText(std::string_view bytes)
{
    if (bytes.size() < 2 || bytes.size() % 2 != 0)
        return false;
    std::size_t zeros = 0;
    for (std::size_t i = 0; i < bytes.size(); i += 2)
        zeros += bytes[i] == '\0' ? 1 : 0;
    // At least one zero high byte: without it every two-letter string ("OK") would turn into a
    // single CJK character.
    return zeros >= 1 && zeros >= bytes.size() / 4;
}

// Does not check for surrogates; Utf16BEToUtf8 replaces them before calling. 0x20AC takes the
// three-byte form and gives E2 82 AC.
void AppendCodePoint(std::string& out, std::uint32_t cp)
{
    if (cp <= 0x7F) {
        out += static_cast<char>(cp);
    } else if (cp <= 0x7FF) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp <= 0xFFFF) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | ((cp >> 18) & 0x07));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string Utf16BEToUtf8(std::string_view bytes)
{
    std::string out;
    // An odd last byte is dropped.
    const std::size_t units = bytes.size() / 2;
    auto unit = [&](std::size_t k) {
        return static_cast<std::uint32_t>(at(bytes, 2 * k) << 8 | at(bytes, 2 * k + 1));
    };
    // A surrogate outside a high-low pair has no character: it becomes U+FFFD, which keeps the
    // text valid UTF-8.
    constexpr std::uint32_t kReplacement = 0xFFFD;
    for (std::size_t k = 0; k < units; ++k) {
        const std::uint32_t u = unit(k);
        if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units) {
            const std::uint32_t next = unit(k + 1);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                // The pair D83D DE00 gives 0x3D * 0x400 + 0x200 + 0x10000, which is 0x1F600.
                AppendCodePoint(out, (u - 0xD800) * 0x400 + (next - 0xDC00) + 0x10000);
                ++k;
                continue;
            }
        }
        AppendCodePoint(out, u >= 0xD800 && u <= 0xDFFF ? kReplacement : u);
    }
    return out;
}

std::string Cp1252ToUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        std::uint32_t cp = b;
        if (b >= 0x80 && b <= 0x9F)
            cp = kCp1252High[b - 0x80];
        // Catches the table's empty entries and also a NUL byte in the input.
        if (cp == 0)
            cp = '?';
        AppendCodePoint(out, cp);
    }
    return out;
}

// The byte order marks are tested first because they settle the encoding and must not reach the
// output; the guess comes next, and Windows-1252 takes what is left.
std::string DecodeTextString(std::string_view bytes)
{
    if (bytes.empty())
        return {};
    if (bytes.starts_with("\xFE\xFF"))
        return Utf16BEToUtf8(bytes.substr(2));
    if (bytes.starts_with("\xFF\xFE"))
        return TCodePage::utf16le().toUtf8(bytes.substr(2));
    if (IsUtf16BEText(bytes))
        return Utf16BEToUtf8(bytes);
    return Cp1252ToUtf8(bytes);
}

// Expects a value as ReadValueAt or NextToken cuts it. Numbers, references, arrays and
// dictionaries come back as their source text.
std::string ValueToText(std::string_view value)
{
    if (value.starts_with('('))
        return DecodeTextString(DecodeLiteralString(value));
    if (value.starts_with('<') && !value.starts_with("<<"))
        return DecodeTextString(DecodeHexString(value));
    if (value.starts_with('/'))
        return DecodeNameText(value);
    return std::string(value);
}

std::string ParsePdfDate(std::string_view text)
{
    std::string s(text.starts_with("D:") ? text.substr(2) : text);
    // Too short to hold a year: the text is returned unchanged, with its "D:" if it had one.
    if (s.size() <= 3)
        return std::string(text);
    // Fills up to the 14 digits the cuts below need. Month and day start at 01, the time parts at
    // 00, so "D:2023" becomes 20230101000000 and then "2023-01-01T00:00:00".
    while (s.size() <= 13)
        s += s.size() == 4 || s.size() == 6 ? "01" : "00";
    std::string result = s.substr(0, 4) + "-" + s.substr(4, 2) + "-" + s.substr(6, 2) + "T" +
                         s.substr(8, 2) + ":" + s.substr(10, 2) + ":" + s.substr(12, 2);
    std::size_t zone = s.find('+');
    if (zone == npos)
        zone = s.find('-');
    if (zone != npos) {
        result += s.substr(zone, 3);
        result += ':';
        // Skips the apostrophe between hours and minutes: "+02'00'" becomes "+02:00".
        if (zone + 4 < s.size())
            result += s.substr(zone + 4, 2);
    } else if (s.find('Z') != npos) {
        result += 'Z';
    }
    return result;
}

} // namespace nmw::pdf
