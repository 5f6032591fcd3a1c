#include "batch/run/batch_runner.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/app_paths.h"
#include "app/config.h"
#include "app/file_listing.h"
#include "app/file_operations.h"
#include "app/path_parts.h"
#include "app/platform/file_store.h"
#include "app/platform/platform_utils.h"
#include "app/platform/prefetch.h"
#include "app/platform/unicode_case.h"
#include "app/resource_strings.h"
#include "app/text_utils.h"
#include "items/batch_file_store.h"
#include "items/batch_list.h"
#include "methods/batch_method.h"
#include "items/batch_state.h"
#include "batch/folder_entries.h"
#include "batch/journal/batch_journal.h"
#include "batch/run/name_collision.h"
#include "batch/run/run_state.h"
#include "batch/undo/undo_error_texts.h"
#include "batch/undo/undo_file_size.h"
#include "batch/undo/undo_list.h"
#include "batch/undo/undo_record.h"
#include "items/target_path.h"
#include "tags/gps_cacher.h"
#include "tags/prepared_tags.h"
#include "tags/tag_parser.h"

namespace nmw {

namespace {

// The prepared-tags cache is kept across runs, so live previews re-use parsed texts, until it
// grows past this many texts.
constexpr std::size_t kMaxCachedTagTexts = 5000;

} // namespace

std::int32_t TBatchRunner::TRunState::firstOtherDuplicate(const std::string& key,
                                                          std::int32_t self) const
{
    for (const std::int32_t j : paths.Holders(key))
        if (j != self && all[static_cast<std::size_t>(j)]->IsDuplicate)
            return j;
    return -1;
}

TBatchRunner::TBatchRunner() : GpsFetcher(&FetchGpsLocations) {}
TBatchRunner::~TBatchRunner() = default;

void TBatchRunner::Run(bool testOnly)
{
    TRunState run;
    run.startTick = TPlatformUtils::GetTickCount();
    TestOnly = testOnly;
    ErrorCount = 0;
    OkCount = 0;
    ResultCounters.fill(0);
    UndoFileName.clear();
    UndoSaveError.clear();
    EarlierJournalError.clear();
    ReusedPreview = false;
    run.preview = std::move(keptMethodResults());
    keptMethodResults() = TMethodResults();
    if (Items == nullptr)
        throw std::logic_error("The batch runner has no item list");

    // Clean-up, which runs however the run ends: no item may keep a callback into a finished run,
    // and the per-folder counters and caches must start clean for the next one.
    struct TCleanUp
    {
        TBatchRunner& runner;
        TRunState& run;
        ~TCleanUp()
        {
            for (TRenInfo* item : run.all) {
                item->Hooks = nullptr;
            }
            BatchState().FolderCounters.clear();
            ClearItemCounts();
            TBatchFileStore::EndBatch();
            if (runner.Rule != nullptr)
                runner.Rule->ItemChanged = nullptr;
            runner.runItems_.clear();
            runner.oldPathIndex_.clear();
            runner.oldPathsIndexed_ = false;
            runner.applyRank_.clear();
            runner.renameFolder_.reset();
            runner.renameFolderPath_.clear();
            runner.ElapsedMs = static_cast<std::int32_t>(
                std::min<std::uint64_t>(TPlatformUtils::GetTickCount() - run.startTick, INT32_MAX));
        }
    } cleanUp{*this, run};

    try {
        runSteps(run);
    } catch (...) {
        // The renames done so far must stay revertible: save what was recorded, then let the
        // exception reach the caller.
        if (!TestOnly && run.undo.Count() > 0)
            saveUndoList(run);
        else
            run.journal.Discard();
        throw;
    }
    if (run.abandoned)
        return;
    if (!TestOnly) {
        // A batch that did nothing leaves nothing to undo.
        if (run.undo.Count() > 0)
            saveUndoList(run);
        else
            run.journal.Discard();
        // The files may have new names now: cached texts are read again next time.
        TBatchFileStore::Clear();
    }
    OnBatchEnd();
}

void TBatchRunner::saveUndoList(TRunState& run)
{
    try {
        run.undo.BatchMode = BatchMode;
        const std::string folder =
            UndoFolder.empty() ? GetAppPath(TAppPathKind::apkUndoLists) : UndoFolder;
        createFolderPath(folder);
        // The name the journal reserved: recovery knows by it that the batch saved its records.
        const std::string name = run.journal.UndoFileName().empty() ? NewUndoFileName(folder)
                                                                    : run.journal.UndoFileName();
        run.undo.Save(name);
        UndoFileName = name;
        run.journal.Finish();
    } catch (const std::exception& e) {
        // Reported through UndoSaveError: the files are renamed by now, and the run's own result
        // (or the exception that ends it) must still reach the caller. The journal stays for
        // recovery, told what this batch did and what it never started.
        UndoSaveError = e.what();
        run.journal.NoteWhatRan();
    }
}

void TBatchRunner::runSteps(TRunState& run)
{
    TBatchList& list = *Items;
    const std::size_t count = list.Count();

    // Positions in the list, which the rule's index and the key index use.
    run.all.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        TRenInfo& item = list.GetItem(i);
        item.ListIndex = static_cast<std::int32_t>(i);
        run.all.push_back(&item);
    }

    if (PreparedTagsCache().Count() > kMaxCachedTagTexts)
        PreparedTagsCache().ClearCache();

    // Pair followers take their leader's name instead of running the methods.
    const bool pairRename = Config().renamePairrename && FilesMode;
    run.methodList.reserve(count);
    const auto atAll = [&run](std::size_t j) { return run.all[j]; };
    for (std::size_t i = 0; i < count; ++i) {
        prefetchRunItems(i, count, atAll);
        TRenInfo* item = run.all[i];
        if (list.TakesLeadersName(*item, pairRename)) {
            run.followers.push_back({item, list.LeaderOf(*item)});
            continue;
        }
        run.methodList.push_back(item);
    }

    run.undo.UndoType = FilesMode ? TUndoType::files : TUndoType::folders;

    // The batch-wide state the tags read.
    TBatchState& state = BatchState();
    state.Publish(Items, 0, Now());
    state.BatchItemCount = static_cast<std::uint32_t>(
        Config().renameIncnrSkipunchecked
            ? CountCheckedItemsBefore(static_cast<std::int64_t>(run.methodList.size()))
            : static_cast<std::int64_t>(run.methodList.size()));
    TagParser().UsedRandomValues.clear();
    TBatchFileStore::BeginBatch();
    TagParser().RandomGenerator.seed(TPlatformUtils::GetTickCount());

    if (Rule == nullptr)
        run.fallbackRule = std::make_unique<TNameCollisionRuleFail>();
    TNameCollisionRule& rule = Rule != nullptr ? *Rule : *run.fallbackRule;
    rule.Items = Items;
    rule.Prepare();

    // Reset every item, followers and unchecked items included.
    itemHooks_.OnGpsLookup = [this](TRenInfo&) { FetchGpsData(); };
    itemHooks_.OnExifToolRead = [this](TRenInfo& asking) { FetchExifToolData(asking); };
    for (std::size_t i = 0; i < count; ++i) {
        prefetchRunItems(i, count, atAll);
        TRenInfo* item = run.all[i];
        item->SetErrorCode(kErrOk);
        item->NewName.assign(fileNamePart(item->Filename));
        item->NewPath = item->Path;
        item->NewAccessedDate = item->AccessedDate;
        // An unchanged new date keeps the display text it may have formatted already.
        if (item->NewCreatedDate() != item->CreatedDate())
            item->SetNewCreatedDate(item->CreatedDate());
        if (item->NewModifiedDate() != item->ModifiedDate())
            item->SetNewModifiedDate(item->ModifiedDate());
        item->SetLogText({});
        // A lookup that failed on the way is tried again, once per run.
        if (item->GpsLookupCode == kErrGeoNoResult)
            item->GpsLocationFetched = false;
        item->Hooks = &itemHooks_;
    }

    OnBatchStart();

    // Asked for where the methods would run, so that nothing changed before this point is missed.
    std::string inputs = methodInputs(Methods, OutputFolderMethod, BatchMode, FilesMode);
    ReusedPreview = !TestOnly && takeMethodResults(run, inputs);
    if (BatchMode != TBatchMode::rename && OutputFolderMethod != nullptr) {
        if (!ReusedPreview) {
            TRenInfoList everything(run.all.begin(), run.all.end());
            OutputFolderMethod->Execute(everything, TestOnly);
        }
        OnMethodDone();
    }
    for (TBatchMethod* method : Methods) {
        if (method == nullptr)
            continue;
        if (!ReusedPreview)
            method->Execute(run.methodList, TestOnly);
        OnMethodDone();
    }
    if (TestOnly)
        keepMethodResults(run, std::move(inputs));

    // Followers share their leader's status and new times now; their names follow the leader's
    // final name once it is checked. Until then each stays at its own path, which a follower
    // with a name override does not (it is checked like any other item).
    run.derived.assign(count, false);
    for (const TRenInfoPair& pair : run.followers) {
        TRenInfo& follower = *pair.Item;
        const TRenInfo& leader = *pair.Leader;
        follower.SetErrorCode(isOk(leader) ? kErrFilePair : leader.ErrorCode);
        follower.SetLogText(leader.LogText());
        follower.NewName = std::string(fileNamePart(follower.Filename));
        follower.NewPath = follower.Path;
        run.derived[static_cast<std::size_t>(follower.ListIndex)] =
            follower.NewNameOverride().empty();
        if (leader.NewAccessedDate != leader.AccessedDate)
            follower.NewAccessedDate = leader.NewAccessedDate;
        if (leader.NewCreatedDate() != leader.CreatedDate())
            follower.SetNewCreatedDate(leader.NewCreatedDate());
        if (leader.NewModifiedDate() != leader.ModifiedDate())
            follower.SetNewModifiedDate(leader.NewModifiedDate());
    }

    // Name pass: final new names and the first duplicate search.
    run.paths.Clear();
    run.paths.Reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        prefetchRunItems(i, count, atAll);
        TRenInfo& item = *run.all[i];
        item.IsDuplicate = false;
        if (isOk(item) && item.Checked && needsStripping(item.NewName))
            item.NewName = StripTrailingDotsAndControls(item.NewName);
        if (!item.NewNameOverride().empty()) {
            item.NewName = StripTrailingDotsAndControls(item.NewNameOverride());
            item.SetErrorCode(kErrNameOverride);
        }
        const std::int32_t first = run.paths.Append(NormalNewFullName(item));
        if (first >= 0) {
            item.IsDuplicate = true;
            run.all[static_cast<std::size_t>(first)]->IsDuplicate = true;
        }
    }

    validate(run, rule);

    for (std::size_t i = 0; i < count; ++i) {
        prefetchRunItems(i, count, atAll);
        const TRenInfo* item = run.all[i];
        if (!isOk(*item))
            ++ErrorCount;
        if (item->ErrorCode >= kStatusFirst && item->ErrorCode <= kStatusLast)
            ++ResultCounters[static_cast<std::size_t>(item->ErrorCode - kStatusFirst)];
    }

    if (!TestOnly) {
        if ((ErrorCount > 0 && !ConfirmContinueWithErrors()) ||
            (run.extensionChanged && !ConfirmExtensionChange())) {
            run.abandoned = true;
            return;
        }
    }

    // The undo file is the only way back, and one that could not be read again is none: such a
    // batch is refused now, since refusing it once its files are renamed would lose their undo.
    if (!TestOnly) {
        checkUndoFileSize(run);
        openJournal(run);
    }

    ErrorCount = 0;
    const bool preserveTimes = Config().renamePreservetimestamps;
    // One record per operation at most: the list grows in place instead of moving every record
    // it holds each time it doubles.
    if (!TestOnly)
        run.undo.UndoItems.reserve(run.applyOrder.size());
    const auto inApplyOrder = [&run](std::size_t r) {
        return run.all[static_cast<std::size_t>(run.applyOrder[r])];
    };
    run.journaled.assign(TestOnly ? 0 : run.all.size(), false);
    for (std::size_t r = 0; r < run.applyOrder.size(); ++r) {
        // What a block of operations is about to do is on disk before the first of them starts;
        // a block the journal cannot take does not start.
        if (!TestOnly && r % kJournalBlock == 0) {
            try {
                journalBlock(run, r, std::min(r + kJournalBlock, run.applyOrder.size()));
            } catch (const std::exception& e) {
                stopUnjournaled(run, r, e.what());
            }
        }
        prefetchRunItems(r, run.applyOrder.size(), inApplyOrder);
        const std::int32_t position = run.applyOrder[r];
        TRenInfo& item = *run.all[static_cast<std::size_t>(position)];
        // Items are journaled in the order they are applied in, one intent each.
        const bool journaled = !TestOnly && run.journaled[static_cast<std::size_t>(position)];
        const std::uint64_t intent = journaled ? run.intentsReached++ : 0;
        if (!TestOnly && isOk(item) && item.ErrorCode != kErrIgnoredDuplicate) {
            const std::string& target = run.paths.KeyAt(static_cast<std::size_t>(position));
            // An unchanged item is not "moved onto itself": there is nothing to do or record.
            if (target == item.Filename) {
                ApplyNewTimes(item);
            } else if (!journaled) {
                // Its source was not there when its block was journaled: it is not touched now.
                if (entryAt(item.Filename))
                    markNotRun(item);
                else
                    item.SetErrorCode(kErrSourceNotFound);
            } else {
                ApplyNewTimes(item);
                const std::size_t records = run.undo.Count();
                try {
                    ApplyFileOperation(run.undo, target, item, preserveTimes,
                                       temporaryOf(run, static_cast<std::size_t>(position)),
                                       &run.journal, &run.journaledFolders);
                } catch (const TJournalNotWritten& e) {
                    stopUnjournaled(run, r, e.what());
                } catch (...) {
                    // How far it got is not known: recovery decides it by what is on disk.
                    run.journal.NoteDone(intent);
                    throw;
                }
                if (run.undo.Count() != records)
                    run.journal.NoteDone(intent);
            }
        }
        if (isOk(item))
            ++OkCount;
        else
            ++ErrorCount;
        OnItemDone(item);
    }
}

void TBatchRunner::keepMethodResults(const TRunState& run, std::string inputs)
{
    if (inputs.empty())
        return;
    TMethodResults results;
    results.items.reserve(run.methodList.size());
    // The text is made at its full size once: grown by doubling, it could take nearly twice its
    // length for as long as the results are kept, besides the blocks left behind on the way.
    std::size_t textSize = 0;
    for (const TRenInfo* item : run.methodList)
        textSize += item->NewName.size() + (item->NewPath == item->Path ? 0 : item->NewPath.size());
    if (textSize <= UINT32_MAX)
        results.text.reserve(textSize);
    const auto at = [&run](std::size_t j) { return run.methodList[j]; };
    for (std::size_t i = 0; i < run.methodList.size(); ++i) {
        prefetchRunItems(i, run.methodList.size(), at);
        const TRenInfo& item = *run.methodList[i];
        // The times the reset gives are taken again by the real run; a method that changes them
        // is not one of those above, but a new time must never be lost.
        if (item.NewAccessedDate != item.AccessedDate ||
            item.NewCreatedDate() != item.CreatedDate() ||
            item.NewModifiedDate() != item.ModifiedDate())
            return;
        if (results.text.size() + item.NewName.size() + item.NewPath.size() > UINT32_MAX)
            return;
        TMethodResults::TItem& result = results.items.emplace_back();
        result.errorCode = item.ErrorCode;
        result.nameAt = static_cast<std::uint32_t>(results.text.size());
        result.nameSize = static_cast<std::uint32_t>(item.NewName.size());
        results.text += item.NewName;
        result.ownPath = item.NewPath == item.Path;
        if (!result.ownPath) {
            result.pathAt = static_cast<std::uint32_t>(results.text.size());
            result.pathSize = static_cast<std::uint32_t>(item.NewPath.size());
            results.text += item.NewPath;
        }
        result.hasNotes = !item.ErrorMessage.empty() || !item.LogText().empty();
        if (result.hasNotes)
            results.notes.emplace(i, std::make_pair(item.ErrorMessage, item.LogText()));
    }
    results.listInputs.reserve(run.all.size());
    for (const TRenInfo* item : run.all)
        results.listInputs.push_back(itemInputs(*item));
    results.list = Items;
    results.inputs = std::move(inputs);
    keptMethodResults() = std::move(results);
}

bool TBatchRunner::takeMethodResults(TRunState& run, const std::string& inputs)
{
    const TMethodResults& kept = run.preview;
    if (inputs.empty() || kept.list != Items || kept.inputs != inputs ||
        kept.items.size() != run.methodList.size() || kept.listInputs.size() != run.all.size())
        return false;
    for (std::size_t i = 0; i < run.all.size(); ++i)
        if (kept.listInputs[i] != itemInputs(*run.all[i]))
            return false;
    // The items were reset: their new name and folder are their own, their status OK, and
    // their error message and log text empty.
    for (std::size_t i = 0; i < run.methodList.size(); ++i) {
        TRenInfo& item = *run.methodList[i];
        const TMethodResults::TItem& result = kept.items[i];
        item.NewName.assign(kept.text, result.nameAt, result.nameSize);
        if (!result.ownPath)
            item.NewPath.assign(kept.text, result.pathAt, result.pathSize);
        item.ErrorCode = result.errorCode;
        if (result.hasNotes) {
            const auto& [message, log] = kept.notes.at(i);
            item.ErrorMessage = message;
            item.SetLogText(log);
        }
    }
    return true;
}

bool TBatchRunner::vacates(std::int32_t Position) const
{
    if (Position < 0 || static_cast<std::size_t>(Position) >= runItems_.size())
        return false;
    const TRenInfo& item = *runItems_[static_cast<std::size_t>(Position)];
    return BatchMode != TBatchMode::copy && item.Checked && isOk(item) &&
           item.ErrorCode != kErrIgnoredDuplicate && NormalNewFullName(item) != item.Filename;
}

const std::unordered_map<std::string_view, std::int32_t>& TBatchRunner::oldPathIndex() const
{
    if (!oldPathsIndexed_) {
        oldPathIndex_.reserve(runItems_.size());
        for (std::size_t i = 0; i < runItems_.size(); ++i)
            oldPathIndex_.emplace(runItems_[i]->Filename, static_cast<std::int32_t>(i));
        oldPathsIndexed_ = true;
    }
    return oldPathIndex_;
}

bool TBatchRunner::IsTargetVacated(std::int32_t Index, const std::string& Target) const
{
    const auto& index = oldPathIndex();
    const auto found = IsLexicallyNormalPath(Target) ? index.find(Target)
                                                     : index.find(LexicallyNormalPath(Target));
    if (found == index.end() || Index < 0 || static_cast<std::size_t>(Index) >= applyRank_.size())
        return false;
    const std::int32_t j = found->second;
    return j != Index &&
           applyRank_[static_cast<std::size_t>(j)] < applyRank_[static_cast<std::size_t>(Index)] &&
           vacates(j);
}

void TBatchRunner::FetchGpsData()
{
    if (GpsFetcher && Items != nullptr)
        GpsFetcher(*Items);
}

void TBatchRunner::FetchExifToolData(TRenInfo& Asking)
{
    if (ExifToolFetcher) {
        if (Items != nullptr)
            ExifToolFetcher(*Items);
        return;
    }
    // One ExifTool run over every item of the asking item's list, which is the run's list.
    Asking.ReadExifToolData();
}

void TBatchRunner::OnBatchStart() {}
void TBatchRunner::OnBatchEnd() {}
void TBatchRunner::OnItemDone(TRenInfo&) {}
bool TBatchRunner::ConfirmExtensionChange()
{
    return true;
}
bool TBatchRunner::ConfirmContinueWithErrors()
{
    return true;
}
void TBatchRunner::OnMethodDone() {}
void TBatchRunner::OnAnalyzeStart(std::int32_t) {}
void TBatchRunner::OnAnalyzeEnd() {}
void TBatchRunner::OnAnalyzeProgress(std::int32_t, bool&) {}

} // namespace nmw
