#pragma once

// The keyboard's way through a window. Tab stops follow the layout as it stands when Tab is
// pressed, so entries built, moved or hidden later are in their place without any bookkeeping;
// and a control that takes the focus is scrolled into sight in every scroll area around it.

#include <vector>

#include <QPushButton>

class QRect;
class QWidget;

namespace nmw {

// The widgets of root's tree (root excluded, other windows too) in reading order: each widget
// before its children; the children of a widget in the order its layout places them (a grid by
// rows, then columns; a box along its direction), then the children no layout places (a
// splitter's panes, a tab widget's bar and pages) top to bottom, then left to right.
std::vector<QWidget*> WidgetsInReadingOrder(QWidget& root);

// A widget that only holds others (a scroll area, a stack, a splitter, a tab widget, a plain
// frame or group) and shows no focus of its own: never a Tab stop.
bool IsFocusContainer(const QWidget& w);

// Whether Tab stops at w inside root: shown within root, enabled, takes the focus by Tab, hands
// it to no proxy and is no container.
bool IsTabStop(const QWidget& w, const QWidget& root);

// The Tab stops of root's tree in reading order.
std::vector<QWidget*> TabStops(QWidget& root);

// Gives the focus to the Tab stop after (next) or before the window's focused widget, round the
// window, with the Tab or Backtab reason; false when the window has no stop.
bool FocusNextTabStop(QWidget& window, bool next);

// Draws the style's focus frame of owner on rect of target (owner itself or its viewport), from
// its paint event.
void PaintFocusFrame(QWidget& target, const QWidget& owner, const QRect& rect);

// A flat push button draws no panel, and the style draws a button's focus as part of its panel:
// this one draws its focus frame itself.
class TFlatButton : public QPushButton
{
public:
    explicit TFlatButton(QWidget* parent = nullptr);
    TFlatButton(const QString& text, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Once per application: a widget that takes the focus inside scroll areas is scrolled into sight
// in each of them, innermost first, and again once pending layouts have run; and it stays in
// sight while it keeps the focus and a layout moves it or resizes an area around it.
void InstallFocusIntoSight();

} // namespace nmw
