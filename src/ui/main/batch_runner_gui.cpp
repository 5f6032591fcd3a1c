/*
 * Links a batch run to the main window, for previews (TestOnly) as well as real runs. A real run
 * opens its progress window at the start and reports each finished item to it; its end hook only
 * copies the counters and sets realRunEnded_, whereas a preview may refresh the window in that
 * hook at once. AfterRun, or AfterFailedRun after an exception, then brings the list and the
 * progress window up to date. The two questions can stop a run, and on a refusal they free the
 * progress window themselves.
 */
#include "ui/main/batch_runner_gui.h"

#include <QCoreApplication>
#include <QTimer>

#include "app/config.h"
#include "app/platform/qt_text.h"
#include "app/resource_strings.h"
#include "app/text_utils.h"
#include "items/batch_list.h"
#include "tags/gps_cacher.h"
#include "ui/dialogs/progress.h"
#include "ui/gui_helper.h"
#include "ui/main/main_window.h"

namespace nmw {

TBatchRunnerGUI::TBatchRunnerGUI(TNmwrMain& main) : main_(main)
{
    GpsFetcher = [this](TBatchList& items) {
        bool shown = false;
        FetchGpsLocationsWithProgress(items, [this, &shown](std::size_t done, std::size_t total) {
            // Tested first, so a lookup whose first report is already complete, such as 0 of 0,
            // never opens the box. With a total of 5, reports 0 to 4 open or move it and report 5
            // closes it.
            if (done >= total) {
                if (shown)
                    main_.CloseProgressAdd();
                return true;
            }
            if (!shown) {
                main_.CancelRequested = false;
                main_.ProgressAdd().Begin(toQString(ResourceString("lang.txtlookinguplocations")),
                                          static_cast<int>(total));
                shown = true;
            }
            main_.ProgressAdd().SetPosition(static_cast<int>(done));
            // Lets paint and input events through while the lookup keeps the thread busy, so that
            // a cancel request can arrive before the return below reads it.
            QCoreApplication::processEvents();
            return !main_.CancelRequested;
        });
    };
}

void TBatchRunnerGUI::OnBatchStart()
{
    main_.UpdateStatusBar();
    if (TestOnly) {
        main_.ShowTestingStatus();
    } else {
        TProgress& progress = main_.NewProgressWindow();
        progress.StartBatch(static_cast<int>(Items->Count()));
    }
    QCoreApplication::processEvents();
}

void TBatchRunnerGUI::OnBatchEnd()
{
    main_.ResultCounters = ResultCounters;
    if (!TestOnly) {
        realRunEnded_ = true;
        return;
    }
    if (UpdateMainWindow) {
        main_.RefreshResultColumns();
        // The counters start at kStatusFirst, so a status code less kStatusFirst is its slot.
        main_.ShowErrorsFrame(main_.FileMode && ResultCounters[kErrFileExists - kStatusFirst] > 0);
        main_.UpdateFramesAfterBatch();
    }
    main_.UpdateStatusBar();
}

void TBatchRunnerGUI::AfterRun()
{
    // Only a real run sets the flag, so after a preview this does nothing, and neither does a
    // second call after the same run.
    if (!realRunEnded_)
        return;
    realRunEnded_ = false;
    TProgress* progress = main_.ProgressWindow();
    if (UpdateMainWindow) {
        main_.RemoveCheckedItems();
        main_.RefreshItems(true, false);
        main_.ShowErrorsFrame(false);
        if (progress != nullptr)
            main_.ShowLastResult(*progress);
    }
    if (progress != nullptr) {
        progress->EndBatch();
        if (UpdateMainWindow)
            progress->ShowResult();
        else
            progress->close();
    }
    main_.UpdateStatusBar();
}

void TBatchRunnerGUI::AfterFailedRun()
{
    realRunEnded_ = false;
    if (UpdateMainWindow && !ran_.empty()) {
        // What the run did stays done: those items are found under their new names from now on,
        // never looked for again under the old ones.
        main_.RemoveItemsRun(ran_);
        main_.ShowErrorsFrame(false);
        if (const TProgress* progress = main_.ProgressWindow())
            main_.ShowLastResult(*progress);
    }
    ran_.clear();
    // The counts of the preview before the run told of items that have left the list since.
    main_.ResultCounters = StatusCounts(*main_.CurrentList);
    // Freed only now, because ShowLastResult above still reads from this window.
    main_.FreeProgressWindow();
    if (UpdateMainWindow)
        main_.RefreshResultColumns();
    // A preview would give the items not run the look of items about to be renamed while the
    // user still reads why they were not.
    main_.StartBatchTimer->stop();
    main_.UpdateStatusBar();
}

void TBatchRunnerGUI::OnItemDone(TRenInfo& Item)
{
    if (TestOnly)
        return;
    if (!WasNotRun(Item))
        ran_.insert(&Item);
    if (TProgress* progress = main_.ProgressWindow())
        progress->ItemDone(Item);
}

bool TBatchRunnerGUI::ConfirmExtensionChange()
{
    if (!Config().mainExtensionchangewarning)
        return true;
    if (AskYesNo(&main_, toQString(ResourceString("lang.msg_confirm_extchanged"))))
        return true;
    // Nothing was done: the progress window must not keep saying it is working.
    main_.FreeProgressWindow();
    return false;
}

bool TBatchRunnerGUI::ConfirmContinueWithErrors()
{
    TProgressError dialog(&main_);
    std::vector<const TRenInfo*> failed;
    for (std::size_t i = 0; i < Items->Count(); ++i)
        if (!IsSuccessCode((*Items)[i].ErrorCode))
            failed.push_back(&(*Items)[i]);
    dialog.Fill(failed, static_cast<int>(Items->Count()), ErrorCount);
    const bool accepted = ExecDialog(dialog) == QDialog::Accepted;
    // Accepting the dialog is not enough: the run goes on only if skipping the failed items was
    // chosen too.
    if (accepted && dialog.SkipErroneous)
        return true;
    main_.FreeProgressWindow();
    return false;
}

void TBatchRunnerGUI::OnAnalyzeStart(std::int32_t Count)
{
    main_.CancelRequested = false;
    // Small jobs get no box: 10 files show nothing, 11 open it.
    if (Count > 10)
        main_.ProgressAdd().Begin(toQString(ResourceString("lang.txtanalyzingfiles")), Count);
}

void TBatchRunnerGUI::OnAnalyzeEnd()
{
    main_.CloseProgressAdd();
}

void TBatchRunnerGUI::OnAnalyzeProgress(std::int32_t Position, bool& Cancel)
{
    TProgressAdd& window = main_.ProgressAdd();
    // Without an open box, as for 10 files or fewer, Cancel keeps the value the caller gave it.
    if (window.isVisible()) {
        window.SetPosition(Position);
        Cancel = main_.CancelRequested;
    }
}

} // namespace nmw
