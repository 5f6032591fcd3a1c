#include "ui/main/main_window.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <unordered_set>

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "app/app_info.h"
#include "app/app_paths.h"
#include "app/date_time.h"
#include "app/config.h"
#include "app/file_listing.h"
#include "app/ini_file.h"
#include "app/lang.h"
#include "app/path_parts.h"
#include "app/platform/file_store.h"
#include "app/platform/qt_text.h"
#include "app/platform/unicode_case.h"
#include "app/resource_strings.h"
#include "app/text_utils.h"
#include "app/update_check.h"
#include "methods/batch_method.h"
#include "methods/method_index.h"
#include "items/columns.h"
#include "items/item_analysis.h"
#include "batch/method_list_file.h"
#include "batch/name_collision.h"
#include "metadata/exiftool_util.h"
#include "methods/output_folder.h"
#include "ui/dialogs/about.h"
#include "ui/dialogs/insert_tag_wnd.h"
#include "ui/dialogs/name_collision_rule.h"
#include "ui/dialogs/pre_renaming.h"
#include "ui/dialogs/progress.h"
#include "ui/frames/method_frame.h"
#include "ui/gui_helper.h"
#include "ui/main/application.h"
#include "ui/main/batch_result_frames.h"
#include "ui/main/batch_runner_gui.h"
#include "ui/main/hand_over.h"
#include "ui/main/items_list_helper.h"
#include "ui/main/method_list.h"

namespace nmw {

namespace {

TNmwrMain* gMainWindow = nullptr;

// Caps the rows the grid shows for the length of a scope, also when it ends by an exception.
class TRowLimitScope
{
public:
    TRowLimitScope(TItemGridModel& model, int limit) : model_(&model) { model.setRowLimit(limit); }
    ~TRowLimitScope() { end(); }
    TRowLimitScope(const TRowLimitScope&) = delete;
    TRowLimitScope& operator=(const TRowLimitScope&) = delete;
    void end()
    {
        if (model_ != nullptr)
            model_->setRowLimit(-1);
        model_ = nullptr;
    }

private:
    TItemGridModel* model_;
};

QString rs(const char* name)
{
    return toQString(ResourceString(name));
}

QToolButton* toolButton(QWidget* parent, const char* name, const QString& caption,
                        bool checkable = false)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(caption);
    button->setToolTip(caption);
    button->setCheckable(checkable);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setAutoRaise(true);
    return button;
}

// A row of buttons at their natural width, closed by a stretch.
void addButtonRow(QVBoxLayout* rows, std::initializer_list<QToolButton*> buttons)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(1);
    for (QToolButton* b : buttons)
        row->addWidget(b);
    row->addStretch(1);
    rows->addLayout(row);
}

QLabel* label(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

// An absolute, lexically clean path; "\" stays a name character here.
std::string absolutePath(const std::string& path, const std::string& base)
{
    std::filesystem::path p(path);
    if (p.is_relative())
        p = std::filesystem::path(base) / p;
    return std::string(pathWithoutTrailingSlashes(p.lexically_normal().string()));
}

// An existing file goes to files, an existing folder to folders; anything else is dropped.
void addByKind(const std::string& path, std::vector<std::string>& files,
               std::vector<std::string>& folders)
{
    if (fileExists(path))
        files.push_back(path);
    else if (folderExists(path))
        folders.push_back(path);
}

std::string currentDirectory()
{
    std::error_code ec;
    return std::filesystem::current_path(ec).string();
}

void naturalSort(std::vector<std::string>& list)
{
    std::stable_sort(list.begin(), list.end(), [](const std::string& a, const std::string& b) {
        return NaturalCompare(a, b) < 0;
    });
}

// The pixel width of a design width at the screen's density.
int designToScreen(int value)
{
    return TAppGuiHelper::ScaleToScreen(value);
}

int screenToDesign(int value)
{
    return value * 96 / std::max(1, TAppGuiHelper::ScaleToScreen(96));
}

} // namespace

TNmwrMain* MainWindow()
{
    return gMainWindow;
}

// --- headless pieces --------------------------------------------------------------------------

bool IsMethodListFileName(std::string_view name)
{
    return asciiLower(name).ends_with(".nmwr");
}

TCommandLine SplitCommandLine(const std::vector<std::string>& args, const std::string& currentDir)
{
    TCommandLine result;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (i == 0 && IsMethodListFileName(arg)) {
            result.methodListFile = absolutePath(arg, currentDir);
            continue;
        }
        if (!arg.empty())
            addByKind(absolutePath(arg, currentDir), result.files, result.folders);
    }
    return result;
}

TStatusBarTexts StatusBarTexts(const TBatchList& items)
{
    std::size_t checked = 0;
    std::size_t errors = 0;
    for (std::size_t i = 0; i < items.Count(); ++i) {
        const TRenInfo& item = items[i];
        if (!item.Checked)
            continue;
        ++checked;
        if (IsErrorStatus(item.ErrorCode))
            ++errors;
    }
    TStatusBarTexts texts;
    const std::string& itemsText = ResourceString("lang.txtitems");
    texts.itemCount = checked == items.Count()
                          ? "   " + std::to_string(checked) + " " + itemsText
                          : "   " + std::to_string(checked) + " (" + std::to_string(items.Count()) +
                                ") " + itemsText;
    texts.errors = std::to_string(errors) + " " + ResourceString("lang.txterrors");
    texts.hasErrors = errors > 0;
    texts.status = ResourceString("lang.txtstatus") + ": " +
                   ResourceString(errors == 0 ? "lang.txtok" : "lang.txtgoterrors");
    return texts;
}

void SplitReceivedPaths(const std::vector<std::string>& paths, std::vector<std::string>& files,
                        std::vector<std::string>& folders)
{
    const std::string base = currentDirectory();
    for (const std::string& piece : paths)
        addByKind(absolutePath(piece, base), files, folders);
    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end());
}

// --- creation ---------------------------------------------------------------------------------

TNmwrMain::TNmwrMain(std::vector<std::string> args, QWidget* parent)
    : QMainWindow(parent), args_(std::move(args))
{
    gMainWindow = this;
    setObjectName(QStringLiteral("TNmwrMain"));
    setWindowTitle(toQString(kAppTitleWithVersion));
    setMinimumSize(878, 465);
    resize(1212, 772);
    setAcceptDrops(true);

    portableWriteCheck();
    MethodList = std::make_unique<TMethodList>();
    CollisionRuleManager = std::make_unique<TNameCollisionRuleManager>();
    CollisionRule = CollisionRuleManager->CreateRule(CollisionRuleManager->GetEntry(0));
    ItemsHelper = std::make_unique<TItemsListHelper>();
    TAppGuiHelper::ApplyThemeColors();
    buildForm();

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const int maxWidth = screen->availableGeometry().width() * 8 / 10;
        if (width() > maxWidth)
            resize(maxWidth, height());
    }
    chooseLanguage();
    TAppGuiHelper::RestoreFormPlacement(*this);
    SetFileMode(!Config().mainFoldermode);

    const int leftWidth = designToScreen(Config().mainLeftpanelWidth);
    splitter->setSizes(
        {leftWidth > width() * 8 / 10 ? 360 : leftWidth, std::max(200, width() - leftWidth)});
    if (Config().mainMethodsFolder.empty() || !folderExists(Config().mainMethodsFolder))
        Config().mainMethodsFolder = GetAppPath(TAppPathKind::apkBatchMethods);
    lblNoMethodsFound->setText(rs("lang.txtnomethods"));

    OutputFolderMethod = std::make_unique<TBatchMethodOutputFolder>();
    if (const TJson* defaults = Config().GetMethodDefaults(OutputFolderMethod->MethodName()))
        OutputFolderMethod->LoadFromJson(*defaults);
    {
        const QSignalBlocker blocker(edtOutputFolder);
        edtOutputFolder->setText(toQString(OutputFolderMethod->OutputFolder));
    }
    ApplySettings();
}

TNmwrMain::~TNmwrMain()
{
    // Entries release their panels themselves; the lists must not outlive the grid's model.
    if (GridModel != nullptr) {
        GridModel->setItems(nullptr);
        GridModel->setColumns(nullptr);
    }
    if (gMainWindow == this)
        gMainWindow = nullptr;
    if (capabilityThread_ != nullptr) {
        capabilityThread_->wait();
        delete capabilityThread_;
    }
}

void TNmwrMain::portableWriteCheck()
{
    if (!Config().IsPortable())
        return;
    try {
        const std::string path = GetAppPath(TAppPathKind::apkUpdateStateFile);
        TIniFile ini = TIniFile::load(path);
        ini.writeInteger("update", "writecheck", 1);
        ini.save(path);
    } catch (const std::exception&) {
        // Going on would let every later save fail: tell the user and end.
        ShowErrorMessage(nullptr,
                         QStringLiteral("Namewright is running in portable mode but does not have "
                                        "permission to write to its folder. \r\n\r\nPlease move "
                                        "the program to a location where you have write access "
                                        "or install the regular version of Namewright. "));
        startedOk_ = false;
    }
}

void TNmwrMain::chooseLanguage()
{
    if (!Config().language.empty()) {
        TLang::SetLanguage(Config().language);
        return;
    }
    TSelectLanguage chooser(this);
    if (ExecDialog(chooser) == QDialog::Accepted)
        ApplySettings();
}

void TNmwrMain::ApplySettings()
{
    lstItems->setShowGrid(Config().mainListGrid);
    lstItems->setAlternatingRowColors(Config().mainListStripes);
    pnlMethodsAdd->setVisible(Config().mainMethodquickadd);
    mniPairRenaming->setChecked(Config().renamePairrename);
    ApplyMenuLayout();
}

bool TNmwrMain::ListenForHandOver(const QString& name)
{
    if (handOver_ == nullptr) {
        handOver_ = new THandOverServer(this);
        connect(handOver_, &THandOverServer::pathsReceived, this,
                [this](const std::vector<std::string>& paths) { receivePaths(paths); });
    }
    return handOver_->Listen(name);
}

bool TNmwrMain::IsIdle() const
{
    return !BatchRunning && isVisible() && !AddingItems && isActiveWindow();
}

void TNmwrMain::buildForm()
{
    StartBatchTimer = new QTimer(this);
    StartBatchTimer->setObjectName(QStringLiteral("StartBatchTimer"));
    StartBatchTimer->setSingleShot(true);
    StartBatchTimer->setInterval(kPreviewDelayMs);
    connect(StartBatchTimer, &QTimer::timeout, this, [this] {
        // Items being added are analysed on other threads meanwhile: the preview waits for them.
        if (AddingItems)
            StartBatchTimer->start();
        else if (shown_)
            RunBatch(true);
    });
    StartupTimer = new QTimer(this);
    StartupTimer->setObjectName(QStringLiteral("StartupTimer"));
    StartupTimer->setSingleShot(true);
    StartupTimer->setInterval(kStartupDelayMs);
    connect(StartupTimer, &QTimer::timeout, this, [this] { startupTimerFired(); });
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(4, 4, 4, 0);
    splitter = new QSplitter(Qt::Horizontal, central);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->addWidget(buildMethodsPanel());
    splitter->addWidget(buildListArea());
    splitter->setStretchFactor(1, 1);
    layout->addWidget(splitter);
    setCentralWidget(central);

    auto* bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("StatusBar"));
    lblStatusItemCount = label(bar, "lblStatusItemCount", QStringLiteral("0 items"));
    lblStatusErrors = label(bar, "lblStatusErrors", QStringLiteral("0 errors"));
    lblStatusStatus = label(bar, "lblStatusStatus", QStringLiteral("Status: OK"));
    lblStatusLastResult = label(bar, "lblStatusLastResult", QStringLiteral("Last result"));
    lblStatusLastResult->hide();
    lblStatusLastResult->setCursor(Qt::PointingHandCursor);
    lblStatusLastResult->installEventFilter(this);
    lblStatusItemCount->setMinimumWidth(designToScreen(140));
    lblStatusErrors->setMinimumWidth(designToScreen(90));
    bar->addWidget(lblStatusItemCount);
    bar->addWidget(lblStatusErrors);
    bar->addWidget(lblStatusStatus, 1);
    bar->addPermanentWidget(lblStatusLastResult);
    setStatusBar(bar);
}

QWidget* TNmwrMain::buildMethodsPanel()
{
    pnlLeft = new QWidget(this);
    pnlLeft->setObjectName(QStringLiteral("pnlLeft"));
    pnlLeft->setMinimumWidth(designToScreen(200));
    auto* layout = new QVBoxLayout(pnlLeft);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* title = lblMethodsTitle =
        label(pnlLeft, "lblMethodsTitle", QStringLiteral("Renaming methods"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);

    auto* methodBar = new QWidget(pnlLeft);
    methodBar->setObjectName(QStringLiteral("MethodBar"));
    auto* barRows = new QVBoxLayout(methodBar);
    barRows->setContentsMargins(0, 0, 0, 0);
    barRows->setSpacing(1);
    btnAddMethod = toolButton(methodBar, "btnAddMethod", QStringLiteral("Add method"));
    AddMethodPopup = new QMenu(btnAddMethod);
    AddMethodPopup->setObjectName(QStringLiteral("AddMethodPopup"));
    btnAddMethod->setMenu(AddMethodPopup);
    btnAddMethod->setPopupMode(QToolButton::InstantPopup);
    btnRemoveMethod = toolButton(methodBar, "btnRemoveMethod", QStringLiteral("Remove method"));
    btnClearMethods = toolButton(methodBar, "btnClearMethods", QStringLiteral("Clear"));
    btnMethodTop = toolButton(methodBar, "btnMethodTop", QStringLiteral("Top"));
    btnMethodUp = toolButton(methodBar, "btnMethodUp", QStringLiteral("Up"));
    btnMethodDown = toolButton(methodBar, "btnMethodDown", QStringLiteral("Down"));
    btnMethodBottom = toolButton(methodBar, "btnMethodBottom", QStringLiteral("Bottom"));
    // Short rows, so that every caption keeps its full width in a narrow panel.
    addButtonRow(barRows, {btnAddMethod, btnRemoveMethod, btnClearMethods});
    addButtonRow(barRows, {btnMethodTop, btnMethodUp, btnMethodDown, btnMethodBottom});
    layout->addWidget(methodBar);

    scrMethods = new QScrollArea(pnlLeft);
    scrMethods->setObjectName(QStringLiteral("scrMethods"));
    scrMethods->setWidgetResizable(true);
    auto* holder = new QWidget(scrMethods);
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(2, 2, 2, 2);
    lblNoMethodsFound = label(holder, "lblNoMethodsFound", QString());
    lblNoMethodsFound->setAlignment(Qt::AlignCenter);
    lblNoMethodsFound->setWordWrap(true);
    holderLayout->addWidget(lblNoMethodsFound);
    pnlMethodList = new QWidget(holder);
    pnlMethodList->setObjectName(QStringLiteral("pnlMethodList"));
    holderLayout->addWidget(pnlMethodList, 1);
    scrMethods->setWidget(holder);
    layout->addWidget(scrMethods, 1);
    MethodList->Container = pnlMethodList;
    buildMethodListCommands(methodBar);
    // Never narrower than the method bar: squeezed, its captions would run into each other.
    pnlLeft->setMinimumWidth(std::max(designToScreen(200), methodBar->minimumSizeHint().width()));
    MethodList->OnChange = [this] { MethodChange(); };
    MethodList->OnHeaderSelect = [this](TMethodUI& entry) { MethodHeaderSelect(entry); };
    MethodList->OnHeaderDelete = [this](TMethodUI& entry) {
        DeleteMethod(MethodList->IndexOf(entry));
        RestartPreviewTimer();
    };

    pnlMethodsAdd = new QWidget(pnlLeft);
    pnlMethodsAdd->setObjectName(QStringLiteral("pnlMethodsAdd"));
    auto* addLayout = new QVBoxLayout(pnlMethodsAdd);
    addLayout->setContentsMargins(0, 4, 0, 0);
    addLayout->addWidget(
        label(pnlMethodsAdd, "lblAddBatchMethod", QStringLiteral("Add batch method")));
    mnuAddBatchMethod = new QWidget(pnlMethodsAdd);
    mnuAddBatchMethod->setObjectName(QStringLiteral("mnuAddBatchMethod"));
    auto* grid = new QGridLayout(mnuAddBatchMethod);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(1);
    int n = 0;
    for (const TMethodIndexEntry& kind : GetMethodIndexList()) {
        if (kind.Caption.empty())
            continue;
        const QString caption = toQString(kind.Caption);
        const std::string name = kind.MethodName;
        auto* button = new QToolButton(mnuAddBatchMethod);
        button->setObjectName(QStringLiteral("btnAddMethod_") + toQString(name));
        button->setText(caption);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        const bool available = kind.Create && HasMethodFrame(name);
        button->setEnabled(available);
        connect(button, &QToolButton::clicked, this, [this, name] { addMethodClicked(name); });
        grid->addWidget(button, n / 3, n % 3);
        QAction* action = AddMethodPopup->addAction(caption);
        action->setEnabled(available);
        connect(action, &QAction::triggered, this, [this, name] { addMethodClicked(name); });
        ++n;
    }
    addLayout->addWidget(mnuAddBatchMethod);
    layout->addWidget(pnlMethodsAdd);

    pnlUpgrade = new QWidget(pnlLeft);
    pnlUpgrade->setObjectName(QStringLiteral("pnlUpgrade"));
    auto* upgradeLayout = new QHBoxLayout(pnlUpgrade);
    upgradeLayout->setContentsMargins(4, 4, 4, 4);
    lblUpgradeText = label(pnlUpgrade, "lblUpgradeText",
                           QStringLiteral("A new version of Namewright is available. "));
    lblUpgradeNow = label(pnlUpgrade, "lblUpgradeNow",
                          QStringLiteral("<a href=\"/download\">Upgrade now!</a>"));
    lblUpdateCloseBtn =
        label(pnlUpgrade, "lblUpdateCloseBtn", QStringLiteral("<a href=\"close\">close</a>"));
    upgradeLayout->addWidget(lblUpgradeText);
    upgradeLayout->addWidget(lblUpgradeNow);
    upgradeLayout->addStretch(1);
    upgradeLayout->addWidget(lblUpdateCloseBtn);
    connect(lblUpgradeNow, &QLabel::linkActivated, this,
            [](const QString&) { TAppGuiHelper::OpenWebPage("/download"); });
    connect(lblUpdateCloseBtn, &QLabel::linkActivated, pnlUpgrade, &QWidget::hide);
    pnlUpgrade->hide();
    layout->addWidget(pnlUpgrade);

    connect(btnRemoveMethod, &QToolButton::clicked, this, [this] {
        DeleteMethod(MethodList->SelectedIndex());
        RestartPreviewTimer();
    });
    connect(btnClearMethods, &QToolButton::clicked, this, [this] {
        ClearMethods();
        RestartPreviewTimer();
    });
    connect(btnMethodTop, &QToolButton::clicked, this, [this] { moveSelectedMethod(-1, true); });
    connect(btnMethodUp, &QToolButton::clicked, this, [this] { moveSelectedMethod(-1, false); });
    connect(btnMethodDown, &QToolButton::clicked, this, [this] { moveSelectedMethod(1, false); });
    connect(btnMethodBottom, &QToolButton::clicked, this, [this] { moveSelectedMethod(1, true); });
    return pnlLeft;
}

QWidget* TNmwrMain::buildListArea()
{
    auto* area = new QWidget(this);
    area->setObjectName(QStringLiteral("pnlList"));
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* menu = pnlListMenu = new QWidget(area);
    menu->setObjectName(QStringLiteral("pnlListMenu"));
    auto* menuLayout = new QVBoxLayout(menu);
    menuLayout->setContentsMargins(0, 0, 0, 0);
    menuLayout->setSpacing(2);

    auto* batchRow = new QWidget(menu);
    batchRow->setObjectName(QStringLiteral("pnlBatchMode"));
    auto* batchLayout = new QHBoxLayout(batchRow);
    batchLayout->setContentsMargins(0, 0, 0, 0);
    btnStartBatch = new QPushButton(QStringLiteral("Start batch"), batchRow);
    btnStartBatch->setObjectName(QStringLiteral("btnStartBatch"));
    QFont bold = btnStartBatch->font();
    bold.setBold(true);
    btnStartBatch->setFont(bold);
    lblBatchMode = label(batchRow, "lblBatchMode", QStringLiteral("Batch mode:"));
    cbBatchMode = new QComboBox(batchRow);
    cbBatchMode->setObjectName(QStringLiteral("cbBatchMode"));
    TAppGuiHelper::FillBatchModeCombo(*cbBatchMode);
    lblOutputFolder = label(batchRow, "lblOutputFolder", QStringLiteral("Output folder:"));
    edtOutputFolder = new QLineEdit(batchRow);
    edtOutputFolder->setObjectName(QStringLiteral("edtOutputFolder"));
    btnOutputFolderSelect = toolButton(batchRow, "btnOutputFolderSelect", QStringLiteral("..."));
    btnOutputFolderTags = toolButton(batchRow, "btnOutputFolderTags", QString());
    TAppGuiHelper::SetTagButtonGlyph(*btnOutputFolderTags);
    batchLayout->addWidget(btnStartBatch);
    batchLayout->addWidget(lblBatchMode);
    batchLayout->addWidget(cbBatchMode);
    batchLayout->addWidget(lblOutputFolder);
    batchLayout->addWidget(edtOutputFolder, 1);
    batchLayout->addWidget(btnOutputFolderSelect);
    batchLayout->addWidget(btnOutputFolderTags);
    batchLayout->addStretch(0);
    menuLayout->addWidget(batchRow);

    auto* groups = pnlMenuGroups = new QWidget(menu);
    groups->setObjectName(QStringLiteral("pnlMenuGroups"));
    auto* groupsLayout = new QHBoxLayout(groups);
    groupsLayout->setContentsMargins(0, 0, 0, 0);
    groupsLayout->setSpacing(1);
    btnAddFiles = toolButton(groups, "mniAddFiles", QStringLiteral("Files"));
    btnAddFolders = toolButton(groups, "mniAddFolders", QStringLiteral("Folders"));
    btnListClear = toolButton(groups, "mniClearList", QStringLiteral("Clear"));
    btnListTop = toolButton(groups, "mniMoveTop", QStringLiteral("Top"));
    btnListUp = toolButton(groups, "mniMoveUp", QStringLiteral("Up"));
    btnListDown = toolButton(groups, "mniMoveDown", QStringLiteral("Down"));
    btnListBottom = toolButton(groups, "mniMoveBottom", QStringLiteral("Bottom"));
    mniPairRenaming = toolButton(groups, "mniPairRenaming", QStringLiteral("Pair renaming"), true);
    AutoRefresh = toolButton(groups, "AutoRefresh", QStringLiteral("Auto test"), true);
    AutoRefresh->setChecked(true);
    mniTestNames = toolButton(groups, "mniTestNames", QStringLiteral("Refresh"));
    mniTestNames->hide();
    btnAbout = toolButton(groups, "mniAbout", QStringLiteral("About"));
    for (QToolButton* b : {btnAddFiles, btnAddFolders, btnListClear, btnListTop, btnListUp,
                           btnListDown, btnListBottom, mniPairRenaming, AutoRefresh, mniTestNames})
        groupsLayout->addWidget(b);
    groupsLayout->addSpacing(8);
    mnNameCollisionRule = new QComboBox(groups);
    mnNameCollisionRule->setObjectName(QStringLiteral("mnNameCollisionRule"));
    for (const std::string& caption : CollisionRuleManager->GetCaptions())
        mnNameCollisionRule->addItem(toQString(caption));
    groupsLayout->addWidget(
        label(groups, "lblNameCollisionRule", QStringLiteral("Name collision rule:")));
    groupsLayout->addWidget(mnNameCollisionRule);
    lblNameCollisionRuleSeparator =
        label(groups, "lblNameCollisionRuleSeparator", QStringLiteral("Separator:"));
    mnuNameCollisionRuleSeparator = new QLineEdit(groups);
    mnuNameCollisionRuleSeparator->setObjectName(QStringLiteral("mnuNameCollisionRuleSeparator"));
    lblNameCollisionRulePattern =
        label(groups, "lblNameCollisionRulePattern", QStringLiteral("Pattern:"));
    mnuNameCollisionRulePattern = new QLineEdit(groups);
    mnuNameCollisionRulePattern->setObjectName(QStringLiteral("mnuNameCollisionRulePattern"));
    lblNameCollisionRuleStart =
        label(groups, "lblNameCollisionRuleStart", QStringLiteral("Start:"));
    mnuNameCollisionRuleStart = new QLineEdit(groups);
    mnuNameCollisionRuleStart->setObjectName(QStringLiteral("mnuNameCollisionRuleStart"));
    for (QLineEdit* e : {mnuNameCollisionRuleSeparator, mnuNameCollisionRuleStart})
        e->setMaximumWidth(designToScreen(50));
    mnuNameCollisionRulePattern->setMaximumWidth(designToScreen(120));
    groupsLayout->addWidget(lblNameCollisionRuleSeparator);
    groupsLayout->addWidget(mnuNameCollisionRuleSeparator);
    groupsLayout->addWidget(lblNameCollisionRulePattern);
    groupsLayout->addWidget(mnuNameCollisionRulePattern);
    groupsLayout->addWidget(lblNameCollisionRuleStart);
    groupsLayout->addWidget(mnuNameCollisionRuleStart);
    groupsLayout->addStretch(1);
    groupsLayout->addWidget(btnAbout);
    menuLayout->addWidget(groups);
    buildSmallMenu(menu);
    layout->addWidget(menu);

    auto* modes = new QHBoxLayout;
    btnFileMode = new QPushButton(area);
    btnFileMode->setObjectName(QStringLiteral("btnFileMode"));
    btnFolderMode = new QPushButton(area);
    btnFolderMode->setObjectName(QStringLiteral("btnFolderMode"));
    for (QPushButton* b : {btnFileMode, btnFolderMode}) {
        b->setFlat(true);
        modes->addWidget(b);
    }
    modes->addStretch(1);
    layout->addLayout(modes);

    lstItems = new QTableView(area);
    lstItems->setObjectName(QStringLiteral("lstItems"));
    GridModel = new TItemGridModel(lstItems);
    ItemsHelper->SetGrid(lstItems, GridModel);
    ItemsHelper->OnChange = [this] { ItemsChanged(); };
    ItemsHelper->OnCheckboxChanged = [this] {
        if (Config().renameIncnrSkipunchecked)
            RestartPreviewTimer();
        UpdateStatusBar();
    };
    lstItems->installEventFilter(this);
    lstItems->viewport()->installEventFilter(this);
    lstItems->horizontalHeader()->setSectionsClickable(true);
    connect(lstItems->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int index) {
        if (index > 0)
            ItemsHelper->SortByColumn(index);
        ItemsHelper->Refresh();
    });
    connect(lstItems->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int index, int, int newSize) { ItemsHelper->HeaderSized(index, newSize); });
    layout->addWidget(lstItems, 1);

    pnlLastResult = new QWidget(area);
    pnlLastResult->setObjectName(QStringLiteral("pnlLastResult"));
    auto* lastLayout = new QHBoxLayout(pnlLastResult);
    lastLayout->setContentsMargins(4, 2, 4, 2);
    lblLastResult = label(pnlLastResult, "lblLastResult", QString());
    lastLayout->addWidget(lblLastResult, 1);
    pnlLastResult->hide();
    layout->addWidget(pnlLastResult);
    pnlErrors = new QWidget(area);
    pnlErrors->setObjectName(QStringLiteral("pnlErrors"));
    auto* errorsLayout = new QHBoxLayout(pnlErrors);
    errorsLayout->setContentsMargins(4, 2, 4, 2);
    lblErrors = label(pnlErrors, "lblErrors", toQString(StatusText(kErrFileExists)));
    errorsLayout->addWidget(lblErrors, 1);
    pnlErrors->hide();
    layout->addWidget(pnlErrors);

    connect(btnStartBatch, &QPushButton::clicked, this, [this] { StartBatch(); });
    connect(cbBatchMode, &QComboBox::activated, this, [this] { batchModeSelected(); });
    connect(edtOutputFolder, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (OutputFolderMethod != nullptr)
            OutputFolderMethod->OutputFolder = fromQString(text);
        RestartPreviewTimer();
    });
    connect(btnOutputFolderSelect, &QToolButton::clicked, this, [this] {
        const QString folder =
            QFileDialog::getExistingDirectory(this, QString(), edtOutputFolder->text());
        if (!folder.isEmpty())
            edtOutputFolder->setText(folder);
    });
    connect(btnOutputFolderTags, &QToolButton::clicked, this, [this] {
        TInsertTagWnd dialog(this);
        dialog.EditField(edtOutputFolder, false, nullptr);
    });
    connect(btnAddFiles, &QToolButton::clicked, this, [this] { addFilesClicked(); });
    connect(btnAddFolders, &QToolButton::clicked, this, [this] { addFoldersClicked(); });
    connect(btnListClear, &QToolButton::clicked, this, [this] { ItemsHelper->ClearItems(); });
    connect(btnListTop, &QToolButton::clicked, this, [this] { ItemsHelper->MoveSelectedToTop(); });
    connect(btnListUp, &QToolButton::clicked, this, [this] { ItemsHelper->MoveSelectedUp(1); });
    connect(btnListDown, &QToolButton::clicked, this, [this] { ItemsHelper->MoveSelectedDown(1); });
    connect(btnListBottom, &QToolButton::clicked, this,
            [this] { ItemsHelper->MoveSelectedToBottom(); });
    connect(mniPairRenaming, &QToolButton::clicked, this, [this] { mniPairRenamingClick(); });
    connect(AutoRefresh, &QToolButton::toggled, this, [this] { AutoRefreshClick(); });
    connect(mniTestNames, &QToolButton::clicked, this, [this] { RunBatch(true); });
    connect(btnAbout, &QToolButton::clicked, this, [this] {
        TAbout about(this);
        ExecDialog(about);
    });
    connect(btnFileMode, &QPushButton::clicked, this, [this] { SetFileMode(true); });
    connect(btnFolderMode, &QPushButton::clicked, this, [this] { SetFileMode(false); });
    connect(mnNameCollisionRule, &QComboBox::activated, this, [this] { CollisionRuleChanged(); });
    const auto ruleText = [this](QLineEdit* edit, std::string TNameCollisionRuleManager::*field) {
        connect(edit, &QLineEdit::textChanged, this, [this, field](const QString& text) {
            (*CollisionRuleManager).*field = fromQString(text);
            RestartPreviewTimer();
        });
    };
    ruleText(mnuNameCollisionRuleSeparator, &TNameCollisionRuleManager::Separator);
    ruleText(mnuNameCollisionRulePattern, &TNameCollisionRuleManager::Pattern);
    ruleText(mnuNameCollisionRuleStart, &TNameCollisionRuleManager::StartValue);
    CollisionRuleChanged();
    wireSmallMenu();
    return area;
}

// --- first show, start-up timer, closing ------------------------------------------------------

void TNmwrMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!shown_) {
        shown_ = true;
        firstShow();
    }
}

void TNmwrMain::firstShow()
{
    const TCommandLine line = SplitCommandLine(args_, currentDirectory());
    MethodListFileArg = line.methodListFile;
    if (!line.files.empty() || !line.folders.empty())
        AddPaths(line.files, line.folders);
    ShowErrorsFrame(false);
    SetLastResultVisible(false);
    UpdateMethodButtons();
    UpdateModeCaptions();
    StartCapabilityLoad();
    StartUpdateCheck();
    StartupTimer->start();
}

void TNmwrMain::StartCapabilityLoad()
{
    static bool started = false;
    if (started || TExifToolUtil::CapabilitiesLoaded())
        return;
    started = true;
    // The program and cache paths are found here: the data-folder lookup is not shared safely.
    const std::string sharedCache = GetAppPath(TAppPathKind::apkSharedExifToolSettings);
    const std::string userCache = GetAppPath(TAppPathKind::apkExifToolSettings);
    capabilityThread_ = QThread::create([util = TExifToolUtil(), sharedCache, userCache]() mutable {
        util.LoadCapabilities(sharedCache, userCache);
    });
    capabilityThread_->setObjectName(QStringLiteral("ExifToolCapabilities"));
    capabilityThread_->start();
}

void TNmwrMain::StartUpdateCheck()
{
    if (!Config().mainCheckforupdates)
        return;
    const std::string path = GetAppPath(TAppPathKind::apkUpdateStateFile);
    TUpdateState state = TUpdateState::Load(path);
    ClientId = TUpdateState::EnsureClientId(path, state);
    const TDateTime now = Now();
    if (state.HasFreshUpdate(now)) {
        ShowUpgradeNotice(state.NewVersion);
        return;
    }
    if (!state.IsCheckDue(now))
        return;
    auto* thread = new TUpdaterThread(this);
    thread->ClientId = ClientId;
    // Queued to the window's thread: the handler runs here once the check has ended.
    connect(thread, &QThread::finished, this, [this, thread, path] {
        if (thread->UpdateAvailable)
            ShowUpgradeNotice(thread->NewVersion);
        TUpdateState::RecordCheck(path, thread->UpdateAvailable, thread->NewVersion, Now());
        thread->deleteLater();
    });
    thread->start();
}

void TNmwrMain::ShowUpgradeNotice(const std::string& newVersion)
{
    if (!Config().mainCheckforupdates)
        return;
    lblUpgradeNow->setToolTip(toQString(FormatVersion(kAppVersion) + " -> " + newVersion));
    pnlUpgrade->show();
}

void TNmwrMain::startupTimerFired()
{
    StartupTimer->stop();
    // A preview lets events run while it works on the methods: load once it is done.
    if (BatchRunning || AddingItems) {
        StartupTimer->start();
        return;
    }
    if (!MethodListFileArg.empty()) {
        LoadMethodListFile(MethodListFileArg);
    } else {
        const std::string previous = GetAppPath(TAppPathKind::apkLastMethodList);
        if (fileExists(previous))
            LoadMethodListFile(previous);
    }
    RestartPreviewTimer();
}

void TNmwrMain::closeEvent(QCloseEvent* event)
{
    if (!stateSaved_) {
        try {
            saveState();
        } catch (const std::exception& e) {
            ShowErrorMessage(this, ExceptionMessageText(e.what()));
        }
        stateSaved_ = true;
    }
    QMainWindow::closeEvent(event);
}

void TNmwrMain::saveState()
{
    TAppGuiHelper::SaveFormPlacement(*this);
    Config().mainLeftpanelWidth = screenToDesign(pnlLeft->width());
    Config().mainFoldermode = !FileMode;
    // The last method of a kind wins.
    for (const TBatchMethod* method : MethodList->Methods())
        StoreMethodDefaults(*method);
    if (OutputFolderMethod != nullptr)
        StoreMethodDefaults(*OutputFolderMethod);
    Config().Save();
    SaveMethodListFile(GetAppPath(TAppPathKind::apkLastMethodList));
}

// --- preview and batches ----------------------------------------------------------------------

void TNmwrMain::RunBatch(bool test)
{
    if (BatchRunning)
        return;
    MethodList->UpdateHeaders();
    TBatchRunnerGUI runner(*this);
    // Cleared in every case, so that the next change previews again.
    TFlagScope running(BatchRunning);
    runner.FilesMode = FileMode;
    runner.Items = CurrentList;
    runner.Methods = MethodList->Methods();
    runner.BatchMode = static_cast<TBatchMode>(cbBatchMode->currentData().toInt());
    runner.OutputFolderMethod = OutputFolderMethod.get();
    CollisionRule->Separator = CollisionRuleManager->Separator;
    CollisionRule->Pattern = CollisionRuleManager->Pattern;
    CollisionRule->StartValue = CollisionRuleManager->StartValue;
    runner.Rule = CollisionRule.get();
    if (test)
        ++PreviewCount;
    runner.Run(test);
    running.end();
    retiredRules_.clear();
    runner.AfterRun();
    if (!test && !runner.UndoSaveError.empty())
        ShowErrorMessage(this, toQString(runner.UndoSaveError));
}

void TNmwrMain::StartBatch()
{
    if (BatchRunning)
        return;
    if (!Config().mainSkipprerenaming) {
        TPreRenamingInput input;
        input.activeMethods = MethodList->ActiveCount();
        input.methodCount = MethodList->Count();
        input.checkedItems = static_cast<int>(CurrentList->CheckedCount());
        input.itemCount = static_cast<int>(CurrentList->Count());
        input.batchMode = BatchMode;
        input.batchModeLabel = fromQString(lblBatchMode->text());
        input.outputFolderLabel = fromQString(lblOutputFolder->text());
        input.outputFolder = fromQString(edtOutputFolder->text());
        input.resultCounters = ResultCounters;
        TPreRenaming summary(this, input);
        if (ExecDialog(summary) != QDialog::Accepted)
            return;
    }
    // A pending preview would only repeat what the batch computes anyway.
    StartBatchTimer->stop();
    RunBatch(false);
}

void TNmwrMain::RefreshItems(bool force, bool delayed, int first, int last)
{
    if (CurrentList->Count() == 0) {
        UpdateStatusBar();
        return;
    }
    const int count = static_cast<int>(CurrentList->Count());
    if (first < 0 || first >= count)
        first = 0;
    if (last < 0 || last >= count)
        last = count - 1;
    if (last - first < 64) {
        for (int r = first; r <= last; ++r)
            GridModel->invalidateRow(r);
    } else {
        lstItems->viewport()->update();
    }
    if (!force && !AutoRefresh->isChecked()) {
        UpdateStatusBar();
    } else if (!delayed && !BatchRunning) {
        RunBatch(true);
    } else {
        // During a batch (its end hook asks for a preview of the remaining items) the request
        // waits for the timer instead of being dropped.
        StartBatchTimer->start();
    }
}

void TNmwrMain::RestartPreviewTimer()
{
    if (AutoRefresh->isChecked())
        StartBatchTimer->start();
}

void TNmwrMain::MethodChange()
{
    RestartPreviewTimer();
}

void TNmwrMain::ItemsChanged()
{
    // Adding, removing, moving and sorting all re-arm the timer: one preview after the last
    // change, however many items.
    RefreshItems(false, true);
}

void TNmwrMain::SetFileMode(bool files)
{
    if (files == FileMode && GridModel->items() != nullptr)
        return;
    if (shown_ && FileMode && BatchMode == TBatchMode::copy && !files) {
        ShowInfoMessage(this, rs("lang.msg_info_batchmodenotsupportedforfolders"));
        return;
    }
    FileMode = files;
    CurrentList = files ? &FilesList : &FoldersList;
    QFont font = btnFileMode->font();
    font.setBold(files);
    btnFileMode->setFont(font);
    font.setBold(!files);
    btnFolderMode->setFont(font);
    TAppGuiHelper::FillBatchModeCombo(*cbBatchMode);
    ItemsHelper->SetColumns(files ? &Config().columnsFiles : &Config().columnsFolders);
    ItemsHelper->SetItems(CurrentList);
    UpdateModeCaptions();
    if (AutoRefresh->isChecked())
        RestartPreviewTimer();
    else
        UpdateStatusBar();
}

void TNmwrMain::batchModeSelected()
{
    const auto mode = static_cast<TBatchMode>(cbBatchMode->currentData().toInt());
    if (mode == BatchMode)
        return;
    if (!FileMode && mode == TBatchMode::copy) {
        ShowInfoMessage(this, rs("lang.msg_info_batchmodenotsupportedforfolders"));
        cbBatchMode->setCurrentIndex(cbBatchMode->findData(static_cast<int>(BatchMode)));
        return;
    }
    SetBatchMode(mode);
}

void TNmwrMain::SetBatchMode(TBatchMode mode)
{
    BatchMode = mode;
    cbBatchMode->setCurrentIndex(cbBatchMode->findData(static_cast<int>(mode)));
    UpdateModeCaptions();
    RefreshItems(false, true);
}

void TNmwrMain::UpdateModeCaptions()
{
    const QString mode = cbBatchMode->currentText();
    btnFileMode->setText(mode + QLatin1Char(' ') + rs("lang.txtfiles"));
    btnFolderMode->setText(mode + QLatin1Char(' ') + rs("lang.txtfolders"));
    const bool moveOrCopy = BatchMode != TBatchMode::rename;
    for (QWidget* w :
         std::initializer_list<QWidget*>{edtOutputFolder, btnOutputFolderSelect,
                                         btnOutputFolderTags, lblOutputFolder})
        w->setVisible(moveOrCopy);
    if (shown_) {
        TColumnList& columns = FileMode ? Config().columnsFiles : Config().columnsFolders;
        const bool hasNewPath = columns.IndexOfColumn(kColumnNewPath) >= 0;
        if (moveOrCopy != hasNewPath) {
            if (moveOrCopy)
                columns.AddNewPathColumn();
            else
                columns.RemoveNewPathColumn();
            ItemsHelper->SetColumns(&columns);
        }
    }
}

void TNmwrMain::CollisionRuleChanged()
{
    const int index = std::max(0, mnNameCollisionRule->currentIndex());
    // A running batch keeps using the rule it was given; the new one takes over afterwards.
    if (BatchRunning && CollisionRule != nullptr)
        retiredRules_.push_back(std::move(CollisionRule));
    CollisionRule = CollisionRuleManager->CreateRule(CollisionRuleManager->GetEntry(index));
    const TCollisionRuleFields fields =
        CollisionRuleFields(CollisionRuleManager->GetEntry(index).Key);
    lblNameCollisionRuleSeparator->setVisible(fields.separator);
    mnuNameCollisionRuleSeparator->setVisible(fields.separator);
    lblNameCollisionRulePattern->setVisible(fields.pattern);
    mnuNameCollisionRulePattern->setVisible(fields.pattern);
    lblNameCollisionRuleStart->setVisible(fields.start);
    mnuNameCollisionRuleStart->setVisible(fields.start);
    RestartPreviewTimer();
}

// --- runner hooks -----------------------------------------------------------------------------

void TNmwrMain::UpdateStatusBar()
{
    const TStatusBarTexts texts = StatusBarTexts(*CurrentList);
    lblStatusItemCount->setText(toQString(texts.itemCount));
    lblStatusErrors->setText(toQString(texts.errors));
    lblStatusStatus->setText(toQString(texts.status));
    const QColor colour = texts.hasErrors ? TAppGuiHelper::Theme().ErrorTextColor
                                          : palette().color(QPalette::WindowText);
    for (QLabel* l : {lblStatusErrors, lblStatusStatus}) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, colour);
        l->setPalette(p);
    }
}

void TNmwrMain::ShowTestingStatus()
{
    lblStatusStatus->setText(rs("lang.status_testingnames"));
}

void TNmwrMain::RefreshResultColumns()
{
    ItemsHelper->InvalidateResultColumns();
}

void TNmwrMain::RemoveCheckedItems()
{
    ItemsHelper->RemoveChecked();
}

void TNmwrMain::ShowErrorsFrame(bool show)
{
    if (show && ErrorsFrame == nullptr) {
        lblErrors->hide();
        ErrorsFrame = new TErrorsFrame(pnlErrors, this);
        pnlErrors->layout()->addWidget(ErrorsFrame);
    } else if (!show && ErrorsFrame != nullptr) {
        // Released later: a preview may end while one of its links is still handling a click.
        ErrorsFrame->hide();
        ErrorsFrame->deleteLater();
        ErrorsFrame = nullptr;
    }
    pnlErrors->setVisible(show);
}

void TNmwrMain::ShowLastResult(const TProgress& progress)
{
    if (BatchResultFrame != nullptr) {
        BatchResultFrame->hide();
        BatchResultFrame->deleteLater();
    }
    lblLastResult->hide();
    BatchResultFrame = new TBatchResultFrame(pnlLastResult, this, progress.ItemsWithoutErrors,
                                             progress.ItemsWithErrors, progress.AllItems,
                                             progress.UnchangedItems);
    pnlLastResult->layout()->addWidget(BatchResultFrame);
    SetLastResultVisible(true);
}

void TNmwrMain::SetLastResultVisible(bool show)
{
    pnlLastResult->setVisible(show);
    lblStatusLastResult->setVisible(show);
}

void TNmwrMain::UpdateFramesAfterBatch()
{
    for (int i = 0; i < MethodList->Count(); ++i)
        (*MethodList)[i].Frame->UpdateAfterBatch();
}

TProgress& TNmwrMain::NewProgressWindow()
{
    FreeProgressWindow();
    progress_ = new TProgress(this);
    progress_->AddItems = [this](const std::vector<std::string>& paths) {
        // The result window adds back after the batch has ended.
        QTimer::singleShot(0, this, [this, paths] { AddItems(paths); });
    };
    return *progress_;
}

void TNmwrMain::FreeProgressWindow()
{
    if (progress_ != nullptr) {
        progress_->hide();
        delete progress_.data();
    }
}

TProgressAdd& TNmwrMain::ProgressAdd()
{
    if (progressAdd_ == nullptr) {
        progressAdd_ = new TProgressAdd(this);
        progressAdd_->CancelRequested = &CancelRequested;
    }
    return *progressAdd_;
}

void TNmwrMain::CloseProgressAdd()
{
    if (progressAdd_ != nullptr && progressAdd_->isVisible())
        progressAdd_->Finish();
}

// --- adding items -----------------------------------------------------------------------------

void TNmwrMain::AddPaths(const std::vector<std::string>& files,
                         const std::vector<std::string>& folders)
{
    if (!files.empty()) {
        SetFileMode(true);
        AddItems(files);
    }
    if (folders.empty())
        return;
    // The add-folder choice as last stored (the dialog that edits it opens here once it exists).
    const TConfig& c = Config();
    if (c.addfolderchoiceFiles != "folders") {
        SetFileMode(true);
        AddFolderContents(folders, c.addfolderchoiceSubfolders, c.addfolderchoiceMask,
                          c.addfolderchoiceRegex, c.addfolderchoiceNotmatching);
    } else {
        SetFileMode(false);
        AddFoldersAsItems(folders, c.addfolderchoiceAddrootfolders, c.addfolderchoiceAddsubfolders);
    }
}

void TNmwrMain::AddItems(const std::vector<std::string>& paths, int flags)
{
    const TFlagScope adding(AddingItems);
    const bool silent = (flags & kAddSilent) != 0;
    SetLastResultVisible(false);
    CancelRequested = false;
    int duplicates = 0;
    const bool files = CurrentList == &FilesList;
    const std::size_t limit = static_cast<std::size_t>(Config().GetListLimit());
    if (CurrentList->Count() + paths.size() > limit) {
        if (!silent)
            ShowErrorMessage(this, FormatResource("lang.msg_error_cannotaddsomanyfiles",
                                                  {QString::number(limit)}));
        return;
    }
    const bool showProgress = paths.size() > kAddProgressThreshold;
    if (showProgress)
        ProgressAdd().Begin(rs("lang.txtaddingfiles"), static_cast<int>(paths.size()));
    const std::size_t oldCount = CurrentList->Count();
    // The grid must not read the new items while they are analysed on other threads.
    TRowLimitScope rowLimit(*GridModel, static_cast<int>(oldCount));
    const std::string base = currentDirectory();
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string& path = paths[i];
        if (!path.empty() && !IsShortcutFile(path)) {
            auto item = std::make_unique<TRenInfo>(absolutePath(path, base), files);
            try {
                CurrentList->Add(std::move(item));
            } catch (const EAlreadyInListException& e) {
                ++duplicates;
                e.Item->AnalyzeFile();
            }
        }
        if (CancelRequested)
            break;
        if (showProgress && i % kProgressStep == 0) {
            ProgressAdd().SetPosition(static_cast<int>(i));
            QCoreApplication::processEvents();
        }
    }
    if (showProgress)
        CloseProgressAdd();
    if (!CancelRequested) {
        AnalyzeItems(static_cast<int>(oldCount), static_cast<int>(CurrentList->Count()) - 1);
    } else {
        while (CurrentList->Count() > oldCount)
            CurrentList->Delete(CurrentList->Count() - 1);
    }
    rowLimit.end();
    ItemsHelper->Refresh();
    if (!silent && duplicates > 0)
        ShowInfoMessage(this, FormatResource("lang.msg_info_itemsalreadyinlist",
                                             {QString::number(duplicates)}));
}

void TNmwrMain::AnalyzeItems(int first, int last)
{
    CancelRequested = false;
    const int count = static_cast<int>(CurrentList->Count());
    if (first < 0 || first > last || last >= count)
        return;
    const bool showProgress = last - first > kAnalyzeProgressThreshold;
    if (showProgress)
        ProgressAdd().Begin(rs("lang.txtanalyzingfiles"), last - first + 1);
    std::vector<TRenInfo*> items;
    items.reserve(static_cast<std::size_t>(last - first + 1));
    for (int i = first; i <= last; ++i)
        items.push_back(&CurrentList->GetItem(static_cast<std::size_t>(i)));
    // The grid shows none of the new rows until they are analysed (AddItems limits it), and the
    // progress window is modal, so the events run here leave the items being analysed alone.
    nmw::AnalyzeItems(items, TAnalyzeSettings::fromConfig(), [this, showProgress](std::size_t done) {
        if (showProgress) {
            ProgressAdd().SetPosition(static_cast<int>(done));
            QCoreApplication::processEvents();
        }
        return !CancelRequested;
    });
    if (showProgress)
        CloseProgressAdd();
    RefreshItems(false, true, first, last);
}

void TNmwrMain::AddFolderContents(const std::vector<std::string>& folders, bool subfolders,
                                  const std::string& mask, const std::string& regex,
                                  bool notMatching)
{
    std::vector<std::string> masks;
    std::string pieces = mask.empty() ? std::string("*.*") : mask;
    if (pieces.back() != ';')
        pieces += ';';
    std::size_t start = 0;
    for (std::size_t pos; (pos = pieces.find(';', start)) != std::string::npos; start = pos + 1)
        masks.push_back(pieces.substr(start, pos - start));
    std::vector<std::string> found;
    for (const std::string& folder : folders)
        FindFiles(folder, subfolders, found, masks, regex, notMatching);
    if (!found.empty())
        AddItems(found);
}

void TNmwrMain::AddFoldersAsItems(const std::vector<std::string>& folders, bool addRoot,
                                  bool addSub)
{
    std::vector<std::string> list;
    for (const std::string& folder : folders) {
        if (addSub) {
            std::vector<std::string> subs;
            ListSubfolders(folder, subs, true);
            std::sort(subs.begin(), subs.end());
            subs.erase(std::unique(subs.begin(), subs.end()), subs.end());
            list.insert(list.end(), subs.begin(), subs.end());
        }
        if (addRoot)
            list.push_back(folder);
    }
    AddItems(list);
}

void TNmwrMain::RemoveItems(const std::vector<std::string>& paths)
{
    if (CurrentList->Count() == 0 || paths.empty())
        return;
    const std::unordered_set<std::string> remove(paths.begin(), paths.end());
    CurrentList->DeleteIf([&](const TRenInfo& item) { return remove.contains(item.Filename); });
    ClearItemCounts();
    ItemsHelper->Refresh();
}

void TNmwrMain::addFilesClicked()
{
    if (FileMode) {
        const QStringList chosen =
            QFileDialog::getOpenFileNames(this, rs("lang.txtaddfiles"), QString(),
                                          rs("lang.txtallfiles") + QStringLiteral(" (*)"));
        std::vector<std::string> files;
        for (const QString& file : chosen)
            files.push_back(QFile::encodeName(file).toStdString());
        naturalSort(files);
        if (!files.empty())
            AddItems(files);
    } else {
        addFoldersClicked();
    }
}

void TNmwrMain::addFoldersClicked()
{
    // One folder per choice until the multi-folder picker exists.
    const QString folder = QFileDialog::getExistingDirectory(this, QString(), QString());
    if (folder.isEmpty())
        return;
    const std::vector<std::string> folders{QFile::encodeName(folder).toStdString()};
    if (FileMode)
        AddFolderContents(folders, Config().adddirSubfolders, Config().adddirMask,
                          Config().adddirRegex, Config().adddirNotmatching);
    else
        AddFoldersAsItems(folders, true, false);
}

void TNmwrMain::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TNmwrMain::dropEvent(QDropEvent* event)
{
    dropUrls(*event->mimeData());
    event->acceptProposedAction();
}

void TNmwrMain::dropUrls(const QMimeData& data)
{
    std::vector<std::string> files;
    std::vector<std::string> folders;
    for (const QUrl& url : data.urls()) {
        if (!url.isLocalFile())
            continue;
        addByKind(QFile::encodeName(url.toLocalFile()).toStdString(), files, folders);
    }
    if (Config().mainDragdropSort) {
        naturalSort(files);
        naturalSort(folders);
    }
    if (BatchRunning || AddingItems) {
        files.insert(files.end(), folders.begin(), folders.end());
        QTimer::singleShot(kBusyRetryMs, this, [this, files] { receivePaths(files); });
        return;
    }
    AddPaths(files, folders);
}

void TNmwrMain::receivePaths(const std::vector<std::string>& paths)
{
    // The list must not change under a running batch or another adding loop (both let events
    // run): the paths wait until they are done.
    if (BatchRunning || AddingItems) {
        QTimer::singleShot(kBusyRetryMs, this, [this, paths] { receivePaths(paths); });
        return;
    }
    std::vector<std::string> files;
    std::vector<std::string> folders;
    SplitReceivedPaths(paths, files, folders);
    AddPaths(files, folders);
}

bool TNmwrMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lblStatusLastResult && event->type() == QEvent::MouseButtonRelease) {
        pnlLastResult->setVisible(!pnlLastResult->isVisible());
        return true;
    }
    if (watched == lstItems->viewport() &&
        (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove ||
         event->type() == QEvent::Drop)) {
        auto* drag = static_cast<QDropEvent*>(event);
        const bool fromGrid = drag->source() == lstItems;
        if (!fromGrid && !drag->mimeData()->hasUrls())
            return false;
        if (event->type() == QEvent::Drop) {
            if (fromGrid) {
                const int row = lstItems->rowAt(drag->position().toPoint().y());
                ItemsHelper->DragDrop(row < 0 ? static_cast<int>(CurrentList->Count()) - 1 : row);
            } else {
                dropUrls(*drag->mimeData());
            }
        }
        drag->setDropAction(fromGrid ? Qt::MoveAction : Qt::CopyAction);
        drag->accept();
        return true;
    }
    if (watched == lstItems && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (ItemsHelper->KeyDown(key->key(), key->modifiers())) {
            if (key->key() == Qt::Key_Space)
                UpdateStatusBar();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// --- methods ----------------------------------------------------------------------------------

int TNmwrMain::AddNewMethod(const std::string& methodName, bool select,
                            const nlohmann::ordered_json* settings)
{
    std::unique_ptr<TBatchMethod> method = CreateMethod(methodName);
    if (method == nullptr)
        throw std::runtime_error("Unknown batch method: " + methodName);
    if (settings == nullptr && Config().mainMethoddefaultconfig == TMethodDefaultConfig::LastUsed)
        settings = Config().GetMethodDefaults(methodName);
    if (settings != nullptr)
        method->LoadFromJson(*settings);
    const int selected = MethodList->SelectedIndex();
    const int index = selected >= 0 ? selected + 1 : MethodList->Count();
    TMethodUI& entry = MethodList->AddMethod(std::move(method), index);
    if (select)
        MethodList->SelectOnly(&entry);
    MethodList->UpdateHeaders();
    UpdateMethodButtons();
    return index;
}

void TNmwrMain::addMethodClicked(const std::string& methodName)
{
    const int selected = MethodList->SelectedIndex();
    if (selected >= 0) {
        StoreMethodDefaults(*(*MethodList)[selected].Method());
        Config().Save();
    }
    AddNewMethod(methodName, true);
    RestartPreviewTimer();
}

void TNmwrMain::DeleteMethod(int index)
{
    // A click that arrives while a run works on the methods is dropped, as a start request is.
    if (BatchRunning || index < 0 || index >= MethodList->Count())
        return;
    StoreMethodDefaults(*(*MethodList)[index].Method());
    MethodList->Delete(index);
    if (MethodList->Count() > 0)
        (*MethodList)[std::min(index, MethodList->Count() - 1)].SetSelected(true);
    MethodList->UpdateHeaders();
    UpdateMethodButtons();
    Config().Save();
    SetMethodListFileName({});
}

void TNmwrMain::ClearMethods()
{
    if (BatchRunning)
        return;
    MethodList->Clear();
    UpdateMethodButtons();
    SetMethodListFileName({});
}

void TNmwrMain::MethodHeaderSelect(TMethodUI& entry)
{
    if (entry.Selected)
        entry.SetSelected(false);
    else
        MethodList->SelectOnly(&entry);
    UpdateMethodButtons();
}

void TNmwrMain::moveSelectedMethod(int delta, bool toEnd)
{
    const int s = MethodList->SelectedIndex();
    if (s < 0)
        return;
    const int target = toEnd ? (delta < 0 ? 0 : MethodList->Count() - 1) : s + delta;
    if (target < 0 || target >= MethodList->Count() || target == s)
        return;
    MethodList->Move(s, target);
    MethodList->UpdateHeaders();
    UpdateMethodButtons();
    RestartPreviewTimer();
}

void TNmwrMain::LoadMethodListFile(const std::string& path)
{
    // The methods and the rule belong to a running batch until it ends.
    if (BatchRunning)
        return;
    TOwnedMethods methods;
    TMethodListSettings settings;
    settings.OutputFolder = OutputFolderMethod->OutputFolder;
    settings.PairRename = Config().renamePairrename;
    // Read first, replace after: an unreadable file throws here and changes nothing.
    const int skipped = TBatchMethodPersist::LoadMethodListFile(path, methods, settings);
    if (methods.size() > static_cast<std::size_t>(kMaxLoadedMethods)) {
        ShowInfoMessage(this, FormatResource("lang.msg_warn_toomanymethods",
                                             {QString::number(methods.size()),
                                              QString::number(kMaxLoadedMethods)}));
        methods.resize(kMaxLoadedMethods);
    }
    ClearMethods();
    const int withoutEditor = insertLoadedMethods(methods, MethodList->Count());
    Config().renamePairrename = settings.PairRename;
    mniPairRenaming->setChecked(settings.PairRename);
    edtOutputFolder->setText(toQString(settings.OutputFolder));
    CollisionRuleManager->Separator = settings.CollisionSeparator;
    CollisionRuleManager->Pattern = settings.CollisionPattern;
    CollisionRuleManager->StartValue = settings.CollisionStartValue;
    {
        const QSignalBlocker a(mnuNameCollisionRuleSeparator);
        const QSignalBlocker b(mnuNameCollisionRulePattern);
        const QSignalBlocker c(mnuNameCollisionRuleStart);
        mnuNameCollisionRuleSeparator->setText(toQString(settings.CollisionSeparator));
        mnuNameCollisionRulePattern->setText(toQString(settings.CollisionPattern));
        mnuNameCollisionRuleStart->setText(toQString(settings.CollisionStartValue));
    }
    const TNameCollisionRuleEntry& rule = CollisionRuleManager->FindByKey(settings.CollisionRule);
    for (int i = 0; i < mnNameCollisionRule->count(); ++i)
        if (CollisionRuleManager->GetEntry(i).Key == rule.Key)
            mnNameCollisionRule->setCurrentIndex(i);
    CollisionRuleChanged();
    if (settings.BatchMode != TBatchMode::copy || FileMode)
        SetBatchMode(settings.BatchMode);
    MethodList->UpdateHeaders();
    UpdateMethodButtons();
    reportUnloadedMethods(skipped + withoutEditor);
}

void TNmwrMain::SaveMethodListFile(const std::string& path)
{
    TMethodListSettings settings;
    settings.BatchMode = BatchMode;
    settings.OutputFolder = OutputFolderMethod->OutputFolder;
    settings.PairRename = Config().renamePairrename;
    settings.CollisionRule = CollisionRuleManager->FindByRule(*CollisionRule).Key;
    settings.CollisionSeparator = CollisionRuleManager->Separator;
    settings.CollisionPattern = CollisionRuleManager->Pattern;
    settings.CollisionStartValue = CollisionRuleManager->StartValue;
    const std::vector<TBatchMethod*> methods = MethodList->Methods();
    std::vector<const TBatchMethod*> constMethods(methods.begin(), methods.end());
    TBatchMethodPersist::SaveMethodListFile(path, constMethods, settings);
}

void TNmwrMain::UpdateMethodButtons()
{
    const int count = MethodList->Count();
    lblNoMethodsFound->setVisible(count == 0);
    int s = -1;
    for (int i = 0; i < count; ++i) {
        (*MethodList)[i].SetIndex(i);
        if ((*MethodList)[i].Selected)
            s = i;
    }
    btnRemoveMethod->setEnabled(s != -1);
    btnClearMethods->setEnabled(count > 0);
    btnMethodUp->setEnabled(s > 0);
    btnMethodTop->setEnabled(s > 0);
    btnMethodDown->setEnabled(s != -1 && s < count - 1);
    btnMethodBottom->setEnabled(s != -1 && s < count - 1);
}

} // namespace nmw
