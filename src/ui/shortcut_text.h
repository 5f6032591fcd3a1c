#pragma once

#include <cstdint>

#include <QString>

namespace nmw {

// The display text of a stored shortcut code (see app/shortcut_keys.h), as the menus show it:
// "Ctrl+Shift+A", "F9". Empty for 0 and for a key Qt does not know.
QString ShortcutText(std::uint16_t shortcut);

} // namespace nmw
