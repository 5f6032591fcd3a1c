/*
 * Turns a stored shortcut code into a Qt key combination and formats that in the platform's native
 * style.
 */
#include "ui/shortcut_text.h"

#include <QKeySequence>

#include "app/shortcut_keys.h"

namespace nmw {

QString ShortcutText(std::uint16_t shortcut)
{
    const auto combination = shortcutToKeyCombination(shortcut);
    if (!combination)
        return {};
    return QKeySequence(*combination).toString(QKeySequence::NativeText);
}

} // namespace nmw
