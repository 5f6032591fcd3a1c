/*
 * Lays controls out left to right in groups and, once folding is allowed, breaks the row between
 * groups into several lines. lines() decides which shown entries share a line, and arrange() turns
 * those lines into widths and positions. Both heightForWidth() and setGeometry() run arrange(), so
 * the height asked for and the height used come from the same arithmetic. An entry whose item
 * reports itself empty, as that of a hidden widget does, takes neither width nor gap.
 */
#include "ui/folding_row_layout.h"

#include <algorithm>

#include <QStyle>
#include <QWidget>

namespace nmw {

namespace {

// The spacing of a row without one of its own: the style's, as a box layout takes it.
constexpr int kFallbackGap = 6;

} // namespace

TFoldingRowLayout::TFoldingRowLayout(QWidget* parent) : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
}

TFoldingRowLayout::~TFoldingRowLayout()
{
    // QLayout leaves its items to the subclass. Deleting a QWidgetItem does not delete the widget,
    // which belongs to its parent widget.
    for (const TEntry& entry : entries_)
        delete entry.item;
}

void TFoldingRowLayout::startGroup()
{
    // The number moves on only when the last entry is in the current group, so a repeated call, or
    // one on an empty row, makes no empty group.
    if (!entries_.empty() && entries_.back().group == group_)
        ++group_;
}

void TFoldingRowLayout::addWidget(QWidget* widget, int stretch)
{
    // A layout that creates the item itself must also make the widget a child of the layout's
    // parent widget, which this call does.
    addChildWidget(widget);
    entries_.push_back({new QWidgetItem(widget), group_, stretch});
    invalidate();
}

void TFoldingRowLayout::addItem(QLayoutItem* item)
{
    entries_.push_back({item, group_, 0});
    invalidate();
}

int TFoldingRowLayout::count() const
{
    return static_cast<int>(entries_.size());
}

QLayoutItem* TFoldingRowLayout::itemAt(int index) const
{
    return index >= 0 && index < count() ? entries_[static_cast<std::size_t>(index)].item : nullptr;
}

QLayoutItem* TFoldingRowLayout::takeAt(int index)
{
    if (index < 0 || index >= count())
        return nullptr;
    // The item leaves the row without being deleted: from here on the caller owns it.
    QLayoutItem* item = entries_[static_cast<std::size_t>(index)].item;
    entries_.erase(entries_.begin() + index);
    invalidate();
    return item;
}

void TFoldingRowLayout::setFolding(bool folding)
{
    // Without this return, setting the same value again would ask for a new layout pass each time.
    if (folding_ == folding)
        return;
    folding_ = folding;
    invalidate();
}

// The distance between neighbours on a line and also between two lines. A style may answer -1 for
// the metric, hence the fallback.
int TFoldingRowLayout::gap() const
{
    if (spacing() >= 0)
        return spacing();
    const QWidget* parent = parentWidget();
    const int styled =
        parent != nullptr
            ? parent->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, parent)
            : -1;
    return styled >= 0 ? styled : kFallbackGap;
}

Qt::Orientations TFoldingRowLayout::expandingDirections() const
{
    for (const TEntry& entry : entries_)
        if (entry.stretch > 0 && !entry.item->isEmpty())
            return Qt::Horizontal;
    return {};
}

bool TFoldingRowLayout::hasHeightForWidth() const
{
    return folding_;
}

int TFoldingRowLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

// The member pointer lets the least size and the hint share one sum. Widths of 40, 60 and 50 with
// a gap of 6 give 150 + 2 * 6 = 162 plus the margins; an empty row counts no gap, not -1.
QSize TFoldingRowLayout::oneLine(QSize (QLayoutItem::*size)() const) const
{
    int width = 0;
    int height = 0;
    int shown = 0;
    for (const TEntry& entry : entries_) {
        if (entry.item->isEmpty())
            continue;
        const QSize item = (entry.item->*size)();
        width += item.width();
        height = std::max(height, item.height());
        ++shown;
    }
    const QMargins m = contentsMargins();
    return {width + std::max(0, shown - 1) * gap() + m.left() + m.right(),
            height + m.top() + m.bottom()};
}

int TFoldingRowLayout::oneLineMinimumWidth() const
{
    return oneLine(&QLayoutItem::minimumSize).width();
}

QSize TFoldingRowLayout::minimumSize() const
{
    const QSize line = oneLine(&QLayoutItem::minimumSize);
    if (!folding_)
        return line;
    // The widest group.
    int widest = 0;
    // No entry has group -1, so the first shown one always opens a group. Gaps count only inside a
    // group, since a line may break between groups.
    int group = -1;
    int width = 0;
    for (const TEntry& entry : entries_) {
        if (entry.item->isEmpty())
            continue;
        if (entry.group != group) {
            widest = std::max(widest, width);
            group = entry.group;
            width = 0;
        } else {
            width += gap();
        }
        width += entry.item->minimumSize().width();
    }
    widest = std::max(widest, width);
    const QMargins m = contentsMargins();
    // The height is that of a single line even while folding; the height of several lines comes
    // from heightForWidth().
    return {widest + m.left() + m.right(), line.height()};
}

QSize TFoldingRowLayout::sizeHint() const
{
    return oneLine(&QLayoutItem::sizeHint);
}

// The pointers lead into entries_, so the result must not outlive a change of the row.
std::vector<std::vector<const TFoldingRowLayout::TEntry*>> TFoldingRowLayout::lines(int width) const
{
    // The shown entries in their groups, each group with its least width.
    struct TGroup
    {
        std::vector<const TEntry*> entries;
        int width = 0;
    };
    std::vector<TGroup> groups;
    for (const TEntry& entry : entries_) {
        if (entry.item->isEmpty())
            continue;
        if (groups.empty() || groups.back().entries.front()->group != entry.group)
            groups.emplace_back();
        TGroup& group = groups.back();
        group.width += (group.entries.empty() ? 0 : gap()) + entry.item->minimumSize().width();
        group.entries.push_back(&entry);
    }
    std::vector<std::vector<const TEntry*>> result;
    int used = 0;
    for (const TGroup& group : groups) {
        // With a width of 200 and a gap of 6, groups of 90 and 80 share a line (176), and one of
        // 50 would reach 232 and opens the next. A group wider than the row still gets a line, as
        // the first on it is not measured.
        const bool fits = result.empty() || used + gap() + group.width <= width;
        if (result.empty() || (folding_ && !fits)) {
            result.emplace_back();
            used = group.width;
        } else {
            used += gap() + group.width;
        }
        result.back().insert(result.back().end(), group.entries.begin(), group.entries.end());
    }
    return result;
}

int TFoldingRowLayout::lineCount() const
{
    // Reads the rectangle of the last setGeometry(), so the count means something only once the
    // row has been laid out. It is 0 when no control is shown.
    const QRect inner = geometry().marginsRemoved(contentsMargins());
    return static_cast<int>(lines(inner.width()).size());
}

int TFoldingRowLayout::arrange(const QRect& rect, bool apply) const
{
    const QRect inner = rect.marginsRemoved(contentsMargins());
    int y = inner.y();
    bool first = true;
    for (const std::vector<const TEntry*>& line : lines(inner.width())) {
        if (!first)
            y += gap();
        first = false;
        // Every control its least width, then towards its hint as far as the line has room,
        // then what is left to the stretching ones.
        int least = 0;
        int hinted = 0;
        int stretch = 0;
        int height = 0;
        for (const TEntry* entry : line) {
            least += entry->item->minimumSize().width();
            hinted += entry->item->sizeHint().width();
            stretch += entry->stretch;
            height = std::max(height, entry->item->sizeHint().height());
        }
        const int room = inner.width() - gap() * static_cast<int>(line.size() - 1);
        // Least widths 40 and 60 with hints 100 and 80 in a room of 140 leave 40 to share: the
        // first gets 40 * 60 / 80 = 30, the last the other 10. With less room than the least
        // widths nothing is shared and the line runs past the edge.
        const int towardsHint = std::clamp(room - least, 0, hinted - least);
        int beyondHint = std::max(0, room - hinted);
        int x = inner.x();
        int handedOut = 0;
        int stretchLeft = stretch;
        for (const TEntry* entry : line) {
            const QSize minimum = entry->item->minimumSize();
            const QSize hint = entry->item->sizeHint();
            int width = minimum.width();
            if (hinted > least) {
                // The share of this control, the last one taking the rounding.
                const int share = hint.width() - minimum.width();
                const int given = entry == line.back()
                                      ? towardsHint - handedOut
                                      : static_cast<int>(static_cast<long long>(towardsHint) *
                                                         share / (hinted - least));
                handedOut += given;
                width += given;
            }
            if (entry->stretch > 0 && stretchLeft > 0) {
                // Dividing by the stretch still to come loses no pixel: 20 over stretches 1 and 2
                // gives 20 * 1 / 3 = 6, then 14 * 2 / 2 = 14.
                const int more = beyondHint * entry->stretch / stretchLeft;
                beyondHint -= more;
                stretchLeft -= entry->stretch;
                width += more;
            }
            // Width cut off by the maximum is not given to other controls; the next one simply
            // moves up to the left.
            width = std::min(width, entry->item->maximumSize().width());
            const int h = std::clamp(height, minimum.height(), entry->item->maximumSize().height());
            if (apply)
                entry->item->setGeometry(QRect(x, y + (height - h) / 2, width, h));
            x += width + gap();
        }
        y += height;
    }
    const QMargins m = contentsMargins();
    return y - inner.y() + m.top() + m.bottom();
}

void TFoldingRowLayout::setGeometry(const QRect& rect)
{
    // The base class keeps the rectangle that geometry() returns and lineCount() reads.
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

} // namespace nmw
