#pragma once

// The tag picker: tabs of clickable tag labels (the catalogue in tags/tag_editing.h), the user's
// favourites, and "More" links that list the metadata field names seen so far for a kind of
// file. A click inserts the label's tag at the caret of the bound edit, or into the bound code
// editor as one edit.

#include <string>
#include <vector>

#include <QLabel>
#include <QPointer>
#include <QWidget>

class QAction;
class QLineEdit;
class QMenu;
class QScrollArea;
class QTabWidget;
class QVBoxLayout;

namespace nmw {

// A link of the picker: chosen with a click, or with Return or Space once Tab has reached it
// (a click leaves the focus, and the selection, in the target edit).
class TTagLink : public QLabel
{
    Q_OBJECT

public:
    TTagLink(const QString& caption, QWidget* parent);

Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

// One tag label: what it inserts is TagText.
class TBLabel : public TTagLink
{
    Q_OBJECT

public:
    TBLabel(const QString& caption, std::string tagText, QWidget* parent);

    const std::string TagText;
};

class TInsertTag : public QWidget
{
    Q_OBJECT

public:
    explicit TInsertTag(QWidget* parent = nullptr);

    // The edit that receives tags; when unset, the code editor (a QsciScintilla, or any widget
    // with a replaceSelectedText(QString) slot, or a QPlainTextEdit). Neither is owned.
    QPointer<QLineEdit> TargetEdit;
    QPointer<QWidget> TargetEditor;

    void ApplyTheme();
    // Rebuilds the Fav tab from the fav_tags setting; the tab shows only when there are some.
    void RefreshFavorites();
    // Inserts a label's tag into the target (what a click does).
    void InsertTagClick(const TBLabel& label);
    // Opens or closes the "More" list of a tab.
    void ToggleMore(int tabIndex);
    // The labels placed on a tab (the favourites for the Fav tab), in order.
    std::vector<TBLabel*> TabLabels(int tabIndex) const;
    // The labels the "More" list of a tab shows now, empty while it is closed.
    std::vector<TBLabel*> MoreLabels(int tabIndex) const;
    // The active tab's page of the user guide.
    std::string ActiveHelpKeyword() const;

    // Prepares the pop-up menu for a label: which entries show.
    void TagPopupPopup(TBLabel* label);

    QTabWidget* PageControl1 = nullptr;
    QWidget* pnlHelp = nullptr;
    TTagLink* lblLinkTagHelp = nullptr;
    QMenu* TagPopup = nullptr;
    QAction* Help1 = nullptr;
    QAction* mniAddToFav = nullptr;
    QAction* mniRemoveFromFav = nullptr;
    QMenu* mniMove = nullptr;
    QAction* mniMoveTop = nullptr;
    QAction* mniMoveUp = nullptr;
    QAction* mniMoveDown = nullptr;
    QAction* mniMoveBottom = nullptr;

private:
    struct TTab
    {
        QScrollArea* scroll = nullptr;
        QWidget* box = nullptr;
        QVBoxLayout* layout = nullptr;
        std::vector<TBLabel*> labels;
        // The "More" panel: its link and the names it lists.
        QWidget* morePanel = nullptr;
        TTagLink* moreLink = nullptr;
        QLabel* noMore = nullptr;
        std::vector<TBLabel*> moreLabels;
        bool moreOpen = false;
    };

    TBLabel* addTagLabel(int tabIndex, const QString& caption, const std::string& tag,
                         const QString& hint, QVBoxLayout* layout);
    void addMoreLink(int tabIndex);
    void moveFavorite(int move);
    void restorePage();
    // Tab goes from the tab bar through the links of each tab, then to the help link, whenever
    // links were added.
    void orderLinks();
    bool eventFilter(QObject* watched, QEvent* event) override;

    std::vector<TTab> tabs_;
    QPointer<TBLabel> popupLabel_;
    bool restoring_ = false;
};

} // namespace nmw
