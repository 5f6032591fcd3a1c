#pragma once

// The one main window: the item grid over the current item list, the user's method stack, the
// batch inputs (mode, output folder, pair renaming, collision rule), the live preview and the
// Start button. Other processes reach it through its local socket (hand_over.h).

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <QMainWindow>
#include <QPointer>

#include "ui/dialogs/progress.h"

#include <nlohmann/json.hpp>

#include "app/value_format.h"
#include "items/batch_list.h"
#include "items/ren_info.h"

class QCheckBox;
class QBoxLayout;
class QComboBox;
class QKeyEvent;
class QLabel;
class QMimeData;
class QAction;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollArea;
class QSplitter;
class QTableView;
class QThread;
class QTimer;
class QToolButton;

namespace nmw {

class TBatchMethod;
class TCommand;
class TCommandPalette;
class TSettings;
class TfrmItemDetails;
class TBatchResultFrame;
class TErrorsFrame;
class TBatchMethodOutputFolder;
class TColumnList;
class TItemGridModel;
class TItemsListHelper;
class TMethodList;
class TMethodUI;
class TNameCollisionRule;
class TNameCollisionRuleManager;
class TAddDir;
class TCommandPaletteBox;
class TFolderPanel;
class TfrmItemPreview;
class THandOverServer;
class TSidePanels;
class TFoldingRowLayout;
class TVersionConvert;
class TProgress;
class TProgressAdd;
class TfrmWatchFolder;

// The arguments of a start: a method-list file given first, then files and folders.
struct TCommandLine
{
    std::string methodListFile;
    std::vector<std::string> files;
    std::vector<std::string> folders;
};

// A method-list file's name: ".nmwr" at its end, in any case.
bool IsMethodListFileName(std::string_view name);

// Only the first argument may be a method-list file (".nmwr" in any case); an argument without a
// folder part is taken relative to currentDir; arguments that are neither an existing file nor an
// existing folder are dropped.
TCommandLine SplitCommandLine(const std::vector<std::string>& args, const std::string& currentDir);

// The status bar's three texts over a list. Items not previewed yet (status 0) are no errors.
struct TStatusBarTexts
{
    std::string itemCount;
    std::string errors;
    std::string status;
    bool hasErrors = false;
};
TStatusBarTexts StatusBarTexts(const TBatchList& items);

// How many items of the list hold each status (index = code - kStatusFirst), as the grid shows
// them now; items not previewed yet are not counted.
std::array<std::int32_t, kStatusCount> StatusCounts(const TBatchList& items);

// The paths of the not-found report: one per line, the first 20, then "...".
QString NotFoundList(const std::vector<std::string>& paths);

// Paths handed over by another process: existing files and existing folders, each list sorted.
void SplitReceivedPaths(const std::vector<std::string>& paths, std::vector<std::string>& files,
                        std::vector<std::string>& folders);

class TNmwrMain : public QMainWindow
{
    Q_OBJECT

public:
    // args: the command line without the program name, as the bytes the system passed.
    explicit TNmwrMain(std::vector<std::string> args = {}, QWidget* parent = nullptr);
    ~TNmwrMain() override;

    static constexpr int kPreviewDelayMs = 400;
    static constexpr int kStartupDelayMs = 5;
    static constexpr int kAddProgressThreshold = 1000;
    static constexpr int kAnalyzeProgressThreshold = 500;
    static constexpr int kProgressStep = 50;
    // AddItems flags: bit 0 keeps it silent; bit 1 says the paths were read from a file (a list
    // file), so a path with a control character is refused.
    static constexpr int kAddSilent = 1;
    static constexpr int kAddFromFile = 2;

    // False when start-up failed (the user has seen why) and the program should end.
    bool StartedOk() const { return startedOk_; }
    // Listens for paths from other processes (tests; main uses AdoptHandOver).
    bool ListenForHandOver(const QString& name);
    // Takes over a server that main started listening before the window was built (it may be
    // holding paths received meanwhile; they are added now, in order).
    void AdoptHandOver(THandOverServer* server);

    // Marks the window busy for a scope (a batch, an adding loop, a question about either), also
    // setting a flag when given. Paths handed over meanwhile wait in the hand-over server as they
    // came, bounded and untouched, and are added once, when the last such scope has ended.
    class TBusyScope
    {
    public:
        explicit TBusyScope(TNmwrMain& window);
        TBusyScope(TNmwrMain& window, bool& flag);
        ~TBusyScope() { end(); }
        TBusyScope(const TBusyScope&) = delete;
        TBusyScope& operator=(const TBusyScope&) = delete;
        // Ends the scope early.
        void end();

    private:
        TNmwrMain* window_;
        bool* flag_ = nullptr;
    };

    bool IsIdle() const;
    // Reads the update state, shows a fresh notice again or starts a check when one is due.
    void StartUpdateCheck();
    // Loads the ExifTool capability lists once per process, beside the window: ExifTool may be
    // missing or slow to answer and must not hold up the first paint.
    void StartCapabilityLoad();
    // The update bar at the bottom of the left side.
    void ShowUpgradeNotice(const std::string& newVersion);
    void ApplySettings();

    // --- batch runs and preview ---
    void RunBatch(bool test);
    void StartBatch();
    void RefreshItems(bool force, bool delayed, int first = -1, int last = -1);
    void RestartPreviewTimer();
    void MethodChange();
    void ItemsChanged();
    void SetFileMode(bool files);
    void SetBatchMode(TBatchMode mode);
    void UpdateModeCaptions();
    void CollisionRuleChanged();

    // --- runner hooks ---
    void UpdateStatusBar();
    void ShowTestingStatus();
    void RefreshResultColumns();
    void RemoveCheckedItems();
    // After a real run that stopped part-way: the items it ran leave the list, the others stay.
    void RemoveItemsRun(const std::unordered_set<const TRenInfo*>& ran);
    void ShowErrorsFrame(bool show);
    void ShowLastResult(const TProgress& progress);
    void SetLastResultVisible(bool show);
    void UpdateFramesAfterBatch();
    // The progress window of the current real batch (a new one replaces the previous).
    TProgress& NewProgressWindow();
    TProgress* ProgressWindow() const { return progress_; }
    void FreeProgressWindow();
    TProgressAdd& ProgressAdd();
    void CloseProgressAdd();

    // --- adding and removing items ---
    void AddPaths(const std::vector<std::string>& files, const std::vector<std::string>& folders);
    void AddItems(const std::vector<std::string>& paths, int flags = 0);
    void AddFolderContents(const std::vector<std::string>& folders, bool subfolders,
                           const std::string& mask, const std::string& regex, bool notMatching);
    void AddFoldersAsItems(const std::vector<std::string>& folders, bool addRoot, bool addSub);
    void AnalyzeItems(int first, int last);
    void RemoveItems(const std::vector<std::string>& paths);

    // --- methods ---
    // A new method of the kind; settings (or the stored defaults under "lastused") are loaded
    // into it. Inserted after the selected entry, or at the end. Returns its index.
    int AddNewMethod(const std::string& methodName, bool select,
                     const nlohmann::ordered_json* settings = nullptr);
    void DeleteMethod(int index);
    void ClearMethods();
    void MethodHeaderSelect(TMethodUI& entry);
    // Replaces the methods and batch settings by a method-list file's. The file is read in full
    // first: one that cannot be read leaves everything as it was (the error reaches the handler).
    // A file from outside (userFile) with an active Script method passes the load prompt first;
    // only the previous run's own list is trusted without asking.
    void LoadMethodListFile(const std::string& path, bool userFile = true);
    void SaveMethodListFile(const std::string& path);
    void UpdateMethodButtons();

    // --- method-list commands (method_list_commands.cpp) ---
    static constexpr int kMaxLoadedMethods = 500;
    static constexpr std::size_t kMaxRecentMethodLists = 20;
    static constexpr int kRecentShownFirst = 6;
    // A file the user chose: loaded, then first in the recent list and the list's file name.
    void LoadUserMethodListFile(const std::string& path);
    // Inserts a file's methods at position (-1: after the last), none selected; the file's batch
    // settings are dropped. Throws, changing nothing, for a file that cannot be read.
    void AppendMethodListFile(const std::string& path, int position);
    // Saves, then puts the file first in the recent list.
    void SaveUserMethodListFile(const std::string& path);
    void AddToRecent(const std::string& path);
    // A recent entry: a file that is gone is reported and leaves the recent list.
    void LoadRecent(const std::string& path);
    void SetMethodListFileName(const std::string& path);
    void DuplicateMethod();
    // Replaces the selected method by a new one of the kind, in its place.
    void ChangeMethodType(const std::string& methodName);
    void ChangeMethodDescription();
    void CheckAllMethods(bool active);
    std::string MethodListFileName;
    QToolButton* mniBatchMethodsLoad = nullptr;
    QMenu* PopupMethodsLoad = nullptr;
    QToolButton* mniBatchMethodsSave = nullptr;
    QMenu* PopupMethodsSave = nullptr;
    QAction* mniMethodListSaveOverwrite = nullptr;
    QMenu* PopupMethod = nullptr;
    QLabel* lblMethodsTitle = nullptr;
    // --- the menu bar's sizes and its compact menu (main_menu.cpp) ---
    // Shows the compact menu ("supercompact") or the full groups by main.menu.sizing; between
    // "compact" and "normal" the group buttons' heights are rescaled.
    void ApplyMenuLayout();
    void mniMenuSizingSuperCompactClick();
    void mniMenuSizingCompactClick();
    void mniMenuSizingNormalClick();
    void imgSmallMenuCollapseClick();
    void imgSmallMenuExpandClick();
    // The collision rule in its dialog, copied back into the rule bar on OK.
    void tbSmallMenuNameCollisionClick();
    void mniPairRenamingClick();
    void AutoRefreshClick();
    // The list menu's move buttons work on the selection: enabled only while there is one.
    void lstItemsSelection();
    // Brings every compact-menu item in line with the button it stands for.
    void UpdateSmallMenuMirrors();
    // The factor last applied to the group buttons' heights; the built layout is "normal".
    double MenuScale = 1.111;
    QWidget* pnlListMenu = nullptr;
    QWidget* pnlMenuGroups = nullptr;
    // The captions under the menu groups, shown by main.menu.groupnames.
    QLabel* lblToolbarAdd = nullptr;
    QLabel* lblToolbarList = nullptr;
    QLabel* lblToolbarOptions = nullptr;
    QLabel* lblToolbarNameCollisionRule = nullptr;
    QLabel* lblToolbarTools = nullptr;
    // Adds a group to the menu bar's groups row: a panel with its controls in a row over its
    // caption. Returns the row the group's controls go into.
    QBoxLayout* addMenuGroup(QBoxLayout& groups, const char* name, const QString& caption,
                             QLabel*& captionLabel);
    QToolButton* imgSmallMenuCollapse = nullptr;
    QWidget* pnlSmallMenu = nullptr;
    QWidget* pnlSmallMenuToolbar = nullptr;
    QToolButton* imgSmallMenuExpand = nullptr;
    QToolButton* tbSmallMenuAdd = nullptr;
    QToolButton* tbSmallMenuList = nullptr;
    QToolButton* tbSmallMenuOptions = nullptr;
    QToolButton* tbSmallMenuNameCollision = nullptr;
    QToolButton* tbSmallMenuTools = nullptr;
    QToolButton* tbSmallMenuImport = nullptr;
    QToolButton* tbSmallMenuHelp = nullptr;
    QMenu* PopupSmallMenuAdd = nullptr;
    QMenu* PopupSmallMenuList = nullptr;
    QMenu* PopupSmallMenuOptions = nullptr;
    QMenu* PopupSmallMenuTools = nullptr;
    QMenu* PopupSmallMenuHelp = nullptr;
    QAction* mniSmallMenuPairRenamingOn = nullptr;
    QAction* mniSmallMenuPairRenamingOff = nullptr;
    QAction* mniSmallMenuAutoTestOn = nullptr;
    QAction* mniSmallMenuAutoTestOff = nullptr;
    QAction* mniSmallMenuTestNames = nullptr;
    QAction* mniSmallMenuListTop = nullptr;
    QAction* mniSmallMenuListUp = nullptr;
    QAction* mniSmallMenuListDown = nullptr;
    QAction* mniSmallMenuListBottom = nullptr;
    // The menu bar's own context menu: the three sizes.
    QMenu* PopupUI = nullptr;
    QAction* mniMenuSizingSuperCompact = nullptr;
    QAction* mniMenuSizingCompact = nullptr;
    QAction* mniMenuSizingNormal = nullptr;

    // The bars above the grid (batch_result_frames.h); null while hidden.
    QPointer<TBatchResultFrame> BatchResultFrame;
    QPointer<TErrorsFrame> ErrorsFrame;

    // --- the CSV imports (csv_import_commands.cpp) ---
    // Asks to clear a list that holds items, then adds the files the CSV names and a List method
    // that gives each its own new name.
    void ImportFilesFromCsv();
    void ImportCsvData();
    QToolButton* btnImport = nullptr;

    // --- the item list's commands (item_list_commands.cpp) ---
    void MarkByPattern(bool unmark, bool notMatching);
    void RemoveByPattern();
    void InverseMarks();
    // A random order, forgetting the column the list was last sorted by.
    void RandomizeSorting();
    void SortByPattern();
    // F2: the selected items get the prompted text (it may hold tags) as their new names.
    void OverrideNewName();
    // Adds the paths of a text file, one a line.
    void LoadListFile(const std::string& path);
    void ListLoadClick();
    void ListExportClick();
    void MoreColumnsClick();
    void ToggleSearch();
    // Finds the next cell after the last hit; "No more results" when there is none.
    void SearchNext();
    // Re-reads the file facts of every item.
    void RefreshItemFacts();
    // A prompt for a text; with isRegex, also the "Regular expression" box. False on Cancel.
    bool PromptText(const QString& caption, QString& text, bool* isRegex);
    QMenu* PopupList = nullptr;
    QMenu* mniSortByColumn = nullptr;
    QMenu* PopupColumns = nullptr;
    QWidget* pnlSearch = nullptr;
    QLineEdit* edtSearch = nullptr;
    QComboBox* cbSearchColumn = nullptr;
    QPushButton* btnSearch = nullptr;
    QLabel* lblSearchNoResults = nullptr;
    QToolButton* btnSearchClose = nullptr;
    QToolButton* btnListLoad = nullptr;
    QToolButton* btnListExport = nullptr;
    // The row after the last hit of the search.
    int SearchRow = 0;

    // --- the command palette and keyboard shortcuts (command_palette_commands.cpp) ---
    // Registers every command of the menus and buttons as they are now, takes the recent list
    // and the stored shortcuts. Called once, after the window is complete.
    void BuildCommandPalette();
    // Gives every command's shortcut to the action that runs it: a command of the item grid's
    // menus runs only while the grid has the focus, the others anywhere in the window. A button
    // shows its shortcut in its tool tip.
    void ApplyCommandShortcuts();
    // The palette list's lines for the typed text (see TCommandPalette::PaletteLines).
    QStringList CommandPaletteLines(const QString& text) const;
    // Ctrl+P: opens the palette box with the focus in it.
    void ShowCommandPalette();
    // The settings dialog's shortcut page: the commands, their editor, and the store on OK.
    void prepareShortcutPage(TSettings& dialog);
    std::unique_ptr<TCommandPalette> CommandPalette;
    // The details side panel's frame (item_details_panel.cpp).
    void BuildItemDetailsPanel();
    // Guarded: the side panel owns the frame and may replace it.
    QPointer<TfrmItemDetails> ItemDetails;

    // --- state (the names other parts of the program use) ---
    bool FileMode = true;
    bool BatchRunning = false;
    bool AddingItems = false;
    bool CancelRequested = false;
    TBatchMode BatchMode = TBatchMode::rename;
    std::array<std::int32_t, kStatusCount> ResultCounters{};
    TBatchList FilesList;
    TBatchList FoldersList;
    TBatchList* CurrentList = &FilesList;
    std::unique_ptr<TMethodList> MethodList;
    std::unique_ptr<TBatchMethodOutputFolder> OutputFolderMethod;
    std::unique_ptr<TNameCollisionRule> CollisionRule;
    std::unique_ptr<TNameCollisionRuleManager> CollisionRuleManager;
    std::unique_ptr<TItemsListHelper> ItemsHelper;
    std::string MethodListFileArg;
    // How many previews ran (tests and the benchmark count them).
    int PreviewCount = 0;

    // --- controls (objectName = the control's name) ---
    QTableView* lstItems = nullptr;
    TItemGridModel* GridModel = nullptr;
    QPushButton* btnStartBatch = nullptr;
    QLabel* lblBatchMode = nullptr;
    QComboBox* cbBatchMode = nullptr;
    QLabel* lblOutputFolder = nullptr;
    QLineEdit* edtOutputFolder = nullptr;
    QToolButton* btnOutputFolderSelect = nullptr;
    QToolButton* btnOutputFolderTags = nullptr;
    QToolButton* btnAddFiles = nullptr;
    QToolButton* btnAddFolders = nullptr;
    QToolButton* btnListClear = nullptr;
    QToolButton* btnListTop = nullptr;
    QToolButton* btnListUp = nullptr;
    QToolButton* btnListDown = nullptr;
    QToolButton* btnListBottom = nullptr;
    QToolButton* mniPairRenaming = nullptr;
    QToolButton* AutoRefresh = nullptr;
    QToolButton* mniTestNames = nullptr;
    // The Tools group: "Undo batch" opens the undo window on every saved batch.
    QToolButton* mniUndoBatch = nullptr;
    void mniUndoBatchClick();
    // "Command line": composes a command for the console renamer.
    QToolButton* mniCommandLineConfig = nullptr;
    void mniCommandLineConfigClick();
    // "GPS Values": corrects place names in every item of the current list.
    QToolButton* mniGPSValues = nullptr;
    void mniGPSValuesClick();
    // "Thumbnails": the grid's rows show thumbnails in place of icons while it is down.
    QToolButton* mniThumbnails = nullptr;
    QAction* mniSmallMenuThumbnails = nullptr;
    void mniThumbnailsClick();

    // --- the watch folder (watch_folder.cpp) ---
    // Made at start-up in its side panel; stopped when the window closes.
    TfrmWatchFolder* WatchFolder = nullptr;
    void buildWatchFolderPanel();

    // --- tools and help (tools_commands.cpp) ---
    // The settings window; after OK the window takes the settings over and re-reads every item.
    void mniSettingsClick();
    QToolButton* mniSettings = nullptr;
    // "Metadata" refuses a list of more items than this.
    static constexpr std::size_t kMaxMetadataItems = 10000;
    // Writes one metadata field into the current list's files.
    void mniMetadataClick();
    void HelpGettingStartedClick();
    void chkHelpGettingStartedSkipClick();
    void mniForumClick();
    // Asks the product web site at once and tells the result.
    void mniCheckNewVersionClick();
    void mniAboutClick();
    QToolButton* mniMetadata = nullptr;
    // Opens PopupHelp: user guide, forum, update check, About.
    QToolButton* btnHelp = nullptr;
    QMenu* PopupHelp = nullptr;
    // The groups row inside its sideways scroll box.
    QScrollArea* pnlListMenuScrollBox = nullptr;
    QComboBox* mnNameCollisionRule = nullptr;
    QLabel* lblNameCollisionRule = nullptr;
    QLabel* lblNameCollisionRuleSeparator = nullptr;
    QLineEdit* mnuNameCollisionRuleSeparator = nullptr;
    QLabel* lblNameCollisionRulePattern = nullptr;
    QLineEdit* mnuNameCollisionRulePattern = nullptr;
    QLabel* lblNameCollisionRuleStart = nullptr;
    QLineEdit* mnuNameCollisionRuleStart = nullptr;
    QPushButton* btnFileMode = nullptr;
    QPushButton* btnFolderMode = nullptr;
    QSplitter* splitter = nullptr;

    // --- side panels, folder panel, preview, palette box (side_panels_area.cpp) ---
    // The five panels on their sides; never null once the window is built.
    TSidePanels* SidePanels = nullptr;
    // The sides (SidePanels' own) and the list area between them.
    QWidget* pnlLeft = nullptr;
    QWidget* pnlRight = nullptr;
    QWidget* pnlList = nullptr;
    TFolderPanel* FolderPanel = nullptr;
    TfrmItemPreview* ItemPreview = nullptr;
    TCommandPaletteBox* CommandPaletteBox = nullptr;
    // Ctrl+P, window-wide: opens the palette box.
    QAction* actCommandPalette = nullptr;
    // Restarted by every move of the grid's current row; shows the current item in the panels.
    QTimer* FileInfoTimer = nullptr;
    static constexpr int kFileInfoDelayMs = 200;
    // Shows the current item (or none) in the details panel; set by the panel's owner.
    std::function<void(TRenInfo*)> OnShowItemDetails;
    void FileInfoTimerTimer();
    // The grid's current item, or nullptr.
    TRenInfo* SelectedItem() const;
    // Places the panels by their settings (main.panellocation.*).
    void ApplyPanelLocations();
    void SetFolderPanelPath(const std::string& path);
    // Toggles main.methodquickadd and shows or hides the quick-add bar.
    void mniShowMethodButtonBarClick();
    void mniMenuGroupNamesClick();
    // The grid's stripes (main.list.stripes) in the theme's shade.
    void ApplyTheme();
    QAction* mniMenuGroupNames = nullptr;
    QAction* mniShowMethodButtonBar = nullptr;
    QWidget* pnlMethodList = nullptr;
    QScrollArea* scrMethods = nullptr;
    QLabel* lblNoMethodsFound = nullptr;
    QToolButton* btnAddMethod = nullptr;
    QMenu* AddMethodPopup = nullptr;
    QToolButton* btnRemoveMethod = nullptr;
    QToolButton* btnClearMethods = nullptr;
    QToolButton* btnMethodTop = nullptr;
    QToolButton* btnMethodUp = nullptr;
    QToolButton* btnMethodDown = nullptr;
    QToolButton* btnMethodBottom = nullptr;
    QWidget* pnlMethodsAdd = nullptr;
    QWidget* pnlUpgrade = nullptr;
    QLabel* lblUpgradeText = nullptr;
    QLabel* lblUpgradeNow = nullptr;
    QLabel* lblUpdateCloseBtn = nullptr;
    std::string ClientId;
    QWidget* mnuAddBatchMethod = nullptr;
    QWidget* pnlLastResult = nullptr;
    QLabel* lblLastResult = nullptr;
    QWidget* pnlErrors = nullptr;
    QWidget* pnlHelpGettingStarted = nullptr;
    QPushButton* btnHelpGettingStarted = nullptr;
    QCheckBox* chkHelpGettingStartedFilesSkip = nullptr;
    QLabel* lblErrors = nullptr;
    QLabel* lblStatusItemCount = nullptr;
    QLabel* lblStatusErrors = nullptr;
    QLabel* lblStatusStatus = nullptr;
    QLabel* lblStatusLastResult = nullptr;
    QTimer* StartBatchTimer = nullptr;
    QTimer* StartupTimer = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    // At the first showing: as wide as every menu group needs, where the screen has room.
    void widenForMenuGroups();
    // The window's minimum: the design minimum, or more where the open panels and the captions
    // of the list's rows (in the current language, font and scale) need more; never more than
    // its screen holds, the sides giving way first. A window larger than the screen shrinks
    // into it. With Within, the sides give way where the window would grow beyond it. Only a
    // Settled layout makes a side give way: while a change is still being laid out, the rows
    // that fold may ask for more than they will.
    void fitMinimumSize(QSize within = {}, bool settled = false);
    // The room the window's screen leaves for it (its frame taken off); empty without a screen.
    QSize roomOnScreen() const;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    // Tab and Shift+Tab go through the window's stops in the order the layout shows them.
    bool focusNextPrevChild(bool next) override;

private:
    void buildForm();
    // The icons of the window's buttons.
    void setGlyphs();
    QWidget* buildMethodsPanel();
    QWidget* buildListArea();
    // The sides with their panels around the list area, the folder and preview panels, the
    // palette box and the timer that shows the current item (side_panels_area.cpp).
    void buildSidePanels(QWidget& central, QBoxLayout& layout, QWidget* methods, QWidget* list);
    void restorePanelState();
    void storePanelState();
    void portableWriteCheck();
    void chooseLanguage();
    // Asks whether to take over the found settings of the previous major version.
    void offerOldSettings(TVersionConvert& convert, const std::string& version);
    void firstShow();
    void showCurrentCell();
    void startupTimerFired();
    void addFilesClicked();
    void addFoldersClicked();
    // The folder tree with several folders selectable; prepare sets it up, read takes its
    // options after OK. Appends the chosen folders and gives the dialog's result.
    int showFolderPicker(std::vector<std::string>& folders,
                         const std::function<void(TAddDir&)>& prepare,
                         const std::function<void(TAddDir&)>& read = {});
    void receivePaths(const std::vector<std::string>& paths);
    void dropUrls(const QMimeData& data);
    void batchModeSelected();
    void saveState();
    void moveSelectedMethod(int delta, bool toEnd);
    void addMethodClicked(const std::string& methodName);
    void buildMethodListCommands(QWidget* methodBar);
    // Inserts loaded methods from index on; returns how many were left out for want of an editor.
    int insertLoadedMethods(std::vector<std::unique_ptr<TBatchMethod>>& methods, int index);
    // A list with an active Script method follows the load prompt's answer.
    void askScriptLoad(std::vector<std::unique_ptr<TBatchMethod>>& methods);
    // Tells the user how many methods of a list could not be loaded (nothing for 0).
    void reportUnloadedMethods(int count);
    void rebuildRecentEntries();
    // The open dialog of method-list files; "" when cancelled.
    std::string chooseMethodListFile(bool save);
    // The compact menu in the menu bar, and the wiring that keeps its items current.
    void buildSmallMenu(QWidget* menu);
    void buildItemListCommands(QWidget* area, QBoxLayout* layout);
    void buildColumnPopup();
    void buildImportMenu(QToolButton* button);
    void buildToolsCommands();
    void buildGettingStartedBar(QWidget* area, QBoxLayout* layout);
    // The getting-started and update bars' colours for the current theme.
    void ApplyNoticeBarColors();
    // A key in the search box; true when it was handled.
    bool searchKey(QKeyEvent& key);
    void wireSmallMenu();
    void scaleMenuGroups(double factor);

    // Which state of its button a compact-menu item stands for.
    // Toggle: one checkable item that shows the button's state.
    enum class TMirrorShows { Always, WhenChecked, WhenUnchecked, Toggle };
    struct TMenuMirror
    {
        QAction* item;
        QToolButton* original;
        TMirrorShows shows;
    };
    std::vector<TMenuMirror> menuMirrors_;

    // All recent entries are listed after "More" was chosen.
    bool showAllRecent_ = false;
    QString methodsTitle_;

    // The batch row's layout: it folds only when the window allows it.
    TFoldingRowLayout* batchRowLayout_ = nullptr;
    bool startedOk_ = true;
    bool shown_ = false;
    bool fitting_ = false;
    // A settled fitMinimumSize is queued.
    bool settlePending_ = false;
    bool stateSaved_ = false;
    QThread* capabilityThread_ = nullptr;
    std::vector<std::string> args_;
    QPointer<TProgress> progress_;
    QPointer<TProgressAdd> progressAdd_;
    THandOverServer* handOver_ = nullptr;
    // Busy scopes open now (TBusyScope).
    int busyDepth_ = 0;
    void setBusy(bool busy);
    // The server that holds paths while the window is busy (one that does not listen when the
    // window has none).
    THandOverServer& handOver();
    // The action that runs each command by its shortcut (a menu command's own menu item).
    std::vector<std::pair<TCommand*, QAction*>> commandActions_;
    // Rules replaced while a batch was running, freed when it ends.
    std::vector<std::unique_ptr<TNameCollisionRule>> retiredRules_;
};

// The running main window, or nullptr (other parts of the program reach it through this).
TNmwrMain* MainWindow();

} // namespace nmw
