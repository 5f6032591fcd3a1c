// The item list's commands in the main window: removal and marks by pattern, the search bar, the
// name override, the column popup, loading a list of paths and the random order.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QtTest>

#include "app/config.h"
#include "items/batch_list.h"
#include "items/item_sorting.h"
#include "items/ren_info.h"
#include "ui/dialogs/insert_tag_wnd.h"
#include "ui/main/items_list_helper.h"
#include "ui/main/main_window.h"
#include "support/heap_peak.h"
#include "ui/support/ui_test_env.h"

namespace nmw {

class TItemListCommandsTest : public QObject, private test::TWindowTestFixture
{
    Q_OBJECT

private:
    // Answers the next "Text field value" prompt with text (and the expression box), and keeps
    // the prompt's caption.
    void answerPrompt(const QString& text, bool regex = false)
    {
        env_->dialogAnswer = [this, text, regex](QDialog& dialog) {
            auto* wnd = qobject_cast<TInsertTagWnd*>(&dialog);
            if (wnd == nullptr)
                return static_cast<int>(QDialog::Rejected);
            promptCaption_ = wnd->windowTitle();
            promptStart_ = wnd->edtPattern->text();
            promptHasRegex_ = !wnd->pnlRegex->isHidden();
            wnd->edtPattern->setText(text);
            wnd->chkUseRegularExpressions->setChecked(regex);
            return static_cast<int>(QDialog::Accepted);
        };
    }

    QString promptCaption_;
    QString promptStart_;
    bool promptHasRegex_ = false;

    TNmwrMain& windowWith(std::initializer_list<const char*> names)
    {
        std::vector<std::string> paths;
        for (const char* name : names)
            paths.push_back(test::LocalPath(env_->makeFile(QString::fromUtf8(name))));
        TNmwrMain& window = openWindow();
        window.AddItems(paths);
        return window;
    }

    static QStringList names(const TNmwrMain& window)
    {
        QStringList result;
        for (std::size_t i = 0; i < window.CurrentList->Count(); ++i)
            result << QString::fromStdString((*window.CurrentList)[i].Name);
        return result;
    }

private Q_SLOTS:
    void init() { beginTest(); }
    void cleanup() { endTest(); }

    void removeAndMarkByPattern()
    {
        TNmwrMain& window = windowWith({"Photo1.jpg", "notes.txt", "README"});
        answerPrompt(QStringLiteral("photo"));
        window.RemoveByPattern();
        QCOMPARE(promptCaption_, QStringLiteral("Remove by pattern..."));
        QVERIFY(promptHasRegex_);
        QCOMPARE(names(window), (QStringList{QStringLiteral("notes"), QStringLiteral("README")}));
        QCOMPARE(window.GridModel->rowCount(), 2);

        answerPrompt(QStringLiteral("^READ"), true);
        window.MarkByPattern(true, false);
        QVERIFY((*window.CurrentList)[0].Checked);
        QVERIFY(!(*window.CurrentList)[1].Checked);
        window.InverseMarks();
        window.InverseMarks();
        QVERIFY((*window.CurrentList)[0].Checked);
        QVERIFY(!(*window.CurrentList)[1].Checked);

        // A bad expression removes nothing and is reported.
        answerPrompt(QStringLiteral("("), true);
        window.RemoveByPattern();
        QCOMPARE(window.CurrentList->Count(), std::size_t(2));
        QCOMPARE(env_->messages.size(), std::size_t(1));
    }

    // The "Text field value" prompt opens inside the screen, OK button included, even over a
    // window that reaches below the screen's edge.
    void patternPromptOpensInsideTheScreen()
    {
        TNmwrMain& window = windowWith({"Photo1.jpg"});
        const QRect available = window.screen()->availableGeometry();
        window.move(available.left(), available.bottom() - 150);
        // A place stored by an earlier session near the bottom edge is not taken either.
        TWindowSize& stored = Config().GetWindowSize("TInsertTagWnd");
        stored.left = available.left();
        stored.top = available.bottom() - 160;
        QRect shown;
        QRect okButton;
        env_->dialogAnswer = [&](QDialog& dialog) {
            auto* wnd = qobject_cast<TInsertTagWnd*>(&dialog);
            if (wnd == nullptr)
                return static_cast<int>(QDialog::Rejected);
            wnd->show();
            if (QTest::qWaitForWindowExposed(wnd)) {
                shown = wnd->frameGeometry();
                okButton = QRect(wnd->btnOK->mapToGlobal(QPoint()), wnd->btnOK->size());
            }
            return static_cast<int>(QDialog::Rejected);
        };
        window.MarkByPattern(false, false);
        QVERIFY(!shown.isEmpty());
        QVERIFY2(available.contains(shown), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                           .arg(shown.x())
                                                           .arg(shown.y())
                                                           .arg(shown.width())
                                                           .arg(shown.height())));
        QVERIFY(available.contains(okButton));
    }

    void searchContinuesAndRestarts()
    {
        TNmwrMain& window = windowWith({"apple.txt", "banana.txt", "apricot.txt"});
        window.ToggleSearch();
        QVERIFY(window.pnlSearch->isVisible());
        // In the names only: the Path column holds the temporary folder, whose random part may
        // hold the letters searched for.
        const int names = window.cbSearchColumn->findText(QStringLiteral("Filename"));
        QVERIFY(names > 0);
        window.cbSearchColumn->setCurrentIndex(names);
        QTest::keyClicks(window.edtSearch, QStringLiteral("ap"));
        QTest::keyClick(window.edtSearch, Qt::Key_Return);
        QCOMPARE(window.lstItems->currentIndex().row(), 0);
        QTest::keyClick(window.edtSearch, Qt::Key_Return);
        QCOMPARE(window.lstItems->currentIndex().row(), 2);
        QTest::keyClick(window.edtSearch, Qt::Key_Return);
        QVERIFY(window.lblSearchNoResults->isVisible());
        // A new letter starts again from the top.
        QTest::keyClicks(window.edtSearch, QStringLiteral("p"));
        QVERIFY(!window.lblSearchNoResults->isVisible());
        QTest::keyClick(window.edtSearch, Qt::Key_Return);
        QCOMPARE(window.lstItems->currentIndex().row(), 0);
        QTest::keyClick(window.edtSearch, Qt::Key_Escape);
        QVERIFY(!window.pnlSearch->isVisible());
    }

    void overrideGivesTheSelectedItemsTheNameOverrideStatus()
    {
        TNmwrMain& window = windowWith({"a.txt", "b.txt"});
        QTRY_VERIFY(window.PreviewCount > 0);
        window.lstItems->setFocus();
        window.lstItems->selectRow(1);
        answerPrompt(QStringLiteral("chosen.txt"));
        window.OverrideNewName();
        // The prompt starts with the item's new name and has no expression switch.
        QCOMPARE(promptStart_, QStringLiteral("b.txt"));
        QVERIFY(!promptHasRegex_);
        const int before = window.PreviewCount;
        QTRY_VERIFY(window.PreviewCount > before);
        QCOMPARE((*window.CurrentList)[1].ErrorCode, kErrNameOverride);
        QCOMPARE((*window.CurrentList)[1].NewName, std::string("chosen.txt"));
        QVERIFY((*window.CurrentList)[0].ErrorCode != kErrNameOverride);
    }

    // The New Path entry of the column popup is checked only in move and copy mode.
    void columnPopupFollowsTheBatchMode()
    {
        TNmwrMain& window = windowWith({"a.txt"});
        const auto newPathChecked = [&window] {
            Q_EMIT window.PopupColumns->aboutToShow();
            for (QAction* action : window.PopupColumns->actions())
                if (action->text() == QStringLiteral("New Path"))
                    return action->isChecked();
            return false;
        };
        QVERIFY(!newPathChecked());
        window.SetBatchMode(TBatchMode::move);
        QVERIFY(newPathChecked());
        window.SetBatchMode(TBatchMode::rename);
        QVERIFY(!newPathChecked());
    }

    void loadListAddsEveryLine()
    {
        const QString a = env_->makeFile(QStringLiteral("one.txt"));
        const QString b = env_->makeFile(QStringLiteral("two words.txt"));
        const QString list =
            env_->makeFile(QStringLiteral("list/list.txt"),
                           (a + QStringLiteral("\r\n\r\n") + b + QStringLiteral("\n")).toUtf8());
        TNmwrMain& window = openWindow();
        window.LoadListFile(test::LocalPath(list));
        QCOMPARE(names(window), (QStringList{QStringLiteral("one"), QStringLiteral("two words")}));
    }

    // Lines with a NUL or another control character are refused and reported, never added (a
    // NUL would cut the path short at a real file); no path with a NUL is ever added; a list far
    // larger than any list of paths is refused before it is read.
    void loadListRefusesControlCharactersAndHugeFiles()
    {
        const QString a = env_->makeFile(QStringLiteral("a"));
        const QString good = env_->makeFile(QStringLiteral("good.txt"));
        QByteArray lines = a.toUtf8() + QByteArray("\0b\n", 3) + a.toUtf8() +
                           "\x01"
                           "c\n" +
                           good.toUtf8() + "\n";
        const QString list = env_->makeFile(QStringLiteral("list/list.txt"), lines);
        TNmwrMain& window = openWindow();
        window.LoadListFile(test::LocalPath(list));
        QCOMPARE(names(window), QStringList{QStringLiteral("good")});
        QCOMPARE(env_->messages.size(), std::size_t(1));
        QVERIFY2(env_->messages[0].text.startsWith(
                     QStringLiteral("2 paths hold control characters and were not added.")),
                 qPrintable(env_->messages[0].text));

        window.AddItems({test::LocalPath(a) + std::string("\0b", 2)});
        QCOMPARE(names(window), QStringList{QStringLiteral("good")});
        QCOMPARE(env_->messages.size(), std::size_t(2));

        QFile huge(env_->makeFile(QStringLiteral("huge.txt"), good.toUtf8()));
        QVERIFY(huge.resize(qint64(1) << 30)); // sparse: nothing is written
        window.LoadListFile(test::LocalPath(huge.fileName()));
        QCOMPARE(names(window), QStringList{QStringLiteral("good")});
        QCOMPARE(env_->messages.size(), std::size_t(3));
        QVERIFY2(env_->messages[2].text.contains(QStringLiteral("larger than 64 MiB")),
                 qPrintable(env_->messages[2].text));
    }

    // More paths than the list can still take are refused before any is made: they are counted
    // on the file's bytes (empty lines do not count, the items in the list do), and the message
    // says how many. A file of millions of short lines is refused holding about its own bytes.
    void loadListRefusesMorePathsThanTheListTakes()
    {
        TNmwrMain& window = windowWith({"a.txt"});
        QStringList paths;
        for (const char* name : {"b.txt", "c.txt", "d.txt"})
            paths << env_->makeFile(QString::fromUtf8(name));
        const QString list = env_->makeFile(
            QStringLiteral("list/three.txt"),
            (paths[0] + QStringLiteral("\n\n") + paths[1] + QStringLiteral("\r\n\r\n") + paths[2])
                .toUtf8());
        Config().mainListLimit = 3;
        env_->messages.clear();
        window.LoadListFile(test::LocalPath(list));
        QCOMPARE(names(window), QStringList{QStringLiteral("a")});
        QCOMPARE(env_->messages.size(), std::size_t(1));
        QVERIFY2(env_->messages[0].text.startsWith(QStringLiteral(
                     "The file has 3 lines, more than the 2 items the list can take.")),
                 qPrintable(env_->messages[0].text));

        Config().mainListLimit = 4;
        window.LoadListFile(test::LocalPath(list));
        QCOMPARE(names(window), (QStringList{QStringLiteral("a"), QStringLiteral("b"),
                                             QStringLiteral("c"), QStringLiteral("d")}));
        QCOMPARE(env_->messages.size(), std::size_t(1));

        Config().mainListLimit = 1000;
        const QString many = env_->makeFile(QStringLiteral("list/many.txt"),
                                            QByteArray("/x\n").repeated((16 << 20) / 3));
        const std::int64_t peak =
            test::PeakHeapDuring([&] { window.LoadListFile(test::LocalPath(many)); });
        Config().mainListLimit = 30000;
        QCOMPARE(window.CurrentList->Count(), std::size_t(4));
        QCOMPARE(env_->messages.size(), std::size_t(2));
        QVERIFY2(env_->messages[1].text.startsWith(QStringLiteral(
                     "The file has 5592405 lines, more than the 996 items the list can take.")),
                 qPrintable(env_->messages[1].text));
        QVERIFY2(peak < 40 << 20, QByteArray::number(static_cast<qint64>(peak)).constData());
    }

    void sortByPatternTakesATagText()
    {
        TNmwrMain& window = windowWith({"b.txt", "c.txt", "a.txt"});
        answerPrompt(QStringLiteral("<Name>"));
        window.SortByPattern();
        QCOMPARE(promptCaption_, QStringLiteral("Pattern..."));
        QCOMPARE(names(window),
                 (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    }

    void randomOrderForgetsTheSortColumn()
    {
        TNmwrMain& window = windowWith({"b.txt", "a.txt"});
        QVERIFY(window.ItemsHelper->SortByColumn(1));
        QVERIFY(ItemSortState().Column.has_value());
        window.RandomizeSorting();
        QVERIFY(!ItemSortState().Column.has_value());
        QCOMPARE(window.CurrentList->Count(), std::size_t(2));
    }
};

} // namespace nmw

QTEST_MAIN(nmw::TItemListCommandsTest)
#include "item_list_commands_test.moc"
