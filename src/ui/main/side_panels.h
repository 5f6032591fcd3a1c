#pragma once

// The five side panels of the main window (renaming methods, item details, preview, folder panel,
// watch folder) on a left and a right side. Each side is a pane of the window's splitter holding
// a stack of its panels, one shown at a time, with a bar of panel buttons at the window's edge.
// Where a panel goes is a setting per panel; the user shows a panel by its button, and the
// button of the panel already shown collapses its side.
//
// The panels are frames owned by different parts of the window: each owner installs its widget
// with SetPanelContent; until then the panel shows an empty placeholder.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

class QSplitter;
class QStackedWidget;
class QToolButton;
class QWidget;

namespace nmw {

// In the fixed order the panels take on each side.
enum class TSidePanel { Methods, Details, Preview, Folders, Watch };
inline constexpr int kSidePanelCount = 5;
inline constexpr std::array<TSidePanel, kSidePanelCount> kSidePanels = {
    TSidePanel::Methods, TSidePanel::Details, TSidePanel::Preview, TSidePanel::Folders,
    TSidePanel::Watch};

// Where the panels go and what is visible.
struct TPanelArrangement
{
    // The panels of each side, in the fixed order.
    std::vector<TSidePanel> left;
    std::vector<TSidePanel> right;
    // A side (and its splitter handle) is shown when it holds a panel and is not collapsed.
    bool leftShown = false;
    bool rightShown = false;
    // A button bar is shown when its side holds a panel, also while the side is collapsed.
    bool leftBar = false;
    bool rightBar = false;

    bool operator==(const TPanelArrangement&) const = default;
};

// locations: the panels' location settings in the fixed order; "right" puts a panel on the right
// side, any other value on the left.
TPanelArrangement ArrangePanels(const std::array<std::string, kSidePanelCount>& locations,
                                bool leftCollapsed, bool rightCollapsed);

// The five location settings of the configuration, in the fixed order.
std::array<std::string, kSidePanelCount> PanelLocationSettings();

class TSidePanels : public QObject
{
    Q_OBJECT

public:
    // Builds the sides into splitter (left side first, then listArea, then the right side) and
    // the two button bars (placed by the window at its edges). The methods panel's content is
    // given here: the window cannot be without it.
    TSidePanels(QWidget& window, QSplitter& splitter, QWidget& listArea, QWidget* methodsContent);

    // The panel's content: the owner's widget, or the placeholder until one is installed.
    // Installing takes the widget over (it becomes a child of the panel) and deletes the
    // content it replaces.
    void SetPanelContent(TSidePanel panel, QWidget* content);
    QWidget* PanelContent(TSidePanel panel) const;
    // The panel itself: its title bar and its content.
    QWidget* Panel(TSidePanel panel) const;
    // The panel is the one shown on a side that is shown.
    bool IsPanelShown(TSidePanel panel) const;
    // The panel's button on its current side; and the button on a given side (the twin on the
    // other side is hidden).
    QToolButton* Button(TSidePanel panel) const;
    QToolButton* Button(TSidePanel panel, bool right) const;
    // The panel's caption, as its title and its buttons show it.
    static QString Caption(TSidePanel panel);

    // Places the panels by their location settings. When the arrangement changed, each shown
    // side shows its first panel.
    void ApplyPanelLocations();
    // A click on a panel button: shows the side when it is collapsed; collapses it when the
    // panel is the one shown; else shows the panel on its side.
    void PanelButtonClick(TSidePanel panel);
    // Closes a shown side to make room, as its button would (its button brings it back): the
    // right one before the left one, never the one a button opened last (until a change of mode
    // forgets it). False when none could.
    bool GiveWay();
    // What the window needs has changed by something else than a side (a change of mode): the
    // side a button opened last gives way like the other one from now on.
    void ForgetOpenedLast() { openedLast_.reset(); }
    const TPanelArrangement& Arrangement() const { return arrangement_; }
    bool IsRight(TSidePanel panel) const;

    // Side widths from the settings (design pixels), 360 when wider than 80 % of the window;
    // and back, for saving (a collapsed side keeps the width it had).
    void RestoreWidths();
    void StoreWidths();

    QWidget* pnlLeft = nullptr;
    QWidget* pnlRight = nullptr;
    QWidget* pnlLeftButtons = nullptr;
    QWidget* pnlRightButtons = nullptr;

Q_SIGNALS:
    // A panel button showed the panel (the side was shown or the panel brought to front).
    void PanelShown(nmw::TSidePanel panel);
    // A panel button opened or closed a side.
    void SideToggled();

private:
    struct TPanelSlot
    {
        QWidget* panel = nullptr;
        QWidget* content = nullptr;
        QToolButton* leftButton = nullptr;
        QToolButton* rightButton = nullptr;
    };

    QStackedWidget* stack(bool right) const { return right ? rightStack_ : leftStack_; }
    void showPanel(TSidePanel panel);
    void setSideShown(bool right, bool shown);
    // Closes a side as its button does: remembered closed, the last one opened no longer.
    void collapseSide(bool right);
    void updateButtons();
    int sideWidth(bool right) const;

    QWidget& window_;
    QSplitter& splitter_;
    QStackedWidget* leftStack_ = nullptr;
    QStackedWidget* rightStack_ = nullptr;
    std::array<TPanelSlot, kSidePanelCount> slots_;
    TPanelArrangement arrangement_;
    bool arranged_ = false;
    // The last width each side had while shown, in screen pixels.
    int leftWidth_ = 0;
    int rightWidth_ = 0;
    // The side a button opened last (right), while it is shown.
    std::optional<bool> openedLast_;
};

} // namespace nmw
