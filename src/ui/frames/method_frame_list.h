#pragma once

// The frames of the two list methods: List (one new name per line, with loading, saving and
// filling the lines from the item list) and List Replace (a grid of replace / replace-with pairs
// with row commands and an import from CSV). Both open a copy of their method in a larger window,
// where they also offer a find bar.

#include <functional>
#include <string>
#include <vector>

#include "methods/list.h"
#include "methods/list_replace.h"
#include "ui/frames/method_frame_common.h"
#include "ui/qsci.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableWidget;
class QTimer;

namespace nmw {

class TBatchList;

// The find bar of a frame's window copy: an edit and "Find". Enter finds, Escape hides the bar.
class TFrameFindBar : public QWidget
{
    Q_OBJECT

public:
    explicit TFrameFindBar(QWidget* parent);

    // Shows or hides the bar; a shown bar takes the focus into its edit.
    void Toggle();

    QLineEdit* edtFind = nullptr;
    QPushButton* btnFindNext = nullptr;

Q_SIGNALS:
    void findRequested();
    // After Escape hid the bar: the frame gives the focus back to its editor.
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

class TMethodFrameList : public TMethodFrameOf<TMethodFrameList, TBatchMethodList>
{
    Q_OBJECT

public:
    explicit TMethodFrameList(QWidget* parent);
    std::string SummaryText() const override;
    void UpdateAfterBatch() override;

    // Loads a text file's lines, each cut to its file-name part.
    void LoadList(const std::string& path);
    void SaveList(const std::string& path) const;
    // One line per item of the current list: its name reduced by the apply-to setting.
    void PopulateList();
    // The text of the editor, lines separated by LF.
    QString EditorText() const;

    // The window copy: no window button, and the find bar on Ctrl+F.
    void SetInWindow(bool inWindow);
    bool InWindow = false;
    // Edits a copy of the method in the larger window; OK takes the copy over. True for OK.
    bool ShowInWindow();
    // Searches the editor for the find text from the caret on, ignoring case. True when found.
    bool FindNext();

    // The main window's current item list (set once by the window).
    static inline std::function<TBatchList*()> CurrentItems;

    QPushButton* btnLoad = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnPopulate = nullptr;
    QToolButton* btnWindow = nullptr;
    TFrameFindBar* pnlFind = nullptr;
    QsciScintilla* NewNames = nullptr;
    QAction* mniFind = nullptr;
    QLabel* pnlMsg = nullptr;

protected:
    void readMethod() override;
    void writeMethod() override;
};

class TMethodFrameListReplace
    : public TMethodFrameOf<TMethodFrameListReplace, TBatchMethodListReplace>
{
    Q_OBJECT

public:
    explicit TMethodFrameListReplace(QWidget* parent);
    std::string SummaryText() const override;

    void SetInWindow(bool inWindow);
    bool InWindow = false;
    bool ShowInWindow();

    // The row commands; rows are 0-based data rows of the grid.
    void AddRow();
    void RemoveRow();
    void ClearRows();
    // Moves the current row to `to`; nothing for a row outside the grid or the current one.
    void MoveRow(int to);
    // Appends CSV rows: key and value into the last row when it is empty, else into a new row.
    void AddRows(const std::vector<std::vector<std::string>>& rows);
    // Opens the CSV import dialog and adds its rows on OK.
    void AddFromCsv();
    // The next cell after the current one (row by row, Replace before Replace with) holding the
    // find text, ignoring case, becomes current; no wrap. True when found.
    bool FindNext();
    // Runs a pending grid update now (the window copy's OK must not lose the last 300 ms).
    void FlushGrid();

    // The pairs of the grid, one per row, line breaks taken out of the cells.
    std::vector<std::pair<std::string, std::string>> GridPairs() const;

    TFrameFindBar* pnlFind = nullptr;
    QTableWidget* edtReplaceValues = nullptr;
    QMenu* pmReplaceValues = nullptr;
    QAction* mniRemoveRow = nullptr;
    QAction* mniClear = nullptr;
    QAction* mniAddCSV = nullptr;
    QAction* mniFind = nullptr;
    QCheckBox* chkRegularExpressions = nullptr;
    QCheckBox* chkCaseSensitive = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnRemove = nullptr;
    QToolButton* btnWindow = nullptr;
    QWidget* pnlMoveControls = nullptr;
    QToolButton* mniListTop = nullptr;
    QToolButton* mniListUp = nullptr;
    QToolButton* mniListDown = nullptr;
    QToolButton* mniListBottom = nullptr;
    QTimer* ValuesTimer = nullptr;

protected:
    void readMethod() override;
    void writeMethod() override;

private:
    void gridChanged();
    // Appends an empty row unless the last one is empty already; true when a row was added.
    bool appendRowAtEnd();
};

} // namespace nmw
