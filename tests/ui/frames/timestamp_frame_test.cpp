// The Timestamp method's frame: the panels each source shows, how the date-part fields store
// their values, the field list of the metadata source, and a screenshot.

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

#include <nlohmann/json.hpp>

#include "metadata/meta_data.h"
#include "methods/timestamp.h"
#include "ui/frames/method_frame.h"
#include "ui/frames/method_frame_timestamp.h"
#include "ui/support/ui_test_env.h"

namespace nmw {

namespace {

// Builds a Timestamp method from JSON, binds a frame to it and checks both directions: stored
// values must show in the widgets, and widget edits must land in the method's fields. Tests get
// the pair from bindFrame() and then drive the frame's controls directly, without showing the
// frame, except where an image is taken. The pair keeps the method on the heap, so its address,
// which the frame works on, survives returning the struct by value.
struct TBoundTimestamp
{
    // Declared before the frame because members are destroyed in reverse order: the frame goes
    // first, while the method it edits still exists.
    std::unique_ptr<TBatchMethodTimestamp> method = std::make_unique<TBatchMethodTimestamp>();
    std::unique_ptr<TMethodFrameTimestamp> frame;
};

TBoundTimestamp bindFrame(const char* json)
{
    TBoundTimestamp bound;
    // Loading comes before the frame is made, since the tests expect a new frame to show the
    // stored values without a further call. Malformed JSON throws here.
    bound.method->LoadFromJson(nlohmann::ordered_json::parse(json));
    // The cast is unchecked and relies on the factory choosing the frame class by the method's
    // type. With no parent widget, the unique_ptr is the only owner.
    bound.frame.reset(static_cast<TMethodFrameTimestamp*>(CreateMethodFrame(*bound.method, nullptr)));
    return bound;
}

// Visible as far as the frame decides (the frame itself is not shown).
bool shown(const QWidget* panel)
{
    // isVisible() would be false for any panel here, as it also needs the ancestors to be shown;
    // isHidden() tells only the panel's own state.
    return !panel->isHidden();
}

} // namespace

class TTimestampFrameTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::TUiTestEnv> env_;

private Q_SLOTS:
    // Runs before each test function and each data row, so no settings or widgets carry over. A
    // test's local frames are gone before cleanup() drops the environment.
    void init() { env_ = std::make_unique<test::TUiTestEnv>(); }
    void cleanup() { env_.reset(); }

    // Qt Test pairs this with the test of the same name without "_data". Column names and types
    // must match the QFETCH lines there.
    void storedMethodShowsItsSourcePanel_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("parts");
        QTest::addColumn<bool>("pattern");
        QTest::addColumn<bool>("metadata");
        QTest::newRow("now") << R"({"change":"now"})" << "Now" << false << false << false;
        QTest::newRow("absolute") << R"({"change":"absolute","year":2020})"
                                  << "Absolute date and time" << true << false << false;
        QTest::newRow("relative") << R"({"change":"relative"})" << "Relative date and time"
                                  << true << false << false;
        QTest::newRow("folder") << R"({"change":"dirnamepattern"})" << "Parent folder pattern"
                                << false << true << false;
        QTest::newRow("metadata") << R"({"change":"metadata","metadatafield":"CreateDate"})"
                                  << "Metadata field" << false << false << true;
    }

    void storedMethodShowsItsSourcePanel()
    {
        QFETCH(QString, json);
        QFETCH(QString, caption);
        QFETCH(bool, parts);
        QFETCH(bool, pattern);
        QFETCH(bool, metadata);
        TBoundTimestamp bound = bindFrame(json.toUtf8().constData());
        TMethodFrameTimestamp& frame = *bound.frame;
        QCOMPARE(frame.cbSetTo->currentText(), caption);
        QCOMPARE(QString::fromStdString(frame.SummaryText()), caption);
        QCOMPARE(shown(frame.pnlDateTimeParts), parts);
        QCOMPARE(shown(frame.pnlPattern), pattern);
        QCOMPARE(shown(frame.pnlMetadata), metadata);
        // This box is reached by object name, and it is its parent that has to be hidden, whatever
        // the source.
        QVERIFY(frame.findChild<QWidget*>(QStringLiteral("cbApplyTo"))->parentWidget()->isHidden());
        QVERIFY(!frame.chkApplyToCreated->toolTip().isEmpty());
    }

    void editsReachTheMethodOncePerChange()
    {
        TBoundTimestamp bound = bindFrame(R"({"applyto":"modified","change":"now"})");
        TMethodFrameTimestamp& frame = *bound.frame;
        QVERIFY(frame.chkApplyToModified->isChecked());
        QVERIFY(!frame.chkApplyToCreated->isChecked());
        // The spy starts after binding, so signals sent while the frame was being filled don't
        // count.
        QSignalSpy changes(&frame, &TMethodFrame::changed);
        frame.chkApplyToAccessed->setChecked(true);
        // "modified" comes from the JSON and stays set; ticking "accessed" adds its bit.
        QCOMPARE(bound.method->ApplyTo, TimestampBit(TTimestampApplyTo::modified) |
                                            TimestampBit(TTimestampApplyTo::accessed));
        frame.cbSetTo->setCurrentIndex(frame.cbSetTo->findText(QStringLiteral("Filename pattern")));
        QCOMPARE(bound.method->Change, TTimestampChange::filenamepattern);
        QVERIFY(shown(frame.pnlPattern));
        frame.edtPattern->setText(QStringLiteral("<Year>"));
        QCOMPARE(bound.method->Pattern, std::string("<Year>"));
        // One signal each for the check box, the source list and the pattern text. Switching the
        // source also swaps panels, which must not add a fourth.
        QCOMPARE(changes.count(), 3);
    }

    // An emptied field means "no shift" in a relative change, so 5 becomes 0. In an absolute date,
    // empty or non-numeric text leaves the stored 5 until a number such as 17 is entered.
    void datePartsOfAShiftDefaultToZero_OfAFixedDateStay()
    {
        TBoundTimestamp relative = bindFrame(R"({"change":"relative","day":5,"hour":2})");
        QCOMPARE(relative.frame->edtDay->text(), QStringLiteral("5"));
        relative.frame->edtDay->clear();
        QCOMPARE(relative.method->Day, 0);
        relative.frame->edtHour->setText(QStringLiteral("-3"));
        QCOMPARE(relative.method->Hour, -3);

        TBoundTimestamp absolute = bindFrame(R"({"change":"absolute","day":5,"year":2020})");
        absolute.frame->edtDay->clear();
        QCOMPARE(absolute.method->Day, 5);
        absolute.frame->edtDay->setText(QStringLiteral("x"));
        QCOMPARE(absolute.method->Day, 5);
        absolute.frame->edtDay->setText(QStringLiteral("17"));
        QCOMPARE(absolute.method->Day, 17);
    }

    void fieldListHoldsDateNamesAndKeepsTheTypedText()
    {
        // The registry knows the names of the values read so far.
        TMetaData read;
        read.AddValue("DateTimeOriginal", "2019:05:06 07:08:09");
        read.AddValue("ImageWidth", "640");
        TBoundTimestamp bound = bindFrame(R"({"change":"metadata","metadatafield":"My"})");
        TMethodFrameTimestamp& frame = *bound.frame;
        QSignalSpy changes(&frame, &TMethodFrame::changed);
        // Calls the drop-down handler directly, as opening the list would, to fill it with the
        // known names.
        frame.cbMetadataFieldDropDown();
        QStringList names;
        for (int i = 0; i < frame.cbMetadataField->count(); ++i)
            names << frame.cbMetadataField->itemText(i);
        QVERIFY2(names.contains(QStringLiteral("DateTimeOriginal")), qPrintable(names.join(u',')));
        QVERIFY(!names.contains(QStringLiteral("ImageWidth")));
        for (const QString& name : names)
            QVERIFY(name.contains(QLatin1String("date"), Qt::CaseInsensitive) ||
                    name.contains(QLatin1String("time"), Qt::CaseInsensitive));
        // "My" contains neither "date" nor "time", so it is no list entry, yet refilling must
        // leave it in the edit field and report no change.
        QCOMPARE(frame.cbMetadataField->currentText(), QStringLiteral("My"));
        QCOMPARE(changes.count(), 0);
        frame.cbMetadataField->setEditText(QStringLiteral("ModifyDate"));
        QCOMPARE(bound.method->MetadataField, std::string("ModifyDate"));
    }

    void screenshot()
    {
        const QString folder = test::ScreenshotFolder();
        const std::pair<const char*, const char*> shots[] = {
            {"relative", R"({"applyto":"created,modified","change":"relative","day":1,"hour":-2})"},
            {"pattern", R"({"applyto":"modified","change":"filenamepattern"})"},
        };
        for (const auto& [name, json] : shots) {
            TBoundTimestamp bound = bindFrame(json);
            bound.frame->resize(380, bound.frame->sizeHint().height());
            bound.frame->show();
            // save() returns false when the image can't be written, which fails the test; the
            // picture itself is not compared with anything.
            QVERIFY(bound.frame->grab().save(folder + QStringLiteral("/frame_timestamp_") +
                                             QString::fromLatin1(name) + QStringLiteral(".png")));
        }
    }
};

} // namespace nmw

// Supplies main() with the application object that widgets need. The .moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(nmw::TTimestampFrameTest)
#include "timestamp_frame_test.moc"
