#pragma once

// A row of controls in groups (a caption with its box, a box with its buttons) that stays on one
// line while the line has the room for every group, and that, once allowed to fold, puts a group
// that does not fit onto a further line instead of squeezing the captions. A group never breaks.
// Folding is the owner's last resort: until it allows it, the row's least width is that of the
// whole line, so a window makes room for it first.

#include <vector>

#include <QLayout>

namespace nmw {

class TFoldingRowLayout : public QLayout
{
public:
    explicit TFoldingRowLayout(QWidget* parent = nullptr);
    ~TFoldingRowLayout() override;

    // The controls added from now on form a new group; a line may break before it.
    void startGroup();
    // A control of the current group; the line's room beyond every control's hint goes to the
    // controls with a stretch, by their stretch.
    void addWidget(QWidget* widget, int stretch = 0);

    // While folding, the least width is the widest group's, and groups that do not fit the line
    // go onto further lines.
    void setFolding(bool folding);
    bool folding() const { return folding_; }
    // The least width of every shown control on one line, margins included.
    int oneLineMinimumWidth() const;
    // How many lines the row takes at its current width.
    int lineCount() const;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    struct TEntry
    {
        QLayoutItem* item;
        int group;
        int stretch;
    };
    // The shown entries by line, for a row of the given inner width.
    std::vector<std::vector<const TEntry*>> lines(int width) const;
    // Every shown control side by side, each of the given size (its least or its hint), with
    // the gaps and margins.
    QSize oneLine(QSize (QLayoutItem::*size)() const) const;
    // Places the lines (when apply) and returns the height they take, margins included.
    int arrange(const QRect& rect, bool apply) const;
    int gap() const;

    std::vector<TEntry> entries_;
    int group_ = 0;
    bool folding_ = false;
};

} // namespace nmw
