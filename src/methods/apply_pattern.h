#pragma once

// The way the text methods (New name, Add, Replace, Remove, Remove pattern, New case, Trim,
// Renumber, Move, Swap, List, List replace) walk the items, choose the piece of a new name they
// work on, report bad input and write the piece back. A method's Apply is usually:
//
//     void TBatchMethodAdd::Apply(TRenInfoList& items, bool)
//     {
//         TApplyPreparation preparation;                       // once per run, before any item
//         const TPreparedTags* text = preparation.Prepare(AddText);
//         const TPreparedTags* position = preparation.Prepare(Position);
//         ApplyToParts(items, Condition, ApplyTo, preparation.RunStatus(),
//                      [&](TRenInfo& item, int index, std::string& part) {
//                          // only reached when every text was well formed
//                          const int p = ResolvePosition(part, *position, index, 1, item, false,
//                                                        Backwards, RegularExpressions);
//                          ...change part...
//                      });
//     }
//
// What ApplyToParts does for the item at position `index` of the list handed to Apply (the index
// every tag evaluation for that item is given, whether or not the item takes part):
//   1. the method's condition decides whether the item takes part at all;
//   2. with run status 116 an item whose status is below 101 gets 116 ("Invalid tag") and nothing
//      else happens to it (an item that already carries an error is not marked again);
//   3. otherwise the part is taken (TakePart), transformed by the callback, and written back
//      (WriteBackPart). An item that already carries an error code is transformed like any other.
// A TRegexError thrown by the callback (or by the condition's regular expression) gives that item
// 117 ("Invalid regular expression") with the engine's message cleaned by CleanRegexErrorMessage;
// the walk goes on with the next item. With TRegexErrorAction::writeBack (the default) the part as
// it was before the callback is written back, which leaves the name as it was except for the dot
// an apply-to-extension write-back adds to a name without extension; with keepName nothing is
// written; with endWalk nothing is written and the walk ends there, so the items after it are
// neither changed nor marked (Replace: one bad expression is reported once). Methods whose failure
// handling differs (New case marks only OK-class items, Remove pattern writes back as far as it
// got) build on WalkItems, TakePart and WriteBackPart directly.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/platform/prefetch.h"
#include "methods/batch_method.h"
#include "items/ren_info.h"

namespace nmw {

class TPreparedTags;

// Step 1, once per Apply: prepares the method's tag texts through the process-wide cache and keeps
// the run status: 100, or 116 once any text was malformed.
class TApplyPreparation
{
public:
    // The cached prepared form of text; null for a malformed text (the run status becomes 116).
    const TPreparedTags* Prepare(std::string_view text);
    // For a text evaluated per item with TPreparedTags::ReplaceTags: only checks that its tags are
    // balanced (the run status becomes 116 when they are not).
    void CheckBalanced(std::string_view text);

    int RunStatus() const { return runStatus_; }
    bool Ok() const { return runStatus_ == kErrOk; }

private:
    int runStatus_ = kErrOk;
    // The cache may drop a text while the method runs: the run keeps its own share of each.
    std::vector<std::shared_ptr<const TPreparedTags>> prepared_;
};

// A method's text for one item after another. A text without tags has one value for every item,
// taken once; a text with tags is evaluated for each item.
class TItemText
{
public:
    // prepared: the text's prepared form (see TApplyPreparation::Prepare).
    explicit TItemText(const TPreparedTags& prepared) : prepared_(&prepared) {}
    // A text that TPreparedTags::ReplaceTags would evaluate: one without "<" is its own value, a
    // malformed one gives "".
    explicit TItemText(std::string_view text);

    // The value for the item at index, valid until the next call.
    std::string_view For(TRenInfo& item, int index);

private:
    const TPreparedTags* prepared_ = nullptr;
    // Held for a text this object prepared itself.
    std::shared_ptr<const TPreparedTags> own_;
    bool taken_ = false;
    std::string value_;
};

// The piece of item.NewName that applyTo names: for a file the name without its extension, the
// extension without its dot, or the whole name; for a folder always the whole name.
std::string TakePart(const TRenInfo& item, TApplyTo applyTo);
// Puts part back where TakePart took it from: the whole name (also for every folder), the part
// followed by the current extension with its dot, or the name with its extension replaced by part
// (a dot is put in front unless part begins with one; a name without extension gets part appended,
// an empty part leaves the name ending in a lone dot, which the runner later drops).
void WriteBackPart(TRenInfo& item, TApplyTo applyTo, std::string_view part);

// Gives item 117 and the engine's message without its "TRegExpr compile: " prefix.
void MarkRegexError(TRenInfo& item, const std::exception& error);

enum class TRegexErrorAction {
    writeBack, // write the part back as it was before the failing callback, and go on
    keepName,  // write nothing, and go on
    endWalk,   // write nothing, and leave the items after this one as they are
};

// Called for every item that takes part while the run status is 100: (item, index, part).
using TItemStep = std::function<void(TRenInfo& item, int index)>;
using TPartTransform = std::function<void(TRenInfo& item, int index, std::string& part)>;

// The walk without parts: the condition, the run status 116 and the regular-expression errors as
// described above; step runs for the items that take part while runStatus is 100. A regular
// expression error leaves the item's name as the step left it; with endWalk it is the last item
// the walk reaches.
void WalkItems(TRenInfoList& items, TBatchMethodCondition& condition, int runStatus,
               const TItemStep& step,
               TRegexErrorAction onRegexError = TRegexErrorAction::writeBack);

// The whole walk: WalkItems with TakePart, transform and WriteBackPart.
void ApplyToParts(TRenInfoList& items, TBatchMethodCondition& condition, TApplyTo applyTo,
                  int runStatus, const TPartTransform& transform,
                  TRegexErrorAction onRegexError = TRegexErrorAction::writeBack);

// A walk over a long list that is at position index asks for the memory of the items it reaches
// a few steps later: first the item's fields that walks read, then, once those are at hand, the
// texts of its new name and file name. Each item lies elsewhere in memory, and without this a walk
// waits for memory at every item.
[[gnu::always_inline]] inline void PrefetchItemsAhead(const TRenInfoList& items, std::size_t index)
{
    constexpr std::size_t kAhead = 6;
    if (index + 2 * kAhead < items.size()) {
        const TRenInfo& item = *items[index + 2 * kAhead];
        PrefetchForRead(&item.isFile);
        PrefetchForRead(&item.NewName);
        PrefetchForRead(&item.ErrorCode);
        PrefetchForRead(&item.Checked);
    }
    if (index + kAhead < items.size()) {
        const TRenInfo& item = *items[index + kAhead];
        PrefetchForRead(item.NewName.data());
        PrefetchForRead(item.Filename.data());
    }
}

// The position (or, in count mode, the number of characters from `from`) that a method's position
// field gives for one item. spec is the prepared field; it is evaluated for item at itemIndex, and
// a value made by tags that does not already begin with a double quote is quoted, so it is always
// searched as a text and never read as a number. With fromRight (and no regular expression) `from`
// counts from the end of name: 1 is its last character. Dispatches to ResolvePositionByRegex,
// ResolvePositionFromRight or ResolvePositionFromLeft (app/text_utils.h); 0 means not found.
// Throws TRegexError for an expression that does not compile.
int ResolvePosition(std::string_view name, const TPreparedTags& spec, int itemIndex, int from,
                    TRenInfo& item, bool countMode, bool fromRight, bool useRegex);

} // namespace nmw
