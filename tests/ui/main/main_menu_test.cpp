// The main window's menu bar: its three sizes, the group captions, the compact menu's popups
// standing in for the group buttons, and the collision-rule dialog of the compact menu.
// Screenshots of the bar with its captions in light and dark mode and in German.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include "app/app_paths.h"
#include "app/config.h"
#include "app/lang.h"
#include "items/batch_list.h"
#include "batch/run/name_collision.h"
#include "ui/dialogs/name_collision_rule.h"
#include "ui/gui_helper.h"
#include "ui/main/main_window.h"
#include "ui/support/ui_test_env.h"

namespace nmw {

namespace {

template <typename T> T* child(const QObject& parent, const char* name)
{
    T* found = parent.findChild<T*>(QString::fromLatin1(name));
    if (found == nullptr)
        qFatal("no %s", name);
    return found;
}

// The compact-menu item of a popup by its caption, among the visible ones.
QAction* visibleItem(QMenu& popup, const QString& caption)
{
    QAction* found = nullptr;
    for (QAction* a : popup.actions())
        if (a->isVisible() && a->text() == caption) {
            if (found != nullptr)
                qFatal("two visible items named %s", qPrintable(caption));
            found = a;
        }
    return found;
}

QStringList visibleCaptions(const QMenu& popup)
{
    QStringList captions;
    for (const QAction* a : popup.actions())
        if (a->isVisible())
            captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return captions;
}

QStringList captions(const char* spaced)
{
    return QString::fromLatin1(spaced).split(QLatin1Char(' '));
}

QList<int> buttonHeights(const QWidget& groups)
{
    QList<int> heights;
    for (const QToolButton* b : groups.findChildren<QToolButton*>())
        heights << b->maximumHeight();
    return heights;
}

} // namespace

class TMainMenuTest : public QObject, private test::TWindowTestFixture
{
    Q_OBJECT

private:
    void addFiles(TNmwrMain& window, std::initializer_list<const char*> names)
    {
        std::vector<std::string> paths;
        for (const char* name : names)
            paths.push_back(test::LocalPath(env_->makeFile(QString::fromLatin1(name))));
        window.AddItems(paths);
    }

    static QList<QLabel*> groupCaptions(const TNmwrMain& window)
    {
        return {window.lblToolbarAdd, window.lblToolbarList, window.lblToolbarOptions,
                window.lblToolbarNameCollisionRule, window.lblToolbarTools};
    }

private Q_SLOTS:
    void init() { beginTest(); }
    void cleanup()
    {
        endTest();
        test::ResetLook();
    }

    // The captions sit under their groups' controls, at one height, while the setting is on; the
    // menu bar's popup switches them off and the bar (and so the grid) moves up by the caption
    // line, leaving no gap; the rule box then keeps a label of its own. In the compact menu the
    // groups are gone and the popup's item is disabled.
    void groupCaptionsFollowTheSetting()
    {
        QVERIFY(Config().mainMenuGroupnames);
        TNmwrMain& window = openWindow();
        window.resize(1600, 700);
        QApplication::processEvents();
        const QList<QLabel*> captions = groupCaptions(window);
        QStringList texts;
        for (QLabel* caption : captions) {
            QVERIFY2(caption->isVisible(), qPrintable(caption->objectName()));
            QCOMPARE(caption->font().pointSize(), 9);
            QCOMPARE(caption->mapTo(&window, QPoint()).y(),
                     captions[0]->mapTo(&window, QPoint()).y());
            texts << caption->text();
        }
        QCOMPARE(texts, QStringList({QStringLiteral("Add"), QStringLiteral("List"),
                                     QStringLiteral("Options"),
                                     QStringLiteral("Name collision rule"),
                                     QStringLiteral("Tools")}));
        const std::pair<QLabel*, QWidget*> under[] = {
            {window.lblToolbarAdd, window.btnImport},
            {window.lblToolbarList, window.btnListLoad},
            {window.lblToolbarOptions, window.mniSettings},
            {window.lblToolbarNameCollisionRule, window.mnNameCollisionRule},
            {window.lblToolbarTools, window.mniGPSValues}};
        for (const auto& [caption, control] : under) {
            QCOMPARE(caption->parentWidget(), control->parentWidget());
            QVERIFY(caption->mapTo(&window, QPoint()).y() >=
                    control->mapTo(&window, QPoint(0, control->height())).y());
        }
        QVERIFY(!window.lblNameCollisionRule->isVisible());
        const int barWith = window.pnlListMenuScrollBox->height();
        const int gridWith = window.lstItems->mapTo(&window, QPoint()).y();
        const int captionHeight = window.lblToolbarAdd->sizeHint().height();

        QMenu* popupUi = child<QMenu>(window, "PopupUI");
        Q_EMIT popupUi->aboutToShow();
        QVERIFY(window.mniMenuGroupNames->isChecked());
        QVERIFY(window.mniMenuGroupNames->isEnabled());
        window.mniMenuGroupNames->trigger();
        QVERIFY(!Config().mainMenuGroupnames);
        QApplication::processEvents();
        for (QLabel* caption : captions)
            QVERIFY2(!caption->isVisible(), qPrintable(caption->objectName()));
        QVERIFY(window.lblNameCollisionRule->isVisible());
        QTRY_COMPARE(window.pnlListMenuScrollBox->height(), barWith - captionHeight);
        QTRY_COMPARE(window.lstItems->mapTo(&window, QPoint()).y(), gridWith - captionHeight);

        Q_EMIT popupUi->aboutToShow();
        QVERIFY(!window.mniMenuGroupNames->isChecked());
        window.mniMenuGroupNames->trigger();
        QTRY_COMPARE(window.pnlListMenuScrollBox->height(), barWith);
        QTRY_COMPARE(window.lstItems->mapTo(&window, QPoint()).y(), gridWith);
        QVERIFY(window.lblToolbarTools->isVisible());

        window.mniMenuSizingSuperCompactClick();
        Q_EMIT popupUi->aboutToShow();
        QVERIFY(!window.mniMenuGroupNames->isEnabled());
        window.imgSmallMenuExpandClick();
        Q_EMIT popupUi->aboutToShow();
        QVERIFY(window.mniMenuGroupNames->isEnabled());
    }

    void menuBarScreenshots_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("captions");
        QTest::newRow("light") << QStringLiteral("light") << QStringLiteral("en")
                               << QStringList();
        QTest::newRow("dark") << QStringLiteral("dark") << QStringLiteral("en") << QStringList();
        QTest::newRow("German")
            << QStringLiteral("light") << QStringLiteral("de")
            << QStringList({QStringLiteral("Hinzufügen"), QStringLiteral("Liste"),
                            QStringLiteral("Optionen"), QStringLiteral("Namenskonfliktregel"),
                            QStringLiteral("Werkzeuge")});
    }

    // The bar with its captions as a person sees it; in German the captions are translated and
    // no control of a group is cut off.
    void menuBarScreenshots()
    {
        QFETCH(QString, mode);
        QFETCH(QString, language);
        QFETCH(QStringList, captions);
        SetProgramFolder(NMW_BUILD_DIR);
        Config().language = language.toStdString();
        Config().colormode = mode.toStdString();
        TNmwrMain& window = openWindow();
        window.resize(1700, 700);
        QApplication::processEvents();
        if (!captions.isEmpty()) {
            QStringList texts;
            for (QLabel* caption : groupCaptions(window))
                texts << caption->text();
            QCOMPARE(texts, captions);
        }
        for (QWidget* control : window.pnlMenuGroups->findChildren<QWidget*>()) {
            if (control->isVisible() && control->parentWidget() != window.pnlMenuGroups)
                QVERIFY2(control->width() >= control->minimumSizeHint().width(),
                         qPrintable(control->objectName()));
        }
        // The bar as shown, and its whole groups row (which scrolls sideways in the bar).
        QVERIFY(window.pnlListMenu->grab().save(
            test::ScreenshotFolder() +
            QStringLiteral("/menu_bar_captions_%1_%2.png").arg(mode, language)));
        QVERIFY(window.pnlMenuGroups->grab().save(
            test::ScreenshotFolder() +
            QStringLiteral("/menu_groups_%1_%2.png").arg(mode, language)));
    }

    // Collapse shows only the compact menu under the batch row; expand returns to the size the
    // menu had; compact and normal rescale the group buttons and come back to the same heights.
    void sizesSwitchPanelsAndStoreTheSettings()
    {
        TNmwrMain& window = openWindow();
        QWidget* groups = child<QWidget>(window, "pnlMenuGroups");
        QWidget* small = child<QWidget>(window, "pnlSmallMenu");
        QWidget* batchRow = child<QWidget>(window, "pnlBatchMode");
        QCOMPARE(Config().mainMenuSizing, std::string("compact"));
        QVERIFY(groups->isVisible());
        QVERIFY(!small->isVisible());
        QVERIFY(child<QWidget>(window, "pnlSmallMenuToolbar")->isVisibleTo(small));

        window.mniMenuSizingNormalClick();
        QCOMPARE(Config().mainMenuSizing, std::string("normal"));
        QCOMPARE(Config().mainMenuSizing2, std::string("normal"));
        const QList<int> normal = buttonHeights(*groups);

        QTest::mouseClick(child<QToolButton>(window, "imgSmallMenuCollapse"), Qt::LeftButton);
        QCOMPARE(Config().mainMenuSizing, std::string("supercompact"));
        QCOMPARE(Config().mainMenuSizing2, std::string("normal"));
        QVERIFY(!groups->isVisible());
        QVERIFY(small->isVisible());
        QVERIFY(batchRow->isVisible());
        QVERIFY(window.btnStartBatch->isVisible());
        QCOMPARE(window.imgSmallMenuExpand->toolTip(), QStringLiteral("Normal"));

        QTest::mouseClick(child<QToolButton>(window, "imgSmallMenuExpand"), Qt::LeftButton);
        QCOMPARE(Config().mainMenuSizing, std::string("normal"));
        QVERIFY(groups->isVisible());
        QVERIFY(!small->isVisible());
        QCOMPARE(buttonHeights(*groups), normal);

        // The menu bar's own popup offers the sizes, the current one checked.
        QMenu* popupUi = child<QMenu>(window, "PopupUI");
        Q_EMIT popupUi->aboutToShow();
        QVERIFY(child<QAction>(window, "mniMenuSizingNormal")->isChecked());
        child<QAction>(window, "mniMenuSizingCompact")->trigger();
        QCOMPARE(Config().mainMenuSizing, std::string("compact"));
        QCOMPARE(Config().mainMenuSizing2, std::string("compact"));
        const QList<int> compact = buttonHeights(*groups);
        for (int i = 0; i < normal.size(); ++i)
            QVERIFY2(compact[i] < normal[i], qPrintable(QString::number(i)));
        window.mniMenuSizingNormalClick();
        const QList<int> again = buttonHeights(*groups);
        for (int i = 0; i < normal.size(); ++i)
            QVERIFY(std::abs(again[i] - normal[i]) <= 1);

        child<QAction>(window, "mniMenuSizingSuperCompact")->trigger();
        QVERIFY(small->isVisible());
        QCOMPARE(Config().mainMenuSizing2, std::string("normal"));
    }

    // The stored size is applied when the window opens; the screenshot shows that layout.
    void startsSuperCompactFromTheSettings()
    {
        Config().mainMenuSizing = "supercompact";
        TNmwrMain& window = openWindow();
        addFiles(window, {"a.txt", "b.txt"});
        QVERIFY(child<QWidget>(window, "pnlSmallMenu")->isVisible());
        QVERIFY(!child<QWidget>(window, "pnlMenuGroups")->isVisible());
        for (QToolButton* b :
             {window.tbSmallMenuAdd, window.tbSmallMenuList, window.tbSmallMenuOptions,
              window.tbSmallMenuNameCollision, window.tbSmallMenuTools, window.tbSmallMenuImport,
              window.tbSmallMenuHelp})
            QVERIFY2(b->isVisible(), qPrintable(b->objectName()));
        // Import opens the Import button's own popup.
        QCOMPARE(window.tbSmallMenuImport->menu(), window.btnImport->menu());
        QTRY_VERIFY(window.PreviewCount > 0);
        QVERIFY(window.grab().save(test::ScreenshotFolder() +
                                   QStringLiteral("/main_supercompact.png")));
        QMenu* list = child<QMenu>(window, "PopupSmallMenuList");
        list->popup(
            window.tbSmallMenuList->mapToGlobal(QPoint(0, window.tbSmallMenuList->height())));
        QVERIFY(QTest::qWaitForWindowExposed(list));
        QVERIFY(
            list->grab().save(test::ScreenshotFolder() + QStringLiteral("/small_menu_list.png")));
        list->close();
    }

    // Each popup lists its group's commands; an item runs its button's command and shows the
    // button's state: on/off items for the toggles, Refresh only without auto test, the move
    // items only with a selection.
    void mirrorsRunTheirCommandsAndFollowTheButtons()
    {
        TNmwrMain& window = openWindow();
        window.mniMenuSizingSuperCompactClick();
        QMenu& add = *child<QMenu>(window, "PopupSmallMenuAdd");
        QMenu& list = *child<QMenu>(window, "PopupSmallMenuList");
        QMenu& options = *child<QMenu>(window, "PopupSmallMenuOptions");
        QMenu& help = *child<QMenu>(window, "PopupSmallMenuHelp");
        QCOMPARE(visibleCaptions(add), captions("Files Folders"));
        QCOMPARE(visibleCaptions(list), captions("Load Export Clear - Top Up Down Bottom"));
        QCOMPARE(visibleCaptions(help),
                 QStringList({QStringLiteral("&User guide..."),
                              QStringLiteral("Visit the online &forum..."),
                              QStringLiteral("Check for &new version..."), QStringLiteral("-"),
                              QStringLiteral("&About...")}));

        // Pair renaming: the visible item shows the button's state; choosing it toggles.
        const bool pairOn = Config().renamePairrename;
        QCOMPARE(window.mniPairRenaming->isChecked(), pairOn);
        const auto pairItem = [&](bool on) {
            return on ? window.mniSmallMenuPairRenamingOn : window.mniSmallMenuPairRenamingOff;
        };
        QAction* pair = visibleItem(options, QStringLiteral("Pair renaming"));
        QCOMPARE(pair, pairItem(pairOn));
        QCOMPARE(pair->isChecked(), pairOn);
        pair->trigger();
        QCOMPARE(Config().renamePairrename, !pairOn);
        QCOMPARE(window.mniPairRenaming->isChecked(), !pairOn);
        pair = visibleItem(options, QStringLiteral("Pair renaming"));
        QCOMPARE(pair, pairItem(!pairOn));
        QCOMPARE(pair->isChecked(), !pairOn);
        // Set by other means (a method-list file, the settings), the items follow too.
        window.mniPairRenaming->setChecked(pairOn);
        QCOMPARE(visibleItem(options, QStringLiteral("Pair renaming")), pairItem(pairOn));

        // Auto test off: Refresh appears, in the bar and in the popup, and previews at once.
        QVERIFY(visibleItem(options, QStringLiteral("Refresh")) == nullptr);
        visibleItem(options, QStringLiteral("Auto test"))->trigger();
        QVERIFY(!window.AutoRefresh->isChecked());
        QVERIFY(!window.mniTestNames->isHidden());
        QCOMPARE(visibleItem(options, QStringLiteral("Auto test")), window.mniSmallMenuAutoTestOff);
        QAction* refresh = visibleItem(options, QStringLiteral("Refresh"));
        QVERIFY(refresh != nullptr);
        int previews = window.PreviewCount;
        refresh->trigger();
        QCOMPARE(window.PreviewCount, previews + 1);
        previews = window.PreviewCount;
        visibleItem(options, QStringLiteral("Auto test"))->trigger();
        QVERIFY(window.AutoRefresh->isChecked());
        QCOMPARE(window.PreviewCount, previews + 1);
        QVERIFY(visibleItem(options, QStringLiteral("Refresh")) == nullptr);

        // Move items: disabled without a selection, with their buttons.
        addFiles(window, {"a.txt", "b.txt", "c.txt"});
        QAction* top = window.mniSmallMenuListTop;
        QVERIFY(!top->isEnabled());
        QVERIFY(!window.btnListTop->isEnabled());
        window.lstItems->selectRow(2);
        QVERIFY(top->isEnabled());
        QVERIFY(window.mniSmallMenuListBottom->isEnabled());
        QVERIFY(window.btnListUp->isEnabled());
        top->trigger();
        QVERIFY(QFile::decodeName(window.CurrentList->GetItem(0).Filename.c_str())
                    .endsWith(QStringLiteral("c.txt")));
        window.mniSmallMenuListDown->trigger();
        QVERIFY(QFile::decodeName(window.CurrentList->GetItem(1).Filename.c_str())
                    .endsWith(QStringLiteral("c.txt")));
        visibleItem(list, QStringLiteral("Clear"))->trigger();
        QCOMPARE(window.CurrentList->Count(), 0u);
        QVERIFY(!top->isEnabled());
        QVERIFY(!window.btnListTop->isEnabled());
    }

    // The dialog starts with the bar's rule and texts; OK copies the choice back into the bar,
    // the manager and the rule; Cancel changes nothing.
    void collisionDialogRoundTrip()
    {
        TNmwrMain& window = openWindow();
        window.mnuNameCollisionRuleSeparator->setText(QStringLiteral("_"));
        window.mnuNameCollisionRulePattern->setText(QStringLiteral("<Name> copy"));
        window.mnuNameCollisionRuleStart->setText(QStringLiteral("7"));
        int patternRule = -1;
        for (int i = 0; i < TNameCollisionRuleManager::kRuleCount; ++i)
            if (window.CollisionRuleManager->GetEntry(i).Key == "append_pattern")
                patternRule = i;
        QVERIFY(patternRule > 0);

        bool filled = false;
        env_->dialogAnswer = [&](QDialog& dialog) {
            auto* rule = qobject_cast<TfrmNameCollisionRule*>(&dialog);
            if (rule == nullptr)
                return int(QDialog::Rejected);
            filled =
                rule->mnNameCollisionRule->count() == window.mnNameCollisionRule->count() &&
                rule->mnNameCollisionRule->itemText(1) == window.mnNameCollisionRule->itemText(1) &&
                rule->mnNameCollisionRule->currentIndex() == 0 &&
                rule->mnuNameCollisionRuleSeparator->text() == QStringLiteral("_") &&
                rule->mnuNameCollisionRulePattern->text() == QStringLiteral("<Name> copy") &&
                rule->mnuNameCollisionRuleStart->text() == QStringLiteral("7");
            rule->mnNameCollisionRule->setCurrentIndex(patternRule);
            rule->mnuNameCollisionRuleSeparator->setText(QStringLiteral(" - "));
            rule->mnuNameCollisionRulePattern->setText(QStringLiteral("(<Inc Nr>)"));
            rule->mnuNameCollisionRuleStart->setText(QStringLiteral("2"));
            return int(QDialog::Accepted);
        };
        QTest::mouseClick(window.tbSmallMenuNameCollision, Qt::LeftButton);
        QVERIFY(filled);
        QCOMPARE(window.mnNameCollisionRule->currentIndex(), patternRule);
        QCOMPARE(window.mnuNameCollisionRuleSeparator->text(), QStringLiteral(" - "));
        QCOMPARE(window.mnuNameCollisionRulePattern->text(), QStringLiteral("(<Inc Nr>)"));
        QCOMPARE(window.mnuNameCollisionRuleStart->text(), QStringLiteral("2"));
        QCOMPARE(window.CollisionRuleManager->Separator, std::string(" - "));
        QCOMPARE(window.CollisionRuleManager->Pattern, std::string("(<Inc Nr>)"));
        QCOMPARE(window.CollisionRuleManager->StartValue, std::string("2"));
        QCOMPARE(window.CollisionRuleManager->FindByRule(*window.CollisionRule).Key,
                 std::string("append_pattern"));
        QVERIFY(!window.mnuNameCollisionRulePattern->isHidden());
        QVERIFY(window.mnuNameCollisionRuleStart->isHidden());
        QVERIFY(window.StartBatchTimer->isActive());

        env_->dialogAnswer = [](QDialog& dialog) {
            if (auto* rule = qobject_cast<TfrmNameCollisionRule*>(&dialog)) {
                rule->mnNameCollisionRule->setCurrentIndex(0);
                rule->mnuNameCollisionRulePattern->setText(QStringLiteral("lost"));
            }
            return int(QDialog::Rejected);
        };
        window.tbSmallMenuNameCollision->click();
        QCOMPARE(window.mnNameCollisionRule->currentIndex(), patternRule);
        QCOMPARE(window.CollisionRuleManager->Pattern, std::string("(<Inc Nr>)"));
    }
};

} // namespace nmw

QTEST_MAIN(nmw::TMainMenuTest)
#include "main_menu_test.moc"
