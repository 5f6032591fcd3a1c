/*
 * Spreads a fixed set of panels over the two sides of a list in a splitter, each side being a
 * stack that shows one panel at a time, with a column of buttons. ArrangePanels turns the
 * configured locations and collapsed flags into arrangement_, and ApplyPanelLocations moves the
 * panels between the stacks to match it. Button clicks then open, switch or collapse a side, and
 * setSideShown does the hiding and showing. Side widths are held in screen pixels between
 * RestoreWidths and StoreWidths, and converted to and from the configuration's scale there.
 */
#include "ui/main/side_panels.h"

#include <algorithm>

#include <QLabel>
#include <QPainter>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/config.h"
#include "ui/gui_helper.h"

namespace nmw {

namespace {

// The object names and display strings of one panel. A null title means the panel gets no title
// label of its own.
struct TPanelNames
{
    const char* panel;
    const char* title;
    const char* leftButton;
    const char* rightButton;
    const char* caption;
    const char* icon;
};

// Indexed by the numeric value of TSidePanel, so the rows must stay in the order of its
// enumerators. The slots and the location settings use the same index.
constexpr std::array<TPanelNames, kSidePanelCount> kNames = {{
    {"pnlMethods", nullptr, "btnLeftPanelMethods", "btnRightPanelMethods", "Renaming methods",
     "format-justify-left"},
    {"pnlItemDetails", "lblFileInfoPanelTitle", "btnLeftPanelItemDetails",
     "btnRightPanelItemDetails", "Item details", "dialog-information"},
    {"pnlPreview", "lblPreviewPanelTitle", "btnLeftPanelPreview", "btnRightPanelPreview", "Preview",
     "image-x-generic"},
    {"pnlFolderPanel", "lblFolderPanelTitle", "btnLeftPanelFolders", "btnRightPanelFolders",
     "Add items", "folder"},
    {"pnlWatchFolder", "lbFolderWatchTitle", "btnLeftPanelWatchFolder",
     "btnRightPanelWatchFolder", "Watch folder", "folder-saved-search"},
}};

const TPanelNames& names(TSidePanel panel)
{
    return kNames[static_cast<std::size_t>(panel)];
}

// The narrowest a side's panels become: what the methods panel needs at the least.
constexpr int kMinSideWidth = 200;
// A stored width above this share of the window's is taken as a mistake.
constexpr int kMaxSideShare = 80;
// Used as it is, in screen pixels, without the scaling that a stored width goes through.
constexpr int kFallbackSideWidth = 360;

// Fills a panel's content place until SetPanelContent swaps in the real widget and deletes this
// one.
QWidget* placeholder(QWidget* parent)
{
    auto* empty = new QWidget(parent);
    empty->setObjectName(QStringLiteral("pnlPlaceholder"));
    return empty;
}

QToolButton* panelButton(QWidget* bar, const TPanelNames& n, bool right)
{
    auto* button = new QToolButton(bar);
    button->setObjectName(QString::fromLatin1(right ? n.rightButton : n.leftButton));
    // The caption names the panel (tooltip, command palette); the bar shows the icon.
    button->setText(QString::fromLatin1(n.caption));
    button->setToolTip(button->text());
    button->setCheckable(true);
    button->setAutoRaise(true);
    TAppGuiHelper::SetButtonGlyph(*button, n.icon);
    const int icon = TAppGuiHelper::ScaleToScreen(22);
    button->setIconSize(QSize(icon, icon));
    // A button whose icon could not be found shows its caption instead of staying blank.
    button->setToolButtonStyle(button->icon().isNull() ? Qt::ToolButtonTextOnly
                                                       : Qt::ToolButtonIconOnly);
    // The bar must already have its layout; TPanelButtonBar sets it in its constructor.
    bar->layout()->addWidget(button);
    return button;
}

// A side's column of panel buttons, with the divider line along its edge towards the list.
class TPanelButtonBar : public QWidget
{
public:
    TPanelButtonBar(QWidget& window, Qt::Edge edge) : QWidget(&window), edge_(edge)
    {
        auto* layout = new QVBoxLayout(this);
        // The two pixels are left free on the divider's side, so the buttons do not cover the line
        // painted there.
        layout->setContentsMargins(edge == Qt::LeftEdge ? 2 : 0, 0, edge == Qt::RightEdge ? 2 : 0,
                                   0);
        layout->setSpacing(2);
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override
    {
        QPainter painter(this);
        // The line is one pixel wide and lies inside the widget: a bar 40 wide with a right
        // divider paints at x = 39.
        const int x = edge_ == Qt::LeftEdge ? 0 : width() - 1;
        painter.fillRect(QRect(x, 0, 1, height()), TAppGuiHelper::Theme().PanelDividerColor);
    }

private:
    Qt::Edge edge_;
};

QWidget* buttonBar(QWidget& window, const char* name, Qt::Edge divider)
{
    auto* bar = new TPanelButtonBar(window, divider);
    bar->setObjectName(QString::fromLatin1(name));
    return bar;
}

// Returns the stack and hands its surrounding pane back through the reference. The pane is what
// gets hidden and measured; the stack only switches panels.
QStackedWidget* side(QSplitter& splitter, const char* name, QWidget*& pane)
{
    pane = new QWidget(&splitter);
    pane->setObjectName(QString::fromLatin1(name));
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* stack = new QStackedWidget(pane);
    layout->addWidget(stack);
    return stack;
}

} // namespace

// Any location other than "right", an empty or unknown one included, puts the panel on the left.
// Within a side the panels keep the order of kSidePanels. A collapsed side keeps its button bar,
// so it can be opened again, while a side without panels has neither bar nor pane. With one panel
// on the right and rightCollapsed set, rightBar is true and rightShown false.
TPanelArrangement ArrangePanels(const std::array<std::string, kSidePanelCount>& locations,
                                bool leftCollapsed, bool rightCollapsed)
{
    TPanelArrangement a;
    for (TSidePanel panel : kSidePanels)
        (locations[static_cast<std::size_t>(panel)] == "right" ? a.right : a.left)
            .push_back(panel);
    a.leftBar = !a.left.empty();
    a.rightBar = !a.right.empty();
    a.leftShown = a.leftBar && !leftCollapsed;
    a.rightShown = a.rightBar && !rightCollapsed;
    return a;
}

std::array<std::string, kSidePanelCount> PanelLocationSettings()
{
    const TConfig& c = Config();
    // The order must follow the TSidePanel values, as ArrangePanels looks locations up by them.
    return {c.mainPanellocationMethods, c.mainPanellocationFileinfo, c.mainPanellocationPreview,
            c.mainPanellocationFolder, c.mainPanellocationWatch};
}

TSidePanels::TSidePanels(QWidget& window, QSplitter& splitter, QWidget& listArea,
                         QWidget* methodsContent)
    : QObject(&window), window_(window), splitter_(splitter)
{
    setObjectName(QStringLiteral("SidePanels"));
    leftStack_ = side(splitter, "pnlLeft", pnlLeft);
    // The order of adding fixes the splitter indexes: 0 left, 1 list, 2 right. setSideShown and
    // RestoreWidths rely on them.
    splitter.addWidget(pnlLeft);
    splitter.addWidget(&listArea);
    rightStack_ = side(splitter, "pnlRight", pnlRight);
    splitter.addWidget(pnlRight);
    splitter.setStretchFactor(0, 0);
    splitter.setStretchFactor(1, 1);
    splitter.setStretchFactor(2, 0);
    // Only the buttons hide a side: dragging a splitter down to nothing would lose it.
    splitter.setChildrenCollapsible(false);
    // A hidden side is skipped, so it keeps the width it had when last seen.
    connect(&splitter, &QSplitter::splitterMoved, this, [this] {
        if (pnlLeft->isVisible())
            leftWidth_ = pnlLeft->width();
        if (pnlRight->isVisible())
            rightWidth_ = pnlRight->width();
    });

    pnlLeftButtons = buttonBar(window, "pnlLeftButtons", Qt::RightEdge);
    pnlRightButtons = buttonBar(window, "pnlRightButtons", Qt::LeftEdge);
    for (TSidePanel p : kSidePanels) {
        const TPanelNames& n = names(p);
        TPanelSlot& slot = slots_[static_cast<std::size_t>(p)];
        // Every panel starts in the left stack; ApplyPanelLocations later moves those that belong
        // on the right.
        slot.panel = new QWidget(leftStack_);
        slot.panel->setObjectName(QString::fromLatin1(n.panel));
        auto* layout = new QVBoxLayout(slot.panel);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(2);
        // The methods panel carries its own title (it names the loaded method list).
        if (n.title != nullptr) {
            auto* title = new QLabel(Caption(p), slot.panel);
            title->setObjectName(QString::fromLatin1(n.title));
            QFont bold = title->font();
            bold.setBold(true);
            title->setFont(bold);
            title->setMinimumWidth(TAppGuiHelper::ScaleToScreen(kMinSideWidth));
            layout->addWidget(title);
        }
        slot.content = p == TSidePanel::Methods && methodsContent != nullptr
                           ? methodsContent
                           : placeholder(slot.panel);
        slot.content->setParent(slot.panel);
        layout->addWidget(slot.content, 1);
        leftStack_->addWidget(slot.panel);
        slot.leftButton = panelButton(pnlLeftButtons, n, false);
        slot.rightButton = panelButton(pnlRightButtons, n, true);
        // Each panel has a button in both bars, and both lead to the same handler.
        // ApplyPanelLocations shows only the one on the panel's current side.
        for (QToolButton* b : {slot.leftButton, slot.rightButton})
            connect(b, &QToolButton::clicked, this, [this, p] { PanelButtonClick(p); });
    }
    // The stretch has to follow the last button, so that it takes the spare height below and keeps
    // the buttons at the top.
    static_cast<QVBoxLayout*>(pnlLeftButtons->layout())->addStretch(1);
    static_cast<QVBoxLayout*>(pnlRightButtons->layout())->addStretch(1);
}

QString TSidePanels::Caption(TSidePanel panel)
{
    return QString::fromLatin1(names(panel).caption);
}

// The panel takes over the new widget and deletes the old one at once, so pointers to the old
// content must not be used afterwards. Null, or the widget already in place, changes nothing.
void TSidePanels::SetPanelContent(TSidePanel panel, QWidget* content)
{
    TPanelSlot& slot = slots_[static_cast<std::size_t>(panel)];
    if (content == nullptr || content == slot.content)
        return;
    content->setParent(slot.panel);
    // replaceWidget returns the layout item of the old widget, which the caller has to delete; the
    // widget itself is deleted separately.
    delete slot.panel->layout()->replaceWidget(slot.content, content);
    delete slot.content;
    slot.content = content;
    // Changing a widget's parent hides it, so it has to be shown again.
    content->show();
}

QWidget* TSidePanels::PanelContent(TSidePanel panel) const
{
    return slots_[static_cast<std::size_t>(panel)].content;
}

QWidget* TSidePanels::Panel(TSidePanel panel) const
{
    return slots_[static_cast<std::size_t>(panel)].panel;
}

// Reads arrangement_, so before the first ApplyPanelLocations the answer is false for every panel.
bool TSidePanels::IsRight(TSidePanel panel) const
{
    return std::find(arrangement_.right.begin(), arrangement_.right.end(), panel) !=
           arrangement_.right.end();
}

// Goes by the arrangement and not by what is on screen, so a panel can count as shown while the
// window itself is hidden.
bool TSidePanels::IsPanelShown(TSidePanel panel) const
{
    const bool right = IsRight(panel);
    const bool sideShown = right ? arrangement_.rightShown : arrangement_.leftShown;
    return sideShown && stack(right)->currentWidget() == Panel(panel);
}

QToolButton* TSidePanels::Button(TSidePanel panel) const
{
    return Button(panel, IsRight(panel));
}

QToolButton* TSidePanels::Button(TSidePanel panel, bool right) const
{
    const TPanelSlot& slot = slots_[static_cast<std::size_t>(panel)];
    return right ? slot.rightButton : slot.leftButton;
}

void TSidePanels::ApplyPanelLocations()
{
    const TPanelArrangement next = ArrangePanels(
        PanelLocationSettings(), Config().mainLeftpanelCollapsed, Config().mainRightpanelCollapsed);
    // Only a change of sides or the first call resets which panel is in front. A call after a mere
    // change of the collapsed flags leaves each side on its current panel.
    const bool changed =
        !arranged_ || next.left != arrangement_.left || next.right != arrangement_.right;
    arrangement_ = next;
    arranged_ = true;
    for (TSidePanel p : kSidePanels) {
        const bool right = IsRight(p);
        TPanelSlot& slot = slots_[static_cast<std::size_t>(p)];
        // Not in its target stack means it sits in the other one. Removing it there does not
        // delete it, and adding it gives it the new stack as parent.
        if (stack(right)->indexOf(slot.panel) < 0) {
            stack(!right)->removeWidget(slot.panel);
            stack(right)->addWidget(slot.panel);
        }
        slot.leftButton->setVisible(!right);
        slot.rightButton->setVisible(right);
    }
    pnlLeftButtons->setVisible(arrangement_.leftBar);
    pnlRightButtons->setVisible(arrangement_.rightBar);
    if (changed) {
        // Each side opens on its first panel.
        if (!arrangement_.left.empty())
            leftStack_->setCurrentWidget(Panel(arrangement_.left.front()));
        if (!arrangement_.right.empty())
            rightStack_->setCurrentWidget(Panel(arrangement_.right.front()));
    }
    // arrangement_ already holds these values, but setSideShown compares with the pane's own
    // state, so the call still takes effect.
    setSideShown(false, arrangement_.leftShown);
    setSideShown(true, arrangement_.rightShown);
    updateButtons();
}

void TSidePanels::setSideShown(bool right, bool shown)
{
    (right ? arrangement_.rightShown : arrangement_.leftShown) = shown;
    QWidget* pane = right ? pnlRight : pnlLeft;
    // isHidden tells whether the pane itself was hidden, also while the window is not on screen
    // yet; isVisible would be false for both sides then.
    if (pane->isHidden() == !shown)
        return;
    int& remembered = right ? rightWidth_ : leftWidth_;
    // The width must be read before hiding, and only from a pane that is on screen, as another may
    // not have been laid out.
    if (!shown && pane->isVisible())
        remembered = pane->width();
    pane->setVisible(shown);
    // The splitter's least width changes with it, and the window's layout must hear of it now:
    // it keeps the old one otherwise, and the window's minimum with it.
    splitter_.updateGeometry();
    // Without a remembered width, as before RestoreWidths, the splitter's own division stands.
    if (shown && remembered > 0) {
        // The list gives the width back that the side had.
        QList<int> sizes = splitter_.sizes();
        const int index = right ? 2 : 0;
        // The pane may already have got some width on being shown, so only the difference is taken
        // from the list. With sizes 100, 800, 250 and a remembered left width of 300, grow is 200
        // and the result is 300, 600, 250, the same total.
        const int grow = remembered - sizes[index];
        sizes[index] = remembered;
        sizes[1] = std::max(0, sizes[1] - grow);
        splitter_.setSizes(sizes);
    }
}

// A click has three outcomes: a collapsed side opens on the panel, the front panel of an open side
// collapses it, and another panel of an open side comes to the front. The button toggles its own
// checked state on a click, so each path ends in updateButtons, which sets it from the stacks.
void TSidePanels::PanelButtonClick(TSidePanel panel)
{
    const bool right = IsRight(panel);
    const bool sideShown = right ? arrangement_.rightShown : arrangement_.leftShown;
    bool& collapsed = right ? Config().mainRightpanelCollapsed : Config().mainLeftpanelCollapsed;
    if (!sideShown) {
        collapsed = false;
        setSideShown(right, true);
        // Set before the signal, so that a GiveWay called in answer to it spares the side just
        // opened.
        openedLast_ = right;
        Q_EMIT SideToggled();
    } else if (stack(right)->currentWidget() == Panel(panel)) {
        collapseSide(right);
        Q_EMIT SideToggled();
        return;
    }
    showPanel(panel);
    Q_EMIT PanelShown(panel);
}

// Collapses at most one side per call and tells whether it did. The right side goes first, unless
// it was the last one opened by a click; that side is never collapsed here, even when it is the
// only one open. With openedLast_ empty, the comparison is false for both sides and neither is
// spared.
bool TSidePanels::GiveWay()
{
    for (const bool right : {true, false}) {
        if (!(right ? arrangement_.rightShown : arrangement_.leftShown) || openedLast_ == right)
            continue;
        collapseSide(right);
        return true;
    }
    return false;
}

void TSidePanels::collapseSide(bool right)
{
    (right ? Config().mainRightpanelCollapsed : Config().mainLeftpanelCollapsed) = true;
    setSideShown(right, false);
    // A closed side no longer needs sparing; the mark would otherwise protect it after it is
    // reopened by other means.
    if (openedLast_ == right)
        openedLast_.reset();
    updateButtons();
}

void TSidePanels::showPanel(TSidePanel panel)
{
    stack(IsRight(panel))->setCurrentWidget(Panel(panel));
    updateButtons();
}

void TSidePanels::updateButtons()
{
    // A button stays down while its panel is the one of its side, also with the side collapsed:
    // it is the panel that comes back.
    for (TSidePanel p : kSidePanels) {
        const TPanelSlot& slot = slots_[static_cast<std::size_t>(p)];
        const bool current = stack(IsRight(p))->currentWidget() == slot.panel;
        slot.leftButton->setChecked(current && !IsRight(p));
        slot.rightButton->setChecked(current && IsRight(p));
    }
}

// In a window 1000 wide the limit is 800: a scaled width of 800 is kept, one of 900 becomes 360.
// The window should therefore have its size before RestoreWidths asks.
int TSidePanels::sideWidth(bool right) const
{
    const int design = right ? Config().mainRightpanelWidth : Config().mainLeftpanelWidth;
    const int width = TAppGuiHelper::ScaleToScreen(design);
    return width > window_.width() * kMaxSideShare / 100 ? kFallbackSideWidth : width;
}

void TSidePanels::RestoreWidths()
{
    // Both widths are remembered even if a side is collapsed, so setSideShown can use them when it
    // opens.
    leftWidth_ = std::max(sideWidth(false), TAppGuiHelper::ScaleToScreen(kMinSideWidth));
    rightWidth_ = std::max(sideWidth(true), TAppGuiHelper::ScaleToScreen(kMinSideWidth));
    // With sides of 300 and 360 in a window 1200 wide the list gets 540. In a narrow window it
    // still asks for 200, and the splitter fits the three sizes to the room there is.
    const int list = std::max(200, window_.width() - leftWidth_ - rightWidth_);
    splitter_.setSizes({leftWidth_, list, rightWidth_});
}

// A collapsed side stores the width it last had. A width still at zero was never set and leaves
// the configured value alone.
void TSidePanels::StoreWidths()
{
    if (pnlLeft->isVisible())
        leftWidth_ = pnlLeft->width();
    if (pnlRight->isVisible())
        rightWidth_ = pnlRight->width();
    if (leftWidth_ > 0)
        Config().mainLeftpanelWidth = TAppGuiHelper::ScaleFromScreen(leftWidth_);
    if (rightWidth_ > 0)
        Config().mainRightpanelWidth = TAppGuiHelper::ScaleFromScreen(rightWidth_);
}

} // namespace nmw
