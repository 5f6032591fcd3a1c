// The method stack as a person meets it: "Clear" asks first, a loaded list keeps the window's
// batch mode when it names none and opens on its first method, and a list given on the command
// line is the user's own file.

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QToolButton>
#include <QtTest>

#include "app/config.h"
#include "ui/frames/method_frame.h"
#include "ui/main/main_window.h"
#include "ui/main/method_list.h"
#include "ui/support/ui_test_env.h"

namespace nmw {

namespace {

// Two methods and no batch mode, as a list saved by hand or by an older version may be.
const QByteArray kTwoMethods = R"({
  "type" : "preset",
  "methods" : [
    { "methodname" : "newname", "active" : true, "mask" : "<Name>_a", "applyto" : "name" },
    { "methodname" : "replace", "active" : true, "replace" : " ", "replacewith" : "_",
      "applyto" : "name" }
  ]
})";

} // namespace

class TMethodStackTest : public QObject, private test::TWindowTestFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init() { beginTest(); }
    void cleanup() { endTest(); }

    void clearAsksFirst()
    {
        TNmwrMain& window = openWindow();
        window.AddNewMethod("newname", true);
        window.AddNewMethod("replace", true);
        env_->confirmAnswer = QMessageBox::No;
        QTest::mouseClick(window.btnClearMethods, Qt::LeftButton);
        QCOMPARE(env_->messages.size(), 1u);
        QCOMPARE(env_->messages.back().text, QStringLiteral("Clear method list?"));
        QCOMPARE(env_->messages.back().buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(window.MethodList->Count(), 2);
        env_->confirmAnswer = QMessageBox::Yes;
        QTest::mouseClick(window.btnClearMethods, Qt::LeftButton);
        QCOMPARE(window.MethodList->Count(), 0);
    }

    void loadKeepsTheModeAndOpensTheFirstMethod()
    {
        const QString list = env_->makeFile(QStringLiteral("two.nmwr"), kTwoMethods);
        TNmwrMain& window = openWindow();
        window.SetBatchMode(TBatchMode::move);
        window.LoadMethodListFile(test::LocalPath(list));
        QCOMPARE(window.BatchMode, TBatchMode::move);
        QCOMPARE(static_cast<TBatchMode>(window.cbBatchMode->currentData().toInt()),
                 TBatchMode::move);
        QCOMPARE(window.MethodList->Count(), 2);
        QCOMPARE(window.MethodList->SelectedIndex(), 0);
        QApplication::processEvents();
        QVERIFY((*window.MethodList)[0].Frame->isVisible());
        QVERIFY(!(*window.MethodList)[1].Frame->isVisible());
        QVERIFY(window.btnRemoveMethod->isEnabled());
    }

    void commandLineListIsTheUsersFile()
    {
        const QString list = env_->makeFile(QStringLiteral("Holiday.nmwr"), kTwoMethods);
        window_ = std::make_unique<TNmwrMain>(std::vector<std::string>{test::LocalPath(list)});
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        QTRY_COMPARE(window_->MethodList->Count(), 2);
        QCOMPARE(window_->MethodListFileName, test::LocalPath(list));
        QCOMPARE(Config().methodsRecent.front(), test::LocalPath(list));
        QVERIFY2(window_->lblMethodsTitle->text().endsWith(QStringLiteral(": Holiday")),
                 qPrintable(window_->lblMethodsTitle->text()));
    }
};

} // namespace nmw

QTEST_MAIN(nmw::TMethodStackTest)
#include "method_stack_test.moc"
