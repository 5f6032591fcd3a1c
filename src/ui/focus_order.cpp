#include "ui/focus_order.h"

#include <algorithm>
#include <unordered_set>

#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyleOptionFocusRect>
#include <QTabWidget>
#include <QTimer>

#include "ui/application_filter.h"

namespace nmw {

namespace {

// The widgets a layout places, in the order they show, nested layouts included.
void placedWidgets(QLayout& layout, std::vector<QWidget*>& out)
{
    const auto add = [&out](QLayoutItem* item) {
        if (item == nullptr)
            return;
        if (QWidget* w = item->widget())
            out.push_back(w);
        else if (QLayout* inner = item->layout())
            placedWidgets(*inner, out);
    };
    if (auto* grid = qobject_cast<QGridLayout*>(&layout)) {
        struct TCell
        {
            int row, column, index;
        };
        std::vector<TCell> cells;
        for (int i = 0; i < grid->count(); ++i) {
            int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
            grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
            cells.push_back({row, column, i});
        }
        std::stable_sort(cells.begin(), cells.end(), [](const TCell& a, const TCell& b) {
            return a.row != b.row ? a.row < b.row : a.column < b.column;
        });
        for (const TCell& cell : cells)
            add(grid->itemAt(cell.index));
        return;
    }
    if (auto* form = qobject_cast<QFormLayout*>(&layout)) {
        for (int row = 0; row < form->rowCount(); ++row)
            for (const QFormLayout::ItemRole role :
                 {QFormLayout::LabelRole, QFormLayout::FieldRole, QFormLayout::SpanningRole})
                add(form->itemAt(row, role));
        return;
    }
    std::vector<QLayoutItem*> items;
    for (int i = 0; i < layout.count(); ++i)
        items.push_back(layout.itemAt(i));
    if (auto* box = qobject_cast<QBoxLayout*>(&layout);
        box != nullptr && (box->direction() == QBoxLayout::RightToLeft ||
                           box->direction() == QBoxLayout::BottomToTop))
        std::reverse(items.begin(), items.end());
    if (QWidget* bar = layout.menuBar())
        out.push_back(bar);
    for (QLayoutItem* item : items)
        add(item);
}

// The child widgets of w in reading order.
std::vector<QWidget*> orderedChildren(QWidget& w)
{
    std::vector<QWidget*> children;
    std::vector<QWidget*> unplaced;
    std::unordered_set<QWidget*> mine;
    for (QObject* child : w.children())
        if (child->isWidgetType() && !static_cast<QWidget*>(child)->isWindow())
            mine.insert(static_cast<QWidget*>(child));
    std::unordered_set<QWidget*> placed;
    if (QLayout* layout = w.layout()) {
        std::vector<QWidget*> inLayout;
        placedWidgets(*layout, inLayout);
        for (QWidget* child : inLayout)
            if (mine.count(child) != 0 && placed.insert(child).second)
                children.push_back(child);
    }
    for (QObject* child : w.children()) {
        auto* c = qobject_cast<QWidget*>(child);
        if (c != nullptr && mine.count(c) != 0 && placed.count(c) == 0)
            unplaced.push_back(c);
    }
    std::stable_sort(unplaced.begin(), unplaced.end(), [](const QWidget* a, const QWidget* b) {
        const QPoint pa = a->pos();
        const QPoint pb = b->pos();
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    children.insert(children.end(), unplaced.begin(), unplaced.end());
    return children;
}

void collect(QWidget& w, std::vector<QWidget*>& out)
{
    for (QWidget* child : orderedChildren(w)) {
        out.push_back(child);
        collect(*child, out);
    }
}

// Scrolls w into sight in every scroll area around it, the innermost first: an outer area then
// shows the place the inner one has scrolled to.
void bringIntoSight(QWidget& w)
{
    // A little room around the control, so that a focus frame drawn at its edge shows whole.
    constexpr int kMargin = 2;
    for (QWidget* p = w.parentWidget(); p != nullptr && !p->isWindow(); p = p->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(p);
        if (area != nullptr && area->widget() != nullptr && area->widget()->isAncestorOf(&w)) {
            area->ensureWidgetVisible(&w, kMargin, kMargin);
        }
    }
}

// Watches every focus change and every layout change of what holds the focus, application-wide:
// whichever way a control got the focus (Tab, a shortcut, the window becoming active again, a
// program's setFocus), it is in sight once the layouts have settled.
class TFocusIntoSight : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::FocusIn && type != QEvent::Resize && type != QEvent::Move)
            return false;
        if (!watched->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(watched);
        if (type == QEvent::FocusIn) {
            bringIntoSight(*w);
            // A control given the focus as it is built is placed by a layout that has not run.
            schedule(*w);
            return false;
        }
        // The window's focused control, also while another window is active: it has the focus
        // back, where it stands now, once its window is active again.
        QWidget* focus = w->window()->focusWidget();
        if (focus == nullptr)
            return false;
        // The control moved within its parent, or something around it changed size (a wider
        // row, a narrower window). A scroll moves only an area's content widget, never the
        // control itself, so the user's own scrolling is left alone.
        if (w == focus || (type == QEvent::Resize && w->isAncestorOf(focus)))
            schedule(*focus);
        return false;
    }

private:
    void schedule(QWidget& focus)
    {
        target_ = &focus;
        if (pending_)
            return;
        pending_ = true;
        QTimer::singleShot(0, this, [this] {
            pending_ = false;
            if (target_ != nullptr && target_->window()->focusWidget() == target_)
                bringIntoSight(*target_);
        });
    }

    // The control to bring into sight when the layouts have run (the last one that asked).
    QPointer<QWidget> target_;
    bool pending_ = false;
};

} // namespace

std::vector<QWidget*> WidgetsInReadingOrder(QWidget& root)
{
    std::vector<QWidget*> out;
    collect(root, out);
    return out;
}

bool IsFocusContainer(const QWidget& w)
{
    if (qobject_cast<const QScrollArea*>(&w) != nullptr ||
        qobject_cast<const QStackedWidget*>(&w) != nullptr ||
        qobject_cast<const QSplitter*>(&w) != nullptr ||
        qobject_cast<const QTabWidget*>(&w) != nullptr)
        return true;
    if (const auto* group = qobject_cast<const QGroupBox*>(&w))
        return !group->isCheckable();
    const QMetaObject* type = w.metaObject();
    return type == &QWidget::staticMetaObject || type == &QFrame::staticMetaObject;
}

bool IsTabStop(const QWidget& w, const QWidget& root)
{
    return !w.isWindow() && (w.focusPolicy() & Qt::TabFocus) != 0 && w.focusProxy() == nullptr &&
           w.isEnabled() && w.isVisibleTo(&root) && !IsFocusContainer(w);
}

std::vector<QWidget*> TabStops(QWidget& root)
{
    std::vector<QWidget*> stops;
    for (QWidget* w : WidgetsInReadingOrder(root))
        if (IsTabStop(*w, root))
            stops.push_back(w);
    return stops;
}

bool FocusNextTabStop(QWidget& window, bool next)
{
    const std::vector<QWidget*> all = WidgetsInReadingOrder(window);
    if (all.empty())
        return false;
    QWidget* current = QApplication::focusWidget();
    if (current == nullptr || current->window() != &window)
        current = window.focusWidget();
    const auto found = std::find(all.begin(), all.end(), current);
    const auto count = static_cast<std::ptrdiff_t>(all.size());
    // From the focused widget round the window; from the start (or the end) without one.
    std::ptrdiff_t at = found != all.end() ? found - all.begin() : (next ? -1 : count);
    // Focus on a part of a control that is no stop itself (a box's own edit): backwards, the
    // control that holds it is where the focus already is.
    const bool inPart = current != nullptr && !IsTabStop(*current, window);
    for (std::ptrdiff_t step = 0; step < count; ++step) {
        at = next ? (at + 1) % count : (at - 1 + count) % count;
        QWidget* w = all[static_cast<std::size_t>(at)];
        if (w == current || (inPart && w->isAncestorOf(current)))
            continue;
        if (IsTabStop(*w, window)) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return false;
}

void PaintFocusFrame(QWidget& target, const QWidget& owner, const QRect& rect)
{
    QPainter painter(&target);
    QStyleOptionFocusRect option;
    option.initFrom(&owner);
    option.rect = rect;
    owner.style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, &owner);
}

TFlatButton::TFlatButton(QWidget* parent) : QPushButton(parent)
{
    setFlat(true);
}

TFlatButton::TFlatButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    setFlat(true);
}

void TFlatButton::paintEvent(QPaintEvent* event)
{
    QPushButton::paintEvent(event);
    if (hasFocus())
        PaintFocusFrame(*this, *this, rect().adjusted(1, 1, -1, -1));
}

void InstallFocusIntoSight()
{
    InstallApplicationFilter<TFocusIntoSight>();
}

} // namespace nmw
