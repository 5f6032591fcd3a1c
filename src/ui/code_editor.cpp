/*
 * Adds key signals to a QScintilla editor and gives script editors their font, margins, tabs and
 * colours. SetupCodeEditor attaches the lexer first and ends with ApplyEditorColors, because the
 * colours are written into the styles of whichever lexer is attached at that moment. A palette
 * change makes TCodeEditor run ApplyEditorColors again on itself. A plain editor without a lexer
 * goes through the same two steps and takes its colours from the editor's own settings.
 */
#include "ui/code_editor.h"

#include <QApplication>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QPalette>


#include "app/config.h"
#include "ui/gui_helper.h"

namespace nmw {

TCodeEditor::TCodeEditor(QWidget* parent) : QsciScintilla(parent) {}

int TCodeEditor::CaretPosition()
{
    return static_cast<int>(SendScintilla(SCI_GETCURRENTPOS));
}

QString TCodeEditor::WordBefore(int pos)
{
    // With true, only word characters count, so a position right after a dot or a space is
    // returned unchanged and the result is empty. In "item.na" position 7 gives start 5 and the
    // word "na".
    const int start = static_cast<int>(SendScintilla(SCI_WORDSTARTPOSITION, pos, true));
    return start < pos ? text(start, pos) : QString();
}

void TCodeEditor::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter on the number pad carries the keypad modifier; masking it out lets Ctrl with either
    // Enter key pass the exact comparison below.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (enter && modifiers == Qt::ControlModifier) {
        Q_EMIT ctrlEnterPressed();
        event->accept();
        // Returning before the base class sees the key keeps a line break out of the script.
        return;
    }
    // Ctrl+Shift+Enter and the like are no shortcut and no line break either.
    if (enter && (modifiers & Qt::ControlModifier)) {
        event->accept();
        return;
    }
    // The base class must insert the character first: after a dot typed behind "item" the caret is
    // at 5, so the signal carries 4.
    QsciScintilla::keyPressEvent(event);
    if (event->text() == QLatin1String("."))
        Q_EMIT dotTyped(CaretPosition() - 1);
    else
        Q_EMIT keyHandled();
}

void TCodeEditor::changeEvent(QEvent* event)
{
    QsciScintilla::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        TCodeEditorSetup::ApplyEditorColors(*this);
}

QFont TCodeEditorSetup::EditorFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Sizes below 6, zero and negative ones included, become 6; QFont refuses a point size of zero
    // or less.
    font.setPointSize(std::max(6, Config().scriptEditorFontsize));
    return font;
}

void TCodeEditorSetup::SetupCodeEditor(QsciScintilla& editor, bool highlight, bool gutter)
{
    const QFont font = EditorFont();
    editor.setUtf8(true);
    if (highlight) {
        // setLexer does not take ownership, so the editor is made the lexer's parent and deletes
        // it.
        auto* lexer = new QsciLexerJavaScript(&editor);
        lexer->setDefaultFont(font);
        lexer->setFont(font);
        editor.setLexer(lexer);
    } else {
        editor.setLexer(nullptr);
    }
    // QScintilla ignores this call while a lexer is attached, which is why the lexer got the font
    // itself above.
    editor.setFont(font);
    if (gutter) {
        editor.setMarginType(0, QsciScintilla::NumberMargin);
        editor.setMarginLineNumbers(0, true);
        editor.setMarginsFont(font);
        // The width is measured from this sample text in the margin font, leaving room for five
        // digits.
        editor.setMarginWidth(0, QStringLiteral("00000"));
    } else {
        editor.setMarginWidth(0, 0);
    }
    // Margin 1 is the symbol margin that QScintilla shows by default; at width 0 it takes no
    // space.
    editor.setMarginWidth(1, 0);
    // Kept within 1 to 16: a setting of 0 gives 1 and 40 gives 16. Tab width and indentation share
    // the value, so one level equals one tab stop, filled with spaces.
    const int tab = std::clamp(Config().scriptEditorTabsize, 1, 16);
    editor.setTabWidth(tab);
    editor.setIndentationWidth(tab);
    editor.setIndentationsUseTabs(false);
    editor.setTabIndents(true);
    editor.setAutoIndent(true);
    editor.setBraceMatching(QsciScintilla::SloppyBraceMatch);
    // Scrolling past the last line, as the setting says.
    editor.SendScintilla(QsciScintilla::SCI_SETENDATLASTLINE,
                         static_cast<unsigned long>(!Config().scriptEditorScrollpasteol));
    // The horizontal scroll bar follows the longest line instead of a fixed width.
    editor.SendScintilla(QsciScintilla::SCI_SETSCROLLWIDTH, 1);
    // Tracking widens the scroll range but does not shrink it, hence the start at 1 pixel.
    editor.SendScintilla(QsciScintilla::SCI_SETSCROLLWIDTHTRACKING, 1);
    ApplyEditorColors(editor);
}

void TCodeEditorSetup::ApplyEditorColors(QsciScintilla& editor)
{
    const bool dark = TAppGuiHelper::Theme().IsDarkTheme;
    // The page and the text of a one-line edit box of the look, so that a script reads like the
    // other texts the user types; the line numbers stand on the same page.
    const QPalette box = QApplication::palette("QLineEdit");
    const QColor paper = box.color(QPalette::Active, QPalette::Base);
    const QColor ink = box.color(QPalette::Active, QPalette::Text);
    if (QsciLexer* lexer = editor.lexer()) {
        // Without a style number setPaper covers all styles of the lexer, so no style keeps a
        // background of its own.
        lexer->setDefaultPaper(paper);
        lexer->setPaper(paper);
        // In a light theme these four styles keep the lexer's own colours; only the dark one
        // replaces them with the palette's text colour.
        if (dark) {
            lexer->setDefaultColor(ink);
            lexer->setColor(ink, QsciLexerJavaScript::Default);
            lexer->setColor(ink, QsciLexerJavaScript::Identifier);
            lexer->setColor(ink, QsciLexerJavaScript::Operator);
            lexer->setColor(ink, QsciLexerJavaScript::Number);
        }
        // The lexer's own colours are made for a white page (navy keywords on near-black were
        // unreadable): one colour per class in each mode, keywords in the plain face.
        const QColor comment = dark ? QColor(0xC6, 0xF0, 0xBF) : QColor(0x00, 0x80, 0x00);
        const QColor keyword = dark ? QColor(0x96, 0xB7, 0xDB) : QColor(0x00, 0x00, 0xFF);
        const QColor string = dark ? QColor(0xF0, 0xC2, 0xC1) : QColor(0x80, 0x00, 0x00);
        for (const int style : {QsciLexerJavaScript::Comment, QsciLexerJavaScript::CommentLine,
                                QsciLexerJavaScript::CommentDoc, QsciLexerJavaScript::CommentLineDoc,
                                QsciLexerJavaScript::CommentDocKeyword,
                                QsciLexerJavaScript::CommentDocKeywordError})
            lexer->setColor(comment, style);
        for (const int style : {QsciLexerJavaScript::Keyword, QsciLexerJavaScript::KeywordSet2,
                                QsciLexerJavaScript::GlobalClass}) {
            lexer->setColor(keyword, style);
            // Starts from the font the style already has, so family and size stay and only the
            // weight changes.
            QFont face = lexer->font(style);
            face.setBold(false);
            lexer->setFont(face, style);
        }
        for (const int style :
             {QsciLexerJavaScript::DoubleQuotedString, QsciLexerJavaScript::SingleQuotedString,
              QsciLexerJavaScript::UnclosedString, QsciLexerJavaScript::RawString,
              QsciLexerJavaScript::VerbatimString, QsciLexerJavaScript::Regex})
            lexer->setColor(string, style);
    }
    // Paper and text colour set on the editor count only without a lexer; the caret and margin
    // colours below apply either way.
    editor.setPaper(paper);
    editor.setColor(ink);
    editor.setCaretForegroundColor(ink);
    editor.setMarginsBackgroundColor(paper);
    editor.setMarginsForegroundColor(box.color(QPalette::Active, QPalette::PlaceholderText));
}

} // namespace nmw
