#pragma once

// A row of buttons that folds onto further lines when it is narrower than the row needs, so a
// panel can be as narrow as its widest button instead of as wide as its longest translated row.

#include <vector>

#include <QLayout>

namespace nmw {

class TFlowLayout : public QLayout
{
public:
    explicit TFlowLayout(QWidget* parent = nullptr, int spacing = 1);
    ~TFlowLayout() override;

    // Lines up the items in columns of one width, at most so many, as many as fit.
    void setUniformColumns(int maxColumns) { maxColumns_ = maxColumns; }

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    // One line: every item side by side.
    QSize sizeHint() const override;
    // The widest item.
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Places the items (when apply) and returns the height the lines take.
    int arrange(const QRect& rect, bool apply) const;

    // The widest item's size hint.
    QSize widest() const;

    std::vector<QLayoutItem*> items_;
    int spacing_;
    int maxColumns_ = 0;
};

} // namespace nmw
