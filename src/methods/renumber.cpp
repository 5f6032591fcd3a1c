/*
 * Replaces one number in the chosen part of each item's name, either by a sequence value computed
 * from the item's index or by the old number plus a difference. Apply settles the regex and the
 * padding widths once, and its transform finds the number, computes the new value and writes it
 * back through FormatZeroPadded. A part without a suitable number stays as it is. The older stored
 * form has a single number for both kinds of change, which the string methods map to the two
 * fields.
 */
#include "methods/renumber.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "app/platform/unicode_case.h"
#include "app/regex.h"
#include "app/value_format.h"
#include "items/ren_info.h"
#include "methods/apply_pattern.h"
#include "methods/text_method_support.h"
#include "tags/tag_modifiers.h"

namespace nmw {

namespace {

// The stored settings, in the order the JSON form writes them.
template <class Method, class Io> void storedSettings(Method& method, const Io& io)
{
    io.number("numberposition", method.NumberPosition, 1);
    io.word("change", method.Change, NumberChangeToText, NumberChangeFromText);
    // The older form has one number field for both kinds of change (see LoadFromStrings).
    if constexpr (Io::kJson) {
        io.number("newnumber", method.NewNumber, 1);
        io.number("numberdifference", method.NumberDifference, 1);
    }
    io.number("skip", method.Skip, 1);
    io.word("zeropad", method.ZeroPad, ZeroPadModeToText, ZeroPadModeFromText);
    io.number("numberlength", method.NumberLength, 3);
    io.applyTo(method.ApplyTo);
    io.flag("negativenumbers", method.NegativeNumbers);
}

} // namespace

std::string NumberChangeToText(TNumberChange value)
{
    return value == TNumberChange::relative ? "relative" : "absolute";
}

TNumberChange NumberChangeFromText(std::string_view text)
{
    // Any word other than "relative" gives absolute, so an unknown setting does not stop the
    // loading.
    return asciiLower(text) == "relative" ? TNumberChange::relative : TNumberChange::absolute;
}

std::string ZeroPadModeToText(TZeroPadMode value)
{
    switch (value) {
    case TZeroPadMode::manual:
        return "manual";
    case TZeroPadMode::no:
        return "no";
    default:
        return "auto";
    }
}

TZeroPadMode ZeroPadModeFromText(std::string_view text)
{
    const std::string lower = asciiLower(text);
    if (lower == "manual")
        return TZeroPadMode::manual;
    if (lower == "no")
        return TZeroPadMode::no;
    return TZeroPadMode::automatic;
}

std::string FormatZeroPadded(std::int64_t value, int width)
{
    // The longest 64-bit value has 20 characters with its sign, so to_chars cannot run out of room
    // and error needs no check.
    char buffer[24];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string_view digits(buffer, static_cast<std::size_t>(end - buffer));
    std::string result;
    // The sign is split off as text, so width counts digits only and the smallest 64-bit value
    // never has to be negated.
    if (!digits.empty() && digits.front() == '-') {
        result += '-';
        digits.remove_prefix(1);
    }
    if (width > static_cast<int>(digits.size()))
        result.append(static_cast<std::size_t>(width) - digits.size(), '0');
    result += digits;
    return result;
}

std::string TBatchMethodRenumber::MethodName() const
{
    return "renumber";
}

void TBatchMethodRenumber::Apply(TRenInfoList& items, bool /*testOnly*/)
{
    // [0-9], not \d: with Unicode properties \d also matches the digits of other scripts, which
    // cannot be read as a number.
    TRegex numbers(NegativeNumbers ? "(-?[0-9]+)" : "([0-9]+)");
    // The number of the last item sets the width for the whole sequence: 12 items from 1 in steps
    // of 1 reach 11 * 1 + 1 = 12, so the first is written "01".
    const std::int64_t largest =
        static_cast<std::int64_t>(items.size() - 1) * Skip + std::int64_t{NewNumber};
    // A negative largest number counts as a large unsigned one: ten digits.
    const int autoWidth = NumberOfDigits(static_cast<std::uint32_t>(largest), 10);
    // A negative length becomes 0, meaning no padding, and the upper limit keeps a mistyped length
    // from producing huge names.
    const int manualWidth =
        static_cast<int>(std::clamp<std::int64_t>(NumberLength, 0, kMaxPadWidth));
    const auto transform = [&](TRenInfo&, int i, std::string& part) {
        if (NumberPosition < 1)
            return;
        bool found = numbers.exec(part);
        // Steps from match to match: position 2 in "a1b22c333" stops at "22". With fewer numbers
        // than NumberPosition, found turns false and the part is kept.
        for (int n = 1; found && n < NumberPosition; ++n)
            found = numbers.execNext();
        if (!found)
            return;
        const std::string_view matched = numbers.match(0);
        std::int64_t value = 0;
        if (Change == TNumberChange::relative) {
            // A number beyond 64 bits (a long ID in a name) cannot be renumbered: the item
            // keeps it.
            const std::optional<std::int64_t> old = ParseWholeNumber<std::int64_t>(matched);
            // With a difference of 1, "2020-05" at position 2 becomes "2020-06". With
            // NegativeNumbers the match is "-05", the sum is -4 and the result is "2020-04".
            if (!old || __builtin_add_overflow(*old, std::int64_t{NumberDifference}, &value))
                return;
        } else {
            // Computed in 64 bits, since the index times the step can exceed an int.
            value = std::int64_t{i} * Skip + NewNumber;
        }
        // Automatic padding of a relative change keeps the old digit count without the sign: "007"
        // plus 1 gives "008", while "99" plus 1 simply grows to "100".
        int width = manualWidth;
        if (ZeroPad != TZeroPadMode::manual)
            width = Change == TNumberChange::relative
                        ? static_cast<int>(matched.size()) - (matched.front() == '-' ? 1 : 0)
                        : autoWidth;
        // matchPos counts from 1, the string from 0.
        const auto at = static_cast<std::size_t>(numbers.matchPos(0) - 1);
        part.replace(at, matched.size(), FormatZeroPadded(value, width));
    };
    // No setting here holds tags, so there is no preparation status to pass on.
    ApplyToParts(items, Condition, ApplyTo, kErrOk, transform);
}

void TBatchMethodRenumber::LoadFromJson(const nlohmann::ordered_json& object)
{
    TBatchMethod::LoadFromJson(object);
    storedSettings(*this, TJsonSettingsReader(object));
}

nlohmann::ordered_json TBatchMethodRenumber::SaveToJson() const
{
    nlohmann::ordered_json object = TBatchMethod::SaveToJson();
    storedSettings(*this, TJsonSettingsWriter(object));
    return object;
}

void TBatchMethodRenumber::LoadFromStrings(const TKeyValueSettings& values)
{
    storedSettings(*this, TLegacySettingsReader(values));
    // Both fields take the single stored number, so the right one is filled whichever kind of
    // change was loaded.
    NewNumber = LegacyInt(values, "newnumber", 1);
    NumberDifference = NewNumber;
}

void TBatchMethodRenumber::SaveToStrings(TKeyValueSettings& values) const
{
    storedSettings(*this, TLegacySettingsWriter(values));
    // Writes the field that the current kind of change uses; the other one is not kept in this
    // form.
    values["newnumber"] =
        std::to_string(Change == TNumberChange::relative ? NumberDifference : NewNumber);
}

} // namespace nmw
