// The editor frames of the text methods: what each shows for a stored method, what one edit
// writes back and reports, the occurrence boxes, number fields holding tags, and the condition
// button with its dialog.

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

#include <nlohmann/json.hpp>

#include "methods/batch_method.h"
#include "methods/method_index.h"
#include "methods/add.h"
#include "methods/renumber.h"
#include "methods/replace.h"
#include "methods/swap.h"
#include "ui/dialogs/method_condition.h"
#include "ui/frames/method_frame.h"
#include "ui/frames/method_frame_common.h"
#include "ui/frames/method_frames_text.h"
#include "ui/support/ui_test_env.h"

namespace nmw {

namespace {

// The frame works on the method it was created from, so the method is declared first and thus
// destroyed last. Moving the struct keeps both objects at their addresses, so the link between
// them survives the return from bindFrame.
struct TBoundFrame
{
    std::unique_ptr<TBatchMethod> method;
    std::unique_ptr<TMethodFrame> frame;
};

// Loads the settings before the frame is created, so the frame starts from stored values as it
// would for a saved method. An unknown method name or malformed JSON throws. The frame gets no
// parent, which leaves the unique_ptr as its only owner.
TBoundFrame bindFrame(const std::string& methodName, const char* json)
{
    TBoundFrame result;
    result.method = CreateMethod(methodName);
    if (result.method == nullptr)
        throw std::runtime_error("no method " + methodName);
    result.method->LoadFromJson(nlohmann::ordered_json::parse(json));
    result.frame.reset(CreateMethodFrame(*result.method, nullptr));
    return result;
}

// Skipping empty parts makes an empty column an empty list, so its loop in the test doesn't run at
// all.
QStringList split(const char* list)
{
    return QString::fromLatin1(list).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// A misspelt name stops the whole test program instead of returning null, so a typing error in a
// table can't pass for a hidden control. The search covers nested children, which is how controls
// inside panels are found.
QWidget* child(QWidget& frame, const QString& name)
{
    auto* widget = frame.findChild<QWidget*>(name);
    if (widget == nullptr)
        qFatal("no child %s", qPrintable(name));
    return widget;
}

// Handles both kinds of text field. QLineEdit doesn't emit textEdited for a setText call, so the
// tests rely on the frames listening to a signal that is also sent for changes made by code.
void setText(QWidget* widget, const QString& text)
{
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        edit->setText(text);
    else if (auto* number = qobject_cast<TTagNumberEdit*>(widget))
        number->setText(text);
    else
        qFatal("not an edit");
}

} // namespace

// Binds a frame to a method loaded from JSON, then drives its controls and checks the method
// behind it, the frame's summary and the number of changed signals. The two tables cover the
// general rules for many methods, and the other tests cover cases with a history, such as several
// edits in a row. Tests share only env_, and each binds its own frames.
class TMethodFramesTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::TUiTestEnv> env_;

private Q_SLOTS:
    void init()
    {
        // Qt Test calls init() and cleanup() around every table row too, so no row sees a dialog
        // answer left behind by another.
        env_ = std::make_unique<test::TUiTestEnv>();
    }

    void cleanup()
    {
        env_.reset();
    }

    // The visible, hidden, enabled and disabled columns hold object names separated by spaces. A
    // control named in none of them is not checked, so a new rule for a control needs its name
    // added here.
    void storedMethodShowsPanelsControlsAndSummary_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("visible");
        QTest::addColumn<QString>("hidden");
        QTest::addColumn<QString>("enabled");
        QTest::addColumn<QString>("disabled");
        QTest::addColumn<QString>("summary");
        const auto row = [](const char* tag, const char* method, const char* json,
                            const char* visible, const char* hidden, const char* enabled,
                            const char* disabled, const char* summary) {
            // The values must follow the order of the addColumn calls above. Qt turns each const
            // char* into a QString, which is why all columns have that type.
            QTest::newRow(tag) << method << json << visible << hidden << enabled << disabled
                               << summary;
        };
        // This row and the next are a pair: stored regular expressions disable Backwards, and
        // without them it is enabled.
        row("add regex", "add", R"({"add":"<Name>_","position":"3","regularexpressions":true})",
            "pnlAdd pnlApplyTo", "", "chkRegularExpressions", "chkBackwards", "<Name>_");
        row("add plain", "add", R"({"add":"x","backwards":true})", "pnlAdd", "",
            "chkBackwards", "", "x");
        row("move", "move", R"({"movefrom":"2","moveto":"<Name:len>","regularexpressions":true})",
            "pnlMove", "", "", "chkBackwards chkRelative", "2, <Name:len>");
        row("new case position", "newcase",
            R"({"newcasetype":"title","newcaselocation":"position","posstart":"1"})",
            "pnlPosition", "pnlPattern", "edtPosition edtCount", "", "Title case, Position");
        row("new case pattern", "newcase",
            R"({"newcasetype":"upper","newcaselocation":"pattern"})", "pnlPattern",
            "pnlPosition", "", "", "Upper case, Pattern");
        // An empty object shows the defaults: lower case applied to all, with neither extra panel.
        row("new case all", "newcase", R"({})", "", "pnlPattern pnlPosition", "", "",
            "Lower case, All");
        row("remove position", "remove",
            R"({"removetype":"position","start":"2","count":"4","regularexpressions":true})",
            "pnlPosition pnlPatternOptions",
            "pnlPattern pnlCharList pnlCharExceptions pnlLocation pnlMsg",
            "chkRegularExpressions", "chkBackwards", "2, 4");
        row("remove pattern type", "remove", R"({"removetype":"pattern","pattern":"a/b"})",
            "pnlPattern pnlPatternOptions pnlLocation pnlMsg",
            "pnlPosition pnlCharList pnlCharExceptions", "chkRegularExpressions chkBackwards",
            "", "a/b");
        row("remove diacritics", "remove", R"({"removetype":"diacritics"})", "",
            "pnlPosition pnlPattern pnlCharList pnlPatternOptions pnlCharExceptions "
            "pnlLocation pnlMsg",
            "", "chkRegularExpressions", "Accents and special marks");
        row("remove char list", "remove", R"({"removetype":"charlist","charlist":"#!"})",
            "pnlCharList pnlPatternOptions", "pnlPattern pnlLocation pnlCharExceptions", "",
            "chkRegularExpressions", "#!");
        row("remove not numbers", "remove", R"({"removetype":"notnumbers"})",
            "pnlCharExceptions pnlLocation", "pnlPatternOptions pnlMsg", "", "",
            "Not numbers");
        // In the raw string \\d+ is a JSON escape and loads as \d+. The summary is an ordinary C++
        // literal, so its \\d+ is the same three characters. With a regular expression the
        // description label is hidden; the plain row below shows it.
        row("remove pattern regex", "removepattern",
            R"({"pattern":"\\d+","regularexpressions":true})", "", "lblDescription", "", "",
            "\\d+");
        row("remove pattern plain", "removepattern", R"({"pattern":"x"})", "lblDescription", "",
            "", "", "x");
        row("replace", "replace", R"({"replace":"a","replacewith":"b","occurrence":3})",
            "lblDescription", "", "", "", "a");
        // The summary of Trim stays empty even though characters are set.
        row("trim", "trim", R"({"characters":"_","location":"end"})", "pnlTrim", "", "", "", "");
        row("renumber absolute", "renumber", R"({"change":"absolute","newnumber":1})",
            "pnlNumber pnlAbsoluteNumber", "pnlRelativeNumber edtLength", "", "", "1");
        // The length field appears for manual padding only; the absolute row above, which sets no
        // padding, hides it.
        row("renumber relative +5", "renumber",
            R"({"change":"relative","numberdifference":5,"zeropad":"manual"})",
            "pnlRelativeNumber edtLength", "pnlAbsoluteNumber", "", "", "+5");
        row("renumber relative -3", "renumber", R"({"change":"relative","numberdifference":-3})",
            "pnlRelativeNumber", "pnlAbsoluteNumber", "", "", "-3");
        // Zero counts as positive in the summary and gets a plus sign, where -3 above brings its
        // own minus.
        row("renumber relative 0", "renumber", R"({"change":"relative","numberdifference":0})",
            "", "", "", "", "+0");
        row("swap", "swap", R"({"separator":" - ","occurrence":2})", "pnlSwap", "", "", "",
            " - ");
    }

    void storedMethodShowsPanelsControlsAndSummary()
    {
        QFETCH(QString, method);
        QFETCH(QString, json);
        QFETCH(QString, visible);
        QFETCH(QString, hidden);
        QFETCH(QString, enabled);
        QFETCH(QString, disabled);
        QFETCH(QString, summary);
        // The temporary byte array lives until the end of this statement, so the pointer into it
        // stays valid while bindFrame parses.
        TBoundFrame bound = bindFrame(method.toStdString(), json.toUtf8().constData());
        QWidget& frame = *bound.frame;
        // The frame is never shown, so isVisible() would be false for every child. isVisibleTo()
        // asks whether the child would appear if the frame did, which also takes hidden parent
        // panels into account.
        for (const QString& name : split(visible.toLatin1().constData()))
            QVERIFY2(child(frame, name)->isVisibleTo(&frame), qPrintable(name));
        for (const QString& name : split(hidden.toLatin1().constData()))
            QVERIFY2(!child(frame, name)->isVisibleTo(&frame), qPrintable(name));
        // isEnabledTo() likewise looks only at the child and the parents between it and the frame.
        for (const QString& name : split(enabled.toLatin1().constData()))
            QVERIFY2(child(frame, name)->isEnabledTo(&frame), qPrintable(name));
        for (const QString& name : split(disabled.toLatin1().constData()))
            QVERIFY2(!child(frame, name)->isEnabledTo(&frame), qPrintable(name));
        QCOMPARE(QString::fromStdString(bound.frame->SummaryText()), summary);
        // Binding never reports a change, and showing the settings leaves them as stored.
        QCOMPARE(bound.method->SaveToJson(),
                 [&] {
                     // The comparison is with a second method that never had a frame, not with the
                     // row's JSON. That text names only some of the keys, while both saved forms
                     // go through the same SaveToJson.
                     auto fresh = CreateMethod(method.toStdString());
                     fresh->LoadFromJson(nlohmann::ordered_json::parse(json.toStdString()));
                     return fresh->SaveToJson();
                 }());
    }

    // Every kind of control: one edit writes its key and reports exactly one change.
    void oneEditReportsOneChange_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("key");
        // Holds the value as dumped JSON, so the type is checked as well: movecount must be the
        // string "3" with its quotes, but occurrence the bare number 9.
        QTest::addColumn<QString>("expected");
        const auto row = [](const char* method, const char* control, const char* value,
                            const char* key, const char* expected) {
            // Qt copies the row name, so the temporary string may go. Method and control together
            // keep rows apart, as cbLocation occurs in several methods.
            QTest::newRow((std::string(method) + " " + control).c_str())
                << method << control << value << key << expected;
        };
        row("add", "edtAdd", "<Counter>", "add", R"("<Counter>")");
        row("add", "edtIndex", "<Name:len>", "position", R"("<Name:len>")");
        // A check box ignores the value column, because the test flips whatever state it finds.
        // Expecting true therefore also states that the box starts off.
        row("add", "chkBackwards", "", "backwards", "true");
        // For a combo box the value is the index to select: entry 2 has to be stored as
        // nameandextension.
        row("add", "cbApplyTo", "2", "applyto", R"("nameandextension")");
        row("move", "edtMoveCount", "3", "movecount", R"("3")");
        row("move", "chkRelative", "", "relative", "true");
        row("newcase", "cbLocation", "3", "newcaselocation", R"("pattern")");
        row("newcase", "edtCount", "<Name:len>", "poscount", R"("<Name:len>")");
        row("remove", "cbRemoveType", "8", "removetype", R"("numbers")");
        row("remove", "edtCharExceptions", "x", "charexceptions", R"("x")");
        row("remove", "cbLocation", "2", "location", R"("end")");
        row("removepattern", "chkCaseSensitive", "", "casesensitive", "true");
        row("replace", "edtReplaceWith", "b", "replacewith", R"("b")");
        row("replace", "cbOccurrence", "9", "occurrence", "9");
        row("trim", "cbLocation", "3", "location", R"("all")");
        row("trim", "chkInverseMatch", "", "inversematch", "true");
        row("renumber", "edtNumberDifference", "-7", "numberdifference", "-7");
        row("renumber", "cbPadding", "2", "zeropad", R"("no")");
        row("swap", "edtSwap", "_", "separator", R"("_")");
        // The Swap box starts at the first occurrence, so index 3 means 4. In the Replace row
        // above, index and stored number are equal.
        row("swap", "cbOccurrence", "3", "occurrence", "4");
    }

    void oneEditReportsOneChange()
    {
        QFETCH(QString, method);
        QFETCH(QString, control);
        QFETCH(QString, value);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        // New case stores its position fields only for the position location.
        TBoundFrame bound = bindFrame(method.toStdString(), method == QStringLiteral("newcase")
                                                               ? R"({"newcaselocation":"position"})"
                                                               : "{}");
        // Attached after binding, so only the edit below is counted.
        QSignalSpy spy(bound.frame.get(), &TMethodFrame::changed);
        QWidget* widget = child(*bound.frame, control);
        // Flipping the box is sure to change it. Combo boxes and text fields send no signal when
        // set to what they already hold, so a table row must name a value other than the default.
        if (auto* check = qobject_cast<QCheckBox*>(widget))
            check->setChecked(!check->isChecked());
        else if (auto* combo = qobject_cast<QComboBox*>(widget))
            combo->setCurrentIndex(value.toInt());
        else
            setText(widget, value);
        QCOMPARE(spy.count(), 1);
        // at() throws when the key is absent, so a setting that wasn't saved fails the test too.
        QCOMPARE(QString::fromStdString(bound.method->SaveToJson().at(key.toStdString()).dump()),
                 expected);
    }

    // An occurrence beyond the box's entries is shown as its number and stays stored through
    // other edits, until the box itself is changed.
    void occurrenceOutsideTheBoxStaysUntilTheBoxChanges()
    {
        // The box's own entries end at index 9, so 12 gets an extra entry of its own at index 10.
        TBoundFrame replace = bindFrame("replace", R"({"replace":"a","occurrence":12})");
        auto& replaceFrame = static_cast<TMethodFrameReplace&>(*replace.frame);
        auto& replaceMethod = static_cast<TBatchMethodReplace&>(*replace.method);
        QCOMPARE(replaceFrame.cbOccurrence->currentText(), QStringLiteral("12"));
        // An edit elsewhere must not store the box's index in place of the number: that would turn
        // 12 into 10.
        replaceFrame.edtReplace->setText(QStringLiteral("b"));
        QCOMPARE(replaceMethod.Occurrence, 12);
        replaceFrame.cbOccurrence->setCurrentIndex(2);
        QCOMPARE(replaceMethod.Occurrence, 2);
        // The extra entry is still there after another one was chosen, and it gives back 12, not
        // its index.
        replaceFrame.cbOccurrence->setCurrentIndex(10);
        QCOMPARE(replaceMethod.Occurrence, 12);
        replaceFrame.cbOccurrence->setCurrentIndex(0);
        QCOMPARE(replaceMethod.Occurrence, 0);

        // Swap entries are one ahead of their index, so index 9 would be the tenth occurrence. As
        // 10 is out of the box's range, it is kept as an extra entry here.
        TBoundFrame swap = bindFrame("swap", R"({"separator":"-","occurrence":10})");
        auto& swapFrame = static_cast<TMethodFrameSwap&>(*swap.frame);
        auto& swapMethod = static_cast<TBatchMethodSwap&>(*swap.method);
        QCOMPARE(swapFrame.cbOccurrence->currentText(), QStringLiteral("10"));
        swapFrame.edtSwap->setText(QStringLiteral("_"));
        // Apply to is a combo box as well, so this covers an edit from a second kind of control.
        swapFrame.cbApplyTo->setCurrentIndex(1);
        QCOMPARE(swapMethod.Occurrence, 10);
        // Index 1 is the second occurrence, hence 2.
        swapFrame.cbOccurrence->setCurrentIndex(1);
        QCOMPARE(swapMethod.Occurrence, 2);
    }

    // A Renumber field that is not a whole number leaves its setting as it was.
    void renumberKeepsNumberForOtherText()
    {
        TBoundFrame bound = bindFrame("renumber", R"({"change":"relative","numberdifference":5})");
        auto& frame = static_cast<TMethodFrameRenumber&>(*bound.frame);
        auto& method = static_cast<TBatchMethodRenumber&>(*bound.method);
        // The text can't be read as a number, so the 5 from the JSON stays.
        frame.edtNumberDifference->setText(QStringLiteral("abc"));
        QCOMPARE(method.NumberDifference, 5);
        frame.edtNumberDifference->setText(QStringLiteral("-3"));
        QCOMPARE(method.NumberDifference, -3);
        QCOMPARE(frame.SummaryText(), std::string("-3"));
        // Index 0 selects the absolute change, which swaps the panels and makes the summary show
        // the new number in place of the signed difference.
        frame.cbChangeTo->setCurrentIndex(0);
        QVERIFY(frame.pnlAbsoluteNumber->isVisibleTo(&frame));
        // The JSON sets no new number, so the expected text is taken from the method's own
        // default.
        QCOMPARE(frame.SummaryText(), std::to_string(method.NewNumber));
    }

    // The arrows step a plain number within 0..999 and leave a tag alone.
    void numberFieldKeepsTagsAndStepsNumbers()
    {
        TBoundFrame bound = bindFrame("add", R"({"position":"<Name:len>"})");
        auto& frame = static_cast<TMethodFrameAdd&>(*bound.frame);
        auto& method = static_cast<TBatchMethodAdd&>(*bound.method);
        QCOMPARE(frame.edtIndex->text(), QStringLiteral("<Name:len>"));
        QSignalSpy spy(&frame, &TMethodFrame::changed);
        // Stepping a tag must neither alter the text nor report a change, or an arrow key would
        // destroy the user's expression.
        frame.edtIndex->stepBy(1);
        QCOMPARE(frame.edtIndex->text(), QStringLiteral("<Name:len>"));
        QCOMPARE(spy.count(), 0);
        // 998 steps to 999, and the next step stays there. Position is stored as text because it
        // may hold a tag, so the comparisons are with strings.
        frame.edtIndex->setText(QStringLiteral("998"));
        frame.edtIndex->stepBy(1);
        QCOMPARE(method.Position, std::string("999"));
        frame.edtIndex->stepBy(1);
        QCOMPARE(method.Position, std::string("999"));
        frame.edtIndex->setText(QStringLiteral("1"));
        // 1 - 5 would be -4, which is raised to the lower limit 0.
        frame.edtIndex->stepBy(-5);
        QCOMPARE(method.Position, std::string("0"));
    }

    // The regular-expressions box switches Backwards in Add.
    void regexSwitchesBackwards()
    {
        TBoundFrame bound = bindFrame("add", R"({"regularexpressions":true})");
        auto& frame = static_cast<TMethodFrameAdd&>(*bound.frame);
        QVERIFY(!frame.chkBackwards->isEnabled());
        // The box has to follow straight away; the frame isn't bound again in between.
        frame.chkRegularExpressions->setChecked(false);
        QVERIFY(frame.chkBackwards->isEnabled());
    }

    // OK stores the condition from the dialog, presses the button and reports one change;
    // Cancel changes nothing and reports none.
    void conditionButtonEditsTheCondition()
    {
        TBoundFrame bound = bindFrame("replace", R"({"replace":"a"})");
        auto& frame = static_cast<TMethodFrameReplace&>(*bound.frame);
        QSignalSpy spy(&frame, &TMethodFrame::changed);
        env_->dialogAnswer = [](QDialog& dialog) {
            // A cast to a reference throws if some other dialog opens, so the test can't go on
            // with the wrong one.
            auto& condition = dynamic_cast<TfrmBatchMethodCondition&>(dialog);
            // QVERIFY contains a plain return, which won't compile in a function returning int, so
            // the checks sit in a void lambda of their own. A failed check leaves only that inner
            // lambda, but the test is still marked as failed.
            [&] {
                QVERIFY(!condition.cbField->isEnabled());
                condition.chkActive->setChecked(true);
                QVERIFY(condition.cbField->isEnabled());
            }();
            // Picked by index: entry 2 is the extension and entry 6 "length longer", as the checks
            // below confirm. With that match type the pattern "3" is read as the length limit 3.
            condition.cbField->setCurrentIndex(2);
            condition.cbMatch->setCurrentIndex(6);
            condition.edtPattern->setText(QStringLiteral("3"));
            return int(QDialog::Accepted);
        };
        // The dialog is answered inside click(), so the condition is already stored when the call
        // returns.
        frame.btnCondition->click();
        QCOMPARE(spy.count(), 1);
        const TBatchMethodCondition& condition = bound.method->Condition;
        QVERIFY(condition.Active());
        QCOMPARE(condition.Field, TConditionField::ext);
        QCOMPARE(condition.Match(), TConditionMatchType::lengthlonger);
        QCOMPARE(condition.LengthLimit(), 3);
        // The pressed, bold button is how the frame shows that a condition is active.
        QVERIFY(frame.btnCondition->isChecked());
        QVERIFY(frame.btnCondition->font().bold());

        env_->dialogAnswer = [](QDialog& dialog) {
            auto& condition = dynamic_cast<TfrmBatchMethodCondition&>(dialog);
            // Makes a real change before cancelling, so the test would notice if a rejected dialog
            // were still stored.
            condition.chkActive->setChecked(false);
            return int(QDialog::Rejected);
        };
        frame.btnCondition->click();
        QCOMPARE(spy.count(), 1);
        QVERIFY(bound.method->Condition.Active());
        // A click flips a checkable button by itself. After Cancel the frame has to set it back to
        // match the condition, which is still active.
        QVERIFY(frame.btnCondition->isChecked());
    }

    void screenshots()
    {
        // NMW_BUILD_DIR must be a string literal, as it is joined to the path at compile time.
        // mkpath also creates missing parent folders and succeeds if the folder exists.
        const QString folder = QStringLiteral(NMW_BUILD_DIR "/screenshots");
        QDir().mkpath(folder);
        // The second entry needs the longer raw-string delimiter because its pattern ends in a
        // bracket followed by a quote, which would close a plain raw string early.
        const std::pair<const char*, const char*> shots[] = {
            {"replace", R"({"replace":"IMG_/DSC_","replacewith":"<Date>_","occurrence":1})"},
            {"remove", R"x({"removetype":"pattern","pattern":"copy/ (2)","location":"end"})x"},
            {"renumber", R"({"change":"relative","numberdifference":5,"zeropad":"manual"})"},
        };
        for (const auto& [name, json] : shots) {
            TBoundFrame bound = bindFrame(name, json);
            // The width is fixed, while the height follows the size hint, as each method shows
            // different panels.
            bound.frame->resize(360, bound.frame->sizeHint().height());
            bound.frame->show();
            QVERIFY(bound.frame->grab().save(folder + QStringLiteral("/frame_") +
                                             QString::fromLatin1(name) +
                                             QStringLiteral(".png")));
        }
        TfrmBatchMethodCondition condition(nullptr);
        // The condition's fields are disabled until it is active, so this makes the picture show
        // them in use.
        condition.chkActive->setChecked(true);
        condition.edtPattern->setText(QStringLiteral("jpg"));
        condition.show();
        QVERIFY(condition.grab().save(folder + QStringLiteral("/condition_dialog.png")));
    }
};

} // namespace nmw

// Provides main() with a QApplication; the .moc include below brings in the meta-object code for
// the class defined in this source file.
QTEST_MAIN(nmw::TMethodFramesTest)
#include "method_frames_test.moc"
