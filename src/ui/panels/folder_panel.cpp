/*
 * Shows a folder tree with a path box above it and a list of favourites below it, and passes the
 * selected files and folders to its owner through OnAddPaths. A typed path, a clicked favourite
 * and the stored folder go through SetFolderPanelPath, which moves the tree's current row; the
 * selection signals then write the resulting folder back into the path box. Favourites live in
 * Config().favFolders and the list is rebuilt from it after an edit, so a list row must equal the
 * vector index. The constructor applies no stored settings: LoadSettings does so afterwards, and
 * StoreSettings writes back what the widgets hold.
 */
#include "ui/panels/folder_panel.h"

#include <algorithm>
#include <set>

#include <QDialog>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "app/config.h"
#include "app/path_parts.h"
#include "app/platform/file_store.h"
#include "app/platform/qt_text.h"
#include "app/resource_strings.h"
#include "ui/gui_helper.h"
#include "ui/panel_divider.h"

namespace nmw {

namespace {

// How far above a missing folder the panel looks for one that exists.
constexpr int kMaxFolderLevelsUp = 9;

// The folder part of a path with its trailing "/" ("" when there is none).
std::string folderPart(std::string_view path)
{
    // "/data/pic.png" has its last slash at 5, so the first 6 characters, "/data/", are returned;
    // "pic.png" gives "".
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

// The folder a tree path stands for: a folder itself, a file its folder.
std::string folderOf(const std::string& path)
{
    // Whatever is not an existing folder counts as a file, so a path that has vanished since the
    // tree read it also yields its parent.
    if (path.empty() || folderExists(path))
        return path;
    return std::string(pathWithoutTrailingSlashes(folderPart(path)));
}

// The bar must already have a layout, because the button is added through bar->layout(). The
// caption is also the tool tip, so a button that shows just its icon can still be identified.
QToolButton* toolButton(QWidget* bar, const char* name, const QString& caption, const char* icon,
                        bool checkable = false)
{
    auto* button = new QToolButton(bar);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(caption);
    button->setToolTip(caption);
    button->setCheckable(checkable);
    button->setAutoRaise(true);
    TAppGuiHelper::SetButtonGlyph(*button, icon);
    bar->layout()->addWidget(button);
    return button;
}

} // namespace

// Climbs from the path towards the root until a folder exists. With "/a" existing and "/a/b/c"
// given, it tries "/a/b/c", "/a/b/" and "/a/", then returns "/a". The result is empty when nothing
// was found within the limit.
std::string NearestExistingFolder(std::string path)
{
    for (int level = 0; level < kMaxFolderLevelsUp && !path.empty() && !folderExists(path);
         ++level) {
        std::string parent = folderPart(pathWithoutTrailingSlashes(path));
        // A parent equal to the path means there is nothing higher to try, so the climb ends here
        // instead of repeating the same test.
        if (parent == path)
            return {};
        path = std::move(parent);
    }
    // The loop may also end on its count, with the ninth parent not yet tested, so existence is
    // checked once more. The candidates are thus the given path and up to nine parents.
    if (path.empty() || !folderExists(path))
        return {};
    return std::string(pathWithoutTrailingSlashes(path));
}

// Builds the widgets and menus first and connects them at the end. The objects are created with
// this panel or one of its children as Qt parent, which deletes them, so the member pointers own
// nothing.
TFolderPanel::TFolderPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pnlFolderPanelClient"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("pnlFolderPanelToolbar"));
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->setSpacing(1);
    btnFolderPanelAddSelected = toolButton(bar, "btnFolderPanelAddSelected",
                                           QStringLiteral("Add selected"), "list-add");
    btnFolderPanelRefresh =
        toolButton(bar, "btnFolderPanelRefresh", QStringLiteral("Refresh"), "view-refresh");
    btnFolderPanelShowFiles = toolButton(bar, "btnFolderPanelShowFiles",
                                         QStringLiteral("Show files"), "text-x-generic", true);
    btnFolderPanelShowFav = toolButton(bar, "btnFolderPanelShowFav", QStringLiteral("Favorites"),
                                       "user-bookmarks", true);
    // The bar is narrow: the refresh button needs no caption beside its icon.
    btnFolderPanelRefresh->setToolButtonStyle(Qt::ToolButtonIconOnly);
    barLayout->addStretch(1);
    layout->addWidget(bar);

    edtFolderPanelPath = new QLineEdit(this);
    edtFolderPanelPath->setObjectName(QStringLiteral("edtFolderPanelPath"));
    // Lets eventFilter see the Enter key before the line edit handles it.
    edtFolderPanelPath->installEventFilter(this);
    layout->addWidget(edtFolderPanelPath);

    splitterFolderPanel = new TDividerSplitter(Qt::Vertical, this);
    splitterFolderPanel->setObjectName(QStringLiteral("splitterFolderPanel"));
    // Dragging the divider cannot squeeze the tree or the favourites down to nothing; the
    // favourites are hidden through their button instead.
    splitterFolderPanel->setChildrenCollapsible(false);
    FolderModel = new QFileSystemModel(this);
    FolderModel->setObjectName(QStringLiteral("FolderModel"));
    // Folders without files, the same base filter that mniFolderPanelShowFilesClick starts from;
    // the two should stay in step.
    FolderModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    FolderModel->setRootPath(QStringLiteral("/"));
    treeAddFolder = new QTreeView(splitterFolderPanel);
    treeAddFolder->setObjectName(QStringLiteral("treeAddFolder"));
    treeAddFolder->setModel(FolderModel);
    treeAddFolder->setSelectionMode(QAbstractItemView::ExtendedSelection);
    treeAddFolder->setHeaderHidden(true);
    // Column 0 holds the name; the model's further columns, such as size and date, are hidden.
    for (int column = 1; column < FolderModel->columnCount(); ++column)
        treeAddFolder->hideColumn(column);
    treeAddFolder->setContextMenuPolicy(Qt::CustomContextMenu);

    pnlFolderPanelFav = new QWidget(splitterFolderPanel);
    pnlFolderPanelFav->setObjectName(QStringLiteral("pnlFolderPanelFav"));
    auto* favLayout = new QVBoxLayout(pnlFolderPanelFav);
    favLayout->setContentsMargins(0, 0, 0, 0);
    favLayout->setSpacing(1);
    auto* favTitle = new QLabel(QStringLiteral("Favorites"), pnlFolderPanelFav);
    favTitle->setObjectName(QStringLiteral("lblFolderPanelFav"));
    favLayout->addWidget(favTitle);
    lstFolderPanelFav = new QListWidget(pnlFolderPanelFav);
    lstFolderPanelFav->setObjectName(QStringLiteral("lstFolderPanelFav"));
    // Dragging reorders rows within this list. The rowsMoved handler below carries the new order
    // into the configuration.
    lstFolderPanelFav->setDragDropMode(QAbstractItemView::InternalMove);
    lstFolderPanelFav->setDefaultDropAction(Qt::MoveAction);
    lstFolderPanelFav->setContextMenuPolicy(Qt::CustomContextMenu);
    favLayout->addWidget(lstFolderPanelFav, 1);
    // The order of these two calls fixes the splitter indexes: the tree is 0 and the favourites
    // are 1. The stretch factors here and setSizes in LoadSettings rely on it.
    splitterFolderPanel->addWidget(treeAddFolder);
    splitterFolderPanel->addWidget(pnlFolderPanelFav);
    // Extra height goes to the tree, while the favourites keep theirs when the panel is resized.
    splitterFolderPanel->setStretchFactor(0, 1);
    splitterFolderPanel->setStretchFactor(1, 0);
    layout->addWidget(splitterFolderPanel, 1);

    pmFolderPanel = new QMenu(this);
    pmFolderPanel->setObjectName(QStringLiteral("pmFolderPanel"));
    mniFolderPanelAddSelected = pmFolderPanel->addAction(QStringLiteral("Add selected"));
    mniFolderPanelAddSelected->setObjectName(QStringLiteral("mniFolderPanelAddSelected"));
    pmFolderPanel->addSeparator();
    mniFolderPanelAddFav = pmFolderPanel->addAction(QStringLiteral("Add to favorites..."));
    mniFolderPanelAddFav->setObjectName(QStringLiteral("mniFolderPanelAddFav"));
    mniFolderPanelRemoveFav = pmFolderPanel->addAction(QStringLiteral("Remove from favorites"));
    mniFolderPanelRemoveFav->setObjectName(QStringLiteral("mniFolderPanelRemoveFav"));
    pmFolderPanel->addSeparator();
    mniFolderPanelRefresh = pmFolderPanel->addAction(QStringLiteral("Refresh"));
    mniFolderPanelRefresh->setObjectName(QStringLiteral("mniFolderPanelRefresh"));
    PopupFolderPanelFav = new QMenu(this);
    PopupFolderPanelFav->setObjectName(QStringLiteral("PopupFolderPanelFav"));
    mniFolderPanelChangeName = PopupFolderPanelFav->addAction(QStringLiteral("Change name..."));
    mniFolderPanelChangeName->setObjectName(QStringLiteral("mniFolderPanelChangeName"));
    mniFolderPanelRemoveFav2 =
        PopupFolderPanelFav->addAction(QStringLiteral("Remove from favorites"));
    mniFolderPanelRemoveFav2->setObjectName(QStringLiteral("mniFolderPanelRemoveFav2"));

    connect(btnFolderPanelAddSelected, &QToolButton::clicked, this,
            [this] { mniFolderPanelAddSelectedClick(); });
    connect(mniFolderPanelAddSelected, &QAction::triggered, this,
            [this] { mniFolderPanelAddSelectedClick(); });
    connect(btnFolderPanelRefresh, &QToolButton::clicked, this,
            [this] { mniFolderPanelRefreshClick(); });
    connect(mniFolderPanelRefresh, &QAction::triggered, this,
            [this] { mniFolderPanelRefreshClick(); });
    connect(btnFolderPanelShowFiles, &QToolButton::clicked, this,
            [this] { mniFolderPanelShowFilesClick(); });
    connect(btnFolderPanelShowFav, &QToolButton::clicked, this,
            [this] { mniFolderPanelShowFavClick(); });
    connect(mniFolderPanelAddFav, &QAction::triggered, this,
            [this] { mniFolderPanelAddFavClick(); });
    connect(mniFolderPanelRemoveFav, &QAction::triggered, this,
            [this] { mniFolderPanelRemoveFavClick(); });
    connect(mniFolderPanelChangeName, &QAction::triggered, this,
            [this] { mniFolderPanelChangeNameClick(); });
    connect(mniFolderPanelRemoveFav2, &QAction::triggered, this,
            [this] { mniFolderPanelRemoveFav2Click(); });
    // The entries depend on the current row, so they are updated just before the menu opens. The
    // position arrives in viewport coordinates, hence the mapping through the viewport.
    connect(treeAddFolder, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        pmFolderPanelPopup();
        pmFolderPanel->popup(treeAddFolder->viewport()->mapToGlobal(at));
    });
    connect(lstFolderPanelFav, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) {
                PopupFolderPanelFavPopup();
                PopupFolderPanelFav->popup(lstFolderPanelFav->viewport()->mapToGlobal(at));
            });
    // The selection model belongs to the model set above: setModel replaces it, so these
    // connections must come after that call and would have to be made again after another one.
    connect(treeAddFolder->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { treeSelectionChanged(); });
    connect(treeAddFolder->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                // Once the current row moves to something other than the target, the pending
                // target is dropped; otherwise folders loaded later would pull the view back to
                // the old place.
                if (!scrollTarget_.isEmpty() && FolderModel->filePath(current) != scrollTarget_)
                    scrollTarget_.clear();
                treeSelectionChanged();
            });
    scrollTimer_ = new QTimer(this);
    // Starting a running timer restarts it, so a burst of model signals ends in one scroll after
    // the pending events.
    scrollTimer_->setSingleShot(true);
    scrollTimer_->setInterval(0);
    connect(scrollTimer_, &QTimer::timeout, this, [this] {
        if (scrollTarget_.isEmpty())
            return;
        // The index is looked up afresh from the path, since rows may have moved. The target is
        // kept after scrolling, because further folders may still load above it and shift the row
        // again.
        const QModelIndex index = FolderModel->index(scrollTarget_);
        if (index.isValid() && treeAddFolder->currentIndex() == index)
            treeAddFolder->scrollTo(index);
    });
    // Every folder the model reads or sorts may move the row: it is scrolled to once the
    // events of that change are through.
    const auto scrollLater = [this] {
        if (!scrollTarget_.isEmpty())
            scrollTimer_->start();
    };
    connect(FolderModel, &QAbstractItemModel::layoutChanged, scrollTimer_, scrollLater);
    connect(FolderModel, &QAbstractItemModel::rowsInserted, scrollTimer_, scrollLater);
    connect(FolderModel, &QFileSystemModel::directoryLoaded, scrollTimer_, scrollLater);
    connect(lstFolderPanelFav, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { lstFolderPanelFavClick(lstFolderPanelFav->row(item)); });
    // A drop inside the list moves the item; the favourites follow the list's new order.
    connect(lstFolderPanelFav->model(), &QAbstractItemModel::rowsMoved, this, [this] {
        // The whole vector is rebuilt from the items: the text is the name and Qt::UserRole holds
        // the path, as LoadFavourites puts them there. Data kept elsewhere would be lost on a
        // drop.
        std::vector<TFavFolder> ordered;
        for (int row = 0; row < lstFolderPanelFav->count(); ++row) {
            const QListWidgetItem* item = lstFolderPanelFav->item(row);
            ordered.push_back(
                {fromQString(item->text()), fromQString(item->data(Qt::UserRole).toString())});
        }
        Config().favFolders = std::move(ordered);
    });
}

void TFolderPanel::LoadSettings()
{
    // The button must be set first, because the handler reads its state to build the filter.
    // setChecked does not emit clicked, so the handler is called directly.
    btnFolderPanelShowFiles->setChecked(Config().mainFolderpanelShowfiles);
    mniFolderPanelShowFilesClick();
    // Calls the setter and not the click handler, which would flip the stored value.
    setFavouritesShown(Config().mainFolderpanelFavShow);
    const int favHeight = TAppGuiHelper::ScaleToScreen(Config().mainFolderpanelFavHeight);
    // The tree gets what the favourites leave, but at least 100: a height of 500 with 150 for the
    // favourites gives 350, a height of 200 gives 100 instead of 50.
    splitterFolderPanel->setSizes({std::max(100, height() - favHeight), favHeight});
    LoadFavourites();
    if (!Config().mainFolderpanelPath.empty())
        SetFolderPanelPath(Config().mainFolderpanelPath);
}

void TFolderPanel::StoreSettings() const
{
    Config().mainFolderpanelShowfiles = btnFolderPanelShowFiles->isChecked();
    Config().mainFolderpanelPath = SelectedFolder();
    // A hidden list has no useful height, so the stored one is kept. isVisible is also false while
    // the window itself is hidden, so the height is taken over only if this runs before the window
    // goes. The scaling reverses the one in LoadSettings.
    if (pnlFolderPanelFav->isVisible() && pnlFolderPanelFav->height() > 0)
        Config().mainFolderpanelFavHeight =
            TAppGuiHelper::ScaleFromScreen(pnlFolderPanelFav->height());
}

std::vector<std::string> TFolderPanel::selectedPaths() const
{
    std::vector<std::string> paths;
    // selectedRows gives one index for a row, not one for each column, so a path is not repeated.
    for (const QModelIndex& index : treeAddFolder->selectionModel()->selectedRows())
        paths.push_back(fromQString(FolderModel->filePath(index)));
    return paths;
}

// The current row counts first, but just while it is selected: clearSelection leaves the current
// index in place, and a cleared tree must report no folder. Otherwise the first selected row is
// used, and with none the result is empty.
std::string TFolderPanel::SelectedFolder() const
{
    const QModelIndex current = treeAddFolder->currentIndex();
    if (current.isValid() && treeAddFolder->selectionModel()->isSelected(current))
        return folderOf(fromQString(FolderModel->filePath(current)));
    const std::vector<std::string> paths = selectedPaths();
    return paths.empty() ? std::string() : folderOf(paths.front());
}

// Makes the folder, or its nearest existing parent, the current and sole selected row. If no
// folder is found, the tree is left as it was.
void TFolderPanel::SetFolderPanelPath(const std::string& path)
{
    const std::string folder = NearestExistingFolder(path);
    if (folder.empty())
        return;
    const QModelIndex index = FolderModel->index(toQString(folder));
    if (!index.isValid())
        return;
    // Set before setCurrentIndex, whose currentChanged handler would otherwise compare against the
    // former target and clear it. The text is taken from the model so that it matches filePath
    // exactly in that comparison.
    scrollTarget_ = FolderModel->filePath(index);
    treeAddFolder->setCurrentIndex(index);
    // Replaces a selection of several rows, so that adding or storing afterwards concerns this
    // folder alone.
    treeAddFolder->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect |
                                                       QItemSelectionModel::Rows);
    treeAddFolder->expand(index);
    // Scrolls at once for folders already read; the timer repeats it as the model loads more and
    // the row moves.
    treeAddFolder->scrollTo(index);
}

void TFolderPanel::treeSelectionChanged()
{
    // Writing the text here must not look like an edit to whoever listens to the path box.
    const QSignalBlocker blocker(edtFolderPanelPath);
    edtFolderPanelPath->setText(toQString(SelectedFolder()));
}

bool TFolderPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edtFolderPanelPath && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Return is the main key and Enter the one on the keypad. With an empty box the key goes
        // on to the default handling.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            !edtFolderPanelPath->text().isEmpty()) {
            // The text is copied first: clearing the selection runs treeSelectionChanged, which
            // empties the path box.
            const std::string path = fromQString(edtFolderPanelPath->text());
            treeAddFolder->clearSelection();
            SetFolderPanelPath(path);
            // The key is used up here, so it does not reach the line edit or act on the
            // surrounding window.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFolderPanel::mniFolderPanelAddSelectedClick()
{
    // Sets put the paths in sorted order without duplicates. A selected path that no longer exists
    // lands in neither set and is left out.
    std::set<std::string> files;
    std::set<std::string> folders;
    for (const std::string& path : selectedPaths()) {
        if (folderExists(path))
            folders.insert(path);
        else if (fileExists(path))
            files.insert(path);
    }
    // OnAddPaths may be unset, and calling an empty std::function would throw. It is not called
    // with two empty lists either.
    if ((files.empty() && folders.empty()) || !OnAddPaths)
        return;
    OnAddPaths({files.begin(), files.end()}, {folders.begin(), folders.end()});
}

void TFolderPanel::mniFolderPanelRefreshClick()
{
    // The model watches the folders it has read; a refresh reads the selected one again by
    // reloading the tree from its root, keeping the folder shown.
    const std::string folder = SelectedFolder();
    // setRootPath does nothing when given the root it already has, so the root is changed to an
    // empty path first.
    FolderModel->setRootPath(QString());
    FolderModel->setRootPath(QStringLiteral("/"));
    if (!folder.empty())
        SetFolderPanelPath(folder);
}

void TFolderPanel::mniFolderPanelShowFilesClick()
{
    // The filter is built anew from the button's state, so switching files off needs no separate
    // step to remove the flag.
    QDir::Filters filter = QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives;
    if (btnFolderPanelShowFiles->isChecked())
        filter |= QDir::Files;
    FolderModel->setFilter(filter);
}

// Keeps the button and the panel in agreement without touching the stored setting, which lets
// LoadSettings use it too.
void TFolderPanel::setFavouritesShown(bool shown)
{
    btnFolderPanelShowFav->setChecked(shown);
    pnlFolderPanelFav->setVisible(shown);
}

void TFolderPanel::mniFolderPanelShowFavClick()
{
    // The stored value decides, not the state the button took on by itself when clicked; the
    // setter then brings the button into line with it.
    Config().mainFolderpanelFavShow = !Config().mainFolderpanelFavShow;
    setFavouritesShown(Config().mainFolderpanelFavShow);
}

// Rebuilds the list in vector order. Clearing also drops the current row, so callers that want one
// must set it again afterwards.
void TFolderPanel::LoadFavourites()
{
    const QSignalBlocker blocker(lstFolderPanelFav);
    lstFolderPanelFav->clear();
    for (const TFavFolder& fav : Config().favFolders) {
        // Passing the list as parent appends the item and gives the list ownership of it.
        auto* item = new QListWidgetItem(toQString(fav.name), lstFolderPanelFav);
        item->setData(Qt::UserRole, toQString(fav.value));
        item->setToolTip(toQString(fav.value));
    }
}

void TFolderPanel::lstFolderPanelFavClick(int row)
{
    const std::vector<TFavFolder>& favs = Config().favFolders;
    if (row < 0 || row >= static_cast<int>(favs.size()))
        return;
    // Cleared beforehand, so if neither the favourite nor a near parent exists, no unrelated
    // folder stays selected.
    treeAddFolder->clearSelection();
    SetFolderPanelPath(favs[static_cast<std::size_t>(row)].value);
}

// Asks for a name in a modal dialog. The name is the starting text and receives the result on OK;
// on cancel it is unchanged. An empty text is accepted here, so callers check for it.
bool TFolderPanel::promptName(const QString& caption, QString& name)
{
    QDialog prompt(this);
    prompt.setObjectName(QStringLiteral("TFolderPanelNameBox"));
    // A menu caption may carry "&" as a shortcut mark, which a window title would show literally.
    prompt.setWindowTitle(QString(caption).remove(QLatin1Char('&')));
    auto* layout = new QVBoxLayout(&prompt);
    layout->addWidget(new QLabel(toQString(ResourceString("lang.txtname")) + QLatin1Char(':'),
                                 &prompt));
    auto* edit = new QLineEdit(name, &prompt);
    edit->setObjectName(QStringLiteral("edtValue"));
    edit->selectAll();
    layout->addWidget(edit);
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    TAppGuiHelper::AddOkCancelRow(prompt, *layout, ok, cancel);
    prompt.resize(TAppGuiHelper::ScaleToScreen(360), prompt.sizeHint().height());
    if (ExecDialog(prompt) != QDialog::Accepted)
        return false;
    name = edit->text();
    return true;
}

// Works on the current row, not on the whole selection. A file row fails the folderExists test and
// adds nothing.
void TFolderPanel::mniFolderPanelAddFavClick()
{
    const QModelIndex current = treeAddFolder->currentIndex();
    if (!current.isValid())
        return;
    // Stored without trailing slashes, because removal and the menu's check compare the paths as
    // exact text.
    const std::string folder(
        pathWithoutTrailingSlashes(fromQString(FolderModel->filePath(current))));
    if (!folderExists(folder))
        return;
    // The last part of the path is suggested as the name; a path without one, such as the root, is
    // suggested in full.
    QString name = toQString(std::string(fileNamePart(folder)));
    if (name.isEmpty())
        name = toQString(folder);
    if (!promptName(mniFolderPanelAddFav->text(), name) || name.isEmpty())
        return;
    Config().favFolders.push_back({fromQString(name), folder});
    LoadFavourites();
}

void TFolderPanel::mniFolderPanelChangeNameClick()
{
    const int row = lstFolderPanelFav->currentRow();
    std::vector<TFavFolder>& favs = Config().favFolders;
    if (row < 0 || row >= static_cast<int>(favs.size()))
        return;
    QString name = toQString(favs[static_cast<std::size_t>(row)].name);
    // A blank row could not be told from the others: refused as when adding.
    if (!promptName(mniFolderPanelChangeName->text(), name) || name.isEmpty())
        return;
    favs[static_cast<std::size_t>(row)].name = fromQString(name);
    LoadFavourites();
    // LoadFavourites has cleared the current row, so the renamed entry is made current again.
    lstFolderPanelFav->setCurrentRow(row);
}

void TFolderPanel::mniFolderPanelRemoveFavClick()
{
    const QModelIndex current = treeAddFolder->currentIndex();
    if (!current.isValid())
        return;
    const std::string folder(
        pathWithoutTrailingSlashes(fromQString(FolderModel->filePath(current))));
    std::vector<TFavFolder>& favs = Config().favFolders;
    // Takes the first entry with exactly this path, whatever its name; when none matches, nothing
    // changes.
    const auto found = std::find_if(favs.begin(), favs.end(),
                                    [&](const TFavFolder& f) { return f.value == folder; });
    if (found == favs.end())
        return;
    favs.erase(found);
    LoadFavourites();
}

void TFolderPanel::mniFolderPanelRemoveFav2Click()
{
    // Goes by row and not by path, so the entry clicked is the one removed even if another has the
    // same path.
    const int row = lstFolderPanelFav->currentRow();
    std::vector<TFavFolder>& favs = Config().favFolders;
    if (row < 0 || row >= static_cast<int>(favs.size()))
        return;
    favs.erase(favs.begin() + row);
    LoadFavourites();
}

// The target is the final position. In A, B, C, D, moving 0 to 2 first leaves B, C, D and then
// gives B, C, A, D; moving 3 to 1 gives A, D, B, C.
void TFolderPanel::MoveFavourite(int from, int to)
{
    std::vector<TFavFolder>& favs = Config().favFolders;
    const int count = static_cast<int>(favs.size());
    if (from < 0 || from >= count || to < 0 || to >= count || from == to)
        return;
    // A copy, since erasing destroys the original. After the erase the vector has count - 1
    // entries and the target is at most that, so the insert position is valid, at worst the end.
    const TFavFolder moved = favs[static_cast<std::size_t>(from)];
    favs.erase(favs.begin() + from);
    favs.insert(favs.begin() + to, moved);
    LoadFavourites();
    lstFolderPanelFav->setCurrentRow(to);
}

void TFolderPanel::pmFolderPanelPopup()
{
    const QModelIndex current = treeAddFolder->currentIndex();
    const std::string folder =
        current.isValid()
            ? std::string(pathWithoutTrailingSlashes(fromQString(FolderModel->filePath(current))))
            : std::string();
    const std::vector<TFavFolder>& favs = Config().favFolders;
    const bool isFavourite =
        !folder.empty() && std::any_of(favs.begin(), favs.end(), [&](const TFavFolder& f) {
            return f.value == folder;
        });
    mniFolderPanelAddFav->setEnabled(!folder.empty() && folderExists(folder));
    // Adding and removing take turns in the menu, so a folder that is already a favourite is not
    // offered for adding again.
    mniFolderPanelAddFav->setVisible(!isFavourite);
    mniFolderPanelRemoveFav->setVisible(isFavourite);
    // Adding to the list depends on the selection, while the favourite entries depend on the
    // current row; the two can differ.
    mniFolderPanelAddSelected->setEnabled(treeAddFolder->selectionModel()->hasSelection());
}

void TFolderPanel::PopupFolderPanelFavPopup()
{
    // currentRow is -1 when no row is current, for instance after the list was rebuilt, and both
    // entries are then disabled.
    const bool selected = lstFolderPanelFav->currentRow() >= 0;
    mniFolderPanelRemoveFav2->setEnabled(selected);
    mniFolderPanelChangeName->setEnabled(selected);
}

} // namespace nmw
