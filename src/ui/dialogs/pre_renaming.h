#pragma once

// The summary shown before a real batch: what will run, on how many items, and the result counts
// of the last preview. It refuses to start without items, or without methods in rename mode.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <QDialog>

#include "app/value_format.h"
#include "items/ren_info.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace nmw {

struct TPreRenamingInput
{
    int activeMethods = 0;
    int methodCount = 0;
    int checkedItems = 0;
    int itemCount = 0;
    TBatchMode batchMode = TBatchMode::rename;
    std::string batchModeLabel;
    std::string outputFolderLabel;
    std::string outputFolder;
    std::array<std::int32_t, kStatusCount> resultCounters{};
};

// The summary rows (caption, value); an empty caption and value make the blank row.
std::vector<std::pair<std::string, std::string>> PreRenamingRows(const TPreRenamingInput& input);

class TPreRenaming : public QDialog
{
    Q_OBJECT

public:
    TPreRenaming(QWidget* parent, TPreRenamingInput input);

    QLabel* lblMessage = nullptr;
    QTreeWidget* ListView1 = nullptr;
    QPushButton* btnStart = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void start();

    TPreRenamingInput input_;
};

} // namespace nmw
