/*
 * Adds an "Insert tag" entry to the context menu of a line edit or a code editor and puts the
 * value from the tag dialog into that field. For a line edit, InstallEditPopup() has
 * CreateEditPopup() build a new menu at each request, so the entry's enabled state is current; for
 * an editor the caller brings the menu.
 */
#include "ui/frames/edit_popup.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>

#include "ui/dialogs/insert_tag_wnd.h"
#include "ui/form_translation.h"
#include "ui/qsci.h"

namespace nmw {

namespace {

QAction* addInsertTag(QMenu& menu)
{
    menu.addSeparator();
    const QString caption = QStringLiteral("Insert tag");
    // The caption stays English when the shared context has no translation.
    QAction* item = menu.addAction(FindFormText(QString::fromLatin1(kSharedFormContext), caption).value_or(caption));
    item->setObjectName(QStringLiteral("InsertTag2"));
    return item;
}

// Shows the menu at the point of the field's viewport and frees it when it closes.
void popUp(QMenu* menu, QWidget& where, const QPoint& at)
{
    // popup() returns at once, so the menu cannot be deleted here and has to free itself.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(where.mapToGlobal(at));
}

} // namespace

QMenu* CreateEditPopup(QLineEdit& edit, bool allowNumeric, QCheckBox* regexBox)
{
    QMenu* menu = edit.createStandardContextMenu();
    menu->setObjectName(QStringLiteral("EditPopup"));
    QAction* insertTag = addInsertTag(*menu);
    insertTag->setEnabled(!edit.isReadOnly() && edit.isEnabled());
    QPointer<QLineEdit> field(&edit);
    QPointer<QCheckBox> regex(regexBox);
    QObject::connect(insertTag, &QAction::triggered, &edit, [field, allowNumeric, regex] {
        if (field == nullptr)
            return;
        // The dialog writes the value into the field, whose change handler stores it.
        TInsertTagWnd dialog(field->window());
        dialog.EditField(field, allowNumeric, regex);
        // The field may be destroyed while the dialog is open, hence the second test.
        if (field != nullptr)
            field->setFocus();
    });
    return menu;
}

void AddInsertTag(QMenu& menu, QsciScintilla& editor)
{
    QAction* insertTag = addInsertTag(menu);
    // The state is taken once, so the entry should be added when the menu is about to be shown.
    insertTag->setEnabled(!editor.isReadOnly() && editor.isEnabled());
    QPointer<QsciScintilla> field(&editor);
    QObject::connect(insertTag, &QAction::triggered, &editor, [field] {
        if (field == nullptr)
            return;
        // The other lines stay: the value replaces the selection, or goes in at the caret.
        TInsertTagWnd dialog(field->window());
        if (!dialog.ShowModal() || field == nullptr)
            return;
        field->replaceSelectedText(dialog.Value());
        field->setFocus();
    });
}

void InstallEditPopup(QLineEdit& edit, bool allowNumeric, QCheckBox* regexBox)
{
    // Only under this policy does Qt emit the signal below instead of opening the field's own
    // menu.
    edit.setContextMenuPolicy(Qt::CustomContextMenu);
    QPointer<QCheckBox> regex(regexBox);
    QObject::connect(&edit, &QWidget::customContextMenuRequested, &edit,
                     [&edit, allowNumeric, regex](const QPoint& at) {
                         popUp(CreateEditPopup(edit, allowNumeric, regex), edit, at);
                     });
}

} // namespace nmw
