/*
 * Inserts a text, which may hold tags, into the chosen part of an item's name at a given or
 * searched position. Apply prepares both texts once and hands ApplyToParts a function that works
 * out position and value anew for each part. One list of settings serves both storage formats in
 * both directions, so a setting added there is loaded and saved in each.
 */
#include "methods/add.h"

#include "app/regex.h"
#include "app/utf8_text.h"
#include "items/ren_info.h"
#include "methods/apply_pattern.h"
#include "methods/text_method_support.h"
#include "tags/prepared_tags.h"

namespace nmw {

namespace {

// The stored settings, in the order the JSON form writes them.
template <class Method, class Io> void storedSettings(Method& method, const Io& io)
{
    io.text("position", method.Position, "1");
    io.text("add", method.AddText);
    io.flag("backwards", method.Backwards);
    io.applyTo(method.ApplyTo);
    io.flag("regularexpressions", method.RegularExpressions);
}

} // namespace

std::string TBatchMethodAdd::MethodName() const
{
    return "add";
}

void TBatchMethodAdd::Apply(TRenInfoList& items, bool /*testOnly*/)
{
    TApplyPreparation preparation;
    const TPreparedTags* preparedAdd = preparation.Prepare(AddText);
    const TPreparedTags* preparedPosition = preparation.Prepare(Position);
    // Ok() is asked first, as the prepared position is dereferenced here; the list then needs at
    // least one item.
    const std::string positionError =
        preparation.Ok()
            ? ConstantPositionError(*preparedPosition, *items.front(), RegularExpressions)
            : std::string();
    const auto transform = [&](TRenInfo& item, int i, std::string& part) {
        // Thrown from within the function rather than before the run, so it reaches ApplyToParts
        // as a regex error, under the keepName action passed below.
        if (!positionError.empty())
            throw TRegexError(positionError);
        const int p = ResolvePosition(part, *preparedPosition, i, 1, item, false, Backwards,
                                      RegularExpressions);
        const std::string value = preparedAdd->Execute(item, i);
        // Counted in the unit used for inserting: bytes with regular expressions, characters
        // otherwise, so "Grün" is 5 or 4 long.
        const auto length =
            static_cast<int>(RegularExpressions ? part.size() : utf8CharCount(part));
        if (p > length) {
            part += value;
        } else if (p < 0) {
            part = Backwards ? value + part : part + value;
        } else if (p >= 1) {
            // p counts from 1. In "Grün" a p of 4 gives 3 characters before it and byte offset 4,
            // so "_" yields "Grü_n"; 3 taken as a byte offset would split the ü.
            const auto before = static_cast<std::size_t>(p - 1);
            part.insert(RegularExpressions ? before : utf8ByteOffset(part, before), value);
        }
        // p == 0: the position itself, or a search text or expression that was not found;
        // nothing is inserted.
        if (ApplyTo == TApplyTo::extension && item.isFile)
            // A dot of its own, so a part that begins with one keeps both: "." at 1 gives
            // "a..txt".
            part.insert(0, 1, '.');
    };
    ApplyToParts(items, Condition, ApplyTo, preparation.RunStatus(), transform,
                 TRegexErrorAction::keepName);
}

void TBatchMethodAdd::LoadFromJson(const nlohmann::ordered_json& object)
{
    TBatchMethod::LoadFromJson(object);
    storedSettings(*this, TJsonSettingsReader(object));
}

nlohmann::ordered_json TBatchMethodAdd::SaveToJson() const
{
    // The base settings go in first and so lead in the ordered object.
    nlohmann::ordered_json object = TBatchMethod::SaveToJson();
    storedSettings(*this, TJsonSettingsWriter(object));
    return object;
}

void TBatchMethodAdd::LoadFromStrings(const TKeyValueSettings& values)
{
    storedSettings(*this, TLegacySettingsReader(values));
}

void TBatchMethodAdd::SaveToStrings(TKeyValueSettings& values) const
{
    storedSettings(*this, TLegacySettingsWriter(values));
}

} // namespace nmw
