#pragma once

// A larger modal window that hosts a second copy of a method's editor frame (the list frames open
// their method there); the caller gives it the frame and a caption, shows it and reads the copy
// back on OK.

#include <QDialog>

class QPushButton;

namespace nmw {

class TMethodPanelWnd : public QDialog
{
    Q_OBJECT

public:
    explicit TMethodPanelWnd(QWidget* parent);

    // Hosts the frame (which the window then owns) in its client area.
    void SetFrame(QWidget* frame);

    QWidget* pnlClient = nullptr;
    QWidget* btnBottom = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void done(int result) override;
};

} // namespace nmw
