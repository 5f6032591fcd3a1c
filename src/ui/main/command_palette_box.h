#pragma once

// The command palette's box at the top right of the item list: a small search box that widens
// when entered and opens a list of lines under it, in front of the grid. The box knows nothing
// of commands: its owner gives the lines for a text and runs the line chosen.

#include <functional>

#include <QStringList>
#include <QWidget>

class QLineEdit;
class QListWidget;
class QTimer;
class QToolButton;

namespace nmw {

class TCommandPaletteBox : public QWidget
{
    Q_OBJECT

public:
    // listParent: the area the list opens in (the list area); focusAfter: what gets the focus
    // when the palette closes by a choice or by Escape (the item grid).
    TCommandPaletteBox(QWidget& listParent, QWidget& focusAfter, QWidget* parent = nullptr);

    static constexpr int kClosedWidth = 100;
    static constexpr int kMaxOpenWidth = 500;
    static constexpr int kListRows = 20;
    static constexpr int kExitDelayMs = 100;

    // The lines to list for the box's text as typed (recent names, "--", matching names):
    // asked when the box is entered and on every change of its text.
    std::function<QStringList(const QString& text)> OnFill;
    // A line was chosen. Returns what runs its command (having recorded it as recent), or an
    // empty function when the line names none, and then nothing happens. Otherwise the grid gets
    // the focus, the box closes, then the returned function runs.
    std::function<std::function<void()>(const QString& line)> OnChoose;
    // How much of the list area's top the mode buttons take (the box never covers them).
    std::function<int()> ReservedWidth;

    // Gives the box the focus, which opens it (the palette button, Ctrl+P).
    void Open();
    bool IsOpen() const;
    // Lists the lines for the current text, the first one selected.
    void Fill();
    // Runs the selected line (Enter, double click).
    void RunSelected();
    // Back to the small closed box: text cleared, list hidden, palette button shown.
    void Reset();

    QToolButton* btnCommandPalette = nullptr;
    QLineEdit* edtCommandPalette = nullptr;
    QListWidget* lstCommandPalette = nullptr;
    QTimer* CommandPaletteExitTimer = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The open list hangs under the box: it follows the box wherever the layout moves it.
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // At rest: at least the design width, and wide enough for the whole placeholder.
    int closedWidth() const;
    void entered();
    void placeList();
    void exitTimerFired();
    // Moves the list's selection by delta rows, staying within the list.
    void moveSelection(int delta);

    QWidget& listParent_;
    QWidget& focusAfter_;
    bool placing_ = false;
};

} // namespace nmw
