// The window as a person sees it: every button keeps its whole caption (in English and German, with
// a collision rule that shows its edits), the dark mode is dark everywhere with readable links,
// earlier batches can be undone from the Tools group after a restart. Screenshots of each land in
// the build's screenshots folder.

#include <algorithm>
#include <cmath>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QTableView>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QSplitter>
#include <QSplitterHandle>
#include <QToolButton>
#include <QtTest>

#include "app/app_paths.h"
#include "app/config.h"
#include "app/lang.h"
#include "batch/run/name_collision.h"
#include "batch/undo_jobs/undo_job_list.h"
#include "items/batch_list.h"
#include "methods/new_name.h"
#include "ui/dialogs/add_dir.h"
#include "ui/dialogs/command_line_config.h"
#include "ui/dialogs/csv_import.h"
#include "ui/dialogs/export_list_dialog.h"
#include "ui/dialogs/metadata_batch_form.h"
#include "ui/dialogs/settings.h"
#include "ui/dialogs/target_files_action.h"
#include "ui/dialogs/undo_batch.h"
#include "ui/form_translation.h"
#include "ui/gui_helper.h"
#include "ui/frames/insert_tag.h"
#include "ui/frames/method_frame.h"
#include "ui/frames/method_frame_new_name.h"
#include "ui/code_editor.h"
#include "ui/frames/method_frame_script.h"
#include "ui/main/batch_result_frames.h"
#include "ui/main/command_palette_box.h"
#include "ui/main/item_details.h"
#include "ui/main/main_window.h"
#include "ui/main/method_list.h"
#include "ui/main/side_panels.h"
#include "ui/panel_divider.h"
#include "ui/support/ui_test_env.h"

namespace nmw {

namespace {

// Every shown button, drop-down list or wrapped text too small for its caption, by name.
QStringList clippedButtons(QWidget& root)
{
    QStringList clipped;
    for (QAbstractButton* b : root.findChildren<QAbstractButton*>()) {
        // A "..." button is narrow on purpose: its caption fits, the style's minimum does not.
        if (!b->isVisible() || b->text().isEmpty() || b->text() == QStringLiteral("..."))
            continue;
        if (b->width() < b->sizeHint().width())
            clipped << QStringLiteral("%1 \"%2\" %3 < %4")
                           .arg(b->objectName(), b->text())
                           .arg(b->width())
                           .arg(b->sizeHint().width());
    }
    // A drop-down list's own size hint can be stale (kept from before its entries were
    // translated): measure what its shown entry needs.
    for (QComboBox* c : root.findChildren<QComboBox*>()) {
        if (!c->isVisible() || c->isEditable())
            continue;
        QStyleOptionComboBox option;
        option.initFrom(c);
        const QSize text(c->fontMetrics().horizontalAdvance(c->currentText()),
                         c->fontMetrics().height());
        const int needed =
            c->style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, c).width();
        // A few pixels of the style's padding may go before any letter is cut.
        if (c->width() < needed - 4)
            clipped << QStringLiteral("%1 \"%2\" %3 < %4")
                           .arg(c->objectName(), c->currentText())
                           .arg(c->width())
                           .arg(needed);
    }
    // A wrapped text shorter than its lines need loses them (the last line's leading may go).
    for (QLabel* l : root.findChildren<QLabel*>()) {
        if (l->isVisible() && l->wordWrap() && !l->text().isEmpty() &&
            l->height() < l->heightForWidth(l->width()) - 4)
            clipped << QStringLiteral("%1 \"%2\" height %3 < %4")
                           .arg(l->objectName(), l->text())
                           .arg(l->height())
                           .arg(l->heightForWidth(l->width()));
    }
    return clipped;
}

// Every shown drop-down list narrower than its longest entry needs (any entry may be chosen and
// must then read whole), by name.
QStringList narrowBoxes(QWidget& root)
{
    QStringList narrow;
    for (QComboBox* c : root.findChildren<QComboBox*>()) {
        if (!c->isVisible() || c->isEditable())
            continue;
        QString longest;
        int widest = 0;
        for (int i = 0; i < c->count(); ++i) {
            const int w = c->fontMetrics().horizontalAdvance(c->itemText(i));
            if (w > widest) {
                widest = w;
                longest = c->itemText(i);
            }
        }
        QStyleOptionComboBox option;
        option.initFrom(c);
        const int needed = c->style()
                               ->sizeFromContents(QStyle::CT_ComboBox, &option,
                                                  QSize(widest, c->fontMetrics().height()), c)
                               .width();
        if (c->width() < needed - 4)
            narrow << QStringLiteral("%1 \"%2\" %3 < %4")
                          .arg(c->objectName(), longest)
                          .arg(c->width())
                          .arg(needed);
    }
    return narrow;
}

// Relative luminance of an sRGB colour.
double luminance(const QColor& c)
{
    const auto linear = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

// WCAG contrast ratio of two colours.
double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The strongest contrast any pixel of area has against the page colour: how well the drawn mark
// stands out, whatever its shape.
double strongestContrast(const QImage& image, const QRect& area, const QColor& page)
{
    double best = 1.0;
    const QRect inside = area.intersected(image.rect());
    for (int x = inside.left(); x <= inside.right(); ++x)
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            best = std::max(best, contrast(QColor(image.pixel(x, y)), page));
    return best;
}

// Every shown radio button of root that is off, whose round mark has less than the contrast
// against the page it sits on, by name.
QStringList faintRadioButtons(QWidget& root, double least)
{
    QStringList faint;
    for (QRadioButton* radio : root.findChildren<QRadioButton*>()) {
        if (!radio->isVisible() || radio->isChecked())
            continue;
        QStyleOptionButton option;
        option.initFrom(radio);
        const QRect mark = radio->style()->subElementRect(QStyle::SE_RadioButtonIndicator,
                                                          &option, radio);
        const QImage image = radio->grab().toImage();
        const QColor page = root.palette().color(QPalette::Window);
        const double shown = strongestContrast(image, mark, page);
        if (shown < least)
            faint << QStringLiteral("%1 \"%2\" %3:1").arg(radio->objectName(), radio->text())
                         .arg(shown, 0, 'f', 2);
    }
    return faint;
}

// The pixels a button draws of its own: those that differ from the same button drawn with no
// caption, no icon and no arrow (its frame, its page and its menu mark stay in both).
int ownPixels(QAbstractButton& button)
{
    const QImage drawn = button.grab().toImage();
    const QString text = button.text();
    const QIcon icon = button.icon();
    auto* tool = qobject_cast<QToolButton*>(&button);
    const Qt::ArrowType arrow = tool != nullptr ? tool->arrowType() : Qt::NoArrow;
    button.setText(QString());
    button.setIcon(QIcon());
    if (tool != nullptr)
        tool->setArrowType(Qt::NoArrow);
    const QImage bare = button.grab().toImage();
    button.setText(text);
    button.setIcon(icon);
    if (tool != nullptr)
        tool->setArrowType(arrow);
    if (drawn.size() != bare.size())
        return -1;
    // A disabled button's glyph is drawn faint on purpose.
    const int step = button.isEnabled() ? 40 : 12;
    int own = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            const QColor a = drawn.pixelColor(x, y);
            const QColor b = bare.pixelColor(x, y);
            if (std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                          std::abs(a.blue() - b.blue())}) > step)
                ++own;
        }
    return own;
}

// True when the button shows a caption (a tool button may keep one only for its tip).
bool showsCaption(const QAbstractButton& button)
{
    if (button.text().isEmpty())
        return false;
    // A tool button without icon or arrow shows its caption whatever its style.
    const auto* tool = qobject_cast<const QToolButton*>(&button);
    return tool == nullptr || tool->toolButtonStyle() != Qt::ToolButtonIconOnly ||
           (tool->icon().isNull() && tool->arrowType() == Qt::NoArrow);
}

// Every shown button under root not checked before: those that draw nothing of their own, and
// those without a caption (or with one such as "...") whose tool tip names nothing, by name.
QStringList blankButtons(QWidget& root, QSet<QAbstractButton*>& checked)
{
    QStringList blank;
    for (QAbstractButton* b : root.findChildren<QAbstractButton*>()) {
        if (!b->isVisible() || b->width() <= 0 || b->height() <= 0 || checked.contains(b))
            continue;
        checked.insert(b);
        const QString name =
            QStringLiteral("%1 (%2 \"%3\")")
                .arg(b->objectName(), QLatin1String(b->metaObject()->className()), b->text());
        // A few pixels: the three dots of a "..." caption are the smallest mark.
        if (const int own = ownPixels(*b); own < 3)
            blank << name + QStringLiteral(": draws %1 pixels").arg(own);
        // A caption of marks alone ("...") says as little as none: the tip says what it does.
        const auto saysSomething = [](const QString& text) {
            return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
        };
        if ((!showsCaption(*b) || !saysSomething(b->text())) && !saysSomething(b->toolTip()))
            blank << name + QStringLiteral(": no caption and no tool tip that names it (\"%1\")")
                                .arg(b->toolTip());
    }
    return blank;
}

QString colorsAt(const QImage& image, std::initializer_list<QPoint> points)
{
    QStringList names;
    for (const QPoint& p : points)
        names << image.pixelColor(p).name();
    return names.join(QLatin1Char(' '));
}

} // namespace

class TWindowLookTest : public QObject, private test::TWindowTestFixture
{
    Q_OBJECT

private:
    // A window with three files renamed by a real batch, so the result bar shows, a method open
    // and the collision rule "Append number" (its Separator and Start edits shown).
    TNmwrMain& windowAfterABatch()
    {
        TNmwrMain& window = openWindow();
        // The design size (the offscreen screen is smaller than any real one).
        window.resize(1212, 772);
        std::vector<std::string> files;
        for (const char* name : {"Holiday 01.jpg", "Holiday 02.jpg", "Notes.txt"})
            files.push_back(test::LocalPath(env_->makeFile(QString::fromLatin1(name))));
        window.AddItems(files);
        window.AddNewMethod("newname", true);
        auto& method = static_cast<TBatchMethodNewName&>(*(*window.MethodList)[0].Method());
        method.Mask = "<Name>_new";
        window.StartBatch();
        const int rule = window.mnNameCollisionRule->findText(
            QString::fromStdString(window.CollisionRuleManager->FindByKey("append_number").Caption));
        window.mnNameCollisionRule->setCurrentIndex(rule);
        window.CollisionRuleChanged();
        QApplication::processEvents();
        return window;
    }

    void save(QWidget& widget, const char* name)
    {
        QApplication::processEvents();
        QVERIFY(widget.grab().save(test::ScreenshotFolder() + QLatin1Char('/') +
                                   QString::fromLatin1(name)));
    }

private Q_SLOTS:
    void init() { beginTest(); }
    void cleanup()
    {
        endTest();
        Config().mainPanellocationWatch = "left";
        test::ResetLook();
    }

    void captionsFitWithTheRuleEdits_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << QStringLiteral("en");
        QTest::newRow("German") << QStringLiteral("de");
    }

    void captionsFitWithTheRuleEdits()
    {
        QFETCH(QString, language);
        SetProgramFolder(NMW_BUILD_DIR);
        Config().language = language.toStdString();
        TNmwrMain& window = windowAfterABatch();
        QVERIFY(window.lblNameCollisionRuleSeparator->isVisible());
        QVERIFY(window.mnuNameCollisionRuleStart->isVisible());
        const QStringList clipped = clippedButtons(window);
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QLatin1Char('\n'))));
        // The methods panel is never narrower than what its rows need; the groups row scrolls.
        QVERIFY(window.pnlLeft->width() >= window.pnlLeft->minimumSizeHint().width());
        QVERIFY(!window.scrMethods->horizontalScrollBar()->isVisible());
        QVERIFY(window.pnlListMenuScrollBox->widget() == window.pnlMenuGroups);
        for (QAbstractButton* b : {static_cast<QAbstractButton*>(window.btnStartBatch),
                                   static_cast<QAbstractButton*>(window.mniUndoBatch),
                                   static_cast<QAbstractButton*>(window.btnAddMethod)})
            QVERIFY2(!b->icon().isNull(), qPrintable(b->objectName()));
        save(window, language == QStringLiteral("de") ? "main_german.png" : "main_light.png");
    }

    void captionsStayWholeAtTheSmallestWindow_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("sizing");
        QTest::newRow("en light") << QStringLiteral("en") << QStringLiteral("light")
                                  << QStringLiteral("compact");
        QTest::newRow("de dark") << QStringLiteral("de") << QStringLiteral("dark")
                                 << QStringLiteral("compact");
        QTest::newRow("de dark one-line menu")
            << QStringLiteral("de") << QStringLiteral("dark") << QStringLiteral("supercompact");
    }

    // With a panel open on each side, in move mode, the smallest window the user can make
    // still shows every caption of the list's top whole (the batch row, the mode buttons, the
    // one-line menu) and nothing of it overlaps; at the design size the side panels give way
    // before the output folder's box. With no panel open the design minimum holds.
    void captionsStayWholeAtTheSmallestWindow()
    {
        QFETCH(QString, language);
        QFETCH(QString, mode);
        QFETCH(QString, sizing);
        const test::TLookScope look(language, mode);
        Config().mainPanellocationFileinfo = "right";
        Config().mainMenuSizing = sizing.toStdString();
        TNmwrMain& window = openWindow();
        window.SetBatchMode(TBatchMode::move);
        QApplication::processEvents();
        QVERIFY(window.pnlLeft->isVisible());
        QVERIFY(window.pnlRight->isVisible());
        QVERIFY(window.edtOutputFolder->isVisible());
        const auto rows = [&window] {
            QStringList bad =
                test::CutOrOverlapping(*window.findChild<QWidget*>(QStringLiteral("pnlBatchMode")));
            bad += test::CutOrOverlapping(*window.btnFileMode->parentWidget());
            if (window.pnlSmallMenu->isVisible())
                bad += test::CutOrOverlapping(*window.pnlSmallMenuToolbar);
            bad += clippedButtons(window);
            return bad;
        };
        const QString name = QStringLiteral("%1_%2_%3").arg(language, mode, sizing);
        for (const QSize size : {QSize(1, 1), QSize(1212, 772)}) {
            window.resize(size);
            QApplication::processEvents();
            QVERIFY(window.width() >= std::max(size.width(), window.minimumWidth()) - 1);
            const QStringList bad = rows();
            QVERIFY2(
                bad.isEmpty(),
                qPrintable(QStringLiteral("%1 x %2: ").arg(window.width()).arg(window.height()) +
                           bad.join(QLatin1Char('\n'))));
            for (QWidget* side : {window.pnlLeft, window.pnlRight})
                QVERIFY(side->width() >= side->minimumSizeHint().width());
            save(window,
                 qPrintable(QStringLiteral("smallest_%1_%2.png").arg(name).arg(size.width())));
        }
        const int withPanels = window.minimumWidth();
        QVERIFY(withPanels > 878);
        // Both sides collapsed: the design minimum, as far as the captions allow it.
        window.SidePanels->PanelButtonClick(TSidePanel::Methods);
        window.SidePanels->PanelButtonClick(TSidePanel::Details);
        QApplication::processEvents();
        QVERIFY(!window.pnlLeft->isVisible());
        QVERIFY(!window.pnlRight->isVisible());
        // (The minimum follows once the layouts have settled.)
        QTRY_VERIFY(window.minimumWidth() < withPanels);
        if (language == QStringLiteral("en"))
            QCOMPARE(window.minimumSize(), QSize(878, 465));
        window.resize(1, 1);
        QApplication::processEvents();
        QCOMPARE(window.size(), window.minimumSize());
        QVERIFY2(rows().isEmpty(), qPrintable(rows().join(QLatin1Char('\n'))));
    }

    void darkModeIsDarkWithReadableLinks()
    {
        Config().colormode = "dark";
        TNmwrMain& window = windowAfterABatch();
        QVERIFY(TAppGuiHelper::Theme().IsDarkTheme);
        const QPalette& palette = window.palette();
        QVERIFY(palette.color(QPalette::Window).lightness() < 80);
        QVERIFY(window.lstItems->palette().color(QPalette::Base).lightness() < 80);
        QVERIFY(window.BatchResultFrame != nullptr);
        for (TLinkLabel* link : window.BatchResultFrame->findChildren<TLinkLabel*>())
            QVERIFY2(contrast(link->palette().color(QPalette::WindowText),
                              palette.color(QPalette::Window)) >= 4.5,
                     qPrintable(link->text() + QLatin1Char(' ') +
                                link->palette().color(QPalette::WindowText).name() +
                                QLatin1Char(' ') + palette.color(QPalette::Window).name()));
        save(window, "main_dark.png");
    }

    void lightModeLinksAreReadable()
    {
        Config().colormode = "light";
        TNmwrMain& window = windowAfterABatch();
        QVERIFY(!TAppGuiHelper::Theme().IsDarkTheme);
        for (TLinkLabel* link : window.BatchResultFrame->findChildren<TLinkLabel*>())
            QVERIFY2(contrast(link->palette().color(QPalette::WindowText),
                              window.palette().color(QPalette::Window)) >= 4.5,
                     qPrintable(link->text()));
    }

    // The side panels, the command palette and the newer dialogs as a German user in the dark mode
    // sees them: no caption is cut off, and a screenshot of each lands in the screenshots folder.
    void panelsPaletteAndDialogsInGermanAndDark()
    {
        SetProgramFolder(NMW_BUILD_DIR);
        Config().language = "de";
        Config().colormode = "dark";
        Config().mainPanellocationWatch = "right";
        TNmwrMain& window = windowAfterABatch();
        window.resize(1400, 800);
        // The batch took its items out of the list: two new ones to look at.
        window.AddItems({test::LocalPath(env_->makeFile(QStringLiteral("Garden.jpg"))),
                         test::LocalPath(env_->makeFile(QStringLiteral("Letter.txt")))});
        if (!window.SidePanels->IsPanelShown(TSidePanel::Details))
            window.SidePanels->PanelButtonClick(TSidePanel::Details);
        window.lstItems->setCurrentIndex(window.GridModel->index(1, 1));
        QTRY_VERIFY(window.ItemDetails->Item() != nullptr);
        QVERIFY(window.SidePanels->IsPanelShown(TSidePanel::Watch));
        QStringList clipped = clippedButtons(window);
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QLatin1Char('\n'))));
        save(window, "panels_german_dark.png");

        TCommandPaletteBox& box = *window.CommandPaletteBox;
        box.Open();
        QVERIFY(box.IsOpen());
        QTest::keyClicks(box.edtCommandPalette, QStringLiteral("mark"));
        QVERIFY(box.lstCommandPalette->count() > 0);
        save(window, "palette_german_dark.png");
        // The list hangs under the box, inside the list area (a side panel is right of it).
        QWidget* area = box.lstCommandPalette->parentWidget();
        QCOMPARE(box.lstCommandPalette->x(), box.edtCommandPalette->mapTo(area, QPoint()).x());
        QVERIFY(box.lstCommandPalette->geometry().right() < area->width());
        QTest::keyClick(box.edtCommandPalette, Qt::Key_Escape);

        TSettings settings(&window);
        settings.show();
        QVERIFY(QTest::qWaitForWindowExposed(&settings));
        for (int i = 0; i < settings.PageControl1->count(); ++i) {
            settings.PageControl1->setCurrentIndex(i);
            QApplication::processEvents();
            clipped = clippedButtons(settings);
            QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QLatin1Char('\n'))));
            save(settings, qPrintable(QStringLiteral("settings_german_dark_%1.png").arg(i)));
        }
        settings.hide();

        TMetaDataBatchForm metadata(&window);
        TfrmCommandLine commandLine(&window);
        for (auto [dialog, name] : {std::pair<QDialog*, const char*>{&metadata, "metadata_batch"},
                                    {&commandLine, "command_line"}}) {
            dialog->show();
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
            clipped = clippedButtons(*dialog);
            QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QLatin1Char('\n'))));
            save(*dialog, qPrintable(QStringLiteral("%1_german_dark.png").arg(QLatin1String(name))));
            dialog->hide();
        }
    }

    // In the dark, a radio button that is off shows its ring (the export choices, the add-folder
    // choice) and the Script frame's "Show in window" button its glyph, as a German user sees
    // them: at least 3:1 against the page, read from the drawn pixels.
    void darkRadioRingsAndWindowButtonShow()
    {
        test::TLookScope look(QStringLiteral("de"), QStringLiteral("dark"));
        TNmwrMain& window = windowAfterABatch();
        window.AddItems({test::LocalPath(env_->makeFile(QStringLiteral("Garden.jpg")))});
        int checked = 0;
        env_->dialogAnswer = [&](QDialog& dialog) {
            dialog.show();
            if (!QTest::qWaitForWindowExposed(&dialog))
                return static_cast<int>(QDialog::Rejected);
            const QStringList faint = faintRadioButtons(dialog, 3.0);
            if (faint.isEmpty())
                ++checked;
            else
                qWarning("%s", qPrintable(faint.join(QLatin1Char('\n'))));
            const QString name = dialog.objectName() + QStringLiteral("_german_dark.png");
            dialog.grab().save(test::ScreenshotFolder() + QLatin1Char('/') + name);
            dialog.hide();
            return static_cast<int>(QDialog::Rejected);
        };
        window.ListExportClick();
        TfrmAddFolderChoice choice(&window);
        ExecDialog(choice);
        QCOMPARE(checked, 2);

        window.AddNewMethod("script", true);
        QApplication::processEvents();
        auto* script = window.findChild<TMethodFrameScript*>();
        QVERIFY(script != nullptr);
        QAbstractButton* button = script->btnWindow;
        QVERIFY(button->isVisible());
        const QImage image = button->grab().toImage();
        const QColor page = image.pixelColor(0, 0);
        const double shown = strongestContrast(image, image.rect(), page);
        QVERIFY2(shown >= 3.0, qPrintable(QStringLiteral("%1:1 on %2").arg(shown).arg(page.name())));
        save(window, "script_frame_german_dark.png");
    }

    void everyButtonDrawsAndNamesItself_data() { test::AddLookRows(); }

    // Every button of the main window, its side panels, its compact menu and every method's
    // frame draws its glyph or its caption, read from its pixels, and one without a caption has
    // a tool tip; in move mode, so that the output folder's buttons show.
    void everyButtonDrawsAndNamesItself()
    {
        QFETCH(QString, language);
        QFETCH(QString, mode);
        const test::TLookScope look(language, mode);
        Config().mainPanellocationWatch = "right";
        TNmwrMain& window = openWindow();
        window.resize(1212, 772);
        window.AddItems({test::LocalPath(env_->makeFile(QStringLiteral("Garden.jpg")))});
        window.SetBatchMode(TBatchMode::move);
        window.ToggleSearch();
        QApplication::processEvents();
        QVERIFY(window.btnOutputFolderTags->isVisible());
        QSet<QAbstractButton*> checked;
        QStringList blank = blankButtons(window, checked);
        save(window, qPrintable(QStringLiteral("main_move_%1_%2.png").arg(language, mode)));
        save(*window.findChild<QWidget*>(QStringLiteral("pnlBatchMode")),
             qPrintable(QStringLiteral("output_folder_row_%1_%2.png").arg(language, mode)));
        // Each side panel in turn, on its side.
        for (TSidePanel panel : kSidePanels) {
            if (!window.SidePanels->IsPanelShown(panel))
                window.SidePanels->PanelButtonClick(panel);
            QApplication::processEvents();
            blank += blankButtons(window, checked);
        }
        window.imgSmallMenuCollapseClick();
        QApplication::processEvents();
        QVERIFY(window.imgSmallMenuExpand->isVisible());
        blank += blankButtons(window, checked);
        save(window, qPrintable(QStringLiteral("compact_menu_%1_%2.png").arg(language, mode)));
        window.imgSmallMenuExpandClick();
        if (!window.SidePanels->IsPanelShown(TSidePanel::Methods))
            window.SidePanels->PanelButtonClick(TSidePanel::Methods);
        for (const char* kind :
             {"newname", "add", "move", "newcase", "remove", "removepattern", "replace", "trim",
              "renumber", "swap", "list", "listreplace", "timestamp", "script"}) {
            window.AddNewMethod(kind, true);
            QApplication::processEvents();
            const TMethodUI& entry = (*window.MethodList)[window.MethodList->Count() - 1];
            QVERIFY2(entry.Frame->isVisible(), kind);
            for (QWidget* part :
                 {static_cast<QWidget*>(entry.Header), static_cast<QWidget*>(entry.Frame)})
                blank += blankButtons(*part, checked);
        }
        // The dialogs whose fields have a "..." button beside them.
        TfrmCommandLine commandLine(&window);
        TBatchList exported;
        TfrmExport exportList(&window, exported, Config().columnsFiles, true);
        TfrmCSVImport csvImport(&window);
        TfrmTargetFilesAction targetFiles(&window, &window);
        for (QDialog* dialog :
             std::initializer_list<QDialog*>{&commandLine, &exportList, &csvImport, &targetFiles}) {
            TranslateForm(*dialog);
            dialog->show();
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
            blank += blankButtons(*dialog, checked);
            dialog->hide();
        }
        QVERIFY(checked.size() > 60);
        QVERIFY2(blank.isEmpty(), qPrintable(blank.join(QLatin1Char('\n'))));
    }

    void dividersAndScriptEditorTakeTheLooksColours_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QColor>("divider");
        QTest::newRow("light") << QStringLiteral("light") << QColor(0xAD, 0xA7, 0xA9);
        QTest::newRow("dark") << QStringLiteral("dark") << QColor(0x4D, 0x47, 0x49);
    }

    // The lines between the main window's panels (both splitter handles, the edges of the panel
    // button bars, the lines between the menu groups) are drawn in the look's divider colour;
    // the script editor's page and its line numbers' page are those of a one-line edit box.
    // Read from the drawn pixels.
    void dividersAndScriptEditorTakeTheLooksColours()
    {
        QFETCH(QString, mode);
        QFETCH(QColor, divider);
        const test::TLookScope look(QStringLiteral("en"), mode);
        Config().mainPanellocationWatch = "right";
        TNmwrMain& window = openWindow();
        window.resize(1212, 772);
        window.AddNewMethod("script", true);
        QApplication::processEvents();
        QVERIFY(window.pnlRight->isVisible());
        QStringList wrong;
        for (int i : {1, 2}) {
            QSplitterHandle* handle = window.splitter->handle(i);
            const QImage image = handle->grab().toImage();
            const QPoint top(handle->width() / 2, 3);
            if (image.pixelColor(top) != divider)
                wrong
                    << QStringLiteral("splitter handle %1: %2").arg(i).arg(colorsAt(image, {top}));
        }
        for (QWidget* bar :
             {window.SidePanels->pnlLeftButtons, window.SidePanels->pnlRightButtons}) {
            const QImage image = bar->grab().toImage();
            const int x = bar == window.SidePanels->pnlLeftButtons ? bar->width() - 1 : 0;
            const QPoint low(x, bar->height() - 3);
            if (image.pixelColor(low) != divider)
                wrong << bar->objectName() + QLatin1Char(' ') + colorsAt(image, {low});
        }
        int groupLines = 0;
        for (QWidget* w : window.pnlMenuGroups->findChildren<QWidget*>()) {
            if (dynamic_cast<TDividerLine*>(w) == nullptr || !w->isVisible())
                continue;
            ++groupLines;
            const QImage image = w->grab().toImage();
            const QPoint middle(0, w->height() / 2);
            if (image.pixelColor(middle) != divider)
                wrong << QStringLiteral("group line ") + colorsAt(image, {middle});
        }
        QVERIFY(groupLines >= 4);

        auto* script = window.findChild<TMethodFrameScript*>();
        QVERIFY(script != nullptr);
        const QColor box = QLineEdit().palette().color(QPalette::Base);
        if (mode == QStringLiteral("dark"))
            QCOMPARE(box, QColor(0x25, 0x25, 0x25));
        QWidget* page = script->Editor->viewport();
        const QImage image = page->grab().toImage();
        // The right end of the first line and the foot of the line numbers: no text there.
        const QPoint empty(page->width() - 4, 4);
        const QPoint numbers(2, page->height() - 4);
        for (const QPoint& p : {empty, numbers})
            if (image.pixelColor(p) != box)
                wrong << QStringLiteral("script editor at %1,%2: %3 instead of %4")
                             .arg(p.x())
                             .arg(p.y())
                             .arg(colorsAt(image, {p}), box.name());
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
        save(window, qPrintable(QStringLiteral("dividers_%1.png").arg(mode)));
    }

    // "Mark selected" from the list's menu keeps the selection, the current row and the list
    // buttons that need a selection.
    void gridAfterAMark_data() { test::AddLookRows(); }

    void gridAfterAMark()
    {
        QFETCH(QString, language);
        QFETCH(QString, mode);
        SetProgramFolder(NMW_BUILD_DIR);
        Config().language = language.toStdString();
        Config().colormode = mode.toStdString();
        TNmwrMain& window = openWindow();
        window.resize(1212, 772);
        std::vector<std::string> files;
        for (int i = 1; i <= 8; ++i)
            files.push_back(test::LocalPath(
                env_->makeFile(QStringLiteral("Holiday %1.jpg").arg(i, 2, 10, QLatin1Char('0')))));
        window.AddItems(files);
        window.ItemsHelper->SetChecked(false, false);
        QItemSelectionModel& selection = *window.lstItems->selectionModel();
        const int lastCol = window.GridModel->columnCount() - 1;
        selection.setCurrentIndex(window.GridModel->index(3, 1), QItemSelectionModel::NoUpdate);
        selection.select(
            QItemSelection(window.GridModel->index(2, 0), window.GridModel->index(4, lastCol)),
            QItemSelectionModel::ClearAndSelect);
        auto* mark = window.findChild<QAction*>(QStringLiteral("mniMarkSelected"));
        QVERIFY(mark != nullptr);
        mark->trigger();
        QCOMPARE(window.ItemsHelper->SelectedRows(), (std::vector<int>{2, 3, 4}));
        QCOMPARE(window.lstItems->currentIndex().row(), 3);
        QVERIFY(window.CurrentList->GetItem(3).Checked);
        QVERIFY(!window.CurrentList->GetItem(5).Checked);
        QVERIFY(window.btnListTop->isEnabled());
        save(window, qPrintable(QStringLiteral("grid_after_mark_%1_%2.png").arg(language, mode)));
    }

    // Every method's frame fits the methods panel at its default width, in English and in German
    // (the longer language): no caption cut off, nothing to scroll sideways to.
    void everyMethodFrameFits_data() { test::AddLookRows(); }

    void everyMethodFrameFits()
    {
        QFETCH(QString, language);
        QFETCH(QString, mode);
        SetProgramFolder(NMW_BUILD_DIR);
        Config().language = language.toStdString();
        Config().colormode = mode.toStdString();
        Config().mainLeftpanelWidth = TConfigSettings().mainLeftpanelWidth;
        TNmwrMain& window = openWindow();
        window.resize(1212, 772);
        for (const char* kind : {"newname", "add", "move", "newcase", "remove", "removepattern",
                                 "replace", "trim", "renumber", "swap", "list", "listreplace",
                                 "timestamp", "script"}) {
            window.ClearMethods();
            window.AddNewMethod(kind, true);
            QApplication::processEvents();
            QWidget& panel = *window.SidePanels->Panel(TSidePanel::Methods);
            save(
                panel,
                qPrintable(
                    QStringLiteral("frame_%1_%2_%3.png").arg(language, mode, QLatin1String(kind))));
            const QStringList clipped = clippedButtons(panel) + narrowBoxes(panel);
            QVERIFY2(clipped.isEmpty(), qPrintable(QString::fromLatin1(kind) + QLatin1Char('\n') +
                                                   clipped.join(QLatin1Char('\n'))));
            QVERIFY2(!window.scrMethods->horizontalScrollBar()->isVisible(), kind);
            const QWidget* frame = (*window.MethodList)[0].Frame;
            QVERIFY2(frame->width() <= window.scrMethods->viewport()->width() &&
                         frame->minimumSizeHint().width() <= frame->width(),
                     qPrintable(QStringLiteral("%1: frame %2 (needs %3), panel %4")
                                    .arg(QLatin1String(kind))
                                    .arg(frame->width())
                                    .arg(frame->minimumSizeHint().width())
                                    .arg(window.scrMethods->viewport()->width())));
        }
    }

    // The New Name frame's tag picker at the default size in German: on every tab each tag
    // reads whole (a long description takes a second line), none behind a sideways scroll bar.
    void tagPickerTabsReadWholeInGerman()
    {
        const test::TLookScope look(QStringLiteral("de"), QStringLiteral("dark"));
        Config().mainLeftpanelWidth = TConfigSettings().mainLeftpanelWidth;
        TNmwrMain& window = openWindow();
        window.resize(1212, 772);
        window.AddNewMethod("newname", true);
        QApplication::processEvents();
        auto* frame = window.findChild<TMethodFrameNewName*>();
        QVERIFY(frame != nullptr);
        QTabWidget* tabs = frame->TagPicker->PageControl1;
        QStringList cut;
        for (int tab = 0; tab < tabs->count(); ++tab) {
            if (!tabs->isTabVisible(tab))
                continue;
            tabs->setCurrentIndex(tab);
            QApplication::processEvents();
            auto* scroll = qobject_cast<QScrollArea*>(tabs->widget(tab));
            QVERIFY(scroll != nullptr);
            if (scroll->horizontalScrollBar()->isVisible())
                cut << tabs->tabText(tab) + QStringLiteral(": sideways scroll bar");
            for (QLabel* label : scroll->widget()->findChildren<QLabel*>()) {
                if (!label->isVisible())
                    continue;
                const QRect lines = label->fontMetrics().boundingRect(
                    QRect(0, 0, label->contentsRect().width(), 10000), Qt::TextWordWrap,
                    label->text());
                if (lines.width() > label->contentsRect().width() ||
                    lines.height() > label->contentsRect().height() ||
                    label->mapTo(scroll->viewport(), label->rect().topRight()).x() >=
                        scroll->viewport()->width())
                    cut << QStringLiteral("%1: %2").arg(tabs->tabText(tab), label->text());
            }
            save(*frame->TagPicker,
                 qPrintable(QStringLiteral("picker_german_dark_%1.png").arg(tab)));
        }
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    }

    // A method's description and a file name read in their tool tips as typed: the title bar's
    // tip and the grid's file name cell.
    void toolTipsOfUserTextsReadAsTyped()
    {
        TNmwrMain& window = openWindow();
        const QString file = env_->makeFile(QStringLiteral("<b>x.txt"));
        window.AddItems({test::LocalPath(file)});
        window.AddNewMethod("newname", true);
        TMethodUI& entry = (*window.MethodList)[0];
        entry.Method()->Description = "<Img Year>_<Name>";
        entry.Header->UpdateTitle();
        QApplication::processEvents();
        QWidget* title = entry.Header->pnlTitle;
        QCOMPARE(test::ShownToolTip(*title, title->rect().center()),
                 QStringLiteral("<Img Year>_<Name>"));
        QTableView* grid = window.lstItems;
        const QModelIndex cell = grid->model()->index(0, 1);
        QCOMPARE(cell.data().toString(), QStringLiteral("<b>x.txt"));
        QCOMPARE(test::ShownToolTip(*grid->viewport(), grid->visualRect(cell).center()),
                 QStringLiteral("<b>x.txt"));
    }

    // The batch of an earlier run is there to undo from the Tools group of a fresh window.
    void undoAfterARestart()
    {
        windowAfterABatch();
        window_.reset();
        TNmwrMain& window = openWindow();
        int jobs = -1;
        env_->dialogAnswer = [&](QDialog& dialog) {
            if (auto* undo = qobject_cast<TUndoBatchForm*>(&dialog)) {
                jobs = static_cast<int>(undo->Jobs().Jobs.size());
                undo->show();
                undo->listUndoJobs->setCurrentRow(0);
                save(*undo, "undo_after_restart.png");
                undo->hide();
            }
            return static_cast<int>(QDialog::Rejected);
        };
        QVERIFY(window.mniUndoBatch->isVisible());
        QTest::mouseClick(window.mniUndoBatch, Qt::LeftButton);
        QCOMPARE(jobs, 1);
        // The compact menu offers it too.
        jobs = -1;
        window.findChild<QAction*>(QStringLiteral("mniSmallMenuUndoBatch"))->trigger();
        QCOMPARE(jobs, 1);
    }
};

} // namespace nmw

QTEST_MAIN(nmw::TWindowLookTest)
#include "window_look_test.moc"
