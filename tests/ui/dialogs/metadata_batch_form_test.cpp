// The batch-write window with the real exiftool on JPEG copies made for each test: the unsupported
// extensions named once, nothing to start before a field is chosen, a run driven through the
// window with its summary, Cancel reaching the run between rows, a failing tag ending the run with
// an error, and a screenshot after a run.

#include <QComboBox>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

#include "app/platform/qt_text.h"
#include "items/batch_list.h"
#include "items/ren_info.h"
#include "support/small_jpeg.h"
#include "ui/dialogs/metadata_batch_form.h"
#include "ui/support/ui_test_env.h"

namespace nmw {

// Each test fills list_ with freshly written files, hands its address to a form through Items
// before show(), and then works the form through its widgets, its model and its public handlers.
// Statuses are read back from the model of lstItems, and message boxes are not waited for: env_
// records their texts and answers questions with confirmAnswer. The form is a local of the test,
// so it is gone before cleanup() empties the list it points to.
class TMetaDataBatchFormTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::TUiTestEnv> env_;
    TBatchList list_;

    void addFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = env_->makeFile(name, bytes);
        list_.Add(std::make_unique<TRenInfo>(test::LocalPath(path), true)).AnalyzeFile();
    }
    // The files are identical copies of one small image whose Artist reads "Ann"; the cancel and
    // error tests rely on that value to show that a file was not written.
    void addJpegs(std::initializer_list<const char*> names)
    {
        const std::string_view jpeg = test::smallJpegBytes();
        // The length is passed along because JPEG data contains zero bytes, at which a plain C
        // string would end.
        for (const char* name : names)
            addFile(QString::fromLatin1(name), QByteArray(jpeg.data(), qsizetype(jpeg.size())));
    }

    // The window shown over the list, with Artist chosen.
    static void chooseArtist(TMetaDataBatchForm& form)
    {
        const int index = form.cbMetaDataField->findText(QStringLiteral("Artist"));
        QVERIFY(index >= 0);
        form.cbMetaDataField->setCurrentIndex(index);
        // setCurrentIndex() does not emit activated() as a user's pick does, so the handler is
        // called by hand.
        form.cbMetaDataFieldSelect();
    }
    // Writes the new value through the model, as a cell editor would; a refused edit returns false
    // and fails here.
    static void edit(TMetaDataBatchForm& form, int row, const QString& value)
    {
        QAbstractItemModel& model = *form.lstItems->model();
        QVERIFY(model.setData(model.index(row, TMetaDataBatchForm::colNew), value));
    }
    static QString status(TMetaDataBatchForm& form, int row)
    {
        const QAbstractItemModel& model = *form.lstItems->model();
        return model.data(model.index(row, TMetaDataBatchForm::colStatus)).toString();
    }

private Q_SLOTS:
    void init() { env_ = std::make_unique<test::TUiTestEnv>(); }
    void cleanup()
    {
        // The items go first, while the environment that holds their files still exists.
        list_.Clear();
        env_.reset();
    }

    void unsupportedNamedOnce_NothingToStartWithoutAField()
    {
        addJpegs({"a.jpg"});
        addFile(QStringLiteral("notes.txt"), "text");
        addFile(QStringLiteral("more.txt"), "text");
        TMetaDataBatchForm form(nullptr);
        form.Items = &list_;
        form.show();
        QCOMPARE(env_->messages.size(), std::size_t(1));
        QCOMPARE(env_->messages[0].text,
                 QStringLiteral("These file extensions are not supported:\n.txt"));
        // Of the three files added, a.jpg alone becomes a row.
        QCOMPARE(form.lstItems->model()->rowCount(), 1);
        QVERIFY(form.lstItems->isHidden());
        QVERIFY(!form.btnStart->isEnabled());
        QVERIFY(!form.mniAction->isEnabled());
        chooseArtist(form);
        QVERIFY(form.lstItems->isVisible());
        QVERIFY(form.btnStart->isEnabled());
        QVERIFY(form.mniAction->isEnabled());
        // Choosing a field starts the timer that works out the new values. The other tests call
        // its handler directly instead of waiting for it.
        QVERIFY(form.UpdateNewValuesTimer->isActive());
    }

    void runThroughTheWindow_SummaryAndOnlyCloseLeft()
    {
        addJpegs({"a.jpg", "b.jpg"});
        TMetaDataBatchForm form(nullptr);
        form.Items = &list_;
        form.show();
        chooseArtist(form);
        // Row 1 is left unedited on purpose: it becomes the "not changed" item of the summary.
        edit(form, 0, QStringLiteral("Bob"));
        form.UpdateNewValuesTimerTimer();
        QCOMPARE(status(form, 0), QStringLiteral("New value: Bob"));
        QCOMPARE(status(form, 1), QStringLiteral("New value: [No change]"));

        // Answering No must leave the run unstarted, so row 0 still shows its preview.
        env_->confirmAnswer = QMessageBox::No;
        form.btnStart->click();
        QCOMPARE(status(form, 0), QStringLiteral("New value: Bob"));
        env_->confirmAnswer = QMessageBox::Yes;
        form.btnStart->click();
        // The counts add up: 2 processed are 1 OK (row 0) and 1 not changed (row 1).
        QCOMPARE(env_->messages.back().text,
                 QStringLiteral("Batch write completed.\n\n2 items processed.\n1 OK.\n1 not "
                                "changed.\n0 errors."));
        QCOMPARE(status(form, 0), QStringLiteral("OK"));
        QCOMPARE(status(form, 1), QStringLiteral("No change"));
        QCOMPARE(list_[0].ExifToolValue("Artist"), std::string("Bob"));
        QVERIFY(form.btnClose->isVisible());
        QVERIFY(form.btnCancelBatch->isHidden());
        // The casts give the braced list one element type, which the range-for needs.
        for (QWidget* w : {static_cast<QWidget*>(form.btnStart), static_cast<QWidget*>(form.mniAction),
                           static_cast<QWidget*>(form.cbMetaDataField)})
            QVERIFY(!w->isEnabled());
        QVERIFY(form.grab().save(test::ScreenshotFolder() + QStringLiteral("/metadata_batch.png")));
        form.btnClose->click();
        QCOMPARE(form.result(), int(QDialog::Accepted));
    }

    void cancelReachesTheRunBetweenRows()
    {
        addJpegs({"a.jpg", "b.jpg", "c.jpg"});
        TMetaDataBatchForm form(nullptr);
        form.Items = &list_;
        form.show();
        chooseArtist(form);
        for (int row = 0; row < 3; ++row)
            edit(form, row, QStringLiteral("Bob"));
        form.UpdateNewValuesTimerTimer();
        // Delivered by the first pause between rows, as a click would be.
        QMetaObject::invokeMethod(form.btnCancelBatch, &QPushButton::click, Qt::QueuedConnection);
        // The queued click waits until the run lets events through, which happens after row 0. Of
        // three rows one is therefore written.
        form.RunBatch();
        QVERIFY(env_->messages.back().text.contains(QStringLiteral("\n1 items processed.\n1 OK.")));
        // Row 1 was never reached: it keeps its preview text, and its file keeps the old artist.
        QCOMPARE(status(form, 1), QStringLiteral("New value: Bob"));
        QCOMPARE(list_[1].ExifToolValue("Artist"), std::string("Ann"));
    }

    void failingTagEndsTheRunWithAnError()
    {
        addJpegs({"a.jpg"});
        TMetaDataBatchForm form(nullptr);
        form.Items = &list_;
        form.show();
        chooseArtist(form);
        edit(form, 0, QStringLiteral("B<Rand:a:3>"));
        form.UpdateNewValuesTimerTimer();
        // The preview already reports the tag, yet the run can still be started and has to stop by
        // itself.
        QCOMPARE(status(form, 0), QStringLiteral("New value: [Invalid tag]"));
        form.RunBatch();
        QCOMPARE(env_->messages.back().text, QStringLiteral("Error\n\nInvalid tag"));
        QVERIFY(form.btnClose->isVisible());
        QVERIFY(form.btnCancelBatch->isHidden());
        // Read again from the file, so that the check does not rest on values the item holds in
        // memory.
        list_[0].ReloadExifToolData();
        QCOMPARE(list_[0].ExifToolValue("Artist"), std::string("Ann"));
    }
};

} // namespace nmw

// Supplies main() with a QApplication. The .moc include after it is needed because the Q_OBJECT
// class is declared in a .cpp file.
QTEST_MAIN(nmw::TMetaDataBatchFormTest)
#include "metadata_batch_form_test.moc"
