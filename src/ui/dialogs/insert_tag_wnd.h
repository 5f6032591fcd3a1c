#pragma once

// The "Text field value" dialog: a larger editor for one value of a method field, either a small
// number or a pattern with tags (the tag picker, saved patterns, live checks, and a grid that
// takes the tag under the caret apart and writes changes back), and the grid as a frame of its
// own (TTagConfigFrame).

#include <string>
#include <vector>

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include "tags/tag_editing.h"

class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableWidget;
class QTabWidget;
class QTimer;
class QToolButton;

namespace nmw {

class TInsertTag;

class TTagConfigFrame : public QWidget
{
    Q_OBJECT

public:
    explicit TTagConfigFrame(QWidget* parent = nullptr);

    // Shows a tag in the grid; a text that is not exactly one tag leaves it empty.
    void SetTag(const std::string& text);
    // The tag text the grid stands for; rebuilt after every edit.
    std::string TagText;
    const std::vector<TTagConfigRow>& Rows() const { return rows_; }

    // What the menus do, by grid row (0-based, without the title row).
    void AddFallback(bool tag);
    void AddModifier(const std::string& keyword);
    void DeleteModifier(int row);
    void DeleteFallback(int row);
    // Sets a value as if typed into the grid.
    void SetValue(int row, const QString& value);

    QTableWidget* lstTagConfig = nullptr;
    QWidget* pnlBottom = nullptr;
    QToolButton* btnAddModifier = nullptr;
    QToolButton* btnAddFallback = nullptr;
    QMenu* pmAddModifier = nullptr;
    QMenu* pmAddFallback = nullptr;
    QMenu* pmTagConfig = nullptr;
    QAction* mniDeleteModifier = nullptr;
    QAction* mniDeleteFallback = nullptr;

Q_SIGNALS:
    // After every rebuild of TagText.
    void changed();

private:
    void FillGrid();
    void Rebuild();

    std::vector<TTagConfigRow> rows_;
    bool filling_ = false;
};

class TInsertTagWnd : public QDialog
{
    Q_OBJECT

public:
    explicit TInsertTagWnd(QWidget* parent = nullptr);

    // Edits the text of `edit` (its change handler fires on OK). allowNumeric offers the numeric
    // choice; regexCheckBox is the caller's "regular expressions" switch, mirrored here. True
    // for OK.
    bool EditField(QLineEdit* edit, bool allowNumeric, QCheckBox* regexCheckBox);
    // Shows the dialog modally for TargetEdit or TargetEditor as set; on OK stores the saved
    // patterns and writes the value back. True for OK.
    bool ShowModal();

    QPointer<QLineEdit> TargetEdit;
    // A code editor (a widget with setText/text, e.g. QsciScintilla or QPlainTextEdit).
    QPointer<QWidget> TargetEditor;
    bool AllowNumeric = false;
    QPointer<QCheckBox> RegexCheckBox;
    bool HasRegexBox = false;

    // The tag under the caret: 1-based byte position and length in edtPattern, and its text.
    std::size_t TagStart = 0;
    std::size_t TagLength = 0;
    std::string CurrentTag;

    // The value the dialog gives on OK.
    QString Value() const;
    // What the click and key handlers of the pattern edit do.
    void UpdateCurrentTag();
    void FindTagAt(std::size_t caretBytes);
    void TagConfigGridChanged();
    void ValidationTimerTimer();
    void btnAddClick();

    QRadioButton* rbNumericValue = nullptr;
    QWidget* pnlNumericValue = nullptr;
    QSpinBox* edtNumericValue = nullptr;
    QRadioButton* rbPattern = nullptr;
    QWidget* pnlPattern = nullptr;
    QLineEdit* edtPattern = nullptr;
    QWidget* pnlRegex = nullptr;
    QCheckBox* chkUseRegularExpressions = nullptr;
    QLabel* lblRegexHelp = nullptr;
    QTabWidget* pcPatterns = nullptr;
    QLabel* lblTags = nullptr;
    QWidget* pnlTags = nullptr;
    QLabel* lblTagConfig = nullptr;
    QWidget* pnlTagConfig = nullptr;
    QPushButton* btnAdd = nullptr;
    QListWidget* lstPatterns = nullptr;
    QMenu* PopupSavedPatterns = nullptr;
    QAction* mniSavedPatternsRemove = nullptr;
    QLabel* lblStatus = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QTimer* ValidationTimer = nullptr;
    TInsertTag* TagPicker = nullptr;
    TTagConfigFrame* TagConfig = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void done(int result) override;

private:
    void FormShow();
    void RadioChange();
    void RestartValidation();
    void Commit();
};

} // namespace nmw
