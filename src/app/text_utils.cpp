#include "app/text_utils.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>

#include "app/platform/ascii_case_mapping.h"
#include "app/platform/unicode_case.h"
#include "app/utf8_text.h"
#include "app/regex.h"
#include "app/tolerant_sort.h"

namespace nmw {

namespace {

// Only "/" separates folders in a path here: ":" and "\" are ordinary bytes of a file name.
constexpr char kPathSeparator = '/';

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int toInt(std::size_t value)
{
    return static_cast<int>(std::min<std::size_t>(value, std::numeric_limits<int>::max()));
}

int clampToInt(std::int64_t value)
{
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

// Byte offset of the dot that starts the extension of name, or npos.
std::size_t extensionDot(std::string_view name)
{
    const std::size_t slash = name.rfind(kPathSeparator);
    const std::size_t partStart = slash == std::string_view::npos ? 0 : slash + 1;
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot <= partStart)
        return std::string_view::npos;
    return dot;
}

// A digit-only position spec as a number; nothing when it does not fit 32 bits, which the
// callers treat as "not found".
std::optional<int> parseSpecNumber(std::string_view spec)
{
    int value = 0;
    const auto [end, error] = std::from_chars(spec.data(), spec.data() + spec.size(), value);
    if (error != std::errc() || end != spec.data() + spec.size())
        return std::nullopt;
    return value;
}

// The result of a digit-only spec counted from the left: the n-th character (or byte) from f.
int numberFromLeft(std::string_view spec, int f, bool countMode)
{
    const std::optional<int> n = parseSpecNumber(spec);
    if (!n)
        return 0;
    return countMode ? *n : clampToInt(std::int64_t{*n} + f - 1);
}

// A text case-folded character by character, remembering which source character every folded
// byte came from, so that a match in the folded text maps back to whole source characters even
// when folding changes lengths ("ß" -> "SS").
struct TFoldedText
{
    std::string text;
    std::vector<std::size_t> origin;     // per folded byte: index of its source character
    std::vector<std::size_t> charByte;   // per source character: its byte offset; then size
    std::vector<std::size_t> charFolded; // per source character: its folded offset; then size

    bool isBoundary(std::size_t pos) const
    {
        return pos == 0 || pos >= text.size() || origin[pos] != origin[pos - 1];
    }
    // Source character index at a folded boundary position.
    std::size_t charAt(std::size_t pos) const
    {
        return pos >= text.size() ? charByte.size() - 1 : origin[pos];
    }
};

enum class TFold { lower, upper };

TFoldedText foldText(std::string_view source, TFold fold)
{
    TFoldedText folded;
    folded.text.reserve(source.size());
    folded.origin.reserve(source.size());
    std::size_t index = 0;
    for (std::size_t i = 0; i < source.size(); ++index) {
        const std::size_t len = utf8CharLength(source, i);
        const std::string_view ch = source.substr(i, len);
        folded.charByte.push_back(i);
        folded.charFolded.push_back(folded.text.size());
        if (len == 1) { // ASCII, or a stray byte that folding leaves alone
            char c = ch[0];
            if (fold == TFold::lower && c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
            else if (fold == TFold::upper && c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
            folded.text += c;
        } else
            folded.text += fold == TFold::lower ? utf8Lower(ch) : utf8Upper(ch);
        folded.origin.resize(folded.text.size(), index);
        i += len;
    }
    folded.charByte.push_back(source.size());
    folded.charFolded.push_back(folded.text.size());
    return folded;
}

// Needles up to this length are searched with the library's find, which compares the needle at
// every position: fast for short needles, but quadratic for a long needle in a repetitive text
// (half a MiB searched for a quarter MiB takes minutes). Longer ones are searched by
// Knuth-Morris-Pratt, linear in both lengths (the library's Boyer-Moore searcher takes time
// quadratic in the needle to set up).
constexpr std::size_t kShortNeedle = 32;

// The first occurrence of needle at or after from, bytes compared after map; npos when none.
template <class Map>
std::size_t findLinear(std::string_view hay, std::string_view needle, std::size_t from, Map map)
{
    if (needle.empty())
        return from <= hay.size() ? from : std::string_view::npos;
    // border[i]: the length of the longest proper border of needle[0..i].
    std::vector<std::size_t> border(needle.size(), 0);
    for (std::size_t i = 1, k = 0; i < needle.size(); ++i) {
        while (k > 0 && map(needle[i]) != map(needle[k]))
            k = border[k - 1];
        if (map(needle[i]) == map(needle[k]))
            ++k;
        border[i] = k;
    }
    for (std::size_t i = from, k = 0; i < hay.size(); ++i) {
        while (k > 0 && map(hay[i]) != map(needle[k]))
            k = border[k - 1];
        if (map(hay[i]) == map(needle[k]))
            ++k;
        if (k == needle.size())
            return i + 1 - k;
    }
    return std::string_view::npos;
}

char sameChar(char c)
{
    return c;
}

// The first occurrence of needle at or after from; npos when none.
std::size_t findText(std::string_view hay, std::string_view needle, std::size_t from = 0)
{
    if (needle.size() <= kShortNeedle || from > hay.size())
        return hay.find(needle, from);
    return findLinear(hay, needle, from, sameChar);
}

// The last occurrence of needle; npos when none.
std::size_t rfindText(std::string_view hay, std::string_view needle)
{
    if (needle.size() <= kShortNeedle)
        return hay.rfind(needle);
    const std::string reversedHay(hay.rbegin(), hay.rend());
    const std::string reversedNeedle(needle.rbegin(), needle.rend());
    const std::size_t at = findLinear(reversedHay, reversedNeedle, 0, sameChar);
    return at == std::string_view::npos ? at : hay.size() - at - needle.size();
}

// First occurrence of needle at or after folded offset `from` that starts and ends on source
// character boundaries; npos when none.
std::size_t findFolded(const TFoldedText& hay, std::string_view needle, std::size_t from)
{
    while (from <= hay.text.size()) {
        const std::size_t pos = findText(hay.text, needle, from);
        if (pos == std::string::npos)
            return pos;
        if (hay.isBoundary(pos) && hay.isBoundary(pos + needle.size()))
            return pos;
        from = pos + 1;
    }
    return std::string::npos;
}

// Throws std::length_error once a replacement would make out longer than maxBytes: replacing a
// short text by a long one many times over grows the text by a factor each time.
void appendReplacement(std::string& out, std::string_view replacement, std::size_t maxBytes)
{
    if (out.size() > maxBytes || replacement.size() > maxBytes - out.size())
        throw std::length_error("The text would grow too long");
    out += replacement;
}

std::string replaceAllExact(std::string_view text, std::string_view find,
                            std::string_view replacement, std::size_t maxBytes)
{
    std::string out;
    std::size_t last = 0;
    for (std::size_t pos = findText(text, find); pos != std::string_view::npos;
         pos = findText(text, find, last)) {
        out.append(text, last, pos - last);
        appendReplacement(out, replacement, maxBytes);
        last = pos + find.size();
    }
    out.append(text, last);
    return out;
}

bool isAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The first occurrence of needle at or after from with A-Z and a-z matching each other, without
// folding a copy of either text.
std::size_t findAsciiCaseBlind(std::string_view hay, std::string_view needle, std::size_t from)
{
    if (needle.empty() || needle.size() > hay.size() || from > hay.size())
        return std::string_view::npos;
    if (needle.size() > kShortNeedle)
        return findLinear(hay, needle, from, asciiUpperChar);
    const std::size_t last = hay.size() - needle.size();
    for (std::size_t at = from; at <= last; ++at) {
        std::size_t k = 0;
        while (k < needle.size() && asciiUpperChar(hay[at + k]) == asciiUpperChar(needle[k]))
            ++k;
        if (k == needle.size())
            return at;
    }
    return std::string_view::npos;
}

std::string replaceAllFolded(std::string_view text, std::string_view find,
                             std::string_view replacement, std::size_t maxBytes)
{
    // An ASCII search text can match only characters whose upper case is ASCII. Unless the text
    // holds one of the few beyond ASCII that are, those are its own ASCII letters: folding A-Z
    // alone keeps every byte where it was, and a match starts and ends on whole characters.
    if (!find.empty() && isAscii(find) && !holdsCharUpperCasedToAscii(text)) {
        std::size_t pos = findAsciiCaseBlind(text, find, 0);
        if (pos == std::string::npos)
            return std::string(text);
        std::string out;
        out.reserve(text.size());
        std::size_t last = 0;
        for (; pos != std::string::npos; pos = findAsciiCaseBlind(text, find, last)) {
            out.append(text, last, pos - last);
            appendReplacement(out, replacement, maxBytes);
            last = pos + find.size();
        }
        out.append(text, last);
        return out;
    }
    const TFoldedText hay = foldText(text, TFold::upper);
    const std::string needle = foldText(find, TFold::upper).text;
    if (needle.empty())
        return std::string(text);
    std::string out;
    std::size_t lastByte = 0;
    for (std::size_t pos = findFolded(hay, needle, 0); pos != std::string::npos;
         pos = findFolded(hay, needle, pos + needle.size())) {
        const std::size_t startByte = hay.charByte[hay.charAt(pos)];
        out.append(text, lastByte, startByte - lastByte);
        appendReplacement(out, replacement, maxBytes);
        lastByte = hay.charByte[hay.charAt(pos + needle.size())];
    }
    out.append(text, lastByte);
    return out;
}

unsigned char naturalFold(char c)
{
    const auto b = static_cast<unsigned char>(c);
    return (b >= 'a' && b <= 'z') ? static_cast<unsigned char>(b - 32) : b;
}

} // namespace

// --- Names and extensions -----------------------------------------------------------------------

std::string ChangeExtension(std::string_view name, std::string_view ext)
{
    const std::size_t dot = extensionDot(name);
    std::string result(name.substr(0, dot));
    if (ext.empty() || ext.front() != '.')
        result += '.';
    result += ext;
    return result;
}

std::string ExtractExtensionNoDot(std::string_view name)
{
    const std::size_t dot = extensionDot(name);
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot + 1));
}

std::string_view ExtensionWithDot(std::string_view name)
{
    const std::size_t dot = extensionDot(name);
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

std::string StripTrailingDotsAndControls(std::string_view name)
{
    while (!name.empty() && name.back() == '.')
        name.remove_suffix(1);
    std::string result;
    result.reserve(name.size());
    for (char c : name) {
        if (static_cast<unsigned char>(c) >= 0x20)
            result += c;
    }
    return result;
}

// --- Search and replace -------------------------------------------------------------------------

int FindTextFrom(std::string_view sub, std::string_view text, bool caseSensitive, int offset)
{
    const std::size_t start = static_cast<std::size_t>(std::max(offset, 1)) - 1;
    if (sub.empty() || start >= text.size())
        return 0;
    const std::size_t pos = caseSensitive ? findText(text, sub, start)
                                          : findText(asciiLower(text), asciiLower(sub), start);
    return pos == std::string_view::npos ? 0 : toInt(pos + 1);
}

std::string ReplaceWildcardSpan(std::string_view text, std::string_view pattern,
                                std::string_view replacement, bool caseSensitive)
{
    const std::size_t star = pattern.find('*');
    if (star == std::string_view::npos)
        return std::string(text);
    const std::string_view before = pattern.substr(0, star);
    const std::string_view after = pattern.substr(star + 1);
    const int s = before.empty() ? 1 : FindTextFrom(before, text, caseSensitive, 1);
    if (s <= 0)
        return std::string(text);
    const int e = after.empty()
                      ? toInt(text.size() + 1)
                      : FindTextFrom(after, text, caseSensitive, s + toInt(before.size()));
    if (e <= 0)
        return std::string(text);
    const auto from = static_cast<std::size_t>(s - 1);
    const std::size_t to = static_cast<std::size_t>(e - 1) + after.size();
    std::string result(text.substr(0, from));
    result += replacement;
    result.append(text.substr(to));
    return result;
}

std::string ReplaceTextOccurrence(std::string_view text, std::string_view find,
                                  std::string_view replacement, bool caseSensitive, int occurrence,
                                  std::size_t maxBytes)
{
    if (find.empty() || occurrence < 0)
        return std::string(text);
    if (occurrence == 0) {
        return caseSensitive ? replaceAllExact(text, find, replacement, maxBytes)
                             : replaceAllFolded(text, find, replacement, maxBytes);
    }
    const std::string foldedText = caseSensitive ? std::string(text) : asciiLower(text);
    const std::string foldedFind = caseSensitive ? std::string(find) : asciiLower(find);
    int count = 0;
    for (std::size_t pos = findText(foldedText, foldedFind); pos != std::string::npos;
         pos = findText(foldedText, foldedFind, pos + foldedFind.size())) {
        if (++count == occurrence) {
            std::string result(text.substr(0, pos));
            result += replacement;
            result.append(text.substr(pos + find.size()));
            return result;
        }
    }
    return std::string(text);
}

void ReplaceTextOccurrenceIn(std::string& text, std::string_view find,
                             std::string_view replacement, bool caseSensitive, int occurrence)
{
    if (find.empty() || occurrence < 0)
        return;
    // Most names hold no occurrence: finding that out copies nothing.
    if (caseSensitive || occurrence > 0 ||
        (isAscii(find) && !holdsCharUpperCasedToAscii(text))) {
        const std::size_t first =
            caseSensitive ? findText(text, find) : findAsciiCaseBlind(text, find, 0);
        if (first == std::string::npos)
            return;
    }
    text = ReplaceTextOccurrence(text, find, replacement, caseSensitive, occurrence);
}

int CountOccurrences(std::string_view text, std::string_view sub)
{
    if (sub.empty())
        return 0;
    const std::string folded = asciiLower(text);
    int count = 0;
    for (std::size_t pos = findText(folded, sub); pos != std::string::npos;
         pos = findText(folded, sub, pos + sub.size()))
        ++count;
    return count;
}

std::string CleanRegexErrorMessage(std::string_view message)
{
    constexpr std::string_view kPrefix = "tregexpr compile: ";
    const std::size_t pos = asciiLower(message).find(kPrefix);
    if (pos == std::string::npos)
        return std::string(message);
    std::string result(message.substr(0, pos));
    result.append(message.substr(pos + kPrefix.size()));
    return result;
}

// --- Positions ----------------------------------------------------------------------------------

int ResolvePositionFromLeft(std::string_view text, std::string_view spec, int from, bool countMode)
{
    const int f = std::max(from, 1);
    if (IsDigitsOnly(spec))
        return numberFromLeft(spec, f, countMode);
    const std::string search = spec.size() >= 2 ? StripMatchingQuotes(spec) : std::string(spec);
    if (search.empty())
        return 0;
    const auto firstChar = static_cast<std::size_t>(f - 1);
    // An ASCII search text can match only characters whose lower case is ASCII; unless the text
    // holds the one beyond ASCII that is, folding A-Z alone keeps every byte where it was.
    if (isAscii(search) && !holdsCharLowerCasedToAscii(text)) {
        if (firstChar > utf8CharCount(text))
            return 0;
        const std::size_t pos =
            findText(asciiLower(text), asciiLower(search), utf8ByteOffset(text, firstChar));
        if (pos == std::string::npos)
            return 0;
        if (countMode)
            return toInt(utf8CharIndex(text, pos) + 1) - f;
        return toInt(utf8CharIndex(text, pos + search.size()) + 1);
    }
    // Lower-casing may change lengths ("İ" becomes two characters), so the match is found in
    // the folded text and mapped back to whole characters of the original.
    const TFoldedText hay = foldText(text, TFold::lower);
    const std::string needle = foldText(search, TFold::lower).text;
    if (firstChar >= hay.charFolded.size())
        return 0;
    const std::size_t pos = findFolded(hay, needle, hay.charFolded[firstChar]);
    if (pos == std::string::npos)
        return 0;
    const std::size_t startChar = hay.charAt(pos); // 0-based
    if (countMode)
        return toInt(startChar + 1) - f;
    return toInt(hay.charAt(pos + needle.size()) + 1);
}

int ResolvePositionFromRight(std::string_view text, std::string_view spec, int from, bool countMode)
{
    if (IsDigitsOnly(spec)) {
        const std::optional<int> n = parseSpecNumber(spec);
        if (!n)
            return 0;
        return countMode ? *n : clampToInt(std::int64_t{from} - *n + 1);
    }
    const std::string search = spec.size() >= 2 ? StripMatchingQuotes(spec) : std::string(spec);
    int p = 0;
    if (!search.empty() && from >= 1) {
        const std::size_t endByte = utf8ByteOffset(text, static_cast<std::size_t>(from));
        const std::size_t pos = rfindText(text.substr(0, endByte), search);
        if (pos != std::string_view::npos)
            p = toInt(utf8CharIndex(text, pos) + 1);
    }
    return countMode ? clampToInt(std::int64_t{from} - p) : p;
}

int ResolvePositionByRegex(std::string_view text, std::string_view spec, int from, bool countMode)
{
    const int f = std::max(from, 1);
    if (IsDigitsOnly(spec))
        return numberFromLeft(spec, f, countMode);
    const std::string expression = StripMatchingQuotes(spec);
    if (expression.empty())
        return 0;
    const auto partStart = std::min(static_cast<std::size_t>(f - 1), text.size());
    // Built per item with a per-item expression; the compiled pattern comes from the cache.
    TRegex regex(expression, TRegexOptions{.caseInsensitive = true});
    if (!regex.exec(text.substr(partStart)))
        return 0;
    const std::ptrdiff_t start = regex.matchPos(0); // 1-based within the part
    if (countMode)
        return toInt(static_cast<std::size_t>(start - 1));
    // Made absolute like every other position-mode result (the same as relative from byte 1).
    return toInt(static_cast<std::size_t>(start + regex.matchLen(0)) + partStart);
}

std::string StripMatchingQuotes(std::string_view spec)
{
    if (!spec.empty() && spec.front() == spec.back() &&
        (spec.front() == '\'' || spec.front() == '"'))
        return spec.size() < 2 ? std::string() : std::string(spec.substr(1, spec.size() - 2));
    return std::string(spec);
}

// --- Comparison, numbering and scanning ---------------------------------------------------------

namespace {

// Byte by byte with a-z folded to A-Z; a text that is the beginning of the other sorts first.
int naturalPlainCompare(std::string_view a, std::string_view b)
{
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const unsigned char ca = naturalFold(a[i]);
        const unsigned char cb = naturalFold(b[i]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

// The value of a run of at most 19 digits when it fits a signed 64-bit integer.
std::optional<std::int64_t> naturalRunValue(std::string_view digits)
{
    constexpr std::size_t kMaxRunDigits = 19;
    if (digits.size() > kMaxRunDigits)
        return std::nullopt;
    std::uint64_t value = 0; // 19 digits stay below 10^19, inside 64 unsigned bits
    for (char c : digits)
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return std::nullopt;
    return static_cast<std::int64_t>(value);
}

} // namespace

// Numbers count by value only where the texts before them are the same bytes: "IMG9" and
// "img10" compare as plain text, so "IMG9" sorts after "img10". The order this gives is not
// transitive across case ("img9" < "img10" < "IMG2" < "img9"), so lists are sorted with
// stableSortTolerant. The recursion on the rest after two equal numbers is a loop here, so a long
// name of many numbers costs no stack.
int NaturalCompare(std::string_view a, std::string_view b)
{
    const auto firstDigit = [](std::string_view text) {
        return std::find_if(text.begin(), text.end(), isDigit) - text.begin();
    };
    for (;;) {
        const auto pa = static_cast<std::size_t>(firstDigit(a));
        const auto pb = static_cast<std::size_t>(firstDigit(b));
        if (pa == a.size() || pa != pb || a.substr(0, pa) != b.substr(0, pb))
            return naturalPlainCompare(a, b);
        std::size_t endA = pa;
        while (endA < a.size() && isDigit(a[endA]))
            ++endA;
        std::size_t endB = pb;
        while (endB < b.size() && isDigit(b[endB]))
            ++endB;
        const std::optional<std::int64_t> va = naturalRunValue(a.substr(pa, endA - pa));
        const std::optional<std::int64_t> vb = naturalRunValue(b.substr(pb, endB - pb));
        if (!va || !vb)
            return naturalPlainCompare(a, b);
        if (*va != *vb)
            return *va < *vb ? -1 : 1;
        a.remove_prefix(endA);
        b.remove_prefix(endB);
    }
}

namespace {

// A text of a sort with its first run of digits found once: a sort compares each text many
// times, and most comparisons are decided by that run (IMG_0041 and IMG_0042).
struct TNaturalKey
{
    std::string_view text;
    // Where the first run of digits starts (text.size() when there is none) and ends.
    std::size_t digitAt = 0;
    std::size_t digitEnd = 0;
    std::optional<std::int64_t> value;
    std::size_t index = 0;
};

TNaturalKey naturalKey(std::string_view text, std::size_t index)
{
    TNaturalKey key;
    key.text = text;
    key.index = index;
    key.digitAt =
        static_cast<std::size_t>(std::find_if(text.begin(), text.end(), isDigit) - text.begin());
    key.digitEnd = key.digitAt;
    while (key.digitEnd < text.size() && isDigit(text[key.digitEnd]))
        ++key.digitEnd;
    if (key.digitAt < text.size())
        key.value = naturalRunValue(text.substr(key.digitAt, key.digitEnd - key.digitAt));
    return key;
}

// NaturalCompare of the two texts, its first step taken from the runs found before.
int naturalKeyCompare(const TNaturalKey& a, const TNaturalKey& b)
{
    if (a.digitAt == a.text.size() || a.digitAt != b.digitAt ||
        a.text.substr(0, a.digitAt) != b.text.substr(0, b.digitAt) || !a.value || !b.value)
        return naturalPlainCompare(a.text, b.text);
    if (*a.value != *b.value)
        return *a.value < *b.value ? -1 : 1;
    return NaturalCompare(a.text.substr(a.digitEnd), b.text.substr(b.digitEnd));
}

} // namespace

void sortNatural(std::vector<std::string>& texts)
{
    // Byte order first, so that the result depends only on the texts, not on the order they came
    // in (readdir's order, say): equal texts and texts the natural order cannot tell apart keep
    // their byte order through the stable sort.
    std::sort(texts.begin(), texts.end());
    std::vector<TNaturalKey> keys;
    keys.reserve(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i)
        keys.push_back(naturalKey(texts[i], i));
    stableSortTolerant(keys, [](const TNaturalKey& x, const TNaturalKey& y) {
        return naturalKeyCompare(x, y) < 0;
    });
    std::vector<std::string> sorted;
    sorted.reserve(texts.size());
    for (const TNaturalKey& key : keys)
        sorted.push_back(std::move(texts[key.index]));
    texts = std::move(sorted);
}

int NaturalCompareListItems(const std::vector<std::string>& list, std::size_t index1,
                            std::size_t index2)
{
    return NaturalCompare(list.at(index1), list.at(index2));
}

std::string NumberToLetters(std::int64_t n, bool lowerCase)
{
    const char base = lowerCase ? 'a' : 'A';
    std::string result;
    while (n > 0) {
        --n;
        result.insert(result.begin(), static_cast<char>(base + n % 26));
        n /= 26;
    }
    return result;
}

std::int64_t LettersToNumber(std::string_view text, bool lowerCase)
{
    const int base = lowerCase ? 'a' : 'A';
    std::uint64_t r = 0; // unsigned: a very long text wraps instead of overflowing
    for (char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            r = r * 26 + static_cast<std::uint64_t>(static_cast<std::int64_t>(c - base + 1));
    }
    return static_cast<std::int64_t>(r);
}

std::string NextWord(std::string_view text, int start, bool& atEnd,
                     const TWordSeparators& separators)
{
    const std::size_t first = static_cast<std::size_t>(std::max(start, 1)) - 1;
    for (std::size_t i = first; i < text.size(); ++i) {
        if (isWordSeparator(separators, text[i])) {
            atEnd = false;
            return std::string(text.substr(first, i - first));
        }
    }
    atEnd = true;
    return first < text.size() ? std::string(text.substr(first)) : std::string();
}

bool MatchesSubsequence(std::string_view text, std::string_view filter)
{
    if (filter.empty())
        return true;
    std::size_t k = 0;
    for (char c : text) {
        if (c == filter[k] && ++k == filter.size())
            return true;
    }
    return false;
}

int IndexOfContaining(const std::vector<std::string>& list, std::string_view text,
                      bool caseSensitive)
{
    const std::string needle = caseSensitive ? std::string(text) : utf8Upper(text);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const bool found = caseSensitive ? list[i].find(needle) != std::string::npos
                                         : utf8Upper(list[i]).find(needle) != std::string::npos;
        if (found)
            return toInt(i);
    }
    return -1;
}

bool IsDigitsOnly(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), isDigit);
}

// --- Item status codes --------------------------------------------------------------------------

bool IsSuccessCode(int code)
{
    switch (code) {
    case 100:
    case 115:
    case 122:
    case 125:
    case 127:
    case 128:
    case 129:
    case 130:
        return true;
    default:
        return false;
    }
}

bool IsNoteSuccessCode(int code)
{
    return code == 128 || code == 129 || code == 130;
}

// --- Diacritics ---------------------------------------------------------------------------------

void AddDiacriticsGroup(TDiacriticsTable& table, std::string_view base, std::string_view variants)
{
    const std::string lowerBase = utf8Lower(base);
    for (std::size_t i = 0; i < variants.size();) {
        const std::size_t len = utf8CharLength(variants, i);
        const std::string_view variant = variants.substr(i, len);
        i += len;
        if (variant == " ")
            continue;
        table.insert_or_assign(std::string(variant), std::string(base));
        table.insert_or_assign(utf8Lower(variant), lowerBase);
    }
}

TDiacriticsTable BuildDiacriticsTable()
{
    struct TRow
    {
        std::string_view base, variants;
    };
    static constexpr TRow kRows[] = {
        {"A", "Á À Â Ã Ä Å Ą Ă Ǎ Ȁ Ȃ Ȧ Ⱥ Ắ Ằ Ẳ Ẵ Ặ Ấ Ầ Ẩ Ẫ Ậ Ạ"},
        {"C", "Ç Ć Ĉ Ċ Č"},
        {"D", "Ď Đ"},
        {"E", "É È Ê Ë Ę Ě Ė Ē Ȅ Ȇ Ế Ề Ể Ễ Ệ Ẹ"},
        {"G", "Ĝ Ğ Ġ Ģ"},
        {"H", "Ĥ Ħ"},
        {"I", "Í Ì Î Ï Ĩ Į İ Ĭ Ȉ Ȋ Ị"},
        {"J", "Ĵ"},
        {"K", "Ķ"},
        {"L", "Ĺ Ļ Ľ Ŀ Ł"},
        {"N", "Ń Ņ Ň Ñ Ɲ"},
        {"O", "Ó Ò Ô Õ Ö Ø Ǫ Ő Ȍ Ȏ Ȫ Ȭ Ȱ Ố Ồ Ổ Ỗ Ộ Ớ Ờ Ở Ỡ Ợ Ọ"},
        {"R", "Ŕ Ř Ŗ"},
        {"S", "Ś Ŝ Ş Š"},
        {"T", "Ť Ţ Ŧ"},
        {"U", "Ú Ù Û Ü Ũ Ų Ŭ Ů Ű Ȕ Ȗ Ứ Ừ Ử Ữ Ự Ụ"},
        {"W", "Ŵ Ẁ Ẃ Ẅ"},
        {"Y", "Ý Ŷ Ÿ Ȳ Ỳ Ỵ Ỷ Ỹ"},
        {"Z", "Ź Ż Ž"},
        // Cyrillic bases (U+0410, U+0415, U+0418, U+041E, U+0423, U+042D, U+042E, U+042F).
        {"А", "Ӓ Ӑ"},
        {"Е", "Ё Є Ӗ"},
        {"И", "Ї Ӣ Ӥ"},
        {"О", "Ө Ӧ"},
        {"У", "Ү Ұ Ӯ"},
        {"Э", "Ӭ"},
        {"Ю", "Ҵ"},
        {"Я", "Ҍ"},
    };
    TDiacriticsTable table;
    for (const TRow& row : kRows)
        AddDiacriticsGroup(table, row.base, row.variants);
    return table;
}

const TDiacriticsTable& DiacriticsTable()
{
    static const TDiacriticsTable table = BuildDiacriticsTable();
    return table;
}

std::string JoinDelimitedText(const std::vector<std::string>& entries, char separator, char quote)
{
    std::string text;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0)
            text += separator;
        const std::string& entry = entries[i];
        if (entry.find(separator) == std::string::npos && entry.find(quote) == std::string::npos) {
            text += entry;
            continue;
        }
        text += quote;
        for (const char c : entry) {
            if (c == quote)
                text += quote;
            text += c;
        }
        text += quote;
    }
    return text;
}

std::vector<std::string> SplitDelimitedText(std::string_view text, char separator, char quote)
{
    std::vector<std::string> entries;
    if (text.empty())
        return entries;
    std::size_t i = 0;
    while (true) {
        std::string entry;
        if (i < text.size() && text[i] == quote) {
            ++i;
            while (i < text.size()) {
                if (text[i] == quote) {
                    if (i + 1 < text.size() && text[i + 1] == quote) {
                        entry += quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                entry += text[i++];
            }
        }
        // Anything up to the separator belongs to the entry, after a closing quote too.
        const std::size_t end = std::min(text.find(separator, i), text.size());
        entry.append(text.substr(i, end - i));
        entries.push_back(std::move(entry));
        if (end == text.size())
            break;
        i = end + 1;
    }
    return entries;
}

std::vector<std::string> SplitTextLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        lines.emplace_back(line);
        start = end + 1;
    }
    return lines;
}

} // namespace nmw
