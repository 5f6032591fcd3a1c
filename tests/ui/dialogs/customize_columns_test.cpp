// The "Columns" dialog: what it offers, how it orders and sizes, and what OK writes back.

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>

#include "app/platform/qt_text.h"
#include "metadata/meta_data.h"
#include "ui/dialogs/customize_columns.h"
#include "ui/form_translation.h"
#include "ui/support/ui_test_env.h"

namespace nmw {

namespace {

// Drives the column dialog through its own buttons, lists and width field and compares captions,
// widths and the caller's column list with fixed expectations. Each slot builds its own column
// list and dialog. The tests expect accept() to write the edited columns back into that list and
// reject() to leave it as it was. Captions are read from top to bottom, so comparing them checks
// order as well as content. One metadata key is registered before each slot, which gives the file
// and folder variants something to differ in.
QStringList captions(const QListWidget& list)
{
    QStringList result;
    for (int i = 0; i < list.count(); ++i)
        result << list.item(i)->text();
    return result;
}

} // namespace

class TCustomizeColumnsTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::TUiTestEnv> env_;

private Q_SLOTS:
    void init()
    {
        env_ = std::make_unique<test::TUiTestEnv>();
        // The reader is gone when init() returns, yet later tests expect its key to be offered, so
        // the registration has to outlive the object that made it.
        TMetaData reader;
        reader.AddValue("CameraModelForColumns", "x"); // a registered key
    }
    // Destroying the environment here means the old one is gone before make_unique() in the next
    // init() builds its successor; otherwise both would exist for a moment.
    void cleanup() { env_.reset(); }

    // In German, at the dialog's default size, both lists show every column's caption whole
    // ("Neues Erstellungsdatum" the longest), none of it behind a sideways scroll bar.
    void germanCaptionsFitBothLists()
    {
        // Declared before the dialog and so destroyed after it, which keeps the German, dark look
        // in place for the dialog's whole life.
        const test::TLookScope look(QStringLiteral("de"), QStringLiteral("dark"));
        TColumnList columns = TColumnList::CreateDefaults();
        TCustomizeCols dialog(nullptr, columns, true);
        TranslateForm(dialog);
        dialog.show();
        // Children of a hidden window report isVisible() as false, so without this wait the scroll
        // bar check below would pass without testing anything.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Findings are collected instead of asserted in the lambda: QVERIFY only returns from the
        // function it stands in, so inside the lambda it would not end the test. This way one run
        // also reports every caption that is cut.
        QStringList cut;
        const auto check = [&](QListWidget& list) {
            // Lets pending layout and scroll bar updates run first, which matters for the last
            // call, made right after rows were added.
            QApplication::processEvents();
            if (list.horizontalScrollBar()->isVisible())
                cut << list.objectName() + QStringLiteral(": sideways scroll bar");
            for (int i = 0; i < list.count(); ++i) {
                const QListWidgetItem& item = *list.item(i);
                // Custom columns show their metadata key as the caption, such as the one init()
                // registers. That text is not translated, so its length says nothing about the
                // German layout.
                if (dialog.ColumnOf(item).ColumnType() == kColumnCustom)
                    continue;
                // The size hint is the width the row needs when drawn, and the viewport is the
                // room left inside the frame and scroll bars. A row needing exactly the viewport's
                // width still passes.
                const int needed = list.sizeHintForIndex(list.model()->index(i, 0)).width();
                if (needed > list.viewport()->width())
                    cut << QStringLiteral("%1: %2 needs %3, has %4")
                               .arg(list.objectName(), item.text())
                               .arg(needed)
                               .arg(list.viewport()->width());
            }
        };
        // Proves that the translation took effect; English captions could fit and hide a German
        // one that does not.
        QVERIFY(captions(*dialog.lstUnselected).contains(QStringLiteral("Neues Erstellungsdatum")));
        check(*dialog.lstUnselected);
        check(*dialog.lstColumns);
        // The first check of the right-hand list saw only the default columns. Moving everything
        // across measures the remaining captions there too.
        dialog.lstUnselected->selectAll();
        dialog.btnAdd->click();
        check(*dialog.lstColumns);
        dialog.grab().save(test::ScreenshotFolder() + QStringLiteral("/columns_german_dark.png"));
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    }

    void removingEverythingKeepsFilename()
    {
        TColumnList columns = TColumnList::CreateDefaults();
        TCustomizeCols dialog(nullptr, columns, true);
        QCOMPARE(captions(*dialog.lstColumns),
                 (QStringList{QStringLiteral("Filename"), QStringLiteral("New Filename"),
                              QStringLiteral("Path"), QStringLiteral("Error")}));
        dialog.btnRemoveAll->click();
        QCOMPARE(dialog.lstColumns->count(), 0);
        // The dialog lets its list become empty, but accept() still leaves the caller with one
        // Filename column.
        dialog.accept();
        QCOMPARE(columns.Count(), std::size_t(1));
        QCOMPARE(columns[0].ColumnType(), kColumnFilename);
    }

    void foldersOfferNoFileColumns_FilesOfferMetadata()
    {
        TColumnList columns = TColumnList::CreateDefaults();
        // The last argument selects the kind of list: false for folders, true for files.
        TCustomizeCols folders(nullptr, columns, false);
        const QStringList offered = captions(*folders.lstUnselected);
        QVERIFY(!offered.contains(QStringLiteral("Extension")));
        QVERIFY(!offered.contains(QStringLiteral("Size")));
        // init() registered this key, so it is missing here because of the folder variant and not
        // because it is unknown.
        QVERIFY(!offered.contains(QStringLiteral("CameraModelForColumns")));
        TCustomizeCols files(nullptr, columns, true);
        QVERIFY(captions(*files.lstUnselected).contains(QStringLiteral("CameraModelForColumns")));
        QVERIFY(captions(*files.lstUnselected).contains(QStringLiteral("Size")));
    }

    // A metadata column whose key is no longer registered survives as a copy, with its width.
    void anUnregisteredMetadataColumnSurvivesOk()
    {
        TColumnList columns;
        TColumn gone(kColumnCustom, "NoSuchKeyAnyMore");
        gone.SetWidth(222);
        columns.Add(TColumn(kColumnFilename));
        columns.Add(gone);
        TCustomizeCols dialog(nullptr, columns, true);
        // The key was never registered in this test, so the caption has to come from the column
        // itself.
        QCOMPARE(captions(*dialog.lstColumns).last(), QStringLiteral("NoSuchKeyAnyMore"));
        dialog.accept();
        QCOMPARE(columns.Count(), std::size_t(2));
        QCOMPARE(columns[1].Field(), std::string("NoSuchKeyAnyMore"));
        QCOMPARE(columns[1].Width(), 222);
    }

    void moveButtonsAndWidths()
    {
        TColumnList columns = TColumnList::CreateDefaults();
        TCustomizeCols dialog(nullptr, columns, true);
        QVERIFY(!dialog.btnTop->isEnabled());
        // Rows 2 and 3 are Path and Error. With two rows selected, Top and Bottom are enabled,
        // while Up and Down are not.
        dialog.lstColumns->item(2)->setSelected(true);
        dialog.lstColumns->item(3)->setSelected(true);
        QVERIFY(dialog.btnTop->isEnabled() && dialog.btnBottom->isEnabled());
        QVERIFY(!dialog.btnUp->isEnabled() && !dialog.btnDown->isEnabled());
        // The selected rows move as a block and keep their order: Path, Error, then Filename, New
        // Filename.
        dialog.btnTop->click();
        QCOMPARE(captions(*dialog.lstColumns),
                 (QStringList{QStringLiteral("Path"), QStringLiteral("Error"),
                              QStringLiteral("Filename"), QStringLiteral("New Filename")}));

        // setSelected() adds to the existing selection, so the old rows must be cleared to get the
        // single selection that enables Up.
        dialog.lstColumns->clearSelection();
        dialog.lstColumns->item(3)->setSelected(true);
        QVERIFY(dialog.btnUp->isEnabled());
        dialog.btnDown->click(); // the last one: nothing happens
        // New Filename stays at row 3 after Down and goes to row 2 after Up. It remains the
        // selected row, which is why the widths below are read from item 2.
        dialog.btnUp->click();
        QCOMPARE(captions(*dialog.lstColumns).at(2), QStringLiteral("New Filename"));

        struct Case
        {
            const char* typed;
            int width;
        };
        // The order of the cases matters. Typing 5 is raised to 30, 999 is taken as it is, and the
        // empty text keeps the 999 left by the case before it.
        for (const Case c : {Case{"5", 30}, Case{"999", 999}, Case{"", 999}}) {
            dialog.edtColumnWidth->clear();
            // Real key presses are used because setText() bypasses a validator and does not emit
            // textEdited().
            QTest::keyClicks(dialog.edtColumnWidth, QString::fromLatin1(c.typed));
            // keyClicks() sends nothing for an empty string, so Backspace supplies a key event on
            // the empty field.
            if (*c.typed == '\0')
                QTest::keyClick(dialog.edtColumnWidth, Qt::Key_Backspace);
            QCOMPARE(dialog.ColumnOf(*dialog.lstColumns->item(2)).Width(), c.width);
        }
        // The field is empty after the last case, so the four digits show the length limit: the
        // final 0 is dropped and 150 remains.
        QTest::keyClicks(dialog.edtColumnWidth, QStringLiteral("1500"));
        QCOMPARE(dialog.edtColumnWidth->text(), QStringLiteral("150"));
        QVERIFY(env_->messages.empty());

        // Copied just before reject(), so the comparison shows that closing this way writes
        // nothing to the caller's list.
        const TColumnList before = columns;
        dialog.reject();
        QCOMPARE(columns, before);
    }

    void screenshot()
    {
        TColumnList columns = TColumnList::CreateDefaults();
        TCustomizeCols dialog(nullptr, columns, true);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(dialog.grab().save(test::ScreenshotFolder() +
                                   QStringLiteral("/column_chooser.png")));
    }
};

} // namespace nmw

// The class is declared in a .cpp file, so the moc output has to be included after it for Q_OBJECT
// to link.
QTEST_MAIN(nmw::TCustomizeColumnsTest)
#include "customize_columns_test.moc"
