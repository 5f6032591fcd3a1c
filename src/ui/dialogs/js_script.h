#pragma once

// The large script window: one script in a full-size editor with a find bar, opened from the
// Script method's frame for the per-item function or the pre-batch script. "Close and apply
// script" closes it with OK; the opener then takes the text back.

#include <QDialog>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace nmw {

class TCodeEditor;

class TfrmJSScript : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmJSScript(QWidget* parent);

    QWidget* pnlFind = nullptr;
    QLineEdit* edtFind = nullptr;
    QPushButton* btnFindNext = nullptr;
    QLabel* lblDescriptionPreScript = nullptr;
    QLabel* lblDescriptionScript = nullptr;
    QLabel* lblScriptBegin = nullptr;
    TCodeEditor* Editor = nullptr;
    QLabel* lblScriptEnd = nullptr;
    QPushButton* btnClose = nullptr;
    QAction* mniFind = nullptr;

    // Shows or hides the find bar; a shown bar takes the focus.
    void mniFindClick();
    // The next occurrence of the find text after the caret, ignoring case; nothing when none.
    void btnFindNextClick();

public Q_SLOTS:
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace nmw
