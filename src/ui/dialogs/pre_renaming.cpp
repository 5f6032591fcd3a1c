/*
 * Shows a summary of the coming batch and lets the user start or cancel it. The dialog keeps its
 * own TPreRenamingInput, from which showEvent builds the rows through PreRenamingRows and start()
 * decides whether the batch may begin. Nothing here updates that input, so the figures are those
 * of the moment the dialog was created. No renaming happens here; the caller learns the answer
 * from the dialog's result.
 */
#include "ui/dialogs/pre_renaming.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/lang.h"
#include "app/platform/qt_text.h"
#include "app/resource_strings.h"
#include "ui/gui_helper.h"

namespace nmw {

std::vector<std::pair<std::string, std::string>> PreRenamingRows(const TPreRenamingInput& input)
{
    std::vector<std::pair<std::string, std::string>> rows;
    const std::string& items = ResourceString("lang.txtitems");
    rows.emplace_back(ResourceString("lang.txtmethods") + ":", std::to_string(input.activeMethods));
    rows.emplace_back(items + ":", std::to_string(input.checkedItems));
    rows.emplace_back(input.batchModeLabel, BatchModeCaption(input.batchMode));
    // The output folder is listed only for modes other than rename.
    if (input.batchMode != TBatchMode::rename)
        rows.emplace_back(input.outputFolderLabel, input.outputFolder);
    rows.emplace_back(std::string(), std::string());
    for (int i = 0; i < kStatusCount; ++i) {
        const int count = input.resultCounters[static_cast<std::size_t>(i)];
        // Counter i belongs to status kStatusFirst + i. The first status is listed even at zero,
        // the others only when they occurred: counters 0, 0, 3 give a row with 0 for the first
        // status and one with 3 for the third.
        if (i == 0 || count > 0)
            rows.emplace_back(StatusText(kStatusFirst + i), std::to_string(count) + " " + items);
    }
    return rows;
}

// The input is taken by value and moved into the dialog, so the caller's own structure need not
// outlive the call.
TPreRenaming::TPreRenaming(QWidget* parent, TPreRenamingInput input)
    : QDialog(parent), input_(std::move(input))
{
    setObjectName(QStringLiteral("TPreRenaming"));
    setWindowTitle(QStringLiteral("Start Renaming"));
    auto* layout = new QVBoxLayout(this);
    lblMessage = new QLabel(QStringLiteral("Make sure your renaming settings are correct before "
                                           "hitting the Start button."),
                            this);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblMessage->setWordWrap(true);
    layout->addWidget(lblMessage);
    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setColumnCount(2);
    ListView1->setHeaderHidden(true);
    ListView1->setRootIsDecorated(false);
    ListView1->setFrameShape(QFrame::NoFrame);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    layout->addWidget(ListView1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnStart = new QPushButton(QStringLiteral("Start"), this);
    btnStart->setObjectName(QStringLiteral("btnStart"));
    btnStart->setDefault(true);
    QFont bold = btnStart->font();
    bold.setBold(true);
    btnStart->setFont(bold);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnStart);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    // Start goes through start(), which may refuse and leave the dialog open; Cancel rejects
    // without checks.
    connect(btnStart, &QPushButton::clicked, this, [this] { start(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(TAppGuiHelper::ScaleToScreen(420), TAppGuiHelper::ScaleToScreen(320));
    TAppGuiHelper::RestoreFormPlacement(*this);
}

void TPreRenaming::showEvent(QShowEvent* event)
{
    // The rows are rebuilt at each show; without the clear a second show would append them again.
    ListView1->clear();
    for (const auto& [caption, value] : PreRenamingRows(input_)) {
        auto* row = new QTreeWidgetItem(ListView1);
        row->setText(0, toQString(caption));
        row->setText(1, toQString(value));
    }
    // Done after the rows are in, because the width is taken from their contents.
    ListView1->resizeColumnToContents(0);
    QDialog::showEvent(event);
}

void TPreRenaming::start()
{
    if (input_.itemCount == 0) {
        ShowErrorMessage(this, toQString(ResourceString("lang.msg_error_renamingnofilesinlist")));
        return;
    }
    // Methods are required only in rename mode; in another mode a batch with methodCount 0 is
    // accepted.
    if (input_.methodCount == 0 && input_.batchMode == TBatchMode::rename) {
        ShowErrorMessage(this, toQString(ResourceString("lang.msg_error_nomethods")));
        return;
    }
    accept();
}

// Reached through both accept() and reject(), so the placement is saved whichever button ends the
// dialog.
void TPreRenaming::done(int result)
{
    TAppGuiHelper::SaveFormPlacement(*this);
    QDialog::done(result);
}

} // namespace nmw
