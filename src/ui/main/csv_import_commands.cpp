// The main window's CSV imports: "Files from CSV" adds the files a CSV file names and a List
// method with their new names; "Data from CSV" gives each item a row of values for <Csv:X>.

#include "ui/main/main_window.h"

#include <filesystem>

#include <QMenu>
#include <QToolButton>

#include "app/config.h"
#include "items/batch_list.h"
#include "items/csv_import.h"
#include "methods/list.h"
#include "ui/dialogs/csv_import.h"
#include "ui/gui_helper.h"

namespace nmw {

void TNmwrMain::buildImportMenu(QToolButton* button)
{
    auto* menu = new QMenu(button);
    menu->setObjectName(QStringLiteral("PopupImport"));
    QAction* files = menu->addAction(QStringLiteral("Files from CSV"));
    files->setObjectName(QStringLiteral("mniImportFilesCSVFile"));
    QAction* data = menu->addAction(QStringLiteral("Data from CSV"));
    data->setObjectName(QStringLiteral("mniImportCsvData"));
    connect(files, &QAction::triggered, this, [this] { ImportFilesFromCsv(); });
    connect(data, &QAction::triggered, this, [this] { ImportCsvData(); });
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
}

void TNmwrMain::ImportFilesFromCsv()
{
    // Items already in the list keep their place; each new name goes to the item of its own
    // path (CsvNewNamesForItems), so none takes a name meant for another.
    TfrmCSVImport dialog(this);
    dialog.ImportFolders = !FileMode;
    if (ExecDialog(dialog) != QDialog::Accepted)
        return;
    std::vector<std::string> originals = dialog.GetOriginalNames();
    std::vector<std::string> newNames = dialog.GetNewNames();
    for (std::size_t i = originals.size(); i-- > 0;) {
        std::error_code ec;
        const bool exists = FileMode ? std::filesystem::is_regular_file(originals[i], ec)
                                     : std::filesystem::is_directory(originals[i], ec);
        if (!exists) {
            originals.erase(originals.begin() + static_cast<std::ptrdiff_t>(i));
            newNames.erase(newNames.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    if (originals.empty())
        return;
    if (FileMode)
        AddItems(originals, 0);
    else
        AddFoldersAsItems(originals, true, false);
    TBatchMethodList method;
    std::size_t matched = 0;
    method.NewNames = CsvNewNamesForItems(*CurrentList, originals, newNames,
                                          FileMode && Config().renamePairrename, &matched);
    // Nothing was added (the limit, a cancel): a List method would only give the items already
    // there empty names.
    if (matched == 0)
        return;
    method.ApplyTo = TApplyTo::nameandextension;
    const nlohmann::ordered_json settings = method.SaveToJson();
    AddNewMethod(method.MethodName(), true, &settings);
    RestartPreviewTimer();
}

void TNmwrMain::ImportCsvData()
{
    TfrmCSVImportData dialog(this, CurrentList);
    if (ExecDialog(dialog) == QDialog::Accepted)
        RefreshItemFacts();
}

} // namespace nmw
