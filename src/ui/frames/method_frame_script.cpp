/*
 * Edits a script in a code editor and hands it to the method only on request: typing enables the
 * apply button, and btnApplyClick copies the text and reports the change. The larger window and
 * the pre-batch script window both end in that same step when accepted. Completion runs beside
 * this: a typed dot opens a user list, each handled key narrows or closes it, and choosing an
 * entry replaces what was typed after the dot. completionStart_ ties these steps together and is
 * -1 while no completion is open.
 */
#include "ui/frames/method_frame_script.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QFormLayout>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "app/config.h"
#include "app/platform/qt_text.h"
#include "methods/script/script.h"
#include "methods/script/script_quickjs.h"
#include "ui/code_editor.h"
#include "ui/dialogs/js_console.h"
#include "ui/dialogs/js_script.h"
#include "ui/flow_layout.h"
#include "ui/gui_helper.h"

namespace nmw {

namespace {

// QScintilla tells user lists apart by a number above 0.
constexpr int kCompletionListId = 1;
// Minimum height of the description label in the script windows, before scaling to the screen.
constexpr int kScriptWindowTopPanel = 40;
constexpr int kCompletionLines = 12;

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

} // namespace

QString CompletionInsertText(const QString& value)
{
    const bool call = value.contains(u'(');
    if (call && value.startsWith(QLatin1String("metadata("))) {
        const qsizetype colon = value.indexOf(u':');
        return colon < 0 ? value : value.left(colon);
    }
    // The word ends at the first character that is not a letter, digit or underscore. For
    // "log(str)" the scan stops at index 3, and since a bracket was found the result is "log" plus
    // "()".
    qsizetype end = 0;
    while (end < value.size() && isWordChar(value[end]))
        ++end;
    return value.left(end) + (call ? QStringLiteral("()") : QString());
}

TMethodFrameScript::TMethodFrameScript(QWidget* parent)
    : TMethodFrameOf(parent, "TMethodFrameScript", "method_script")
{
    pnlButtons = addPanel("pnlButtons");
    // The buttons fold onto a second line where the panel is narrower than their captions.
    auto* buttons = new TFlowLayout(nullptr, TAppGuiHelper::ScaleToScreen(6));
    form(pnlButtons)->addRow(buttons);
    const auto button = [&](const char* name, const char* caption) {
        auto* b = new QPushButton(QString::fromUtf8(caption), pnlButtons);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    btnPreScript = button("btnPreScript", "Pre batch script...");
    btnLog = button("btnLog", "Log...");
    btnApply = button("btnApply", "Apply script");
    btnApply->setToolTip(QStringLiteral("Ctrl + \u23CE"));
    buttons->addWidget(btnPreScript);
    buttons->addWidget(btnLog);
    buttons->addWidget(btnApply);

    pnlEditor = addPanel("pnlEditor");
    auto* editor = new QVBoxLayout;
    editor->setSpacing(0);
    form(pnlEditor)->addRow(editor);
    auto* topRow = new QHBoxLayout;
    lblScriptTop = new QLabel(QStringLiteral("function(index, item) {"), pnlEditor);
    lblScriptTop->setObjectName(QStringLiteral("lblScriptTop"));
    btnWindow = button("btnWindow", "");
    // The button helper makes its buttons children of pnlButtons, so this one is moved to the
    // panel whose top row holds it.
    btnWindow->setParent(pnlEditor);
    btnWindow->setFlat(true);
    btnWindow->setToolTip(QStringLiteral("Show in window"));
    // The glyph of the List frames' window buttons: the style's title bar glyph is drawn in a
    // fixed dark grey that vanishes on a dark page.
    TAppGuiHelper::SetButtonGlyph(*btnWindow, "view-fullscreen");
    // The button has no caption, so without a glyph it would be blank; the style's icon fills in
    // then.
    if (btnWindow->icon().isNull())
        btnWindow->setIcon(style()->standardIcon(QStyle::SP_TitleBarMaxButton));
    topRow->addWidget(lblScriptTop, 1);
    topRow->addWidget(btnWindow);
    editor->addLayout(topRow);
    Editor = new TCodeEditor(pnlEditor);
    Editor->setObjectName(QStringLiteral("Editor"));
    Editor->setMinimumHeight(160);
    editor->addWidget(Editor, 1);
    lblScriptBottom = new QLabel(QStringLiteral("}"), pnlEditor);
    lblScriptBottom->setObjectName(QStringLiteral("lblScriptBottom"));
    editor->addWidget(lblScriptBottom);

    TCodeEditorSetup::SetupCodeEditor(*Editor);
    lblScriptTop->setFont(TCodeEditorSetup::EditorFont());
    lblScriptBottom->setFont(TCodeEditorSetup::EditorFont());
    Editor->setAutoCompletionCaseSensitivity(false);
    Editor->SendScintilla(QsciScintilla::SCI_AUTOCSETMAXHEIGHT, kCompletionLines);
    // The frame narrows the list itself as the user types and closes it when nothing is left;
    // the editor only sorts it and keeps it open.
    Editor->SendScintilla(QsciScintilla::SCI_AUTOCSETORDER, QsciScintilla::SC_ORDER_PERFORMSORT);
    Editor->SendScintilla(QsciScintilla::SCI_AUTOCSETAUTOHIDE, false);

    // Text set while Loading is on is not an edit and leaves the button as it is.
    connect(Editor, &QsciScintilla::textChanged, this, [this] {
        if (!Loading)
            btnApply->setEnabled(true);
    });
    // The shortcut follows the button's state, so a script that is already applied is not applied
    // again.
    connect(Editor, &TCodeEditor::ctrlEnterPressed, this, [this] {
        if (btnApply->isEnabled())
            btnApplyClick();
    });
    connect(Editor, &TCodeEditor::dotTyped, this, [this](int dot) {
        if (Config().scriptEditorSuggestions)
            ShowCompletion(dot);
    });
    connect(Editor, &TCodeEditor::keyHandled, this, [this] { refreshCompletion(); });
    // With "item.ne" typed from position 0, the dot is at 4, completionStart_ is 5 and the caret
    // is at 7, so choosing "newName: string" replaces "ne" with "newName". Resetting the start
    // afterwards makes later key events skip the refresh.
    connect(Editor, &QsciScintilla::userListActivated, this, [this](int id, const QString& value) {
        if (id != kCompletionListId || completionStart_ < 0)
            return;
        // What was typed after the "." while the list was open is replaced by the entry.
        Editor->SendScintilla(QsciScintilla::SCI_SETSEL, completionStart_, Editor->CaretPosition());
        Editor->replaceSelectedText(CompletionInsertText(value));
        completionStart_ = -1;
    });
    connect(btnApply, &QPushButton::clicked, this, [this] { btnApplyClick(); });
    connect(btnPreScript, &QPushButton::clicked, this, [this] { btnPreScriptClick(); });
    connect(btnWindow, &QPushButton::clicked, this, [this] { btnWindowClick(); });
    connect(btnLog, &QPushButton::clicked, this, [this] { btnLogClick(); });
}

void TMethodFrameScript::readMethod()
{
    // setText emits textChanged, which can enable the button, so the button is switched off only
    // after it.
    Editor->setText(toQString(Method->Script));
    // Nothing to apply right after binding.
    btnApply->setEnabled(false);
    updatePreScriptButton();
}

void TMethodFrameScript::updatePreScriptButton()
{
    QFont font = btnPreScript->font();
    // Bold marks a pre-batch script that holds more than white space.
    font.setBold(!QString::fromStdString(Method->PreScript).trimmed().isEmpty());
    btnPreScript->setFont(font);
}

std::string TMethodFrameScript::SummaryText() const
{
    return {};
}

// The one place where the editor's text reaches Method->Script. The script is stored before
// ControlChanged is called, so whatever reacts to the change finds the new text.
void TMethodFrameScript::btnApplyClick()
{
    Method->Script = fromQString(Editor->text());
    btnApply->setEnabled(false);
    ControlChanged();
}

void TMethodFrameScript::btnPreScriptClick()
{
    TfrmJSScript window(this);
    window.lblDescriptionPreScript->show();
    window.lblDescriptionPreScript->setMinimumHeight(
        TAppGuiHelper::ScaleToScreen(kScriptWindowTopPanel));
    window.Editor->setText(toQString(Method->PreScript));
    if (ExecDialog(window) != QDialog::Accepted)
        return;
    Method->PreScript = fromQString(window.Editor->text());
    updatePreScriptButton();
    // Accepting the pre-batch script also applies the text now in the frame's own editor,
    // including edits not yet applied.
    btnApplyClick();
}

void TMethodFrameScript::btnWindowClick()
{
    TfrmJSScript window(this);
    window.lblDescriptionScript->show();
    window.lblDescriptionScript->setMinimumHeight(
        TAppGuiHelper::ScaleToScreen(kScriptWindowTopPanel));
    window.lblScriptBegin->setText(lblScriptTop->text());
    window.lblScriptEnd->setText(lblScriptBottom->text());
    // The window starts from the editor's text and not from Method->Script, so unapplied edits are
    // carried along. Cancelling leaves both the editor and the method as they were.
    window.Editor->setText(Editor->text());
    if (ExecDialog(window) != QDialog::Accepted)
        return;
    Editor->setText(window.Editor->text());
    btnApplyClick();
}

void TMethodFrameScript::btnLogClick()
{
    TfrmJSConsole console(this);
    // CurrentList may be unset, and an empty std::function must not be called; the console then
    // gets a null list.
    console.Items = CurrentList ? CurrentList() : nullptr;
    ExecDialog(console);
}

void TMethodFrameScript::ShowCompletion(int dotPosition)
{
    const QString word = Editor->WordBefore(dotPosition);
    if (word.isEmpty())
        return;
    std::vector<std::string> entries;
    TBatchMethod_Script_QuickJS::GetCompletionList(fromQString(word), entries);
    if (entries.empty())
        return;
    // The full set is kept so that refreshCompletion can filter it anew after each key; deleting a
    // typed character brings entries back.
    completionEntries_.clear();
    for (const std::string& entry : entries)
        completionEntries_ << toQString(entry);
    // The first position after the dot, where the typed part of the name begins.
    completionStart_ = dotPosition + 1;
    Editor->showUserList(kCompletionListId, completionEntries_);
}

void TMethodFrameScript::refreshCompletion()
{
    if (completionStart_ < 0)
        return;
    // Return or Tab chose an entry, Escape or a caret move closed the list.
    if (!Editor->isListActive()) {
        completionStart_ = -1;
        return;
    }
    const int caret = Editor->CaretPosition();
    const QString typed =
        caret >= completionStart_ ? Editor->text(completionStart_, caret) : QString();
    // Directly after the dot the typed text is empty and every entry matches. A caret before the
    // start, or a character that cannot be part of a word, leaves the result empty and so closes
    // the list below.
    QStringList matching;
    if (caret >= completionStart_ && std::all_of(typed.begin(), typed.end(), isWordChar))
        for (const QString& entry : completionEntries_)
            if (entry.startsWith(typed, Qt::CaseInsensitive))
                matching << entry;
    if (matching.isEmpty()) {
        Editor->cancelList();
        completionStart_ = -1;
        return;
    }
    // Showing the list again under the same id puts the narrowed entries in place of the old ones.
    Editor->showUserList(kCompletionListId, matching);
}

void TMethodFrameScript::UpdateAfterBatch()
{
    const TScriptRunState& state = ScriptRunState();
    if (!state.LogLines)
        return;
    // The plain caption is kept once, before any count is added; otherwise a second run would give
    // "Log... (3) (5)".
    if (LogCaption.isEmpty())
        LogCaption = btnLog->text();
    // An error text counts as one more entry: four logged lines and an error give "Log... (5)" in
    // bold, while an empty log gives "(0)" in normal weight.
    const std::size_t n = state.LogLines->size() + (state.ErrorText.empty() ? 0 : 1);
    btnLog->setText(LogCaption + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')'));
    QFont font = btnLog->font();
    font.setBold(n > 0);
    btnLog->setFont(font);
}

} // namespace nmw
