// The main window's side panels around the item list: the sides with their button bars, the
// folder panel and the preview panel that the window owns, and the timer that shows the grid's
// current item in the panels that are open.

#include "ui/main/main_window.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QItemSelectionModel>
#include <QPalette>
#include <QSplitter>
#include <QTableView>
#include <QTimer>

#include "app/config.h"
#include "ui/gui_helper.h"
#include "ui/main/command_palette_box.h"
#include "ui/main/items_list_helper.h"
#include "ui/main/side_panels.h"
#include "ui/panels/folder_panel.h"
#include "ui/panels/item_preview.h"

namespace nmw {

void TNmwrMain::buildSidePanels(QWidget& central, QBoxLayout& layout, QWidget* methods,
                                QWidget* list)
{
    SidePanels = new TSidePanels(*this, *splitter, *list, methods);
    pnlLeft = SidePanels->pnlLeft;
    pnlRight = SidePanels->pnlRight;
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    SidePanels->pnlLeftButtons->setParent(&central);
    SidePanels->pnlRightButtons->setParent(&central);
    row->addWidget(SidePanels->pnlLeftButtons);
    row->addWidget(splitter, 1);
    row->addWidget(SidePanels->pnlRightButtons);
    layout.addLayout(row, 1);

    FolderPanel = new TFolderPanel;
    FolderPanel->OnAddPaths = [this](const std::vector<std::string>& files,
                                     const std::vector<std::string>& folders) {
        AddPaths(files, folders);
    };
    SidePanels->SetPanelContent(TSidePanel::Folders, FolderPanel);
    ItemPreview = new TfrmItemPreview;
    SidePanels->SetPanelContent(TSidePanel::Preview, ItemPreview);

    FileInfoTimer = new QTimer(this);
    FileInfoTimer->setObjectName(QStringLiteral("FileInfoTimer"));
    FileInfoTimer->setSingleShot(true);
    FileInfoTimer->setInterval(kFileInfoDelayMs);
    connect(FileInfoTimer, &QTimer::timeout, this, [this] { FileInfoTimerTimer(); });
    connect(lstItems->selectionModel(), &QItemSelectionModel::currentChanged, FileInfoTimer,
            qOverload<>(&QTimer::start));
    // The list's items may go and come (clear, remove, reorder): the panels follow.
    connect(GridModel, &QAbstractItemModel::modelReset, FileInfoTimer,
            qOverload<>(&QTimer::start));
    connect(SidePanels, &TSidePanels::SideToggled, this, [this] {
        // Opening or closing a side shares the window's width out anew and leaves the window
        // as it is: a side that needs more than the window has makes the other one give way.
        const QSize kept = size();
        const auto keep = [this, kept](bool settled) {
            fitMinimumSize(kept, settled);
            if (!isMaximized() && !isFullScreen() && size() != kept)
                resize(kept.expandedTo(minimumSize()));
        };
        keep(false);
        QTimer::singleShot(0, this, [keep] { keep(true); });
    });
    connect(SidePanels, &TSidePanels::PanelShown, this, [this](TSidePanel panel) {
        if (panel == TSidePanel::Details || panel == TSidePanel::Preview)
            FileInfoTimerTimer();
    });

    actCommandPalette = new QAction(this);
    actCommandPalette->setObjectName(QStringLiteral("actCommandPalette"));
    actCommandPalette->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    actCommandPalette->setShortcutContext(Qt::WindowShortcut);
    addAction(actCommandPalette);
    connect(actCommandPalette, &QAction::triggered, this, [this] { ShowCommandPalette(); });
}

TRenInfo* TNmwrMain::SelectedItem() const
{
    const QModelIndex current = lstItems->currentIndex();
    if (!current.isValid() || CurrentList == nullptr || current.row() < 0 ||
        static_cast<std::size_t>(current.row()) >= CurrentList->Count())
        return nullptr;
    return &(*CurrentList)[static_cast<std::size_t>(current.row())];
}

void TNmwrMain::FileInfoTimerTimer()
{
    FileInfoTimer->stop();
    TRenInfo* item = SelectedItem();
    if (SidePanels->IsPanelShown(TSidePanel::Details) && OnShowItemDetails)
        OnShowItemDetails(item);
    if (SidePanels->IsPanelShown(TSidePanel::Preview))
        ItemPreview->SetItem(item);
}

void TNmwrMain::ApplyPanelLocations()
{
    SidePanels->ApplyPanelLocations();
}

void TNmwrMain::SetFolderPanelPath(const std::string& path)
{
    FolderPanel->SetFolderPanelPath(path);
}

void TNmwrMain::ApplyTheme()
{
    // Stripes a small fixed step from the rows' own colour, towards the middle: lighter on a
    // dark theme, darker on a light one.
    constexpr int kStripeStep = 10;
    const bool stripes = Config().mainListStripes;
    lstItems->setAlternatingRowColors(stripes);
    // The application's colours: the grid's own palette follows them only once it is polished.
    const QColor base = QApplication::palette().color(QPalette::Base);
    QPalette palette = lstItems->palette();
    const int step = TAppGuiHelper::Theme().IsDarkTheme ? kStripeStep : -kStripeStep;
    const auto shade = [step](int channel) { return std::clamp(channel + step, 0, 255); };
    palette.setColor(QPalette::AlternateBase,
                     stripes ? QColor(shade(base.red()), shade(base.green()), shade(base.blue()))
                             : base);
    lstItems->setPalette(palette);
    ApplyNoticeBarColors();
}

void TNmwrMain::restorePanelState()
{
    SidePanels->RestoreWidths();
    FolderPanel->LoadSettings();
}

void TNmwrMain::storePanelState()
{
    SidePanels->StoreWidths();
    FolderPanel->StoreSettings();
}

} // namespace nmw
