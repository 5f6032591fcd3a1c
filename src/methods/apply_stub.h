/*
 * Walks a list of items and, for those that meet a condition, cuts a piece out of the new name,
 * lets a callback change it and puts it back. ApplyPattern drives this through TakePart and
 * WriteBackPart, which need the same applyTo to agree on the piece. ResolvePosition turns a
 * position text into a number within such a piece.
 */
#pragma once
// TEMPORARY until the shared apply pattern lands.
#include <string>
#include <string_view>
#include "app/text_utils.h"
#include "app/utf8_text.h"
#include "engine/batch_method.h"
#include "engine/ren_info.h"
#include "tags/prepared_tags.h"
namespace nmw {
inline std::string TakePart(const TRenInfo& item, TApplyTo applyTo)
{
    if (!item.isFile || applyTo == TApplyTo::nameandextension)
        return item.NewName;
    if (applyTo == TApplyTo::name)
        return std::string(std::string_view(item.NewName).substr(
            0, item.NewName.size() - ExtensionWithDot(item.NewName).size()));
    return ExtractExtensionNoDot(item.NewName);
}
inline void WriteBackPart(TRenInfo& item, TApplyTo applyTo, std::string_view part)
{
    // The extension is read again from the current NewName, so the name must not change between
    // taking and writing back: "a.txt" with part "b" gives "b.txt".
    if (!item.isFile || applyTo == TApplyTo::nameandextension)
        item.NewName = std::string(part);
    else if (applyTo == TApplyTo::name)
        item.NewName = std::string(part) + std::string(ExtensionWithDot(item.NewName));
    else
        item.NewName = ChangeExtension(item.NewName, part);
}
inline int ResolvePosition(std::string_view name, const TPreparedTags& spec, int itemIndex,
                           int from, TRenInfo& item, bool countMode, bool fromRight, bool useRegex)
{
    std::string text = spec.Execute(item, itemIndex);
    if (spec.HasTags && (text.empty() || text.front() != '"'))
        text = "\"" + text + "\"";
    // Turns a count from the end into one from the start: with 5 characters, 1 becomes 5 and 5
    // becomes 1.
    if (fromRight && !useRegex)
        from = static_cast<int>(utf8CharCount(name)) + 1 - from;
    if (useRegex)
        return ResolvePositionByRegex(name, text, from, countMode);
    if (fromRight)
        return ResolvePositionFromRight(name, text, from, countMode);
    return ResolvePositionFromLeft(name, text, from, countMode);
}
template <typename Transform>
void ApplyPattern(TRenInfoList& items, TBatchMethodCondition& condition, bool tagsValid,
                  TApplyTo applyTo, Transform&& transform)
{
    for (std::size_t index = 0; index < items.size(); ++index) {
        TRenInfo& item = *items[index];
        if (!condition.Evaluate(item))
            continue;
        if (!tagsValid) {
            if (item.ErrorCode < kErrUnknown)
                item.SetErrorCode(kErrInvalidTag);
            continue;
        }
        std::string part = TakePart(item, applyTo);
        // A callback that returns false leaves the name untouched, and its changes to part are
        // dropped.
        if (transform(item, static_cast<int>(index), part))
            WriteBackPart(item, applyTo, part);
    }
}
} // namespace nmw
