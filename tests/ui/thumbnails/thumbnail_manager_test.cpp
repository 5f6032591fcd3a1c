/*
 * Checks where TThumbnailManager gets a thumbnail from, how it fits and draws it, and how long it
 * keeps it. Most tests write a picture into a temporary folder, wrap it in an analysed item with
 * itemFor and ask a manager of their own for the thumbnail. Colours tell the sources apart: where
 * two compete, the picture itself is red and the embedded or cached one blue. An item's
 * ThumbnailId links it to its entry, and 0 means it has none. The cache folder is shared by all
 * tests of the class.
 */
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <sys/stat.h>

#include "items/ren_info.h"
#include "metadata/meta_data.h"
#include "metadata/thumbnail_hook.h"
#include "ui/thumbnails/thumbnail_manager.h"

namespace nmw {

namespace {

QString writePicture(const QTemporaryDir& dir, const QString& name, QSize size, QColor color,
                     const char* format = nullptr)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    const QString path = dir.filePath(name);
    // With a null format QImage chooses the encoder by the file's suffix; a name whose suffix
    // should not decide passes the format itself.
    if (!image.save(path, format))
        qWarning("could not write %s", qPrintable(path));
    return path;
}

std::unique_ptr<TRenInfo> itemFor(const QString& path)
{
    auto item = std::make_unique<TRenInfo>(path.toStdString(), true);
    item->AnalyzeFile(TAnalyzeSettings{});
    return item;
}

// PNG stores its numbers with the highest byte first. 60000 is 0x0000EA60 and becomes 00 00 EA 60:
// the shifts are 24, 16, 8 and 0, and the cast keeps the low byte of each result.
QByteArray bigEndian(quint32 value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>(value >> (24 - 8 * i));
    return bytes;
}

} // namespace

class TThumbnailManagerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        QVERIFY(cacheHome_.isValid());
        // Qt Test calls init before each test, so no lookup reaches the thumbnail cache of the
        // person running the tests.
        qputenv("XDG_CACHE_HOME", cacheHome_.path().toUtf8());
    }

    void fitsPicturesIntoTheBox_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("fitted");
        QTest::newRow("square") << QSize(300, 300) << QSize(100, 100);
        // The smaller of the two scales wins, also above 1: 150/40 is 3.75 and 100/20 is 5, so 40
        // x 20 grows to 150 x 75.
        QTest::newRow("enlarged") << QSize(40, 20) << QSize(150, 75);
        // The scale is 2.5 in this row and the next. 25 gives 62.5 and 27 gives 67.5; both halves
        // go to the even neighbour, 62 and 68, where ordinary rounding would make the first 63.
        QTest::newRow("half to even, down") << QSize(60, 25) << QSize(150, 62);
        QTest::newRow("half to even, up") << QSize(60, 27) << QSize(150, 68);
        // A picture with a side of 0 has no scale, so the result is an empty size instead of a
        // division by zero.
        QTest::newRow("empty") << QSize(0, 20) << QSize(0, 0);
    }
    void fitsPicturesIntoTheBox()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, fitted);
        QCOMPARE(TThumbnailManager::FitSize(picture, QSize(150, 100)), fitted);
    }

    void buildsFromThePicture_AndDrawsItCentred()
    {
        QTemporaryDir dir;
        auto item = itemFor(writePicture(dir, QStringLiteral("red.png"), {300, 300}, Qt::red));
        TThumbnailManager manager;
        const QImage* thumbnail = manager.GetThumbnail(*item);
        QVERIFY(thumbnail != nullptr);
        QCOMPARE(thumbnail->size(), QSize(100, 100));
        QVERIFY(item->ThumbnailId > 0);

        QImage cell(150, 100, QImage::Format_RGB32);
        cell.fill(Qt::white);
        QPainter painter(&cell);
        manager.DrawThumbnail(*item, painter, QRect(0, 0, 150, 100));
        painter.end();
        // The 100 wide thumbnail leaves 50 of the cell's 150 pixels, 25 on each side. Red
        // therefore runs from x 25 to x 124, and the pixels just beyond still show the white cell.
        QCOMPARE(QColor(cell.pixel(24, 50)), QColor(Qt::white));
        QCOMPARE(QColor(cell.pixel(25, 50)), QColor(Qt::red));
        QCOMPARE(QColor(cell.pixel(124, 50)), QColor(Qt::red));
        QCOMPARE(QColor(cell.pixel(125, 50)), QColor(Qt::white));
    }

    void keepsAFailedBuild_UntilTheItemIsRemoved()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("late.png"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("no picture yet");
        file.close();
        auto item = itemFor(path);
        TThumbnailManager manager;
        QVERIFY(manager.GetThumbnail(*item) == nullptr);
        const std::int32_t id = item->ThumbnailId;
        // A failed build gets an id too; that is how the manager knows on the next call that it
        // has already tried.
        QVERIFY(id > 0);

        // The file is now a good picture, so a null result below can only come from the remembered
        // failure, and the unchanged id shows that no new entry was made.
        writePicture(dir, QStringLiteral("late.png"), {20, 20}, Qt::blue);
        QVERIFY(manager.GetThumbnail(*item) == nullptr);
        QCOMPARE(item->ThumbnailId, id);

        manager.RemoveThumbnail(item.get());
        QCOMPARE(item->ThumbnailId, 0);
        manager.RemoveThumbnail(item.get()); // nothing to remove
        manager.RemoveThumbnail(nullptr);
        // With the id back at 0 the manager builds anew, and this time it reads the blue picture.
        QVERIFY(manager.GetThumbnail(*item) != nullptr);
        QVERIFY(item->ThumbnailId > id); // ids are never reused
    }

    void refusesAPictureTooLargeToDecode()
    {
        // A PNG whose header declares 60000 x 60000 pixels: 14 GB once decoded.
        QTemporaryDir dir;
        // The lengths are passed because these are bytes, not text: the five header bytes further
        // down contain zeros, at which a plain C string would end.
        QByteArray png("\x89PNG\r\n\x1a\n", 8);
        const QByteArray header = QByteArray("IHDR") + bigEndian(60000) + bigEndian(60000) +
                                  QByteArray("\x08\x02\0\0\0", 5);
        // A chunk's length counts its data without the type name: two sides of 4 bytes and 5 more
        // bytes make 13.
        png += bigEndian(13) + header + bigEndian(0);
        png += bigEndian(0) + QByteArray("IEND") + bigEndian(0);
        const QString path = dir.filePath(QStringLiteral("bomb.png"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(png);
        file.close();
        auto item = itemFor(path);
        // Asks the loader directly first, then the manager, which must turn the refusal into a
        // null thumbnail.
        QVERIFY(!TThumbnailManager::LoadPicture(*item, {150, 100}));
        TThumbnailManager manager;
        QVERIFY(manager.GetThumbnail(*item) == nullptr);
    }

    void decodesRawExtensionsAsTiff()
    {
        QTemporaryDir dir;
        // The format is named so that the bytes are certainly TIFF; the copy below changes only
        // the extension.
        const QString tiff =
            writePicture(dir, QStringLiteral("raw.tiff"), {64, 32}, Qt::green, "tiff");
        const QString nef = dir.filePath(QStringLiteral("raw.nef"));
        QVERIFY(QFile::copy(tiff, nef));
        auto item = itemFor(nef);
        QVERIFY(item->IsImage);
        TThumbnailManager manager;
        const QImage* thumbnail = manager.GetThumbnail(*item);
        QVERIFY(thumbnail != nullptr);
        // 150/64 is about 2.34 and 100/32 about 3.13, so the width decides and the height becomes
        // 75.
        QCOMPARE(thumbnail->size(), QSize(150, 75));
    }

    void prefersTheEmbeddedThumbnail_ToThePicture()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
            QSKIP("exiftool is not installed");
        QTemporaryDir dir;
        const QString photo = writePicture(dir, QStringLiteral("photo.jpg"), {400, 300}, Qt::red);
        const QString small = writePicture(dir, QStringLiteral("small.jpg"), {160, 120}, Qt::blue);
        QProcess exifTool;
        // "<=" makes exiftool read the tag's value from a file, here the small blue picture.
        // Without -overwrite_original it would leave a backup copy beside the photo.
        exifTool.start(QStringLiteral("exiftool"),
                       {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                        QStringLiteral("-ThumbnailImage<=") + small, photo});
        QVERIFY(exifTool.waitForFinished(30000));
        QCOMPARE(exifTool.exitCode(), 0);
        auto item = itemFor(photo);
        QVERIFY(item->MetaFile()->HasThumbnail());
        TThumbnailManager manager;
        const QImage* thumbnail = manager.GetThumbnail(*item);
        QVERIFY(thumbnail != nullptr);
        // Both pictures are 4:3 and fit as 133 x 100, so the size cannot tell which one was used;
        // only the colour below does.
        QCOMPARE(thumbnail->size(), QSize(133, 100));
        const QColor centre(thumbnail->pixel(66, 50));
        // JPEG is lossy, so the blue is tested with limits and not for equality.
        QVERIFY2(centre.blue() > 200 && centre.red() < 50, qPrintable(centre.name()));
    }

    void prefersTheDesktopCache_WhenItIsCurrent()
    {
        QTemporaryDir dir;
        const QString path = writePicture(dir, QStringLiteral("photo.png"), {40, 40}, Qt::red);
        struct stat status
        {
        };
        QCOMPARE(::stat(path.toLocal8Bit().constData(), &status), 0);
        // The desktop's shared cache names a thumbnail after the MD5 of the file's URL in hex. The
        // URL must be in its encoded form, or the name would differ for paths with spaces or
        // accents.
        const QByteArray md5 =
            QCryptographicHash::hash(QUrl::fromLocalFile(path).toEncoded(), QCryptographicHash::Md5)
                .toHex();
        const QString folder = cacheHome_.path() + QStringLiteral("/thumbnails/large");
        QVERIFY(QDir().mkpath(folder));
        const auto writeCached = [&](qint64 mtime) {
            QImage cached(256, 256, QImage::Format_RGB32);
            cached.fill(Qt::blue);
            // The modification time in the PNG's text, in whole seconds, is what ties a cached
            // picture to one state of the file.
            cached.setText(QStringLiteral("Thumb::MTime"), QString::number(mtime));
            QVERIFY(cached.save(folder + QLatin1Char('/') + QString::fromLatin1(md5) +
                                QStringLiteral(".png")));
        };

        writeCached(status.st_mtime);
        auto item = itemFor(path);
        TThumbnailManager manager;
        const QImage* current = manager.GetThumbnail(*item);
        QVERIFY(current != nullptr);
        QCOMPARE(QColor(current->pixel(50, 50)), QColor(Qt::blue));

        // A cached picture of an older state of the file is not used.
        writeCached(status.st_mtime - 100);
        // The manager would otherwise return the blue thumbnail it already holds and never look at
        // the changed cache file.
        manager.RemoveThumbnail(item.get());
        const QImage* stale = manager.GetThumbnail(*item);
        QVERIFY(stale != nullptr);
        QCOMPARE(QColor(stale->pixel(50, 50)), QColor(Qt::red));
    }

    void itemsLeavingAListLoseTheirThumbnail()
    {
        QTemporaryDir dir;
        auto item = itemFor(writePicture(dir, QStringLiteral("x.png"), {10, 10}, Qt::red));
        // The hook below is given only the item, not a manager, so the thumbnail has to be in the
        // shared instance and not in a local one.
        QVERIFY(TThumbnailManager::Instance().GetThumbnail(*item) != nullptr);
        QVERIFY(item->ThumbnailId > 0);
        RemoveThumbnail(*item); // the core's hook
        QCOMPARE(item->ThumbnailId, 0);
    }

private:
    QTemporaryDir cacheHome_;
};

} // namespace nmw

QTEST_MAIN(nmw::TThumbnailManagerTest)
#include "thumbnail_manager_test.moc"
