// "Files from CSV" and "Data from CSV" in the main window, on real files.

#include <QComboBox>
#include <QDialog>
#include <QPlainTextEdit>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QLineEdit>
#include <QTreeWidget>
#include <QtTest>

#include "app/config.h"
#include "items/batch_list.h"
#include "items/ren_info.h"
#include "methods/list.h"
#include "ui/dialogs/csv_import.h"
#include "ui/frames/method_frame_list.h"
#include "ui/main/main_window.h"
#include "ui/main/method_list.h"
#include "ui/support/ui_test_env.h"

namespace nmw {

class TCsvImportCommandsTest : public QObject, private test::TWindowTestFixture
{
    Q_OBJECT

private:
    // Answers the import dialog with this CSV file (and base folder), noting each row's status.
    void answerWith(const QString& csv, const QString& baseFolder = {})
    {
        statuses_.clear();
        env_->dialogAnswer = [this, csv, baseFolder](QDialog& dialog) {
            if (auto* import = qobject_cast<TCsvImportBase*>(&dialog)) {
                import->edtFilename->setText(csv);
                if (auto* files = qobject_cast<TfrmCSVImport*>(&dialog))
                    files->edtBaseFolder->setText(baseFolder);
                import->Load();
                for (int i = 0; i < import->lstCSV->topLevelItemCount(); ++i)
                    statuses_ << import->lstCSV->topLevelItem(i)->text(2);
            }
            return static_cast<int>(QDialog::Accepted);
        };
    }

    QStringList statuses_;

    static std::vector<std::string> listLines(TNmwrMain& window)
    {
        for (int i = window.MethodList->Count(); i-- > 0;)
            if (auto* list = dynamic_cast<TBatchMethodList*>((*window.MethodList)[i].Method()))
                return list->NewNames;
        return {};
    }

private Q_SLOTS:
    void init() { beginTest(); }
    void cleanup() { endTest(); }

    // Each file gets the name paired with its own path: a path listed twice keeps its first name
    // and a missing original shifts nothing.
    void filesFromCsvPairsEachFileWithItsName()
    {
        const QString a = env_->makeFile(QStringLiteral("in/a.txt"));
        const QString b = env_->makeFile(QStringLiteral("in/b.txt"));
        const QString csv = env_->makeFile(
            QStringLiteral("names.csv"),
            (b + QStringLiteral(";B-new.txt\n") + a + QStringLiteral(";gone.txt\n") + a +
             QStringLiteral("/../missing.txt;x.txt\n") + a + QStringLiteral(";A-second.txt\n"))
                .toUtf8());
        TNmwrMain& window = openWindow();
        window.AddItems({test::LocalPath(env_->makeFile(QStringLiteral("old.txt")))});

        // The import asks no question: the files join the list, and the item already there gets no
        // name from the CSV file.
        answerWith(csv);
        window.ImportFilesFromCsv();
        for (const test::TShownMessage& shown : env_->messages)
            QVERIFY2(!shown.buttons.testFlag(QMessageBox::Yes), qPrintable(shown.text));
        QCOMPARE(window.CurrentList->Count(), std::size_t(3));
        QCOMPARE((*window.CurrentList)[1].Filename, test::LocalPath(b));
        QCOMPARE(listLines(window), (std::vector<std::string>{"", "B-new.txt", "gone.txt"}));
    }

    // However the file writes a path ("./", "//", a trailing "/", ".." or relative to the base
    // folder), the row is the file that becomes the item, and its new name reaches that item. A
    // path that names no file once cleaned ("missing/.." where "missing" is no folder) is a row
    // error, and shifts no name.
    void filesFromCsvFindsItemsByPathsInAnyForm()
    {
        const QString a = env_->makeFile(QStringLiteral("D/a.txt"));
        const QString folder = QFileInfo(a).absolutePath();
        const QString base = QFileInfo(folder).absolutePath();
        for (const char* name : {"b.txt", "c.txt", "d.txt", "e.txt", "f.txt", "g.txt"})
            env_->makeFile(QStringLiteral("D/") + QLatin1String(name));
        QDir(folder).mkdir(QStringLiteral("sub"));
        const QString csv = env_->makeFile(
            QStringLiteral("forms.csv"),
            (folder + QStringLiteral("/./a.txt;new_a.txt\n") + folder +
             QStringLiteral("//b.txt;new_b.txt\n") + folder + QStringLiteral("/c.txt/;new_c.txt\n") +
             folder + QStringLiteral("/sub/../d.txt;new_d.txt\n") +
             QStringLiteral("D/e.txt;new_e.txt\n./D//f.txt/;new_f.txt\nD/sub/./../g.txt;new_g.txt\n") +
             folder + QStringLiteral("/none/../../D/x.txt;new_x.txt\n"))
                .toUtf8());
        TNmwrMain& window = openWindow();
        answerWith(csv, base);
        window.ImportFilesFromCsv();
        const QString ok = QStringLiteral("OK");
        QCOMPARE(statuses_, (QStringList{ok, ok, ok, ok, ok, ok, ok,
                                         QStringLiteral("Cannot find source file")}));
        QCOMPARE(window.CurrentList->Count(), std::size_t(7));
        for (std::size_t i = 0; i < window.CurrentList->Count(); ++i) {
            const std::string& path = (*window.CurrentList)[i].Filename;
            QVERIFY2(path.find("//") == std::string::npos && path.find("/.") == std::string::npos,
                     path.c_str());
        }
        QCOMPARE(listLines(window),
                 (std::vector<std::string>{"new_a.txt", "new_b.txt", "new_c.txt", "new_d.txt",
                                           "new_e.txt", "new_f.txt", "new_g.txt"}));
    }

    void noExistingOriginalAddsNothing_AndFoldersComeThemselves()
    {
        const QString csv = env_->makeFile(QStringLiteral("none.csv"),
                                           QByteArray("/nonexistent-nmw/a.txt;b.txt\n"));
        TNmwrMain& window = openWindow();
        const int methods = window.MethodList->Count();
        answerWith(csv);
        window.ImportFilesFromCsv();
        QCOMPARE(window.CurrentList->Count(), std::size_t(0));
        QCOMPARE(window.MethodList->Count(), methods);

        const QString inner = env_->makeFile(QStringLiteral("top/sub/file.txt"));
        const QString top = QFileInfo(inner).absolutePath() + QStringLiteral("/..");
        const QString folders = env_->makeFile(
            QStringLiteral("folders.csv"),
            (QDir::cleanPath(top) + QStringLiteral(";Renamed\n")).toUtf8());
        window.SetFileMode(false);
        answerWith(folders);
        window.ImportFilesFromCsv();
        QCOMPARE(window.CurrentList->Count(), std::size_t(1));
        QCOMPARE(listLines(window), std::vector<std::string>{"Renamed"});
    }

    // The List frame: full paths load as bare names; populate follows the apply-to setting.
    void listFrameLoadsAndPopulates()
    {
        TNmwrMain& window = openWindow();
        window.AddItems({test::LocalPath(env_->makeFile(QStringLiteral("p/photo.jpg")))});
        window.AddNewMethod("list", true);
        auto* frame = window.findChild<TMethodFrameList*>();
        QVERIFY(frame != nullptr);
        const QString list = env_->makeFile(QStringLiteral("names.txt"),
                                            QByteArray("/a/b/one.jpg\r\ntwo.jpg\n"));
        frame->LoadList(test::LocalPath(list));
        QCOMPARE(frame->EditorText(), QStringLiteral("one.jpg\ntwo.jpg"));
        QCOMPARE(frame->Method->NewNames, (std::vector<std::string>{"one.jpg", "two.jpg"}));
        frame->cbApplyTo->setCurrentIndex(static_cast<int>(TApplyTo::extension));
        frame->PopulateList();
        QCOMPARE(frame->EditorText(), QStringLiteral(".jpg"));
    }
};

} // namespace nmw

QTEST_MAIN(nmw::TCsvImportCommandsTest)
#include "csv_import_commands_test.moc"
