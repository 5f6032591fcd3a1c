/*
 * Deletes characters from the chosen part of each item's name along one of two routes. Plain text
 * patterns go to removePlainPatterns, which evaluates the tags of its terms anew for each item.
 * The other kinds share one transform in Apply, which cuts a range, calls a character filter or
 * replaces the matches of the expression from BuildRemoveRegex. ApplyToParts runs the transform
 * over the items on both routes. Loading and saving go through the same storedSettings template,
 * so a key is spelled in one place.
 */
#include "methods/remove.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "app/platform/unicode_case.h"
#include "app/regex.h"
#include "app/text_utils.h"
#include "app/utf8_text.h"
#include "items/ren_info.h"
#include "methods/apply_pattern.h"
#include "methods/text_method_support.h"
#include "tags/prepared_tags.h"

namespace nmw {

namespace {

// The order must follow the values of TRemoveType, since an index into this table is cast straight
// to the enum and back. "position" has to stay first, because an unknown word falls back to index
// 0.
constexpr std::array<std::string_view, 10> kRemoveTypeWords = {
    "position",  "pattern",   "diacritics", "wordchars", "nonwordchars",
    "uppercase", "lowercase", "charlist",   "numbers",   "notnumbers",
};
// Tied to the values of TRemoveLocation in the same way, with "anywhere" as the fallback.
constexpr std::array<std::string_view, 3> kLocationWords = {"anywhere", "start", "end"};

// The index of text in words, compared exactly; 0 (the first word) for any other text.
template <std::size_t N>
std::size_t exactWordIndex(const std::array<std::string_view, N>& words, std::string_view text)
{
    const auto found = std::ranges::find(words, text);
    return found == words.end() ? 0 : static_cast<std::size_t>(found - words.begin());
}

bool isCombiningMark(char32_t c)
{
    // Just this one block counts as combining; marks from other blocks are handled like ordinary
    // characters.
    return c >= 0x300 && c <= 0x36F;
}

// The two case flags of one character: upper when lower-casing changes it, lower when
// upper-casing does. ASCII is decided without asking the Unicode tables.
void letterCase(std::string_view ch, bool& upper, bool& lower)
{
    if (ch.size() == 1) {
        upper = ch[0] >= 'A' && ch[0] <= 'Z';
        lower = ch[0] >= 'a' && ch[0] <= 'z';
        return;
    }
    // Both flags can be set: the title-case letter U+01C5 has a different upper and a different
    // lower form. Characters without case, such as CJK ones, get neither flag.
    upper = utf8Lower(ch) != ch;
    lower = utf8Upper(ch) != ch;
}

// The stored settings, in the order the JSON form writes them.
template <class Method, class Io> void storedSettings(Method& method, const Io& io)
{
    // The older form knew only the range kind; reading it leaves the other settings as they are.
    if constexpr (Io::kJson)
        io.word("removetype", method.RemoveType, RemoveTypeToText, RemoveTypeFromText);
    // When saving, Method is deduced as a const type, so the same lines serve readers and writers.
    io.text("start", method.Start, "1");
    io.text("count", method.Count, "1");
    if constexpr (Io::kJson)
        io.text("pattern", method.Pattern);
    io.flag("backwards", method.Backwards);
    io.applyTo(method.ApplyTo);
    io.flag("regularexpressions", method.RegularExpressions);
    if constexpr (Io::kJson) {
        io.flag("casesensitive", method.CaseSensitive);
        io.text("charlist", method.CharList);
        io.text("charexceptions", method.CharExceptions);
        io.word("location", method.Location, RemoveLocationToText, RemoveLocationFromText);
    }
}

} // namespace

std::string RemoveTypeToText(TRemoveType value)
{
    // at() throws std::out_of_range for a value beyond the table instead of reading past its end.
    return std::string(kRemoveTypeWords.at(static_cast<std::size_t>(value)));
}

TRemoveType RemoveTypeFromText(std::string_view text)
{
    return static_cast<TRemoveType>(exactWordIndex(kRemoveTypeWords, text));
}

std::string RemoveLocationToText(TRemoveLocation value)
{
    return std::string(kLocationWords.at(static_cast<std::size_t>(value)));
}

TRemoveLocation RemoveLocationFromText(std::string_view text)
{
    return static_cast<TRemoveLocation>(exactWordIndex(kLocationWords, text));
}

std::string RemoveDiacritics(std::string_view text)
{
    const TDiacriticsTable& table = DiacriticsTable();
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        const char32_t c = utf8Decode(text, i);
        // Handles decomposed text: "e" followed by U+0301 comes out as "e". Precomposed letters
        // are left to the table below.
        if (isCombiningMark(c))
            continue;
        const std::string_view ch = text.substr(start, i - start);
        // One-byte characters are ASCII and carry no accent, so they skip the lookup and the
        // temporary string it needs.
        if (ch.size() > 1) {
            if (const auto found = table.find(std::string(ch)); found != table.end()) {
                result += found->second;
                continue;
            }
        }
        result += ch;
    }
    return result;
}

std::string RemoveLetterCase(std::string_view text, bool removeUpper)
{
    std::string result;
    result.reserve(text.size());
    bool upper = false;
    bool lower = false;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        const char32_t c = utf8Decode(text, i);
        const std::string_view ch = text.substr(start, i - start);
        // A combining mark keeps the flags of the character before it.
        if (!isCombiningMark(c))
            letterCase(ch, upper, lower);
        // Requiring exactly one flag spares characters that are both or neither. For "E" plus
        // U+0301 with removeUpper, the "E" sets upper, the mark inherits it, and both go. A mark
        // at the very start of the text finds both flags false and stays.
        const bool remove = removeUpper ? upper && !lower : lower && !upper;
        if (!remove)
            result += ch;
    }
    return result;
}

std::string RemoveCharList(std::string_view text, std::string_view list, bool caseSensitive)
{
    // Without case sensitivity both sides are compared in upper case: list "ab" becomes "AB", and
    // "Banana" is left as "nn".
    const std::string foldedList = caseSensitive ? std::string(list) : utf8Upper(list);
    std::string result;
    result.reserve(text.size());
    bool previousRemoved = false;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        const char32_t c = utf8Decode(text, i);
        const std::string_view ch = text.substr(start, i - start);
        // previousRemoved stays true through a run of marks, so several accents on one removed
        // letter all go with it. Otherwise they would attach themselves to the character before.
        bool remove = previousRemoved && isCombiningMark(c);
        if (!remove) {
            const std::string folded =
                caseSensitive ? std::string(ch) : (ch.size() == 1 ? asciiUpper(ch) : utf8Upper(ch));
            // A substring search is enough here: in UTF-8 the bytes of one whole character can
            // match only at a character boundary of the list. An empty list removes nothing.
            remove = foldedList.find(folded) != std::string::npos;
        }
        previousRemoved = remove;
        if (!remove)
            result += ch;
    }
    return result;
}

std::string TBatchMethodRemove::MethodName() const
{
    return "remove";
}

// Kinds that need no expression, and plain text patterns, give "". For the others the bare
// expression is made first and then fitted to the location.
std::string TBatchMethodRemove::BuildRemoveRegex() const
{
    std::string expression;
    switch (RemoveType) {
    case TRemoveType::pattern:
        if (RegularExpressions)
            expression = Pattern;
        break;
    case TRemoveType::wordchars:
        // A double negation: the class matches whatever is neither a non-word character nor an
        // exception. With the exceptions "a-c" it reads [^\Wa-c], which is every word character
        // other than a, b and c. The three kinds below are built the same way.
        expression = "[^\\W" + CharExceptions + "]";
        break;
    case TRemoveType::nonwordchars:
        expression = "[^\\w" + CharExceptions + "]";
        break;
    case TRemoveType::numbers:
        expression = "[^\\D" + CharExceptions + "]";
        break;
    case TRemoveType::notnumbers:
        expression = "[^\\d" + CharExceptions + "]";
        break;
    default:
        break;
    }
    // Anywhere needs no quantifier, since replacing all matches already removes the characters one
    // by one.
    if (expression.empty() || Location == TRemoveLocation::anywhere)
        return expression;
    const bool endsWithDollar = expression.back() == '$';
    // An anchored class must repeat to take a whole run. For numbers at the start the expression
    // grows to ^[^\D]+, which turns "12ab3" into "ab3"; without the "+" only the "1" would go.
    if (expression.back() != '*' && expression.back() != '+')
        expression += '+';
    if (Location == TRemoveLocation::start && expression.front() != '^')
        expression.insert(0, 1, '^');
    if (Location == TRemoveLocation::end && !endsWithDollar)
        expression += '$';
    return expression;
}

void TBatchMethodRemove::Apply(TRenInfoList& items, bool /*testOnly*/)
{
    // Plain terms are compared as text and may differ from item to item, so no shared expression
    // is built for them.
    if (RemoveType == TRemoveType::pattern && !RegularExpressions) {
        removePlainPatterns(items);
        return;
    }
    TApplyPreparation preparation;
    const TPreparedTags* start = nullptr;
    const TPreparedTags* count = nullptr;
    // For the other kinds start and count stay null, which also turns off the position check
    // further down.
    if (RemoveType == TRemoveType::position) {
        start = preparation.Prepare(Start);
        count = preparation.Prepare(Count);
    }
    // Built and compiled once. An expression that does not compile (exceptions holding "\", a
    // mistyped pattern) marks every item instead of ending the whole run; an empty pattern
    // removes nothing, as an empty search text does everywhere else.
    const std::string expression = BuildRemoveRegex();
    TRegex remover;
    std::string compileError;
    if (!expression.empty()) {
        remover = TRegex(expression, TRegexOptions{.caseInsensitive = !CaseSensitive});
        try {
            remover.compile();
        } catch (const TRegexError& error) {
            compileError = error.what();
        }
    }
    // Kind position has an empty expression, so compileError is still empty here and no earlier
    // message is lost. The count is checked only when the start is in order.
    if (start != nullptr && count != nullptr) {
        compileError = ConstantPositionError(*start, *items.front(), RegularExpressions);
        if (compileError.empty())
            compileError = ConstantPositionError(*count, *items.front(), RegularExpressions);
    }
    const auto transform = [&](TRenInfo& item, int i, std::string& part) {
        // Thrown inside the transform so that ApplyToParts meets the error item by item and deals
        // with it by the keepName action passed below.
        if (!compileError.empty())
            throw TRegexError(compileError);
        switch (RemoveType) {
        case TRemoveType::position:
            removeRange(item, i, part, *start, *count);
            break;
        case TRemoveType::diacritics:
            part = RemoveDiacritics(part);
            break;
        case TRemoveType::uppercase:
        case TRemoveType::lowercase:
            part = RemoveLetterCase(part, RemoveType == TRemoveType::uppercase);
            break;
        case TRemoveType::charlist:
            part = RemoveCharList(part, CharList, CaseSensitive);
            break;
        default:
            // Reached by the kinds that work with an expression. The test keeps an empty pattern
            // away from remover, which was never given an expression in that case.
            if (!expression.empty())
                part = remover.replaceAll(part, "", false);
            break;
        }
    };
    ApplyToParts(items, Condition, ApplyTo, preparation.RunStatus(), transform,
                 TRegexErrorAction::keepName);
}

void TBatchMethodRemove::removeRange(TRenInfo& item, int index, std::string& part,
                                     const TPreparedTags& start, const TPreparedTags& count) const
{
    // 64 bits: a start counted from the end minus a typed count must not overflow.
    std::int64_t s =
        ResolvePosition(part, start, index, 1, item, false, Backwards, RegularExpressions);
    // The count is resolved with the start as an input, so the start has to come first.
    std::int64_t c = ResolvePosition(part, count, index, static_cast<int>(s), item, true, Backwards,
                                     RegularExpressions);
    // For "abcdef" with s = 3 and c = 2 the range becomes 2 to 3. With c = 5, s drops to -1, so c
    // shrinks to 5 - 1 - 1 = 3 and s is raised to 1: the characters 1 to 3 go. A start of 0 ends
    // with c = 0 or less and removes nothing.
    if (Backwards && !RegularExpressions) {
        // The range ends at the resolved start.
        s = s - c + 1;
        if (s < 1) {
            c = c + s - 1;
            s = 1;
        }
    }
    // The length must be in the unit of s and c: bytes with expressions, characters otherwise.
    const auto length =
        static_cast<std::int64_t>(RegularExpressions ? part.size() : utf8CharCount(part));
    // A start below 1 (with expressions: one that did not match) removes nothing.
    if (c < 1 || s < 1 || s > length)
        return;
    // Cuts a range that runs past the end: with 6 characters, s = 5 and c = 10 leave c = 2.
    c = std::min(c, length - s + 1);
    if (RegularExpressions) {
        part.erase(static_cast<std::size_t>(s - 1), static_cast<std::size_t>(c));
    } else {
        // Characters are turned into byte offsets, so a multi-byte character is erased whole. In
        // "äöü" with s = 2 and c = 1 the bytes from 2 up to 4 go.
        const std::size_t from = utf8ByteOffset(part, static_cast<std::size_t>(s - 1));
        const std::size_t to = utf8ByteOffset(part, static_cast<std::size_t>(s - 1 + c));
        part.erase(from, to - from);
    }
}

void TBatchMethodRemove::removePlainPatterns(TRenInfoList& items)
{
    const TSearchTerms search = SplitSearchTerms(Pattern);
    TApplyPreparation preparation;
    // The checks feed the status that RunStatus passes to ApplyToParts, so they must precede that
    // call.
    for (const std::string& term : search.terms)
        preparation.CheckBalanced(term);
    // Callers make sure that part is at least as long as text. For a match at the end, the
    // unsigned difference of the sizes would otherwise wrap round and substr would throw.
    const auto matchesAt = [&](std::string_view part, std::size_t at, std::string_view text) {
        const std::string_view piece = part.substr(at, text.size());
        return CaseSensitive ? piece == text : asciiEqualsIgnoreCase(piece, text);
    };
    const auto transform = [&](TRenInfo& item, int i, std::string& part) {
        // Each term works on what the earlier ones left. At the start of "abcd" the pattern "ab/c"
        // leaves "d", while "c/ab" leaves "cd".
        for (const std::string& term : search.terms) {
            const std::string text = TPreparedTags::ReplaceTags(term, item, i);
            // Tags can evaluate to nothing for an item; such a term is skipped for that item only.
            if (text.empty())
                continue;
            switch (Location) {
            case TRemoveLocation::start:
                // At most one occurrence goes per term: "ab" at the start of "ababx" leaves "abx".
                if (part.size() >= text.size() && matchesAt(part, 0, text))
                    part.erase(0, text.size());
                break;
            case TRemoveLocation::end:
                if (part.size() >= text.size() && matchesAt(part, part.size() - text.size(), text))
                    part.erase(part.size() - text.size());
                break;
            case TRemoveLocation::anywhere:
                // Wildcards count only for this location; at the start and the end the text is
                // compared as written.
                part = search.wildcard ? ReplaceWildcardSpan(part, text, "", CaseSensitive)
                                       : ReplaceTextOccurrence(part, text, "", CaseSensitive, 0);
                break;
            }
        }
    };
    ApplyToParts(items, Condition, ApplyTo, preparation.RunStatus(), transform);
}

void TBatchMethodRemove::LoadFromJson(const nlohmann::ordered_json& object)
{
    TBatchMethod::LoadFromJson(object);
    storedSettings(*this, TJsonSettingsReader(object));
}

nlohmann::ordered_json TBatchMethodRemove::SaveToJson() const
{
    // The base class writes first, so its keys come before these in the ordered object.
    nlohmann::ordered_json object = TBatchMethod::SaveToJson();
    storedSettings(*this, TJsonSettingsWriter(object));
    return object;
}

void TBatchMethodRemove::LoadFromStrings(const TKeyValueSettings& values)
{
    storedSettings(*this, TLegacySettingsReader(values));
}

void TBatchMethodRemove::SaveToStrings(TKeyValueSettings& values) const
{
    storedSettings(*this, TLegacySettingsWriter(values));
}

} // namespace nmw
