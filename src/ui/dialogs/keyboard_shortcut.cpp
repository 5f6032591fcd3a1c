/*
 * Lets the user compose one shortcut code from a typed key and ticked modifier boxes. A key press
 * caught by the event filter, a click on a box, Clear and Default all end in SetShortcut(), which
 * updates the stored code, the key text and the boxes together. The code is split by
 * kShortcutKeyMask: a new key keeps the ticked modifiers, and a changed box keeps the key. The
 * caller sets DefaultShortcut and the starting value, then reads Shortcut once the dialog is
 * accepted.
 */
#include "ui/dialogs/keyboard_shortcut.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/shortcut_keys.h"
#include "ui/gui_helper.h"
#include "ui/shortcut_text.h"

namespace nmw {

namespace {

QCheckBox* checkBox(QWidget* parent, const char* name, const QString& caption)
{
    return Named(new QCheckBox(caption, parent), name);
}

// Auto-default is off so that Enter pressed on another control does not click one of these
// buttons.
QPushButton* button(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = Named(new QPushButton(caption, parent), name);
    b->setAutoDefault(false);
    return b;
}

// Lists the keys that arrive as key presses of their own when a modifier is held down;
// eventFilter() must not take them for the shortcut's key.
bool isModifierKey(int key)
{
    return key == Qt::Key_Control || key == Qt::Key_Shift || key == Qt::Key_Alt ||
           key == Qt::Key_Meta || key == Qt::Key_AltGr || key == Qt::Key_Super_L ||
           key == Qt::Key_Super_R;
}

} // namespace

TfrmKeyboardShortcut::TfrmKeyboardShortcut(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfrmKeyboardShortcut"));
    setWindowTitle(QStringLiteral("Keyboard Shortcut"));
    auto* layout = new QVBoxLayout(this);
    lblDescription = new QLabel(this);
    lblDescription->setObjectName(QStringLiteral("lblDescription"));
    lblDescription->setWordWrap(true);
    layout->addWidget(lblDescription);

    auto* modifiers = new QHBoxLayout;
    chkCtrl = checkBox(this, "chkCtrl", QStringLiteral("Ctrl"));
    chkAlt = checkBox(this, "chkAlt", QStringLiteral("Alt"));
    chkOption = checkBox(this, "chkOption", QStringLiteral("Option"));
    chkCommand = checkBox(this, "chkCommand", QStringLiteral("Command"));
    chkShift = checkBox(this, "chkShift", QStringLiteral("Shift"));
    for (QCheckBox* box : {chkCtrl, chkAlt, chkOption, chkCommand, chkShift}) {
        modifiers->addWidget(box);
        // clicked comes from the user only, not from setChecked(), so SetShortcut() can tick the
        // boxes without calling itself again.
        connect(box, &QCheckBox::clicked, this,
                [this] { SetShortcut((Shortcut & kShortcutKeyMask) | tickedModifiers()); });
    }
    // Those two name the modifiers of another platform's keyboard.
    chkOption->hide();
    chkCommand->hide();
    modifiers->addStretch(1);
    layout->addLayout(modifiers);

    auto* keyRow = new QHBoxLayout;
    lblKey = new QLabel(QStringLiteral("Key:"), this);
    lblKey->setObjectName(QStringLiteral("lblKey"));
    edtKey = new QLineEdit(this);
    edtKey->setObjectName(QStringLiteral("edtKey"));
    // Read-only because the text is just a display of the code; the keys are read in
    // eventFilter().
    edtKey->setReadOnly(true);
    edtKey->installEventFilter(this);
    lblKey->setBuddy(edtKey);
    keyRow->addWidget(lblKey);
    keyRow->addWidget(edtKey, 1);
    layout->addLayout(keyRow);

    auto* buttons = new QHBoxLayout;
    btnClear = button(this, "btnClear", QStringLiteral("Clear"));
    btnDefault = button(this, "btnDefault", QStringLiteral("Default"));
    btnOK = button(this, "btnOK", QStringLiteral("OK"));
    btnCancel = button(this, "btnCancel", QStringLiteral("Cancel"));
    buttons->addWidget(btnClear);
    buttons->addWidget(btnDefault);
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    connect(btnClear, &QPushButton::clicked, this, [this] { SetShortcut(0); });
    // DefaultShortcut is read at the click, so it may be set after the dialog is built.
    connect(btnDefault, &QPushButton::clicked, this, [this] { SetShortcut(DefaultShortcut); });
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    edtKey->setFocus();
}

void TfrmKeyboardShortcut::showEvent(QShowEvent* event)
{
    TAppGuiHelper::AdjustButtonSizes(*this);
    QDialog::showEvent(event);
}

void TfrmKeyboardShortcut::SetDescription(const QString& text)
{
    lblDescription->setText(text);
}

void TfrmKeyboardShortcut::SetShortcut(std::uint16_t value)
{
    Shortcut = value;
    edtKey->setText(ShortcutText(value & kShortcutKeyMask));
    // Alt and Option share one bit, so both boxes follow it. The hidden Command box is ticked too,
    // which lets tickedModifiers() carry that bit over when the key changes.
    const std::pair<QCheckBox*, std::uint16_t> boxes[] = {
        {chkCtrl, kShortcutCtrl},     {chkAlt, kShortcutAlt},   {chkShift, kShortcutShift},
        {chkCommand, kShortcutMeta},  {chkOption, kShortcutAlt},
    };
    for (const auto& [box, bit] : boxes) {
        const QSignalBlocker blocker(box);
        box->setChecked((value & bit) != 0);
    }
}

// chkOption is not read, since chkAlt stands for the same bit.
std::uint16_t TfrmKeyboardShortcut::tickedModifiers() const
{
    std::uint16_t bits = 0;
    if (chkCtrl->isChecked())
        bits |= kShortcutCtrl;
    if (chkAlt->isChecked())
        bits |= kShortcutAlt;
    if (chkCommand->isChecked())
        bits |= kShortcutMeta;
    if (chkShift->isChecked())
        bits |= kShortcutShift;
    return bits;
}

bool TfrmKeyboardShortcut::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != edtKey)
        return QDialog::eventFilter(watched, event);
    // The key box takes every key itself (Tab and Enter included), so none reaches a shortcut.
    if (event->type() == QEvent::ShortcutOverride) {
        // Accepting the override makes Qt deliver the key as an ordinary key press, which then
        // comes back to this filter. Escape is left unaccepted.
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Escape)
            event->accept();
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // Escape cancels the dialog; a modifier alone is no key (modifiers come from the boxes).
    if (key->key() == Qt::Key_Escape)
        return false;
    if (isModifierKey(key->key()))
        return true;
    // Of the held modifiers only the keypad flag is passed on. With Ctrl+S pressed while just
    // Shift is ticked, the result is Shift+S.
    const std::uint16_t code = keyCombinationToShortcut(
        QKeyCombination(key->modifiers() & Qt::KeypadModifier, Qt::Key(key->key())));
    // A key without a code leaves the shortcut as it was, but is still swallowed.
    if (code != 0)
        SetShortcut((code & kShortcutKeyMask) | tickedModifiers());
    return true;
}

} // namespace nmw
