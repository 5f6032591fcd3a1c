#pragma once

// Helps the user write the command line of the separate console renamer (nmwrc beside the
// program): a method list, the items (from a folder, a list, or a file that lists them), their
// order, the batch mode, a destination and a log file give a command that can be copied or saved
// as a shell script. The composing itself is TConsoleOptions (app/console_command.h).

#include <QDialog>

#include "app/console_command.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace nmw {

class TfrmCommandLine : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmCommandLine(QWidget* parent);

    // The choices as the controls hold them.
    TConsoleCommandChoices Choices() const;
    // Rebuilds the options and the command from the controls.
    void UpdateCommand();
    // Enables the controls that belong to the chosen item source and batch mode.
    void UpdateControls();
    TConsoleOptions Options;

    QLabel* lblMethodListFile = nullptr;
    QLineEdit* edtMethodListFile = nullptr;
    QPushButton* btnMethodListFile = nullptr;
    QLabel* lblItemTypes = nullptr;
    QComboBox* cbItemTypes = nullptr;
    QRadioButton* rbItemsFromPath = nullptr;
    QRadioButton* rbListOfItems = nullptr;
    QRadioButton* rbFileContainingItems = nullptr;
    QLabel* lblPath = nullptr;
    QLineEdit* edtPath = nullptr;
    QPushButton* btnPath = nullptr;
    QCheckBox* chkAlsoAddSubs = nullptr;
    QLabel* lblItemMask = nullptr;
    QLineEdit* edtItemKask = nullptr;
    QLabel* lblRegexItemMask = nullptr;
    QLineEdit* edtRegexItemMask = nullptr;
    QLabel* lblItems = nullptr;
    QPlainTextEdit* edtItems = nullptr;
    QLabel* lblFileContainingItems = nullptr;
    QLineEdit* edtFileContainingItems = nullptr;
    QPushButton* btnFileContainingItems = nullptr;
    QLabel* lblItemOrder = nullptr;
    QComboBox* cbItemOrder = nullptr;
    QCheckBox* chkItemOrderReverse = nullptr;
    QLabel* lblBatchMode = nullptr;
    QComboBox* cbBatchMode = nullptr;
    QLabel* lblDestinationFolder = nullptr;
    QLineEdit* edtDestinationFolder = nullptr;
    QPushButton* btnDestinationFolder = nullptr;
    QLabel* lblOutputToLog = nullptr;
    QLineEdit* edtOutputToLog = nullptr;
    QPushButton* btnOutputToLog = nullptr;
    QLabel* lblCommand = nullptr;
    QPlainTextEdit* edtCommand = nullptr;
    QPushButton* btnCopyCommand = nullptr;
    QPushButton* btnSaveToBatFile = nullptr;
    QPushButton* btnClose = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fillItemOrder();
    // A file chooser run through the dialog seam; the field keeps its text when it is cancelled.
    void chooseFile(QLineEdit& field, const QString& title, const QString& suffix,
                    const QStringList& filters, bool save);
    void chooseFolder(QLineEdit& field);
    void copyCommand();
    void saveToScript();
};

} // namespace nmw
