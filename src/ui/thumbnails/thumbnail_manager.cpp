/*
 * Finds or decodes pictures for items and keeps the fitted results in memory. GetThumbnail is the
 * way in for drawing: an item without a number gets one, Build tries the sources in turn, and the
 * result is stored under that number until RemoveThumbnail erases it. The static loaders keep no
 * state of their own, and they share decode, which checks the declared size before reading any
 * pixels. FitSize supplies the proportions both for decoding and for the final scaling.
 */
#include "ui/thumbnails/thumbnail_manager.h"

#include <cmath>
#include <set>

#include <sys/stat.h>

#include <QBuffer>
#include <QByteArray>
#include <QCryptographicHash>
#include <QImageReader>
#include <QPainter>
#include <QStandardPaths>
#include <QUrl>

#include "app/platform/file_store.h"
#include "items/ren_info.h"
#include "metadata/meta_data.h"
#include "metadata/thumbnail_hook.h"

namespace nmw {

namespace {

// TIFF-based raw formats, which the TIFF decoder opens.
const std::set<std::string>& rawExtensions()
{
    // Entries are in lower case with their dot, the form in which LoadPicture compares
    // LowerCaseExt.
    static const std::set<std::string> extensions{".nef", ".dng", ".cr2", ".3fr", ".arw", ".srf",
                                                  ".sr2", ".pef", ".dcr", ".kdc", ".erf", ".nrw",
                                                  ".fff", ".srw", ".orf", ".rw2", ".rwl"};
    return extensions;
}

// Decodes what reader offers at the fitted size, or nothing when the picture is larger than the
// allocation limit allows or cannot be decoded.
std::optional<QImage> decode(QImageReader& reader, QSize box)
{
    const QSize size = reader.size();
    if (size.isValid()) {
        // Widening the first factor keeps the product in 64 bits; 60000 x 60000 would already
        // overflow an int. The declared full size counts even if the decoder could scale: 8192 x
        // 8192 x 4 is exactly 256 MB and passes, anything larger is refused.
        const qint64 bytes = qint64(size.width()) * size.height() * 4;
        if (bytes > qint64(kThumbnailAllocationLimitMb) * 1024 * 1024)
            return std::nullopt;
        // Decoders that can scale while decoding (JPEG) never hold the full picture.
        if (reader.supportsOption(QImageIOHandler::ScaledSize)) {
            // Callers that want the stored size pass {}, a QSize of -1 x -1. That makes fitted
            // negative and therefore empty, so no scaling is requested. A picture smaller than the
            // box is not enlarged here either.
            const QSize fitted = TThumbnailManager::FitSize(size, box);
            if (!fitted.isEmpty() && fitted.width() < size.width())
                reader.setScaledSize(fitted);
        }
    }
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return std::nullopt;
    return image;
}

// The modification time a cached thumbnail records. Qt splits PNG text into key and value at the
// first colon, so the key "Thumb::MTime" arrives as "Thumb" with the text "MTime: <seconds>".
QString recordedModificationTime(const QImageReader& reader)
{
    const QString direct = reader.text(QStringLiteral("Thumb::MTime"));
    if (!direct.isEmpty())
        return direct;
    // For example ":MTime: 1700000000" loses its colon and prefix and is trimmed to "1700000000".
    // Text of another form gives an empty string, which equals no file time.
    QString split = reader.text(QStringLiteral("Thumb"));
    if (split.startsWith(QLatin1Char(':')))
        split.remove(0, 1);
    const QString prefix = QStringLiteral("MTime:");
    return split.startsWith(prefix) ? split.mid(prefix.size()).trimmed() : QString();
}

} // namespace

TThumbnailManager::TThumbnailManager()
{
    // The limit is a static setting of QImageReader, so it applies to the whole process and not
    // just to this class.
    QImageReader::setAllocationLimit(kThumbnailAllocationLimitMb);
}

TThumbnailManager& TThumbnailManager::Instance()
{
    static TThumbnailManager manager;
    // A second static registers the handler once, after manager has been constructed. Managers
    // created directly do not register it.
    static const bool hooked = [] {
        setRemoveThumbnailHandler([](TRenInfo& item) { Instance().RemoveThumbnail(&item); });
        return true;
    }();
    (void)hooked;
    return manager;
}

QSize TThumbnailManager::FitSize(QSize picture, QSize box)
{
    const int w = picture.width();
    const int h = picture.height();
    if (w <= 0 || h <= 0)
        return {0, 0};
    // The smaller ratio wins so that both sides fit: 4000 x 3000 in 150 x 100 scales by 1/30 to
    // 133 x 100. A very flat picture can round to nothing: 10000 x 10 becomes 150 x 0, hence the
    // isEmpty checks in the callers.
    const double scale = std::min(double(box.width()) / w, double(box.height()) / h);
    // nearbyint rounds halves to even in the default rounding mode.
    return {static_cast<int>(std::nearbyint(w * scale)),
            static_cast<int>(std::nearbyint(h * scale))};
}

std::optional<QImage> TThumbnailManager::LoadFromDesktopCache(const std::string& fileName)
{
    // The freedesktop thumbnail cache: files named by the MD5 of the file's URI, each recording
    // the modification time of the file it shows.
    const QByteArray uri = QUrl::fromLocalFile(QString::fromStdString(fileName)).toEncoded();
    // The hash covers the encoded URI byte for byte, so a different escaping of the same path
    // would name another thumbnail.
    const QString name =
        QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex()) +
        QStringLiteral(".png");
    struct stat status
    {
    };
    if (::stat(fileName.c_str(), &status) != 0)
        return std::nullopt;
    const auto seconds = static_cast<qint64>(status.st_mtime);
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                          QStringLiteral("/thumbnails/");
    // The first usable entry wins, so a "large" thumbnail is taken even when a bigger one exists.
    for (const char* size : {"large", "x-large", "xx-large", "normal"}) {
        const QString path = cache + QLatin1String(size) + QLatin1Char('/') + name;
        if (!fileExists(path.toStdString()))
            continue;
        QImageReader reader(path, "png");
        // A different time means the file changed after the thumbnail was made. The next size is
        // then tried, as it is when decoding fails.
        if (recordedModificationTime(reader) != QString::number(seconds))
            continue;
        if (auto image = decode(reader, {}))
            return image;
    }
    return std::nullopt;
}

std::optional<QImage> TThumbnailManager::LoadEmbedded(const TRenInfo& item)
{
    const TMetaData* reader = item.MetaFile();
    if (reader == nullptr || !reader->HasThumbnail())
        return std::nullopt;
    const auto bytes = reader->GetThumbnailStream(item.MetaFilename());
    if (!bytes)
        return std::nullopt;
    QByteArray data(reinterpret_cast<const char*>(bytes->data()),
                    static_cast<qsizetype>(bytes->size()));
    // QBuffer reads from data without copying it, so data has to outlive both the buffer and the
    // reader.
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader imageReader(&buffer);
    return decode(imageReader, {});
}

std::optional<QImage> TThumbnailManager::LoadPicture(const TRenInfo& item, QSize box)
{
    // LowerCaseExt includes the dot; requiring two characters leaves a non-empty format name for
    // substr(1) below.
    if (!item.IsImage || item.LowerCaseExt.size() < 2 || !fileExists(item.Filename))
        return std::nullopt;
    QImageReader reader(QString::fromStdString(item.Filename));
    if (rawExtensions().contains(item.LowerCaseExt)) {
        // Raw extensions are not looked up among Qt's format names, so the decoder is named
        // outright.
        reader.setFormat("tiff");
    } else {
        const QByteArray format = QByteArray::fromStdString(item.LowerCaseExt.substr(1));
        // The format is only checked here, not set on the reader, which picks the decoder itself.
        if (!QImageReader::supportedImageFormats().contains(format))
            return std::nullopt;
    }
    return decode(reader, box);
}

std::optional<QImage> TThumbnailManager::Build(const TRenInfo& item) const
{
    const QSize box(BoxWidth, BoxHeight);
    std::optional<QImage> picture;
    // Each source's failures only mean that it gave no picture.
    try {
        picture = LoadFromDesktopCache(item.Filename);
        if (!picture)
            picture = LoadEmbedded(item);
        if (!picture)
            picture = LoadPicture(item, box);
    } catch (const std::exception&) {
    }
    if (!picture)
        return std::nullopt;
    const QSize fitted = FitSize(picture->size(), box);
    // A picture that rounds to zero width or height is recorded as a null image rather than
    // nullopt, so GetThumbnail returns a pointer to an image that draws nothing.
    if (fitted.isEmpty())
        return QImage();
    return picture->scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

const QImage* TThumbnailManager::GetThumbnail(TRenInfo& item)
{
    // 0 marks an item without a thumbnail. The result is stored even when it is nullopt, and the
    // number then keeps later calls from building again.
    if (item.ThumbnailId == 0) {
        const std::int32_t id = nextId_++;
        item.ThumbnailId = id;
        cache_[id] = Build(item);
    }
    const auto it = cache_.find(item.ThumbnailId);
    if (it == cache_.end() || !it->second)
        return nullptr;
    // Elements of an unordered_map stay in place when it grows, so this pointer holds until the
    // entry is erased.
    return &*it->second;
}

void TThumbnailManager::DrawThumbnail(TRenInfo& item, QPainter& painter, const QRect& rect)
{
    const QImage* image = GetThumbnail(item);
    if (image == nullptr)
        return;
    painter.drawImage(QPoint(rect.left() + (rect.width() - image->width()) / 2,
                             rect.top() + (rect.height() - image->height()) / 2),
                      *image);
}

void TThumbnailManager::RemoveThumbnail(TRenInfo* item)
{
    if (item == nullptr || item->ThumbnailId <= 0)
        return;
    cache_.erase(item->ThumbnailId);
    // Back at 0, the item is built afresh on its next drawing, under a new number because nextId_
    // only increases.
    item->ThumbnailId = 0;
}

} // namespace nmw
