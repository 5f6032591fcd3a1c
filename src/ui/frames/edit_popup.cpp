#include "ui/frames/edit_popup.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>

#include "ui/dialogs/insert_tag_wnd.h"
#include "ui/form_translation.h"

namespace nmw {

namespace {

QAction* addInsertTag(QMenu& menu)
{
    menu.addSeparator();
    const QString caption = QStringLiteral("Insert tag");
    QAction* item = menu.addAction(FindFormText(QString::fromLatin1(kSharedFormContext), caption).value_or(caption));
    item->setObjectName(QStringLiteral("InsertTag2"));
    return item;
}

// Shows the menu at the point of the field's viewport and frees it when it closes.
void popUp(QMenu* menu, QWidget& where, const QPoint& at)
{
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
        if (field != nullptr)
            field->setFocus();
    });
    return menu;
}

QMenu* CreateEditPopup(QPlainTextEdit& editor)
{
    QMenu* menu = editor.createStandardContextMenu();
    menu->setObjectName(QStringLiteral("EditPopup"));
    QAction* insertTag = addInsertTag(*menu);
    insertTag->setEnabled(!editor.isReadOnly() && editor.isEnabled());
    QPointer<QPlainTextEdit> field(&editor);
    QObject::connect(insertTag, &QAction::triggered, &editor, [field] {
        if (field == nullptr)
            return;
        // A list of lines: the value goes in at the caret, the other lines stay.
        TInsertTagWnd dialog(field->window());
        if (!dialog.ShowModal() || field == nullptr)
            return;
        field->insertPlainText(dialog.Value());
        field->setFocus();
    });
    return menu;
}

void InstallEditPopup(QLineEdit& edit, bool allowNumeric, QCheckBox* regexBox)
{
    edit.setContextMenuPolicy(Qt::CustomContextMenu);
    QPointer<QCheckBox> regex(regexBox);
    QObject::connect(&edit, &QWidget::customContextMenuRequested, &edit,
                     [&edit, allowNumeric, regex](const QPoint& at) {
                         popUp(CreateEditPopup(edit, allowNumeric, regex), edit, at);
                     });
}

void InstallEditPopup(QPlainTextEdit& editor)
{
    editor.setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(&editor, &QWidget::customContextMenuRequested, &editor,
                     [&editor](const QPoint& at) {
                         popUp(CreateEditPopup(editor), *editor.viewport(), at);
                     });
}

} // namespace nmw
