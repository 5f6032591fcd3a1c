/*
 * Shows one item at a time, with SetItem driving everything: it records the path, fills the two
 * links, asks LoadPreview for an image and leaves either the picture or the notice visible. The
 * loaded image stays in picture_ at its loaded size, so a resize rescales it through showPicture
 * without reading the file again. Clicks and resizes both arrive through eventFilter, which the
 * constructor installs on the labels.
 */
#include "ui/panels/item_preview.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "app/path_parts.h"
#include "app/platform/qt_text.h"
#include "items/ren_info.h"
#include "ui/gui_helper.h"
#include "ui/thumbnails/thumbnail_manager.h"

namespace nmw {

namespace {

QLabel* linkLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setCursor(Qt::PointingHandCursor);
    // Plain text keeps a file name that contains markup characters from being rendered as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont underlined = label->font();
    underlined.setUnderline(true);
    label->setFont(underlined);
    return label;
}

} // namespace

TfrmItemPreview::TfrmItemPreview(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TfrmItemPreview"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pnlTop = new QWidget(this);
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    auto* top = new QVBoxLayout(pnlTop);
    top->setContentsMargins(4, 4, 4, 4);
    top->setSpacing(2);
    lblFilename = linkLabel(pnlTop, "lblFilename");
    lblPath = linkLabel(pnlTop, "lblPath");
    lblNoPreview = new QLabel(QStringLiteral("No preview available"), pnlTop);
    lblNoPreview->setObjectName(QStringLiteral("lblNoPreview"));
    lblNoPreview->setCursor(Qt::PointingHandCursor);
    top->addWidget(lblFilename);
    top->addWidget(lblPath);
    top->addWidget(lblNoPreview);
    layout->addWidget(pnlTop);
    pnlClient = new QWidget(this);
    pnlClient->setObjectName(QStringLiteral("pnlClient"));
    auto* client = new QVBoxLayout(pnlClient);
    client->setContentsMargins(4, 0, 4, 4);
    imgPreview = new QLabel(pnlClient);
    imgPreview->setObjectName(QStringLiteral("imgPreview"));
    imgPreview->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The picture follows the panel's size: it must not hold the panel at its own size.
    imgPreview->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    imgPreview->setMinimumSize(1, 1);
    imgPreview->hide();
    client->addWidget(imgPreview, 1);
    layout->addWidget(pnlClient, 1);
    for (QLabel* label : {lblFilename, lblPath, lblNoPreview, imgPreview})
        label->installEventFilter(this);
    // Puts the panel in its empty state, links hidden and notice shown. It needs the labels above
    // to exist already.
    SetItem(nullptr);
}

std::optional<QImage> TfrmItemPreview::LoadPreview(const TRenInfo& item, QSize box)
{
    // A cached thumbnail as large as the panel is the quickest source; a smaller one is kept for
    // files that cannot be decoded here (videos, documents), since a picture decoded at the
    // panel's size is sharper.
    std::optional<QImage> cached;
    std::optional<QImage> picture;
    // Each source's failures only mean that it gave no picture.
    try {
        cached = TThumbnailManager::LoadFromDesktopCache(item.Filename);
        // Both sides must reach the box: for a 400 x 600 box a 512 x 341 thumbnail is too low, so
        // the file is decoded and the thumbnail is only held back as a fallback.
        if (cached && cached->width() >= box.width() && cached->height() >= box.height())
            return cached;
        picture = TThumbnailManager::LoadPicture(item, box);
    } catch (const std::exception&) {
    }
    if (picture && !picture->isNull())
        return picture;
    // An exception from LoadPicture leaves cached filled, so the small thumbnail is still used.
    if (cached && !cached->isNull())
        return cached;
    return std::nullopt;
}

void TfrmItemPreview::SetItem(const TRenInfo* item)
{
    // The test for an empty FileName matters because "" also stands for the cleared state: an item
    // with an empty path would otherwise match it and leave the links hidden.
    if (item != nullptr && item->Filename == FileName && !FileName.empty())
        return;
    if (item != nullptr) {
        FileName = item->Filename;
        lblFilename->setText(toQString(std::string(fileNamePart(item->Filename))));
        lblPath->setText(toQString(item->Path));
    } else {
        FileName.clear();
        lblFilename->clear();
        lblPath->clear();
    }
    // Empty links take no line: the notice then sits at the top.
    lblFilename->setVisible(item != nullptr);
    lblPath->setVisible(item != nullptr);
    if (item == nullptr) {
        ShowNoPreview();
        return;
    }
    // Counts attempts: a file that yields no picture adds one too.
    ++LoadCount;
    const qreal ratio = devicePixelRatioF();
    // The box is in device pixels, so a 300 x 200 area at ratio 2 asks for 600 x 400. A collapsed
    // panel still asks for at least 64 x 64.
    const QSize box = (pnlClient->contentsRect().size() * ratio).expandedTo(QSize(64, 64));
    if (std::optional<QImage> image = LoadPreview(*item, box)) {
        picture_ = std::move(*image);
        lblNoPreview->hide();
        imgPreview->show();
        // If the label has no area yet this draws nothing, and the label's next resize event draws
        // the picture from picture_.
        showPicture();
    } else {
        ShowNoPreview();
    }
}

void TfrmItemPreview::ShowNoPreview()
{
    // Dropping the image also makes later resize events return early in showPicture, so the
    // previous item's picture cannot come back.
    picture_ = QImage();
    imgPreview->clear();
    imgPreview->hide();
    lblNoPreview->show();
}

void TfrmItemPreview::showPicture()
{
    if (picture_.isNull())
        return;
    const qreal ratio = devicePixelRatioF();
    const QSize box = imgPreview->contentsRect().size() * ratio;
    if (box.isEmpty())
        return;
    // FitSize also enlarges: a 100 x 50 picture in a 400 x 400 box gives 400 x 200, which the next
    // test turns back into 100 x 50. Width alone decides, since both sides share one scale.
    QSize fitted = TThumbnailManager::FitSize(picture_.size(), box);
    // A small picture keeps its own size rather than growing blurred.
    if (fitted.width() > picture_.width())
        fitted = picture_.size();
    QPixmap pixmap = QPixmap::fromImage(
        picture_.scaled(fitted, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // The pixmap was scaled in device pixels; without its ratio the label would lay it out twice
    // as large on a screen with ratio 2.
    pixmap.setDevicePixelRatio(ratio);
    imgPreview->setPixmap(pixmap);
}

void TfrmItemPreview::lblFilenameClick()
{
    TAppGuiHelper::OpenLocalPath(FileName);
}

void TfrmItemPreview::lblPathClick()
{
    // The slash stays in the substring, so a file in the root hands on "/" rather than an empty
    // string. With no path shown there is no slash and nothing opens.
    const std::size_t slash = FileName.rfind('/');
    if (slash != std::string::npos)
        TAppGuiHelper::OpenLocalPath(
            std::string(pathWithoutTrailingSlashes(FileName.substr(0, slash + 1))));
}

bool TfrmItemPreview::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == lblFilename)
            lblFilenameClick();
        else if (watched == lblPath || watched == lblNoPreview)
            lblPathClick();
    } else if (watched == imgPreview && event->type() == QEvent::Resize) {
        showPicture();
    }
    // The event is passed on after handling, so the labels still process it themselves.
    return QWidget::eventFilter(watched, event);
}

} // namespace nmw
