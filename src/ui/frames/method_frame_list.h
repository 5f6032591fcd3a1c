#pragma once

// The List method's frame: one new name per line, with loading, saving and filling the lines
// from the item list.

#include <functional>

#include "methods/list.h"
#include "ui/frames/method_frame_common.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace nmw {

class TBatchList;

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

    // The main window's current item list (set once by the window).
    static inline std::function<TBatchList*()> CurrentItems;

    QPushButton* btnLoad = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnPopulate = nullptr;
    QPlainTextEdit* NewNames = nullptr;
    QLabel* pnlMsg = nullptr;

protected:
    void readMethod() override;
    void writeMethod() override;
};

} // namespace nmw
