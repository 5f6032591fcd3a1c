/*
 * An edit over a list, laid as a child frame over its parent. Each change of the typed text
 * refills the list through Lines, and the chosen line goes out through Run. The focus can stay in
 * the edit throughout, because an event filter turns its arrow keys into moves of the list's
 * selection. The box ends through Close or runSelected, and both hide and empty it before they
 * call back.
 */
#include "ui/main/palette_popup.h"

#include <algorithm>

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/gui_helper.h"

namespace nmw {

namespace {

constexpr int kWidth = 500;
constexpr int kMargin = 8;

} // namespace

TPalettePopup::TPalettePopup(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("pnlPalettePopup"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    edtCommandPalette = new QLineEdit(this);
    edtCommandPalette->setObjectName(QStringLiteral("edtPalettePopup"));
    lstCommandPalette = new QListWidget(this);
    lstCommandPalette->setObjectName(QStringLiteral("lstPalettePopup"));
    lstCommandPalette->setUniformItemSizes(true);
    layout->addWidget(edtCommandPalette);
    layout->addWidget(lstCommandPalette, 1);
    // When the focus goes from the edit to the list, the edit loses it first. The delay lets it
    // arrive, so the timeout can tell a move within the box from leaving it.
    CommandPaletteExitTimer = new QTimer(this);
    CommandPaletteExitTimer->setSingleShot(true);
    CommandPaletteExitTimer->setInterval(kExitDelayMs);
    edtCommandPalette->installEventFilter(this);
    lstCommandPalette->installEventFilter(this);
    connect(edtCommandPalette, &QLineEdit::textChanged, this, [this] { fill(); });
    connect(lstCommandPalette, &QListWidget::itemActivated, this, [this] { runSelected(); });
    // Leaving both the edit and the list closes the box, once the focus has settled.
    connect(CommandPaletteExitTimer, &QTimer::timeout, this, [this] {
        if (!edtCommandPalette->hasFocus() && !lstCommandPalette->hasFocus() && isVisible())
            Close();
    });
    // An explicitly hidden child stays hidden when its parent is shown, so the box waits for Open.
    hide();
}

// The clear signals a change only if text was left, so fill is called directly as well. It comes
// before place, which measures the first row.
void TPalettePopup::Open()
{
    edtCommandPalette->clear();
    fill();
    place();
    show();
    raise();
    edtCommandPalette->setFocus();
}

void TPalettePopup::Close()
{
    CommandPaletteExitTimer->stop();
    hide();
    // Clearing typed text fires textChanged and so fills the list again, which is why the list is
    // cleared after the edit.
    edtCommandPalette->clear();
    lstCommandPalette->clear();
    if (Closed)
        Closed();
}

void TPalettePopup::place()
{
    const QWidget* host = parentWidget();
    if (host == nullptr)
        return;
    // On a parent 1200 wide, with 500 unscaled, the box gets 500 and starts at 1200 - 500 - 8 =
    // 692. On one 400 wide it shrinks to 384 and starts at 8.
    const int width = std::min(TAppGuiHelper::ScaleToScreen(kWidth), host->width() - 2 * kMargin);
    // An empty list has a row hint of -1; the font's height then sets the row height.
    const int rowHeight = std::max(lstCommandPalette->sizeHintForRow(0),
                                   lstCommandPalette->fontMetrics().height() + 2);
    const int height = edtCommandPalette->sizeHint().height() + rowHeight * kVisibleRows + 12;
    setGeometry(host->width() - width - kMargin, kMargin, width,
                std::min(height, host->height() - 2 * kMargin));
}

void TPalettePopup::fill()
{
    lstCommandPalette->clear();
    if (Lines)
        lstCommandPalette->addItems(Lines(edtCommandPalette->text()));
    // With the first line selected, Enter runs the best placed match without an arrow key.
    if (lstCommandPalette->count() > 0)
        lstCommandPalette->setCurrentRow(0);
}

void TPalettePopup::runSelected()
{
    // The text is copied out here because clearing the list deletes the item.
    const QListWidgetItem* item = lstCommandPalette->currentItem();
    const QString line = item != nullptr ? item->text() : QString();
    CommandPaletteExitTimer->stop();
    hide();
    edtCommandPalette->clear();
    lstCommandPalette->clear();
    // The command may open a modal window: the box is gone before it runs.
    if (!line.isEmpty() && Run)
        Run(line);
    else if (Closed)
        Closed();
}

bool TPalettePopup::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut)
        CommandPaletteExitTimer->start();
    if (watched != edtCommandPalette)
        return QFrame::eventFilter(watched, event);
    // Accepting the override makes Qt deliver the key as an ordinary KeyPress, which is handled
    // below.
    if (event->type() == QEvent::ShortcutOverride) {
        // Enter, Escape and the arrows belong to the box, not to a window shortcut.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape ||
            key == Qt::Key_Up || key == Qt::Key_Down)
            event->accept();
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return QFrame::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        runSelected();
        return true;
    case Qt::Key_Escape:
        Close();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const int count = lstCommandPalette->count();
        if (count > 0) {
            const int step = key == Qt::Key_Up ? -1 : 1;
            // The selection stops at the ends: with 5 rows, Down on row 4 gives 5, clamped back to
            // 4.
            lstCommandPalette->setCurrentRow(
                std::clamp(lstCommandPalette->currentRow() + step, 0, count - 1));
        }
        return true;
    }
    default:
        return QFrame::eventFilter(watched, event);
    }
}

} // namespace nmw
