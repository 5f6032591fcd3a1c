// The "Export" dialog: its settings round trip, the fields it offers and the files it writes.

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QFileInfo>
#include <QtTest>

#include "app/config.h"
#include "app/platform/qt_text.h"
#include "items/batch_list.h"
#include "items/ren_info.h"
#include "ui/dialogs/export_list_dialog.h"
#include "ui/support/ui_test_env.h"

namespace nmw {

// Runs the export dialog on a fixed list of two items and checks which format, fields and encoding
// it settles on, what accept() writes to disk and what goes back into Config(). The dialog takes
// its starting state from Config(), so a test sets options first, then builds the dialog, changes
// widgets and accepts. Output goes to the environment's folder and is read back as UTF-8. The item
// list and the settings outlive a single slot, so both are reset before each one.
class TExportListDialogTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::TUiTestEnv> env_;
    TBatchList items_;
    TColumnList active_ = TColumnList::CreateDefaults();

    // Returns an empty string if the file cannot be opened, so a missing export shows up as a
    // failed comparison. The file is not opened in text mode, which keeps the \r\n line ends
    // visible on every platform.
    static QString readAll(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll());
    }

private Q_SLOTS:
    void init()
    {
        env_ = std::make_unique<test::TUiTestEnv>();
        items_.Clear();
        for (const char* path : {"/x/one.jpg", "/x/two.txt"})
            items_.Add(std::make_unique<TRenInfo>(path, true));
        // Assigning through the base class resets only the TConfigSettings part to its defaults;
        // whatever else the Config() object holds is kept.
        static_cast<TConfigSettings&>(Config()) = TConfigSettings();
    }

    void cleanup() { env_.reset(); }

    // Settings that do not name a format select Text; an indentation that is no number stores
    // and exports 2; OK needs a file name.
    void settingsAndDefaults()
    {
        // Not one of the dialog's formats, so it has to fall back to Text, which has index 0.
        Config().exportFormat = "xml";
        Config().exportFields = "custom";
        Config().exportFieldsNames = "Filename;Metadata";
        TfrmExport dialog(nullptr, items_, active_, true);
        QVERIFY(dialog.rbFormatTxt->isChecked());
        QCOMPARE(dialog.ExportFormat(), 0);
        QVERIFY(!dialog.btnOK->isEnabled());
        // The dialog is never shown here, so isVisible() would be false for every child.
        // isHidden() tells whether the panel itself was hidden.
        QVERIFY(dialog.pnlFields->isHidden());
        QVERIFY(dialog.lstCustomFields->isEnabled());
        QCOMPARE(dialog.cbTxtEncoding->currentText(), QStringLiteral("UTF-8"));

        // Files offer Extension and Size, and the all-metadata row comes last.
        QStringList captions;
        // Filled in list order, so the comparison below also checks that the stored names, split
        // at the semicolon, tick exactly these two rows.
        QStringList checked;
        for (int i = 0; i < dialog.lstCustomFields->count(); ++i) {
            captions << dialog.lstCustomFields->item(i)->text();
            if (dialog.lstCustomFields->item(i)->checkState() == Qt::Checked)
                checked << dialog.lstCustomFields->item(i)->text();
        }
        QVERIFY(captions.contains(QStringLiteral("Extension")));
        QVERIFY(captions.contains(QStringLiteral("Size")));
        QCOMPARE(captions.last(), QStringLiteral("Metadata"));
        QCOMPARE(checked, (QStringList{QStringLiteral("Filename"), QStringLiteral("Metadata")}));

        dialog.rbFormatJson->setChecked(true);
        // An empty text is no number, so 2 must appear both in the stored setting and in the file.
        dialog.edtJsonIndentation->setText(QString());
        const QString file = env_->filesFolder() + QStringLiteral("/out.json");
        dialog.edtFilename->setText(file);
        QVERIFY(dialog.btnOK->isEnabled());
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(Config().exportFormat, std::string("json"));
        QCOMPARE(Config().exportJsonIndentation, 2);
        QCOMPARE(Config().exportFieldsNames, std::string("Filename;Metadata"));
        // Two spaces for each level: the object is indented by 2 and its first field by 4.
        QVERIFY(readAll(file).startsWith(QStringLiteral("[\r\n  {\r\n    \"Filename\" : \"one.jpg\"")));
    }

    // Folders offer neither Extension nor Size; a CSV of the active columns.
    void foldersAndActiveColumns()
    {
        Config().exportFormat = "csv";
        TfrmExport folders(nullptr, items_, active_, false);
        for (int i = 0; i < folders.lstCustomFields->count(); ++i) {
            const QString caption = folders.lstCustomFields->item(i)->text();
            QVERIFY(caption != QStringLiteral("Extension") && caption != QStringLiteral("Size"));
        }
        // init() restored the default field choice, which is not "custom", so the list can be seen
        // but not changed.
        QVERIFY(!folders.lstCustomFields->isEnabled());
        QVERIFY(folders.pnlCsvFormat->isVisible() || !folders.isVisible());
        const QString file = env_->filesFolder() + QStringLiteral("/out.csv");
        folders.edtFilename->setText(file);
        folders.accept();
        // Of the four default columns only Filename and Path reach the file. The folder keeps its
        // trailing slash, and the last row also ends with \r\n.
        QCOMPARE(readAll(file), QStringLiteral("Filename;Path\r\none.jpg;/x/\r\ntwo.txt;/x/\r\n"));
    }

    // A separator and quote outside ASCII are written whole in UTF-8; US-ASCII refuses them with
    // a message and writes nothing.
    void separatorsOutsideAscii()
    {
        Config().exportFormat = "csv";
        TfrmExport dialog(nullptr, items_, active_, false);
        // In UTF-8 this separator takes two bytes and the quote below three, so code that kept
        // only one byte of either would write broken text.
        dialog.edtCsvColumnSeparator->setText(QStringLiteral("§"));
        dialog.edtCsvQuote->setText(QStringLiteral("€"));
        dialog.chkCsvQuoteAll->setChecked(true);
        const QString file = env_->filesFolder() + QStringLiteral("/out.csv");
        dialog.edtFilename->setText(file);
        dialog.cbCsvEncoding->setCurrentIndex(
            dialog.cbCsvEncoding->findText(QStringLiteral("US-ASCII")));
        dialog.accept();
        // A new QDialog has the result Rejected, so this value after accept() means that the call
        // returned without closing the dialog.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(env_->messages.size(), std::size_t(1));
        QVERIFY(!QFileInfo::exists(file));
        // The same dialog is used again, which shows that a refusal keeps the input and that
        // changing the encoding is enough to go on.
        dialog.cbCsvEncoding->setCurrentIndex(
            dialog.cbCsvEncoding->findText(QStringLiteral("UTF-8")));
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // Only the header line is compared. Quoting everything puts the quote on both sides of
        // each name, with the separator between them.
        QCOMPARE(readAll(file).section(QStringLiteral("\r\n"), 0, 0),
                 QStringLiteral("€Filename€§€Path€"));
    }

    // A file that cannot be written is reported and the dialog stays open.
    void aFailedWriteKeepsTheDialogOpen()
    {
        TfrmExport dialog(nullptr, items_, active_, true);
        // The folder "missing" is never created, so opening the file for writing fails.
        dialog.edtFilename->setText(env_->filesFolder() + QStringLiteral("/missing/out.txt"));
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(env_->messages.size(), std::size_t(1));
    }

    void screenshot()
    {
        Config().exportFormat = "csv";
        Config().exportFields = "custom";
        TfrmExport dialog(nullptr, items_, active_, true);
        // Only text for the picture; the dialog is not accepted, so nothing is written to this
        // path.
        dialog.edtFilename->setText(QStringLiteral("/home/me/list.csv"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(dialog.grab().save(test::ScreenshotFolder() + QStringLiteral("/export_dialog.png")));
    }
};

} // namespace nmw

QTEST_MAIN(nmw::TExportListDialogTest)
#include "export_list_dialog_test.moc"
