// The Script method's windows: the frame applies its script only on request and offers
// completion, the log button counts the last run's lines, the console's filters and their
// delay, the load prompt's stored answer, and method lists that follow each answer.

#include <chrono>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

#include <nlohmann/json.hpp>

#include "app/config.h"
#include "app/platform/qt_text.h"
#include "app/platform/unicode_case.h"
#include "batch/method_list_file.h"
#include "items/batch_list.h"
#include "items/ren_info.h"
#include "metadata/meta_data.h"
#include "methods/method_index.h"
#include "methods/script/script.h"
#include "methods/script/script_quickjs.h"
#include "ui/code_editor.h"
#include "ui/dialogs/js_console.h"
#include "ui/dialogs/js_script.h"
#include "ui/dialogs/load_script.h"
#include "ui/dialogs/progress.h"
#include "ui/frames/method_frame_script.h"
#include "ui/main/main_window.h"
#include "ui/main/method_list.h"
#include "ui/support/ui_test_env.h"

namespace nmw {

namespace {

struct TScriptFrame
{
    std::unique_ptr<TBatchMethodScript> method = std::make_unique<TBatchMethodScript>();
    std::unique_ptr<TMethodFrameScript> frame;

    TScriptFrame()
    {
        frame.reset(static_cast<TMethodFrameScript*>(CreateMethodFrame(*method, nullptr)));
        frame->resize(420, 320);
        frame->show();
    }
};

// Runs script over items of list (all of them), as a preview would.
void runScript(TBatchList& list, const std::string& script)
{
    TBatchMethodScript method;
    method.Script = script;
    TRenInfoList items;
    for (std::size_t i = 0; i < list.Count(); ++i) {
        list[i].SetErrorCode(kErrOk);
        list[i].SetLogText({});
        items.push_back(&list[i]);
    }
    method.Execute(items, false);
}

void fillList(TBatchList& list, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        TRenInfo& item = list.Add(std::make_unique<TRenInfo>(std::string("/photos/") + name, true));
        item.NewName = name;
    }
}

// A dialog answer that picks a radio button of the load prompt and closes with OK.
std::function<int(QDialog&)> answerPrompt(const char* button, bool dontAsk, int* asked = nullptr)
{
    return [=](QDialog& dialog) {
        auto* prompt = qobject_cast<TfrmLoadScript*>(&dialog);
        if (prompt == nullptr)
            return int(QDialog::Rejected);
        if (asked != nullptr)
            ++*asked;
        prompt->findChild<QRadioButton*>(QString::fromLatin1(button))->setChecked(true);
        prompt->chkDontAskAgain->setChecked(dontAsk);
        return int(QDialog::Accepted);
    };
}

// The entry the open completion list has selected.
QString currentEntry(TCodeEditor& editor)
{
    const auto length = editor.SendScintilla(QsciScintilla::SCI_AUTOCGETCURRENTTEXT, 0UL,
                                             static_cast<char*>(nullptr));
    QByteArray text(static_cast<qsizetype>(length) + 1, '\0');
    editor.SendScintilla(QsciScintilla::SCI_AUTOCGETCURRENTTEXT, 0UL, text.data());
    return QString::fromUtf8(text.constData());
}

// What a preview of a script that never ends by itself showed when its wait window's Cancel was
// clicked after cancelAfterMs: how long the preview took, how often a 50 ms timer fired meanwhile,
// whether the wait window was up with its bar moved, and its picture then. The script is left
// harmless afterwards, so the window does not preview it again.
struct TCancelledPreview
{
    std::int64_t ms = 0;
    int ticks = 0;
    bool shown = false;
    QImage picture;
};

TCancelledPreview previewCancelledAfter(TNmwrMain& window, TBatchMethodScript& method,
                                        int cancelAfterMs)
{
    const std::int64_t allowance = TBatchMethod_Script_QuickJS::TimeAllowanceMs;
    TBatchMethod_Script_QuickJS::TimeAllowanceMs = 30000;
    TCancelledPreview seen;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++seen.ticks; });
    ticker.start(50);
    QTimer::singleShot(cancelAfterMs, [&] {
        TProgressAdd& wait = window.ProgressAdd();
        seen.shown = wait.isVisible() && wait.ProgressBar1->value() > 0;
        seen.picture = wait.grab().toImage();
        QTest::mouseClick(wait.btnCancel, Qt::LeftButton);
    });
    const auto start = std::chrono::steady_clock::now();
    window.RunBatch(true);
    seen.ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - start)
                  .count();
    method.Script = "return;";
    window.StartBatchTimer->stop();
    TBatchMethod_Script_QuickJS::TimeAllowanceMs = allowance;
    return seen;
}

} // namespace

class TScriptFrameTest : public QObject, private test::TWindowTestFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init() { beginTest(); }
    void cleanup() { endTest(); }

    // Typing changes nothing until Apply or Ctrl+Enter; Ctrl+Shift+Enter is no shortcut.
    void typingAppliesOnlyOnRequest()
    {
        TScriptFrame bound;
        TMethodFrameScript& frame = *bound.frame;
        QSignalSpy changed(&frame, &TMethodFrame::changed);
        QVERIFY(!frame.btnApply->isEnabled());
        frame.Editor->setFocus();
        frame.Editor->selectAll();
        QTest::keyClicks(frame.Editor, QStringLiteral("return 1;"));
        QCOMPARE(bound.method->Script, std::string("return item.newBasename;"));
        QVERIFY(frame.btnApply->isEnabled());
        QTest::keyClick(frame.Editor, Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(frame.Editor->text(), QStringLiteral("return 1;"));
        QTest::keyClick(frame.Editor, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(bound.method->Script, std::string("return 1;"));
        QCOMPARE(changed.count(), 1);
        QVERIFY(!frame.btnApply->isEnabled());
        // Nothing to apply: Ctrl+Enter does nothing more.
        QTest::keyClick(frame.Editor, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(changed.count(), 1);

        frame.cbApplyTo->setCurrentIndex(2);
        QCOMPARE(bound.method->ApplyTo, TApplyTo::nameandextension);
        QCOMPARE(changed.count(), 2);
    }

    void completionInsertsTheEntrysName()
    {
        const std::pair<const char*, const char*> cases[] = {
            {"newName: string", "newName"},
            {"log(str)", "log()"},
            {"metadata(fieldName): string", "metadata(fieldName)"},
            {"metadata('Date Taken'): string", "metadata('Date Taken')"},
            {"readFileText(filename, index, count): string", "readFileText()"},
            {"currentIndex: integer [readonly]", "currentIndex"},
        };
        for (const auto& [entry, inserted] : cases)
            QCOMPARE(CompletionInsertText(QString::fromLatin1(entry)), QString::fromLatin1(inserted));

        // The program registers hundreds of metadata keys; they follow the fixed members, so the
        // whole list is in no order until it is sorted.
        for (const char* key : {"Artist", "Zoom", "Album", "Notes", "Make", "Year", "Beats"})
            MetaKeyRegistry().registerKey(asciiLower(key), key, {TMetaFileType::mftImage});
        TScriptFrame bound;
        TCodeEditor& editor = *bound.frame->Editor;
        Config().scriptEditorSuggestions = false;
        editor.setText(QString());
        editor.setFocus();
        QTest::keyClicks(&editor, QStringLiteral("item."));
        QVERIFY(!editor.isListActive());
        Config().scriptEditorSuggestions = true;
        editor.setText(QString());
        QTest::keyClicks(&editor, QStringLiteral("x + item."));
        QVERIFY(editor.isListActive());
        // The list stays open and narrows to what starts with the typed letters, in any case;
        // Return inserts the chosen member instead of a line break.
        QTest::keyClicks(&editor, QStringLiteral("n"));
        QVERIFY(editor.isListActive());
        QCOMPARE(currentEntry(editor), QStringLiteral("name: string"));
        QTest::keyClicks(&editor, QStringLiteral("EWn"));
        QVERIFY(editor.isListActive());
        QCOMPARE(currentEntry(editor), QStringLiteral("newName: string"));
        QTest::keyClick(&editor, Qt::Key_Return);
        QVERIFY(!editor.isListActive());
        QCOMPARE(editor.text(), QStringLiteral("x + item.newName"));
        // Tab inserts as well; Escape closes the list and inserts nothing.
        QTest::keyClicks(&editor, QStringLiteral(" + item.pa"));
        QTest::keyClick(&editor, Qt::Key_Tab);
        QCOMPARE(editor.text(), QStringLiteral("x + item.newName + item.path"));
        QTest::keyClicks(&editor, QStringLiteral(" + app."));
        QVERIFY(editor.isListActive());
        QTest::keyClick(&editor, Qt::Key_Escape);
        QVERIFY(!editor.isListActive());
        QTest::keyClick(&editor, Qt::Key_Return);
        QCOMPARE(editor.text(), QStringLiteral("x + item.newName + item.path + app.\n"));
        // Nothing left that starts so: the list closes.
        QTest::keyClicks(&editor, QStringLiteral("item.qq"));
        QVERIFY(!editor.isListActive());
        QTest::keyClicks(&editor, QStringLiteral(" + nothing."));
        QVERIFY(!editor.isListActive());
    }

    // F1 in the script window, the editor focused, opens the window's help page.
    void scriptWindowHasItsHelp()
    {
        test::TPageCatcher catcher;
        TfrmJSScript window(nullptr);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.Editor->setFocus();
        QTest::keyClick(window.Editor, Qt::Key_F1);
        QCOMPARE(catcher.urls.size(), 1);
        QVERIFY2(catcher.urls.front().contains(QStringLiteral("/user_guide/v4/scriptwindow?")),
                 qPrintable(catcher.urls.front()));
    }

    // Three logged lines and an error: " (4)" in bold; a run that logged nothing: " (0)".
    void logButtonCountsTheLastRun()
    {
        TScriptFrame bound;
        TMethodFrameScript& frame = *bound.frame;
        TBatchList list;
        fillList(list, {"a.jpg", "b.jpg"});
        runScript(list, "if (index == 1) throw new Error('late'); log(1); log(2); log(3);");
        frame.UpdateAfterBatch();
        QCOMPARE(frame.btnLog->text(), QStringLiteral("Log... (4)"));
        QVERIFY(frame.btnLog->font().bold());
        runScript(list, "return;");
        frame.UpdateAfterBatch();
        QCOMPARE(frame.btnLog->text(), QStringLiteral("Log... (0)"));
        QVERIFY(!frame.btnLog->font().bold());
    }

    void consoleFiltersTheLog()
    {
        TBatchList list;
        fillList(list, {"one.JPG", "two.png", "three.jpg"});
        runScript(list, "log('item ' + index); if (index == 2) throw new Error('stop');");
        TfrmJSConsole console(nullptr);
        console.Items = &list;
        console.cbFilter->setCurrentIndex(0);
        console.show();
        QCOMPARE(console.Editor->text(),
                 QStringLiteral("Error: stop\r\nitem 0\r\nitem 1\r\nitem 2\r\n"));
        QVERIFY(!console.lblMatch->isVisible());

        console.edtMatchNumber->setValue(2);
        console.cbFilter->setCurrentIndex(1);
        QCOMPARE(console.Editor->text(), QStringLiteral("item 1\r\n\r\n"));
        QCOMPARE(console.lblDesc->text(), QStringLiteral("Invalid script: Error: stop"));
        QVERIFY(console.edtMatchNumber->isVisible() && !console.edtMatch->isVisible());

        // Typing waits 500 ms after the last keystroke.
        console.cbFilter->setCurrentIndex(2);
        QCOMPARE(console.lblDesc->text(), QStringLiteral("0 matches"));
        QTest::keyClicks(console.edtMatch, QStringLiteral("JPG"));
        QVERIFY(console.timerChange->isActive());
        QCOMPARE(console.timerChange->interval(), 500);
        QCOMPARE(console.lblDesc->text(), QStringLiteral("0 matches"));
        QTRY_COMPARE_WITH_TIMEOUT(console.lblDesc->text(), QStringLiteral("2 matches"), 2000);
        QCOMPARE(console.Editor->text(), QStringLiteral("item 0\r\n\r\nitem 2\r\n\r\n"));

        console.cbFilter->setCurrentIndex(3);
        console.edtMatch->setText(QStringLiteral("^/photos/t"));
        console.Refresh();
        QCOMPARE(console.lblDesc->text(), QStringLiteral("2 matches"));
        // A half-typed expression says why beside the field and keeps the log shown.
        console.edtMatch->setText(QStringLiteral("(t"));
        console.Refresh();
        QVERIFY(!console.lblDesc->text().contains(QStringLiteral("matches")));
        QCOMPARE(console.Editor->text(), QStringLiteral("item 1\r\n\r\nitem 2\r\n\r\n"));

        console.done(QDialog::Rejected);
        QCOMPARE(Config().jsconsoleFilterIndex, 3);
        QCOMPARE(Config().jsconsoleFilterMatch, std::string("(t"));
        QCOMPARE(Config().jsconsoleFilterMatchindex, 2);
    }

    // Skip is never stored with the tick; Active with the tick answers the next list alone.
    void loadPromptStoresItsAnswer()
    {
        int asked = 0;
        env_->dialogAnswer = [&asked](QDialog& dialog) {
            auto& prompt = static_cast<TfrmLoadScript&>(dialog);
            ++asked;
            prompt.chkDontAskAgain->setChecked(true);
            prompt.rbSkip->setChecked(true);
            return int(QDialog::Accepted);
        };
        QCOMPARE(TfrmLoadScript::AskLoadScripts(nullptr), 2);
        QCOMPARE(Config().scriptLoadState, std::string("skip"));
        QVERIFY(Config().scriptLoadAsk);

        env_->dialogAnswer = [&asked](QDialog& dialog) {
            ++asked;
            auto& prompt = static_cast<TfrmLoadScript&>(dialog);
            // The stored state is selected when the prompt opens.
            if (!prompt.rbSkip->isChecked() || prompt.chkDontAskAgain->isEnabled())
                return int(QDialog::Accepted);
            prompt.rbActive->setChecked(true);
            prompt.chkDontAskAgain->setChecked(true);
            return int(QDialog::Rejected);
        };
        QCOMPARE(TfrmLoadScript::AskLoadScripts(nullptr), 0);
        QCOMPARE(asked, 2);
        QCOMPARE(Config().scriptLoadState, std::string("active"));
        QVERIFY(!Config().scriptLoadAsk);
        QCOMPARE(TfrmLoadScript::AskLoadScripts(nullptr), 1);
        QCOMPARE(asked, 2);
    }

    // A loaded or appended list follows each answer; the previous run's list is not asked about.
    void loadedListsFollowTheAnswer()
    {
        TNmwrMain& window = openWindow();
        const QString file = env_->dataFolder() + QStringLiteral("/script.nmwr");
        TOwnedMethods stored;
        stored.push_back(CreateMethod("script"));
        stored.push_back(CreateMethod("replace"));
        TBatchMethodPersist::SaveMethodListFile(test::LocalPath(file), stored, {});

        const auto loaded = [&] {
            std::string text;
            for (TBatchMethod* method : window.MethodList->Methods())
                text += method->MethodName() + (method->Active ? "+ " : "- ");
            return QString::fromStdString(text);
        };
        const std::tuple<const char*, const char*> cases[] = {
            {"rbInactive", "script- replace+ "},
            {"rbActive", "script+ replace+ "},
            {"rbSkip", "replace+ "},
        };
        for (const auto& [button, expected] : cases) {
            int asked = 0;
            env_->dialogAnswer = answerPrompt(button, false, &asked);
            window.LoadUserMethodListFile(test::LocalPath(file));
            QCOMPARE(loaded(), QString::fromLatin1(expected));
            window.ClearMethods();
            window.AppendMethodListFile(test::LocalPath(file), -1);
            QCOMPARE(loaded(), QString::fromLatin1(expected));
            QCOMPARE(asked, 2);
            window.ClearMethods();
        }

        int asked = 0;
        env_->dialogAnswer = answerPrompt("rbSkip", false, &asked);
        window.LoadMethodListFile(test::LocalPath(file), false);
        QCOMPARE(loaded(), QStringLiteral("script+ replace+ "));
        QCOMPARE(asked, 0);
    }

    // A preview whose script calls one of our own natives at its caps in an endless loop (a date
    // format of a million characters, among the slowest calls there are; whether its text is
    // refused as too long depends on the hour, so a refusal is caught): every call is short, so
    // the window keeps answering between them, and Cancel ends the script.
    void previewOfASlowNativeKeepsTheWindowAnswering()
    {
        TNmwrMain& window = openWindow();
        window.AddItems({test::LocalPath(env_->makeFile(QStringLiteral("a.txt")))});
        window.AddNewMethod("script", true);
        auto* method = static_cast<TBatchMethodScript*>(window.MethodList->Methods().back());
        method->Script = "var f = 'hx'.repeat(1 << 19);"
                         "for (;;) try { app.formatDate(new Date(), f); } catch (e) {}";
        const TCancelledPreview seen = previewCancelledAfter(window, *method, 3000);
        QVERIFY2(seen.ms < 15000, qPrintable(QString::number(seen.ms)));
        QVERIFY2(seen.ticks >= 5, qPrintable(QString::number(seen.ticks)));
        QVERIFY(seen.shown);
        QVERIFY(!seen.picture.isNull());
        QVERIFY(!window.ProgressAdd().isVisible());
        QCOMPARE((*window.CurrentList)[0].ErrorCode, kErrInvalidScript);
        QVERIFY(ScriptRunState().LogLines && !ScriptRunState().LogLines->empty());
        QVERIFY(ScriptRunState().LogLines->back().starts_with("Script cancelled: Running time: "));
    }

    // A preview whose script runs a long built-in in an endless loop, or throws from a function
    // with a huge name: the window keeps answering (timers fire, the wait window shows and
    // paints), and its Cancel ends the script long before the limit; every item then fails and
    // the log says why.
    void previewOfAHostileScriptKeepsTheWindowAnswering_data()
    {
        QTest::addColumn<QString>("script");
        QTest::newRow("long built-in")
            << QStringLiteral("var t = new Float64Array(1e6); for (;;) t.indexOf(1);");
        QTest::newRow("huge function name")
            << QStringLiteral("var f = function() { throw new Error('x'); };"
                              " Object.defineProperty(f, 'name', {value: 'n'.repeat(2 ** 24)});"
                              " for (;;) { try { f(); } catch (e) {} }");
    }

    void previewOfAHostileScriptKeepsTheWindowAnswering()
    {
        QFETCH(QString, script);
        TNmwrMain& window = openWindow();
        window.AddItems({test::LocalPath(env_->makeFile(QStringLiteral("a.txt"))),
                         test::LocalPath(env_->makeFile(QStringLiteral("b.txt")))});
        window.AddNewMethod("script", true);
        auto* method = static_cast<TBatchMethodScript*>(window.MethodList->Methods().back());
        method->Script = script.toStdString();
        const TCancelledPreview seen = previewCancelledAfter(window, *method, 1500);
        QVERIFY2(seen.ms < 10000, qPrintable(QString::number(seen.ms)));
        // The timer fires while the script runs (the events are pumped about every 100 ms).
        QVERIFY2(seen.ticks >= 3, qPrintable(QString::number(seen.ticks)));
        QVERIFY(seen.shown);
        QVERIFY(!window.ProgressAdd().isVisible());
        QCOMPARE(window.CurrentList->Count(), std::size_t{2});
        for (std::size_t i = 0; i < 2; ++i)
            QCOMPARE((*window.CurrentList)[i].ErrorCode, kErrInvalidScript);
        QVERIFY(ScriptRunState().LogLines && !ScriptRunState().LogLines->empty());
        QVERIFY(ScriptRunState().LogLines->back().starts_with("Script cancelled: Running time: "));
        QVERIFY(seen.picture.save(test::ScreenshotFolder() +
                                  QStringLiteral("/script_preview_wait.png")));
    }

    void screenshots()
    {
        const QString folder = test::ScreenshotFolder();
        TScriptFrame bound;
        bound.method->PreScript = "var n = 0;";
        bound.frame->SetMethod(bound.method.get());
        bound.frame->Editor->setText(
            QStringLiteral("// New name from the old one\nreturn item.name.toUpperCase() + '_' + "
                           "index;\n"));
        TBatchList list;
        fillList(list, {"one.jpg", "two.jpg", "three.jpg"});
        runScript(list, "log('item', index, {n: index});");
        bound.frame->UpdateAfterBatch();
        QApplication::processEvents();
        QVERIFY(bound.frame->grab().save(folder + QStringLiteral("/script_frame.png")));

        TfrmJSScript window(nullptr);
        window.lblDescriptionScript->show();
        window.lblScriptBegin->setText(bound.frame->lblScriptTop->text());
        window.lblScriptEnd->setText(bound.frame->lblScriptBottom->text());
        window.Editor->setText(bound.frame->Editor->text());
        window.show();
        window.mniFindClick();
        window.edtFind->setText(QStringLiteral("upper"));
        QTest::keyClick(window.edtFind, Qt::Key_Return);
        QCOMPARE(window.Editor->selectedText(), QStringLiteral("Upper"));
        QVERIFY(window.isVisible());
        QTest::keyClick(window.edtFind, Qt::Key_Escape);
        QVERIFY(!window.pnlFind->isVisible());
        window.mniFindClick();
        QApplication::processEvents();
        QVERIFY(window.grab().save(folder + QStringLiteral("/script_window.png")));

        TfrmJSConsole console(nullptr);
        console.Items = &list;
        console.cbFilter->setCurrentIndex(0);
        console.show();
        QVERIFY(console.grab().save(folder + QStringLiteral("/script_console.png")));

        TfrmLoadScript prompt(nullptr);
        prompt.show();
        QVERIFY(prompt.grab().save(folder + QStringLiteral("/script_load_prompt.png")));
    }
};

} // namespace nmw

QTEST_MAIN(nmw::TScriptFrameTest)
#include "script_frame_test.moc"
