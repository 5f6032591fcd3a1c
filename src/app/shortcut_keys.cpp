/*
 * Translates between stored 16-bit shortcut codes and Qt key combinations. Both directions split
 * the work alike: a helper maps the key itself, by arithmetic for digits, letters and function
 * keys and by a linear search of kKeys for the rest, and the public function maps the modifier
 * bits. The order of the rows in kKeys decides which key or code wins when several share one, so
 * moving rows changes results.
 */
#include "app/shortcut_keys.h"

#include <utility>

namespace nmw {

namespace {

// One pairing of a code with a Qt key, read in both directions.
struct TKeyEntry
{
    std::uint8_t virtualKey;
    Qt::Key key;
    // Tells apart keys that Qt gives the same name: Key_Minus is 0x6D on the keypad and 0xBD on
    // the main block.
    bool keypad;
};

// Virtual-key codes as Windows defines them (WinUser.h). Where several rows share a code or a key,
// the first row is the one used; the punctuation keys are named after the US layout, which is what
// the codes stand for. Letters, digits and F1-F24 are computed, not listed.
constexpr TKeyEntry kKeys[] = {
    {0x08, Qt::Key_Backspace, false},
    {0x09, Qt::Key_Tab, false},
    {0x09, Qt::Key_Backtab, false},
    {0x0C, Qt::Key_Clear, false},
    {0x0D, Qt::Key_Return, false},
    {0x0D, Qt::Key_Enter, false},
    {0x10, Qt::Key_Shift, false},
    {0x11, Qt::Key_Control, false},
    {0x12, Qt::Key_Alt, false},
    {0x13, Qt::Key_Pause, false},
    {0x14, Qt::Key_CapsLock, false},
    {0x1B, Qt::Key_Escape, false},
    {0x20, Qt::Key_Space, false},
    {0x21, Qt::Key_PageUp, false},
    {0x22, Qt::Key_PageDown, false},
    {0x23, Qt::Key_End, false},
    {0x24, Qt::Key_Home, false},
    {0x25, Qt::Key_Left, false},
    {0x26, Qt::Key_Up, false},
    {0x27, Qt::Key_Right, false},
    {0x28, Qt::Key_Down, false},
    {0x29, Qt::Key_Select, false},
    {0x2A, Qt::Key_Printer, false},
    {0x2B, Qt::Key_Execute, false},
    {0x2C, Qt::Key_Print, false},
    {0x2D, Qt::Key_Insert, false},
    {0x2E, Qt::Key_Delete, false},
    {0x2F, Qt::Key_Help, false},
    {0x5B, Qt::Key_Meta, false},
    {0x5C, Qt::Key_Meta, false},
    {0x5D, Qt::Key_Menu, false},
    {0x5F, Qt::Key_Sleep, false},
    {0x60, Qt::Key_0, true},
    {0x61, Qt::Key_1, true},
    {0x62, Qt::Key_2, true},
    {0x63, Qt::Key_3, true},
    {0x64, Qt::Key_4, true},
    {0x65, Qt::Key_5, true},
    {0x66, Qt::Key_6, true},
    {0x67, Qt::Key_7, true},
    {0x68, Qt::Key_8, true},
    {0x69, Qt::Key_9, true},
    {0x6A, Qt::Key_Asterisk, true},
    {0x6B, Qt::Key_Plus, true},
    {0x6C, Qt::Key_Comma, true},
    {0x6D, Qt::Key_Minus, true},
    {0x6E, Qt::Key_Period, true},
    {0x6F, Qt::Key_Slash, true},
    {0x90, Qt::Key_NumLock, false},
    {0x91, Qt::Key_ScrollLock, false},
    {0xA0, Qt::Key_Shift, false},
    {0xA1, Qt::Key_Shift, false},
    {0xA2, Qt::Key_Control, false},
    {0xA3, Qt::Key_Control, false},
    {0xA4, Qt::Key_Alt, false},
    {0xA5, Qt::Key_Alt, false},
    {0xA6, Qt::Key_Back, false},
    {0xA7, Qt::Key_Forward, false},
    {0xA8, Qt::Key_Refresh, false},
    {0xA9, Qt::Key_Stop, false},
    {0xAA, Qt::Key_Search, false},
    {0xAB, Qt::Key_Favorites, false},
    {0xAC, Qt::Key_HomePage, false},
    {0xAD, Qt::Key_VolumeMute, false},
    {0xAE, Qt::Key_VolumeDown, false},
    {0xAF, Qt::Key_VolumeUp, false},
    {0xB0, Qt::Key_MediaNext, false},
    {0xB1, Qt::Key_MediaPrevious, false},
    {0xB2, Qt::Key_MediaStop, false},
    {0xB3, Qt::Key_MediaTogglePlayPause, false},
    {0xB4, Qt::Key_LaunchMail, false},
    {0xB5, Qt::Key_LaunchMedia, false},
    {0xB6, Qt::Key_Launch0, false},
    {0xB7, Qt::Key_Launch1, false},
    {0xBA, Qt::Key_Semicolon, false},
    {0xBA, Qt::Key_Colon, false},
    {0xBB, Qt::Key_Equal, false},
    {0xBB, Qt::Key_Plus, false},
    {0xBC, Qt::Key_Comma, false},
    {0xBC, Qt::Key_Less, false},
    {0xBD, Qt::Key_Minus, false},
    {0xBD, Qt::Key_Underscore, false},
    {0xBE, Qt::Key_Period, false},
    {0xBE, Qt::Key_Greater, false},
    {0xBF, Qt::Key_Slash, false},
    {0xBF, Qt::Key_Question, false},
    {0xC0, Qt::Key_QuoteLeft, false},
    {0xC0, Qt::Key_AsciiTilde, false},
    {0xDB, Qt::Key_BracketLeft, false},
    {0xDB, Qt::Key_BraceLeft, false},
    {0xDC, Qt::Key_Backslash, false},
    {0xDC, Qt::Key_Bar, false},
    {0xDD, Qt::Key_BracketRight, false},
    {0xDD, Qt::Key_BraceRight, false},
    {0xDE, Qt::Key_Apostrophe, false},
    {0xDE, Qt::Key_QuoteDbl, false},
    {0xFA, Qt::Key_Play, false},
    {0xFB, Qt::Key_Zoom, false},
};

// The 24 function keys take the codes 0x70 to 0x87 without a gap.
constexpr int kVkF1 = 0x70;
constexpr int kFunctionKeys = 24;

// The key for a code, and whether it belongs to the keypad.
std::optional<std::pair<Qt::Key, bool>> qtKeyOf(int vk)
{
    // Qt's values for these keys and the virtual-key codes are both the ASCII codes, so a cast is
    // enough: 0x41 is 'A' and Qt::Key_A.
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'))
        return std::pair{static_cast<Qt::Key>(vk), false};
    // Qt numbers its function keys consecutively too, so the distance carries over: 0x74 is 4 past
    // F1 and gives F5.
    if (vk >= kVkF1 && vk < kVkF1 + kFunctionKeys)
        return std::pair{static_cast<Qt::Key>(Qt::Key_F1 + (vk - kVkF1)), false};
    // The first row wins: 0x0D gives Key_Return, never Key_Enter, and 0x09 gives Key_Tab.
    for (const TKeyEntry& entry : kKeys)
        if (entry.virtualKey == vk)
            return std::pair{entry.key, entry.keypad};
    // Code 0 ends up here as well, since no row holds it.
    return std::nullopt;
}

// The reverse of qtKeyOf, with 0 for a key that has no code. The ranges handled by arithmetic come
// first because kKeys has no rows for letters, function keys or the digits of the main block.
int virtualKeyOf(Qt::Key key, bool keypad)
{
    const int k = static_cast<int>(key);
    // A keypad digit has its own code; on other keys the keypad flag makes no difference.
    if (k >= Qt::Key_0 && k <= Qt::Key_9)
        return keypad ? 0x60 + (k - Qt::Key_0) : k;
    if (k >= Qt::Key_A && k <= Qt::Key_Z)
        return k;
    if (k >= Qt::Key_F1 && k < Qt::Key_F1 + kFunctionKeys)
        return kVkF1 + (k - Qt::Key_F1);
    // The row for the same side of the keyboard first, then any row of the key.
    for (const TKeyEntry& entry : kKeys)
        if (entry.key == key && entry.keypad == keypad)
            return entry.virtualKey;
    // Catches keys whose keypad flag differs from their row. Enter on the keypad arrives with the
    // flag set, but its row has none, so it is found here as 0x0D.
    for (const TKeyEntry& entry : kKeys)
        if (entry.key == key)
            return entry.virtualKey;
    return 0;
}

} // namespace

// Example: 0x4041 splits into key 0x41 and the Ctrl bit and gives Ctrl+A. Bits 0x0100 to 0x0800
// belong to neither the key mask nor a modifier and are ignored.
std::optional<QKeyCombination> shortcutToKeyCombination(std::uint16_t shortcut)
{
    const auto key = qtKeyOf(shortcut & kShortcutKeyMask);
    if (!key)
        return std::nullopt;
    Qt::KeyboardModifiers modifiers;
    if (shortcut & kShortcutMeta)
        modifiers |= Qt::MetaModifier;
    if (shortcut & kShortcutShift)
        modifiers |= Qt::ShiftModifier;
    if (shortcut & kShortcutCtrl)
        modifiers |= Qt::ControlModifier;
    if (shortcut & kShortcutAlt)
        modifiers |= Qt::AltModifier;
    // Keeps the keypad key distinct, so that virtualKeyOf can find its code again: 0x61 comes back
    // as 0x61, not as the 0x31 of the main block.
    if (key->second)
        modifiers |= Qt::KeypadModifier;
    return QKeyCombination(modifiers, key->first);
}

// The keypad flag only helps to choose the code and gets no bit of its own. Example: Shift+F5 is
// 0x74 with 0x2000 added, 0x2074.
std::uint16_t keyCombinationToShortcut(QKeyCombination combination)
{
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    const int vk = virtualKeyOf(combination.key(), modifiers.testFlag(Qt::KeypadModifier));
    // Leaves before the modifiers are added; otherwise Ctrl with an unknown key would give 0x4000,
    // a code without a key, instead of 0.
    if (vk == 0)
        return 0;
    // The codes returned stay below 0x100, so they cannot run into the modifier bits, which start
    // at 0x1000.
    auto shortcut = static_cast<std::uint16_t>(vk);
    if (modifiers.testFlag(Qt::MetaModifier))
        shortcut |= kShortcutMeta;
    if (modifiers.testFlag(Qt::ShiftModifier))
        shortcut |= kShortcutShift;
    if (modifiers.testFlag(Qt::ControlModifier))
        shortcut |= kShortcutCtrl;
    if (modifiers.testFlag(Qt::AltModifier))
        shortcut |= kShortcutAlt;
    return shortcut;
}

} // namespace nmw
