#pragma once

// The preview panel: a large picture of the grid's current item under its file name and folder,
// which open the file and the folder. The picture comes from the desktop's thumbnail cache or
// from the picture decoded at the panel's size; other files show "No preview available".

#include <optional>
#include <string>

#include <QImage>
#include <QWidget>

class QLabel;

namespace nmw {

class TRenInfo;

class TfrmItemPreview : public QWidget
{
    Q_OBJECT

public:
    explicit TfrmItemPreview(QWidget* parent = nullptr);

    // Shows the item, or nothing. An item with the path shown already keeps its picture: the
    // picture is loaded once per change of path.
    void SetItem(const TRenInfo* item);
    // The picture for the file fitted into box, or nothing when no source has one.
    static std::optional<QImage> LoadPreview(const TRenInfo& item, QSize box);

    // The full path shown; "" when none.
    std::string FileName;
    // How many pictures were loaded (each change of path loads once).
    int LoadCount = 0;

    QWidget* pnlTop = nullptr;
    QLabel* lblFilename = nullptr;
    QLabel* lblPath = nullptr;
    QLabel* lblNoPreview = nullptr;
    QWidget* pnlClient = nullptr;
    QLabel* imgPreview = nullptr;

    void lblFilenameClick();
    void lblPathClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowNoPreview();
    // The picture scaled into the panel's client area, keeping its proportions.
    void showPicture();

    QImage picture_;
};

} // namespace nmw
