/*
 * Moves a block of text to another place within the chosen part of an item's new name. Apply
 * prepares the three position texts once, then for each item resolves start, target and length in
 * that order and hands the numbers to MoveBlock. MoveBlock cuts the block out, translates the
 * target to the remaining text and inserts the block there. Expression mode counts in bytes
 * throughout, the other mode in characters.
 */
#include "methods/move.h"

#include <algorithm>

#include "app/regex.h"
#include "app/utf8_text.h"
#include "items/ren_info.h"
#include "methods/apply_pattern.h"
#include "methods/text_method_support.h"
#include "tags/prepared_tags.h"

namespace nmw {

namespace {

// Byte offset of the unit with the 0-based index.
std::size_t unitOffset(std::string_view text, std::int64_t index, bool inBytes)
{
    // The index must not be negative, as the cast would turn it into a huge offset; MoveBlock
    // checks its numbers before each call.
    const auto i = static_cast<std::size_t>(index);
    return inBytes ? std::min(i, text.size()) : utf8ByteOffset(text, i);
}

// The stored settings, in the order the JSON form writes them.
template <class Method, class Io> void storedSettings(Method& method, const Io& io)
{
    io.text("movefrom", method.MoveFrom, "1");
    io.text("movecount", method.MoveCount, "1");
    io.text("moveto", method.MoveTo, "1");
    io.flag("relative", method.Relative);
    io.flag("backwards", method.Backwards);
    io.applyTo(method.ApplyTo);
    io.flag("regularexpressions", method.RegularExpressions);
}

} // namespace

std::string MoveBlock(std::string_view text, std::int64_t from, std::int64_t count, std::int64_t to,
                      bool backwards, bool inBytes)
{
    // A backward target below 1 is raised so that the next check lets it through; a forward one
    // leaves the text unchanged.
    if (backwards)
        to = std::max<std::int64_t>(to, 1);
    if (from < 1 || count < 1 || to < 1)
        return std::string(text);
    if (backwards) {
        // The block ends at the resolved start; one that would begin before the text is cut
        // at its start, so the last characters up to `from` move.
        from = from - count + 1;
        // With from 2 and count 4 the start comes to -1: count drops to 2 and from becomes 1. The
        // cut count equals the original `from`, so it stays at least 1.
        if (from < 1) {
            count += from - 1;
            from = 1;
        }
    }
    const std::size_t blockStart = unitOffset(text, from - 1, inBytes);
    const std::size_t blockEnd = unitOffset(text, from - 1 + count, inBytes);
    const std::string block(text.substr(blockStart, blockEnd - blockStart));
    const auto blockLength =
        static_cast<std::int64_t>(inBytes ? block.size() : utf8CharCount(block));
    if (backwards)
        to = to - count + 1;
    // The target was counted with the block still in place. For "abcdefgh" with from 2, count 2
    // and to 5, forwards, 4 < 5 turns `to` into 4, and "bc" goes into "adefgh" to give "adebcfgh".
    // The real block length is subtracted because count may run past the end.
    if (from + count < to)
        to = to - blockLength + 1;
    std::string rest(text.substr(0, blockStart));
    rest.append(text.substr(blockEnd));
    const auto restLength = static_cast<std::int64_t>(inBytes ? rest.size() : utf8CharCount(rest));
    if (to >= restLength)
        return rest + block;
    // Happens only backwards, when the block is too long to end at its target: to 1 with count 2
    // gives 0.
    if (to < 1)
        return block + rest;
    rest.insert(unitOffset(rest, to - 1, inBytes), block);
    return rest;
}

std::string TBatchMethodMove::MethodName() const
{
    return "move";
}

void TBatchMethodMove::Apply(TRenInfoList& items, bool /*testOnly*/)
{
    TApplyPreparation preparation;
    const TPreparedTags* preparedFrom = preparation.Prepare(MoveFrom);
    const TPreparedTags* preparedTo = preparation.Prepare(MoveTo);
    const TPreparedTags* preparedCount = preparation.Prepare(MoveCount);
    const bool b = Backwards;
    const bool r = RegularExpressions;
    std::string positionError;
    if (preparation.Ok())
        for (const TPreparedTags* spec : {preparedFrom, preparedTo, preparedCount})
            if (positionError.empty())
                positionError = ConstantPositionError(*spec, *items.front(), r);
    WalkItems(items, Condition, kErrOk, [&](TRenInfo& item, int i) {
        if (!preparation.Ok()) {
            // Unlike the other methods, replaces whatever status the item had.
            item.SetErrorCode(kErrInvalidTag);
            return;
        }
        if (!positionError.empty())
            throw TRegexError(positionError);
        // A failing expression leaves the item's name as it was.
        std::string part = TakePart(item, ApplyTo);
        // The start comes first because the length, and a relative target, are resolved from it.
        // Expression mode ignores Relative.
        const int from = ResolvePosition(part, *preparedFrom, i, 1, item, false, b, r);
        const int to =
            ResolvePosition(part, *preparedTo, i, Relative && !r ? from : 1, item, false, b, r);
        const int count = ResolvePosition(part, *preparedCount, i, from, item, true, b, r);
        // The last argument makes MoveBlock count in the unit the positions were resolved in.
        WriteBackPart(item, ApplyTo, MoveBlock(part, from, count, to, b, r));
    });
}

void TBatchMethodMove::LoadFromJson(const nlohmann::ordered_json& object)
{
    TBatchMethod::LoadFromJson(object);
    storedSettings(*this, TJsonSettingsReader(object));
}

nlohmann::ordered_json TBatchMethodMove::SaveToJson() const
{
    nlohmann::ordered_json object = TBatchMethod::SaveToJson();
    storedSettings(*this, TJsonSettingsWriter(object));
    return object;
}

void TBatchMethodMove::LoadFromStrings(const TKeyValueSettings& values)
{
    storedSettings(*this, TLegacySettingsReader(values));
}

void TBatchMethodMove::SaveToStrings(TKeyValueSettings& values) const
{
    storedSettings(*this, TLegacySettingsWriter(values));
}

} // namespace nmw
