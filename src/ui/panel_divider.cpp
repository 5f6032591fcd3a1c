#include "ui/panel_divider.h"

#include <QPainter>
#include <QSplitterHandle>

#include "ui/gui_helper.h"

namespace nmw {

namespace {

class TDividerHandle : public QSplitterHandle
{
public:
    using QSplitterHandle::QSplitterHandle;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        {
            QPainter painter(this);
            const QColor color = TAppGuiHelper::Theme().PanelDividerColor;
            // The colour is read at each painting: a change of the look needs no new handles.
            if (orientation() == Qt::Horizontal)
                painter.fillRect(QRect(width() / 2, 0, 1, height()), color);
            else
                painter.fillRect(QRect(0, height() / 2, width(), 1), color);
        }
        QSplitterHandle::paintEvent(event);
    }
};

} // namespace

QSplitterHandle* TDividerSplitter::createHandle()
{
    return new TDividerHandle(orientation(), this);
}

TDividerLine::TDividerLine(Qt::Orientation orientation, QWidget* parent)
    : QWidget(parent), orientation_(orientation)
{
    // As long as what it stands beside, and never what makes a row taller or wider.
    setSizePolicy(orientation == Qt::Vertical
                      ? QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum)
                      : QSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed));
}

QSize TDividerLine::sizeHint() const
{
    return {1, 1};
}

void TDividerLine::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.fillRect(rect(), TAppGuiHelper::Theme().PanelDividerColor);
}

} // namespace nmw
