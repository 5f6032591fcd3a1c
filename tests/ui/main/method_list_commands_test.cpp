// The main window's method-list commands on real files: save and load through the file dialogs,
// a load that fails, append, the recent list, duplicate and change type.

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QtTest>

#include "app/config.h"
#include "batch/method_list_file.h"
#include "batch/run/name_collision.h"
#include "methods/replace.h"
#include "methods/trim.h"
#include "ui/dialogs/method_condition.h"
#include "ui/frames/method_frame.h"
#include "ui/frames/method_frames_text.h"
#include "ui/gui_helper.h"
#include "ui/main/items_list_helper.h"
#include "ui/main/main_window.h"
#include "ui/main/method_list.h"
#include "ui/support/ui_test_env.h"

namespace nmw {

namespace {

// Drives a main window through its method-list commands and checks what they leave in the method
// list, the recent files, the messages and the preview grid. Test slots run between beginTest and
// endTest and open their window with openWindow. An answer for a dialog or a question has to be
// stored in env_ before the command that asks, because the command runs on to its end inside the
// triggering call. Preview names are read back through cell, with a waiting check where the timer
// does the refresh and a plain one after a direct RefreshItems.
constexpr int kColNewFilename = 2;

// Compares the full text of the menu's own entries and returns the first match; submenus are not
// searched. A missing entry ends the whole test program through qFatal, so callers may use the
// result without a null check.
QAction* action(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    qFatal("no action %s", qPrintable(text));
}

} // namespace

// QObject has to stay the first base class, as Qt's meta-object compiler requires. The fixture
// supplies env_, window_ and openWindow.
class TMethodListCommandsTest : public QObject, private test::TWindowTestFixture
{
    Q_OBJECT

private:
    // The file dialog answers with file; other dialogs pass to next.
    void answerFileDialog(const QString& file)
    {
        // The path is captured by value because the callback outlives this call. It stays in force
        // until another answer is set, so one call can serve both a save and a later load.
        env_->dialogAnswer = [file](QDialog& dialog) {
            auto* files = qobject_cast<QFileDialog*>(&dialog);
            // A dialog of another kind is cancelled, so it cannot be accepted by accident.
            if (files == nullptr)
                return int(QDialog::Rejected);
            // The file must be selected before Accepted is returned, since the command reads the
            // choice once the dialog has closed.
            files->selectFile(file);
            return int(QDialog::Accepted);
        };
    }

    // Reads the text that the grid displays, so a test sees the outcome of the preview and not the
    // state of the methods.
    QString cell(int row)
    {
        return window_->GridModel->index(row, kColNewFilename).data().toString();
    }

    // Writes the list straight to disk without going through the window. The window's file name
    // and the recent list therefore stay untouched, which the append test relies on when it
    // expects both to be empty.
    void saveTrims(const QString& file, int count)
    {
        TOwnedMethods methods;
        for (int i = 0; i < count; ++i)
            methods.push_back(std::make_unique<TBatchMethodTrim>());
        TBatchMethodPersist::SaveMethodListFile(test::LocalPath(file), methods, TMethodListSettings{});
    }

private Q_SLOTS:
    void init() { beginTest(); }
    void cleanup() { endTest(); }

    // Add Replace, set a condition, save the list, clear, load it, preview.
    void savedListLoadsBackAndPreviews()
    {
        // The two names share the prefix but differ in extension, so a condition on the extension
        // can let one through and hold the other back.
        const QStringList files{env_->makeFile(QStringLiteral("IMG_1.jpg")),
                                env_->makeFile(QStringLiteral("IMG_2.txt"))};
        TNmwrMain& window = openWindow();
        window.AddItems({test::LocalPath(files[0]), test::LocalPath(files[1])});
        window.AddNewMethod("replace", true);
        auto* frame = window.findChild<TMethodFrameReplace*>();
        QVERIFY(frame != nullptr);
        // Typed keys take the same path as a person's input. Replacing "IMG_" with "P" turns
        // IMG_1.jpg into P1.jpg.
        QTest::keyClicks(frame->edtReplace, QStringLiteral("IMG_"));
        QTest::keyClicks(frame->edtReplaceWith, QStringLiteral("P"));
        // Must be set before the click on btnCondition, which opens the dialog. The cast to a
        // reference throws if some other dialog turns up. The pattern is in capitals while the
        // file ends in ".jpg", and the file is still expected to match.
        env_->dialogAnswer = [](QDialog& dialog) {
            auto& condition = dynamic_cast<TfrmBatchMethodCondition&>(dialog);
            condition.chkActive->setChecked(true);
            condition.cbField->setCurrentIndex(2);
            condition.cbMatch->setCurrentIndex(3);
            condition.edtPattern->setText(QStringLiteral("JPG"));
            return int(QDialog::Accepted);
        };
        frame->btnCondition->click();
        // The preview follows the edits with a delay, so the first row is waited for. The second
        // row keeps its "IMG_" and so proves that the condition is applied.
        QTRY_COMPARE(cell(0), QStringLiteral("P1.jpg"));
        QCOMPARE(cell(1), QStringLiteral("IMG_2.txt"));

        const QString listFile = env_->dataFolder() + QStringLiteral("/mine.nmwr");
        // Replaces the answer meant for the condition dialog and also serves the load further
        // down.
        answerFileDialog(listFile);
        action(window.PopupMethodsSave, QStringLiteral("Save method list..."))->trigger();
        QVERIFY(QFile::exists(listFile));
        QCOMPARE(Config().methodsRecent.front(), test::LocalPath(listFile));
        // The title shows the file name without folder or extension.
        QVERIFY(window.lblMethodsTitle->text().endsWith(QStringLiteral(": mine")));
        // Save over asks first and names the file.
        Q_EMIT window.PopupMethodsSave->aboutToShow();
        // Emitting aboutToShow lets the popup update its entries without being opened on screen.
        QVERIFY(window.mniMethodListSaveOverwrite->isVisible());
        QCOMPARE(window.mniMethodListSaveOverwrite->text(),
                 QStringLiteral("Overwrite mine.nmwr..."));
        // With the file gone, its existence tells whether the command wrote it: still absent after
        // No, back again after Yes.
        QVERIFY(QFile::remove(listFile));
        env_->confirmAnswer = QMessageBox::No;
        window.mniMethodListSaveOverwrite->trigger();
        // The question has to give the full path, while the menu entry shows just the file name.
        QVERIFY(env_->messages.back().text.contains(listFile));
        QVERIFY(!QFile::exists(listFile));
        env_->confirmAnswer = QMessageBox::Yes;
        window.mniMethodListSaveOverwrite->trigger();
        QVERIFY(QFile::exists(listFile));

        window.ClearMethods();
        window.RestartPreviewTimer();
        QCOMPARE(window.MethodList->Count(), 0);
        // Clearing also drops the link to the file, so the empty list no longer counts as "mine".
        QVERIFY(window.MethodListFileName.empty());
        // Waiting for the original name makes sure that a later P1.jpg comes from the loaded list
        // and is not left over from the first preview.
        QTRY_COMPARE(cell(0), QStringLiteral("IMG_1.jpg"));

        action(window.PopupMethodsLoad, QStringLiteral("Load method list..."))->trigger();
        QCOMPARE(window.MethodList->Count(), 1);
        QCOMPARE(window.MethodListFileName, test::LocalPath(listFile));
        // Throws if the loaded method is of another type, so the checks below run on a real
        // replace method.
        auto& loaded = dynamic_cast<TBatchMethodReplace&>(*(*window.MethodList)[0].Method());
        QCOMPARE(loaded.ReplaceText, std::string("IMG_"));
        QVERIFY(loaded.Condition.Active());
        // The frame is looked up again because the earlier pointer belonged to the method that was
        // cleared.
        auto* loadedFrame = window.findChild<TMethodFrameReplace*>();
        QVERIFY(loadedFrame->btnCondition->isChecked());
        // Refreshes directly, so the names can be compared at once without waiting.
        window.RefreshItems(true, false);
        QCOMPARE(cell(0), QStringLiteral("P1.jpg"));
        QCOMPARE(cell(1), QStringLiteral("IMG_2.txt"));
    }

    // A file that cannot be read changes nothing: methods, rule, file name and recent list.
    void failedLoadLeavesEverythingAsItWas()
    {
        TNmwrMain& window = openWindow();
        window.AddNewMethod("trim", true);
        window.AddNewMethod("swap", true);
        // Two methods and a rule other than the first give the window a state that a reset or a
        // half-finished load would visibly change.
        window.mnNameCollisionRule->setCurrentIndex(2);
        window.CollisionRuleChanged();
        const QString good = env_->dataFolder() + QStringLiteral("/good.nmwr");
        // Gives the window a file name and a recent entry, so that there is something for a failed
        // load to disturb.
        window.SaveUserMethodListFile(test::LocalPath(good));
        // A copy, since a reference would change along with the list and the comparison below
        // could not fail.
        const std::vector<std::string> recent = Config().methodsRecent;
        // The inputs fail at different depths: JSON that breaks off, valid JSON that is an array
        // instead of an object, and a well-formed method with an unknown "applyto" value. The last
        // one shows that nothing may be replaced before the methods themselves have been read.
        for (const QByteArray& bytes : {QByteArray("{\"methods\": ["), QByteArray("[1,2]"),
                                        QByteArray(R"({"methods":[{"methodname":"replace",)"
                                                   R"("applyto":"sideways"}]})")}) {
            const QString bad = env_->makeFile(QStringLiteral("bad.nmwr"), bytes);
            // The error reaches the caller as an exception; the window's state is then checked
            // after each bad file.
            QVERIFY_THROWS_EXCEPTION(std::exception, window.LoadUserMethodListFile(test::LocalPath(bad)));
            QCOMPARE(window.MethodList->Count(), 2);
            QCOMPARE(window.MethodList->Methods()[1]->MethodName(), std::string("swap"));
            QCOMPARE(window.mnNameCollisionRule->currentIndex(), 2);
            // The rule is held both in the combo box and as an object, and the two must still
            // agree.
            QCOMPARE(window.CollisionRuleManager->IndexOfRule(*window.CollisionRule), 2);
            QCOMPARE(window.MethodListFileName, test::LocalPath(good));
            QCOMPARE(Config().methodsRecent, recent);
        }
    }

    // 501 methods: a load keeps 500 after a warning, an append takes all of them.
    void loadStopsAtFiveHundredAppendDoesNot()
    {
        TNmwrMain& window = openWindow();
        const QString file = env_->dataFolder() + QStringLiteral("/many.nmwr");
        // One more than a load accepts, the smallest count that brings up the warning.
        saveTrims(file, 501);
        window.LoadMethodListFile(test::LocalPath(file));
        QCOMPARE(window.MethodList->Count(), 500);
        QCOMPARE(env_->messages.size(), std::size_t(1));
        QCOMPARE(env_->messages[0].text,
                 QStringLiteral("The list contains 501 methods. Only the first 500 will me loaded."));
        window.ClearMethods();
        // The list is empty again, so a count of 501 can come from this append alone.
        window.AppendMethodListFile(test::LocalPath(file), -1);
        QCOMPARE(window.MethodList->Count(), 501);
    }

    // Append at the top inserts in file order, none selected; the list's file name stays.
    void appendInsertsAtThePosition()
    {
        TNmwrMain& window = openWindow();
        window.AddNewMethod("swap", true);
        const QString file = env_->dataFolder() + QStringLiteral("/two.nmwr");
        saveTrims(file, 2);
        window.AppendMethodListFile(test::LocalPath(file), 0);
        // Expected order is trim, trim, swap: the two methods from the file go in at position 0
        // and push swap from index 0 to 2.
        const std::vector<TBatchMethod*> methods = window.MethodList->Methods();
        QCOMPARE(methods.size(), std::size_t(3));
        QCOMPARE(methods[0]->MethodName(), std::string("trim"));
        QCOMPARE(methods[2]->MethodName(), std::string("swap"));
        // The selection stays with swap and follows it to its new index.
        QCOMPARE(window.MethodList->SelectedIndex(), 2);
        // An append leaves the list without a file name and adds no recent entry, unlike a load or
        // save of the user's own file.
        QVERIFY(window.MethodListFileName.empty());
        QVERIFY(Config().methodsRecent.empty());
    }

    // Twenty distinct files at most, the newest first; a missing one is reported and dropped.
    void recentListKeepsTwentyNewestFirst()
    {
        TNmwrMain& window = openWindow();
        window.AddNewMethod("trim", true);
        // Saves l0 to l20, which is 21 files. The oldest, l0, falls out, leaving l20 in front and
        // l1 at the back.
        for (int i = 0; i < 21; ++i)
            window.SaveUserMethodListFile(
                test::LocalPath(env_->dataFolder() + QStringLiteral("/l%1.nmwr").arg(i)));
        // A reference, so the checks below see each later change to the list.
        std::vector<std::string>& recent = Config().methodsRecent;
        QCOMPARE(recent.size(), std::size_t(20));
        QCOMPARE(recent.front(), test::LocalPath(env_->dataFolder() + QStringLiteral("/l20.nmwr")));
        QCOMPARE(recent.back(), test::LocalPath(env_->dataFolder() + QStringLiteral("/l1.nmwr")));
        window.SaveUserMethodListFile(recent.back());
        // Saving a file that is already listed moves its entry to the front instead of adding a
        // second one, so the size stays at 20.
        QCOMPARE(recent.front(), test::LocalPath(env_->dataFolder() + QStringLiteral("/l1.nmwr")));
        QCOMPARE(recent.size(), std::size_t(20));

        // The popup shows six, then all after "More".
        Q_EMIT window.PopupMethodsLoad->aboutToShow();
        // Counts by the file extension, which leaves out fixed entries such as "More". It reads
        // the menu anew on each call because the entries change in between.
        const auto recentEntries = [&] {
            int n = 0;
            for (QAction* a : window.PopupMethodsLoad->actions())
                n += a->text().endsWith(QStringLiteral(".nmwr")) ? 1 : 0;
            return n;
        };
        QCOMPARE(recentEntries(), 6);
        action(window.PopupMethodsLoad, QStringLiteral("More"))->trigger();
        Q_EMIT window.PopupMethodsLoad->aboutToShow();
        QCOMPARE(recentEntries(), 20);
        window.PopupMethodsLoad->hide();

        // A copy is needed because LoadRecent removes this entry, after which recent[3] would be a
        // different file.
        const std::string gone = recent[3];
        // The paths are stored as encoded bytes and have to be decoded before Qt's file functions
        // can use them.
        QFile::remove(QFile::decodeName(gone.c_str()));
        window.LoadRecent(gone);
        QCOMPARE(env_->messages.back().text,
                 QStringLiteral("File not found: ") + QFile::decodeName(gone.c_str()));
        QCOMPARE(recent.size(), std::size_t(19));
        QVERIFY(std::find(recent.begin(), recent.end(), gone) == recent.end());
    }

    // A duplicate lands after its original with all its settings; a change of type replaces
    // the method in its place.
    void duplicateAndChangeType()
    {
        TNmwrMain& window = openWindow();
        // An empty list has nothing to save.
        QVERIFY(!window.mniBatchMethodsSave->isEnabled());
        window.AddNewMethod("trim", true);
        QVERIFY(window.mniBatchMethodsSave->isEnabled());
        window.AddNewMethod("replace", true);
        window.AddNewMethod("swap", true);
        // Values set on the method itself, so the duplicate can be told apart from a fresh replace
        // method with default settings.
        auto& replace = dynamic_cast<TBatchMethodReplace&>(*(*window.MethodList)[1].Method());
        replace.ReplaceText = "x";
        replace.Description = "mine";
        // DuplicateMethod works on the selected entry. With index 1 selected, trim, replace, swap
        // becomes trim, replace, copy, swap, and the copy at index 2 is selected.
        window.MethodHeaderSelect((*window.MethodList)[1]);
        window.DuplicateMethod();
        std::vector<TBatchMethod*> methods = window.MethodList->Methods();
        QCOMPARE(methods.size(), std::size_t(4));
        auto* copy = dynamic_cast<TBatchMethodReplace*>(methods[2]);
        QVERIFY(copy != nullptr);
        QCOMPARE(copy->ReplaceText, std::string("x"));
        QCOMPARE(copy->Description, std::string("mine"));
        QCOMPARE(window.MethodList->SelectedIndex(), 2);

        // The method popup offers moves by the selected entry's place.
        Q_EMIT window.PopupMethod->aboutToShow();
        // The submenu is reached through the action that carries it; the pointer stays null if
        // there is no "Move" entry.
        QMenu* moves = nullptr;
        for (QAction* a : window.PopupMethod->actions())
            if (a->text() == QStringLiteral("Move"))
                moves = a->menu();
        QVERIFY(moves != nullptr);
        // Index 2 of 4 is neither first nor last, so moves in both directions must be on offer.
        QVERIFY(action(moves, QStringLiteral("Up"))->isEnabled());
        QVERIFY(action(moves, QStringLiteral("Bottom"))->isEnabled());

        window.ChangeMethodType("newcase");
        // Fetched again because the change of type replaced the method at index 2; the earlier
        // vector and copy still point to the old one.
        methods = window.MethodList->Methods();
        QCOMPARE(methods.size(), std::size_t(4));
        QCOMPARE(methods[2]->MethodName(), std::string("newcase"));
        QCOMPARE(methods[3]->MethodName(), std::string("swap"));
        QCOMPARE(window.MethodList->SelectedIndex(), 2);

        // "Help" opens the selected method's page of the user guide.
        test::TPageCatcher catcher;
        // Emitted once more because the selected method is now of another type.
        Q_EMIT window.PopupMethod->aboutToShow();
        QAction* help = window.PopupMethod->findChild<QAction*>(QStringLiteral("mniMethodHelp"));
        QVERIFY(help != nullptr && help->isEnabled());
        help->trigger();
        // The expected page is worked out from the selected entry's frame, so the test holds no
        // fixed page name.
        const QString page = TAppGuiHelper::HelpKeyword(*(*window.MethodList)[2].Frame,
                                                        (*window.MethodList)[2].Frame);
        // An empty page name would let the address check below pass on the folder part alone.
        QVERIFY(!page.isEmpty());
        QCOMPARE(catcher.urls.size(), 1);
        QVERIFY2(catcher.urls.front().contains(QStringLiteral("/user_guide/v4/") + page),
                 qPrintable(catcher.urls.front()));
    }
};

} // namespace nmw

// The test class is defined in this source file, so its generated meta-object code has to be
// included after it.
QTEST_MAIN(nmw::TMethodListCommandsTest)
#include "method_list_commands_test.moc"
