// The folding row: one line while the line has the room for every group, a group that does not
// fit on a further line once folding is allowed, never a group broken or a control below its
// least width while the row has its least width; the room beyond the hints to the stretching
// control.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "ui/folding_row_layout.h"

namespace nmw {

class TFoldingRowLayoutTest : public QObject
{
    Q_OBJECT

    // A row like the batch row: a button; a caption with its box; a caption, a stretching edit
    // and a button.
    struct TRow
    {
        QWidget widget;
        TFoldingRowLayout* layout = new TFoldingRowLayout(&widget);
        QPushButton* start = new QPushButton(QStringLiteral("Start batch"));
        QLabel* modeCaption = new QLabel(QStringLiteral("Batch mode:"));
        QLineEdit* mode = new QLineEdit;
        QLabel* folderCaption = new QLabel(QStringLiteral("Output folder:"));
        QLineEdit* folder = new QLineEdit;
        QPushButton* pick = new QPushButton(QStringLiteral("..."));

        TRow()
        {
            mode->setFixedWidth(80);
            folder->setMinimumWidth(120);
            layout->addWidget(start);
            layout->startGroup();
            layout->addWidget(modeCaption);
            layout->addWidget(mode);
            layout->startGroup();
            layout->addWidget(folderCaption);
            layout->addWidget(folder, 1);
            layout->addWidget(pick);
        }
        std::vector<QWidget*> controls() const
        {
            return {start, modeCaption, mode, folderCaption, folder, pick};
        }
        // Laid out at a width, at the height the row asks for at that width.
        void layOut(int width)
        {
            const int height = layout->hasHeightForWidth() ? layout->heightForWidth(width)
                                                           : layout->sizeHint().height();
            layout->setGeometry(QRect(0, 0, width, height));
        }
    };

    static int top(const QWidget* w) { return w->geometry().top(); }

private Q_SLOTS:
    // At each width, folding allowed or not: which controls share the first line, and that no
    // control overlaps another, leaves the row or shows less than its least width.
    void placesTheGroupsByTheRoom_data()
    {
        QTest::addColumn<bool>("folding");
        // The width relative to the one-line least width.
        QTest::addColumn<int>("extra");
        QTest::addColumn<int>("lines");
        QTest::newRow("one line, room to spare") << true << 200 << 1;
        QTest::newRow("one line, just") << true << 0 << 1;
        QTest::newRow("folds one pixel short") << true << -1 << 2;
        QTest::newRow("not allowed to fold") << false << 200 << 1;
    }
    void placesTheGroupsByTheRoom()
    {
        QFETCH(bool, folding);
        QFETCH(int, extra);
        QFETCH(int, lines);
        TRow row;
        row.layout->setFolding(folding);
        const int oneLine = row.layout->oneLineMinimumWidth();
        row.layOut(oneLine + extra);
        QCOMPARE(row.layout->lineCount(), lines);
        QCOMPARE(top(row.modeCaption) == top(row.start), true);
        // A group never breaks: the caption stays on the line of its box.
        QCOMPARE(top(row.folderCaption) == top(row.start), lines == 1);
        QVERIFY(std::abs(row.folder->geometry().center().y() -
                         row.folderCaption->geometry().center().y()) <= 1);
        const QRect inside(0, 0, oneLine + extra, row.layout->geometry().height());
        const std::vector<QWidget*> controls = row.controls();
        for (std::size_t i = 0; i < controls.size(); ++i) {
            const QWidget* w = controls[i];
            QVERIFY2(inside.contains(w->geometry()), w->metaObject()->className());
            QVERIFY(w->width() >= w->minimumSizeHint().width() || w == row.folder);
            QVERIFY(w->width() >= w->minimumWidth());
            for (std::size_t j = 0; j < i; ++j)
                QVERIFY(!controls[j]->geometry().intersects(w->geometry()));
        }
        // The room beyond every hint goes to the stretching edit, which ends at the row's edge.
        if (extra > 0 || lines > 1)
            QCOMPARE(row.pick->geometry().right(), oneLine + extra - 1);
    }

    // The least width: the whole line until folding is allowed, then the widest group's; a hidden
    // group takes no room.
    void itsLeastWidthFollowsFolding()
    {
        TRow row;
        const int oneLine = row.layout->minimumSize().width();
        QCOMPARE(oneLine, row.layout->oneLineMinimumWidth());
        row.layout->setFolding(true);
        const int widest = row.layout->minimumSize().width();
        QVERIFY(widest < oneLine);
        QVERIFY(widest >= row.folderCaption->minimumSizeHint().width() +
                              row.folder->minimumWidth() + row.pick->minimumSizeHint().width());
        for (QWidget* w : std::initializer_list<QWidget*>{row.folderCaption, row.folder, row.pick})
            w->hide();
        QVERIFY(row.layout->oneLineMinimumWidth() < oneLine);
        row.layOut(row.layout->oneLineMinimumWidth());
        QCOMPARE(row.layout->lineCount(), 1);
    }
};

} // namespace nmw

QTEST_MAIN(nmw::TFoldingRowLayoutTest)

#include "folding_row_layout_test.moc"
