// The side panels of the main window: where the five panels go by their settings, the panel
// buttons that collapse and restore a side, the hosting of a panel's content, the folder panel
// with its favourites, the palette box, the menu bar's position, and screenshots of the window
// with panels on both sides in light and dark mode.

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QSplitter>
#include <QTableView>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#include "app/config.h"
#include "items/batch_list.h"
#include "ui/dialogs/insert_tag_wnd.h"
#include "ui/frames/edit_popup.h"
#include "ui/gui_helper.h"
#include "ui/qsci.h"
#include "ui/main/command_palette_box.h"
#include "ui/main/items_list_helper.h"
#include "ui/main/main_window.h"
#include "ui/main/side_panels.h"
#include "ui/panels/folder_panel.h"
#include "ui/panels/item_preview.h"
#include "ui/support/ui_test_env.h"

namespace nmw {

namespace {

using TLocations = std::array<std::string, kSidePanelCount>;

// Keeps the stored order, so a comparison with the result checks the order of the favourites as
// well as their names.
std::vector<std::string> favouriteNames()
{
    std::vector<std::string> names;
    for (const TFavFolder& f : Config().favFolders)
        names.push_back(f.name);
    return names;
}

// Reads the captions from the widget itself, so that the list on screen can be checked apart from
// the settings behind it.
QStringList listTexts(const QListWidget& list)
{
    QStringList texts;
    for (int row = 0; row < list.count(); ++row)
        texts << list.item(row)->text();
    return texts;
}

} // namespace

// Settings that a window must start with are written to Config() before openWindow(); for a window
// already open, a changed setting takes effect through ApplyPanelLocations() or ApplyMenuLayout().
// Dialogs are answered by the function in env_->dialogAnswer, which has to be set before the
// action that opens the dialog is triggered.
class TSidePanelsTest : public QObject, private test::TWindowTestFixture
{
    Q_OBJECT

private:
    // The answer to the next name box: the name typed, then OK.
    void answerName(const QString& name)
    {
        // The name is captured by value because the function runs only when a dialog opens, after
        // answerName() has returned.
        env_->dialogAnswer = [name](QDialog& dialog) {
            auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("edtValue"));
            // A dialog without this field is cancelled, so the wrong dialog shows up as a failed
            // comparison and not as a null pointer.
            if (edit == nullptr)
                return static_cast<int>(QDialog::Rejected);
            edit->setText(name);
            return static_cast<int>(QDialog::Accepted);
        };
    }

    // Creates missing parents too, and does not mind a folder that is already there. The path
    // comes back in Qt's form; callers pass it through test::LocalPath() before comparing it with
    // settings or with the panel's folder.
    QString makeFolder(const QString& relative)
    {
        const QString path = QDir(env_->filesFolder()).filePath(relative);
        QDir().mkpath(path);
        return path;
    }

private Q_SLOTS:
    void init() { beginTest(); }
    // QtTest calls this after a failed test as well, so a dark screenshot row cannot hand its
    // colour mode on to the next test.
    void cleanup()
    {
        endTest();
        Config().colormode = "light";
        TAppGuiHelper::ApplyColorMode();
    }

    // Calls ArrangePanels() directly and needs no window. The rules it checks are the fixed panel
    // order, which sides show and which button bars stay.
    void arrangesPanelsBySettings()
    {
        using P = TSidePanel;
        struct Case
        {
            const char* name;
            // One entry for each panel, in the fixed order Methods, Details, Preview, Folders,
            // Watch.
            TLocations locations;
            bool leftCollapsed;
            bool rightCollapsed;
            // The values are, in order: the left panels, the right panels, left side shown, right
            // side shown, left bar shown, right bar shown.
            TPanelArrangement expected;
        };
        // The mixed row traced: entries one and three are "right", so Methods and Preview go
        // right; "Right" with a capital is not recognised, so Folders stays left. A bar depends
        // only on its side having panels, while the side itself must also not be collapsed.
        const Case cases[] = {
            {"all left (the defaults)",
             {"left", "left", "left", "left", "left"},
             false,
             false,
             {{P::Methods, P::Details, P::Preview, P::Folders, P::Watch}, {}, true, false, true,
              false}},
            {"all right hides the left side and its bar",
             {"right", "right", "right", "right", "right"},
             false,
             false,
             {{}, {P::Methods, P::Details, P::Preview, P::Folders, P::Watch}, false, true, false,
              true}},
            {"mixed sides keep the fixed order; unknown values mean left",
             {"right", "left", "right", "Right", ""},
             false,
             false,
             {{P::Details, P::Folders, P::Watch}, {P::Methods, P::Preview}, true, true, true,
              true}},
            {"a collapsed side keeps its bar",
             {"left", "right", "left", "left", "left"},
             true,
             false,
             {{P::Methods, P::Preview, P::Folders, P::Watch}, {P::Details}, false, true, true,
              true}},
            {"collapsing an empty side changes nothing",
             {"left", "left", "left", "left", "left"},
             false,
             true,
             {{P::Methods, P::Details, P::Preview, P::Folders, P::Watch}, {}, true, false, true,
              false}},
        };
        for (const Case& c : cases)
            QVERIFY2(ArrangePanels(c.locations, c.leftCollapsed, c.rightCollapsed) == c.expected,
                     c.name);
    }

    // Checks the fallback used for a stored folder that has since gone: the search climbs from
    // parent to parent, but only for a limited number of levels.
    void findsTheNearestExistingFolder()
    {
        const QString base = makeFolder(QStringLiteral("base"));
        const std::string b = test::LocalPath(base);
        const QString file = env_->makeFile(QStringLiteral("base/file.txt"));
        // Builds base/m1/m2 and so on down to m9 without creating any of them. The search has to
        // climb nine parents to reach base; the row that appends /m10 would need ten and is
        // expected to find nothing.
        std::string nine = b;
        for (int level = 1; level <= 9; ++level)
            nine += "/m" + std::to_string(level);
        struct Case
        {
            const char* name;
            std::string path;
            std::string expected;
        };
        const Case cases[] = {
            {"an existing folder", b, b},
            {"trailing slashes go", b + "//", b},
            {"a deleted folder gives its parent", b + "/gone", b},
            {"nine missing levels still reach the folder", nine, b},
            {"ten missing levels give nothing", nine + "/m10", ""},
            {"a file gives its folder", test::LocalPath(file), b},
            {"a relative name without a folder gives nothing", "no-such-folder-nmw", ""},
            {"nothing gives nothing", "", ""},
        };
        // The function is called a second time for the message, because QVERIFY2 does not print
        // the values compared and the row's name alone would not tell which folder was found.
        for (const Case& c : cases)
            QVERIFY2(NearestExistingFolder(c.path) == c.expected,
                     qPrintable(QString::fromLatin1(c.name) + QStringLiteral(": ") +
                                QString::fromStdString(NearestExistingFolder(c.path))));
    }

    // The button of the panel shown collapses its side; pressed again it brings the same panel
    // back. Another panel's button shows that panel.
    void panelButtonCollapsesAndRestoresItsSide()
    {
        // With the default settings all five panels are on the left, so the right side and its bar
        // start hidden.
        TNmwrMain& window = openWindow();
        TSidePanels& panels = *window.SidePanels;
        QVERIFY(panels.IsPanelShown(TSidePanel::Methods));
        QVERIFY(window.pnlLeft->isVisible());
        QVERIFY(!window.pnlRight->isVisible());
        QVERIFY(!panels.pnlRightButtons->isVisible());
        // Taken before the side collapses, as the width that the restored side must have again.
        const int width = window.pnlLeft->width();

        QToolButton* methods = panels.Button(TSidePanel::Methods);
        // Button() without a side gives the button on the bar where the panel now stands, here the
        // left one.
        QCOMPARE(methods->objectName(), QStringLiteral("btnLeftPanelMethods"));
        methods->click();
        QVERIFY(!window.pnlLeft->isVisible());
        QVERIFY(panels.pnlLeftButtons->isVisible());
        // The setting follows the click at once; it does not wait for the window to close.
        QVERIFY(Config().mainLeftpanelCollapsed);
        methods->click();
        QVERIFY(window.pnlLeft->isVisible());
        QVERIFY(panels.IsPanelShown(TSidePanel::Methods));
        QVERIFY(!Config().mainLeftpanelCollapsed);
        // The splitter gets its layout events before the width is read; otherwise the old or an
        // interim width could be compared.
        QApplication::processEvents();
        QCOMPARE(window.pnlLeft->width(), width);

        // Connected only now, so collapsing and restoring above are not counted. Changing from
        // Methods to Folders hides one panel and shows another, yet it must emit the signal once.
        QSignalSpy shown(&panels, &TSidePanels::PanelShown);
        panels.Button(TSidePanel::Folders)->click();
        QVERIFY(panels.IsPanelShown(TSidePanel::Folders));
        QVERIFY(!panels.IsPanelShown(TSidePanel::Methods));
        QVERIFY(window.FolderPanel->isVisible());
        QVERIFY(panels.Button(TSidePanel::Folders)->isChecked());
        QVERIFY(!methods->isChecked());
        QCOMPARE(shown.count(), 1);
    }

    // Panels move by their settings; each side shows its first panel; the panels' own widgets
    // (and an installed one) go with them.
    void panelsMoveToTheirSidesAndHostTheirContent()
    {
        // Starts from the default places, then moves two panels to the right and back, with a
        // label installed in place of the details frame to follow where the content goes.
        TNmwrMain& window = openWindow();
        TSidePanels& panels = *window.SidePanels;
        QVERIFY(panels.PanelContent(TSidePanel::Details)->objectName() ==
                QStringLiteral("TfrmItemDetails"));
        auto* details = new QLabel(QStringLiteral("details"));
        // A QPointer turns null when its widget is deleted. Since no events run before the check
        // below, SetPanelContent() has to delete the old content immediately and not through
        // deleteLater().
        QPointer<QWidget> placeholder = panels.PanelContent(TSidePanel::Details);
        panels.SetPanelContent(TSidePanel::Details, details);
        QCOMPARE(panels.PanelContent(TSidePanel::Details), details);
        QVERIFY(placeholder.isNull());

        Config().mainPanellocationPreview = "right";
        // This setting places the Details panel, in spite of its different name. Details comes
        // before Preview in the fixed order, so it is the panel the right side shows first.
        Config().mainPanellocationFileinfo = "right";
        window.ApplyPanelLocations();
        QApplication::processEvents();
        QVERIFY(window.pnlRight->isVisible());
        QVERIFY(panels.pnlRightButtons->isVisible());
        QVERIFY(panels.IsPanelShown(TSidePanel::Details));
        QVERIFY(details->isVisible());
        QVERIFY(window.pnlRight->isAncestorOf(details));
        // Each side has a shown panel of its own, so IsPanelShown() is true for Methods and
        // Details at the same time.
        QVERIFY(panels.IsPanelShown(TSidePanel::Methods));
        // A panel has a button on both bars, the second argument choosing the right one; only the
        // button on the panel's current side may be visible.
        QVERIFY(!panels.Button(TSidePanel::Preview, false)->isVisible());
        QVERIFY(panels.Button(TSidePanel::Preview, true)->isVisible());
        // The bars stay at the window's edges, the sides beside the list.
        const auto left = [&window](const QWidget* w) { return w->mapTo(&window, QPoint()).x(); };
        // The positions are mapped to the window because x() is relative to each widget's parent.
        // From left to right the order must be left bar, left side, list, right side, right bar.
        QVERIFY(left(panels.pnlLeftButtons) < left(window.pnlLeft));
        QVERIFY(left(window.pnlRight) > left(window.pnlList));
        QVERIFY(left(panels.pnlRightButtons) > left(window.pnlRight));

        panels.Button(TSidePanel::Preview)->click();
        QVERIFY(panels.IsPanelShown(TSidePanel::Preview));
        QVERIFY(window.pnlRight->isAncestorOf(window.ItemPreview));
        // Moving both panels back leaves the right side empty, which hides it even though it was
        // not collapsed. The installed label must travel along and not be replaced by the original
        // frame.
        Config().mainPanellocationPreview = "left";
        Config().mainPanellocationFileinfo = "left";
        window.ApplyPanelLocations();
        QVERIFY(!window.pnlRight->isVisible());
        QVERIFY(window.pnlLeft->isAncestorOf(details));
    }

    // The widths of both sides come back after a restart; a side collapsed at the end starts
    // collapsed.
    void sidesKeepTheirWidthsAndState()
    {
        Config().mainPanellocationPreview = "right";
        Config().mainRightpanelWidth = 280;
        Config().mainLeftpanelWidth = 340;
        {
            TNmwrMain& window = openWindow();
            // Wide enough for 340 and 280 plus the list, so neither side has to give up any of its
            // stored width.
            window.resize(1212, 772);
            QApplication::processEvents();
            // The settings hold unscaled widths and the widgets hold screen pixels, so the
            // expected value goes through ScaleToScreen(). The checks after closing expect the
            // unscaled numbers again.
            QCOMPARE(window.pnlRight->width(), TAppGuiHelper::ScaleToScreen(280));
            QCOMPARE(window.pnlLeft->width(), TAppGuiHelper::ScaleToScreen(340));
            // Preview is the only panel on the right and therefore the one shown, so its button
            // collapses the side.
            window.SidePanels->Button(TSidePanel::Preview)->click();
            QVERIFY(!window.pnlRight->isVisible());
            window.close();
        }
        QVERIFY(Config().mainRightpanelCollapsed);
        // The side was hidden when the window closed. Its last open width must be kept, since
        // storing the width of a hidden side would lose the 280.
        QCOMPARE(Config().mainRightpanelWidth, 280);
        QCOMPARE(Config().mainLeftpanelWidth, 340);
        TNmwrMain& again = openWindow();
        QVERIFY(!again.pnlRight->isVisible());
        // The bar has to remain, as its button is what opens the collapsed side again.
        QVERIFY(again.SidePanels->pnlRightButtons->isVisible());
    }

    void folderPanelOpensTheNearestFolderAndAddsTheSelection()
    {
        const QString base = makeFolder(QStringLiteral("photos"));
        env_->makeFile(QStringLiteral("photos/a.jpg"));
        env_->makeFile(QStringLiteral("photos/b.jpg"));
        // Two levels that do not exist; the panel must climb past both and start in photos.
        Config().mainFolderpanelPath = test::LocalPath(base) + "/deleted/deeper";
        TNmwrMain& window = openWindow();
        TFolderPanel& panel = *window.FolderPanel;
        QCOMPARE(panel.SelectedFolder(), test::LocalPath(base));
        // The path box shows Qt's form of the path, while SelectedFolder() returns the local form,
        // hence the two different expected values.
        QCOMPARE(panel.edtFolderPanelPath->text(), base);

        // A folder typed into the path box opens on Enter.
        window.SidePanels->Button(TSidePanel::Folders)->click();
        panel.edtFolderPanelPath->setText(env_->filesFolder());
        QTest::keyClick(panel.edtFolderPanelPath, Qt::Key_Return);
        QCOMPARE(panel.SelectedFolder(), test::LocalPath(env_->filesFolder()));

        // With files shown, two files and their folder are added.
        panel.btnFolderPanelShowFiles->click();
        // The model reads folders on its own thread: the files appear a moment later.
        const QString aPath = base + QStringLiteral("/a.jpg");
        const QString bPath = base + QStringLiteral("/b.jpg");
        QTRY_VERIFY(panel.FolderModel->index(aPath).isValid() &&
                    panel.FolderModel->index(bPath).isValid());
        // The indexes are fetched only after both files are known and are used straight away. A
        // plain QModelIndex is not kept up to date when the model changes.
        const QModelIndex a = panel.FolderModel->index(aPath);
        const QModelIndex b = panel.FolderModel->index(bPath);
        QItemSelectionModel& selection = *panel.treeAddFolder->selectionModel();
        // ClearAndSelect drops the folder selected by the typed path, which would otherwise be
        // added too. The later file is selected first on purpose: a.jpg must still come first in
        // the list, so the order of selecting does not count. Rows extends the selection over the
        // tree's columns.
        selection.select(b, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        selection.select(a, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        panel.btnFolderPanelAddSelected->click();
        QCOMPARE(window.FilesList.Count(), std::size_t{2});
        QCOMPARE(window.FilesList[0].Filename, test::LocalPath(base) + "/a.jpg");

        // A folder far down a long list of siblings is scrolled into view once the model has
        // read its way there.
        for (int i = 0; i < 80; ++i)
            makeFolder(QStringLiteral("many/d%1").arg(i, 2, 10, QLatin1Char('0')));
        // The folders are d00 to d79, padded to two digits so that names sort as numbers do. That
        // puts d77 third from the end, well outside the first screenful.
        const QString far = QDir(env_->filesFolder()).filePath(QStringLiteral("many/d77"));
        panel.SetFolderPanelPath(test::LocalPath(far));
        // Looked up at each try: the model may move the folder's node while it reads, which
        // leaves an index kept from before pointing at another.
        const QString many = QFileInfo(far).absolutePath();
        // Waits until all 80 siblings are read, because rows that arrive later could still push
        // the folder out of view.
        QTRY_COMPARE(panel.FolderModel->rowCount(panel.FolderModel->index(many)), 80);
        // The whole row has to lie inside the viewport. While the index is not yet valid,
        // visualRect() gives an empty rectangle, which is not contained, so the macro simply tries
        // again.
        QTRY_VERIFY(panel.treeAddFolder->viewport()->rect().contains(
            panel.treeAddFolder->visualRect(panel.FolderModel->index(far))));
        window.close();
        QVERIFY(Config().mainFolderpanelShowfiles);
    }

    void favouritesAreAddedRenamedRemovedAndDragged()
    {
        const QString one = makeFolder(QStringLiteral("one"));
        const QString two = makeFolder(QStringLiteral("two"));
        const QString three = makeFolder(QStringLiteral("three"));
        TNmwrMain& window = openWindow();
        TFolderPanel& panel = *window.FolderPanel;
        panel.btnFolderPanelShowFav->click();
        QVERIFY(Config().mainFolderpanelFavShow);
        // Methods is the panel shown, so the folder panel itself is hidden and isVisible() would
        // be false. isVisibleTo() asks whether the favourites would show once the panel does.
        QVERIFY(panel.pnlFolderPanelFav->isVisibleTo(&panel));

        // Added from the tree: the name box offers the folder's own name.
        QString offered;
        for (const QString& folder : {one, two, three}) {
            panel.SetFolderPanelPath(test::LocalPath(folder));
            // Sets up the menu items for the folder now selected, so it has to run after each
            // change of folder and before the items are looked at. A folder that is not yet a
            // favourite gets "add", one that is gets "remove".
            panel.pmFolderPanelPopup();
            QVERIFY(panel.mniFolderPanelAddFav->isVisible());
            QVERIFY(panel.mniFolderPanelAddFav->isEnabled());
            QVERIFY(!panel.mniFolderPanelRemoveFav->isVisible());
            // Reads the suggested name and accepts it unchanged, so the suggestion also becomes
            // the favourite's name.
            env_->dialogAnswer = [&offered](QDialog& dialog) {
                offered = dialog.findChild<QLineEdit*>(QStringLiteral("edtValue"))->text();
                return static_cast<int>(QDialog::Accepted);
            };
            panel.mniFolderPanelAddFav->trigger();
            QCOMPARE(offered, QFileInfo(folder).fileName());
        }
        QCOMPARE(favouriteNames(), (std::vector<std::string>{"one", "two", "three"}));
        // An entry's name is only its label; its value holds the folder. Renaming below must
        // change the first and leave the second.
        QCOMPARE(Config().favFolders[1].value, test::LocalPath(two));
        QCOMPARE(listTexts(*panel.lstFolderPanelFav),
                 (QStringList{QStringLiteral("one"), QStringLiteral("two"),
                              QStringLiteral("three")}));
        // The folder "three" is still selected and has just become a favourite, so the two menu
        // items change places.
        panel.pmFolderPanelPopup();
        QVERIFY(!panel.mniFolderPanelAddFav->isVisible());
        QVERIFY(panel.mniFolderPanelRemoveFav->isVisible());

        // An empty name adds nothing; Cancel keeps the old name.
        answerName(QString());
        panel.mniFolderPanelAddFav->trigger();
        QCOMPARE(Config().favFolders.size(), std::size_t{3});
        // Renaming works on the current row of the list, here "two", whatever folder is selected
        // in the tree.
        panel.lstFolderPanelFav->setCurrentRow(1);
        env_->dialogAnswer = [](QDialog&) { return static_cast<int>(QDialog::Rejected); };
        panel.mniFolderPanelChangeName->trigger();
        QCOMPARE(favouriteNames(), (std::vector<std::string>{"one", "two", "three"}));
        answerName(QString());
        panel.mniFolderPanelChangeName->trigger();
        QCOMPARE(favouriteNames(), (std::vector<std::string>{"one", "two", "three"}));
        answerName(QStringLiteral("Second"));
        panel.mniFolderPanelChangeName->trigger();
        QCOMPARE(favouriteNames(), (std::vector<std::string>{"one", "Second", "three"}));
        QCOMPARE(Config().favFolders[1].value, test::LocalPath(two));

        // Clicking a favourite opens its folder.
        panel.lstFolderPanelFavClick(1);
        QCOMPARE(panel.SelectedFolder(), test::LocalPath(two));

        // Dragged: the list's model moves the row as a drop does; the favourites follow.
        QAbstractItemModel* model = panel.lstFolderPanelFav->model();
        // The target row is counted before the move, so 3 means behind the last of the three rows:
        // one, Second, three becomes Second, three, one. A target of 1 would leave the row where
        // it is.
        QVERIFY(model->moveRow(QModelIndex(), 0, QModelIndex(), 3));
        QCOMPARE(favouriteNames(), (std::vector<std::string>{"Second", "three", "one"}));
        QCOMPARE(Config().favFolders[2].value, test::LocalPath(one));
        // A move onto the same place must leave the order as it is.
        panel.MoveFavourite(1, 1);
        QCOMPARE(favouriteNames(), (std::vector<std::string>{"Second", "three", "one"}));

        // Removed from the tree (the selected folder) and from the list (the selected entry).
        panel.SetFolderPanelPath(test::LocalPath(three));
        // Removal from the tree looks for the favourite by its folder, so it takes out "three" at
        // index 1 without regard to the list's current row.
        panel.mniFolderPanelRemoveFav->trigger();
        QCOMPARE(favouriteNames(), (std::vector<std::string>{"Second", "one"}));
        // The list's own menu goes by the current row instead: row 0 is "Second", which leaves
        // only "one".
        panel.lstFolderPanelFav->setCurrentRow(0);
        panel.PopupFolderPanelFavPopup();
        QVERIFY(panel.mniFolderPanelRemoveFav2->isEnabled());
        panel.mniFolderPanelRemoveFav2->trigger();
        QCOMPARE(favouriteNames(), (std::vector<std::string>{"one"}));
        QCOMPARE(listTexts(*panel.lstFolderPanelFav), QStringList{QStringLiteral("one")});
    }

    // Ctrl+P opens the box; typing refills the list; Enter runs the chosen line once and gives
    // the grid the focus; a line that names nothing does nothing.
    void paletteBoxFillsAndRunsTheChosenLine()
    {
        TNmwrMain& window = openWindow();
        window.resize(1212, 772);
        window.activateWindow();
        // A widget has the focus only in an active window, so without this wait the focus checks
        // below could fail.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        TCommandPaletteBox& box = *window.CommandPaletteBox;
        QStringList asked;
        // Stands in for the real command source and records each text it is asked for. The empty
        // text gives all three lines, separator included; "l" drops the separator and matches the
        // other two regardless of case.
        box.OnFill = [&asked](const QString& text) {
            asked << text;
            QStringList lines{QStringLiteral("--"), QStringLiteral("List > Mark all"),
                              QStringLiteral("List > Clear")};
            if (!text.isEmpty())
                lines.removeFirst();
            return lines.filter(text, Qt::CaseInsensitive);
        };
        QStringList ran;
        // Returns the action instead of running it, and an empty function for a line that names
        // nothing; this lets the box tell the two apart. The line is copied into the action
        // because the reference may be gone by the time it runs.
        box.OnChoose = [&ran](const QString& line) -> std::function<void()> {
            if (line == QStringLiteral("--"))
                return {};
            return [&ran, line] { ran << line; };
        };
        // The width at rest, which the box must exceed while open and return to after closing.
        const int closedWidth = box.edtCommandPalette->width();
        QTest::keyClick(&window, Qt::Key_P, Qt::ControlModifier);
        QVERIFY(box.edtCommandPalette->hasFocus());
        QVERIFY(box.IsOpen());
        QVERIFY(!box.btnCommandPalette->isVisible());
        QVERIFY(box.edtCommandPalette->width() > closedWidth);
        QCOMPARE(box.lstCommandPalette->count(), 3);
        QCOMPARE(box.lstCommandPalette->width(), box.edtCommandPalette->width());
        // The first line (the separator) names nothing: Enter leaves the box open.
        QTest::keyClick(box.edtCommandPalette, Qt::Key_Return);
        QVERIFY(ran.isEmpty());
        QVERIFY(box.IsOpen());

        QTest::keyClicks(box.edtCommandPalette, QStringLiteral("l"));
        QCOMPARE(box.lstCommandPalette->count(), 2);
        // Two presses end on row 1, the last of the two rows left by the filter, so Enter must run
        // "List > Clear".
        QTest::keyClick(box.edtCommandPalette, Qt::Key_Down);
        QTest::keyClick(box.edtCommandPalette, Qt::Key_Down);
        QCOMPARE(box.lstCommandPalette->currentRow(), 1);
        QTest::keyClick(box.edtCommandPalette, Qt::Key_Return);
        // Comparing the complete list shows that the action ran exactly once and that the earlier
        // Enter on the separator added nothing.
        QCOMPARE(ran, QStringList{QStringLiteral("List > Clear")});
        QVERIFY(window.lstItems->hasFocus());
        QVERIFY(!box.IsOpen());
        QVERIFY(box.edtCommandPalette->text().isEmpty());
        QCOMPARE(box.edtCommandPalette->width(), closedWidth);
        QVERIFY(box.btnCommandPalette->isVisible());
        QCOMPARE(asked.first(), QString());

        // Escape goes back to the grid; leaving the box closes it after its timer.
        box.btnCommandPalette->click();
        QVERIFY(box.IsOpen());
        QTest::keyClick(box.edtCommandPalette, Qt::Key_Escape);
        QVERIFY(!box.IsOpen());
        QVERIFY(window.lstItems->hasFocus());
        box.Open();
        window.lstItems->setFocus();
        // Losing the focus closes the box through a timer, so the state is polled here, whereas
        // Escape above must close it at once.
        QTRY_VERIFY(!box.IsOpen());
        // Neither Escape nor losing the focus may run a line; the one run is still that of "List >
        // Clear".
        QCOMPARE(ran.size(), 1);
    }

    // "top" puts the menu bar across the window above the panels; "list" above the item list.
    void menuBarMovesBetweenWindowAndList()
    {
        TNmwrMain& window = openWindow();
        QCOMPARE(window.pnlListMenu->parentWidget(), window.pnlList);
        Config().mainMenuPosition = "top";
        window.ApplyMenuLayout();
        QApplication::processEvents();
        // The same menu widget is moved to a new parent, not built a second time, so pointers to
        // it and its buttons stay valid in both positions.
        QCOMPARE(window.pnlListMenu->parentWidget(), window.centralWidget());
        QVERIFY(window.pnlListMenu->isVisible());
        QVERIFY(window.pnlListMenu->geometry().bottom() < window.splitter->geometry().top());
        Config().mainMenuPosition = "list";
        window.ApplyMenuLayout();
        QCOMPARE(window.pnlListMenu->parentWidget(), window.pnlList);

        // popup() returns at once, where exec() would block the test until somebody closed the
        // menu.
        window.PopupUI->popup(QPoint(0, 0));
        QVERIFY(window.mniShowMethodButtonBar->isChecked());
        window.PopupUI->close();
        // The item was checked, so triggering it switches the row off, in the setting and in the
        // window together.
        window.mniShowMethodButtonBar->trigger();
        QVERIFY(!Config().mainMethodquickadd);
        QVERIFY(!window.pnlMethodsAdd->isVisible());

        // "Thumbnails" switches the grid's rows; the compact menu's item follows.
        window.mniThumbnails->click();
        QVERIFY(window.ItemsHelper->Thumbnails());
        // The compact menu's item takes its check mark from the main button only when this is
        // called. In the other direction, triggering that item must switch the button and the grid
        // back.
        window.UpdateSmallMenuMirrors();
        QVERIFY(window.mniSmallMenuThumbnails->isChecked());
        window.mniSmallMenuThumbnails->trigger();
        QVERIFY(!window.ItemsHelper->Thumbnails());
        QVERIFY(!window.mniThumbnails->isChecked());
    }

    // The text fields of the method frames: the standard entries and "Insert tag", which opens
    // the text field value dialog on the field.
    void editPopupInsertsATag()
    {
        // Parent of both editors, which are therefore deleted with it at the end of the test.
        QWidget form;
        auto* edit = new QLineEdit(QStringLiteral("abc"), &form);
        // The menu is owned here, since it is created without a parent that would delete it.
        std::unique_ptr<QMenu> menu(CreateEditPopup(*edit, false, nullptr));
        QStringList captions;
        // Strips the mnemonic mark and the shortcut behind the tab, so a text such as
        // "&Paste\tCtrl+V" is compared as "Paste".
        for (const QAction* a : menu->actions())
            if (!a->isSeparator())
                captions << a->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0);
        QVERIFY2(captions.contains(QStringLiteral("Paste")), qPrintable(captions.join(QLatin1Char(','))));
        // The position matters as well as the text, because the test triggers the last action to
        // open the tag dialog.
        QCOMPARE(captions.last(), QStringLiteral("Insert tag"));
        env_->dialogAnswer = [](QDialog& dialog) {
            // The cast to a reference throws if another dialog opens, so a wrong dialog cannot
            // pass unnoticed. This answer stays in force and also serves the code editor further
            // down.
            auto& tagWindow = dynamic_cast<TInsertTagWnd&>(dialog);
            tagWindow.edtPattern->setText(QStringLiteral("<Name>_x"));
            return static_cast<int>(QDialog::Accepted);
        };
        menu->actions().last()->trigger();
        // In a line edit the accepted pattern replaces the whole text: "abc" is gone.
        QCOMPARE(edit->text(), QStringLiteral("<Name>_x"));

        // A code editor keeps its own menu; the tag goes in at its caret.
        auto* lines = new QsciScintilla(&form);
        lines->setText(QStringLiteral("one\ntwo"));
        // Line and column count from zero, so this is the end of "two". Here the pattern is
        // inserted and the existing text stays.
        lines->setCursorPosition(1, 3);
        QMenu editorMenu;
        AddInsertTag(editorMenu, *lines);
        editorMenu.actions().last()->trigger();
        QCOMPARE(lines->text(), QStringLiteral("one\ntwo<Name>_x"));
    }

    // The test runs once for each row, with init() and cleanup() around every run, so each mode
    // gets a fresh start.
    void screenshotsWithPanelsOnBothSides_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("light") << QStringLiteral("light");
        QTest::newRow("dark") << QStringLiteral("dark");
    }

    void screenshotsWithPanelsOnBothSides()
    {
        QFETCH(QString, mode);
        // All of these settings are made before openWindow(), so the window comes up with its
        // colours, places and favourites already in effect.
        Config().colormode = mode.toStdString();
        Config().mainPanellocationFolder = "right";
        Config().mainPanellocationPreview = "right";
        Config().mainListStripes = true;
        const QString base = makeFolder(QStringLiteral("Pictures/Holiday"));
        Config().favFolders = {{"Holiday", test::LocalPath(base)}};
        Config().mainFolderpanelFavShow = true;
        Config().mainFolderpanelPath = test::LocalPath(base);
        TNmwrMain& window = openWindow();
        // Leaves room for both sides next to the list, which the visibility checks below rely on.
        window.resize(1400, 800);
        std::vector<std::string> files;
        for (const char* name : {"Beach.jpg", "Dinner.jpg", "Notes.txt"})
            files.push_back(test::LocalPath(env_->makeFile(QString::fromLatin1(name))));
        window.AddItems(files);
        QApplication::processEvents();
        QVERIFY(window.pnlLeft->isVisible());
        QVERIFY(window.pnlRight->isVisible());
        // Preview and Folders share the right side and Preview comes first in the fixed order, so
        // the folder panel has to be brought up by its button.
        window.SidePanels->Button(TSidePanel::Folders)->click();
        QVERIFY(window.SidePanels->IsPanelShown(TSidePanel::Folders));
        // Gives the folder model, which reads on its own thread, time to fill the tree before the
        // picture is taken.
        QTest::qWait(300);
        // The mode is part of the file name, so the dark picture does not overwrite the light one.
        QVERIFY(window.grab().save(test::ScreenshotFolder() +
                                   QStringLiteral("/side_panels_%1.png").arg(mode)));
    }
};

} // namespace nmw

// Supplies main() with a QApplication, which widgets need. The .moc file is included below because
// a class with Q_OBJECT that is defined in a .cpp file needs its generated code in the same
// translation unit.
QTEST_MAIN(nmw::TSidePanelsTest)
#include "side_panels_test.moc"
