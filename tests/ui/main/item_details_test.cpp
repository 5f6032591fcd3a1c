// The item details panel on its own: a JPEG made at test time with EXIF and XMP blocks, its groups
// and filter in the table, and "Change Exiftool value" with the real exiftool and with a fake one
// that fails.

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QFile>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>

#include "app/resource_strings.h"
#include "items/ren_info.h"
#include "metadata/exiftool_util.h"
#include "items/batch_list.h"
#include "ui/main/item_details.h"
#include "ui/main/items_list_helper.h"
#include "ui/main/main_window.h"
#include "ui/main/side_panels.h"
#include "ui/support/ui_test_env.h"

namespace nmw {

// Drives the details panel with files made for each test and reads the outcome back from its
// widgets, from the item and from the file on disk. One environment serves all the tests: it makes
// the files, answers the dialogs and records the messages shown. A test builds a TRenInfo,
// analyzes it, gives it to the panel by pointer, then picks a group and a row through the helpers,
// as a user would. The item must outlive its stay in the panel. Without exiftool on the PATH the
// whole class is skipped.
class TItemDetailsTest : public QObject
{
    Q_OBJECT

private:
    // Lives from initTestCase to cleanupTestCase, so its files and the last dialog answer carry
    // over from one test to the next; init clears only the messages.
    std::unique_ptr<test::TUiTestEnv> env_;
    QString exifTool_;

    // A small JPEG with a camera make in EXIF and a title in XMP.
    QString makePhoto(const QString& name)
    {
        const QString path = env_->makeFile(name, QByteArray());
        QImage image(32, 24, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        if (!image.save(path, "JPEG"))
            qFatal("cannot write a JPEG");
        // The group prefixes put the make and the date in EXIF and the title in XMP, so both
        // groups have something to show. The date and the title contain "2024" and the make does
        // not, which the filter test relies on. With -overwrite_original no backup copy is left
        // beside the photo.
        const int code = QProcess::execute(
            exifTool_, {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                        QStringLiteral("-EXIF:Make=Canon"),
                        QStringLiteral("-EXIF:DateTimeOriginal=2024:05:17 08:30:00"),
                        QStringLiteral("-XMP:Title=Harbour 2024"), path});
        if (code != 0)
            qFatal("exiftool could not write the test photo");
        return path;
    }

    // Asks exiftool in a process of its own, so the answer is what the file holds and not what the
    // panel believes. -s3 prints the bare value; a file without the tag gives an empty string.
    QString exifToolMake(const QString& path)
    {
        QProcess process;
        process.start(exifTool_, {QStringLiteral("-s3"), QStringLiteral("-Make"), path});
        process.waitForFinished();
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    static QStringList groups(const TfrmItemDetails& panel)
    {
        QStringList result;
        for (int i = 0; i < panel.cbGroup->count(); ++i)
            result << panel.cbGroup->itemText(i);
        return result;
    }

    // Joins the two cells of a row as "name=value", so one string comparison checks both.
    static QStringList rows(const TfrmItemDetails& panel)
    {
        QStringList result;
        for (int r = 0; r < panel.lstMetadata->rowCount(); ++r)
            result << panel.lstMetadata->item(r, 0)->text() + QLatin1Char('=') +
                          panel.lstMetadata->item(r, 1)->text();
        return result;
    }

    static void selectGroup(TfrmItemDetails& panel, const QString& caption)
    {
        const int index = panel.cbGroup->findText(caption);
        panel.cbGroup->setCurrentIndex(index);
        // setCurrentIndex does not emit activated, which a combo box sends only for a user's
        // choice, so it is sent by hand. The caption must be in the list: findText gives -1 for
        // one that is not.
        Q_EMIT panel.cbGroup->activated(index);
    }

    // Makes the first row with this name the current one. False means there is none; callers check
    // it, or they would go on with the row selected before.
    static bool selectRow(TfrmItemDetails& panel, const QString& key)
    {
        for (int r = 0; r < panel.lstMetadata->rowCount(); ++r) {
            if (panel.lstMetadata->item(r, 0)->text() == key) {
                panel.lstMetadata->setCurrentCell(r, 0);
                return true;
            }
        }
        return false;
    }

    // Answers the value prompt with text; records that it was asked.
    void answerValue(const QString& text, bool* asked = nullptr)
    {
        // The answer stays in force until the next one replaces it, so whatever asked points to
        // must live as long. A dialog that is not an input dialog is simply accepted.
        env_->dialogAnswer = [text, asked](QDialog& dialog) {
            if (asked != nullptr)
                *asked = true;
            if (auto* input = qobject_cast<QInputDialog*>(&dialog))
                input->setTextValue(text);
            return static_cast<int>(QDialog::Accepted);
        };
    }

    QStringList messages() const
    {
        QStringList texts;
        for (const test::TShownMessage& m : env_->messages)
            texts << m.text;
        return texts;
    }

private Q_SLOTS:
    void initTestCase()
    {
        exifTool_ = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
        if (exifTool_.isEmpty())
            QSKIP("exiftool is not installed");
        env_ = std::make_unique<test::TUiTestEnv>();
        // Which files and tags ExifTool reads and writes, learnt once from the real program.
        TExifToolUtil util;
        util.LoadCapabilities(test::LocalPath(env_->dataFolder() + QStringLiteral("/shared.json")),
                              test::LocalPath(env_->dataFolder() + QStringLiteral("/user.json")));
    }
    // Tests compare the whole message list, so one left from an earlier test would fail them.
    void init() { env_->messages.clear(); }
    void cleanupTestCase() { env_.reset(); }

    void showsGroupsFilterAndTags()
    {
        const QString photo = makePhoto(QStringLiteral("harbour.jpg"));
        TRenInfo item(test::LocalPath(photo), true);
        item.AnalyzeFile();
        TfrmItemDetails panel;
        panel.resize(420, 520);
        // isVisible() is true for a child only while its window is shown, so the checks below need
        // this.
        panel.show();

        panel.SetItem(nullptr);
        QCOMPARE(panel.FileInfoFilename->text(),
                 QString::fromStdString(ResourceString("itemdetailsu.nofileselected")));
        QVERIFY(panel.pnlFileInfoMetdata->isHidden());

        panel.SetItem(&item);
        QCOMPARE(panel.FileInfoFilename->text(), QStringLiteral("harbour.jpg"));
        QVERIFY(panel.pnlFileInfoMetdata->isVisible());
        const QStringList shown = groups(panel);
        QCOMPARE(shown.first(), QStringLiteral("Metadata"));
        QVERIFY(shown.contains(QStringLiteral("Metadata: EXIF")));
        QVERIFY(shown.contains(QStringLiteral("Metadata: XMP")));
        // Only the two ends of the list are fixed; the groups between them depend on the blocks in
        // the file.
        QCOMPARE(shown.mid(shown.size() - 2), (QStringList{QStringLiteral("File"),
                                                           QStringLiteral("Exiftool")}));
        QVERIFY(rows(panel).contains(QStringLiteral("Make=Canon")));

        // The filter waits for the typing to end; it matches names and values and stays when the
        // group changes.
        QTest::keyClicks(panel.edtFilter, QStringLiteral("2024"));
        QVERIFY(panel.FilterTimer->isActive());
        QTRY_VERIFY(!panel.FilterTimer->isActive());
        // "2024" is in the value of both rows that stay, and in neither the name nor the value of
        // Make=Canon.
        QVERIFY(rows(panel).contains(QStringLiteral("Title=Harbour 2024")));
        QVERIFY(rows(panel).contains(QStringLiteral("DateTimeOriginal=2024:05:17 08:30:00")));
        QVERIFY(!rows(panel).contains(QStringLiteral("Make=Canon")));
        QVERIFY(selectRow(panel, QStringLiteral("DateTimeOriginal")));
        // A date's tag comes with its format, unlike the plain <ExifTool:Make> of the Exiftool
        // group.
        QCOMPARE(panel.edtTag->text(), QStringLiteral("<DateTimeOriginal:yyyy-mm-dd_hh-nn-ss>"));
        QVERIFY(panel.btnCopyTag->isEnabled());
        QVERIFY(panel.grab().save(test::ScreenshotFolder() +
                                              QStringLiteral("/item_details_panel.png")));

        selectGroup(panel, QStringLiteral("Metadata: XMP"));
        // The filter is still "2024", and the title passes it.
        QCOMPARE(rows(panel), (QStringList{QStringLiteral("Title=Harbour 2024")}));
        // No item for a while does not make the panel forget the chosen group.
        panel.SetItem(nullptr);
        // A new object for the same file: the remembered group belongs to the panel, not to the
        // item.
        TRenInfo again(test::LocalPath(photo), true);
        again.AnalyzeFile();
        panel.SetItem(&again);
        QCOMPARE(panel.cbGroup->currentText(), QStringLiteral("Metadata: XMP"));
        // A filter that leaves no row keeps the empty table; a group without values shows the
        // message instead.
        panel.edtFilter->setText(QStringLiteral("no such value"));
        // Called directly, so there is no timer to wait for.
        panel.ApplyFilter();
        QVERIFY(panel.lstMetadata->isVisible());
        QCOMPARE(panel.lstMetadata->rowCount(), 0);
        TRenInfo text(test::LocalPath(env_->makeFile(QStringLiteral("notes.txt"))), true);
        text.AnalyzeFile();
        // The filter that matches nothing is still set, yet the message must appear, because here
        // the group itself is empty.
        panel.SetItem(&text);
        selectGroup(panel, QStringLiteral("Metadata"));
        QVERIFY(panel.pnlMsg->isVisible());
        QVERIFY(panel.lstMetadata->isHidden());
        QCOMPARE(panel.lblMsg->text(), QString::fromStdString(ResourceString("lang.txtnodata")));
        // again and text were declared after the panel and are destroyed before it, so the panel
        // must let go of them first.
        panel.SetItem(nullptr);
    }

    void followsTheGridInTheWindow()
    {
        const QString photo = makePhoto(QStringLiteral("window.jpg"));
        std::unique_ptr<TNmwrMain> window = test::OpenMainWindow();
        window->AddItems({test::LocalPath(photo)});
        if (!window->SidePanels->IsPanelShown(TSidePanel::Details))
            window->SidePanels->PanelButtonClick(TSidePanel::Details);
        window->lstItems->setCurrentIndex(window->GridModel->index(0, 1));
        TRenInfo* item = &window->CurrentList->GetItem(0);
        // Waits, because the panel may follow the grid only once events have run.
        QTRY_COMPARE(window->ItemDetails->Item(), item);
        QCOMPARE(window->ItemDetails->FileInfoFilename->text(), QStringLiteral("window.jpg"));
        QVERIFY(window->grab().save(test::ScreenshotFolder() +
                                    QStringLiteral("/item_details_in_window.png")));
        // A cleared list takes the item away from the panel at once.
        window->ItemsHelper->ClearItems();
        // Compared without waiting: the panel keeps a bare pointer, which must not outlast the
        // item even until the next event.
        QCOMPARE(window->ItemDetails->Item(), nullptr);
        window->close();
    }

    void changesAValueWithExifTool()
    {
        const QString photo = makePhoto(QStringLiteral("change.jpg"));
        TRenInfo item(test::LocalPath(photo), true);
        item.AnalyzeFile();
        TfrmItemDetails panel;
        panel.show();
        panel.SetItem(&item);
        selectGroup(panel, QStringLiteral("Exiftool"));
        QVERIFY(panel.pnlExifTool->isVisible());
        QVERIFY(selectRow(panel, QStringLiteral("Make")));
        QCOMPARE(panel.edtTag->text(), QStringLiteral("<ExifTool:Make>"));

        // Set before the click, because the prompt is answered while mniChangeValueClick runs.
        answerValue(QStringLiteral("Nikon"));
        panel.mniChangeValueClick();
        QCOMPARE(messages(), QStringList());
        // The new value is checked in three places: the file, the table and the item.
        QCOMPARE(exifToolMake(photo), QStringLiteral("Nikon"));
        QVERIFY(rows(panel).contains(QStringLiteral("Make=Nikon")));
        // The item's own readers were read again.
        QCOMPARE(QString::fromStdString(item.GetMetaValue("Make")), QStringLiteral("Nikon"));

        // An unchanged answer runs nothing.
        QVERIFY(selectRow(panel, QStringLiteral("Make")));
        answerValue(QStringLiteral("Nikon"));
        panel.mniChangeValueClick();
        QCOMPARE(messages(), QStringList());
    }

    void reportsFailedWrites()
    {
        const QString photo = makePhoto(QStringLiteral("fails.jpg"));
        TRenInfo item(test::LocalPath(photo), true);
        item.AnalyzeFile();
        TfrmItemDetails panel;
        panel.show();
        panel.SetItem(&item);
        // Chosen while the PATH is still untouched, so the first listing comes from the real
        // program.
        selectGroup(panel, QStringLiteral("Exiftool"));

        // A stand-in exiftool first on the PATH: it reads the make in the file "make" whatever
        // was written, and its writes end with the exit code in the file "write-code".
        QTemporaryDir fake;
        QFile script(fake.filePath(QStringLiteral("exiftool")));
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The loop leaves the last argument, the file's path, in "last". A call whose first
        // argument is -overwrite_original is a write: it ends with the stored code and touches
        // nothing. Any other call is a read and prints "-Name=value" lines. The two control files
        // are found beside the script through $0.
        script.write("#!/bin/sh\n"
                     "for last; do :; done\n"
                     "if [ \"$1\" = -overwrite_original ]; then exit $(cat \"$(dirname \"$0\")/write-code\"); fi\n"
                     "echo '-ExifToolVersion=12.57'\n"
                     "echo \"-FileName=$(basename \"$last\")\"\n"
                     "echo \"-Directory=$(dirname \"$last\")\"\n"
                     "echo \"-Make=$(cat \"$(dirname \"$0\")/make\")\"\n");
        // Closed before it is run: this writes out the buffer, and Linux will not execute a file
        // that is open for writing.
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray path = qgetenv("PATH");
        // Put in front and not instead, as the script itself needs cat, dirname and basename from
        // the old PATH.
        qputenv("PATH", QFile::encodeName(fake.path()) + ':' + path);

        // Opening with WriteOnly empties the file, so nothing of the previous case remains. An
        // empty text writes 0 bytes, which is why 0 counts as success.
        const auto put = [&fake](const char* name, const char* text) {
            QFile file(fake.filePath(QString::fromLatin1(name)));
            return file.open(QIODevice::WriteOnly) && file.write(text) >= 0;
        };
        struct TCase
        {
            const char* exitCode;
            const char* makeRead;
            const char* message;
        };
        // A failed write stays a failure even when the value read back differs (here: none).
        const TCase kCases[] = {{"1", "Canon", "lang.err_fieldwritefailed"},
                                {"0", "Canon", "lang.err_fieldwriteerror"},
                                {"1", "", "lang.err_fieldwritefailed"}};
        // With code 1 the write itself failed. With code 0 and "Canon" read back, the program
        // claimed success but the value is not the "Nikon" asked for, which has its own message.
        // The third case starts from the "Canon" row the second one left and ends with "Make=".
        for (const TCase& c : kCases) {
            QVERIFY(put("write-code", c.exitCode));
            QVERIFY(put("make", c.makeRead));
            env_->messages.clear();
            QVERIFY(selectRow(panel, QStringLiteral("Make")));
            answerValue(QStringLiteral("Nikon"));
            panel.mniChangeValueClick();
            QCOMPARE(messages(), QStringList{QString::fromStdString(ResourceString(c.message))});
            // The table shows what was read back, not what was typed.
            QVERIFY(rows(panel).contains(QStringLiteral("Make=") + QLatin1String(c.makeRead)));
        }
        qputenv("PATH", path);
        QCOMPARE(exifToolMake(photo), QStringLiteral("Canon"));
    }
};

} // namespace nmw

QTEST_MAIN(nmw::TItemDetailsTest)
#include "item_details_test.moc"
