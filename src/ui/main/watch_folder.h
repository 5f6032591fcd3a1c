#pragma once

// The watch-folder panel: a folder (with its subfolders, a file-name mask and an expression)
// whose new and written files join the item list and whose deleted files leave it while the
// program runs. The watching happens on a worker (TDirectoryWatch); its changes reach the list
// only when the window is idle, tried again every 100 ms.

#include <memory>
#include <string>
#include <vector>

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QToolButton;

namespace nmw {

class TDirectoryWatch;
class TNmwrMain;

class TfrmWatchFolder : public QWidget
{
    Q_OBJECT

public:
    TfrmWatchFolder(TNmwrMain& main, QWidget* parent);
    // Stops the worker and waits for it.
    ~TfrmWatchFolder() override;

    // Checks the folder and the expression, stores the settings and starts watching.
    void btnStartClick();
    void btnStopClick();
    bool IsRunning() const;
    // The same as Stop; the window calls it when it closes.
    void Stop();
    void UpdateButtons();
    // The controller's changes: paths a running batch produced are not added back.
    void WatchChanged(const std::vector<std::string>& added,
                      const std::vector<std::string>& deleted);
    // Hands the queued changes over when the window is idle, else tries again in 100 ms.
    void HandOver();

    // The controller (null until the first start).
    TDirectoryWatch* Watch() const { return watch_.get(); }

    QLabel* lblDescription = nullptr;
    QWidget* pnlControls = nullptr;
    QLineEdit* edtFolder = nullptr;
    QToolButton* btnFolder = nullptr;
    QCheckBox* chkIncludeSubfolders = nullptr;
    QLineEdit* edtFilenameMask = nullptr;
    QLineEdit* edtRegEx = nullptr;
    QPushButton* btnStart = nullptr;
    QPushButton* btnStop = nullptr;
    QLabel* lblExperimental = nullptr;
    QTimer* HandOverTimer = nullptr;

Q_SIGNALS:
    // After Start or Stop: the window's panel button shows whether a folder is watched.
    void runningChanged(bool running);

private:
    // The watched folder was removed or moved away: the watch stops and says so.
    void folderGone();

    TNmwrMain& main_;
    std::unique_ptr<TDirectoryWatch> watch_;
    // Counts the starts, so that word of a folder gone reaches only the watch it concerns.
    int generation_ = 0;
};

} // namespace nmw
