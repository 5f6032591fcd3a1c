#pragma once

// Keyboard shortcuts are stored in config.json as the 16-bit codes the settings have always used:
// a Windows virtual-key code in the low byte and modifier bits above it. This is the one table
// between those codes and Qt's keys, in both directions.

#include <cstdint>
#include <optional>

#include <QtCore/qnamespace.h>

namespace nmw {

inline constexpr std::uint16_t kShortcutMeta = 0x1000;
inline constexpr std::uint16_t kShortcutShift = 0x2000;
inline constexpr std::uint16_t kShortcutCtrl = 0x4000;
inline constexpr std::uint16_t kShortcutAlt = 0x8000;
inline constexpr std::uint16_t kShortcutKeyMask = 0x00FF;

// Nothing for 0 and for a virtual key that has no Qt key. Keys of the numeric keypad come with
// Qt::KeypadModifier.
std::optional<QKeyCombination> shortcutToKeyCombination(std::uint16_t shortcut);

// 0 for a key that has no virtual-key code. Several Qt keys share one code (Enter and Return,
// Backtab and Tab, the left and right modifier keys), so the way back is not always exact.
std::uint16_t keyCombinationToShortcut(QKeyCombination combination);

} // namespace nmw
