#include <QApplication>
#include <QtTest>

#include "ui/main/main_window.h"

namespace nmw {

class TMainWindowTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void showsTitleAndClassName()
    {
        TNmwrMain window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.windowTitle(), QStringLiteral("Namewright 4.24"));
        QCOMPARE(window.objectName(), QStringLiteral("TNmwrMain"));
        QCOMPARE(QString::fromLatin1(window.metaObject()->className()),
                 QStringLiteral("nmw::TNmwrMain"));
    }
};

} // namespace nmw

QTEST_MAIN(nmw::TMainWindowTest)
#include "main_window_test.moc"
