#pragma once

// The Script method's frame: the per-item function in a code editor with completion after ".",
// applied only on request (the button or Ctrl+Enter), the pre-batch script and a larger editor
// in their own window, the apply-to choice, and the log button that counts what the last run
// logged and opens the script console.

#include <functional>

#include <QString>

#include "ui/frames/method_frame_common.h"

class QLabel;
class QPushButton;

namespace nmw {

class TBatchList;
class TBatchMethodScript;
class TCodeEditor;

// What choosing a completion entry inserts: "newName: string" gives newName, "log(str)" gives
// log(), "metadata(fieldName): string" gives metadata(fieldName).
QString CompletionInsertText(const QString& value);

class TMethodFrameScript : public TMethodFrameOf<TMethodFrameScript, TBatchMethodScript>
{
    Q_OBJECT

public:
    explicit TMethodFrameScript(QWidget* parent);

    std::string SummaryText() const override;
    void UpdateAfterBatch() override;

    // The main window's current item list, which the console shows.
    static inline std::function<TBatchList*()> CurrentList;

    QWidget* pnlButtons = nullptr;
    QPushButton* btnPreScript = nullptr;
    QPushButton* btnLog = nullptr;
    QPushButton* btnApply = nullptr;
    QWidget* pnlEditor = nullptr;
    QLabel* lblScriptTop = nullptr;
    TCodeEditor* Editor = nullptr;
    QLabel* lblScriptBottom = nullptr;
    QPushButton* btnWindow = nullptr;
    // btnLog's caption before the first count was added to it.
    QString LogCaption;

    // The editor's text becomes the method's script.
    void btnApplyClick();
    void btnPreScriptClick();
    void btnWindowClick();
    void btnLogClick();
    // Offers the completion entries for the word before the "." at dotPosition.
    void ShowCompletion(int dotPosition);

protected:
    void readMethod() override;

private:
    void updatePreScriptButton();
    int completionStart_ = -1;
    // Every entry for the word before the dot; the list shows those that start with what was
    // typed after it.
    QStringList completionEntries_;
    void refreshCompletion();
};

} // namespace nmw
