#pragma once

// The context menu of the method frames' text fields: the toolkit's standard entries (undo, cut,
// copy, paste, delete, select all) and "Insert tag", which opens the text field value dialog on
// the field. A multi-line editor gets the value inserted at its caret instead.

class QCheckBox;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPoint;

namespace nmw {

// allowNumeric and regexBox are passed on to the dialog (TInsertTagWnd::EditField).
void InstallEditPopup(QLineEdit& edit, bool allowNumeric = false, QCheckBox* regexBox = nullptr);
void InstallEditPopup(QPlainTextEdit& editor);

// The menu the field shows (the caller owns it): exposed for tests.
QMenu* CreateEditPopup(QLineEdit& edit, bool allowNumeric, QCheckBox* regexBox);
QMenu* CreateEditPopup(QPlainTextEdit& editor);

} // namespace nmw
