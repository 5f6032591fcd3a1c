#pragma once

// One batch over one item list: reset the items, apply the renaming methods in order, give pair
// followers their leader's name, apply name overrides, find duplicate targets, let the collision
// rule resolve them and validate every new name (status codes 100-130). A test run (the live
// preview) stops there. A real run then asks its two questions, sets new times, renames, moves or
// copies the checked items and saves an undo file.
//
// The runner has no user interface: it calls virtual hooks at fixed points, and the window's
// subclass fills them in. Everything runs on the GUI thread; one run at a time.
//
// Safety on Linux, where rename(2) silently replaces its target:
// - every entry at a target (file, folder, symbolic link, dangling link) counts as existing,
//   unless it is the item itself (same device and inode: a case-only change);
// - a target counts as vacated by an earlier item only when that item is checked, has an OK
//   status other than 127, really changes path, and the batch does not copy;
// - after the collision rule, any final target that two checked items share is refused (109);
// - the preview makes every check that needs only what is on disk now (the source is there, the
//   target folder can be made, no folder moves into itself), so that it gives the status the real
//   run would give;
// - names a collision rule makes pass the same checks as names methods make;
// - pair followers take the name their leader ends with, and stay when it stays;
// - folders are applied deepest first, unchanged items are skipped, and the file operations never
//   replace or truncate anything;
// - the undo file is saved whenever an operation succeeded, also when the run ends by an
//   exception, and records the folders the batch created so that undoing removes them;
// - no operation runs that the journal does not hold: a block of operations whose intents cannot
//   be made durable, or a claim or copy the journal cannot note, ends the run right there with
//   the reason, and every item not run is marked so (101) rather than left reading as done.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/value_format.h"
#include "items/ren_info.h"

namespace nmw {

class TBatchJournal;
class TBatchList;
class TBatchMethod;
class TFolderHandle;
class TNameCollisionRule;
class TUndoList;
struct TUndoItem;
struct TUndoIdentity;

class TBatchRunner
{
public:
    TBatchRunner();
    virtual ~TBatchRunner();
    TBatchRunner(const TBatchRunner&) = delete;
    TBatchRunner& operator=(const TBatchRunner&) = delete;

    // --- Set by the caller before Run; nothing here is owned by the runner. ---

    // The current run is a test run (set by Run from its argument).
    bool TestOnly = false;
    // The collision rule of the run, its separator, pattern and start value already copied from
    // the rule manager. Without one, collisions fail (105, 109).
    TNameCollisionRule* Rule = nullptr;
    // The list being run. Required.
    TBatchList* Items = nullptr;
    // Every method of the user's method list in list order, active or not.
    std::vector<TBatchMethod*> Methods;
    TBatchMode BatchMode = TBatchMode::rename;
    // Applied first, to every item, in move and copy mode; without one every item keeps its
    // folder.
    TBatchMethod* OutputFolderMethod = nullptr;
    // The list holds files (true) or folders (false).
    bool FilesMode = true;
    // Read only by the window's end hook; the target-files tool sets it false.
    bool UpdateMainWindow = true;
    // Where undo files go; "" means the data folder's "UndoLists".
    std::string UndoFolder;

    // --- Results, reset at the start of every run. ---

    // Items whose status is not OK-class: after validation every item of the list counts; after
    // the apply pass only the checked items that failed.
    std::int32_t ErrorCount = 0;
    // Checked items whose status is OK-class after the apply pass.
    std::int32_t OkCount = 0;
    std::int32_t ElapsedMs = 0;
    // Items per status code after validation, index = code - 100.
    std::array<std::int32_t, kStatusCount> ResultCounters{};
    // The real run took the new names, folders and statuses its methods gave in the preview just
    // before, instead of running them again (nothing they follow from had changed).
    bool ReusedPreview = false;
    // The undo file the last real run saved; "" when none was saved.
    std::string UndoFileName;
    // Why saving the undo file failed; "" when it did not. The renames are done by then, so the
    // window must tell the user that this batch cannot be undone.
    std::string UndoSaveError;
    // Why the journal of an earlier batch that did not end (killed, or stopped without its undo
    // file) could not be turned into its undo file before this batch ran; "" when there was
    // none or it was. The window tells the user; the batch runs all the same.
    std::string EarlierJournalError;

    // --- Lazy fetches for the whole list, attached to the items during a run. ---

    // Fills in the place names of every item of the list that has GPS data. Default:
    // FetchGpsLocations (tags/gps_cacher.h), the geo service of the product web site.
    std::function<void(TBatchList& items)> GpsFetcher;
    // Reads the ExifTool values of every item of the list not read yet, in one ExifTool run.
    // Default: ReadItems (items/exiftool_items.h) over the list.
    std::function<void(TBatchList& items)> ExifToolFetcher;

    // Performs one run. An exception from a method, the rule or a hook reaches the caller after
    // the clean-up (and, when something was already renamed, after the undo file was saved).
    void Run(bool testOnly);

    // True when the entry at Target is one that an item applied before item Index moves away:
    // Target (an exact path) is the old path of a checked item with an OK status other than 127
    // whose new path differs, and the batch does not copy. Meaningful during a run only.
    [[nodiscard]] bool IsTargetVacated(std::int32_t Index, const std::string& Target) const;

    // Whether the last run left Item alone because its journal could not hold it (101 with the
    // reason): after a run that stopped part-way, these keep their names and wait to be run.
    [[nodiscard]] static bool WasNotRun(const TRenInfo& Item);

    // --- Hooks. The base versions do nothing; the two confirmations answer yes. ---

    // Once, after the items were reset and before any method runs.
    virtual void OnBatchStart();
    // Once at the end of a run that was not abandoned (also after a failed undo-file save).
    virtual void OnBatchEnd();
    // For every checked item in the apply pass, test runs included.
    virtual void OnItemDone(TRenInfo& Item);
    // Real runs, when a file's extension changes; false abandons the run before anything is
    // touched.
    [[nodiscard]] virtual bool ConfirmExtensionChange();
    // Real runs, when an item (checked or not) has a status that is not OK-class; false abandons
    // the run before anything is touched.
    [[nodiscard]] virtual bool ConfirmContinueWithErrors();
    // After each method, the output-folder method included.
    virtual void OnMethodDone();
    // Progress of analysing items; Run never calls these, callers that analyse many items may.
    virtual void OnAnalyzeStart(std::int32_t Count);
    virtual void OnAnalyzeEnd();
    virtual void OnAnalyzeProgress(std::int32_t Position, bool& Cancel);

private:
    struct TRunState;

    void runSteps(TRunState& run);
    void validate(TRunState& run, TNameCollisionRule& rule);
    // Checks one checked item with an OK status and sets its status; without a rule, a taken or
    // shared target is refused instead of resolved.
    void checkItem(TRunState& run, TRenInfo& item, std::int32_t index, TNameCollisionRule* rule);
    void saveUndoList(TRunState& run);
    // Throws, before anything is renamed, when the undo file of the operations the apply pass
    // will do could be larger than the undo files that can be read.
    void checkUndoFileSize(const TRunState& run) const;
    // Opens the batch's journal before its first operation; when the undo folder cannot hold one,
    // marks every item as not run and throws the text that tells the user why.
    void openJournal(TRunState& run);
    // Recovers the journals in Folder that earlier batches left (killed, or stopped without their
    // undo file) while their files are as those batches left them: this batch may rename the
    // same files to the same names, which would prove an operation of theirs done that never
    // ran. Sets EarlierJournalError when one could not be turned into its undo file.
    void recoverEarlierJournals(const std::string& Folder);
    // A test run keeps what its methods gave, with what that follows from (Inputs; "" keeps
    // nothing); a real run takes it when Inputs and the items' own inputs are unchanged.
    void keepMethodResults(const TRunState& run, std::string Inputs);
    [[nodiscard]] bool takeMethodResults(TRunState& run, const std::string& Inputs);
    // Writes what the operations of the apply pass from From to To (exclusive) are about to do
    // to the run's journal (opened with the first), ahead of them, and marks them journaled once
    // it is durable. Throws when the journal cannot take them.
    void journalBlock(TRunState& run, std::size_t From, std::size_t To);
    // Whether the apply pass renames, moves or copies Item.
    static bool willOperate(const TRenInfo& Item);
    // Ends the run at place From of the apply pass because the journal could not take what
    // follows (Reason): every item from there on that would have been operated on is marked as
    // not run, and the exception that tells the user why is thrown.
    [[noreturn]] void stopUnjournaled(TRunState& run, std::size_t From, const std::string& Reason);
    // An item the batch did not run for want of its journal.
    static void markNotRun(TRenInfo& Item);
    // The temporary name the journal gave item Position's copy; "" when none.
    static const std::string& temporaryOf(const TRunState& run, std::size_t Position);
    // New times are set on the old path, before the item is renamed; a failure gives 101.
    void ApplyNewTimes(TRenInfo& Item);
    // The rename, move or copy (a copy by way of Temporary, or a name of its own when ""); a
    // success is recorded, a failure gives 101 "Error". A copy made under the Temporary its
    // intent in Journal gave, and the claim of a target, are noted there before the copy gets
    // its name or the claim is renamed over; a note the journal cannot take ends the operation
    // undone with the exception that says why. With JournaledFolders, a folder it would have to
    // create that is not among them fails the item untouched.
    void ApplyFileOperation(TUndoList& UndoList, const std::string& Target, TRenInfo& Item,
                            bool PreserveTimes, const std::string& Temporary,
                            TBatchJournal* Journal,
                            const std::unordered_set<std::string>* JournaledFolders = nullptr);
    // The plain no-replace rename of an item within its own folder, by its names in the open
    // folder; false when it did not happen (moveEntry then does what it can by the paths).
    bool renameInOwnFolder(const TRenInfo& Item, const std::string& Target);
    void FetchGpsData();
    void FetchExifToolData(TRenInfo& Asking);

    // The old path of each item of the run -> its position, made when first asked for.
    const std::unordered_map<std::string_view, std::int32_t>& oldPathIndex() const;
    // Whether item Position really leaves its old path when the batch is applied.
    bool vacates(std::int32_t Position) const;

    // For IsTargetVacated during a run: the items in list order, the old path of each -> its
    // position (viewing the items' Filename, which nothing changes during a run), and each item's
    // place in the order the batch is applied in.
    std::vector<TRenInfo*> runItems_;
    // Made on first use (see oldPathIndex).
    mutable std::unordered_map<std::string_view, std::int32_t> oldPathIndex_;
    mutable bool oldPathsIndexed_ = false;
    std::vector<std::int32_t> applyRank_;
    // The folder of the last rename within its own folder, open: the items of one folder are
    // renamed by their names in it, so the folder's path is walked once and not for every item.
    std::string renameFolderPath_;
    std::unique_ptr<TFolderHandle> renameFolder_;
    // What the items of a run ask for when they first need their place names or ExifTool values.
    TRenInfoHooks itemHooks_;
};

} // namespace nmw
