#pragma once

// The two bars above the item grid: "Last result" after a real batch (totals, links that put
// items back into the list, undo, the batch's errors) and the existing-targets bar after a
// preview whose checked items would land on files that already exist.

#include <functional>
#include <string>
#include <vector>

#include <QLabel>
#include <QWidget>

#include "ui/frames/insert_tag.h"

class QToolButton;

namespace nmw {

class TBatchList;
class TNmwrMain;

// A label that looks and works like a link: hand cursor, underlined, clicked() on release; a Tab
// stop that Return or Space clicks, as the tag picker's links.
class TLinkLabel : public TTagLink
{
    Q_OBJECT

public:
    TLinkLabel(const QString& text, QWidget* parent);
    // One line when there is room; the text wraps only when the bar is narrower.
    QSize sizeHint() const override;
};

class TBatchResultFrame : public QWidget
{
    Q_OBJECT

public:
    TBatchResultFrame(QWidget* parent, TNmwrMain* main, std::vector<std::string> successful,
                      std::vector<std::string> errors, std::vector<std::string> all,
                      std::vector<std::string> unchanged);

    const std::vector<std::string> SuccessfulItems;
    const std::vector<std::string> ErrorItems;
    const std::vector<std::string> AllItems;
    const std::vector<std::string> UnchangedItems;

    void btnUndoBatchClick();
    void btnShowErrorsClick();

    QToolButton* btnClose = nullptr;
    QLabel* lblLastResult = nullptr;
    QLabel* lblTotalFiles = nullptr;
    QLabel* lblTotalNumber = nullptr;
    QLabel* lblErrorsFound = nullptr;
    QLabel* lblNumberErrors = nullptr;
    TLinkLabel* linkAddAll = nullptr;
    TLinkLabel* btnUndoBatch = nullptr;
    TLinkLabel* linkAddSuccessfulItems = nullptr;
    TLinkLabel* linkAddErrors = nullptr;
    TLinkLabel* btnShowErrors = nullptr;
    TLinkLabel* linkAddUnchangedItems = nullptr;

private:
    TNmwrMain* main_;
};

// The new full names of the checked items whose target already exists (status 105), each once.
std::vector<std::string> ExistingTargets(const TBatchList& items);

class TErrorsFrame : public QWidget
{
    Q_OBJECT

public:
    TErrorsFrame(QWidget* parent, TNmwrMain* main);

    // The target-files tool (1 move to a folder, 2 recycle bin, 3 rename) on the existing
    // targets; true when it ran. Unset: the three links are hidden.
    static std::function<bool(TNmwrMain& main, int action, const std::vector<std::string>& paths)>&
    TargetFilesAction();
    bool RunTargetFileAction(int action);

    QLabel* lblExistingFilesDescription = nullptr;
    QLabel* lblApplyActionToExistingTargets = nullptr;
    TLinkLabel* linkMoveToFolder = nullptr;
    TLinkLabel* linkMoveToRecycleBin = nullptr;
    TLinkLabel* linkRenameFiles = nullptr;
    TLinkLabel* linkNameCollisionRule = nullptr;
    TLinkLabel* linkRefresh = nullptr;

private:
    TNmwrMain* main_;
};

} // namespace nmw
