// The folder dialogs on a temporary tree: the picker's OK rule, new folders, what it remembers
// after Cancel, multiple selection, and the "Add folder" question's rules and message.

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFileSystemModel>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTreeView>
#include <QToolButton>
#include <QtTest>

#include "app/config.h"
#include "items/batch_list.h"
#include "items/ren_info.h"
#include "ui/dialogs/add_dir.h"
#include "ui/main/main_window.h"
#include "ui/support/ui_test_env.h"

namespace nmw {

class TAddDirTest : public QObject, private test::TWindowTestFixture
{
    Q_OBJECT

private:
    std::string folder(const QString& relative)
    {
        const QString path = QDir(env_->filesFolder()).filePath(relative);
        QDir().mkpath(path);
        return test::LocalPath(path);
    }

private Q_SLOTS:
    void init() { beginTest(); }
    void cleanup() { endTest(); }

    // The picker opens at an existing initial folder, else at the one shown last; OK follows an
    // existing folder; Cancel still remembers the folder shown.
    void pickerOpensAndRemembers()
    {
        const std::string photos = folder(QStringLiteral("photos"));
        const std::string other = folder(QStringLiteral("other"));
        Config().adddirPath = other;
        std::string shown;
        bool okEnabled = false;
        env_->dialogAnswer = [&](QDialog& d) {
            auto& picker = static_cast<TAddDir&>(d);
            shown = picker.TreePath();
            okEnabled = picker.btnOK->isEnabled();
            return static_cast<int>(QDialog::Accepted);
        };
        QCOMPARE(TAddDir::SelectFolderOnly(photos, nullptr), photos);
        QCOMPARE(shown, photos);
        QVERIFY(okEnabled);
        QCOMPARE(Config().adddirPath, photos);

        // A missing initial folder: the remembered one. Cancel gives nothing but stores the
        // folder shown last.
        env_->dialogAnswer = [&](QDialog& d) {
            auto& picker = static_cast<TAddDir&>(d);
            shown = picker.TreePath();
            picker.OpenFolder(other);
            return static_cast<int>(QDialog::Rejected);
        };
        QCOMPARE(TAddDir::SelectFolder(photos + "/missing", nullptr), std::string());
        QCOMPARE(shown, photos);
        QCOMPARE(Config().adddirPath, other);
    }

    // Without a remembered folder the tree opens at the home folder, and a remembered one is
    // where it opens otherwise; either is in sight once the tree has listed the folders above
    // it, however many come before it.
    void opensAtHomeOrRememberedFolderInSight()
    {
        for (int i = 0; i < 60; ++i)
            folder(QStringLiteral("homes/a%1").arg(i, 2, 10, QLatin1Char('0')));
        const std::string home = folder(QStringLiteral("homes/zz"));
        const std::string remembered = folder(QStringLiteral("homes/zy"));
        const QByteArray oldHome = qgetenv("HOME");
        qputenv("HOME", QByteArray::fromStdString(home));
        const auto restore = qScopeGuard([&] { qputenv("HOME", oldHome); });
        for (const std::string& stored : {std::string(), remembered}) {
            Config().adddirPath = stored;
            const std::string expected = stored.empty() ? home : stored;
            TAddDir picker;
            QCOMPARE(picker.TreePath(), expected);
            QCOMPARE(picker.edtPath->text(), QString::fromStdString(expected));
            picker.resize(360, 320);
            picker.show();
            QVERIFY(QTest::qWaitForWindowExposed(&picker));
            // The listing of the folders above arrives bit by bit (and is sorted after); the
            // folder stays in sight.
            const QString parent = QFileInfo(QString::fromStdString(expected)).path();
            QTRY_COMPARE(picker.folderModel->rowCount(picker.folderModel->index(parent)), 62);
            QTest::qWait(50);
            const QModelIndex index = picker.folderModel->index(QString::fromStdString(expected));
            QVERIFY(picker.treeFolders->viewport()->rect().contains(
                picker.treeFolders->visualRect(index)));
            picker.reject();
        }
    }

    // A path typed while the tree has the focus goes to the path field and opens the tree at
    // that folder; a path that names no folder holds OK back (Return adds nothing); a pasted
    // path with a line break opens its folder too.
    void typedOrPastedPathOpensTheTree()
    {
        const std::string target = folder(QStringLiteral("deep/er/target"));
        const std::string other = folder(QStringLiteral("other place"));
        TAddDir picker;
        picker.SetMultiSelect(true);
        picker.show();
        picker.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&picker));
        QCOMPARE(QApplication::focusWidget(), picker.treeFolders);
        for (const QChar c : QString::fromStdString(target + "/nope"))
            QTest::keyClicks(QApplication::focusWidget(), QString(c));
        QCOMPARE(QApplication::focusWidget(), picker.edtPath);
        QCOMPARE(picker.TreePath(), target);
        QVERIFY(!picker.btnOK->isEnabled());
        QTest::keyClick(picker.edtPath, Qt::Key_Return);
        QVERIFY(picker.isVisible());
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(picker.edtPath, Qt::Key_Backspace);
        QVERIFY(picker.btnOK->isEnabled());

        picker.treeFolders->setFocus();
        QGuiApplication::clipboard()->setText(QString::fromStdString(other) + QLatin1Char('\n'));
        QTest::keyClick(picker.treeFolders, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(picker.TreePath(), other);
        QVERIFY(picker.btnOK->isEnabled());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(picker.result(), int(QDialog::Accepted));
        std::vector<std::string> chosen;
        picker.GetSelectedFolders(chosen);
        QCOMPARE(chosen, std::vector<std::string>{other});
    }

    // OK and "New folder..." only on an existing folder; a new folder opens the tree there; a
    // folder that cannot be made says so and the tree stays.
    void newFolderAndOkRule()
    {
        const std::string base = folder(QStringLiteral("base"));
        std::unique_ptr<TAddDir> picker(TAddDir::CreateFolderPicker(nullptr));
        picker->OpenFolder(base);
        QVERIFY(picker->btnOK->isEnabled());
        QVERIFY(picker->btnNewFolder->isEnabled());
        QVERIFY(!picker->edtMask->isVisibleTo(picker.get()));
        picker->treeFolders->setCurrentIndex({});
        picker->treeFolders->clearSelection();
        picker->UpdateButtons();
        QVERIFY(!picker->btnOK->isEnabled());
        QVERIFY(!picker->btnNewFolder->isEnabled());

        picker->OpenFolder(base);
        QString prompt;
        env_->dialogAnswer = [&](QDialog& d) {
            auto& input = static_cast<QInputDialog&>(d);
            prompt = input.labelText();
            input.setTextValue(QStringLiteral("new/deeper"));
            return static_cast<int>(QDialog::Accepted);
        };
        picker->btnNewFolderClick();
        QCOMPARE(prompt, QStringLiteral("Folder location: ") + QString::fromStdString(base) +
                             QLatin1Char('/'));
        QVERIFY(QFileInfo(QString::fromStdString(base + "/new/deeper")).isDir());
        QCOMPARE(picker->TreePath(), base + "/new/deeper");

        // A file in the way: the folder cannot be made.
        QFile blocker(QString::fromStdString(base + "/file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        picker->OpenFolder(base);
        env_->dialogAnswer = [](QDialog& d) {
            static_cast<QInputDialog&>(d).setTextValue(QStringLiteral("file/sub"));
            return static_cast<int>(QDialog::Accepted);
        };
        picker->btnNewFolderClick();
        QCOMPARE(env_->messages.back().text, QStringLiteral("Could not create folder"));
        QCOMPARE(picker->TreePath(), base);
    }

    // Several folders at once, each once, and the expression rule of "Not matching".
    void multipleSelectionAndOptions()
    {
        const std::string a = folder(QStringLiteral("a"));
        const std::string b = folder(QStringLiteral("b"));
        Config().adddirNotmatching = true;
        Config().adddirRegex.clear();
        TAddDir picker;
        QVERIFY(!picker.chkNotMatching->isEnabled());
        QVERIFY(picker.chkNotMatching->isChecked());
        picker.edtRegExMatch->setText(QStringLiteral("x"));
        QVERIFY(picker.chkNotMatching->isEnabled());
        picker.SetMultiSelect(true);
        QItemSelectionModel* selection = picker.treeFolders->selectionModel();
        selection->clearSelection();
        for (const std::string& path : {a, b})
            selection->select(picker.folderModel->index(QString::fromStdString(path)),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        std::vector<std::string> folders{b};
        picker.GetSelectedFolders(folders);
        QCOMPARE(folders, std::vector<std::string>({b, a}));
        QVERIFY(picker.btnOK->isEnabled());

        picker.resize(420, 480);
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        QVERIFY(picker.grab().save(test::ScreenshotFolder() + QStringLiteral("/add_folder.png")));
        picker.reject();
    }

    // The question opens with root folders when the settings have neither option, refuses OK
    // with both off (naming the options without "&"), and stores its choice.
    void addFolderChoice()
    {
        Config().addfolderchoiceFiles = "folders";
        Config().addfolderchoiceAddrootfolders = false;
        Config().addfolderchoiceAddsubfolders = false;
        TfrmAddFolderChoice choice;
        QVERIFY(choice.rbAddFolders->isChecked());
        QVERIFY(choice.chkAddRootFolders->isChecked());
        QVERIFY(!choice.edtMask->isEnabled());
        choice.show();
        choice.chkAddRootFolders->setChecked(false);
        choice.btnOKClick();
        QVERIFY(choice.isVisible());
        QCOMPARE(env_->messages.back().text,
                 QStringLiteral("You must enable either \"Add root folders\" or \"Add subfolders\""));

        choice.chkAddSubfolders->setChecked(true);
        choice.rbAddFiles->setChecked(true);
        QVERIFY(choice.edtMask->isEnabled());
        QVERIFY(!choice.chkAddSubfolders->isEnabled());
        QVERIFY(!choice.chkNotMatching->isEnabled());
        choice.edtRegEx->setText(QStringLiteral("\\d"));
        QVERIFY(choice.chkNotMatching->isEnabled());
        choice.btnOKClick();
        QVERIFY(!choice.isVisible());
        QCOMPARE(choice.result(), int(QDialog::Accepted));
        QCOMPARE(Config().addfolderchoiceFiles, std::string("files"));
        QCOMPARE(Config().addfolderchoiceRegex, std::string("\\d"));
        QVERIFY(Config().addfolderchoiceAddsubfolders);
    }

    // Dropped or handed-over folders get the question; its answer decides what is added. The
    // Folders button adds the folders chosen in the tree.
    void mainWindowAsksAndPicks()
    {
        env_->makeFile(QStringLiteral("drop/a.txt"));
        env_->makeFile(QStringLiteral("drop/b.jpg"));
        env_->makeFile(QStringLiteral("drop/sub/c.txt"));
        const std::string drop = folder(QStringLiteral("drop"));
        TNmwrMain& window = openWindow();
        env_->dialogAnswer = [](QDialog& d) {
            auto& choice = dynamic_cast<TfrmAddFolderChoice&>(d);
            choice.rbAddFiles->setChecked(true);
            choice.chkIncludeSubfolders->setChecked(false);
            choice.edtMask->setText(QStringLiteral("*.txt"));
            return static_cast<int>(QDialog::Accepted);
        };
        window.AddPaths({}, {drop});
        QCOMPARE(window.CurrentList->Count(), std::size_t(1));
        QCOMPARE(window.CurrentList->GetItem(0).Filename, drop + "/a.txt");
        QCOMPARE(Config().addfolderchoiceMask, std::string("*.txt"));

        env_->dialogAnswer = [](QDialog& d) {
            auto& choice = dynamic_cast<TfrmAddFolderChoice&>(d);
            choice.rbAddFolders->setChecked(true);
            choice.chkAddRootFolders->setChecked(false);
            choice.chkAddSubfolders->setChecked(true);
            return static_cast<int>(QDialog::Accepted);
        };
        window.AddPaths({}, {drop});
        QVERIFY(!window.FileMode);
        QCOMPARE(window.CurrentList->Count(), std::size_t(1));
        QCOMPARE(window.CurrentList->GetItem(0).Filename, drop + "/sub");

        // The Folders button in folder mode: the tree without the add options; the chosen
        // folders become items.
        bool optionsHidden = false;
        env_->dialogAnswer = [&](QDialog& d) {
            auto& picker = dynamic_cast<TAddDir&>(d);
            optionsHidden = !picker.edtMask->isVisibleTo(&picker) &&
                            !picker.btnNewFolder->isVisibleTo(&picker);
            picker.chkIncludeSubFolders->setChecked(false);
            picker.OpenFolder(drop);
            return static_cast<int>(QDialog::Accepted);
        };
        window.btnAddFolders->click();
        QVERIFY(optionsHidden);
        QCOMPARE(window.CurrentList->Count(), std::size_t(2));
        QCOMPARE(window.CurrentList->GetItem(1).Filename, drop);
    }
};

} // namespace nmw

QTEST_MAIN(nmw::TAddDirTest)
#include "add_dir_test.moc"
