#include "methods/apply_pattern.h"

#include "app/regex.h"
#include "app/text_utils.h"
#include "app/utf8_text.h"
#include "tags/prepared_tags.h"

namespace nmw {

const TPreparedTags* TApplyPreparation::Prepare(std::string_view text)
{
    const TPreparedTags* prepared = TPreparedTags::GetPreparedTags(text);
    if (prepared == nullptr)
        runStatus_ = kErrInvalidTag;
    return prepared;
}

void TApplyPreparation::CheckBalanced(std::string_view text)
{
    if (!TPreparedTags::TagsBalanced(text))
        runStatus_ = kErrInvalidTag;
}

std::string TakePart(const TRenInfo& item, TApplyTo applyTo)
{
    if (!item.isFile || applyTo == TApplyTo::nameandextension)
        return item.NewName;
    if (applyTo == TApplyTo::extension)
        return ExtractExtensionNoDot(item.NewName);
    const std::string_view name = item.NewName;
    return std::string(name.substr(0, name.size() - ExtensionWithDot(name).size()));
}

void WriteBackPart(TRenInfo& item, TApplyTo applyTo, std::string_view part)
{
    if (!item.isFile || applyTo == TApplyTo::nameandextension) {
        item.NewName = part;
    } else if (applyTo == TApplyTo::extension) {
        item.NewName = ChangeExtension(item.NewName, part);
    } else {
        std::string name(part);
        name += ExtensionWithDot(item.NewName);
        item.NewName = std::move(name);
    }
}

void MarkRegexError(TRenInfo& item, const std::exception& error)
{
    item.SetErrorCode(kErrInvalidRegex);
    item.ErrorMessage = CleanRegexErrorMessage(error.what());
}

void WalkItems(TRenInfoList& items, TBatchMethodCondition& condition, int runStatus,
               const TItemStep& step)
{
    const int count = static_cast<int>(items.size());
    for (int index = 0; index < count; ++index) {
        TRenInfo& item = *items[static_cast<std::size_t>(index)];
        try {
            // The condition's own regular expression is compiled on its first use, so a bad one
            // surfaces here, once per item, like an error of the method's expressions.
            if (!condition.Evaluate(item))
                continue;
            if (runStatus != kErrOk) {
                if (item.ErrorCode < kErrUnknown)
                    item.SetErrorCode(runStatus);
                continue;
            }
            step(item, index);
        } catch (const TRegexError& error) {
            MarkRegexError(item, error);
        }
    }
}

void ApplyToParts(TRenInfoList& items, TBatchMethodCondition& condition, TApplyTo applyTo,
                  int runStatus, const TPartTransform& transform, TRegexErrorAction onRegexError)
{
    WalkItems(items, condition, runStatus, [&](TRenInfo& item, int index) {
        std::string part = TakePart(item, applyTo);
        if (onRegexError == TRegexErrorAction::keepName) {
            transform(item, index, part);
            WriteBackPart(item, applyTo, part);
            return;
        }
        // The callback may have half changed the part when the engine fails; what goes back
        // then is the part as it was.
        const std::string original = part;
        try {
            transform(item, index, part);
        } catch (const TRegexError& error) {
            MarkRegexError(item, error);
            WriteBackPart(item, applyTo, original);
            return;
        }
        WriteBackPart(item, applyTo, part);
    });
}

int ResolvePosition(std::string_view name, const TPreparedTags& spec, int itemIndex, int from,
                    TRenInfo& item, bool countMode, bool fromRight, bool useRegex)
{
    std::string text = spec.Execute(item, itemIndex);
    // A value a tag produced is searched as text even when it happens to be all digits.
    if (spec.HasTags && (text.empty() || text.front() != '"'))
        text = '"' + text + '"';
    if (fromRight && !useRegex)
        from = static_cast<int>(utf8CharCount(name)) + 1 - from;
    if (useRegex)
        return ResolvePositionByRegex(name, text, from, countMode);
    if (fromRight)
        return ResolvePositionFromRight(name, text, from, countMode);
    return ResolvePositionFromLeft(name, text, from, countMode);
}

} // namespace nmw
