/*
 * Trims characters from parts of the items' names and stores the settings for it. Apply builds one
 * lookup set from the settings and hands ApplyToParts a callback that replaces each part it is
 * given with the result of trimPart. Text is walked one UTF-8 character at a time, so a cut falls
 * between characters. Loading and saving, in both the JSON and the older form, go through one
 * template, which keeps the setting names and defaults the same in both directions.
 */
#include "methods/trim.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <vector>

#include "app/platform/unicode_case.h"
#include "app/utf8_text.h"
#include "items/ren_info.h"
#include "methods/apply_pattern.h"
#include "methods/text_method_support.h"

namespace nmw {

namespace {

// The position of a word is the numeric value of its TTrimLocation, since both conversions cast
// between index and enum; keep the two in the same order.
constexpr std::array<std::string_view, 4> kLocationWords = {"start_and_end", "start", "end", "all"};

// The characters of a trim set. Whole characters are compared, so a non-ASCII character in the
// set never matches a piece of another character that shares a byte with it.
class TTrimSet
{
public:
    TTrimSet(std::string_view characters, bool caseSensitive) : caseSensitive_(caseSensitive)
    {
        // Only A-Z is folded, here and again in contains(); both sides must fold alike or letters
        // would stop matching. Non-ASCII letters match in their exact case even when case is
        // ignored.
        const std::string folded = caseSensitive ? std::string(characters) : asciiLower(characters);
        for (std::size_t i = 0; i < folded.size();) {
            const std::size_t length = utf8CharLength(folded, i);
            if (length == 1)
                bytes_[static_cast<unsigned char>(folded[i])] = true;
            else
                wide_.push_back(folded.substr(i, length));
            i += length;
        }
    }

    bool contains(std::string_view ch) const
    {
        if (ch.size() == 1) {
            char c = ch[0];
            if (!caseSensitive_ && c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
            return bytes_[static_cast<unsigned char>(c)];
        }
        return std::find(wide_.begin(), wide_.end(), ch) != wide_.end();
    }

private:
    bool caseSensitive_;
    std::array<bool, 256> bytes_{};
    std::vector<std::string> wide_;
};

// The stored settings, in the order the JSON form writes them.
template <class Method, class Io> void storedSettings(Method& method, const Io& io)
{
    io.text("characters", method.Characters, kDefaultTrimCharacters);
    // The older form has no location and no inverse matching.
    if constexpr (Io::kJson)
        io.word("location", method.Location, TrimLocationToText, TrimLocationFromText);
    io.applyTo(method.ApplyTo);
    io.flag("casesensitive", method.CaseSensitive);
    if constexpr (Io::kJson)
        io.flag("inversematch", method.InverseMatch);
}

} // namespace

std::string TrimLocationToText(TTrimLocation value)
{
    return WordOf(kLocationWords, static_cast<std::size_t>(value), "Location");
}

TTrimLocation TrimLocationFromText(std::string_view text)
{
    return static_cast<TTrimLocation>(WordIndex(kLocationWords, text, "Location"));
}

std::string TBatchMethodTrim::MethodName() const
{
    return "trim";
}

namespace {

std::string trimPart(std::string_view part, const TTrimSet& set, TTrimLocation location,
                     bool inverse)
{
    // Equality covers both modes: normally a character stays when it is not in the set, with
    // inverse matching when it is.
    const auto kept = [&](std::string_view ch) { return set.contains(ch) == inverse; };
    if (location == TTrimLocation::all) {
        std::string result;
        result.reserve(part.size());
        for (std::size_t i = 0; i < part.size();) {
            const std::string_view ch = part.substr(i, utf8CharLength(part, i));
            if (kept(ch))
                result += ch;
            i += ch.size();
        }
        return result;
    }
    // First and last kept character, as byte offsets [first, last).
    std::size_t first = part.size();
    // Start values that cross, so a part with no kept character ends up with last <= first.
    std::size_t last = 0;
    for (std::size_t i = 0; i < part.size();) {
        const std::string_view ch = part.substr(i, utf8CharLength(part, i));
        if (kept(ch)) {
            first = std::min(first, i);
            last = i + ch.size();
        }
        i += ch.size();
    }
    // An untrimmed side goes back to the edge of the part. With the default set, " a.b_" gives
    // first 1 and last 4: "a.b" for both ends, " a.b" for end, "a.b_" for start.
    if (location == TTrimLocation::end)
        first = 0;
    if (location == TTrimLocation::start)
        last = part.size();
    // Nothing was kept: the offsets are size and 0, or equal once one side was reset, and the part
    // becomes empty.
    if (last <= first)
        return {};
    return std::string(part.substr(first, last - first));
}

} // namespace

void TBatchMethodTrim::Apply(TRenInfoList& items, bool /*testOnly*/)
{
    const TTrimSet set(Characters, CaseSensitive);
    ApplyToParts(items, Condition, ApplyTo, kErrOk, [&](TRenInfo&, int, std::string& part) {
        part = trimPart(part, set, Location, InverseMatch);
    });
}

void TBatchMethodTrim::LoadFromJson(const nlohmann::ordered_json& object)
{
    TBatchMethod::LoadFromJson(object);
    storedSettings(*this, TJsonSettingsReader(object));
}

nlohmann::ordered_json TBatchMethodTrim::SaveToJson() const
{
    nlohmann::ordered_json object = TBatchMethod::SaveToJson();
    storedSettings(*this, TJsonSettingsWriter(object));
    return object;
}

void TBatchMethodTrim::LoadFromStrings(const TKeyValueSettings& values)
{
    // Location and InverseMatch are not read here and keep the values the object already has.
    storedSettings(*this, TLegacySettingsReader(values));
}

void TBatchMethodTrim::SaveToStrings(TKeyValueSettings& values) const
{
    storedSettings(*this, TLegacySettingsWriter(values));
}

} // namespace nmw
