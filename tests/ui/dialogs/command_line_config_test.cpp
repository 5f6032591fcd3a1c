// The console command-line composer: what the controls give, which controls a choice enables,
// pickers that are cancelled, and the saved script.

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QtTest>

#include "app/app_paths.h"
#include "app/console_command.h"
#include "ui/dialogs/command_line_config.h"
#include "ui/main/main_window.h"
#include "ui/support/ui_test_env.h"

namespace nmw {

// Drives the command composer through its own widgets and compares the command text, the enabled
// fields and the saved script with exact expected values. Qt Test runs init before and cleanup
// after every slot, so each one starts from a fresh beginTest. Dialogs that open during a slot are
// answered by the function put in env_->dialogAnswer, which has to be set before the click that
// opens them. Two slots build the form directly, and the last reaches it through the main window.
class TCommandLineConfigTest : public QObject, private test::TWindowTestFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init() { beginTest(); }
    void cleanup() { endTest(); }

    void composesFromTheControls()
    {
        TfrmCommandLine form(nullptr);
        const QString program = toQStringPath(ConsoleProgramPath());
        // Untouched controls give only the type and the mode. The item order has no selection
        // (-1), so no option for it appears.
        QCOMPARE(form.edtCommand->toPlainText(), program + QStringLiteral(" -t files -m rename"));
        QVERIFY(form.cbItemOrder->currentIndex() == -1);
        QCOMPARE(form.cbItemOrder->itemText(0), QStringLiteral("filename"));
        QVERIFY(form.cbItemOrder->findText(QStringLiteral("modifieddate")) >= 0);
        QVERIFY(!form.edtPath->isEnabled() && !form.edtItems->isEnabled());
        QVERIFY(!form.edtDestinationFolder->isEnabled());

        form.rbItemsFromPath->setChecked(true);
        form.edtPath->setText(QStringLiteral("/home/me/My Photos"));
        form.chkAlsoAddSubs->setChecked(true);
        form.edtItemKask->setText(QStringLiteral("*.jpg"));
        QVERIFY(form.edtPath->isEnabled() && !form.edtItems->isEnabled());
        // Nothing asks for a rebuild: changing the controls is enough to renew the text. The
        // single quotes keep a path with a space as one shell word and stop the shell from
        // expanding *.jpg.
        QCOMPARE(form.edtCommand->toPlainText(),
                 program + QStringLiteral(" -t files -p '/home/me/My Photos' -s -msk '*.jpg' "
                                          "-m rename"));

        // Index 2 is copy, which enables the destination and puts -d right after the mode.
        form.cbBatchMode->setCurrentIndex(2);
        form.edtDestinationFolder->setText(QStringLiteral("/out"));
        QVERIFY(form.edtDestinationFolder->isEnabled());
        QVERIFY(form.edtCommand->toPlainText().endsWith(QStringLiteral("-m copy -d '/out'")));
        // Going back to rename drops -d from the command but keeps the typed folder in the field.
        // Options must agree with the text, so its last entry is -m again.
        form.cbBatchMode->setCurrentIndex(0);
        QVERIFY(form.edtCommand->toPlainText().endsWith(QStringLiteral("-m rename")));
        QCOMPARE(form.edtDestinationFolder->text(), QStringLiteral("/out"));
        QCOMPARE(form.Options.Entries().back().first, std::string("-m"));
    }

    // A cancelled picker leaves the field alone; a saved script is an executable shell script holding
    // the command and a line break.
    void pickersAndTheSavedScript()
    {
        TfrmCommandLine form(nullptr);
        form.edtOutputToLog->setText(QStringLiteral("/keep.log"));
        env_->dialogAnswer = [](QDialog&) { return static_cast<int>(QDialog::Rejected); };
        form.btnOutputToLog->click();
        QCOMPARE(form.edtOutputToLog->text(), QStringLiteral("/keep.log"));

        const QString script = env_->filesFolder() + QStringLiteral("/run me.sh");
        // The lambda refers to the local script, so it may run only while this slot does, as it
        // does inside the click below. A dialog of another kind is rejected, and the missing file
        // then fails the open.
        env_->dialogAnswer = [&](QDialog& dialog) {
            auto* chooser = qobject_cast<QFileDialog*>(&dialog);
            if (chooser == nullptr)
                return static_cast<int>(QDialog::Rejected);
            chooser->selectFile(script);
            return static_cast<int>(QDialog::Accepted);
        };
        form.btnSaveToBatFile->click();
        QFile saved(script);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(saved.readAll()),
                 QStringLiteral("#!/bin/sh\n") + form.edtCommand->toPlainText() +
                     QStringLiteral("\n"));
        QVERIFY(QFileInfo(script).isExecutable());
    }

    // The Tools group opens it; the screenshot shows it as a person sees it.
    void openedFromTheWindowAndPictured()
    {
        TNmwrMain& window = openWindow();
        bool opened = false;
        // The form is filled inside the answer, because it is at hand only while the click is
        // being handled. The flag carries the result out, since QVERIFY expands to a plain return
        // that a lambda returning int cannot hold.
        env_->dialogAnswer = [&](QDialog& dialog) {
            auto* form = qobject_cast<TfrmCommandLine*>(&dialog);
            opened = form != nullptr;
            if (form != nullptr) {
                form->rbListOfItems->setChecked(true);
                // One path stands on each line, so a space or a semicolon belongs to the name and
                // does not split it.
                form->edtItems->setPlainText(QStringLiteral("/photos/a b.jpg\n/photos/c;d.jpg"));
                form->cbItemOrder->setCurrentIndex(
                    form->cbItemOrder->findText(QStringLiteral("modifieddate")));
                form->chkItemOrderReverse->setChecked(true);
                form->cbBatchMode->setCurrentIndex(1);
                form->edtDestinationFolder->setText(QStringLiteral("/sorted"));
                form->edtOutputToLog->setText(QStringLiteral("/tmp/run.log"));
                form->show();
                (void)QTest::qWaitForWindowExposed(form);
                form->grab().save(test::ScreenshotFolder() + QStringLiteral("/command_line.png"));
            }
            return static_cast<int>(QDialog::Rejected);
        };
        window.mniCommandLineConfig->click();
        QVERIFY(opened);
    }

private:
    // Gives the program path as the command shows it, in single quotes. decodeName turns the file
    // system's bytes into a QString.
    static QString toQStringPath(const std::string& path)
    {
        return QStringLiteral("'") + QFile::decodeName(path.c_str()) + QStringLiteral("'");
    }
};

} // namespace nmw

// Generates main with a QApplication, which widgets need. The .moc include after it is required
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(nmw::TCommandLineConfigTest)
#include "command_line_config_test.moc"
