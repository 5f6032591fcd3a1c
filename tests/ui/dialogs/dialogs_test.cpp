// The progress and result window, the pre-renaming summary, the About dialog and the web-page
// addresses.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

#include "app/config.h"
#include "app/lang.h"
#include "items/ren_info.h"
#include "ui/dialogs/about.h"
#include "ui/dialogs/pre_renaming.h"
#include "ui/dialogs/progress.h"
#include "ui/gui_helper.h"
#include "ui/support/ui_test_env.h"

namespace nmw {

namespace {

// Feeds hand-made rename items, counters and settings to the dialogs and reads back their labels,
// rows, results and stored options. Items carry a preset status, with 100 counted as success and
// 105 as an error, and no renaming is run. The progress window is driven in a fixed order:
// StartBatch(), ItemDone() for each item, EndBatch(), then ShowResult(). Config() is shared state,
// so the tests of the result page and the web addresses set the option they depend on first.
// Messages raised by a dialog are read from the test environment.
std::unique_ptr<TRenInfo> item(const char* name, int status, bool changed)
{
    auto result = std::make_unique<TRenInfo>(std::string("/nonexistent-nmw/") + name, true);
    result->NewPath = result->Path;
    result->NewName = changed ? std::string("new_") + name : std::string(name);
    result->ErrorCode = status;
    return result;
}

} // namespace

class TDialogsTest : public QObject
{
    Q_OBJECT

private:
    // Built anew for each test, so the checks on messages see only what the running test caused.
    std::unique_ptr<test::TUiTestEnv> env_;

private Q_SLOTS:
    void init() { env_ = std::make_unique<test::TUiTestEnv>(); }

    void cleanup() { env_.reset(); }

    // Five items, one failed: the result page counts, lists and add-back choice.
    void resultPageCountsAndAddsBack()
    {
        Config().mainAddfilesafterbatch = 100;
        TProgress progress(nullptr);
        std::vector<std::string> added;
        // Receives the paths the window hands back; they are copied so that they can be compared
        // after it has closed.
        progress.AddItems = [&](const std::vector<std::string>& paths) { added = paths; };
        progress.StartBatch(5);
        std::vector<std::unique_ptr<TRenInfo>> items;
        // Only b counts as an error. The unchanged c and d with status 128 both count as
        // successful, which gives 5 files, 4 successes and 1 error.
        items.push_back(item("a", 100, true));
        items.push_back(item("b", 105, true));
        items.push_back(item("c", 100, false));
        items.push_back(item("d", 128, true));
        items.push_back(item("e", 100, true));
        for (const auto& i : items)
            progress.ItemDone(*i);
        progress.EndBatch();
        progress.ShowResult();
        QVERIFY(progress.isVisible());
        QCOMPARE(progress.statusPanels[0]->text(), QStringLiteral("Total files:  5"));
        QCOMPARE(progress.statusPanels[1]->text(), QStringLiteral("Successfull: 4"));
        QCOMPARE(progress.statusPanels[2]->text(), QStringLiteral("Errors: 1"));
        // Only the failed item gets a row, with its status code in column 1.
        QCOMPARE(progress.ListView1->topLevelItemCount(), 1);
        QCOMPARE(progress.ListView1->topLevelItem(0)->text(1), QStringLiteral("105"));
        // An unchanged item is both without errors and unchanged.
        QCOMPARE(progress.UnchangedItems, std::vector<std::string>({"/nonexistent-nmw/c"}));
        // The caption carries the number of items the choice would add back, here just b.
        QCOMPARE(progress.cbAddFiles->itemText(2), QStringLiteral("Items with errors (1)"));

        progress.cbAddFiles->setCurrentIndex(2);
        progress.chkNeverAskAgain->setChecked(true);
        QTest::mouseClick(progress.btnOK, Qt::LeftButton);
        QVERIFY(!progress.isVisible());
        // With the check box set, the chosen index 2 replaces the 100 stored at the start of the
        // test.
        QCOMPARE(Config().mainAddfilesafterbatch, 2);
        // The failed item comes back under its old name b, not as new_b, because its renaming did
        // not succeed.
        QCOMPARE(added, std::vector<std::string>({"/nonexistent-nmw/b"}));
    }

    void resultPageClosesAtOnceWithoutErrorsUnlessAsked()
    {
        Config().mainAddfilesafterbatch = 1;
        TProgress progress(nullptr);
        std::vector<std::string> added;
        progress.AddItems = [&](const std::vector<std::string>& paths) { added = paths; };
        progress.StartBatch(1);
        auto done = item("a", 100, true);
        progress.ItemDone(*done);
        progress.EndBatch();
        progress.ShowResult();
        // With the setting at 1 and no error, ShowResult() finishes without a click. The paths are
        // still handed over, this time under the new name, since the item was renamed.
        QVERIFY(!progress.isVisible());
        QCOMPARE(added, std::vector<std::string>({"/nonexistent-nmw/new_a"}));
    }

    void summaryRowsAndStartChecks()
    {
        TPreRenamingInput input;
        input.activeMethods = 1;
        input.methodCount = 1;
        input.checkedItems = 14;
        input.itemCount = 14;
        input.batchModeLabel = "Batch mode:";
        // The index selects the row's text: 0 gives "OK" and 5 gives "File already exists", the
        // same text the error list shows for status 105.
        input.resultCounters[0] = 12;
        input.resultCounters[5] = 2;
        auto rows = PreRenamingRows(input);
        // Four fixed rows come first, then one row for each of the two counters that are not zero
        // (12 + 2 = 14 items).
        QCOMPARE(rows.size(), 6u);
        QCOMPARE(rows[0], std::make_pair(std::string("Methods:"), std::string("1")));
        QCOMPARE(rows[2].second, std::string("Rename"));
        QCOMPARE(rows[4], std::make_pair(std::string("OK"), std::string("12 Items")));
        QCOMPARE(rows[5],
                 std::make_pair(std::string("File already exists"), std::string("2 Items")));

        input.batchMode = TBatchMode::copy;
        // Copying needs no renaming method: with the count at 0, Start still accepts and shows no
        // message. The rename case below refuses the same input.
        input.methodCount = 0;
        input.outputFolderLabel = "Output folder:";
        input.outputFolder = "/tmp/out";
        rows = PreRenamingRows(input);
        QCOMPARE(rows[3], std::make_pair(std::string("Output folder:"), std::string("/tmp/out")));
        TPreRenaming copy(nullptr, input);
        copy.show();
        QTest::mouseClick(copy.btnStart, Qt::LeftButton);
        QCOMPARE(copy.result(), static_cast<int>(QDialog::Accepted));
        QVERIFY(env_->messages.empty());

        input.batchMode = TBatchMode::rename;
        TPreRenaming rename(nullptr, input);
        rename.show();
        QTest::mouseClick(rename.btnStart, Qt::LeftButton);
        // A refused start leaves the dialog open, so the user can go back and correct the input.
        QVERIFY(rename.isVisible());
        QCOMPARE(env_->messages.back().text, QStringLiteral("No renaming methods"));
        // The method count is still 0, so getting the message about files shows that the empty
        // list is checked before the methods.
        input.itemCount = 0;
        TPreRenaming empty(nullptr, input);
        empty.show();
        QTest::mouseClick(empty.btnStart, Qt::LeftButton);
        QCOMPARE(env_->messages.back().text, QStringLiteral("No files in the list"));
    }

    void errorListOffersStopOrSkip()
    {
        TProgressError dialog(nullptr);
        auto failed = item("x", 105, true);
        // The dialog gets a plain pointer while the test keeps ownership, so the item must stay
        // alive as long as the dialog uses it. The total of 3 is taken from the argument, as the
        // list holds only one item.
        dialog.Fill({failed.get()}, 3, 1);
        QCOMPARE(dialog.ListView1->topLevelItem(0)->text(1),
                 QStringLiteral("(105) File already exists"));
        QCOMPARE(dialog.statusPanels[0]->text(), QStringLiteral("Total files: 3"));
        // There is no space after the colon here, unlike "Errors: 1" in the progress window; the
        // two texts are compared exactly and cannot be merged unnoticed.
        QCOMPARE(dialog.statusPanels[1]->text(), QStringLiteral("Errors:1"));
        dialog.show();
        QTest::mouseClick(dialog.btnSkip, Qt::LeftButton);
        QVERIFY(dialog.SkipErroneous);
    }

    // Sizes are kept at 96 dpi; a fixed-size dialog keeps none; sizes of 99 and less are ignored.
    void placementIsStoredAndRestored()
    {
        QWidget form;
        // The object name is the key under which the size is stored, so the second widget below
        // finds the same entry by using the same name.
        form.setObjectName(QStringLiteral("TPlacementTest"));
        form.resize(640, 480);
        TAppGuiHelper::SaveFormPlacement(form);
        const TWindowSize& stored = Config().GetWindowSize("TPlacementTest");
        // The width is converted back to 96 dpi. On a 144 dpi screen ScaleToScreen(96) would be
        // 144, so 640 is stored as 640 * 96 / 144, rounded to 427.
        QCOMPARE(stored.width, qRound(640 * 96.0 / TAppGuiHelper::ScaleToScreen(96)));
        QVERIFY(!stored.maximized);
        // One side that is too small rejects the whole entry: the height of 300 is not applied
        // either, and the widget stays at 200 x 150.
        Config().GetWindowSize("TPlacementTest").width = 99;
        Config().GetWindowSize("TPlacementTest").height = 300;
        QWidget again;
        again.setObjectName(QStringLiteral("TPlacementTest"));
        again.resize(200, 150);
        TAppGuiHelper::RestoreFormPlacement(again);
        QCOMPARE(again.size(), QSize(200, 150));
        // Both sides are now large enough, so the stored size is applied after scaling to the
        // screen; 500 would become 750 at 144 dpi.
        Config().GetWindowSize("TPlacementTest").width = 500;
        TAppGuiHelper::RestoreFormPlacement(again);
        QCOMPARE(again.width(), TAppGuiHelper::ScaleToScreen(500));

        TAbout about(nullptr);
        TAppGuiHelper::SaveFormPlacement(about);
        // Saving a fixed-size dialog leaves its entry at -1, so no width is kept for it.
        QCOMPARE(Config().GetWindowSize("TAbout").width, -1);
    }

    void aboutAndWebPages()
    {
        TAbout about(nullptr);
        QCOMPARE(about.lblProgramName->text(), QStringLiteral("Namewright 4.24"));
        Config().mainWebsite = "https://site.example";
        // A page name without a leading slash gets one, and the tracking parameters start with "?"
        // because the page has no query of its own.
        QCOMPARE(TAppGuiHelper::WebPageUrl("forum"),
                 std::string("https://site.example/forum?utm_source=app-win&utm_medium=software"
                             "&utm_campaign=nmwr_4.24"));
        const std::string content = "a b";
        // This page already has a query, so the content is joined with "&" and the standard
        // parameters are left out. The space is encoded as %20.
        QCOMPARE(TAppGuiHelper::WebPageUrl("/x?y=1", &content),
                 std::string("https://site.example/x?y=1&utm_content=a%20b"));
        TLang::SetLanguage("de");
        // The first 37 characters reach just into the query: 20 for the site and 17 for
        // "/lang/de/forum?ut". That covers the language part without repeating the parameters.
        QCOMPARE(TAppGuiHelper::WebPageUrl("forum").substr(0, 37),
                 std::string("https://site.example/lang/de/forum?ut"));
        // The language is set through a static call and is not tied to any object here, so it has
        // to be put back by hand.
        TLang::Reset();
    }
};

} // namespace nmw

QTEST_MAIN(nmw::TDialogsTest)
#include "dialogs_test.moc"
