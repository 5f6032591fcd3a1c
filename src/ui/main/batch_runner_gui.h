#pragma once

// The batch runner with its hooks filled in for the desktop: the progress and result window of a
// real batch, the error list before anything is touched, the extension question, and the main
// window's refresh after previews and batches.

#include <unordered_set>

#include "batch/run/batch_runner.h"

namespace nmw {

class TNmwrMain;

class TBatchRunnerGUI : public TBatchRunner
{
public:
    // Place names are looked up with the window's progress box, which can cancel the lookup.
    explicit TBatchRunnerGUI(TNmwrMain& main);

    void OnBatchStart() override;
    void OnBatchEnd() override;
    void OnItemDone(TRenInfo& Item) override;
    [[nodiscard]] bool ConfirmExtensionChange() override;
    [[nodiscard]] bool ConfirmContinueWithErrors() override;
    void OnMethodDone() override {}
    void OnAnalyzeStart(std::int32_t Count) override;
    void OnAnalyzeEnd() override;
    void OnAnalyzeProgress(std::int32_t Position, bool& Cancel) override;

    // The main window's part of a real run's end: the processed items leave the list. The runner
    // still works on the items after its end hook, so this runs once Run has returned.
    void AfterRun();
    // The same after a real run that ended by an exception: the progress window goes, and the
    // list shows what is on disk now. The items the run got to leave it as after a completed
    // run, and the result bar holds them; the items not run stay with their reason until the
    // next change previews them again.
    void AfterFailedRun();

private:
    TNmwrMain& main_;
    bool realRunEnded_ = false;
    // The items a real run got to, renamed or failed, without those it left alone.
    std::unordered_set<const TRenInfo*> ran_;
};

} // namespace nmw
