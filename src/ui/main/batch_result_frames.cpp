/*
 * Builds the two bars and wires their links to the main window. The result bar keeps its own
 * constant copies of the path lists it is given, so its counts, hints and links go on describing
 * that one batch, and a new batch needs a new frame. The errors bar stores no paths: it reads the
 * main window's current list at the moment a link is clicked. Its file actions go through one hook
 * shared by the whole program, which must be set before a frame is built for the matching links to
 * show. Clicks that need the main window do nothing when the pointer to it is null.
 */
#include "ui/main/batch_result_frames.h"

#include <set>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/platform/qt_text.h"
#include "app/resource_strings.h"
#include "items/batch_list.h"
#include "items/ren_info.h"
#include "ui/dialogs/name_collision_rule.h"
#include "ui/dialogs/progress.h"
#include "ui/dialogs/undo_batch.h"
#include "ui/gui_helper.h"
#include "ui/main/main_window.h"

namespace nmw {

TLinkLabel::TLinkLabel(const QString& text, QWidget* parent) : TTagLink(text, parent)
{
    // A narrow list area (a wide methods panel, a longer language) wraps the links rather than
    // cutting them off.
    setWordWrap(true);
    // The colour is fixed here from the theme in force now; a label that already exists keeps it
    // until its palette is set again.
    QPalette p = palette();
    p.setColor(QPalette::WindowText, TAppGuiHelper::Theme().IsDarkTheme
                                         ? QColor(0xFF, 0xFF, 0xFF)
                                         : TAppGuiHelper::Theme().NoteTextColor);
    setPalette(p);
}

// With word wrap on, QLabel suggests a narrower, multi-line shape even when there is room. This
// measures the whole text as one line instead, and adds the contents margins, the label's margin
// on both sides and one spare pixel. A text 80 pixels wide with no margins asks for 81. The height
// still comes from QLabel's own hint.
QSize TLinkLabel::sizeHint() const
{
    const QMargins m = contentsMargins();
    return {fontMetrics().horizontalAdvance(text()) + m.left() + m.right() + 2 * margin() + 1,
            QLabel::sizeHint().height()};
}

namespace {

// The object name is the handle by which the widget can be found later; it must be Latin-1. The
// parent owns the label, so nobody deletes it by hand.
TLinkLabel* link(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new TLinkLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

QLabel* plain(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

// Gives the count, a space and the translated word, the same word for one item as for many; an
// empty list still gets a hint, starting with 0.
QString itemsHint(const std::vector<std::string>& list)
{
    return QString::number(list.size()) + QLatin1Char(' ') +
           toQString(ResourceString("lang.txtitems"));
}

} // namespace

// --- TBatchResultFrame ---------------------------------------------------------------------------

TBatchResultFrame::TBatchResultFrame(QWidget* parent, TNmwrMain* main,
                                     std::vector<std::string> successful,
                                     std::vector<std::string> errors,
                                     std::vector<std::string> all,
                                     std::vector<std::string> unchanged)
    : QWidget(parent), SuccessfulItems(std::move(successful)), ErrorItems(std::move(errors)),
      AllItems(std::move(all)), UnchangedItems(std::move(unchanged)), main_(main)
{
    setObjectName(QStringLiteral("TBatchResultFrame"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    auto* pnlLeft = new QWidget(this);
    pnlLeft->setObjectName(QStringLiteral("pnlLeft"));
    auto* left = new QGridLayout(pnlLeft);
    left->setContentsMargins(0, 0, 0, 0);
    lblLastResult = plain(pnlLeft, "lblLastResult", QStringLiteral("Last result"));
    QFont bold = lblLastResult->font();
    bold.setBold(true);
    lblLastResult->setFont(bold);
    lblTotalFiles = plain(pnlLeft, "lblTotalFiles", QStringLiteral("Total number of items: "));
    // The constructor's parameters were moved from in the initialiser list, so every count from
    // here on has to come from the members.
    lblTotalNumber = plain(pnlLeft, "lblTotalNumber", QString::number(AllItems.size()));
    lblErrorsFound = plain(pnlLeft, "lblErrorsFound", QStringLiteral("Errors found:"));
    lblNumberErrors = plain(pnlLeft, "lblNumberErrors", QString::number(ErrorItems.size()));
    lblTotalNumber->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblNumberErrors->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    left->addWidget(lblLastResult, 0, 0, 1, 2);
    left->addWidget(lblTotalFiles, 1, 0);
    left->addWidget(lblTotalNumber, 1, 1);
    left->addWidget(lblErrorsFound, 2, 0);
    left->addWidget(lblNumberErrors, 2, 1);
    row->addWidget(pnlLeft);
    // The error colour appears only when there is something to report; a count of 0 keeps the
    // normal text colour.
    if (!ErrorItems.empty()) {
        for (QLabel* l : {lblErrorsFound, lblNumberErrors}) {
            QPalette p = l->palette();
            p.setColor(QPalette::WindowText, TAppGuiHelper::Theme().ErrorTextColor);
            l->setPalette(p);
        }
    }

    // Stacks two links in a panel of their own and appends it to the row, so the order of the
    // calls below is the order on screen. The links are created with the frame as parent, before
    // their panel exists, and move into the panel here. The stretch keeps them at the top.
    const auto column = [this, row](const char* name, TLinkLabel* a, TLinkLabel* b) {
        auto* panel = new QWidget(this);
        panel->setObjectName(QString::fromLatin1(name));
        auto* layout = new QVBoxLayout(panel);
        layout->setContentsMargins(12, 0, 0, 0);
        a->setParent(panel);
        b->setParent(panel);
        layout->addWidget(a);
        layout->addWidget(b);
        layout->addStretch(1);
        row->addWidget(panel);
    };
    linkAddAll = link(this, "linkAddAll", QStringLiteral("Add all items"));
    btnUndoBatch = link(this, "btnUndoBatch", QStringLiteral("Undo last batch..."));
    linkAddSuccessfulItems =
        link(this, "linkAddSuccessfulItems", QStringLiteral("Add successful items"));
    linkAddErrors = link(this, "linkAddErrors", QStringLiteral("Add items with errors"));
    btnShowErrors = link(this, "btnShowErrors", QStringLiteral("Show errors..."));
    linkAddUnchangedItems =
        link(this, "linkAddUnchangedItems", QStringLiteral("Add unchanged items"));
    column("pnlButtons1", linkAddAll, btnUndoBatch);
    column("pnlButtons2", linkAddSuccessfulItems, linkAddErrors);
    column("pnlButtons3", btnShowErrors, linkAddUnchangedItems);
    // Takes up the spare width, which pushes the close button to the right edge.
    row->addStretch(1);
    btnClose = new QToolButton(this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setText(QStringLiteral("X"));
    btnClose->setAutoRaise(true);
    btnClose->setCursor(Qt::PointingHandCursor);
    row->addWidget(btnClose, 0, Qt::AlignTop);
    // The layout skips a hidden widget, so without errors the link for unchanged items moves up
    // into this place.
    btnShowErrors->setVisible(!ErrorItems.empty());

    linkAddUnchangedItems->setToolTip(itemsHint(UnchangedItems));
    linkAddSuccessfulItems->setToolTip(itemsHint(SuccessfulItems));
    linkAddErrors->setToolTip(itemsHint(ErrorItems));
    linkAddAll->setToolTip(itemsHint(AllItems));

    // The click handler keeps a reference to the list, not a copy. That holds only because each
    // list passed below is a member of this frame and the connection ends with the frame; a local
    // or temporary list would dangle by the time of the click.
    const auto adder = [this](TLinkLabel* l, const std::vector<std::string>& paths) {
        connect(l, &TLinkLabel::clicked, this, [this, &paths] {
            if (main_ != nullptr)
                main_->AddItems(paths);
        });
    };
    adder(linkAddAll, AllItems);
    adder(linkAddSuccessfulItems, SuccessfulItems);
    adder(linkAddErrors, ErrorItems);
    adder(linkAddUnchangedItems, UnchangedItems);
    connect(btnUndoBatch, &TLinkLabel::clicked, this, [this] { btnUndoBatchClick(); });
    connect(btnShowErrors, &TLinkLabel::clicked, this, [this] { btnShowErrorsClick(); });
    // Hides the panel around the bar through the main window. The frame and its lists stay alive,
    // so the same result can be shown again.
    connect(btnClose, &QToolButton::clicked, this, [this] {
        if (main_ != nullptr)
            main_->SetLastResultVisible(false);
    });
}

// Unlike the other clicks of this bar, this one needs no main window. The form lives on the stack
// and is gone when the function returns.
void TBatchResultFrame::btnUndoBatchClick()
{
    TUndoBatchForm form(this);
    ExecDialog(form);
}

void TBatchResultFrame::btnShowErrorsClick()
{
    // The error details live in the main window's progress window, not in this frame. If that
    // window has been freed, the click does nothing.
    TProgress* progress = main_ != nullptr ? main_->ProgressWindow() : nullptr;
    if (progress == nullptr)
        return;
    // Called before the dialog is run, so that it opens with the errors already showing.
    progress->ShowErrors();
    ExecDialog(*progress);
}

// --- TErrorsFrame --------------------------------------------------------------------------------

std::vector<std::string> ExistingTargets(const TBatchList& items)
{
    // Collects the result in list order, while the set only remembers what was already taken.
    // Targets a, b, a give a, b.
    std::vector<std::string> paths;
    std::set<std::string> seen;
    for (std::size_t i = 0; i < items.Count(); ++i) {
        const TRenInfo& item = items[i];
        if (!item.Checked || item.ErrorCode != kErrFileExists)
            continue;
        // Two items aiming at one existing file offer it once.
        std::string target = item.GetNewFullName();
        // The set stores its own copy, so the string can still be moved into the result
        // afterwards. Names are compared exactly, so two spellings that differ in case count as
        // two targets.
        if (seen.insert(target).second)
            paths.push_back(std::move(target));
    }
    return paths;
}

std::function<bool(TNmwrMain&, int, const std::vector<std::string>&)>&
TErrorsFrame::TargetFilesAction()
{
    // Created empty on the first call and shared by all frames. Callers get a reference, so
    // assigning to the result is how the tool is installed.
    static std::function<bool(TNmwrMain&, int, const std::vector<std::string>&)> action;
    return action;
}

TErrorsFrame::TErrorsFrame(QWidget* parent, TNmwrMain* main) : QWidget(parent), main_(main)
{
    setObjectName(QStringLiteral("TErrorsFrame"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    auto* pnlErrorExists = new QWidget(this);
    pnlErrorExists->setObjectName(QStringLiteral("pnlErrorExists"));
    auto* inner = new QVBoxLayout(pnlErrorExists);
    inner->setContentsMargins(0, 0, 0, 0);
    lblExistingFilesDescription =
        plain(pnlErrorExists, "lblExistingFilesDescription",
              QStringLiteral("Some of the target files already exist. Choose an action below."));
    inner->addWidget(lblExistingFilesDescription);
    auto* pnlButtons = new QWidget(pnlErrorExists);
    pnlButtons->setObjectName(QStringLiteral("pnlButtons"));
    auto* buttons = new QHBoxLayout(pnlButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    lblApplyActionToExistingTargets =
        plain(pnlButtons, "lblApplyActionToExistingTargets",
              QStringLiteral("Apply action to existing target files:"));
    linkMoveToFolder = link(pnlButtons, "linkMoveToFolder", QStringLiteral("Move to a folder..."));
    linkMoveToRecycleBin =
        link(pnlButtons, "linkMoveToRecycleBin", QStringLiteral("Move to recycle bin..."));
    linkRenameFiles = link(pnlButtons, "linkRenameFiles", QStringLiteral("Rename files..."));
    linkNameCollisionRule =
        link(pnlButtons, "linkNameCollisionRule", QStringLiteral("Name collision rule..."));
    linkRefresh = link(pnlButtons, "linkRefresh", QStringLiteral("Refresh"));
    // The list type is spelled out because the row mixes QLabel and TLinkLabel pointers, from
    // which no common type would be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{
             lblApplyActionToExistingTargets, linkMoveToFolder, linkMoveToRecycleBin,
             linkRenameFiles, linkNameCollisionRule, linkRefresh})
        buttons->addWidget(w);
    buttons->addStretch(1);
    inner->addWidget(pnlButtons);
    layout->addWidget(pnlErrorExists);

    // The target-files tool is not part of every build; without it only the rule and the
    // refresh are offered.
    const bool tool = static_cast<bool>(TargetFilesAction());
    // Decided once, at construction: a tool installed later does not bring the links back in a
    // frame that already exists.
    for (QWidget* w : std::initializer_list<QWidget*>{lblApplyActionToExistingTargets,
                                                      linkMoveToFolder, linkMoveToRecycleBin,
                                                      linkRenameFiles})
        w->setVisible(tool);
    connect(linkMoveToFolder, &TLinkLabel::clicked, this, [this] { RunTargetFileAction(1); });
    connect(linkMoveToRecycleBin, &TLinkLabel::clicked, this, [this] { RunTargetFileAction(2); });
    connect(linkRenameFiles, &TLinkLabel::clicked, this, [this] { RunTargetFileAction(3); });
    connect(linkNameCollisionRule, &TLinkLabel::clicked, this, [this] {
        if (main_ != nullptr)
            EditCollisionRule(*main_);
    });
    connect(linkRefresh, &TLinkLabel::clicked, this, [this] {
        // A preview 400 ms from now, also with automatic previews switched off.
        if (main_ != nullptr)
            main_->StartBatchTimer->start();
    });
}

bool TErrorsFrame::RunTargetFileAction(int action)
{
    // Checked again although the links are hidden without a tool, because the method is public and
    // can be called directly.
    if (main_ == nullptr || !TargetFilesAction())
        return false;
    // The targets are gathered now, so they match the statuses the list has at this moment. If
    // none is left, the tool is still called, with an empty list.
    const bool done = TargetFilesAction()(*main_, action, ExistingTargets(*main_->CurrentList));
    // The tool may have freed the names, which makes the shown statuses out of date. Unlike the
    // Refresh link, this asks for a preview only when automatic previews are on.
    if (done)
        main_->RestartPreviewTimer();
    return done;
}

} // namespace nmw
