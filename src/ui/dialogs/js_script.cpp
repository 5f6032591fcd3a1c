/*
 * Builds the script dialog and runs its find bar. The bar starts hidden; one shared action,
 * reached by Ctrl+F or the editor's context menu, toggles it, and the find button or Enter in the
 * find field searches the editor. Key presses in that field go through the event filter first, so
 * that Enter and Escape act on the bar instead of the dialog. Closing ends in done(), which stores
 * the window placement.
 */
#include "ui/dialogs/js_script.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/code_editor.h"
#include "ui/form_translation.h"
#include "ui/gui_helper.h"

namespace nmw {

namespace {

// The label starts hidden and the constructor does not show it again; whoever opens the dialog can
// do so through the public members.
QLabel* hiddenLabel(QWidget* parent, const char* name, const char* text)
{
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    label->hide();
    return label;
}

} // namespace

TfrmJSScript::TfrmJSScript(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmJSScript"));
    // The object name is also the key of the stored placement; the captions are looked up
    // under the class name.
    MarkAsForm(*this, QStringLiteral("TfrmJSScript"));
    setWindowTitle(QStringLiteral("Script"));
    setMinimumSize(625, 625);
    auto* layout = new QVBoxLayout(this);

    pnlFind = new QWidget(this);
    pnlFind->setObjectName(QStringLiteral("pnlFind"));
    auto* find = new QHBoxLayout(pnlFind);
    find->setContentsMargins(0, 0, 0, 0);
    edtFind = new QLineEdit(pnlFind);
    edtFind->setObjectName(QStringLiteral("edtFind"));
    btnFindNext = new QPushButton(QStringLiteral("Find"), pnlFind);
    btnFindNext->setObjectName(QStringLiteral("btnFindNext"));
    // Push buttons in a QDialog are auto-default unless told otherwise, so without this Enter
    // could click Find from elsewhere in the window.
    btnFindNext->setAutoDefault(false);
    find->addWidget(edtFind, 1);
    find->addWidget(btnFindNext);
    pnlFind->hide();
    layout->addWidget(pnlFind);

    lblDescriptionPreScript = hiddenLabel(
        this, "lblDescriptionPreScript",
        "This script will be executed only once and prior to iterating and processing all the "
        "items in the list. Use it to set up any initial values.");
    lblDescriptionScript = hiddenLabel(
        this, "lblDescriptionScript",
        "This script will be executed one time for every item in the list.");
    layout->addWidget(lblDescriptionPreScript);
    layout->addWidget(lblDescriptionScript);

    lblScriptBegin = new QLabel(this);
    lblScriptBegin->setObjectName(QStringLiteral("lblScriptBegin"));
    Editor = new TCodeEditor(this);
    Editor->setObjectName(QStringLiteral("Editor"));
    lblScriptEnd = new QLabel(this);
    lblScriptEnd->setObjectName(QStringLiteral("lblScriptEnd"));
    layout->addWidget(lblScriptBegin);
    layout->addWidget(Editor, 1);
    layout->addWidget(lblScriptEnd);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    btnClose = new QPushButton(QStringLiteral("Close and apply script"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // Enter belongs to the editor, and to the find button while the find field has the focus.
    btnClose->setAutoDefault(false);
    bottom->addWidget(btnClose);
    layout->addLayout(bottom);

    TCodeEditorSetup::SetupCodeEditor(*Editor);
    lblScriptBegin->setFont(TCodeEditorSetup::EditorFont());
    lblScriptEnd->setFont(TCodeEditorSetup::EditorFont());

    mniFind = new QAction(QStringLiteral("Find"), this);
    mniFind->setObjectName(QStringLiteral("mniFind"));
    mniFind->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    mniFind->setShortcutContext(Qt::WindowShortcut);
    addAction(mniFind);
    // With this policy the editor emits a signal instead of opening its own menu, which lets the
    // handler append Find to the standard entries.
    Editor->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Editor, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu* menu = Editor->createStandardContextMenu();
        // popup() returns at once, so the menu has to free itself when it closes. The Find action
        // belongs to the dialog and outlives each menu.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addSeparator();
        menu->addAction(mniFind);
        menu->popup(Editor->mapToGlobal(at));
    });
    connect(mniFind, &QAction::triggered, this, [this] { mniFindClick(); });
    connect(btnFindNext, &QPushButton::clicked, this, [this] { btnFindNextClick(); });
    edtFind->installEventFilter(this);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    TAppGuiHelper::SetHelpKeyword(*this, "scriptwindow");
    TAppGuiHelper::InstallContextHelp(*this);
    TAppGuiHelper::RestoreFormPlacement(*this);
}

// isVisible() is true only while the dialog itself is on screen, so the focus moves only in a
// shown window. Hiding the bar keeps the typed text for the next time.
void TfrmJSScript::mniFindClick()
{
    pnlFind->setVisible(!pnlFind->isVisible());
    if (pnlFind->isVisible())
        edtFind->setFocus();
}

void TfrmJSScript::btnFindNextClick()
{
    if (edtFind->text().isEmpty())
        return;
    // The result is not looked at, so a search without a hit passes without a message.
    Editor->findFirst(edtFind->text(), false, false, false, false, true);
}

// Returning true ends the handling of a key here: Escape would otherwise go on to the dialog and
// close it. Return is the main key and Enter the keypad's, hence both.
bool TfrmJSScript::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edtFind && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape) {
            pnlFind->hide();
            Editor->setFocus();
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            btnFindNextClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// QDialog routes accept(), reject() and the title bar's close button through done(), so the
// placement is saved whichever way the window closes.
void TfrmJSScript::done(int result)
{
    TAppGuiHelper::SaveFormPlacement(*this);
    QDialog::done(result);
}

} // namespace nmw
