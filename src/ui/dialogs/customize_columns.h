#pragma once

// The "Columns" dialog: the columns that can be added on the left, the grid's columns on the
// right, in their order and with their widths. OK rewrites the caller's column list; Cancel
// leaves it as it was.

#include <deque>

#include <QDialog>

#include "app/columns.h"

class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace nmw {

class TCustomizeCols : public QDialog
{
    Q_OBJECT

public:
    // filesMode: the grid shows files (folders have neither Extension, Size nor metadata).
    TCustomizeCols(QWidget* parent, TColumnList& columns, bool filesMode);

    QListWidget* lstUnselected = nullptr;
    QListWidget* lstColumns = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnRemove = nullptr;
    QPushButton* btnRemoveAll = nullptr;
    QPushButton* btnDefault = nullptr;
    QPushButton* btnTop = nullptr;
    QPushButton* btnUp = nullptr;
    QPushButton* btnDown = nullptr;
    QPushButton* btnBottom = nullptr;
    QLineEdit* edtColumnWidth = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

    // The column an item of either list stands for.
    const TColumn& ColumnOf(const QListWidgetItem& item) const;

public Q_SLOTS:
    void accept() override;
    void done(int result) override;

private:
    void fill();
    // Both lists wide enough for the program's own column captions.
    void fitCaptions();
    QListWidgetItem* addItem(QListWidget& list, TColumn column);
    int findColumnItem(const QListWidget& list, std::uint8_t type, const std::string& field) const;
    void moveItem(int index, QListWidget& from, QListWidget& to);
    void moveSelected(QListWidget& from, QListWidget& to);
    void moveSelection(QPushButton* button);
    void removeAll();
    void setDefaults();
    void selectionChanged();
    void widthEdited();
    TColumn& columnOf(const QListWidgetItem& item);

    TColumnList& columns_;
    bool filesMode_;
    // The columns the list items stand for; an item holds its index here.
    std::deque<TColumn> store_;
};

} // namespace nmw
