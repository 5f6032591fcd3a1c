// The form helpers that windows share: F1 opens the help page of the focused control's frame or
// form, list column widths are kept at 96 dpi and applied only when they fit, the encoding box.

#include <cmath>
#include <memory>

#include <QComboBox>
#include <QDialog>
#include <QHelpEvent>
#include <QScreen>
#include <QLabel>
#include <QListWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolTip>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QWheelEvent>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <QtTest>

#include "app/config.h"
#include "ui/code_editor.h"
#include "ui/gui_helper.h"
#include "ui/qsci.h"
#include "ui/support/ui_test_env.h"

namespace nmw {

namespace {

// Qt's tip window while one is shown.
QLabel* shownTip()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->inherits("QTipLabel"))
            return static_cast<QLabel*>(top);
    return nullptr;
}

// The lines the tip window lays its text out in, at its own width, as it draws it: a document
// for markup, the font's line breaking for plain text.
int shownLines(const QLabel& tip)
{
    const int m = tip.margin();
    const QRect area = tip.contentsRect().adjusted(m, m, -m, -m);
    const bool rich = tip.textFormat() == Qt::RichText ||
                      (tip.textFormat() == Qt::AutoText && Qt::mightBeRichText(tip.text()));
    if (rich) {
        QTextDocument document;
        document.setDefaultFont(tip.font());
        document.setDocumentMargin(0);
        document.setHtml(tip.text());
        document.setTextWidth(area.width());
        (void)document.size();
        int lines = 0;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            lines += block.layout()->lineCount();
        return lines;
    }
    const int flags =
        Qt::AlignLeft | Qt::AlignTop | Qt::TextExpandTabs | (tip.wordWrap() ? Qt::TextWordWrap : 0);
    const QFontMetrics metrics(tip.font());
    const QRect used = metrics.boundingRect(QRect(0, 0, area.width(), 100000), flags, tip.text());
    return static_cast<int>(
        std::lround(static_cast<double>(used.height()) / metrics.lineSpacing()));
}

// Shows the tip of widget at pos as the resting mouse asks for it; the tip window or none.
QLabel* askForTip(QWidget& widget, const QPoint& pos)
{
    if (QLabel* old = shownTip())
        old->hide();
    QHelpEvent event(QEvent::ToolTip, pos, widget.mapToGlobal(pos));
    QApplication::sendEvent(&widget, &event);
    return shownTip();
}

// A shown window with the two kinds of tip owner: a widget and a list's cell.
struct TTipForm
{
    QWidget window;
    QLabel* label = new QLabel(QStringLiteral("Title"), &window);
    QListWidget* list = new QListWidget(&window);
    QListWidgetItem* item = new QListWidgetItem(QStringLiteral("x"), list);
    TTipForm()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(label);
        layout->addWidget(list);
        window.show();
    }
};

} // namespace

class TGuiHelperTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { catcher_ = std::make_unique<test::TPageCatcher>(); }
    void cleanupTestCase() { catcher_.reset(); }
    void init() { env_ = std::make_unique<test::TUiTestEnv>(); }
    void cleanup() { env_.reset(); }

    // A label, a tool tip and a list cell quoting a file named "<b>x</b>.txt" show it as typed; a
    // label made for a link keeps its markup.
    void userTextsShowAsTyped()
    {
        const QString name = QStringLiteral("<b>x</b>.txt");
        QWidget form;
        auto* layout = new QVBoxLayout(&form);
        auto* label = new QLabel(name, &form);
        label->setToolTip(QStringLiteral("<Img Year>"));
        auto* link = new QLabel(QStringLiteral("<a href=\"close\">close</a>"), &form);
        link->setTextFormat(Qt::RichText);
        auto* list = new QListWidget(&form);
        auto* item = new QListWidgetItem(name, list);
        item->setToolTip(name);
        layout->addWidget(label);
        layout->addWidget(link);
        layout->addWidget(list);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QCOMPARE(link->textFormat(), Qt::RichText);

        QCOMPARE(test::ShownToolTip(*label, QPoint(2, 2)), QStringLiteral("<Img Year>"));
        QCOMPARE(test::ShownToolTip(*list->viewport(), list->visualItemRect(item).center()), name);
    }

    // What the tip window draws is the text as typed, for a widget's own tool tip and for a list
    // cell's: markup-like tags and file names, ampersands, runs of spaces and a second line.
    void toolTipsReadAsTyped()
    {
        const QString texts[] = {
            QStringLiteral("<Img Year>_<Name>"),  QStringLiteral("<b>x.txt"),
            QStringLiteral("a & b"),              QStringLiteral("<Inc Nr:Start:Step>"),
            QStringLiteral("Photo  <b>1</b>.jpg"), QStringLiteral("<i>first</i>\n<Name>"),
            QStringLiteral("&lt;Name&gt;"),
        };
        TTipForm form;
        QVERIFY(QTest::qWaitForWindowExposed(&form.window));
        QLabel* label = form.label;
        QListWidget* list = form.list;
        QListWidgetItem* item = form.item;
        for (const QString& text : texts) {
            label->setToolTip(text);
            item->setToolTip(text);
            QCOMPARE(test::ShownToolTip(*label, QPoint(2, 2)), text);
            QCOMPARE(test::ShownToolTip(*list->viewport(), list->visualItemRect(item).center()),
                     text);
        }
        // Labels stay plain text all the same.
        QCOMPARE(label->textFormat(), Qt::PlainText);
    }

    // A tip breaks its lines where its text does and nowhere else, whoever shows it (a widget,
    // a list's cell): a short title that starts like markup stays on one line. A line wider than
    // the screen wraps to fit it, also without blanks. Counted in Qt's own tip window as it lays
    // its text out.
    void toolTipLinesAreTheTextsOwn()
    {
        const struct
        {
            QString text;
            int lines;
        } cases[] = {
            {QStringLiteral("<Img Year>_<Name>"), 1},
            {QStringLiteral("1: New Name: <Img Year>_<Name>"), 1},
            {QStringLiteral("<b>x  y.txt"), 1},
            {QStringLiteral("a & b"), 1},
            {QStringLiteral("Rename files"), 1},
            {QStringLiteral("First line\nsecond <i>line</i> of the tip"), 2},
            {QStringLiteral("<Name>\n<Ext>"), 2},
        };
        TTipForm form;
        QVERIFY(QTest::qWaitForWindowExposed(&form.window));
        QLabel* label = form.label;
        QListWidget* list = form.list;
        QListWidgetItem* item = form.item;
        for (const auto& c : cases) {
            label->setToolTip(c.text);
            item->setToolTip(c.text);
            for (const auto& [widget, pos] :
                 {std::pair<QWidget*, QPoint>{label, QPoint(2, 2)},
                  {list->viewport(), list->visualItemRect(item).center()}}) {
                QLabel* tip = askForTip(*widget, pos);
                QVERIFY2(tip != nullptr, qPrintable(c.text));
                QVERIFY2(
                    shownLines(*tip) == c.lines,
                    qPrintable(QStringLiteral("%1: %2 lines").arg(c.text).arg(shownLines(*tip))));
                // The window holds them all.
                QVERIFY(tip->contentsRect().height() >= c.lines * tip->fontMetrics().height());
                if (c.text.startsWith(QLatin1String("1:")))
                    tip->grab().save(test::ScreenshotFolder() + QStringLiteral("/tool_tip.png"));
                tip->hide();
            }
        }
        // A line wider than the screen wraps inside it: at its blanks, or anywhere in a name
        // without any (accented letters stay whole), and no character is lost.
        QString blanks;
        for (int i = 0; i < 200; ++i)
            blanks += QStringLiteral("<Name> ");
        const QString name = QString(120, QLatin1Char('a')) + QStringLiteral("e\u0301") +
                             QString(117, QLatin1Char('W')) + QStringLiteral("_x.txt");
        for (const QString& wide : {blanks, name, QStringLiteral("Short\n") + name}) {
            label->setToolTip(wide);
            item->setToolTip(wide);
            for (const auto& [widget, pos] :
                 {std::pair<QWidget*, QPoint>{label, QPoint(2, 2)},
                  {list->viewport(), list->visualItemRect(item).center()}}) {
                QLabel* tip = askForTip(*widget, pos);
                QVERIFY(tip != nullptr);
                const QRect screen = tip->screen()->availableGeometry();
                QVERIFY2(
                    screen.contains(tip->geometry()),
                    qPrintable(
                        QStringLiteral("%1 wide on %2").arg(tip->width()).arg(screen.width())));
                QVERIFY(!tip->wordWrap());
                const int m = tip->margin();
                const int room = tip->contentsRect().adjusted(m, m, -m, -m).width();
                const QStringList lines = tip->text().split(QLatin1Char('\n'));
                QVERIFY(lines.size() > wide.count(QLatin1Char('\n')) + 1);
                // A blank where a line breaks hangs past its end, drawn as nothing.
                for (const QString& line : lines) {
                    QString drawn = line;
                    while (drawn.endsWith(QLatin1Char(' ')))
                        drawn.chop(1);
                    QVERIFY2(tip->fontMetrics().horizontalAdvance(drawn) <= room,
                             qPrintable(QStringLiteral("%1 > %2: %3")
                                            .arg(tip->fontMetrics().horizontalAdvance(drawn))
                                            .arg(room)
                                            .arg(line)));
                }
                QVERIFY(tip->contentsRect().height() >=
                        lines.size() * tip->fontMetrics().lineSpacing() - 2);
                QVERIFY(!tip->text().contains(QStringLiteral("e\n\u0301")));
                if (wide == name)
                    tip->grab().save(test::ScreenshotFolder() +
                                     QStringLiteral("/tool_tip_wrapped.png"));
                const QString shown = test::ShownToolTip(*widget, pos);
                QCOMPARE(QString(shown).remove(QLatin1Char('\n')),
                         QString(wide).remove(QLatin1Char('\n')));
                // The text's own line end stays where it was.
                if (wide.contains(QLatin1Char('\n')))
                    QCOMPARE(shown.section(QLatin1Char('\n'), 0, 0),
                             wide.section(QLatin1Char('\n'), 0, 0));
            }
        }
    }

    // In a scrolled page, the wheel over a drop-down list, number field, slider or tab row that
    // has no focus scrolls the page and leaves the setting as it was; a focused one still turns.
    void wheelTurnsNoSettingWithoutFocus()
    {
        QScrollArea area;
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        auto* combo = new QComboBox;
        combo->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        combo->setCurrentIndex(1);
        auto* spin = new QSpinBox;
        spin->setValue(5);
        auto* slider = new QSlider(Qt::Horizontal);
        slider->setValue(50);
        auto* tabs = new QTabBar;
        for (const char* name : {"one", "two", "three"})
            tabs->addTab(QString::fromLatin1(name));
        tabs->setCurrentIndex(1);
        auto* edit = new QLineEdit;
        QList<QWidget*> controls{combo, spin, slider, tabs};
        for (QWidget* w : controls)
            layout->addWidget(w);
        layout->addWidget(edit);
        layout->addSpacing(2000);
        area.setWidget(page);
        area.resize(300, 200);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        edit->setFocus();
        const auto settings = [&] {
            return QStringLiteral("%1 %2 %3 %4")
                .arg(combo->currentIndex())
                .arg(spin->value())
                .arg(slider->value())
                .arg(tabs->currentIndex());
        };
        const QString before = settings();
        QScrollBar* bar = area.verticalScrollBar();
        for (QWidget* control : controls) {
            QVERIFY2((control->focusPolicy() & Qt::WheelFocus) != Qt::WheelFocus,
                     control->metaObject()->className());
            bar->setValue(0);
            const QPoint at = control->rect().center();
            QWheelEvent wheel(at, control->mapToGlobal(at), QPoint(), QPoint(0, -120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(control, &wheel);
            QCOMPARE(settings(), before);
            QVERIFY2(bar->value() > 0, control->metaObject()->className());
        }
        combo->setFocus();
        const QPoint at = combo->rect().center();
        QWheelEvent wheel(at, combo->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(combo, &wheel);
        QCOMPARE(combo->currentIndex(), 2);
    }

    // A dialog goes to the middle of its parent's window, and is pushed (and shrunk) into the
    // screen's free area when the middle would leave part of it outside.
    void dialogPlacementCentresInsideTheScreen()
    {
        const QRect screen(0, 0, 1600, 1000);
        struct TCase
        {
            QSize size;
            QRect parent;
            QRect expected;
        } cases[] = {
            {{400, 300}, {100, 100, 1000, 700}, {400, 300, 400, 300}},
            // Parent near the bottom right: the dialog stays whole on the screen.
            {{600, 500}, {1200, 700, 400, 300}, {1000, 500, 600, 500}},
            // Parent beyond the top left edge.
            {{600, 500}, {-500, -400, 600, 500}, {0, 0, 600, 500}},
            // Taller than the screen: as tall as the screen, its title bar in sight.
            {{500, 1400}, {100, 100, 1000, 700}, {350, 0, 500, 1000}},
        };
        for (const TCase& c : cases)
            QCOMPARE(DialogPlacement(c.size, c.parent, screen), c.expected);

        QWidget owner;
        owner.setGeometry(40, 30, 500, 400);
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        for (const QSize size : {QSize(200, 100), QSize(300, 5000)}) {
            QDialog dialog(&owner);
            dialog.resize(size);
            dialog.move(600, 500);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            const QRect available = owner.screen()->availableGeometry();
            QVERIFY(available.contains(dialog.frameGeometry()));
            if (size.height() < available.height())
                QCOMPARE(dialog.frameGeometry().center(), owner.frameGeometry().center());
        }
    }

    // The script highlighter has a colour per class in each mode (navy keywords on near-black
    // were unreadable), keywords in the plain face; in dark mode an unchecked check box shows
    // its frame against the list's dark page.
    void darkAndLightColoursOfScriptsAndCheckBoxes()
    {
        struct TCase
        {
            const char* mode;
            QColor comment, keyword, string;
        } cases[] = {{"dark", QColor(0xC6, 0xF0, 0xBF), QColor(0x96, 0xB7, 0xDB), QColor(0xF0, 0xC2, 0xC1)},
                     {"light", QColor(0x00, 0x80, 0x00), QColor(0x00, 0x00, 0xFF), QColor(0x80, 0x00, 0x00)}};
        for (const TCase& c : cases) {
            Config().colormode = c.mode;
            TAppGuiHelper::ApplyColorMode();
            QsciScintilla editor;
            TCodeEditorSetup::SetupCodeEditor(editor);
            QsciLexer* lexer = editor.lexer();
            QVERIFY(lexer != nullptr);
            QCOMPARE(lexer->color(QsciLexerJavaScript::CommentLine), c.comment);
            QCOMPARE(lexer->color(QsciLexerJavaScript::Keyword), c.keyword);
            QCOMPARE(lexer->color(QsciLexerJavaScript::DoubleQuotedString), c.string);
            QVERIFY(!lexer->font(QsciLexerJavaScript::Keyword).bold());
        }

        Config().colormode = "dark";
        TAppGuiHelper::ApplyColorMode();
        QListWidget list;
        auto* item = new QListWidgetItem(QStringLiteral("Filename"), &list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        list.resize(200, 60);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        const QImage image = list.viewport()->grab().toImage();
        const QColor page = list.palette().color(QPalette::Base);
        // The brightest pixel left of the caption: the check box's frame.
        int brightest = 0;
        const QRect row = list.visualItemRect(item);
        for (int x = row.left(); x < row.left() + 22; ++x)
            for (int y = row.top(); y <= row.bottom(); ++y)
                brightest = std::max(brightest, QColor(image.pixel(x, y)).lightness());
        QVERIFY2(brightest - page.lightness() > 80,
                 qPrintable(QStringLiteral("%1 on %2").arg(brightest).arg(page.lightness())));
        Config().colormode = "light";
        TAppGuiHelper::ApplyColorMode();
    }

    // The nearest keyword from the focused control outwards; the form's own when none is set
    // between; the guide's start page when the form has none either.
    void contextHelpFindsTheNearestKeyword()
    {
        QWidget form;
        auto* layout = new QVBoxLayout(&form);
        auto* frame = new QWidget(&form);
        auto* inFrame = new QLineEdit(frame);
        auto* outside = new QLineEdit(&form);
        layout->addWidget(frame);
        layout->addWidget(outside);
        TAppGuiHelper::SetHelpKeyword(*frame, "method_replace");
        QCOMPARE(TAppGuiHelper::HelpKeyword(form, inFrame), QStringLiteral("method_replace"));
        QCOMPARE(TAppGuiHelper::HelpKeyword(form, outside), QString());
        TAppGuiHelper::SetHelpKeyword(form, "undobatch");
        QCOMPARE(TAppGuiHelper::HelpKeyword(form, outside), QStringLiteral("undobatch"));

        TAppGuiHelper::InstallContextHelp(form);
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        inFrame->setFocus();
        catcher_->urls.clear();
        QTest::keyClick(inFrame, Qt::Key_F1);
        QCOMPARE(catcher_->urls.size(), 1);
        QVERIFY2(catcher_->urls.front().contains(QStringLiteral("/user_guide/v4/method_replace?")),
                 qPrintable(catcher_->urls.front()));
        // Nothing happens without a control.
        TAppGuiHelper::ShowContextHelp(form, nullptr);
        QCOMPARE(catcher_->urls.size(), 1);
    }

    void columnWidthsRoundTripAndApplyOnlyWhenTheyFit()
    {
        QTreeWidget list;
        list.setColumnCount(3);
        list.resize(600, 200);
        list.setColumnWidth(0, 100);
        list.setColumnWidth(1, 150);
        list.setColumnWidth(2, 200);
        const std::string kept = TAppGuiHelper::GetListViewColumnWidths(list);
        const int dpi = TAppGuiHelper::ScaleToScreen(96);
        if (dpi == 96)
            QCOMPARE(kept, std::string("100,150,200"));

        QTreeWidget other;
        other.setColumnCount(3);
        other.resize(600, 200);
        TAppGuiHelper::ApplyListViewColumnWidths(other, kept);
        QCOMPARE(TAppGuiHelper::GetListViewColumnWidths(other), kept);

        const int before = other.columnWidth(1);
        // A count that does not match changes nothing; 0 or a width past the list is skipped.
        TAppGuiHelper::ApplyListViewColumnWidths(other, "10,20");
        QCOMPARE(other.columnWidth(1), before);
        TAppGuiHelper::ApplyListViewColumnWidths(other, "0,5000,60");
        QCOMPARE(other.columnWidth(0), TAppGuiHelper::ScaleToScreen(100));
        QCOMPARE(other.columnWidth(1), before);
        QCOMPARE(other.columnWidth(2), TAppGuiHelper::ScaleToScreen(60));
    }

    void encodingBoxSelectsByNameElseTheFirst()
    {
        QComboBox box;
        TAppGuiHelper::FillEncodingCombo(box, "UTF-16LE");
        QCOMPARE(box.count(), 3);
        QCOMPARE(box.currentData().toString(), QStringLiteral("UTF-16LE"));
        QCOMPARE(box.itemText(2), QStringLiteral("US-ASCII"));
        TAppGuiHelper::FillEncodingCombo(box, "latin1");
        QCOMPARE(box.count(), 3);
        QCOMPARE(box.currentIndex(), 0);
    }

private:
    std::unique_ptr<test::TPageCatcher> catcher_;
    std::unique_ptr<test::TUiTestEnv> env_;
};

} // namespace nmw

QTEST_MAIN(nmw::TGuiHelperTest)
#include "gui_helper_test.moc"
