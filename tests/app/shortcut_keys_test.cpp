/*
 * Checks the conversion between 16-bit shortcut codes and Qt key combinations in both directions.
 * A code carries the key in its low byte and the modifiers above it: 0x2000 Shift, 0x4000 Ctrl,
 * 0x8000 Alt, 0x1000 Meta. Two tables fix single results, one test covers codes that yield
 * nothing, and a loop feeds the result of one function to the other.
 */
#include "app/shortcut_keys.h"

#include <gtest/gtest.h>

namespace nmw {
namespace {

TEST(ShortcutToKeyCombination_ReadsStoredCodes, Table)
{
    struct Case
    {
        std::uint16_t shortcut;
        QKeyCombination expected;
    };
    // For example 0x6041 is 0x4000 | 0x2000 | 0x41, that is Ctrl, Shift and A.
    const Case kCases[] = {
        {0x78, QKeyCombination(Qt::Key_F9)},
        {0x4050, QKeyCombination(Qt::ControlModifier, Qt::Key_P)},
        {0x6041, QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_A)},
        {0x8000 | 0x2E, QKeyCombination(Qt::AltModifier, Qt::Key_Delete)},
        {0x1000 | 0x31, QKeyCombination(Qt::MetaModifier, Qt::Key_1)},
        {0x87, QKeyCombination(Qt::Key_F24)},
        {0x0D, QKeyCombination(Qt::Key_Return)},
        {0x61, QKeyCombination(Qt::KeypadModifier, Qt::Key_1)},
        {0x6B, QKeyCombination(Qt::KeypadModifier, Qt::Key_Plus)},
        {0xBB, QKeyCombination(Qt::Key_Equal)},
        {0xBD, QKeyCombination(Qt::Key_Minus)},
        {0xA2, QKeyCombination(Qt::Key_Control)},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.shortcut);
        const auto combination = shortcutToKeyCombination(c.shortcut);
        ASSERT_TRUE(combination.has_value());
        EXPECT_EQ(*combination, c.expected);
    }
}

TEST(ShortcutToKeyCombination_GivesNothing, ForZeroAndUnknownKeys)
{
    EXPECT_FALSE(shortcutToKeyCombination(0).has_value());
    EXPECT_FALSE(shortcutToKeyCombination(0x4000).has_value());
    EXPECT_FALSE(shortcutToKeyCombination(0x07).has_value());
    EXPECT_FALSE(shortcutToKeyCombination(0xFF).has_value());
}

TEST(KeyCombinationToShortcut_InvertsEveryStoredCode, RoundTrip)
{
    // Every code with a Qt key comes back unchanged, except the left/right modifier keys and the
    // right Windows key, which Qt does not tell apart.
    int mapped = 0;
    for (int vk = 1; vk <= 0xFF; ++vk) {
        if (vk == 0x5C || (vk >= 0xA0 && vk <= 0xA5))
            continue;
        for (std::uint16_t modifiers : {0x0000, 0x4000, 0x2000 | 0x8000, 0x1000}) {
            const auto code = static_cast<std::uint16_t>(modifiers | vk);
            const auto combination = shortcutToKeyCombination(code);
            // Codes without a Qt key are skipped, so the count below is needed to show that the
            // loop tested something.
            if (!combination)
                continue;
            ++mapped;
            SCOPED_TRACE(code);
            EXPECT_EQ(keyCombinationToShortcut(*combination), code);
        }
    }
    // At most 248 key bytes times 4 modifier sets, or 992 codes, can be mapped; more than 520 must
    // be.
    EXPECT_GT(mapped, 4 * 130);
}

// Several combinations can share one code: keypad Enter becomes the Return code 0x0D, and
// Ctrl+Plus becomes 0x40BB, which reads back as Ctrl+Equal. A key without a code gives 0 for the
// whole, so Ctrl+É does not leave a bare 0x4000.
TEST(KeyCombinationToShortcut_MapsQtOnlyKeys, Table)
{
    struct Case
    {
        QKeyCombination combination;
        std::uint16_t expected;
    };
    const Case kCases[] = {
        {QKeyCombination(Qt::KeypadModifier, Qt::Key_Enter), 0x0D},
        {QKeyCombination(Qt::ShiftModifier, Qt::Key_Backtab), 0x2009},
        {QKeyCombination(Qt::ControlModifier, Qt::Key_Plus), 0x40BB},
        {QKeyCombination(Qt::KeypadModifier, Qt::Key_Home), 0x24},
        {QKeyCombination(Qt::Key_unknown), 0},
        {QKeyCombination(Qt::ControlModifier, Qt::Key_Eacute), 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(keyCombinationToShortcut(c.combination), c.expected);
    }
}

} // namespace
} // namespace nmw
