#pragma once

// The box a person types a command's letters into: an edit over a list of the matching command
// names, opened over the top right of the window by Ctrl+P. Enter or a double click runs the
// selected line, Escape or leaving the box closes it.

#include <functional>

#include <QFrame>
#include <QStringList>

class QLineEdit;
class QListWidget;
class QTimer;

namespace nmw {

class TPalettePopup : public QFrame
{
    Q_OBJECT

public:
    static constexpr int kExitDelayMs = 100;
    static constexpr int kVisibleRows = 20;

    explicit TPalettePopup(QWidget* parent);

    // The lines for a typed text, and the run of a chosen line (after the box has closed).
    std::function<QStringList(const QString& text)> Lines;
    std::function<void(const QString& line)> Run;
    // Called when the box closes without running anything (the window focuses its grid).
    std::function<void()> Closed;

    // Shows the box empty, filled with every line, over the top right of its parent.
    void Open();
    void Close();

    QLineEdit* edtCommandPalette = nullptr;
    QListWidget* lstCommandPalette = nullptr;
    QTimer* CommandPaletteExitTimer = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fill();
    void runSelected();
    void place();
};

} // namespace nmw
