#pragma once

// The context menu of the method frames' text fields: the toolkit's standard entries (undo, cut,
// copy, paste, delete, select all) and "Insert tag", which opens the text field value dialog on
// the field. A code editor keeps its own menu and gets "Insert tag" added to it; the value then
// goes in at its caret.

class QCheckBox;
class QLineEdit;
class QMenu;
class QsciScintilla;

namespace nmw {

// allowNumeric and regexBox are passed on to the dialog (TInsertTagWnd::EditField).
void InstallEditPopup(QLineEdit& edit, bool allowNumeric = false, QCheckBox* regexBox = nullptr);
// The menu the field shows (the caller owns it).
QMenu* CreateEditPopup(QLineEdit& edit, bool allowNumeric, QCheckBox* regexBox);
// Appends "Insert tag" to a code editor's menu.
void AddInsertTag(QMenu& menu, QsciScintilla& editor);

} // namespace nmw
