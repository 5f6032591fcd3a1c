#pragma once

// The item details panel: the file name, folder and type of the item under the grid's cursor, and
// a table of one group of its values (merged metadata, one embedded block, the CSV row, the file
// values or ExifTool's) with a filter, the tag that inserts the selected value, and a context
// menu that copies values or writes a changed value into the file through ExifTool.

#include <string>
#include <vector>

#include <QWidget>

#include "metadata/meta_data.h"
#include "tags/item_details.h"
#include "tags/tag_parser.h"
#include "ui/main/items_list_helper.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableWidget;
class QTimer;

namespace nmw {

class TRenInfo;

class TfrmItemDetails : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kFilterDelayMs = 200;

    explicit TfrmItemDetails(QWidget* parent = nullptr);

    // The item to show, or nullptr. The item shown already changes nothing (a written value is
    // shown by the change command itself). Not owned: the caller hands nullptr before the item
    // goes.
    void SetItem(TRenInfo* item);
    TRenInfo* Item() const { return item_; }

    // The group selected in cbGroup; nullptr when there is none.
    const TDetailsGroup* SelectedGroup() const;
    // Every value of the selected group, before the filter.
    const std::vector<TMetaKeyValue>& Values() const { return values_; }
    // Refills the table from the selected group (reading ExifTool's values when that group is
    // chosen and they were not read yet).
    void ShowGroup();
    void ApplyFilter();
    // Writes the current row's changed value through ExifTool (after asking for it).
    void mniChangeValueClick();

    QWidget* pnlFileInfoDetails = nullptr;
    QLabel* FileInfoFilename = nullptr;
    QLabel* FileInfoDirectory = nullptr;
    QLabel* FileInfoFiletype = nullptr;
    QLabel* Image2 = nullptr;
    QWidget* pnlFileInfoMetdata = nullptr;
    QLabel* lblGroup = nullptr;
    QComboBox* cbGroup = nullptr;
    QLabel* lblFilter = nullptr;
    QLineEdit* edtFilter = nullptr;
    QTableWidget* lstMetadata = nullptr;
    QWidget* pnlMsg = nullptr;
    QLabel* lblMsg = nullptr;
    QWidget* pnlTag = nullptr;
    QLineEdit* edtTag = nullptr;
    QPushButton* btnCopyTag = nullptr;
    QWidget* pnlExifTool = nullptr;
    QLabel* lblExifToolWebsite = nullptr;
    QLabel* lblExifToolDescription = nullptr;
    QTimer* FilterTimer = nullptr;
    QMenu* PopupList = nullptr;
    QAction* mniCopy = nullptr;
    QAction* mniCopyTag = nullptr;
    QAction* mniCopyTable = nullptr;
    QAction* mniChangeValue = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildForm();
    void clearDetails();
    void showItem();
    void fillGroups();
    void readExifToolValues();
    void lstMetadataSelectCell(int row);
    void popupListPopup();
    void copyTag();
    QString currentKey() const;
    bool exifToolGroupSelected() const;
    // Asks for the new value; false on Cancel.
    bool askValue(const QString& caption, const QString& prompt, QString& value);

    TRenInfo* item_ = nullptr;
    // The caption of the group the user last chose in cbGroup.
    QString chosenGroup_;
    std::vector<TDetailsGroup> groups_;
    std::vector<TMetaKeyValue> values_;
    // The filtered rows the table shows, in table order.
    std::vector<TMetaKeyValue> shown_;
    TTagParser tagParser_;
    TMimeIconCache icons_;
};

} // namespace nmw
