// The CSV import dialogs on real files: rows found and not found, the result lists, the data
// import into items, and the column limit.

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QtTest>

#include "app/config.h"
#include "items/batch_list.h"
#include "items/ren_info.h"
#include "items/csv_import.h"
#include "ui/dialogs/add_dir.h"
#include "ui/dialogs/csv_import.h"
#include "ui/dialogs/csv_settings.h"
#include "ui/form_translation.h"
#include "ui/support/ui_test_env.h"

namespace nmw {

// Loads small CSV files into the import dialogs and checks the rows, the messages and the names or
// item values that come out. Most slots follow one path: write a file through env_, set the header
// box and the file name, call Load, then read lstCSV and btnOK. Refusals of a whole file are
// counted in env_->messages, while a bad row carries its error in its own third column. The slots
// share env_ and the program-wide Config(), both renewed in init, so a limit or setting changed in
// one slot does not reach the next.
class TCsvImportTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::TUiTestEnv> env_;

private Q_SLOTS:
    void init()
    {
        env_ = std::make_unique<test::TUiTestEnv>();
        // Config() outlives a slot, so its settings are put back to their defaults here. The cast
        // assigns only the TConfigSettings part of the object.
        static_cast<TConfigSettings&>(Config()) = TConfigSettings();
    }
    // Runs after a failed slot as well, so files, messages and dialog answers never carry over.
    void cleanup() { env_.reset(); }

    void filesFromCsvMarksFoundRowsAndPairsNames()
    {
        const QString present = env_->makeFile(QStringLiteral("photos/a.jpg"));
        const QString folder = QFileInfo(present).absolutePath();
        // One header line and three rows: a file that exists, one that does not, and one with no
        // original name.
        const QString csv = env_->makeFile(
            QStringLiteral("list.csv"),
            QByteArray("Original;New\r\na.jpg;out/x.jpg\r\nmissing.jpg;y.jpg\r\n;z.jpg\r\n"));
        TfrmCSVImport dialog(nullptr);
        // Set before Load, so the header line is not counted and three rows remain of four lines.
        dialog.chkFirstLineHeader->setChecked(true);
        dialog.edtBaseFolder->setText(folder);
        dialog.edtFilename->setText(csv);
        dialog.Load();
        QCOMPARE(dialog.lstCSV->topLevelItemCount(), 3);
        QCOMPARE(dialog.lstCSV->topLevelItem(0)->text(2), QStringLiteral("OK"));
        QCOMPARE(dialog.lstCSV->topLevelItem(1)->text(2),
                 QStringLiteral("Cannot find source file"));
        // A row without an original name starts unchecked, which keeps z.jpg out of the new names.
        QCOMPARE(dialog.lstCSV->topLevelItem(2)->checkState(0), Qt::Unchecked);
        QVERIFY(dialog.btnOK->isEnabled());
        // Only the file name is taken from "out/x.jpg". The missing file's row is still checked,
        // so y.jpg is given too.
        QCOMPARE(dialog.GetNewNames(), (std::vector<std::string>{"x.jpg", "y.jpg"}));
        // Unchecking a row must drop it from both lists, because the names are paired by position:
        // a.jpg at 0 goes with x.jpg at 0.
        dialog.lstCSV->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
        QCOMPARE(dialog.GetOriginalNames(), std::vector<std::string>{test::LocalPath(present)});
        QCOMPARE(dialog.GetNewNames(), std::vector<std::string>{"x.jpg"});

        // A file that does not exist clears the list and disables Import.
        dialog.edtFilename->setText(csv + QStringLiteral(".gone"));
        dialog.Load();
        QCOMPARE(dialog.lstCSV->topLevelItemCount(), 0);
        QVERIFY(!dialog.btnOK->isEnabled());
    }

    // A path with a NUL or another control character is refused with its row's error, never
    // checked (a NUL would have named the real file before it); a file far larger than any CSV is
    // refused before it is read.
    void filesFromCsvRefusesControlCharactersAndHugeFiles()
    {
        // The real file is called just "a", so "a\0b" cut at its NUL would wrongly be found.
        const QString present = env_->makeFile(QStringLiteral("photos/a"));
        const QString folder = QFileInfo(present).absolutePath();
        // The length is passed because the text holds a NUL, at which QByteArray would otherwise
        // stop. The lines have 10, 10 and 8 bytes, 28 in all.
        const QString csv = env_->makeFile(QStringLiteral("list.csv"),
                                           QByteArray("a\0b;x.jpg\na\tb;y.jpg\na;z.jpg\n", 28));
        TfrmCSVImport dialog(nullptr);
        dialog.edtBaseFolder->setText(folder);
        dialog.edtFilename->setText(csv);
        dialog.Load();
        QCOMPARE(dialog.lstCSV->topLevelItemCount(), 3);
        for (int row = 0; row < 2; ++row) {
            const QTreeWidgetItem* item = dialog.lstCSV->topLevelItem(row);
            QCOMPARE(item->checkState(0), Qt::Unchecked);
            // Without this flag the user cannot tick the refused row back in.
            QVERIFY(!(item->flags() & Qt::ItemIsUserCheckable));
            QCOMPARE(item->text(2), QStringLiteral("Path holds control characters"));
        }
        // The NUL is shown as the replacement character, so the text after it stays visible.
        QCOMPARE(dialog.lstCSV->topLevelItem(0)->text(0), QStringLiteral("a\uFFFDb"));
        QCOMPARE(dialog.GetOriginalNames(), std::vector<std::string>{test::LocalPath(present)});

        QFile huge(env_->makeFile(QStringLiteral("huge.csv"), QByteArray("a;b\n")));
        // 1 GiB, well above the 64 MiB cap.
        QVERIFY(huge.resize(qint64(1) << 30)); // sparse: nothing is written
        dialog.edtFilename->setText(huge.fileName());
        dialog.Load();
        QCOMPARE(dialog.lstCSV->topLevelItemCount(), 0);
        // Exactly one message in the whole slot: the refused rows above reported only in their own
        // column.
        QCOMPARE(env_->messages.size(), std::size_t(1));
        QVERIFY2(env_->messages[0].text.contains(QStringLiteral("larger than 64 MiB")),
                 qPrintable(env_->messages[0].text));
    }

    void dataFromCsvFillsTheItems_AndRefusesTooManyColumns()
    {
        // Declared before the dialogs, which hold a pointer to it, so that it outlives them.
        TBatchList items;
        for (const char* path : {"/d/1.jpg", "/d/2.jpg"})
            items.Add(std::make_unique<TRenInfo>(path, true));
        // Three rows meet two items. Rows go to items by position, so Lake is listed but has no
        // item to fill.
        const QString csv = env_->makeFile(QStringLiteral("data.csv"),
                                           QByteArray("name;year\nSea;2021\nHill;2022\nLake;2023\n"));
        {
            TfrmCSVImportData dialog(nullptr, &items);
            dialog.chkFirstLineHeader->setChecked(true);
            dialog.edtFilename->setText(csv);
            dialog.Load();
            // The caption joins the column's number, counted from one, with its name from the
            // header line.
            QCOMPARE(dialog.lstCSV->headerItem()->text(1), QStringLiteral("2: year"));
            QCOMPARE(dialog.lstCSV->topLevelItemCount(), 3);
            // Accepting writes the values into the items. The dialog is destroyed before they are
            // read, so they must live in the items themselves.
            dialog.accept();
        }
        // Items count from 0 but CSV columns from 1: item 0, column 1 is Sea, and item 1, column 2
        // is 2022.
        QCOMPARE(items[0].GetCsvValue(1), std::string("Sea"));
        QCOMPARE(items[1].GetCsvValue(2), std::string("2022"));

        // 2048 separators make 2049 values, one above the maximum.
        const QString wide = env_->makeFile(QStringLiteral("wide.csv"),
                                            QByteArray(2048, ';') + "\n");
        TfrmCSVImportData dialog(nullptr, &items);
        dialog.edtFilename->setText(wide);
        dialog.Load();
        QCOMPARE(env_->messages.size(), std::size_t(1));
        QCOMPARE(env_->messages[0].text, QStringLiteral("Too many columns: 2049. Maximum is 2048"));
        QVERIFY(!dialog.btnOK->isEnabled());
    }

    // Rows are bounded by what the list can take, not only by bytes: a file of more lines than
    // the list's item limit (the header line not counted) is refused with a message before its
    // lines become strings or list rows, in both dialogs; a file at the byte cap of short lines
    // too. The data dialog also bounds its values of all rows together.
    void bothDialogsRefuseMoreRowsThanTheListTakes()
    {
        // A low limit keeps the files at the boundary small.
        Config().mainListLimit = 100;
        const auto lines = [](int count, const QByteArray& line) {
            QByteArray bytes;
            for (int i = 0; i < count; ++i)
                bytes += line;
            return bytes;
        };
        // 101 lines is one over the limit and 100 is exactly on it. The second file ends its lines
        // with \r\n, so a pair counted as two, or an extra row after the last line, would push it
        // over.
        const QString over = env_->makeFile(QStringLiteral("over.csv"), lines(101, "a;b\n"));
        const QString at = env_->makeFile(QStringLiteral("at.csv"), lines(100, "a;b\r\n"));
        const QString tooLong = QStringLiteral("The file has 101 rows, more than the 100 items "
                                               "the list can take.");
        TBatchList items;
        TfrmCSVImport files(nullptr);
        TfrmCSVImportData data(nullptr, &items);
        // Both dialogs take the same steps through their common base. They share env_, so the
        // messages are cleared at the start of each round.
        for (TCsvImportBase* dialog : {static_cast<TCsvImportBase*>(&files),
                                       static_cast<TCsvImportBase*>(&data)}) {
            env_->messages.clear();
            dialog->chkFirstLineHeader->setChecked(false);
            dialog->edtFilename->setText(over);
            dialog->Load();
            QCOMPARE(dialog->lstCSV->topLevelItemCount(), 0);
            QVERIFY(!dialog->btnOK->isEnabled());
            QCOMPARE(env_->messages.size(), std::size_t(1));
            QVERIFY2(env_->messages[0].text.startsWith(tooLong), qPrintable(env_->messages[0].text));

            // One line more is the header's: the rows fit, until the header is a row again.
            dialog->chkFirstLineHeader->setChecked(true);
            dialog->Load();
            QCOMPARE(dialog->lstCSV->topLevelItemCount(), 100);
            QCOMPARE(env_->messages.size(), std::size_t(1));
            dialog->chkFirstLineHeader->setChecked(false);
            // Parse alone is enough to apply the header choice. With the header counted as a row
            // there are 101 again, which empties the list and adds a second message.
            dialog->Parse();
            QCOMPARE(dialog->lstCSV->topLevelItemCount(), 0);
            QCOMPARE(env_->messages.size(), std::size_t(2));
            dialog->chkFirstLineHeader->setChecked(true);
            // The refusal just before must not lose the file: without another Load, parsing brings
            // back the 100 rows.
            dialog->Parse();
            QCOMPARE(dialog->lstCSV->topLevelItemCount(), 100);

            // The file with 101 lines is still the loaded one at this moment. The count of two
            // below shows that changing the box reports nothing by itself.
            dialog->chkFirstLineHeader->setChecked(false);
            dialog->edtFilename->setText(at);
            dialog->Load();
            QCOMPARE(dialog->lstCSV->topLevelItemCount(), 100);
            QCOMPARE(env_->messages.size(), std::size_t(2));
        }

        // Within the rows and the columns, yet 1,100 rows of 2,048 empty values each.
        Config().mainListLimit = 30000;
        env_->messages.clear();
        // 2047 separators make 2048 values, the widest row allowed. 1100 × 2048 is 2,252,800,
        // while the bound of 2,097,152 is reached by 1024 such rows.
        data.edtFilename->setText(
            env_->makeFile(QStringLiteral("cells.csv"), lines(1100, QByteArray(2047, ';') + "\n")));
        data.Load();
        QCOMPARE(data.lstCSV->topLevelItemCount(), 0);
        QCOMPARE(env_->messages.size(), std::size_t(1));
        QCOMPARE(env_->messages[0].text,
                 QStringLiteral("The file holds 2252800 values, more than the 2097152 that can be "
                                "imported."));

        // 16.7 million lines "a;b" at the byte cap, with the default limit.
        env_->messages.clear();
        // Each line has four bytes, so 64 MiB / 4 gives 16,777,216 lines. The file is at the byte
        // cap and not above it, which leaves the refusal to the row count.
        const QString capped = env_->makeFile(
            QStringLiteral("capped.csv"), lines(1, "a;b\n").repeated(int(kMaxCsvFileBytes / 4)));
        files.edtFilename->setText(capped);
        files.Load();
        QCOMPARE(files.lstCSV->topLevelItemCount(), 0);
        QCOMPARE(env_->messages.size(), std::size_t(1));
        QVERIFY2(env_->messages[0].text.startsWith(QStringLiteral("The file has 16777216 rows")),
                 qPrintable(env_->messages[0].text));
    }

    // The CSV settings start from the stored ones and store what they show however they close.
    void csvSettingsKeepTheirValues_WhateverTheAnswer()
    {
        // The stored number is the index in the encoding list: 2 reads back as ANSI here, and
        // index 1 below as UTF-16.
        Config().csvsettingsEncoding = 2;
        Config().csvsettingsQuote = "'";
        {
            TfrmCSVSettings dialog(nullptr);
            QCOMPARE(dialog.GetEncoding(), kCsvEncodingAnsi);
            QCOMPARE(dialog.GetQuote(), std::string("'"));
            // The separator and the header flag were not set above, so these are the defaults
            // restored in init.
            QCOMPARE(dialog.GetSeparator(), ';');
            QVERIFY(dialog.GetHeader());
            // An empty delimiter falls back to the semicolon, since a separator is always needed.
            // An empty quote further down stays empty and is stored that way.
            dialog.edtDelimiter->clear();
            QCOMPARE(dialog.GetSeparator(), ';');
            dialog.edtDelimiter->setText(QStringLiteral(","));
            dialog.edtQuote->clear();
            QCOMPARE(dialog.GetQuote(), std::string());
            dialog.cbEncoding->setCurrentIndex(1);
            QCOMPARE(dialog.GetEncoding(), kCsvEncodingUtf16);
            dialog.chkQuoteAll->setChecked(true);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            QVERIFY(dialog.grab().save(test::ScreenshotFolder() +
                                       QStringLiteral("/csv_settings.png")));
            // Cancel must store the values just as OK would. They are read after the block, once
            // the dialog is gone.
            dialog.btnCancel->click();
        }
        QCOMPARE(Config().csvsettingsSeparator, std::string(","));
        QCOMPARE(Config().csvsettingsQuote, std::string());
        QCOMPARE(Config().csvsettingsEncoding, 1);
        QVERIFY(Config().csvsettingsQuoteall);
    }

    // The data dialog calls its separator "Column separator:"; the base folder comes from the
    // program's own folder picker; F1 opens the dialogs' help page.
    void captionsFolderPickerAndHelp()
    {
        // Both dialogs have a label with the same object name, and only its caption differs.
        TBatchList items;
        TfrmCSVImportData data(nullptr, &items);
        QCOMPARE(data.findChild<QLabel*>(QStringLiteral("lblColumnSeparator"))->text(),
                 QStringLiteral("Column separator:"));
        TfrmCSVImport dialog(nullptr);
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("lblColumnSeparator"))->text(),
                 QStringLiteral("Delimiter:"));

        // Creating a file in the folder is what makes the folder exist.
        const QString chosen =
            QFileInfo(env_->makeFile(QStringLiteral("base/x.jpg"))).absolutePath();
        QString picker;
        env_->dialogAnswer = [&](QDialog& shown) {
            // The class name is recorded before the cast, so if another picker opens, the
            // comparison below names it.
            picker = QString::fromLatin1(shown.metaObject()->className());
            auto* folders = qobject_cast<TAddDir*>(&shown);
            if (folders == nullptr)
                return int(QDialog::Rejected);
            folders->OpenFolder(test::LocalPath(chosen));
            return int(QDialog::Accepted);
        };
        dialog.btnBaseFolder->click();
        QCOMPARE(picker, QStringLiteral("nmw::TAddDir"));
        QCOMPARE(dialog.edtBaseFolder->text(), chosen);

        // Has to exist before the first F1, as it collects the addresses of the pages asked for.
        test::TPageCatcher catcher;
        for (QDialog* form : {static_cast<QDialog*>(&dialog), static_cast<QDialog*>(&data)}) {
            form->show();
            // The key press needs an active window to act as a shortcut. Each form is hidden
            // afterwards so that the next one can become active.
            QVERIFY(QTest::qWaitForWindowActive(form));
            QTest::keyClick(form, Qt::Key_F1);
            form->hide();
        }
        // One page for each dialog: a key press that does nothing or opens two pages fails here.
        QCOMPARE(catcher.urls.size(), 2);
        for (const QString& url : catcher.urls)
            QVERIFY2(url.contains(QStringLiteral("/user_guide/v4/csv_import")), qPrintable(url));
    }

    // Qt Test pairs this slot with screenshot() by its name and runs that slot once for each row
    // added here, with init and cleanup around every run.
    void screenshot_data() { test::AddLookRows(); }

    void screenshot()
    {
        QFETCH(QString, language);
        QFETCH(QString, mode);
        // Made before the dialogs so that they are built under this row's look. Locals are
        // destroyed in reverse order, so it also outlives both of them.
        const test::TLookScope look(language, mode);
        const QString csv = env_->makeFile(QStringLiteral("shot.csv"),
                                           QByteArray("a.jpg;Sea.jpg\nb.jpg;Hill.jpg\n"));
        TfrmCSVImport dialog(nullptr);
        // The dialog is built directly by the test, so its texts are translated here before it is
        // shown and pictured.
        TranslateForm(dialog);
        dialog.edtFilename->setText(csv);
        dialog.Load();
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Language and mode are part of the file name, so the rows do not overwrite each other's
        // pictures.
        QVERIFY(dialog.grab().save(test::ScreenshotFolder() +
                                   QStringLiteral("/csv_import_%1_%2.png").arg(language, mode)));
        // An empty list is enough, since the rows are only shown and never accepted into items.
        TBatchList items;
        TfrmCSVImportData data(nullptr, &items);
        TranslateForm(data);
        data.edtFilename->setText(csv);
        data.Load();
        data.show();
        QVERIFY(QTest::qWaitForWindowExposed(&data));
        QVERIFY(data.grab().save(test::ScreenshotFolder() +
                                 QStringLiteral("/csv_import_data_%1_%2.png").arg(language, mode)));
    }
};

} // namespace nmw

// Supplies main with the QApplication the dialogs need. The .moc include must follow the class,
// whose Q_OBJECT code it holds.
QTEST_MAIN(nmw::TCsvImportTest)
#include "csv_import_test.moc"
