// The preview panel: the picture of a PNG, "No preview available" for a text file one line below
// the folder link or at the top without an item, and one load per change of path.

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QtTest>

#include "items/ren_info.h"
#include "ui/panels/item_preview.h"
#include "ui/support/ui_test_env.h"

namespace nmw {

class TItemPreviewTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::TUiTestEnv> env_;
    std::unique_ptr<TfrmItemPreview> frame_;

    TfrmItemPreview& shownFrame()
    {
        frame_ = std::make_unique<TfrmItemPreview>();
        frame_->resize(320, 480);
        frame_->show();
        if (!QTest::qWaitForWindowExposed(frame_.get()))
            qFatal("frame not exposed");
        return *frame_;
    }

    QString makePng(const QString& name, QSize size)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(0x20, 0x80, 0xE0));
        const QString path = env_->makeFile(name, QByteArray());
        if (!image.save(path, "PNG"))
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

private Q_SLOTS:
    void init() { env_ = std::make_unique<test::TUiTestEnv>(); }
    void cleanup()
    {
        frame_.reset();
        env_.reset();
    }

    void showsThePictureOfAnImageOncePerPath()
    {
        TfrmItemPreview& frame = shownFrame();
        const QString png = makePng(QStringLiteral("wide.png"), QSize(1600, 800));
        TRenInfo item(test::LocalPath(png), true);
        frame.SetItem(&item);
        QCOMPARE(frame.LoadCount, 1);
        QVERIFY(frame.imgPreview->isVisible());
        QVERIFY(!frame.lblNoPreview->isVisible());
        QCOMPARE(frame.lblFilename->text(), QStringLiteral("wide.png"));
        QCOMPARE(frame.lblPath->text(), env_->filesFolder() + QLatin1Char('/'));
        // Fitted into the panel, keeping its proportions.
        const QPixmap picture = frame.imgPreview->pixmap();
        QVERIFY(!picture.isNull());
        QVERIFY(picture.width() <= frame.imgPreview->width() * picture.devicePixelRatio());
        QVERIFY(qAbs(picture.width() - picture.height() * 2) <= 2);
        QCOMPARE(picture.toImage().pixelColor(picture.width() / 2, picture.height() / 2),
                 QColor(0x20, 0x80, 0xE0));

        // The same path again, also through another item object: nothing is loaded.
        frame.SetItem(&item);
        TRenInfo twin(test::LocalPath(png), true);
        frame.SetItem(&twin);
        QCOMPARE(frame.LoadCount, 1);
        QVERIFY(frame.imgPreview->isVisible());
    }

    void textFileAndNoItemShowTheNotice()
    {
        TfrmItemPreview& frame = shownFrame();
        const QString text = env_->makeFile(QStringLiteral("notes.txt"), "some words");
        TRenInfo item(test::LocalPath(text), true);
        frame.SetItem(&item);
        QApplication::processEvents();
        QVERIFY(!frame.imgPreview->isVisible());
        QVERIFY(frame.lblNoPreview->isVisible());
        QCOMPARE(frame.lblNoPreview->text(), QStringLiteral("No preview available"));
        QCOMPARE(frame.lblFilename->text(), QStringLiteral("notes.txt"));
        // One line below the folder link.
        const int line = frame.lblPath->y() - frame.lblFilename->y();
        QVERIFY(line > 0);
        QCOMPARE(frame.lblNoPreview->y(), frame.lblPath->y() + line);

        // A picture that cannot be decoded is no picture either.
        const QString broken = env_->makeFile(QStringLiteral("broken.png"), "not a png");
        TRenInfo brokenItem(test::LocalPath(broken), true);
        frame.SetItem(&brokenItem);
        QVERIFY(frame.lblNoPreview->isVisible());
        QCOMPARE(frame.LoadCount, 2);

        frame.SetItem(nullptr);
        QApplication::processEvents();
        QVERIFY(frame.FileName.empty());
        QVERIFY(frame.lblFilename->text().isEmpty());
        QVERIFY(frame.lblPath->text().isEmpty());
        QVERIFY(frame.lblNoPreview->isVisible());
        QCOMPARE(frame.lblNoPreview->y(), frame.lblFilename->y());
        // After none, the same file is loaded again.
        frame.SetItem(&item);
        QCOMPARE(frame.LoadCount, 3);
    }
};

} // namespace nmw

QTEST_MAIN(nmw::TItemPreviewTest)
#include "item_preview_test.moc"
