/*
 * Runs ShortcutText over 16-bit shortcuts, a key code in the low byte with modifier bits above it,
 * and compares each with its text; no key or an unknown one gives an empty text.
 */
#include <QtTest>

#include "ui/shortcut_text.h"

namespace nmw {

class TShortcutTextTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void showsToolkitText_data()
    {
        QTest::addColumn<int>("shortcut");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << 0 << QString();
        QTest::newRow("modifiers only") << 0x4000 << QString();
        QTest::newRow("unknown key") << 0x07 << QString();
        QTest::newRow("F9") << 0x78 << QStringLiteral("F9");
        QTest::newRow("Ctrl+P") << 0x4050 << QStringLiteral("Ctrl+P");
        // 0x6041 is 0x4000 (Ctrl) + 0x2000 (Shift) + 0x41 (A); the next rows use 0x8000 for Alt
        // and 0x1000 for Meta.
        QTest::newRow("Ctrl+Shift+A") << 0x6041 << QStringLiteral("Ctrl+Shift+A");
        QTest::newRow("Alt+Del") << 0x802E << QStringLiteral("Alt+Del");
        QTest::newRow("Meta+1") << 0x1031 << QStringLiteral("Meta+1");
        QTest::newRow("keypad") << 0x4061 << QStringLiteral("Ctrl+Num+1");
        QTest::newRow("key part alone") << (0x6041 & 0xFF) << QStringLiteral("A");
    }

    void showsToolkitText()
    {
        QFETCH(int, shortcut);
        QFETCH(QString, expected);
        QCOMPARE(ShortcutText(static_cast<std::uint16_t>(shortcut)), expected);
    }
};

} // namespace nmw

QTEST_GUILESS_MAIN(nmw::TShortcutTextTest)
#include "shortcut_text_test.moc"
