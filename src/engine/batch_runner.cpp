/*
 * Starts a batch run by clearing the counters, undo name and save error left by the previous one,
 * then calls the start and end hooks in that order. The hooks here do nothing and the
 * confirmations answer yes.
 */
#include "engine/batch_runner.h"

#include "engine/batch_list.h"

namespace nmw {

struct TBatchRunner::TRunState
{
};

TBatchRunner::TBatchRunner() = default;
TBatchRunner::~TBatchRunner() = default;

void TBatchRunner::Run(bool testOnly)
{
    TestOnly = testOnly;
    ErrorCount = 0;
    OkCount = 0;
    ResultCounters.fill(0);
    UndoFileName.clear();
    UndoSaveError.clear();
    TRunState run;
    runSteps(run);
}

void TBatchRunner::runSteps(TRunState&)
{
    OnBatchStart();
    OnBatchEnd();
}

bool TBatchRunner::IsTargetVacated(std::int32_t Index, const std::string& Target) const
{
    // The item that held Target must stand at or before Index and be marked as vacating: with
    // Index 4, an old path at 2 counts if its mark is set, one at 5 does not.
    const auto found = oldPathIndex_.find(Target);
    return found != oldPathIndex_.end() && found->second <= Index &&
           vacates_[static_cast<std::size_t>(found->second)] != 0;
}

void TBatchRunner::FetchGpsData()
{
    if (GpsFetcher && Items != nullptr)
        GpsFetcher(*Items);
}

void TBatchRunner::FetchExifToolData()
{
    if (ExifToolFetcher && Items != nullptr)
        ExifToolFetcher(*Items);
}

void TBatchRunner::OnBatchStart() {}
void TBatchRunner::OnBatchEnd() {}
void TBatchRunner::OnItemDone(TRenInfo&) {}
bool TBatchRunner::ConfirmExtensionChange() { return true; }
bool TBatchRunner::ConfirmContinueWithErrors() { return true; }
void TBatchRunner::OnMethodDone() {}
void TBatchRunner::OnAnalyzeStart(std::int32_t) {}
void TBatchRunner::OnAnalyzeEnd() {}
void TBatchRunner::OnAnalyzeProgress(std::int32_t, bool&) {}

} // namespace nmw
