// The main window's menu bar in its three sizes: "normal" and "compact" show the button groups,
// "supercompact" only the one-line compact menu, whose buttons open popups standing in for the
// groups' buttons. The popup items click the buttons they stand for, so every command keeps a
// single implementation, and they copy those buttons' state whenever it may have changed. Each
// group carries its caption under it while main.menu.groupnames is on.

#include "ui/main/main_window.h"

#include <cmath>

#include <QAction>
#include <QActionGroup>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/config.h"
#include "app/platform/qt_text.h"
#include "app/resource_strings.h"
#include "ui/dialogs/name_collision_rule.h"
#include "ui/gui_helper.h"
#include "ui/main/items_list_helper.h"
#include "ui/panel_divider.h"

namespace nmw {

namespace {

// The step between "normal" and "compact": 0.9 one way, 1.111 back, each height rounded.
constexpr double kCompactFactor = 0.9;
// Roughly 1/0.9, so a trip to compact and back restores the heights. The factors also end up in
// MenuScale, where ApplyMenuLayout tells the sizes apart by comparing with 1.0: one must stay
// below it and the other above.
constexpr double kNormalFactor = 1.111;
constexpr int kGroupCaptionPointSize = 9;

// The bar must already have its layout, since the button is appended to it here. Without a popup
// name the button gets no menu: its caller then connects a click or lends it another button's
// menu.
QToolButton* smallMenuButton(QWidget* bar, const char* name, const QString& caption,
                             const char* popupName)
{
    auto* button = new QToolButton(bar);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(caption);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setAutoRaise(true);
    bar->layout()->addWidget(button);
    if (popupName != nullptr) {
        auto* popup = new QMenu(button);
        popup->setObjectName(QString::fromLatin1(popupName));
        button->setMenu(popup);
        // With InstantPopup a plain click opens the menu; the button has no action of its own to
        // run first.
        button->setPopupMode(QToolButton::InstantPopup);
    }
    return button;
}

// The arrow that switches between the compact menu and the groups.
QToolButton* sizingArrow(QWidget* parent, const char* name, Qt::ArrowType arrow,
                         const QString& hint)
{
    // The arrow is only created here. The caller puts it into a layout, because the two arrows
    // live in different rows.
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setArrowType(arrow);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setAutoRaise(true);
    button->setToolTip(hint);
    return button;
}

// The row of a menu group that holds the widget.
QBoxLayout* rowHolding(QWidget& widget)
{
    // The search goes through nested layouts too, but indexOf sees only a layout's direct items,
    // so the match is the line that holds the widget itself and not the column around it.
    for (QBoxLayout* row : widget.parentWidget()->findChildren<QBoxLayout*>())
        if (row->indexOf(&widget) >= 0)
            return row;
    // qFatal ends the program, so no value is returned on this path. Callers may use the result
    // without a null check.
    qFatal("%s is in no row", qPrintable(widget.objectName()));
}

} // namespace

// Appends one captioned group to the row and returns the empty layout its control lines go into.
// The caption label is handed back through captionLabel because ApplyMenuLayout shows and hides it
// later.
QBoxLayout* TNmwrMain::addMenuGroup(QBoxLayout& groups, const char* name, const QString& caption,
                                    QLabel*& captionLabel)
{
    QWidget* row = groups.parentWidget();
    // The divider goes in front of a group, so the first group, added while the count is 0, gets
    // none and the row doesn't end with one.
    if (groups.count() > 0) {
        auto* divider = new TDividerLine(Qt::Vertical, row);
        groups.addSpacing(2);
        groups.addWidget(divider);
        groups.addSpacing(2);
    }
    auto* group = new QWidget(row);
    group->setObjectName(QStringLiteral("pnlToolbar") + QString::fromLatin1(name));
    auto* column = new QVBoxLayout(group);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* controls = new QVBoxLayout;
    controls->setSpacing(1);
    // Nested before it is returned: controls that the caller creates on the row and then adds here
    // are reparented to the group widget. rowHolding depends on that, as it searches from the
    // widget's parent.
    column->addLayout(controls);
    // The captions line up at the bottom also under groups of lower controls.
    column->addStretch(1);
    captionLabel = new QLabel(caption, group);
    captionLabel->setObjectName(QStringLiteral("lblToolbar") + QString::fromLatin1(name));
    captionLabel->setAlignment(Qt::AlignHCenter);
    // A copy of the label's font is changed and set back, so the smaller size stays with this
    // caption.
    QFont small = captionLabel->font();
    small.setPointSize(kGroupCaptionPointSize);
    captionLabel->setFont(small);
    column->addWidget(captionLabel);
    groups.addWidget(group);
    return controls;
}

// Needs the group buttons, their texts and the Import and Help popups to exist already, because
// the mirror items are made from them. The item grid doesn't exist yet at this point in
// buildListArea; whatever depends on it waits for wireSmallMenu.
void TNmwrMain::buildSmallMenu(QWidget* menu)
{
    imgSmallMenuCollapse = sizingArrow(pnlMenuGroups, "imgSmallMenuCollapse", Qt::UpArrow,
                                       toQString(ResourceString("lang.txtsupercompact")));
    // The collapse arrow sits in the groups row and the expand arrow in the compact row, so each
    // disappears together with the row it leaves and needs no visibility handling of its own.
    pnlMenuGroups->layout()->addWidget(imgSmallMenuCollapse);

    pnlSmallMenu = new QWidget(menu);
    pnlSmallMenu->setObjectName(QStringLiteral("pnlSmallMenu"));
    auto* rowLayout = new QHBoxLayout(pnlSmallMenu);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    pnlSmallMenuToolbar = new QWidget(pnlSmallMenu);
    pnlSmallMenuToolbar->setObjectName(QStringLiteral("pnlSmallMenuToolbar"));
    auto* barLayout = new QHBoxLayout(pnlSmallMenuToolbar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->setSpacing(1);
    rowLayout->addWidget(pnlSmallMenuToolbar);
    rowLayout->addStretch(1);
    // Created without a hint: ApplyMenuLayout sets the tool tip whenever it shows the compact
    // menu, as the text depends on the remembered size.
    imgSmallMenuExpand = sizingArrow(pnlSmallMenu, "imgSmallMenuExpand", Qt::DownArrow, QString());
    rowLayout->addWidget(imgSmallMenuExpand);
    // The cast relies on buildListArea having given the menu a QVBoxLayout.
    static_cast<QVBoxLayout*>(menu->layout())->addWidget(pnlSmallMenu);

    QWidget* bar = pnlSmallMenuToolbar;
    tbSmallMenuAdd =
        smallMenuButton(bar, "tbSmallMenuAdd", QStringLiteral("Add"), "PopupSmallMenuAdd");
    tbSmallMenuList =
        smallMenuButton(bar, "tbSmallMenuList", QStringLiteral("List"), "PopupSmallMenuList");
    tbSmallMenuOptions = smallMenuButton(bar, "tbSmallMenuOptions", QStringLiteral("Options"),
                                         "PopupSmallMenuOptions");
    // This button has a click handler instead of a menu. It must therefore stay out of the loop
    // further down that asks each button's menu() whether it is empty.
    tbSmallMenuNameCollision = smallMenuButton(bar, "tbSmallMenuNameCollision",
                                               QStringLiteral("Name collision rule"), nullptr);
    tbSmallMenuTools =
        smallMenuButton(bar, "tbSmallMenuTools", QStringLiteral("Tools"), "PopupSmallMenuTools");
    // No popup is created because the button borrows btnImport's menu below. QToolButton::setMenu
    // doesn't take ownership, so the menu still belongs to its creator.
    tbSmallMenuImport =
        smallMenuButton(bar, "tbSmallMenuImport", QStringLiteral("Import"), nullptr);
    tbSmallMenuHelp =
        smallMenuButton(bar, "tbSmallMenuHelp", QStringLiteral("Help"), "PopupSmallMenuHelp");
    PopupSmallMenuAdd = tbSmallMenuAdd->menu();
    PopupSmallMenuList = tbSmallMenuList->menu();
    PopupSmallMenuOptions = tbSmallMenuOptions->menu();
    PopupSmallMenuTools = tbSmallMenuTools->menu();
    PopupSmallMenuHelp = tbSmallMenuHelp->menu();

    // Adds a popup item that stands for a group button. The text is copied once, here; enabled,
    // checked and visible states are copied again by every UpdateSmallMenuMirrors, which finds the
    // pair in menuMirrors_. Two items may share one original, as the On and Off items do.
    const auto mirror = [this](QMenu* popup, QToolButton* original, const char* name = nullptr,
                               TMirrorShows shows = TMirrorShows::Always) {
        QAction* item = popup->addAction(original->text());
        if (name != nullptr)
            item->setObjectName(QString::fromLatin1(name));
        item->setCheckable(shows != TMirrorShows::Always);
        // click() toggles a checkable button and emits its signals just as the mouse would, and
        // does nothing on a disabled one. The update afterwards is needed because Qt has already
        // flipped the check mark of a checkable item before triggered arrives.
        connect(item, &QAction::triggered, this, [this, original] {
            original->click();
            UpdateSmallMenuMirrors();
        });
        menuMirrors_.push_back({item, original, shows});
        return item;
    };
    mirror(PopupSmallMenuAdd, btnAddFiles);
    mirror(PopupSmallMenuAdd, btnAddFolders);
    // Import has a button of its own in the compact menu, with the group button's popup.
    tbSmallMenuImport->setMenu(btnImport->menu());
    tbSmallMenuImport->setPopupMode(QToolButton::InstantPopup);
    mirror(PopupSmallMenuList, btnListLoad, "mniSmallMenuListLoad");
    mirror(PopupSmallMenuList, btnListExport, "mniSmallMenuListExport");
    mirror(PopupSmallMenuList, btnListClear);
    PopupSmallMenuList->addSeparator();
    mniSmallMenuListTop = mirror(PopupSmallMenuList, btnListTop, "mniSmallMenuListTop");
    mniSmallMenuListUp = mirror(PopupSmallMenuList, btnListUp, "mniSmallMenuListUp");
    mniSmallMenuListDown = mirror(PopupSmallMenuList, btnListDown, "mniSmallMenuListDown");
    mniSmallMenuListBottom = mirror(PopupSmallMenuList, btnListBottom, "mniSmallMenuListBottom");
    // One item per state of a toggle: the one showing the button's state is the visible one.
    mniSmallMenuPairRenamingOn = mirror(PopupSmallMenuOptions, mniPairRenaming,
                                        "mniSmallMenuPairRenamingOn", TMirrorShows::WhenChecked);
    mniSmallMenuPairRenamingOff =
        mirror(PopupSmallMenuOptions, mniPairRenaming, "mniSmallMenuPairRenamingOff",
               TMirrorShows::WhenUnchecked);
    mniSmallMenuAutoTestOn = mirror(PopupSmallMenuOptions, AutoRefresh, "mniSmallMenuAutoTestOn",
                                    TMirrorShows::WhenChecked);
    mniSmallMenuAutoTestOff = mirror(PopupSmallMenuOptions, AutoRefresh, "mniSmallMenuAutoTestOff",
                                     TMirrorShows::WhenUnchecked);
    // AutoRefreshClick hides the original while the automatic test is on, and this item disappears
    // with it.
    mniSmallMenuTestNames = mirror(PopupSmallMenuOptions, mniTestNames, "mniSmallMenuTestNames");
    mirror(PopupSmallMenuOptions, mniSettings, "mniSmallMenuSettings");
    mirror(PopupSmallMenuTools, mniUndoBatch, "mniSmallMenuUndoBatch");
    mirror(PopupSmallMenuTools, mniCommandLineConfig, "mniSmallMenuCommandLineConfig");
    mirror(PopupSmallMenuTools, mniGPSValues, "mniSmallMenuGPSValues");
    mirror(PopupSmallMenuTools, mniMetadata, "mniSmallMenuMetadata");
    // "Thumbnails" closes the Tools group.
    mniThumbnails = new QToolButton(pnlMenuGroups);
    mniThumbnails->setObjectName(QStringLiteral("mniThumbnails"));
    mniThumbnails->setText(QStringLiteral("Thumbnails"));
    mniThumbnails->setToolTip(mniThumbnails->text());
    mniThumbnails->setCheckable(true);
    mniThumbnails->setAutoRaise(true);
    TAppGuiHelper::SetButtonGlyph(*mniThumbnails, "image-x-generic");
    QBoxLayout* toolsRow = rowHolding(*mniMetadata);
    // On the line built as GPS Values, Metadata, stretch, Metadata has index 1, so the new button
    // goes in at 2, ahead of the stretch. Inserting it also moves it from the groups row into the
    // Tools group.
    toolsRow->insertWidget(toolsRow->indexOf(mniMetadata) + 1, mniThumbnails);
    mniSmallMenuThumbnails = mirror(PopupSmallMenuTools, mniThumbnails, "mniSmallMenuThumbnails",
                                    TMirrorShows::Toggle);
    // Connected to clicked, not toggled, so a setChecked from code doesn't run the handler.
    connect(mniThumbnails, &QToolButton::clicked, this, [this] { mniThumbnailsClick(); });
    // The help entries themselves: the Help button only opens their popup.
    PopupSmallMenuHelp->addActions(PopupHelp->actions());
    // A button none of whose commands exists yet stays out of sight.
    for (QToolButton* button : {tbSmallMenuAdd, tbSmallMenuList, tbSmallMenuOptions,
                                tbSmallMenuTools, tbSmallMenuImport, tbSmallMenuHelp})
        button->setVisible(!button->menu()->isEmpty());

    PopupUI = new QMenu(menu);
    PopupUI->setObjectName(QStringLiteral("PopupUI"));
    // The group is exclusive by default, so checking one size unchecks the others.
    auto* sizes = new QActionGroup(PopupUI);
    // Here the caption is the name of a resource string, while toggleItem below takes the text
    // itself.
    const auto sizeItem = [&](const char* name, const char* caption, void (TNmwrMain::*click)()) {
        QAction* item = PopupUI->addAction(toQString(ResourceString(caption)));
        item->setObjectName(QString::fromLatin1(name));
        item->setCheckable(true);
        sizes->addAction(item);
        // The member pointer is captured by value, since the helper's parameters are gone by the
        // time the item is triggered.
        connect(item, &QAction::triggered, this, [this, click] { (this->*click)(); });
        return item;
    };
    mniMenuSizingSuperCompact = sizeItem("mniMenuSizingSuperCompact", "lang.txtsupercompact",
                                         &TNmwrMain::mniMenuSizingSuperCompactClick);
    mniMenuSizingCompact =
        sizeItem("mniMenuSizingCompact", "lang.txtcompact", &TNmwrMain::mniMenuSizingCompactClick);
    mniMenuSizingNormal =
        sizeItem("mniMenuSizingNormal", "lang.txtnormal", &TNmwrMain::mniMenuSizingNormalClick);
    PopupUI->addSeparator();
    const auto toggleItem = [&](const char* name, const char* caption,
                                void (TNmwrMain::*click)()) {
        QAction* item = PopupUI->addAction(QString::fromLatin1(caption));
        item->setObjectName(QString::fromLatin1(name));
        item->setCheckable(true);
        connect(item, &QAction::triggered, this, [this, click] { (this->*click)(); });
        return item;
    };
    mniMenuGroupNames = toggleItem("mniMenuGroupNames", "Show menu group names",
                                   &TNmwrMain::mniMenuGroupNamesClick);
    mniShowMethodButtonBar = toggleItem("mniShowMethodButtonBar", "Show add method button bar",
                                        &TNmwrMain::mniShowMethodButtonBarClick);
    // The marks are read from the settings at each opening instead of being kept up to date: the
    // size also changes through the arrows, and triggering an item flips its own mark.
    connect(PopupUI, &QMenu::aboutToShow, this, [this] {
        const std::string& sizing = Config().mainMenuSizing;
        mniMenuSizingSuperCompact->setChecked(sizing == "supercompact");
        mniMenuSizingCompact->setChecked(sizing == "compact");
        mniMenuSizingNormal->setChecked(sizing == "normal");
        mniMenuGroupNames->setChecked(Config().mainMenuGroupnames);
        // The compact menu has no groups, so there are no captions to switch.
        mniMenuGroupNames->setEnabled(sizing != "supercompact");
        mniShowMethodButtonBar->setChecked(Config().mainMethodquickadd);
    });
    menu->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position arrives in the menu bar's own coordinates, while popup() expects screen
    // coordinates.
    connect(menu, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint& pos) { PopupUI->popup(menu->mapToGlobal(pos)); });

    connect(imgSmallMenuCollapse, &QToolButton::clicked, this,
            [this] { imgSmallMenuCollapseClick(); });
    connect(imgSmallMenuExpand, &QToolButton::clicked, this, [this] { imgSmallMenuExpandClick(); });
    connect(tbSmallMenuNameCollision, &QToolButton::clicked, this,
            [this] { tbSmallMenuNameCollisionClick(); });
}

// Connects what keeps the mirrors current. Call it after the grid has its model: setting a model
// gives a view a new selection model, and connections to the earlier one would no longer report
// anything.
void TNmwrMain::wireSmallMenu()
{
    // The pair-renaming button is also set from the settings and from method-list files.
    connect(mniPairRenaming, &QToolButton::toggled, this, [this] { UpdateSmallMenuMirrors(); });
    QItemSelectionModel* selection = lstItems->selectionModel();
    connect(selection, &QItemSelectionModel::selectionChanged, this,
            [this] { lstItemsSelection(); });
    // A reset drops the selection without announcing it.
    connect(GridModel, &QAbstractItemModel::modelReset, this, [this] { lstItemsSelection(); });
    // Not every change of a button's state is signalled, so the items are also refreshed just
    // before a popup appears.
    for (QMenu* popup : {PopupSmallMenuAdd, PopupSmallMenuList, PopupSmallMenuOptions,
                         PopupSmallMenuTools, PopupSmallMenuHelp})
        connect(popup, &QMenu::aboutToShow, this, [this] { UpdateSmallMenuMirrors(); });
    // Sets the starting state: with nothing selected, the four move buttons and their items begin
    // disabled.
    lstItemsSelection();
}

// Copies state one way, from the buttons to the popup items. It emits no clicks, so it can be
// called after any change, and repeated calls give the same result.
void TNmwrMain::UpdateSmallMenuMirrors()
{
    for (const TMenuMirror& m : menuMirrors_) {
        m.item->setEnabled(m.original->isEnabled());
        switch (m.shows) {
        case TMirrorShows::Always:
            // isHidden() tells whether the button itself was hidden. isVisible() would be false
            // for every button while the groups are out of sight, which is exactly when these
            // items are used, and would empty the popups.
            m.item->setVisible(!m.original->isHidden());
            break;
        case TMirrorShows::WhenChecked:
            // The mark is fixed, not copied. Choosing the On item unchecks it and clicks the
            // button off; this line then restores its mark, the next hides it, and the Off item
            // takes its place.
            m.item->setChecked(true);
            m.item->setVisible(m.original->isChecked());
            break;
        case TMirrorShows::WhenUnchecked:
            m.item->setChecked(false);
            m.item->setVisible(!m.original->isChecked());
            break;
        case TMirrorShows::Toggle:
            m.item->setChecked(m.original->isChecked());
            m.item->setVisible(!m.original->isHidden());
            break;
        }
    }
}

// Runs on the user's click only, so ApplySettings can set the button from the settings without
// writing them back or restarting the preview here.
void TNmwrMain::mniPairRenamingClick()
{
    Config().renamePairrename = mniPairRenaming->isChecked();
    UpdateSmallMenuMirrors();
    RestartPreviewTimer();
}

void TNmwrMain::AutoRefreshClick()
{
    const bool on = AutoRefresh->isChecked();
    // Must come before the mirrors are updated, because the Refresh item follows this button's
    // hidden state.
    mniTestNames->setVisible(!on);
    UpdateSmallMenuMirrors();
    if (on)
        RunBatch(true);
}

// Moving needs a selection, so the four move buttons follow it. A missing selection model counts
// as no selection.
void TNmwrMain::lstItemsSelection()
{
    const QItemSelectionModel* selection = lstItems->selectionModel();
    const bool any = selection != nullptr && selection->hasSelection();
    for (QToolButton* button : {btnListTop, btnListUp, btnListDown, btnListBottom})
        button->setEnabled(any);
    UpdateSmallMenuMirrors();
}

void TNmwrMain::tbSmallMenuNameCollisionClick()
{
    EditCollisionRule(*this);
}

// Brings the menu in line with the settings: its place, captions and size. Handlers change the
// settings first and then call this; running it again with nothing changed moves and scales
// nothing.
void TNmwrMain::ApplyMenuLayout()
{
    // "top": across the window above the panels; otherwise above the item list.
    QWidget* host = Config().mainMenuPosition == "top" ? centralWidget() : pnlList;
    if (host != nullptr && pnlListMenu->parentWidget() != host) {
        // The old layout has to let go of the menu before the new one takes it in at the top.
        if (QLayout* previous = pnlListMenu->parentWidget()->layout())
            previous->removeWidget(pnlListMenu);
        static_cast<QBoxLayout*>(host->layout())->insertWidget(0, pnlListMenu);
        // Qt hides a widget that gets a new parent, so it has to be shown again.
        pnlListMenu->show();
    }
    // The group captions; while they are hidden the rule box keeps a label of its own.
    const bool captions = Config().mainMenuGroupnames;
    for (QLabel* caption : {lblToolbarAdd, lblToolbarList, lblToolbarOptions,
                            lblToolbarNameCollisionRule, lblToolbarTools})
        caption->setVisible(captions);
    lblNameCollisionRule->setVisible(!captions);
    // The scroll box derives its height from the row's size hint, which has just changed if the
    // captions came or went.
    pnlListMenuScrollBox->updateGeometry();
    const std::string& sizing = Config().mainMenuSizing;
    const bool superCompact = sizing == "supercompact";
    pnlSmallMenu->setVisible(superCompact);
    pnlListMenuScrollBox->setVisible(!superCompact);
    if (superCompact) {
        // The expand arrow names the size it returns to.
        imgSmallMenuExpand->setToolTip(toQString(ResourceString(
            Config().mainMenuSizing2 == "normal" ? "lang.txtnormal" : "lang.txtcompact")));
        // Heights and MenuScale stay as they were while the groups are hidden, so going from
        // compact to supercompact and back to compact scales nothing.
        return;
    }
    // MenuScale holds the last factor applied, which keeps repeated calls from shrinking the
    // buttons again. After compact it is 0.9: another compact call fails the test against 1.0, and
    // only a change to normal gets through, applying 1.111.
    if (sizing == "compact" && MenuScale > 1.0)
        scaleMenuGroups(kCompactFactor);
    else if (sizing == "normal" && MenuScale < 1.0)
        scaleMenuGroups(kNormalFactor);
}

void TNmwrMain::scaleMenuGroups(double factor)
{
    // Covers every tool button below the groups row at the time of the call, including Thumbnails
    // and the collapse arrow. Combo boxes and edits keep their heights.
    for (QToolButton* button : pnlMenuGroups->findChildren<QToolButton*>()) {
        // Until a height has been fixed the button's own height is its size hint.
        const int height = button->minimumHeight() == button->maximumHeight()
                               ? button->maximumHeight()
                               : button->sizeHint().height();
        // Fixing the height makes minimum and maximum equal, which is how the next call recognises
        // it. A size hint of 28 becomes 25 (25.2 rounded); back to normal, 25 * 1.111 = 27.775
        // gives 28 again.
        button->setFixedHeight(static_cast<int>(std::lround(height * factor)));
    }
    MenuScale = factor;
}

// Leaves mainMenuSizing2 alone, so it still names the size the expand arrow returns to.
void TNmwrMain::mniMenuSizingSuperCompactClick()
{
    Config().SetMenuSizing("supercompact");
    ApplyMenuLayout();
}

void TNmwrMain::imgSmallMenuCollapseClick()
{
    mniMenuSizingSuperCompactClick();
}

void TNmwrMain::mniMenuSizingCompactClick()
{
    Config().SetMenuSizing("compact");
    // Remembered separately because mainMenuSizing is overwritten when the menu collapses.
    Config().mainMenuSizing2 = "compact";
    ApplyMenuLayout();
}

void TNmwrMain::mniMenuSizingNormalClick()
{
    Config().SetMenuSizing("normal");
    Config().mainMenuSizing2 = "normal";
    ApplyMenuLayout();
}

void TNmwrMain::imgSmallMenuExpandClick()
{
    // With no size remembered, the current one stays in force.
    if (!Config().mainMenuSizing2.empty())
        Config().mainMenuSizing = Config().mainMenuSizing2;
    ApplyMenuLayout();
}

} // namespace nmw

namespace nmw {

void TNmwrMain::mniThumbnailsClick()
{
    ItemsHelper->SetThumbnails(mniThumbnails->isChecked());
    // A click on the group button itself doesn't pass through the mirror item, so the item's mark
    // is updated here.
    UpdateSmallMenuMirrors();
}

void TNmwrMain::mniMenuGroupNamesClick()
{
    // The setting is flipped rather than read from the item, whose mark is set from it at the next
    // opening.
    Config().mainMenuGroupnames = !Config().mainMenuGroupnames;
    ApplyMenuLayout();
}

void TNmwrMain::mniShowMethodButtonBarClick()
{
    Config().mainMethodquickadd = !Config().mainMethodquickadd;
    // The bar belongs to the methods panel, so the menu layout needn't be applied again;
    // ApplySettings shows it by the same setting.
    pnlMethodsAdd->setVisible(Config().mainMethodquickadd);
}

} // namespace nmw
