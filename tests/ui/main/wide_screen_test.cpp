// The window on a screen of 1600 x 1000, as a person first meets it: it opens wide enough for
// every menu-bar group in English and German, dialogs open centred on it and inside the screen,
// and screenshots of the main window, the tag picker's tabs, both add-folder dialogs, the export
// and CSV dialogs and the script editor land in the build's screenshots folder, in English light
// and German dark.

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <QtTest>

#include "app/app_paths.h"
#include "app/config.h"
#include "app/lang.h"
#include "items/batch_list.h"
#include "ui/code_editor.h"
#include "ui/dialogs/add_dir.h"
#include "ui/dialogs/csv_import.h"
#include "ui/dialogs/export_list_dialog.h"
#include "ui/dialogs/js_script.h"
#include "ui/frames/insert_tag.h"
#include "ui/frames/method_frame_new_name.h"
#include "ui/gui_helper.h"
#include "ui/main/main_window.h"
#include "ui/frames/method_frame.h"
#include "ui/main/method_list.h"
#include "ui/support/ui_test_env.h"

namespace nmw {

namespace {

// The controls and captions of the groups row that are not wholly inside its visible part.
QStringList outsideTheRow(const TNmwrMain& window)
{
    const QWidget* viewport = window.pnlListMenuScrollBox->viewport();
    QStringList outside;
    for (QWidget* w : window.pnlMenuGroups->findChildren<QWidget*>()) {
        if (!w->isVisible() || (qobject_cast<QToolButton*>(w) == nullptr &&
                                qobject_cast<QComboBox*>(w) == nullptr &&
                                qobject_cast<QLabel*>(w) == nullptr &&
                                qobject_cast<QLineEdit*>(w) == nullptr))
            continue;
        const QRect at(w->mapTo(viewport, QPoint()), w->size());
        if (!viewport->rect().contains(at))
            outside << w->objectName();
    }
    return outside;
}

// One notch of the wheel over the middle of widget, as the mouse sends it; up for a positive
// notches.
void wheelOver(QWidget& widget, int notches)
{
    const QPoint at = widget.rect().center();
    QWheelEvent wheel(at, widget.mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&widget, &wheel);
}

// What a control shows as its value.
QString valueOf(const QWidget& control)
{
    if (const auto* box = qobject_cast<const QComboBox*>(&control))
        return box->currentText();
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(&control))
        return spin->text();
    return {};
}

} // namespace

class TWideScreenTest : public QObject, private test::TWindowTestFixture
{
    Q_OBJECT

private:
    QString shot(const QString& name) const
    {
        return test::ScreenshotFolder() + QStringLiteral("/wide_%1_%2.png").arg(mode_, name);
    }

    void save(QWidget& widget, const QString& name)
    {
        QApplication::processEvents();
        QVERIFY(widget.grab().save(shot(name)));
    }

    void openIn(const QString& language, bool dark)
    {
        SetProgramFolder(NMW_BUILD_DIR);
        Config().language = language.toStdString();
        Config().colormode = dark ? "dark" : "light";
        mode_ = language + (dark ? QStringLiteral("_dark") : QStringLiteral("_light"));
    }

    QString mode_;

private Q_SLOTS:
    void init() { beginTest(); }
    void cleanup()
    {
        endTest();
        test::ResetLook();
    }

    void opensWithEveryGroupInSight_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << QStringLiteral("en");
        QTest::newRow("German") << QStringLiteral("de");
    }

    // The window opens wider than the design size where the screen has room, so that every
    // group's caption and controls are in sight, and keeps the stored width of the left panel.
    void opensWithEveryGroupInSight()
    {
        QFETCH(QString, language);
        openIn(language, false);
        QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry().width(), 1600);
        TNmwrMain& window = openWindow();
        QApplication::processEvents();
        QVERIFY(window.frameGeometry().width() <= 1600);
        const QStringList outside = outsideTheRow(window);
        QVERIFY2(outside.isEmpty(), qPrintable(outside.join(QStringLiteral(", "))));
        QVERIFY(!window.findChild<QToolButton*>(QStringLiteral("btnMenuScrollRight"))->isVisible());
        // The left side keeps its stored width (German rows fold instead of widening it).
        QVERIFY2(window.pnlLeft->width() <=
                     TAppGuiHelper::ScaleToScreen(Config().mainLeftpanelWidth) + 4,
                 qPrintable(QString::number(window.pnlLeft->width())));
    }

    // At the design size the row ends in arrows: each click on the right one brings the next
    // group whole into sight until the last one is, the left one goes back, the wheel over the
    // row scrolls it.
    void arrowsBringEveryGroupIn_data() { opensWithEveryGroupInSight_data(); }
    void arrowsBringEveryGroupIn()
    {
        QFETCH(QString, language);
        openIn(language, false);
        TNmwrMain& window = openWindow();
        window.resize(1212, 772);
        QApplication::processEvents();
        auto* right = window.findChild<QToolButton*>(QStringLiteral("btnMenuScrollRight"));
        auto* left = window.findChild<QToolButton*>(QStringLiteral("btnMenuScrollLeft"));
        QScrollBar* bar = window.pnlListMenuScrollBox->horizontalScrollBar();
        QVERIFY(right->isVisible() && right->isEnabled());
        QVERIFY(left->isVisible() && !left->isEnabled());
        QVERIFY(!outsideTheRow(window).isEmpty());
        int clicks = 0;
        for (int before = -1; right->isEnabled() && clicks < 10; ++clicks) {
            before = bar->value();
            right->click();
            QVERIFY(bar->value() > before);
        }
        QVERIFY(clicks >= 1 && clicks < 10);
        QWidget* viewport = window.pnlListMenuScrollBox->viewport();
        for (QWidget* last : {static_cast<QWidget*>(window.lblToolbarTools),
                              static_cast<QWidget*>(window.mniThumbnails),
                              static_cast<QWidget*>(window.btnHelp)})
            QVERIFY2(viewport->rect().contains(QRect(last->mapTo(viewport, QPoint()), last->size())),
                     qPrintable(last->objectName()));
        while (left->isEnabled())
            left->click();
        QCOMPARE(bar->value(), 0);

        const QPoint at = viewport->rect().center();
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
        QVERIFY(bar->value() > 0);
    }

    // The wheel never changes a setting it only passes over: at the design size, over the name
    // collision rule box or a method frame's boxes, none of which has the focus, it scrolls the
    // groups row or the methods panel instead. A box the person has clicked into turns with it,
    // and the wheel itself gives no such box the focus.
    void wheelScrollsPastControlsWithoutFocus()
    {
        openIn(QStringLiteral("en"), false);
        TNmwrMain& window = openWindow();
        window.resize(1212, 772);
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.btnStartBatch->setFocus();

        QComboBox* rule = window.mnNameCollisionRule;
        QVERIFY(rule->count() >= 3);
        rule->setCurrentIndex(1);
        QScrollBar* row = window.pnlListMenuScrollBox->horizontalScrollBar();
        QVERIFY(row->maximum() > 0);
        row->setValue(row->maximum());
        wheelOver(*rule, 1);
        QCOMPARE(rule->currentIndex(), 1);
        QVERIFY(row->value() < row->maximum());
        QVERIFY(!rule->hasFocus());
        rule->setFocus();
        wheelOver(*rule, 1);
        QCOMPARE(rule->currentIndex(), 0);

        // Frames made after the window, in a window low enough that the panel scrolls.
        for (const char* kind : {"renumber", "remove", "newcase", "replace", "trim", "swap"})
            window.AddNewMethod(kind, true);
        window.resize(1212, 480);
        QApplication::processEvents();
        window.btnStartBatch->setFocus();
        QScrollBar* panel = window.scrMethods->verticalScrollBar();
        QStringList turned;
        int controls = 0;
        for (int i = 0; i < window.MethodList->Count(); ++i) {
            window.MethodHeaderSelect((*window.MethodList)[i]);
            QApplication::processEvents();
            QVERIFY(panel->maximum() > 0);
            for (QWidget* control : (*window.MethodList)[i].Frame->findChildren<QWidget*>()) {
                if (!control->isVisible() || !control->isEnabled() ||
                    (qobject_cast<QComboBox*>(control) == nullptr &&
                     qobject_cast<QAbstractSpinBox*>(control) == nullptr))
                    continue;
                ++controls;
                QVERIFY((control->focusPolicy() & Qt::WheelFocus) != Qt::WheelFocus);
                const QString before = valueOf(*control);
                for (const int notches : {-1, 1}) {
                    panel->setValue(notches < 0 ? 0 : panel->maximum());
                    wheelOver(*control, notches);
                    if (valueOf(*control) != before || panel->value() == (notches < 0 ? 0 : panel->maximum()))
                        turned << QStringLiteral("%1 %2: %3 -> %4, panel at %5")
                                      .arg(control->objectName())
                                      .arg(notches)
                                      .arg(before, valueOf(*control))
                                      .arg(panel->value());
                }
            }
        }
        QVERIFY(controls >= 6);
        QVERIFY2(turned.isEmpty(), qPrintable(turned.join(QLatin1Char('\n'))));
    }

    // At the design size a control of the row reached by Tab or Shift+Tab is scrolled into sight,
    // entering the row from either side as well as within it.
    void keyboardBringsEachControlOfTheRowIntoSight()
    {
        openIn(QStringLiteral("de"), false);
        TNmwrMain& window = openWindow();
        window.resize(1212, 772);
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QWidget* viewport = window.pnlListMenuScrollBox->viewport();
        const auto inSight = [viewport](const QWidget* w) {
            return viewport->rect().contains(QRect(w->mapTo(viewport, QPoint()), w->size()));
        };
        for (const bool back : {false, true}) {
            QWidget* start = back ? window.btnHelp : window.btnAddFiles;
            start->setFocus(Qt::TabFocusReason);
            QApplication::processEvents();
            QVERIFY(inSight(start));
            // Out of the row and back into it from the other side.
            int inRow = 0;
            for (int i = 0; i < 80; ++i) {
                QTest::keyClick(QApplication::focusWidget(), back ? Qt::Key_Backtab : Qt::Key_Tab,
                                back ? Qt::ShiftModifier : Qt::NoModifier);
                QWidget* focused = QApplication::focusWidget();
                if (focused == nullptr || !window.pnlMenuGroups->isAncestorOf(focused))
                    continue;
                ++inRow;
                QVERIFY2(inSight(focused), qPrintable(focused->objectName()));
            }
            QVERIFY(inRow > 5);
        }
    }

    // The "Add Folder" dialog, taller than the room below the window's middle, opens centred
    // on the window and wholly inside the screen.
    void addFolderOpensCentredInsideTheScreen()
    {
        openIn(QStringLiteral("en"), false);
        TNmwrMain& window = openWindow();
        window.setGeometry(900, 500, 700, 500);
        QApplication::processEvents();
        TAddDir dialog(&window);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QRect screen = window.screen()->availableGeometry();
        QVERIFY(screen.contains(dialog.frameGeometry()));
        window.setGeometry(200, 100, 1212, 772);
        QApplication::processEvents();
        dialog.hide();
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(qAbs(dialog.frameGeometry().center().x() - window.frameGeometry().center().x()) <= 1);
        QVERIFY(qAbs(dialog.frameGeometry().center().y() - window.frameGeometry().center().y()) <= 1);
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("dark");
        QTest::newRow("English light") << QStringLiteral("en") << false;
        QTest::newRow("German dark") << QStringLiteral("de") << true;
    }

    // Pictures to look at: the window at 1600 x 1000 with a New name method open, every tab of
    // its tag picker, and the dialogs a new user opens first.
    void screenshots()
    {
        QFETCH(QString, language);
        QFETCH(bool, dark);
        openIn(language, dark);
        TNmwrMain& window = openWindow();
        window.resize(1600, 1000);
        std::vector<std::string> files;
        for (const char* name : {"Holiday 01.jpg", "<b>x.txt", "Notes.txt"})
            files.push_back(test::LocalPath(env_->makeFile(QString::fromLatin1(name))));
        window.AddItems(files);
        window.AddNewMethod("newname", true);
        QApplication::processEvents();
        save(window, QStringLiteral("main"));

        auto* frame = window.findChild<TMethodFrameNewName*>();
        QVERIFY(frame != nullptr);
        TInsertTag* picker = frame->TagPicker;
        for (int tab = 0; tab < picker->PageControl1->count(); ++tab) {
            if (!picker->PageControl1->isTabVisible(tab))
                continue;
            picker->PageControl1->setCurrentIndex(tab);
            save(*picker, QStringLiteral("picker_%1").arg(tab));
        }

        TAddDir addFolder(&window);
        addFolder.show();
        save(addFolder, QStringLiteral("add_folder"));
        TfrmAddFolderChoice choice(&window);
        choice.show();
        save(choice, QStringLiteral("add_folder_choice"));
        TfrmExport exportDialog(&window, *window.CurrentList, Config().columnsFiles, true);
        exportDialog.show();
        save(exportDialog, QStringLiteral("export"));
        TfrmCSVImport csv(&window);
        csv.show();
        save(csv, QStringLiteral("csv_import"));
        TfrmJSScript script(&window);
        script.Editor->setText(QStringLiteral(
            "// Each name in upper case\nvar parts = name.split('.');\nif (parts.length > 1) {\n"
            "    name = \"x\" + parts[0].toUpperCase();\n}\nfunction f(a) { return a * 2; }\n"));
        script.show();
        save(script, QStringLiteral("script_editor"));
    }
};

} // namespace nmw

// A screen of 1600 x 1000 at 96 dpi for the offscreen platform (its own is 800 x 600).
int main(int argc, char** argv)
{
    return nmw::test::RunOnScreen<nmw::TWideScreenTest>(argc, argv, QStringLiteral("Wide"),
                                                        QSize(1600, 1000));
}

#include "wide_screen_test.moc"
