// The GPS values dialog: one row per distinct place name, a change reaching exactly the items
// that carry that name, Cancel changing nothing, and a screenshot.

#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

#include "items/batch_list.h"
#include "items/ren_info.h"
#include "ui/dialogs/gps_values.h"
#include "ui/support/ui_test_env.h"

namespace nmw {

namespace {

// Fills small item lists with chosen cities, states and countries, lets the form collect the
// distinct names, and checks which items a changed name reaches. The form works on the list it is
// pointed to through Items. Column 0 of its table holds the name found and column 1 the editable
// replacement, and OK is what carries a change into the items. The helpers read table columns and
// cities back in order, so whole results can be compared at once.
struct TPlace
{
    const char* city;
    const char* state;
    const char* country;
};

// The list owns each item, and the reference returned by Add() is used to fill it in. The running
// number gives every item its own path, such as /photos/0.jpg.
void fillList(TBatchList& list, std::initializer_list<TPlace> places)
{
    int n = 0;
    for (const TPlace& place : places) {
        TRenInfo& item =
            list.Add(std::make_unique<TRenInfo>("/photos/" + std::to_string(n++) + ".jpg", true));
        item.SetGpsCity(place.city);
        item.SetGpsState(place.state);
        item.SetGpsCountry(place.country);
        item.SetErrorCode(kErrOk);
    }
}

// Every cell in the column must have an item, because QTableWidget::item() returns null for a cell
// that was never set.
QStringList column(const QTableWidget& table, int c)
{
    QStringList result;
    for (int row = 0; row < table.rowCount(); ++row)
        result << table.item(row, c)->text();
    return result;
}

std::vector<std::string> cities(TBatchList& list)
{
    std::vector<std::string> result;
    for (std::size_t i = 0; i < list.Count(); ++i)
        result.push_back(list[i].GpsCity());
    return result;
}

} // namespace

class TGpsValuesTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::TUiTestEnv> env_;

private Q_SLOTS:
    void init() { env_ = std::make_unique<test::TUiTestEnv>(); }
    void cleanup() { env_.reset(); }

    void listsEveryNameOnceInOrder()
    {
        TBatchList list;
        // Cities and countries share one sorted list. Names that differ only in case give one row,
        // here with the spelling met first, and empty names give none, so four places leave three
        // rows.
        fillList(list, {{"Paris", "", "France"},
                        {"paris", "", "France"},
                        {"Lyon", "", "france"},
                        {"", "", ""}});
        TGPSValuesForm form(nullptr);
        form.Items = &list;
        // The form is not shown in this test, so it is filled by hand; the tests below rely on
        // show() to do it.
        form.FillValues();
        QCOMPARE(column(*form.ValueListEditor1, 0),
                 QStringList({QStringLiteral("France"), QStringLiteral("Lyon"),
                              QStringLiteral("Paris")}));
        QCOMPARE(column(*form.ValueListEditor1, 1), column(*form.ValueListEditor1, 0));

        TBatchList empty;
        // Filling again must drop the three rows of the previous list, not add to them.
        form.Items = &empty;
        form.FillValues();
        QCOMPARE(form.ValueListEditor1->rowCount(), 0);
    }

    void okRenamesExactMatchesInCityAndState_CancelNothing()
    {
        TBatchList list;
        fillList(list, {{"Paris", "Paris", "France"},
                        {"Paris", "Île-de-France", "France"},
                        {"paris", "", "France"},
                        {"Lyon", "Auvergne", "France"}});
        // A status other than OK makes it visible at the end that renaming a place leaves the
        // item's status alone.
        list[0].SetErrorCode(kErrGeoNoResult);
        // Cancel has to come first: it needs the untouched list, and the OK round changes the
        // names for good.
        for (const bool ok : {false, true}) {
            TGPSValuesForm form(nullptr);
            form.Items = &list;
            form.show();
            QTableWidget& table = *form.ValueListEditor1;
            // Looked up by name because the row depends on the sorting. indexOf() gives -1 when
            // the name is missing, which the next check catches before the row is used.
            const int row = column(table, 0).indexOf(QStringLiteral("Paris"));
            QVERIFY(row >= 0);
            table.item(row, 1)->setText(QStringLiteral("Paris 6e"));
            (ok ? form.btnOK : form.btnCancel)->click();
            QCOMPARE(form.result(), ok ? int(QDialog::Accepted) : int(QDialog::Rejected));
            if (!ok)
                QCOMPARE(cities(list), (std::vector<std::string>{"Paris", "Paris", "paris", "Lyon"}));
        }
        // The table shows "Paris" and "paris" as one row, but the replacement compares exactly, so
        // the lower-case city stays.
        QCOMPARE(cities(list), (std::vector<std::string>{"Paris 6e", "Paris 6e", "paris", "Lyon"}));
        QCOMPARE(list[0].GpsState(), std::string("Paris 6e"));
        // This state contains "France" but equals no edited name; only whole names are replaced.
        QCOMPARE(list[1].GpsState(), std::string("Île-de-France"));
        QCOMPARE(list[0].GpsCountry(), std::string("France"));
        QCOMPARE(list[0].ErrorCode, kErrGeoNoResult);
    }

    void screenshot()
    {
        TBatchList list;
        fillList(list, {{"Paris", "Île-de-France", "France"}, {"Lyon", "Auvergne", "France"}});
        TGPSValuesForm form(nullptr);
        form.Items = &list;
        form.show();
        // The two places hold five distinct names, so row 3 exists; with fewer than four, item()
        // would return null here.
        form.ValueListEditor1->item(3, 1)->setText(QStringLiteral("Paris 6e"));
        QVERIFY(form.grab().save(test::ScreenshotFolder() + QStringLiteral("/gps_values.png")));
    }
};

} // namespace nmw

QTEST_MAIN(nmw::TGpsValuesTest)
#include "gps_values_test.moc"
