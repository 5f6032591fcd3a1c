#include "ui/main/main_window.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDropEvent>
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
#include <QScopedValueRollback>
#include <QScreen>
#include <QSignalBlocker>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>

#include "app/app_info.h"
#include "app/app_paths.h"
#include "app/command_palette.h"
#include "app/date_time.h"
#include "app/config.h"
#include "app/ini_file.h"
#include "app/lang.h"
#include "app/platform/file_store.h"
#include "app/platform/qt_text.h"
#include "app/resource_strings.h"
#include "app/update_check.h"
#include "app/version_convert.h"
#include "methods/batch_method.h"
#include "methods/method_index.h"
#include "batch/method_list_file.h"
#include "batch/recovery/journal_recovery.h"
#include "batch/run/name_collision.h"
#include "metadata/exiftool_util.h"
#include "methods/output_folder.h"
#include "ui/dialogs/about.h"
#include "ui/dialogs/command_line_config.h"
#include "ui/dialogs/gps_values.h"
#include "ui/dialogs/add_dir.h"
#include "ui/dialogs/insert_tag_wnd.h"
#include "ui/dialogs/name_collision_rule.h"
#include "ui/dialogs/progress.h"
#include "ui/dialogs/undo_batch.h"
#include "ui/frames/method_frame.h"
#include "ui/frames/method_frame_list.h"
#include "ui/flow_layout.h"
#include "ui/focus_order.h"
#include "ui/form_translation.h"
#include "ui/frames/method_frame_script.h"
#include "ui/folding_row_layout.h"
#include "ui/gui_helper.h"
#include "ui/main/application.h"
#include "ui/panel_divider.h"
#include "ui/main/batch_result_frames.h"
#include "ui/main/command_palette_box.h"
#include "ui/main/hand_over.h"
#include "ui/main/items_list_helper.h"
#include "ui/main/side_panels.h"
#include "ui/main/watch_folder.h"
#include "ui/main/method_list.h"

namespace nmw {

namespace {

TNmwrMain* gMainWindow = nullptr;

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
    // Reached with Tab, a tool button takes Return as a push button does (Qt's takes Space only).
    TAppGuiHelper::KeyboardButton(*button);
    return button;
}

// The item grid. With the focus it frames the current row whole, as the style frames a focused
// button (the style's own mark of the current cell is faint and a single cell wide); with no row
// to mark (an empty list) it frames the rows' area.
class TItemGridView : public QTableView
{
public:
    using QTableView::QTableView;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QTableView::paintEvent(event);
        if (!hasFocus())
            return;
        QRect frame = viewport()->rect();
        if (const QModelIndex current = currentIndex(); current.isValid()) {
            const int width = horizontalHeader()->length() - horizontalHeader()->offset();
            frame = QRect(0, rowViewportPosition(current.row()), std::min(width, frame.width()),
                          rowHeight(current.row()));
        }
        PaintFocusFrame(*viewport(), *this, frame.adjusted(1, 1, -1, -1));
    }
};

// One line of a menu group's controls, at their natural widths from the left.
void addGroupLine(QBoxLayout& group, std::initializer_list<QWidget*> controls)
{
    auto* line = new QHBoxLayout;
    line->setSpacing(1);
    for (QWidget* control : controls)
        line->addWidget(control);
    line->addStretch(1);
    group.addLayout(line);
}

// A row that folds onto a second line when the panel is narrower than its captions.
void addButtonRow(QVBoxLayout* rows, std::initializer_list<QToolButton*> buttons)
{
    auto* row = new TFlowLayout(nullptr, 1);
    for (QToolButton* b : buttons)
        row->addWidget(b);
    rows->addLayout(row);
}

QLabel* label(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

std::string currentDirectory()
{
    std::error_code ec;
    return std::filesystem::current_path(ec).string();
}

// The smallest window the layout is designed for, with no side panel open.
constexpr QSize kDesignMinimum(878, 465);

// The pixel width of a design width at the screen's density.
int designToScreen(int value)
{
    return TAppGuiHelper::ScaleToScreen(value);
}

// The menu groups in one row that scrolls sideways when the window is too narrow for it (a rule
// that shows its edits makes it longer), instead of widening the list area and squeezing the
// methods panel beside it. Its height follows the row's and the scroll bar's while it is shown.
class TGroupsScrollBox : public QScrollArea
{
public:
    explicit TGroupsScrollBox(QWidget* parent) : QScrollArea(parent)
    {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // A thin bar at the foot of the row was found by nobody: arrows at the row's ends show
        // that groups lie beyond the edge and bring them in one at a time.
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        left_ = arrow("btnMenuScrollLeft", Qt::LeftArrow, QStringLiteral("Scroll Left"));
        right_ = arrow("btnMenuScrollRight", Qt::RightArrow, QStringLiteral("Scroll Right"));
        connect(left_, &QToolButton::clicked, this, [this] { stepGroup(-1); });
        connect(right_, &QToolButton::clicked, this, [this] { stepGroup(1); });
        connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
            updateGeometry();
            updateArrows();
        });
        connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateArrows(); });
        // The row's controls are the stops; a control that takes the focus is brought into
        // sight application-wide (InstallFocusIntoSight).
        setFocusPolicy(Qt::NoFocus);
    }

    QSize sizeHint() const override
    {
        const QSize row = widget() != nullptr ? widget()->sizeHint() : QSize();
        return {row.width(), minimumSizeHint().height()};
    }

    QSize minimumSizeHint() const override
    {
        const int height = widget() != nullptr ? widget()->sizeHint().height() : 0;
        return {TAppGuiHelper::ScaleToScreen(100), height};
    }

    // The width the row needs beyond what it has (0 when every group is in sight).
    int MissingWidth() const
    {
        if (widget() == nullptr)
            return 0;
        return std::max(0, widget()->sizeHint().width() - width());
    }

    // Scrolls one group towards the end (+1) or the start (-1) of the row.
    void stepGroup(int direction)
    {
        QScrollBar* bar = horizontalScrollBar();
        const int shown = viewport()->width();
        const std::vector<std::pair<int, int>> spans = groupSpans();
        int target = bar->value();
        if (direction > 0) {
            // The first group cut at the right edge comes whole into sight.
            for (const auto& [from, to] : spans)
                if (to > bar->value() + shown) {
                    target = std::min(to - shown, from);
                    target = std::max(target, bar->value() + 1);
                    break;
                }
        } else {
            // The last group cut at the left edge comes whole into sight.
            for (auto it = spans.rbegin(); it != spans.rend(); ++it)
                if (it->first < bar->value()) {
                    target = it->first;
                    break;
                }
        }
        bar->setValue(std::clamp(target, 0, bar->maximum()));
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QScrollArea::resizeEvent(event);
        updateArrows();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The row's layout changed (captions shown or hidden, controls scaled): the box's height
        // follows it, also when the row's width leaves the scrolling as it was.
        if (watched == widget() && event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }

    void wheelEvent(QWheelEvent* event) override
    {
        const QPoint delta = event->angleDelta();
        const int steps = (std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y());
        if (steps == 0 || horizontalScrollBar()->maximum() == 0) {
            event->ignore();
            return;
        }
        QScrollBar* bar = horizontalScrollBar();
        // One notch moves about a button's width.
        bar->setValue(bar->value() - steps * TAppGuiHelper::ScaleToScreen(60) / 120);
        event->accept();
    }

private:
    QToolButton* arrow(const char* name, Qt::ArrowType type, const QString& hint)
    {
        auto* button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(name));
        button->setToolTip(hint);
        button->setArrowType(type);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoRepeat(false);
        button->hide();
        return button;
    }

    // The left and right edges of each group (and the lone buttons between them), in the row.
    std::vector<std::pair<int, int>> groupSpans() const
    {
        std::vector<std::pair<int, int>> spans;
        if (widget() == nullptr)
            return spans;
        for (QObject* child : widget()->children()) {
            auto* w = qobject_cast<QWidget*>(child);
            if (w == nullptr || w->isHidden() || qobject_cast<QFrame*>(w) != nullptr)
                continue;
            spans.emplace_back(w->geometry().left(), w->geometry().right() + 1);
        }
        std::sort(spans.begin(), spans.end());
        return spans;
    }

    void updateArrows()
    {
        if (updating_)
            return;
        const TFlagScope scope(updating_);
        const bool overflow = MissingWidth() > 0;
        const int side = overflow ? TAppGuiHelper::ScaleToScreen(18) : 0;
        if (viewportMargins().left() != side)
            setViewportMargins(side, 0, side, 0);
        const QScrollBar* bar = horizontalScrollBar();
        for (QToolButton* button : {left_, right_}) {
            button->setVisible(overflow);
            button->setGeometry(button == left_ ? 0 : width() - side, 0, side, height());
            button->raise();
        }
        left_->setEnabled(bar->value() > 0);
        right_->setEnabled(bar->value() < bar->maximum());
    }

    QToolButton* left_ = nullptr;
    QToolButton* right_ = nullptr;
    bool updating_ = false;
};

} // namespace

TNmwrMain* MainWindow()
{
    return gMainWindow;
}

// --- creation ---------------------------------------------------------------------------------

TNmwrMain::TNmwrMain(std::vector<std::string> args, QWidget* parent)
    : QMainWindow(parent), args_(std::move(args))
{
    gMainWindow = this;
    InstallFormTranslation();
    InstallPlainTextGuard();
    InstallDialogPlacement();
    InstallWheelGuard();
    InstallFocusIntoSight();
    TMethodFrameScript::CurrentList = [] {
        return MainWindow() != nullptr ? MainWindow()->CurrentList : nullptr;
    };
    setObjectName(QStringLiteral("TNmwrMain"));
    setWindowTitle(toQString(kAppTitleWithVersion));
    setMinimumSize(kDesignMinimum);
    resize(1212, 772);
    setAcceptDrops(true);

    portableWriteCheck();
    // The program ends with that message: no question is asked and nothing is built.
    if (!startedOk_)
        return;
    // The journals of batches that ended without their undo file (a crash, a kill, a power cut)
    // are decided now, while their files are as those batches left them: a batch run again on
    // the items left would otherwise prove their operations done. The undo window lists what
    // could not be decided.
    try {
        const std::string undoFolder = GetAppPath(TAppPathKind::apkUndoLists);
        if (HasUndoJournals(undoFolder))
            RecoverUndoJournals(undoFolder);
    } catch (const std::exception&) {
        // The undo window tries again and says why.
    }
    TMethodFrameList::CurrentItems = [this] { return CurrentList; };
    // Asked before the language question, which saves config.json: the old settings are offered
    // only while there is none.
    TVersionConvert oldVersion;
    std::string oldVersionText;
    const bool hasOldSettings = oldVersion.HasOldSettings(oldVersionText);
    // Before anything is built: the captions the window takes from resource strings (rules, batch
    // modes, method names) are then in the user's language already.
    chooseLanguage();
    if (hasOldSettings)
        offerOldSettings(oldVersion, oldVersionText);
    MethodList = std::make_unique<TMethodList>();
    CollisionRuleManager = std::make_unique<TNameCollisionRuleManager>();
    CollisionRule = CollisionRuleManager->CreateRule(CollisionRuleManager->GetEntry(0));
    ItemsHelper = std::make_unique<TItemsListHelper>();
    // The colour mode and the icons are the application's, chosen once at start-up.
    TAppGuiHelper::ApplyColorMode();
    TAppGuiHelper::SetupIconTheme();
    buildForm();
    setGlyphs();
    TAppGuiHelper::InstallContextHelp(*this);
    // The window's own captions are English in the code; the forms shown later are translated as
    // they appear.
    TranslateForm(*this);

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const int maxWidth = screen->availableGeometry().width() * 8 / 10;
        if (width() > maxWidth)
            resize(maxWidth, height());
    }
    TAppGuiHelper::RestoreFormPlacement(*this);
    SetFileMode(!Config().mainFoldermode);

    restorePanelState();
    if (Config().mainMethodsFolder.empty() || !folderExists(Config().mainMethodsFolder))
        Config().mainMethodsFolder = GetAppPath(TAppPathKind::apkBatchMethods);
    lblNoMethodsFound->setText(rs("lang.txtnomethods"));

    OutputFolderMethod = std::make_unique<TBatchMethodOutputFolder>();
    if (const TJson* defaults = Config().GetMethodDefaults(OutputFolderMethod->MethodName())) {
        try {
            OutputFolderMethod->LoadFromJson(*defaults);
        } catch (const std::exception&) {
            // Stored defaults of the wrong type (an edited config.json): the method's own.
            OutputFolderMethod = std::make_unique<TBatchMethodOutputFolder>();
        }
    }
    {
        const QSignalBlocker blocker(edtOutputFolder);
        edtOutputFolder->setText(toQString(OutputFolderMethod->OutputFolder));
    }
    ApplySettings();
    BuildItemDetailsPanel();
    // Last: the commands are the menus and buttons as they are now.
    BuildCommandPalette();
}

TNmwrMain::~TNmwrMain()
{
    TMethodFrameList::CurrentItems = nullptr;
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
    // The settings the chooser may change are applied with the others at the end of creation.
    if (!Config().language.empty()) {
        TLang::SetLanguage(Config().language);
    } else {
        TSelectLanguage chooser(this);
        ExecDialog(chooser);
    }
    LoadQtTranslation(TLang::CurrentLanguage());
    // The grid's column captions were read with the settings, before the language was known.
    Config().columnsFiles.UpdateCaptions();
    Config().columnsFolders.UpdateCaptions();
}

void TNmwrMain::offerOldSettings(TVersionConvert& convert, const std::string& version)
{
    QString question = rs("lang.msg_confirm_importoldsettings");
    question.replace(QStringLiteral("%s"),
                     version.empty() ? QStringLiteral("3.xx") : toQString(version));
    if (AskYesNo(this, question)) {
        try {
            convert.ImportOldSettings();
        } catch (const std::exception& e) {
            ShowErrorMessage(this, ExceptionMessageText(e.what()));
        }
    }
    // The window is built from what the file now holds; ApplySettings at the end of creation
    // applies the rest.
    Config().Load();
    Config().columnsFiles.UpdateCaptions();
    Config().columnsFolders.UpdateCaptions();
}

void TNmwrMain::ApplySettings()
{
    lstItems->setShowGrid(Config().mainListGrid);
    pnlMethodsAdd->setVisible(Config().mainMethodquickadd);
    mniPairRenaming->setChecked(Config().renamePairrename);
    pnlHelpGettingStarted->setVisible(Config().mainHelpgettingstarted);
    ApplyPanelLocations();
    ApplyMenuLayout();
    TAppGuiHelper::ApplyThemeColors();
    ApplyTheme();
    MethodList->UpdateFrames();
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
    splitter = new TDividerSplitter(Qt::Horizontal, central);
    splitter->setObjectName(QStringLiteral("splitter"));
    QWidget* methods = buildMethodsPanel();
    QWidget* list = buildListArea();
    buildSidePanels(*central, *layout, methods, list);
    buildWatchFolderPanel();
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
    auto* methods = new QWidget(this);
    methods->setObjectName(QStringLiteral("pnlMethodsClient"));
    auto* layout = new QVBoxLayout(methods);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* title = lblMethodsTitle =
        label(methods, "lblMethodsTitle", QStringLiteral("Renaming methods"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);

    auto* methodBar = new QWidget(methods);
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

    scrMethods = new QScrollArea(methods);
    scrMethods->setObjectName(QStringLiteral("scrMethods"));
    scrMethods->setWidgetResizable(true);
    // The methods' controls are the stops, not the area that scrolls them.
    scrMethods->setFocusPolicy(Qt::NoFocus);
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
    // At least 200 design pixels, and never narrower than what its rows need: an explicit minimum
    // on the panel itself would let the splitter squeeze the method bar and the quick-add grid
    // below their captions (in longer languages first).
    title->setMinimumWidth(designToScreen(200));
    MethodList->OnChange = [this] { MethodChange(); };
    MethodList->OnHeaderSelect = [this](TMethodUI& entry) { MethodHeaderSelect(entry); };
    MethodList->OnHeaderDelete = [this](TMethodUI& entry) {
        DeleteMethod(MethodList->IndexOf(entry));
        RestartPreviewTimer();
    };

    pnlMethodsAdd = new QWidget(methods);
    pnlMethodsAdd->setObjectName(QStringLiteral("pnlMethodsAdd"));
    auto* addLayout = new QVBoxLayout(pnlMethodsAdd);
    addLayout->setContentsMargins(0, 4, 0, 0);
    addLayout->addWidget(
        label(pnlMethodsAdd, "lblAddBatchMethod", QStringLiteral("Add batch method")));
    mnuAddBatchMethod = new QWidget(pnlMethodsAdd);
    mnuAddBatchMethod->setObjectName(QStringLiteral("mnuAddBatchMethod"));
    // Three columns, or two where the panel is narrower than three of its longest caption.
    auto* grid = new TFlowLayout(mnuAddBatchMethod, 1);
    grid->setUniformColumns(3);
    for (const TMethodIndexEntry& kind : GetMethodIndexList()) {
        if (kind.Caption.empty())
            continue;
        // The kinds table keeps the captions of the language it was first read in.
        const QString caption = rs(("lang.methodname_" + kind.MethodName).c_str());
        const std::string name = kind.MethodName;
        auto* button = new QToolButton(mnuAddBatchMethod);
        button->setObjectName(QStringLiteral("btnAddMethod_") + toQString(name));
        button->setText(caption);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        const bool available = kind.Create && HasMethodFrame(name);
        button->setEnabled(available);
        connect(button, &QToolButton::clicked, this, [this, name] { addMethodClicked(name); });
        grid->addWidget(button);
        QAction* action = AddMethodPopup->addAction(caption);
        action->setEnabled(available);
        connect(action, &QAction::triggered, this, [this, name] { addMethodClicked(name); });
    }
    addLayout->addWidget(mnuAddBatchMethod);
    layout->addWidget(pnlMethodsAdd);

    pnlUpgrade = new QWidget(methods);
    pnlUpgrade->setObjectName(QStringLiteral("pnlUpgrade"));
    auto* upgradeLayout = new QHBoxLayout(pnlUpgrade);
    upgradeLayout->setContentsMargins(4, 4, 4, 4);
    lblUpgradeText = label(pnlUpgrade, "lblUpgradeText",
                           QStringLiteral("A new version of Namewright is available. "));
    lblUpgradeNow = label(pnlUpgrade, "lblUpgradeNow",
                          QStringLiteral("<a href=\"/download\">Upgrade now!</a>"));
    lblUpdateCloseBtn =
        label(pnlUpgrade, "lblUpdateCloseBtn", QStringLiteral("<a href=\"close\">close</a>"));
    lblUpgradeNow->setTextFormat(Qt::RichText);
    lblUpdateCloseBtn->setTextFormat(Qt::RichText);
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
        if (MethodList->Count() == 0 || !AskYesNo(this, rs("lang.msg_confirm_clearmethodlist")))
            return;
        ClearMethods();
        RestartPreviewTimer();
    });
    connect(btnMethodTop, &QToolButton::clicked, this, [this] { moveSelectedMethod(-1, true); });
    connect(btnMethodUp, &QToolButton::clicked, this, [this] { moveSelectedMethod(-1, false); });
    connect(btnMethodDown, &QToolButton::clicked, this, [this] { moveSelectedMethod(1, false); });
    connect(btnMethodBottom, &QToolButton::clicked, this, [this] { moveSelectedMethod(1, true); });
    return methods;
}

QWidget* TNmwrMain::buildListArea()
{
    auto* area = pnlList = new QWidget(this);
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
    // On one line while the window has the room (the sides give way for it first), else the
    // output folder on a line of its own, its caption and buttons whole.
    auto* batchLayout = batchRowLayout_ = new TFoldingRowLayout(batchRow);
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
    // Room for about 20 characters of a path: the row's captions and the side panels give way
    // before the box does.
    edtOutputFolder->setMinimumWidth(edtOutputFolder->fontMetrics().averageCharWidth() * 20);
    btnOutputFolderSelect = toolButton(batchRow, "btnOutputFolderSelect", QStringLiteral("..."));
    btnOutputFolderSelect->setToolTip(QStringLiteral("Select folder"));
    btnOutputFolderTags = toolButton(batchRow, "btnOutputFolderTags", QString());
    TAppGuiHelper::SetTagButtonGlyph(*btnOutputFolderTags);
    batchLayout->addWidget(btnStartBatch);
    batchLayout->startGroup();
    batchLayout->addWidget(lblBatchMode);
    batchLayout->addWidget(cbBatchMode);
    batchLayout->startGroup();
    batchLayout->addWidget(lblOutputFolder);
    batchLayout->addWidget(edtOutputFolder, 1);
    batchLayout->addWidget(btnOutputFolderSelect);
    batchLayout->addWidget(btnOutputFolderTags);
    menuLayout->addWidget(batchRow);

    pnlListMenuScrollBox = new TGroupsScrollBox(menu);
    pnlListMenuScrollBox->setObjectName(QStringLiteral("pnlListMenuScrollBox"));
    auto* groups = pnlMenuGroups = new QWidget(pnlListMenuScrollBox);
    groups->setObjectName(QStringLiteral("pnlMenuGroups"));
    auto* groupsLayout = new QHBoxLayout(groups);
    groupsLayout->setContentsMargins(0, 0, 0, 0);
    groupsLayout->setSpacing(1);
    btnAddFiles = toolButton(groups, "mniAddFiles", QStringLiteral("Files"));
    btnAddFolders = toolButton(groups, "mniAddFolders", QStringLiteral("Folders"));
    btnListClear = toolButton(groups, "mniClearList", QStringLiteral("Clear"));
    btnListLoad = toolButton(groups, "mniListLoad", QStringLiteral("Load"));
    btnListExport = toolButton(groups, "mniListSave", QStringLiteral("Export"));
    btnImport = toolButton(groups, "btnImport", QStringLiteral("Import"));
    buildImportMenu(btnImport);
    btnListTop = toolButton(groups, "mniMoveTop", QStringLiteral("Top"));
    btnListUp = toolButton(groups, "mniMoveUp", QStringLiteral("Up"));
    btnListDown = toolButton(groups, "mniMoveDown", QStringLiteral("Down"));
    btnListBottom = toolButton(groups, "mniMoveBottom", QStringLiteral("Bottom"));
    mniPairRenaming = toolButton(groups, "mniPairRenaming", QStringLiteral("Pair renaming"), true);
    AutoRefresh = toolButton(groups, "AutoRefresh", QStringLiteral("Auto test"), true);
    AutoRefresh->setChecked(true);
    mniTestNames = toolButton(groups, "mniTestNames", QStringLiteral("Refresh"));
    mniTestNames->hide();
    mniSettings = toolButton(groups, "mniSettings", QStringLiteral("Settings"));
    btnHelp = toolButton(groups, "btnHelp", QStringLiteral("Help"));
    mniUndoBatch = toolButton(groups, "mniUndoBatch", QStringLiteral("Undo batch"));
    mniCommandLineConfig =
        toolButton(groups, "mniCommandLineConfig", QStringLiteral("Command line"));
    mniGPSValues = toolButton(groups, "mniGPSValues", QStringLiteral("GPS Values"));
    mniMetadata = toolButton(groups, "mniMetadata", QStringLiteral("Metadata"));
    // The controls of a group stand on two lines: one line of every group is wider than a
    // window of 1600 pixels leaves the row, in German by far.
    QBoxLayout* row = addMenuGroup(*groupsLayout, "Add", QStringLiteral("Add"), lblToolbarAdd);
    addGroupLine(*row, {btnAddFiles, btnAddFolders});
    addGroupLine(*row, {btnImport});
    row = addMenuGroup(*groupsLayout, "List", QStringLiteral("List"), lblToolbarList);
    addGroupLine(*row, {btnListLoad, btnListExport, btnListClear});
    addGroupLine(*row, {btnListTop, btnListUp, btnListDown, btnListBottom});
    row = addMenuGroup(*groupsLayout, "Options", QStringLiteral("Options"), lblToolbarOptions);
    addGroupLine(*row, {mniPairRenaming});
    addGroupLine(*row, {mniSettings, AutoRefresh, mniTestNames});
    row = addMenuGroup(*groupsLayout, "NameCollisionRule", QStringLiteral("Name collision rule"),
                       lblToolbarNameCollisionRule);
    mnNameCollisionRule = new QComboBox(groups);
    mnNameCollisionRule->setObjectName(QStringLiteral("mnNameCollisionRule"));
    for (const std::string& caption : CollisionRuleManager->GetCaptions())
        mnNameCollisionRule->addItem(toQString(caption));
    // Names the rule box while the group's caption is hidden.
    lblNameCollisionRule =
        label(groups, "lblNameCollisionRule", QStringLiteral("Name collision rule:"));
    addGroupLine(*row, {lblNameCollisionRule, mnNameCollisionRule});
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
    addGroupLine(*row, {lblNameCollisionRuleSeparator, mnuNameCollisionRuleSeparator,
                        lblNameCollisionRulePattern, mnuNameCollisionRulePattern,
                        lblNameCollisionRuleStart, mnuNameCollisionRuleStart});
    row = addMenuGroup(*groupsLayout, "Tools", QStringLiteral("Tools"), lblToolbarTools);
    addGroupLine(*row, {mniUndoBatch, mniCommandLineConfig});
    addGroupLine(*row, {mniGPSValues, mniMetadata});
    groupsLayout->addStretch(1);
    groupsLayout->addWidget(btnHelp, 0, Qt::AlignTop);
    pnlListMenuScrollBox->setWidget(groups);
    menuLayout->addWidget(pnlListMenuScrollBox);
    buildToolsCommands();
    buildSmallMenu(menu);
    layout->addWidget(menu);

    auto* modes = new QHBoxLayout;
    btnFileMode = new TFlatButton(area);
    btnFileMode->setObjectName(QStringLiteral("btnFileMode"));
    btnFolderMode = new TFlatButton(area);
    btnFolderMode->setObjectName(QStringLiteral("btnFolderMode"));
    for (QPushButton* b : {btnFileMode, btnFolderMode})
        modes->addWidget(b);
    modes->addStretch(1);
    layout->addLayout(modes);

    lstItems = new TItemGridView(area);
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
    // The palette box sits at the right of the mode buttons; its list opens over the grid.
    CommandPaletteBox = new TCommandPaletteBox(*area, *lstItems, area);
    CommandPaletteBox->ReservedWidth = [this] {
        return btnFileMode->width() + btnFolderMode->width();
    };
    modes->addWidget(CommandPaletteBox);
    buildItemListCommands(area, layout);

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
    buildGettingStartedBar(area, layout);

    connect(btnStartBatch, &QPushButton::clicked, this, [this] { StartBatch(); });
    connect(cbBatchMode, &QComboBox::activated, this, [this] { batchModeSelected(); });
    connect(edtOutputFolder, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (OutputFolderMethod != nullptr)
            OutputFolderMethod->OutputFolder = fromQString(text);
        RestartPreviewTimer();
    });
    connect(btnOutputFolderSelect, &QToolButton::clicked, this, [this] {
        const std::string folder =
            TAddDir::SelectFolderOnly(fromQString(edtOutputFolder->text()), this);
        if (!folder.empty())
            edtOutputFolder->setText(toQString(folder));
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
    connect(mniUndoBatch, &QToolButton::clicked, this, [this] { mniUndoBatchClick(); });
    connect(mniCommandLineConfig, &QToolButton::clicked, this,
            [this] { mniCommandLineConfigClick(); });
    connect(mniGPSValues, &QToolButton::clicked, this, [this] { mniGPSValuesClick(); });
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

void TNmwrMain::setGlyphs()
{
    const std::pair<QAbstractButton*, const char*> glyphs[] = {
        {btnStartBatch, "media-playback-start"},
        {btnOutputFolderSelect, "folder-open"},
        {btnAddMethod, "list-add"},
        {btnRemoveMethod, "list-remove"},
        {btnClearMethods, "edit-clear"},
        {btnMethodTop, "go-top"},
        {btnMethodUp, "go-up"},
        {btnMethodDown, "go-down"},
        {btnMethodBottom, "go-bottom"},
        {mniBatchMethodsLoad, "document-open"},
        {mniBatchMethodsSave, "document-save"},
        {btnAddFiles, "document-open"},
        {btnAddFolders, "folder"},
        {btnListClear, "edit-clear"},
        {btnListLoad, "document-open"},
        {btnListExport, "document-save-as"},
        {btnImport, "x-office-spreadsheet"},
        {btnListTop, "go-top"},
        {btnListUp, "go-up"},
        {btnListDown, "go-down"},
        {btnListBottom, "go-bottom"},
        {mniTestNames, "view-refresh"},
        {mniUndoBatch, "edit-undo"},
        {mniCommandLineConfig, "utilities-terminal"},
        {mniSettings, "preferences-system"},
        {mniMetadata, "document-properties"},
        {btnHelp, "help-browser"},
    };
    for (const auto& [button, icon] : glyphs)
        TAppGuiHelper::SetButtonGlyph(*button, icon);
    // The list's move arrows say what they do by their pictures and tool tips: with captions
    // the groups row does not fit a window of 1600 pixels in German.
    for (QToolButton* button : {btnListTop, btnListUp, btnListDown, btnListBottom})
        if (!button->icon().isNull())
            button->setToolButtonStyle(Qt::ToolButtonIconOnly);
}

void TNmwrMain::mniGPSValuesClick()
{
    // Corrected place names reach the items at once; re-reading the items' facts keeps them, and
    // the preview that follows (also with the automatic test off) shows them in the new names.
    TGPSValuesForm form(this);
    form.Items = CurrentList;
    if (ExecDialog(form) == QDialog::Accepted)
        RefreshItemFacts();
}

void TNmwrMain::mniCommandLineConfigClick()
{
    TfrmCommandLine form(this);
    ExecDialog(form);
}

void TNmwrMain::mniUndoBatchClick()
{
    // Every saved batch of the last 30 days, also those of earlier runs of the program.
    TUndoBatchForm undo(this);
    ExecDialog(undo);
}

void TNmwrMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!shown_) {
        shown_ = true;
        widenForMenuGroups();
        firstShow();
    }
}

void TNmwrMain::widenForMenuGroups()
{
    // The groups row is as wide as the list: the window grows by what the row misses, as far as
    // the screen has room; the row's arrows reach what still lies beyond.
    if (isMaximized() || isFullScreen() || !pnlListMenuScrollBox->isVisible())
        return;
    const QScreen* shownOn = screen();
    if (shownOn == nullptr)
        return;
    const QRect available = shownOn->availableGeometry();
    const int missing = static_cast<TGroupsScrollBox*>(pnlListMenuScrollBox)->MissingWidth();
    const int grow = std::min(missing, available.width() - frameGeometry().width());
    if (grow <= 0)
        return;
    // The window is not framed yet: its restored place is its frame's, but a resize now takes
    // it for the client's (the frame counting as none), and the window manager would put the
    // window down by its title bar's height, to be stored that much higher. The frame's place
    // is set again, as the frame's.
    const bool placed = testAttribute(Qt::WA_Moved);
    QPoint frame = pos();
    resize(width() + grow, height());
    const int right = available.right() + 1 - frameGeometry().width();
    if (frame.x() <= right && !placed)
        return;
    frame.setX(std::max(available.left(), std::min(frame.x(), right)));
    move(frame);
    if (QWindow* window = windowHandle())
        window->setFramePosition(frame);
}

namespace {

// Runs a task from the event loop once the window is on the screen: its first expose, which
// comes after the window system mapped it and before it is painted; the task runs after that
// painting. Should no expose come (a window started minimised), it runs after a while anyway.
class TAfterExposed : public QObject
{
public:
    TAfterExposed(QWidget& widget, std::function<void()> task)
        : QObject(&widget), widget_(widget), task_(std::move(task))
    {
        QWindow* window = widget.windowHandle();
        if (window == nullptr || window->isExposed()) {
            run();
            return;
        }
        window->installEventFilter(this);
        QTimer::singleShot(kLongestWaitMs, this, [this] { run(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed())
            run();
        return false;
    }

private:
    static constexpr int kLongestWaitMs = 2000;

    void run()
    {
        if (ran_)
            return;
        ran_ = true;
        if (QWindow* window = widget_.windowHandle())
            window->removeEventFilter(this);
        QTimer::singleShot(0, &widget_, std::move(task_));
        deleteLater();
    }

    QWidget& widget_;
    std::function<void()> task_;
    bool ran_ = false;
};

} // namespace

void TNmwrMain::firstShow()
{
    const TCommandLine line = SplitCommandLine(args_, currentDirectory());
    MethodListFileArg = line.methodListFile;
    ShowErrorsFrame(false);
    SetLastResultVisible(false);
    UpdateMethodButtons();
    UpdateModeCaptions();
    StartCapabilityLoad();
    StartUpdateCheck();
    if (line.files.empty() && line.folders.empty()) {
        StartupTimer->start();
        return;
    }
    // The show event comes before the window system maps the window: the paths wait until it is
    // on the screen, so that the add-folder choice (and the adding progress) opens over it,
    // centred on it, instead of alone. The method list is loaded after them, as without a wait.
    new TAfterExposed(*this, [this, files = line.files, folders = line.folders] {
        AddPaths(files, folders);
        StartupTimer->start();
    });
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
    TUpdateState state;
    try {
        state = TUpdateState::Load(path);
        ClientId = TUpdateState::EnsureClientId(path, state);
    } catch (const std::exception& e) {
        // A state file far too large (or one that cannot be written): no check this time.
        std::fprintf(stderr, "namewright: %s; no update check.\n", e.what());
        return;
    }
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
        // Opened as the user's own file: it names the panel and enters the recent list.
        LoadUserMethodListFile(MethodListFileArg);
    } else {
        const std::string previous = GetAppPath(TAppPathKind::apkLastMethodList);
        if (fileExists(previous))
            LoadMethodListFile(previous, false);
    }
    RestartPreviewTimer();
}

void TNmwrMain::closeEvent(QCloseEvent* event)
{
    if (WatchFolder != nullptr && WatchFolder->IsRunning())
        WatchFolder->Stop();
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
    // The settings are being cleared: what this window holds must not come back.
    if (!SettingsSavingEnabled())
        return;
    TAppGuiHelper::SaveFormPlacement(*this);
    storePanelState();
    Config().mainFoldermode = !FileMode;
    if (CommandPalette != nullptr)
        Config().commandPaletteRecent = CommandPalette->SaveRecent();
    // The last method of a kind wins.
    for (const TBatchMethod* method : MethodList->Methods())
        StoreMethodDefaults(*method);
    if (OutputFolderMethod != nullptr)
        StoreMethodDefaults(*OutputFolderMethod);
    Config().Save();
    SaveMethodListFile(GetAppPath(TAppPathKind::apkLastMethodList));
}

void TNmwrMain::showCurrentCell()
{
    // Reached by the keyboard, the grid shows at once the cell the arrow keys start from: the
    // first row's, while none is current. The view does so by itself only the first time.
    if (lstItems->currentIndex().isValid() || GridModel->rowCount() == 0)
        return;
    // The first column with a value, past the check boxes (else the first one shown).
    int first = -1;
    for (int column = 0; column < GridModel->columnCount(); ++column) {
        if (lstItems->isColumnHidden(column))
            continue;
        if (first < 0)
            first = column;
        if (GridModel->columnOfGridCol(column) != nullptr) {
            first = column;
            break;
        }
    }
    if (first >= 0)
        lstItems->selectionModel()->setCurrentIndex(GridModel->index(0, first),
                                                    QItemSelectionModel::NoUpdate);
}

bool TNmwrMain::focusNextPrevChild(bool next)
{
    return FocusNextTabStop(*this, next);
}

bool TNmwrMain::event(QEvent* event)
{
    // A window that becomes active without a focused control gives the focus to the first one
    // in its creation order, once this returns: here the first stop in reading order instead.
    if (event->type() == QEvent::WindowActivate) {
        const QWidget* focus = focusWidget();
        if (focus == nullptr || !focus->isVisible() || !focus->isEnabled()) {
            const std::vector<QWidget*> stops = TabStops(*this);
            if (!stops.empty())
                stops.front()->setFocus(Qt::ActiveWindowFocusReason);
        }
    }
    const bool handled = QMainWindow::event(event);
    // A layout below changed (a panel opened, a row shown, captions translated): the window's
    // minimum follows what its layouts now need.
    if (event->type() == QEvent::LayoutRequest && centralWidget() != nullptr) {
        fitMinimumSize();
        // Once the rows below have told their layouts too (they hear of a change after the
        // window does): once for all the changes of this turn of the event loop.
        if (!settlePending_) {
            settlePending_ = true;
            QTimer::singleShot(0, this, [this] {
                settlePending_ = false;
                fitMinimumSize({}, true);
            });
        }
    }
    return handled;
}

QSize TNmwrMain::roomOnScreen() const
{
    const QScreen* shownOn = screen();
    if (shownOn == nullptr)
        return {};
    const QSize frame = frameGeometry().size() - geometry().size();
    return shownOn->availableGeometry().size() - frame;
}

void TNmwrMain::fitMinimumSize(QSize within, bool settled)
{
    // Setting the minimum or the size lays the window out again, which comes back here.
    if (fitting_)
        return;
    const QScopedValueRollback<bool> fitting(fitting_, true);
    // The rows below may not have told their layouts yet what they need now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // An explicit minimum overrides the layout's own, which would let the window squeeze the
    // rows' captions and the sides below what they need: the larger of the two holds. The side
    // panels give way before the list's controls (the splitter keeps the list at its minimum
    // first), so this grows only once both are at their least.
    const auto laidOut = [this] { return layout()->totalMinimumSize(); };
    const auto needed = [&laidOut] { return laidOut().expandedTo(kDesignMinimum); };
    QSize minimum = needed();
    const QSize room = roomOnScreen();
    if (room.isValid()) {
        // A window wider than its screen hides its right side, its button and the title bar's
        // buttons: a side closes first (its button brings it back), and what still does not
        // fit is cut rather than put out of reach.
        const int wide = within.isValid() ? std::min(within.width(), room.width()) : room.width();
        // What the layouts need with the batch row on one line (a screen narrower than the
        // design minimum makes no side give way by that alone). The row lies in the list area,
        // whose rows take the widest one's width: folded or not, the list area needs the larger
        // of what it needs now and the row's one line.
        const auto oneLine = [this, &laidOut] {
            const int row = batchRowLayout_->oneLineMinimumWidth();
            return laidOut().width() + std::max(0, row - pnlList->minimumSizeHint().width());
        };
        while (settled && oneLine() > wide && SidePanels != nullptr && SidePanels->GiveWay())
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // No side left to give way and the screen too narrow for the row: the output folder goes
        // onto a line of its own rather than being squeezed or pushed out of the window. It
        // comes back once the row has the room.
        if (settled) {
            batchRowLayout_->setFolding(oneLine() > room.width());
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        }
        minimum = needed().boundedTo(room);
    }
    if (minimumSize() != minimum)
        setMinimumSize(minimum);
    if (room.isValid() && !isMaximized() && !isFullScreen() &&
        (width() > room.width() || height() > room.height())) {
        resize(size().boundedTo(room));
        if (const QScreen* shownOn = screen()) {
            const QRect available = shownOn->availableGeometry();
            const QRect frame = frameGeometry();
            move(std::max(available.left(),
                          std::min(frame.left(), available.right() + 1 - frame.width())),
                 std::max(available.top(),
                          std::min(frame.top(), available.bottom() + 1 - frame.height())));
        }
    }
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
    if (watched == edtSearch && event->type() == QEvent::KeyPress)
        return searchKey(*static_cast<QKeyEvent*>(event));
    if (watched == lstItems && event->type() == QEvent::FocusIn &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::MouseFocusReason)
        showCurrentCell();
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

} // namespace nmw
