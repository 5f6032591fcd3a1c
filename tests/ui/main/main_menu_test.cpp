// The main window's menu bar: its three sizes, the compact menu's popups standing in for the
// group buttons, and the collision-rule dialog of the compact menu.

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include "app/config.h"
#include "items/batch_list.h"
#include "batch/name_collision.h"
#include "ui/dialogs/name_collision_rule.h"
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

private Q_SLOTS:
    void init() { beginTest(); }
    void cleanup() { endTest(); }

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
        // Commands without a button of their own in the window yet are not offered.
        QVERIFY(!window.tbSmallMenuImport->isVisible());
        for (QToolButton* b :
             {window.tbSmallMenuAdd, window.tbSmallMenuList, window.tbSmallMenuOptions,
              window.tbSmallMenuNameCollision, window.tbSmallMenuTools, window.tbSmallMenuHelp})
            QVERIFY2(b->isVisible(), qPrintable(b->objectName()));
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
        QCOMPARE(visibleCaptions(list), captions("Clear - Top Up Down Bottom"));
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
