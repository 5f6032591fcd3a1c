/*
 * Keeps the item list in step with one watched folder: a form takes the folder and its filters,
 * and files that come and go there are added to or removed from the main window's list. The
 * directory watch reports from a worker thread, so its callbacks only post queued calls and the
 * list is touched on the window's thread. A posted HandOver passes the gathered changes on through
 * WatchChanged when the window is idle; otherwise a single-shot timer tries again. Every way of
 * stopping goes through btnStopClick, which keeps the buttons, the timer and the runningChanged
 * signal in step.
 */
#include "ui/main/watch_folder.h"

#include <filesystem>
#include <unordered_set>

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/config.h"
#include "app/directory_watch.h"
#include "app/lang.h"
#include "app/platform/qt_text.h"
#include "items/batch_file_store.h"
#include "ui/dialogs/add_dir.h"
#include "ui/dialogs/progress.h"
#include "ui/gui_helper.h"
#include "ui/main/main_window.h"
#include "ui/main/side_panels.h"

namespace nmw {

namespace {

// Pause between two tries while the main window is busy; changes reach the list about this long,
// at most, after it turns idle.
constexpr int kHandOverRetryMs = 100;

QString formText(const char* text)
{
    return toQString(TLang::Translate("TfrmWatchFolder", text));
}

// Leading and trailing blanks and control characters go, as typed names often carry them.
std::string trimmedFolder(const QString& text)
{
    // Blank means a byte below 33 (a space is 32). Without the cast to unsigned, bytes from 128
    // up, as in accented UTF-8 letters, would be negative where char is signed and be cut off too.
    std::string folder = fromQString(text);
    const auto blank = [](char c) { return static_cast<unsigned char>(c) < 33; };
    while (!folder.empty() && blank(folder.back()))
        folder.pop_back();
    // Inner blanks stay: " /a b " has lost its last blank by now, start stops at 1 and "/a b" is
    // returned. A text of blanks alone is already empty here and comes back empty.
    std::size_t start = 0;
    while (start < folder.size() && blank(folder[start]))
        ++start;
    return folder.substr(start);
}

// The panel buttons show their icon alone: the style is kept.
void setWatchGlyph(QToolButton& button, bool running)
{
    const Qt::ToolButtonStyle style = button.toolButtonStyle();
    TAppGuiHelper::SetButtonGlyph(button, running ? "emblem-synchronizing" : "folder-saved-search");
    button.setToolButtonStyle(style);
}

} // namespace

// SidePanels must exist by now, so buildSidePanels has to run before this.
void TNmwrMain::buildWatchFolderPanel()
{
    // Made without a parent because SetPanelContent takes the widget over.
    WatchFolder = new TfrmWatchFolder(*this, nullptr);
    SidePanels->SetPanelContent(TSidePanel::Watch, WatchFolder);
    // The panel's buttons on both sides show whether a folder is watched.
    connect(WatchFolder, &TfrmWatchFolder::runningChanged, this, [this](bool running) {
        // The hidden twin is updated as well, so the icon is right when the panel moves to the
        // other side during a watch.
        for (const bool right : {false, true})
            if (QToolButton* button = SidePanels->Button(TSidePanel::Watch, right))
                setWatchGlyph(*button, running);
    });
}

TfrmWatchFolder::TfrmWatchFolder(TNmwrMain& main, QWidget* parent) : QWidget(parent), main_(main)
{
    setObjectName(QStringLiteral("TfrmWatchFolder"));
    const TConfigSettings& config = Config();
    auto* layout = new QVBoxLayout(this);
    lblDescription =
        new QLabel(QStringLiteral("Automatically add files from a folder to the list"), this);
    lblDescription->setObjectName(QStringLiteral("lblDescription"));
    lblDescription->setWordWrap(true);
    layout->addWidget(lblDescription);

    // The fields share one parent widget so that UpdateButtons can lock them all with a single
    // call.
    pnlControls = new QWidget(this);
    pnlControls->setObjectName(QStringLiteral("pnlControls"));
    auto* controls = new QVBoxLayout(pnlControls);
    controls->setContentsMargins(0, 0, 0, 0);
    const auto caption = [this](const char* name, const QString& text) {
        auto* label = new QLabel(text, pnlControls);
        label->setObjectName(QString::fromLatin1(name));
        return label;
    };
    controls->addWidget(caption("lblFolder", QStringLiteral("Folder to watch:")));
    auto* folderRow = new QHBoxLayout;
    edtFolder = new QLineEdit(toQString(config.watchfolderPath), pnlControls);
    edtFolder->setObjectName(QStringLiteral("edtFolder"));
    btnFolder = new QToolButton(pnlControls);
    btnFolder->setObjectName(QStringLiteral("btnFolder"));
    btnFolder->setToolTip(QStringLiteral("Select folder"));
    TAppGuiHelper::SetButtonGlyph(*btnFolder, "folder");
    if (btnFolder->icon().isNull())
        btnFolder->setText(QStringLiteral("..."));
    folderRow->addWidget(edtFolder, 1);
    folderRow->addWidget(btnFolder);
    controls->addLayout(folderRow);
    chkIncludeSubfolders = new QCheckBox(QStringLiteral("Include subfolders"), pnlControls);
    chkIncludeSubfolders->setObjectName(QStringLiteral("chkIncludeSubfolders"));
    chkIncludeSubfolders->setChecked(config.watchfolderSubfolders);
    controls->addWidget(chkIncludeSubfolders);
    controls->addWidget(caption("lblFilenameMask", QStringLiteral("Filename mask:")));
    edtFilenameMask = new QLineEdit(toQString(config.watchfolderMask), pnlControls);
    edtFilenameMask->setObjectName(QStringLiteral("edtFilenameMask"));
    controls->addWidget(edtFilenameMask);
    controls->addWidget(caption("lblRegEx", QStringLiteral("Regular expression match:")));
    edtRegEx = new QLineEdit(toQString(config.watchfolderRegex), pnlControls);
    edtRegEx->setObjectName(QStringLiteral("edtRegEx"));
    controls->addWidget(edtRegEx);
    layout->addWidget(pnlControls);

    auto* buttons = new QWidget(this);
    buttons->setObjectName(QStringLiteral("pnlButtons"));
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(TAppGuiHelper::ScaleToScreen(8));
    btnStart = new QPushButton(QStringLiteral("Start"), buttons);
    btnStart->setObjectName(QStringLiteral("btnStart"));
    btnStop = new QPushButton(QStringLiteral("Stop"), buttons);
    btnStop->setObjectName(QStringLiteral("btnStop"));
    buttonRow->addWidget(btnStart);
    buttonRow->addWidget(btnStop);
    buttonRow->addStretch(1);
    layout->addWidget(buttons);

    lblExperimental = new QLabel(
        QStringLiteral("This feature is in beta. Behavior may change in future versions."), this);
    lblExperimental->setObjectName(QStringLiteral("lblExperimental"));
    lblExperimental->setWordWrap(true);
    layout->addWidget(lblExperimental);
    layout->addStretch(1);

    HandOverTimer = new QTimer(this);
    HandOverTimer->setObjectName(QStringLiteral("HandOverTimer"));
    HandOverTimer->setSingleShot(true);
    HandOverTimer->setInterval(kHandOverRetryMs);
    connect(HandOverTimer, &QTimer::timeout, this, &TfrmWatchFolder::HandOver);
    connect(btnStart, &QPushButton::clicked, this, &TfrmWatchFolder::btnStartClick);
    connect(btnStop, &QPushButton::clicked, this, &TfrmWatchFolder::btnStopClick);
    // An empty result leaves the typed folder as it was.
    connect(btnFolder, &QToolButton::clicked, this, [this] {
        const std::string folder =
            TAddDir::SelectFolderOnly(fromQString(edtFolder->text()), &main_);
        if (!folder.empty())
            edtFolder->setText(toQString(folder));
    });
    // No watch exists yet, so the form opens with Start enabled and Stop disabled, also when a
    // folder was saved.
    UpdateButtons();
}

// Callbacks made during the join still find a whole object; calls they post to it are dropped by
// Qt when the QObject goes.
TfrmWatchFolder::~TfrmWatchFolder()
{
    // The worker is joined before the frame it reports to goes away.
    watch_.reset();
}

void TfrmWatchFolder::btnStartClick()
{
    const std::string folder = trimmedFolder(edtFolder->text());
    // Refuses an empty text and the root in any spelling: "" and "//" hold nothing but slashes,
    // while "/a" passes.
    if (folder.find_first_not_of('/') == std::string::npos) {
        ShowErrorMessage(this, formText("This folder cannot be used for this functionality") +
                                   QStringLiteral(": ") + toQString(folder));
        return;
    }
    // With the error code, a path that cannot be examined counts as not found instead of throwing.
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        ShowErrorMessage(this, formText("Folder not found"));
        return;
    }
    try {
        TBatchFileStore::CheckFolderAllowed(folder);
    } catch (const std::exception& e) {
        ShowErrorMessage(this, toQString(e.what()));
        return;
    }
    // The watch is made at the first start and reused afterwards, so these two callbacks are set
    // once, while OnGone is renewed at each start to carry its number.
    if (watch_ == nullptr) {
        watch_ = std::make_unique<TDirectoryWatch>();
        watch_->OnChange = [this](const std::vector<std::string>& added,
                                  const std::vector<std::string>& deleted) {
            WatchChanged(added, deleted);
        };
        // From the worker: a queued call, never a wait for the window.
        watch_->OnQueued = [this] {
            QMetaObject::invokeMethod(this, &TfrmWatchFolder::HandOver, Qt::QueuedConnection);
        };
    }
    // From the worker as well; a call that arrives after this watch was stopped (and perhaps
    // another started) is passed over.
    const int generation = ++generation_;
    watch_->OnGone = [this, generation] {
        QMetaObject::invokeMethod(
            this,
            [this, generation] {
                // The number moves at a start, not at a stop. A call from start 3 that arrives
                // during start 4 fails here; one that arrives after a plain stop passes and is
                // turned away by folderGone.
                if (generation == generation_)
                    folderGone();
            },
            Qt::QueuedConnection);
    };
    watch_->Folder = folder;
    watch_->IncludeSubfolders = chkIncludeSubfolders->isChecked();
    watch_->Mask = fromQString(edtFilenameMask->text());
    watch_->RegexText = fromQString(edtRegEx->text());
    try {
        watch_->Start();
    } catch (const std::exception& e) {
        // A bad expression (with the engine's message) or a folder that cannot be watched.
        ShowErrorMessage(this, toQString(e.what()));
        return;
    }
    // Reached only when the watch has started, so a refused folder or expression never replaces
    // the remembered values. The folder is stored trimmed.
    TConfigSettings& config = Config();
    config.watchfolderPath = folder;
    config.watchfolderSubfolders = chkIncludeSubfolders->isChecked();
    config.watchfolderMask = fromQString(edtFilenameMask->text());
    config.watchfolderRegex = fromQString(edtRegEx->text());
    UpdateButtons();
    Q_EMIT runningChanged(true);
}

void TfrmWatchFolder::btnStopClick()
{
    if (watch_ == nullptr)
        return;
    // Must come before UpdateButtons, which reads the watch's Running flag.
    watch_->Stop();
    // A retry still pending would have nothing to hand over to a stopped form.
    HandOverTimer->stop();
    UpdateButtons();
    Q_EMIT runningChanged(false);
}

void TfrmWatchFolder::Stop()
{
    btnStopClick();
}

void TfrmWatchFolder::folderGone()
{
    if (!IsRunning())
        return;
    // The files that went with the folder leave the list when it can take them now.
    if (main_.IsIdle())
        watch_->HandOver();
    // The message comes after the stop, so the form already shows the stopped state while it is
    // open.
    const std::string folder = watch_->Folder;
    btnStopClick();
    ShowErrorMessage(this, formText("Folder not found") + QStringLiteral(": ") + toQString(folder));
}

bool TfrmWatchFolder::IsRunning() const
{
    return watch_ != nullptr && watch_->Running;
}

// The fields are locked during a watch because btnStartClick copies them only at a start; later
// edits would not reach the running watch.
void TfrmWatchFolder::UpdateButtons()
{
    const bool running = IsRunning();
    btnStart->setEnabled(!running);
    btnStop->setEnabled(running);
    pnlControls->setEnabled(!running);
}

void TfrmWatchFolder::HandOver()
{
    // A call posted before a stop can still arrive after it.
    if (!IsRunning())
        return;
    // A running timer is not restarted: with changes every 50 ms, restarting the 100 ms wait each
    // time would put the retry off for as long as they kept coming.
    if (!main_.IsIdle()) {
        // Busy (a batch, items being added) or not the active window: the changes stay queued.
        if (!HandOverTimer->isActive())
            HandOverTimer->start();
        return;
    }
    watch_->HandOver();
}

void TfrmWatchFolder::WatchChanged(const std::vector<std::string>& added,
                                   const std::vector<std::string>& deleted)
{
    // A copy, since the batch's own files are taken out: with a, b and c added and b produced by
    // the batch, a and c remain. Without a progress window all are kept.
    std::vector<std::string> toAdd = added;
    // Files a batch renamed, moved or copied into the folder are the batch's, not new arrivals.
    if (const TProgress* progress = main_.ProgressWindow(); progress != nullptr) {
        const std::unordered_set<std::string> produced(progress->ItemsWithoutErrors.begin(),
                                                       progress->ItemsWithoutErrors.end());
        std::erase_if(toAdd,
                      [&produced](const std::string& path) { return produced.contains(path); });
    }
    // Additions go in silently and before the removals; an empty list causes no call to the
    // window.
    if (!toAdd.empty())
        main_.AddItems(toAdd, TNmwrMain::kAddSilent);
    if (!deleted.empty())
        main_.RemoveItems(deleted);
}

} // namespace nmw
