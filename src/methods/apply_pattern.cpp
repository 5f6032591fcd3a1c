#include "methods/apply_pattern.h"

#include "app/regex.h"
#include "app/text_utils.h"
#include "app/utf8_text.h"
#include "tags/prepared_tags.h"

namespace nmw {

const TPreparedTags* TApplyPreparation::Prepare(std::string_view text)
{
    std::shared_ptr<const TPreparedTags> prepared = TPreparedTags::GetPreparedTags(text);
    if (prepared == nullptr) {
        runStatus_ = kErrInvalidTag;
        return nullptr;
    }
    prepared_.push_back(std::move(prepared));
    return prepared_.back().get();
}

void TApplyPreparation::CheckBalanced(std::string_view text)
{
    if (!TPreparedTags::TagsBalanced(text))
        runStatus_ = kErrInvalidTag;
}

TItemText::TItemText(std::string_view text)
{
    if (text.find('<') == std::string_view::npos) {
        value_ = text;
        taken_ = true;
        return;
    }
    own_ = TPreparedTags::GetPreparedTags(text);
    prepared_ = own_.get();
    // A malformed text gives "" for every item.
    taken_ = prepared_ == nullptr;
}

std::string_view TItemText::For(TRenInfo& item, int index)
{
    if (taken_)
        return value_;
    value_.clear();
    prepared_->Execute(item, index, value_);
    // Without tags the value is the same for every item.
    taken_ = !prepared_->HasTags;
    return value_;
}

namespace {

// TakePart into a text kept by the caller, whose memory serves the next item again.
void takePartInto(const TRenInfo& item, TApplyTo applyTo, std::string& part)
{
    const std::string_view name = item.NewName;
    if (!item.isFile || applyTo == TApplyTo::nameandextension) {
        part.assign(name);
        return;
    }
    const std::string_view extension = ExtensionWithDot(name);
    if (applyTo == TApplyTo::extension)
        part.assign(extension.empty() ? extension : extension.substr(1));
    else
        part.assign(name.substr(0, name.size() - extension.size()));
}

} // namespace

std::string TakePart(const TRenInfo& item, TApplyTo applyTo)
{
    std::string part;
    takePartInto(item, applyTo, part);
    return part;
}

void WriteBackPart(TRenInfo& item, TApplyTo applyTo, std::string_view part)
{
    if (!item.isFile || applyTo == TApplyTo::nameandextension) {
        item.NewName = part;
    } else if (applyTo == TApplyTo::extension) {
        item.NewName = ChangeExtension(item.NewName, part);
    } else {
        // In place: the name keeps its memory when the new one fits.
        const std::size_t extension = ExtensionWithDot(item.NewName).size();
        item.NewName.replace(0, item.NewName.size() - extension, part);
    }
}

void MarkRegexError(TRenInfo& item, const std::exception& error)
{
    item.SetErrorCode(kErrInvalidRegex);
    item.ErrorMessage = CleanRegexErrorMessage(error.what());
}

void WalkItems(TRenInfoList& items, TBatchMethodCondition& condition, int runStatus,
               const TItemStep& step, TRegexErrorAction onRegexError)
{
    const int count = static_cast<int>(items.size());
    for (int index = 0; index < count; ++index) {
        PrefetchItemsAhead(items, static_cast<std::size_t>(index));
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
            if (onRegexError == TRegexErrorAction::endWalk)
                return;
        }
    }
}

void ApplyToParts(TRenInfoList& items, TBatchMethodCondition& condition, TApplyTo applyTo,
                  int runStatus, const TPartTransform& transform, TRegexErrorAction onRegexError)
{
    // Kept across items, so that a walk over a long list does not allocate for each.
    std::string part;
    std::string original;
    const auto step = [&](TRenInfo& item, int index) {
        takePartInto(item, applyTo, part);
        if (onRegexError != TRegexErrorAction::writeBack) {
            // An error leaves through WalkItems, which marks the item.
            transform(item, index, part);
            WriteBackPart(item, applyTo, part);
            return;
        }
        // The callback may have half changed the part when the engine fails; what goes back
        // then is the part as it was.
        original.assign(part);
        try {
            transform(item, index, part);
        } catch (const TRegexError& error) {
            MarkRegexError(item, error);
            WriteBackPart(item, applyTo, original);
            return;
        }
        WriteBackPart(item, applyTo, part);
    };
    WalkItems(items, condition, runStatus, step, onRegexError);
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
