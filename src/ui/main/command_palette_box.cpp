#include "ui/main/command_palette_box.h"

#include <algorithm>

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

#include "ui/gui_helper.h"

namespace nmw {

TCommandPaletteBox::TCommandPaletteBox(QWidget& listParent, QWidget& focusAfter, QWidget* parent)
    : QWidget(parent), listParent_(listParent), focusAfter_(focusAfter)
{
    setObjectName(QStringLiteral("pnlCommandPalette"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, TAppGuiHelper::ScaleToScreen(8), 0);
    layout->setSpacing(1);
    btnCommandPalette = new QToolButton(this);
    btnCommandPalette->setObjectName(QStringLiteral("btnCommandPalette"));
    btnCommandPalette->setText(QStringLiteral("Command palette"));
    btnCommandPalette->setToolTip(QStringLiteral("Command palette (Ctrl+P)"));
    btnCommandPalette->setAutoRaise(true);
    TAppGuiHelper::SetButtonGlyph(*btnCommandPalette, "system-search");
    btnCommandPalette->setToolButtonStyle(btnCommandPalette->icon().isNull()
                                              ? Qt::ToolButtonTextOnly
                                              : Qt::ToolButtonIconOnly);
    edtCommandPalette = new QLineEdit(this);
    edtCommandPalette->setObjectName(QStringLiteral("edtCommandPalette"));
    edtCommandPalette->setPlaceholderText(QStringLiteral("Search commands"));
    edtCommandPalette->setClearButtonEnabled(true);
    edtCommandPalette->setFixedWidth(closedWidth());
    edtCommandPalette->installEventFilter(this);
    layout->addWidget(btnCommandPalette);
    layout->addWidget(edtCommandPalette);
    // The button only opens the box, which hides it: the box is the keyboard's stop, and a
    // stop that vanishes once passed would make Shift+Tab go another way than Tab.
    btnCommandPalette->setFocusPolicy(Qt::NoFocus);

    lstCommandPalette = new QListWidget(&listParent);
    lstCommandPalette->setObjectName(QStringLiteral("lstCommandPalette"));
    lstCommandPalette->setFocusPolicy(Qt::ClickFocus);
    lstCommandPalette->setFrameShape(QFrame::Box);
    lstCommandPalette->hide();
    lstCommandPalette->installEventFilter(this);

    CommandPaletteExitTimer = new QTimer(this);
    CommandPaletteExitTimer->setObjectName(QStringLiteral("CommandPaletteExitTimer"));
    CommandPaletteExitTimer->setSingleShot(true);
    CommandPaletteExitTimer->setInterval(kExitDelayMs);

    connect(btnCommandPalette, &QToolButton::clicked, this, [this] { Open(); });
    connect(edtCommandPalette, &QLineEdit::textChanged, this, [this] {
        if (lstCommandPalette->isVisible())
            Fill();
    });
    connect(lstCommandPalette, &QListWidget::itemDoubleClicked, this, [this] { RunSelected(); });
    connect(CommandPaletteExitTimer, &QTimer::timeout, this, [this] { exitTimerFired(); });
}

void TCommandPaletteBox::Open()
{
    // Focusing the box opens it; focusing it again while open keeps what was typed.
    if (edtCommandPalette->hasFocus() && IsOpen())
        return;
    edtCommandPalette->setFocus(Qt::ShortcutFocusReason);
    if (!IsOpen())
        entered();
}

bool TCommandPaletteBox::IsOpen() const
{
    return !lstCommandPalette->isHidden();
}

void TCommandPaletteBox::entered()
{
    CommandPaletteExitTimer->stop();
    if (IsOpen())
        return;
    // Not with the box's signals blocked: its clear button follows the text by them. The list is
    // still hidden, so nothing is filled.
    edtCommandPalette->clear();
    const int reserved = ReservedWidth ? ReservedWidth() : 0;
    const int width = std::min(TAppGuiHelper::ScaleToScreen(kMaxOpenWidth),
                               listParent_.width() - reserved - 16);
    edtCommandPalette->setFixedWidth(std::max(closedWidth(), width));
    btnCommandPalette->hide();
    lstCommandPalette->show();
    placeList();
    Fill();
}

void TCommandPaletteBox::placeList()
{
    // Laying out below may move or resize the box, which asks for this again.
    if (placing_)
        return;
    placing_ = true;
    // Laid out anew first: the box has just been widened. The layout may still move the box
    // later (its row is laid out when the event loop runs); moveEvent and resizeEvent follow it.
    if (parentWidget() != nullptr && parentWidget()->layout() != nullptr)
        parentWidget()->layout()->activate();
    layout()->activate();
    const QPoint bottomLeft =
        edtCommandPalette->mapTo(&listParent_, QPoint(0, edtCommandPalette->height()));
    const int width = std::min(edtCommandPalette->width(), listParent_.width());
    // Never past the right edge of the list area, where a side panel would cover it.
    const int left = std::clamp(bottomLeft.x(), 0, listParent_.width() - width);
    const int rows = lstCommandPalette->fontMetrics().height() + 2;
    const int height = std::min(rows * kListRows + 2 * lstCommandPalette->frameWidth(),
                                std::max(rows * 3, listParent_.height() - bottomLeft.y()));
    lstCommandPalette->setGeometry(left, bottomLeft.y(), width, height);
    lstCommandPalette->raise();
    placing_ = false;
}

void TCommandPaletteBox::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (IsOpen())
        placeList();
}

void TCommandPaletteBox::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (IsOpen())
        placeList();
}

void TCommandPaletteBox::Fill()
{
    lstCommandPalette->clear();
    if (OnFill)
        lstCommandPalette->addItems(OnFill(edtCommandPalette->text()));
    if (lstCommandPalette->count() > 0)
        lstCommandPalette->setCurrentRow(0);
}

void TCommandPaletteBox::RunSelected()
{
    const QListWidgetItem* item = lstCommandPalette->currentItem();
    if (item == nullptr || !OnChoose)
        return;
    const std::function<void()> run = OnChoose(item->text());
    if (!run)
        return;
    focusAfter_.setFocus(Qt::OtherFocusReason);
    Reset();
    run();
}

void TCommandPaletteBox::Reset()
{
    CommandPaletteExitTimer->stop();
    lstCommandPalette->hide();
    lstCommandPalette->clear();
    // As on entering: the clear button goes with the text, and the placeholder shows whole.
    edtCommandPalette->clear();
    edtCommandPalette->setFixedWidth(closedWidth());
    btnCommandPalette->show();
}

int TCommandPaletteBox::closedWidth() const
{
    // The box's own hint is room for 17 "x" beside its frame and margins: the same with the
    // placeholder's text in their place, in the box's font and language now. The placeholder
    // leaves the room of the clear button free also while the button is hidden (a small icon
    // with its margins, as the line edit places it).
    const QFontMetrics metrics = edtCommandPalette->fontMetrics();
    const int chrome =
        edtCommandPalette->sizeHint().width() - metrics.horizontalAdvance(QLatin1Char('x')) * 17;
    const int icon = edtCommandPalette->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr,
                                                             edtCommandPalette);
    const int clearButton = edtCommandPalette->isClearButtonEnabled() ? icon + 6 + icon / 4 : 0;
    const int placeholder =
        chrome + clearButton + metrics.horizontalAdvance(edtCommandPalette->placeholderText());
    return std::max(TAppGuiHelper::ScaleToScreen(kClosedWidth), placeholder);
}

void TCommandPaletteBox::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The placeholder is translated once the window is built, after the box was sized.
    if (!IsOpen())
        edtCommandPalette->setFixedWidth(closedWidth());
}

void TCommandPaletteBox::exitTimerFired()
{
    if (!edtCommandPalette->hasFocus() && !lstCommandPalette->hasFocus())
        Reset();
}

void TCommandPaletteBox::moveSelection(int delta)
{
    const int count = lstCommandPalette->count();
    if (count == 0)
        return;
    const int row = std::clamp(lstCommandPalette->currentRow() + delta, 0, count - 1);
    lstCommandPalette->setCurrentRow(row);
}

bool TCommandPaletteBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edtCommandPalette && event->type() == QEvent::FocusIn)
        entered();
    if (watched == edtCommandPalette && !IsOpen() &&
        (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange))
        edtCommandPalette->setFixedWidth(closedWidth());
    if ((watched == edtCommandPalette || watched == lstCommandPalette) &&
        event->type() == QEvent::FocusOut)
        CommandPaletteExitTimer->start();
    if (watched == edtCommandPalette && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            RunSelected();
            return true;
        case Qt::Key_Escape:
            focusAfter_.setFocus(Qt::OtherFocusReason);
            Reset();
            return true;
        case Qt::Key_Up:
            moveSelection(-1);
            return true;
        case Qt::Key_Down:
            moveSelection(1);
            return true;
        case Qt::Key_PageUp:
            moveSelection(-kListRows);
            return true;
        case Qt::Key_PageDown:
            moveSelection(kListRows);
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace nmw
