#pragma once

// The folder panel of the main window: a tree of the file system (folders, and files on demand)
// from which the selected entries are added to the list, a path box to jump to a folder, and a
// list of favourite folders that the user names, renames, removes and reorders by dragging.

#include <functional>
#include <string>
#include <vector>

#include <QString>
#include <QWidget>

class QAction;
class QFileSystemModel;
class QLineEdit;
class QListWidget;
class QMenu;
class QSplitter;
class QTimer;
class QToolButton;
class QTreeView;

namespace nmw {

// The folder a path names, or the nearest existing folder above it: a path that is not an
// existing folder is replaced by the folder holding it, at most 9 times; "" when none of those
// exists (or the path stops changing).
std::string NearestExistingFolder(std::string path);

class TFolderPanel : public QWidget
{
    Q_OBJECT

public:
    explicit TFolderPanel(QWidget* parent = nullptr);

    // Selects the nearest existing folder of path in the tree (nothing when there is none).
    void SetFolderPanelPath(const std::string& path);
    // The favourites list shows the names of the favourite folders, in order.
    void LoadFavourites();
    // The tree's selected folder (a file gives its folder), else its first selected entry's
    // folder; "" when nothing is selected.
    std::string SelectedFolder() const;
    // Show-files, favourites and the tree's folder from the settings, and back.
    void LoadSettings();
    void StoreSettings() const;

    // "Add selected": the selected entries that still exist, files and folders apart, each
    // sorted without duplicates. Not called when both are empty.
    std::function<void(const std::vector<std::string>& files,
                       const std::vector<std::string>& folders)>
        OnAddPaths;

    void mniFolderPanelAddSelectedClick();
    void mniFolderPanelRefreshClick();
    void mniFolderPanelShowFilesClick();
    void mniFolderPanelShowFavClick();
    void lstFolderPanelFavClick(int row);
    void mniFolderPanelAddFavClick();
    void mniFolderPanelChangeNameClick();
    void mniFolderPanelRemoveFavClick();
    void mniFolderPanelRemoveFav2Click();
    // A favourite dragged from one row to another.
    void MoveFavourite(int from, int to);
    // The entries of the tree's and the favourites' popups as the selection allows.
    void pmFolderPanelPopup();
    void PopupFolderPanelFavPopup();

    QToolButton* btnFolderPanelAddSelected = nullptr;
    QToolButton* btnFolderPanelRefresh = nullptr;
    QToolButton* btnFolderPanelShowFiles = nullptr;
    QToolButton* btnFolderPanelShowFav = nullptr;
    QLineEdit* edtFolderPanelPath = nullptr;
    QSplitter* splitterFolderPanel = nullptr;
    QTreeView* treeAddFolder = nullptr;
    QFileSystemModel* FolderModel = nullptr;
    QWidget* pnlFolderPanelFav = nullptr;
    QListWidget* lstFolderPanelFav = nullptr;
    QMenu* pmFolderPanel = nullptr;
    QAction* mniFolderPanelAddSelected = nullptr;
    QAction* mniFolderPanelAddFav = nullptr;
    QAction* mniFolderPanelRemoveFav = nullptr;
    QAction* mniFolderPanelRefresh = nullptr;
    QMenu* PopupFolderPanelFav = nullptr;
    QAction* mniFolderPanelChangeName = nullptr;
    QAction* mniFolderPanelRemoveFav2 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The folder the panel was last asked to show, until the user moves elsewhere: the model
    // reads folders on its own thread, so the row's place is known only once its ancestors are
    // loaded and sorted.
    QString scrollTarget_;
    QTimer* scrollTimer_ = nullptr;

    // The paths of the selected tree entries, in selection order.
    std::vector<std::string> selectedPaths() const;
    // A name for a favourite; false on Cancel.
    bool promptName(const QString& caption, QString& name);
    void setFavouritesShown(bool shown);
    void treeSelectionChanged();
};

} // namespace nmw
