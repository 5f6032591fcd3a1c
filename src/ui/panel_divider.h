#pragma once

// The lines between the main window's panels, in the theme's divider colour (the style draws its
// splitters and frames in shades of the window colour, which hardly show on a light page).

#include <QSplitter>
#include <QWidget>

namespace nmw {

// A splitter whose handles draw a divider line down (or across) their middle, under the style's
// grip.
class TDividerSplitter : public QSplitter
{
public:
    using QSplitter::QSplitter;

protected:
    QSplitterHandle* createHandle() override;
};

// A line one pixel thick between two panels: standing for Qt::Vertical, lying for Qt::Horizontal.
class TDividerLine : public QWidget
{
public:
    TDividerLine(Qt::Orientation orientation, QWidget* parent);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::Orientation orientation_;
};

} // namespace nmw
