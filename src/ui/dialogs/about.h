#pragma once

// The About dialog and the language chooser shown once at the first start.

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;

namespace nmw {

class TAbout : public QDialog
{
    Q_OBJECT

public:
    explicit TAbout(QWidget* parent);
    ~TAbout() override;

    QLabel* lblProgramName = nullptr;
    QLabel* lblWebsiteLink = nullptr;
    QLabel* lblMessage = nullptr;
    QLabel* lblForumText = nullptr;
    QLabel* lblForumLink = nullptr;
    QPushButton* btnClose = nullptr;
};

class TSelectLanguage : public QDialog
{
    Q_OBJECT

public:
    explicit TSelectLanguage(QWidget* parent);

    QComboBox* cbLanguage = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

public Q_SLOTS:
    // OK: stores the chosen language, then closes.
    void accept() override;
};

} // namespace nmw
