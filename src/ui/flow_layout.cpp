/*
 * Lays items out left to right, folding onto further lines, or in equal columns once
 * setUniformColumns gives a limit above 0. The height query and the real placement both run
 * through arrange, so the height reported for a width matches the lines then placed at that width.
 * Empty items, such as those of hidden widgets, take neither room nor spacing. The layout owns the
 * items in items_ until takeAt hands one back.
 */
#include "ui/flow_layout.h"

#include <algorithm>

#include <QWidget>

namespace nmw {

TFlowLayout::TFlowLayout(QWidget* parent, int spacing) : QLayout(parent), spacing_(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

TFlowLayout::~TFlowLayout()
{
    // Deleting an item leaves its widget alone: that belongs to its parent widget.
    for (QLayoutItem* item : items_)
        delete item;
}

void TFlowLayout::addItem(QLayoutItem* item)
{
    items_.push_back(item);
}

int TFlowLayout::count() const
{
    return static_cast<int>(items_.size());
}

QLayoutItem* TFlowLayout::itemAt(int index) const
{
    return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)] : nullptr;
}

QLayoutItem* TFlowLayout::takeAt(int index)
{
    if (index < 0 || index >= count())
        return nullptr;
    QLayoutItem* item = items_[static_cast<std::size_t>(index)];
    // Leaving items_ ends the layout's ownership, so the destructor won't delete the item again;
    // the caller must.
    items_.erase(items_.begin() + index);
    return item;
}

Qt::Orientations TFlowLayout::expandingDirections() const
{
    return {};
}

bool TFlowLayout::hasHeightForWidth() const
{
    return true;
}

int TFlowLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

QSize TFlowLayout::widest() const
{
    QSize size;
    for (const QLayoutItem* item : items_)
        if (!item->isEmpty())
            size = size.expandedTo(item->sizeHint());
    return size;
}

QSize TFlowLayout::sizeHint() const
{
    const QMargins m = contentsMargins();
    if (maxColumns_ > 0) {
        const QSize cell = widest();
        int shown = 0;
        for (const QLayoutItem* item : items_)
            shown += item->isEmpty() ? 0 : 1;
        // At least 1, as the next line divides by it. With 5 shown and a limit of 3: 3 columns, (5
        // + 2) / 3 = 2 lines.
        const int columns = std::max(1, std::min(maxColumns_, shown));
        const int lines = (shown + columns - 1) / columns;
        return QSize(columns * cell.width() + (columns - 1) * spacing_ + m.left() + m.right(),
                     lines * cell.height() + std::max(0, lines - 1) * spacing_ + m.top() +
                         m.bottom());
    }
    int width = 0;
    int height = 0;
    int shown = 0;
    for (const QLayoutItem* item : items_) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        width += hint.width() + (shown++ > 0 ? spacing_ : 0);
        height = std::max(height, hint.height());
    }
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

QSize TFlowLayout::minimumSize() const
{
    const QMargins m = contentsMargins();
    return widest() + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void TFlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int TFlowLayout::arrange(const QRect& rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    const QMargins m = contentsMargins();
    if (maxColumns_ > 0) {
        const QSize cell = widest();
        // The last column needs no spacing after it, so one is added to the width: 100 wide, cells
        // of 30, spacing 5 gives 105 / 35 = 3.
        const int fit = (area.width() + spacing_) / std::max(1, cell.width() + spacing_);
        const int columns = std::clamp(fit, 1, maxColumns_);
        // Columns share the leftover width: at 110 each gets (110 - 10) / 3 = 33.
        const int width = (area.width() - (columns - 1) * spacing_) / columns;
        int n = 0;
        for (QLayoutItem* item : items_) {
            if (item->isEmpty())
                continue;
            const int column = n % columns;
            const int line = n / columns;
            if (apply)
                item->setGeometry(QRect(area.x() + column * (width + spacing_),
                                        area.y() + line * (cell.height() + spacing_), width,
                                        cell.height()));
            ++n;
        }
        const int lines = (n + columns - 1) / columns;
        return lines * cell.height() + std::max(0, lines - 1) * spacing_ + m.top() + m.bottom();
    }
    int x = area.x();
    int y = area.y();
    int lineHeight = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        // The first item of a line stays even when too wide, or it would leave an empty line
        // above. QRect::right() is x + width - 1, hence the + 1.
        if (x > area.x() && x + hint.width() > area.right() + 1) {
            x = area.x();
            y += lineHeight + spacing_;
            lineHeight = 0;
        }
        if (apply)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x += hint.width() + spacing_;
        lineHeight = std::max(lineHeight, hint.height());
    }
    // y already includes the top margin, so only the bottom one is added.
    return y + lineHeight - rect.y() + m.bottom();
}

} // namespace nmw
