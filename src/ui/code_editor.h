#pragma once

// The code editors of the script windows: QScintilla with JavaScript highlighting, a fixed-width
// font, line numbers and the script.editor.* settings, coloured for the current theme.

#include <QString>

#include "ui/qsci.h"

class QKeyEvent;

namespace nmw {

// An editor that reports Ctrl+Enter (exactly Ctrl held) and a typed "." instead of handling them
// as text alone: the script frame applies its script on the first and offers completion on the
// second.
class TCodeEditor : public QsciScintilla
{
    Q_OBJECT

public:
    explicit TCodeEditor(QWidget* parent = nullptr);

    // The identifier that ends just before byte position pos ("" when none).
    QString WordBefore(int pos);
    // Byte position of the caret.
    int CaretPosition();

Q_SIGNALS:
    void ctrlEnterPressed();
    // After the "." is in the text; dotPosition is its byte position.
    void dotTyped(int dotPosition);
    // Any other key, once the editor has handled it (an open list may have changed or closed).
    void keyHandled();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // A new palette (the colour mode changed) re-colours the text.
    void changeEvent(QEvent* event) override;
};

class TCodeEditorSetup
{
public:
    // Highlighting (with highlight, else plain text), font, line numbers (unless gutter is false),
    // tabs, indentation and scrolling as the settings say, and the theme's colours.
    static void SetupCodeEditor(QsciScintilla& editor, bool highlight = true, bool gutter = true);
    // Re-applies the colours of the current theme (after the colour mode changed).
    static void ApplyEditorColors(QsciScintilla& editor);
    // The font the editors use, for the labels that frame a script.
    static QFont EditorFont();
};

} // namespace nmw
