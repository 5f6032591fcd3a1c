// The main window's batch runs: the preview after every change, the real batch behind Start, the
// batch inputs they read (list mode, batch mode, collision rule), and the hooks through which the
// runner reports back (status bar, result and error bars, progress window).

#include "ui/main/main_window.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include <QComboBox>
#include <QCoreApplication>
#include <QLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include "app/config.h"
#include "app/platform/qt_text.h"
#include "app/resource_strings.h"
#include "batch/run/name_collision.h"
#include "items/columns.h"
#include "methods/output_folder.h"
#include "methods/script/script_quickjs.h"
#include "ui/dialogs/name_collision_rule.h"
#include "ui/dialogs/pre_renaming.h"
#include "ui/dialogs/progress.h"
#include "ui/frames/method_frame.h"
#include "ui/gui_helper.h"
#include "ui/main/batch_result_frames.h"
#include "ui/main/batch_runner_gui.h"
#include "ui/main/items_list_helper.h"
#include "ui/main/method_list.h"
#include "ui/main/side_panels.h"

namespace nmw {

namespace {

QString rs(const char* name)
{
    return toQString(ResourceString(name));
}

// While a script runs, the events pumped for it must not change the items it works on (an item
// removed under it would be freed while the script reads it) nor anything else the run reads.
// Every change the user can ask for comes as input to some window: while events are pumped from
// inside a script, input is dropped for every window but the wait window (whose Cancel ends the
// run), whatever command it would have reached. Painting, timers and the other events run.
class TScriptInputBlocker : public QObject
{
public:
    explicit TScriptInputBlocker(const QWidget* allowed) : allowed_(allowed)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~TScriptInputBlocker() override { QCoreApplication::instance()->removeEventFilter(this); }
    TScriptInputBlocker(const TScriptInputBlocker&) = delete;
    TScriptInputBlocker& operator=(const TScriptInputBlocker&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        return isInput(*event) && !toAllowedWindow(watched);
    }

private:
    static bool isInput(const QEvent& event)
    {
        switch (event.type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::ContextMenu:
        case QEvent::InputMethod:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::Gesture:
        case QEvent::NativeGesture:
            return true;
        // The user closing a window (the main window, which the run lives in); a window the
        // program closes itself closes as always.
        case QEvent::Close:
            return event.spontaneous();
        default:
            return false;
        }
    }
    bool toAllowedWindow(QObject* watched) const
    {
        if (allowed_ == nullptr || !allowed_->isVisible())
            return false;
        if (const auto* widget = qobject_cast<const QWidget*>(watched))
            return widget->window() == allowed_;
        if (const auto* window = qobject_cast<const QWindow*>(watched))
            return window == allowed_->windowHandle();
        return false;
    }

    const QWidget* allowed_;
};

// While a batch or a preview runs, a script that runs long keeps the window answering: the
// engine calls back about every 100 ms, and the events are pumped (BatchRunning holds off a
// second run, and TScriptInputBlocker every change the user asks for meanwhile). A preview shows
// the wait window once the script has run for a moment, its bar filling towards the time limit;
// its Cancel ends the script, whose items then fail as for a timeout. A real batch keeps its own
// progress window in front.
class TScriptProgress
{
public:
    static constexpr std::int64_t kShowAfterMs = 400;

    TScriptProgress(TNmwrMain& main, bool preview)
        : main_(main), previous_(std::move(TBatchMethod_Script_QuickJS::Progress))
    {
        TBatchMethod_Script_QuickJS::Progress = [this, preview](std::int64_t elapsed,
                                                                std::int64_t limit) {
            return step(preview, elapsed, limit);
        };
    }
    ~TScriptProgress()
    {
        TBatchMethod_Script_QuickJS::Progress = std::move(previous_);
        if (shown_)
            main_.CloseProgressAdd();
    }
    TScriptProgress(const TScriptProgress&) = delete;
    TScriptProgress& operator=(const TScriptProgress&) = delete;

private:
    bool step(bool preview, std::int64_t elapsed, std::int64_t limit)
    {
        const auto clamp = [](std::int64_t ms) {
            return static_cast<int>(std::min<std::int64_t>(ms, std::numeric_limits<int>::max()));
        };
        if (preview && !shown_ && elapsed >= kShowAfterMs) {
            main_.CancelRequested = false;
            main_.ProgressAdd().Begin(rs("lang.status_testingnames"), clamp(limit));
            shown_ = true;
        }
        if (shown_)
            main_.ProgressAdd().SetPosition(clamp(std::min(elapsed, limit)));
        {
            // The window whose Cancel ends the run takes input: the wait window of a preview, the
            // progress window of a real batch.
            const QWidget* cancel = nullptr;
            if (shown_)
                cancel = &main_.ProgressAdd();
            else if (!preview)
                cancel = main_.ProgressWindow();
            const TScriptInputBlocker blocker(cancel);
            QCoreApplication::processEvents();
        }
        return !(shown_ && main_.CancelRequested);
    }

    TNmwrMain& main_;
    TBatchMethod_Script_QuickJS::TProgress previous_;
    bool shown_ = false;
};

} // namespace

TStatusBarTexts StatusBarTexts(const TBatchList& items)
{
    std::size_t checked = 0;
    std::size_t errors = 0;
    for (std::size_t i = 0; i < items.Count(); ++i) {
        const TRenInfo& item = items[i];
        if (!item.Checked)
            continue;
        ++checked;
        if (IsErrorStatus(item.ErrorCode))
            ++errors;
    }
    TStatusBarTexts texts;
    const std::string& itemsText = ResourceString("lang.txtitems");
    texts.itemCount = checked == items.Count()
                          ? "   " + std::to_string(checked) + " " + itemsText
                          : "   " + std::to_string(checked) + " (" + std::to_string(items.Count()) +
                                ") " + itemsText;
    texts.errors = std::to_string(errors) + " " + ResourceString("lang.txterrors");
    texts.hasErrors = errors > 0;
    texts.status = ResourceString("lang.txtstatus") + ": " +
                   ResourceString(errors == 0 ? "lang.txtok" : "lang.txtgoterrors");
    return texts;
}

std::array<std::int32_t, kStatusCount> StatusCounts(const TBatchList& items)
{
    std::array<std::int32_t, kStatusCount> counts{};
    for (std::size_t i = 0; i < items.Count(); ++i) {
        const int code = items[i].ErrorCode;
        if (code >= kStatusFirst && code <= kStatusLast)
            ++counts[static_cast<std::size_t>(code - kStatusFirst)];
    }
    return counts;
}

// --- preview and batches ----------------------------------------------------------------------

void TNmwrMain::RunBatch(bool test)
{
    if (BatchRunning)
        return;
    MethodList->UpdateHeaders();
    TBatchRunnerGUI runner(*this);
    // Cleared in every case, so that the next change previews again.
    TBusyScope running(*this, BatchRunning);
    runner.FilesMode = FileMode;
    runner.Items = CurrentList;
    runner.Methods = MethodList->Methods();
    runner.BatchMode = static_cast<TBatchMode>(cbBatchMode->currentData().toInt());
    runner.OutputFolderMethod = OutputFolderMethod.get();
    CollisionRule->Separator = CollisionRuleManager->Separator;
    CollisionRule->Pattern = CollisionRuleManager->Pattern;
    CollisionRule->StartValue = CollisionRuleManager->StartValue;
    runner.Rule = CollisionRule.get();
    if (test)
        ++PreviewCount;
    try {
        const TScriptProgress scriptProgress(*this, test);
        runner.Run(test);
    } catch (...) {
        // A real run refused or stopped part-way (its journal could not be written, a method
        // failed): the progress window must not go on saying it works, and the list shows each
        // item as the run left it, the items not run as such. What did run is in the undo file,
        // unless saving that failed too.
        running.end();
        if (!test) {
            runner.AfterFailedRun();
            if (!runner.EarlierJournalError.empty())
                ShowErrorMessage(this, toQString(runner.EarlierJournalError));
            if (!runner.UndoSaveError.empty())
                ShowErrorMessage(this, toQString(runner.UndoSaveError));
        }
        throw;
    }
    running.end();
    retiredRules_.clear();
    runner.AfterRun();
    if (!test && !runner.EarlierJournalError.empty())
        ShowErrorMessage(this, toQString(runner.EarlierJournalError));
    if (!test && !runner.UndoSaveError.empty())
        ShowErrorMessage(this, toQString(runner.UndoSaveError));
}

void TNmwrMain::StartBatch()
{
    if (BatchRunning)
        return;
    // Paths handed over while the summary asks wait for the batch: the list it counts stays.
    const TBusyScope asking(*this);
    if (!Config().mainSkipprerenaming) {
        TPreRenamingInput input;
        input.activeMethods = MethodList->ActiveCount();
        input.methodCount = MethodList->Count();
        input.checkedItems = static_cast<int>(CurrentList->CheckedCount());
        input.itemCount = static_cast<int>(CurrentList->Count());
        input.batchMode = BatchMode;
        input.batchModeLabel = fromQString(lblBatchMode->text());
        input.outputFolderLabel = fromQString(lblOutputFolder->text());
        input.outputFolder = fromQString(edtOutputFolder->text());
        // The list as the grid shows it: after a batch that stopped part-way the items not run
        // keep the stop's reason (no preview replaces it), and the last preview's counts would
        // tell of items that are no longer in the list.
        input.resultCounters = StatusCounts(*CurrentList);
        TPreRenaming summary(this, input);
        if (ExecDialog(summary) != QDialog::Accepted)
            return;
    }
    // A pending preview would only repeat what the batch computes anyway.
    StartBatchTimer->stop();
    RunBatch(false);
}

void TNmwrMain::RefreshItems(bool force, bool delayed, int first, int last)
{
    if (CurrentList->Count() == 0) {
        UpdateStatusBar();
        return;
    }
    const int count = static_cast<int>(CurrentList->Count());
    if (first < 0 || first >= count)
        first = 0;
    if (last < 0 || last >= count)
        last = count - 1;
    if (last - first < 64) {
        for (int r = first; r <= last; ++r)
            GridModel->invalidateRow(r);
    } else {
        lstItems->viewport()->update();
    }
    if (!force && !AutoRefresh->isChecked()) {
        UpdateStatusBar();
    } else if (!delayed && !BatchRunning) {
        RunBatch(true);
    } else {
        // During a batch (its end hook asks for a preview of the remaining items) the request
        // waits for the timer instead of being dropped. The counts show the list as it is now
        // rather than as it was until the preview runs.
        UpdateStatusBar();
        StartBatchTimer->start();
    }
}

void TNmwrMain::RestartPreviewTimer()
{
    if (AutoRefresh->isChecked())
        StartBatchTimer->start();
}

void TNmwrMain::MethodChange()
{
    RestartPreviewTimer();
}

void TNmwrMain::ItemsChanged()
{
    // Adding, removing, moving and sorting all re-arm the timer: one preview after the last
    // change, however many items.
    RefreshItems(false, true);
}

void TNmwrMain::SetFileMode(bool files)
{
    if (files == FileMode && GridModel->items() != nullptr)
        return;
    if (shown_ && FileMode && BatchMode == TBatchMode::copy && !files) {
        ShowInfoMessage(this, rs("lang.msg_info_batchmodenotsupportedforfolders"));
        return;
    }
    FileMode = files;
    CurrentList = files ? &FilesList : &FoldersList;
    QFont font = btnFileMode->font();
    font.setBold(files);
    btnFileMode->setFont(font);
    font.setBold(!files);
    btnFolderMode->setFont(font);
    TAppGuiHelper::FillBatchModeCombo(*cbBatchMode);
    ItemsHelper->SetColumns(files ? &Config().columnsFiles : &Config().columnsFolders);
    ItemsHelper->SetItems(CurrentList);
    UpdateModeCaptions();
    if (AutoRefresh->isChecked())
        RestartPreviewTimer();
    else
        UpdateStatusBar();
}

void TNmwrMain::batchModeSelected()
{
    const auto mode = static_cast<TBatchMode>(cbBatchMode->currentData().toInt());
    if (mode == BatchMode)
        return;
    if (!FileMode && mode == TBatchMode::copy) {
        ShowInfoMessage(this, rs("lang.msg_info_batchmodenotsupportedforfolders"));
        cbBatchMode->setCurrentIndex(cbBatchMode->findData(static_cast<int>(BatchMode)));
        return;
    }
    SetBatchMode(mode);
}

void TNmwrMain::SetBatchMode(TBatchMode mode)
{
    BatchMode = mode;
    cbBatchMode->setCurrentIndex(cbBatchMode->findData(static_cast<int>(mode)));
    UpdateModeCaptions();
    RefreshItems(false, true);
}

void TNmwrMain::UpdateModeCaptions()
{
    const QString mode = cbBatchMode->currentText();
    btnFileMode->setText(mode + QLatin1Char(' ') + rs("lang.txtfiles"));
    btnFolderMode->setText(mode + QLatin1Char(' ') + rs("lang.txtfolders"));
    const bool moveOrCopy = BatchMode != TBatchMode::rename;
    // The output folder and the longer mode captions may need the room of a side, also of the
    // one the user opened last.
    if (SidePanels != nullptr)
        SidePanels->ForgetOpenedLast();
    for (QWidget* w :
         std::initializer_list<QWidget*>{edtOutputFolder, btnOutputFolderSelect,
                                         btnOutputFolderTags, lblOutputFolder})
        w->setVisible(moveOrCopy);
    if (shown_) {
        TColumnList& columns = FileMode ? Config().columnsFiles : Config().columnsFolders;
        const bool hasNewPath = columns.IndexOfColumn(kColumnNewPath) >= 0;
        if (moveOrCopy != hasNewPath) {
            if (moveOrCopy)
                columns.AddNewPathColumn();
            else
                columns.RemoveNewPathColumn();
            ItemsHelper->SetColumns(&columns);
        }
    }
}

void TNmwrMain::CollisionRuleChanged()
{
    const int index = std::max(0, mnNameCollisionRule->currentIndex());
    // A running batch keeps using the rule it was given; the new one takes over afterwards.
    if (BatchRunning && CollisionRule != nullptr)
        retiredRules_.push_back(std::move(CollisionRule));
    CollisionRule = CollisionRuleManager->CreateRule(CollisionRuleManager->GetEntry(index));
    const TCollisionRuleFields fields =
        CollisionRuleFields(CollisionRuleManager->GetEntry(index).Key);
    lblNameCollisionRuleSeparator->setVisible(fields.separator);
    mnuNameCollisionRuleSeparator->setVisible(fields.separator);
    lblNameCollisionRulePattern->setVisible(fields.pattern);
    mnuNameCollisionRulePattern->setVisible(fields.pattern);
    lblNameCollisionRuleStart->setVisible(fields.start);
    mnuNameCollisionRuleStart->setVisible(fields.start);
    RestartPreviewTimer();
}

// --- runner hooks -----------------------------------------------------------------------------

void TNmwrMain::UpdateStatusBar()
{
    const TStatusBarTexts texts = StatusBarTexts(*CurrentList);
    lblStatusItemCount->setText(toQString(texts.itemCount));
    lblStatusErrors->setText(toQString(texts.errors));
    lblStatusStatus->setText(toQString(texts.status));
    const QColor colour = texts.hasErrors ? TAppGuiHelper::Theme().ErrorTextColor
                                          : palette().color(QPalette::WindowText);
    for (QLabel* l : {lblStatusErrors, lblStatusStatus}) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, colour);
        l->setPalette(p);
    }
}

void TNmwrMain::ShowTestingStatus()
{
    lblStatusStatus->setText(rs("lang.status_testingnames"));
}

void TNmwrMain::RefreshResultColumns()
{
    ItemsHelper->InvalidateResultColumns();
}

void TNmwrMain::RemoveCheckedItems()
{
    ItemsHelper->RemoveChecked();
}

void TNmwrMain::RemoveItemsRun(const std::unordered_set<const TRenInfo*>& ran)
{
    ItemsHelper->RemoveWhere([&ran](const TRenInfo& item) { return ran.contains(&item); });
}

void TNmwrMain::ShowErrorsFrame(bool show)
{
    if (show && ErrorsFrame == nullptr) {
        lblErrors->hide();
        ErrorsFrame = new TErrorsFrame(pnlErrors, this);
        pnlErrors->layout()->addWidget(ErrorsFrame);
    } else if (!show && ErrorsFrame != nullptr) {
        // Released later: a preview may end while one of its links is still handling a click.
        ErrorsFrame->hide();
        ErrorsFrame->deleteLater();
        ErrorsFrame = nullptr;
    }
    pnlErrors->setVisible(show);
}

void TNmwrMain::ShowLastResult(const TProgress& progress)
{
    if (BatchResultFrame != nullptr) {
        BatchResultFrame->hide();
        BatchResultFrame->deleteLater();
    }
    lblLastResult->hide();
    BatchResultFrame = new TBatchResultFrame(pnlLastResult, this, progress.ItemsWithoutErrors,
                                             progress.ItemsWithErrors, progress.AllItems,
                                             progress.UnchangedItems);
    pnlLastResult->layout()->addWidget(BatchResultFrame);
    SetLastResultVisible(true);
}

void TNmwrMain::SetLastResultVisible(bool show)
{
    pnlLastResult->setVisible(show);
    // Hiding the bar keeps its status-bar link: the link is the way back to the bar's undo and
    // error links until the next batch replaces them.
    if (show)
        lblStatusLastResult->show();
}

void TNmwrMain::UpdateFramesAfterBatch()
{
    for (int i = 0; i < MethodList->Count(); ++i)
        (*MethodList)[i].Frame->UpdateAfterBatch();
}

TProgress& TNmwrMain::NewProgressWindow()
{
    FreeProgressWindow();
    progress_ = new TProgress(this);
    progress_->AddItems = [this](const std::vector<std::string>& paths) {
        // The result window adds back after the batch has ended.
        QTimer::singleShot(0, this, [this, paths] { AddItems(paths); });
    };
    return *progress_;
}

void TNmwrMain::FreeProgressWindow()
{
    if (progress_ != nullptr) {
        progress_->hide();
        delete progress_.data();
    }
}

} // namespace nmw
