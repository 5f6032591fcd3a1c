/*
 * Builds tabs of clickable tag links from the catalogue that TagPickerTabs() returns, and puts the
 * chosen tag into the bound line edit or code editor. A link emits clicked, which addTagLabel has
 * wired to InsertTagClick; a right click runs TagPopupPopup, which records the label that the menu
 * actions then work on. Those actions change Config().favTags, and RefreshFavorites rebuilds the
 * favourites page from it. The catalogue, tabs_ and the pages of PageControl1 share one index, so
 * their order must stay the same. The constructor fills tabs_ before it calls ApplyTheme and
 * RefreshFavorites, which both walk it.
 */
#include "ui/frames/insert_tag.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "app/config.h"
#include "app/lang.h"
#include "app/platform/qt_text.h"
#include "app/resource_strings.h"
#include "metadata/meta_data.h"
#include "tags/tag_editing.h"
#include "ui/gui_helper.h"

namespace nmw {

namespace {

// Both sizes are unscaled; they pass through ScaleToScreen where they are used.
constexpr int kLabelHeight = 19;
constexpr int kGroupGap = 6;

QString formText(const char* text)
{
    return toQString(TLang::Translate("TInsertTag", text));
}

// An invalid QColor means the normal text colour. colourLink resolves it, so another caller would
// have to test isValid() too.
QColor linkColor()
{
    return TAppGuiHelper::Theme().IsDarkTheme ? QColor() : QColor(0x00, 0x66, 0xCC);
}

// Writes a colour in both themes instead of leaving the dark one alone: a label made blue under
// the light theme would otherwise stay blue after a switch. QPalette() is the application's
// default palette.
void colourLink(QLabel& label)
{
    QPalette p = label.palette();
    const QColor c = linkColor();
    p.setColor(QPalette::WindowText, c.isValid() ? c : QPalette().color(QPalette::WindowText));
    label.setPalette(p);
}

QString moreCaption(bool open)
{
    return QStringLiteral("- ") + toQString(ResourceString(open ? "lang.txtless" : "lang.txtmore")) +
           QStringLiteral(" -");
}

} // namespace

// --- TTagLink ----------------------------------------------------------------------------------

TTagLink::TTagLink(const QString& caption, QWidget* parent) : QLabel(caption, parent)
{
    // Tab only: a click must not take the focus from the target edit.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    colourLink(*this);
}

// A press that is dragged off the link and released outside emits nothing, as with a button.
void TTagLink::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

void TTagLink::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // Enter on the number pad arrives with KeypadModifier set, so that bit is masked out first.
    // Ctrl+Return keeps its modifier, fails the test and goes on to QLabel.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        // One tag per key press, as a button takes one click: a held key does not repeat it.
        if (!event->isAutoRepeat())
            Q_EMIT clicked();
        // A repeated key is swallowed as well, so it does not travel on to a parent widget that
        // might act on Return.
        return;
    }
    QLabel::keyPressEvent(event);
}

void TTagLink::focusInEvent(QFocusEvent* event)
{
    QLabel::focusInEvent(event);
    // The links live in scrolling pages: one reached by Tab is brought into sight.
    for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
            // The vertical margin of one link height brings the next link into view along with
            // this one.
            scroll->ensureWidgetVisible(this, 0, height());
            break;
        }
    update();
}

void TTagLink::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    if (!hasFocus())
        return;
    QPainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = contentsRect();
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
}

// --- TBLabel -------------------------------------------------------------------------------------

TBLabel::TBLabel(const QString& caption, std::string tagText, QWidget* parent)
    : TTagLink(caption, parent), TagText(std::move(tagText))
{
    setObjectName(QStringLiteral("TBLabel"));
    // A description longer than the page is wide (German ones in the methods panel) goes on
    // below instead of pushing the page sideways behind a scroll bar.
    setWordWrap(true);
    // A minimum instead of a fixed height, so that a wrapped description can take a second line.
    setMinimumHeight(TAppGuiHelper::ScaleToScreen(kLabelHeight));
    // With this policy a right click emits customContextMenuRequested, which addTagLabel connects
    // to the shared menu.
    setContextMenuPolicy(Qt::CustomContextMenu);
}

// --- TInsertTag ----------------------------------------------------------------------------------

TInsertTag::TInsertTag(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TInsertTag"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setUsesScrollButtons(true);
    layout->addWidget(PageControl1, 1);

    pnlHelp = new QWidget(this);
    pnlHelp->setObjectName(QStringLiteral("pnlHelp"));
    auto* help = new QHBoxLayout(pnlHelp);
    help->setContentsMargins(0, 2, TAppGuiHelper::ScaleToScreen(8), 2);
    help->addStretch(1);
    lblLinkTagHelp = new TTagLink(formText("Tag documentation"), pnlHelp);
    lblLinkTagHelp->setObjectName(QStringLiteral("lblLinkTagHelp"));
    connect(lblLinkTagHelp, &TTagLink::clicked, this,
            [] { TAppGuiHelper::OpenUserGuide("tags"); });
    help->addWidget(lblLinkTagHelp);
    layout->addWidget(pnlHelp);

    TagPopup = new QMenu(this);
    TagPopup->setObjectName(QStringLiteral("TagPopup"));
    Help1 = TagPopup->addAction(formText("&Help"));
    TagPopup->addSeparator();
    mniAddToFav = TagPopup->addAction(formText("Add to favorites"));
    mniRemoveFromFav = TagPopup->addAction(formText("Remove from favorites"));
    mniMove = TagPopup->addMenu(formText("Move"));
    mniMoveTop = mniMove->addAction(formText("Top"));
    mniMoveUp = mniMove->addAction(formText("Up"));
    mniMoveDown = mniMove->addAction(formText("Down"));
    mniMoveBottom = mniMove->addAction(formText("Bottom"));
    // The keyword is read when the entry is chosen, so it follows the tab open at that moment; an
    // empty keyword opens nothing.
    connect(Help1, &QAction::triggered, this,
            [this] {
                if (const std::string keyword = ActiveHelpKeyword(); !keyword.empty())
                    TAppGuiHelper::OpenUserGuide(keyword);
            });
    // popupLabel_ is the label TagPopupPopup stored last. It is a QPointer, so once
    // RefreshFavorites has deleted that label it reads as null and the actions do nothing.
    connect(mniAddToFav, &QAction::triggered, this, [this] {
        if (popupLabel_ != nullptr && AddFavoriteTag(Config().favTags, popupLabel_->TagText))
            RefreshFavorites();
    });
    connect(mniRemoveFromFav, &QAction::triggered, this, [this] {
        if (popupLabel_ != nullptr && RemoveFavoriteTag(Config().favTags, popupLabel_->TagText))
            RefreshFavorites();
    });
    // The header does not declare TFavMove, so the direction travels as an int and moveFavorite
    // casts it back.
    connect(mniMoveTop, &QAction::triggered, this,
            [this] { moveFavorite(static_cast<int>(TFavMove::Top)); });
    connect(mniMoveUp, &QAction::triggered, this,
            [this] { moveFavorite(static_cast<int>(TFavMove::Up)); });
    connect(mniMoveDown, &QAction::triggered, this,
            [this] { moveFavorite(static_cast<int>(TFavMove::Down)); });
    connect(mniMoveBottom, &QAction::triggered, this,
            [this] { moveFavorite(static_cast<int>(TFavMove::Bottom)); });

    const std::vector<TTagTabDef>& defs = TagPickerTabs();
    // Sized once, before the loop takes references into it. Growing the vector later would leave
    // references such as tab dangling.
    tabs_.resize(defs.size());
    for (std::size_t i = 0; i < defs.size(); ++i) {
        TTab& tab = tabs_[i];
        tab.scroll = new QScrollArea(PageControl1);
        tab.scroll->setObjectName(toQString(defs[i].Name));
        tab.scroll->setWidgetResizable(true);
        tab.scroll->setFrameShape(QFrame::NoFrame);
        // A click on a label must leave the focus, and the selection, in the target edit.
        tab.scroll->setFocusPolicy(Qt::NoFocus);
        tab.box = new QWidget(tab.scroll);
        tab.box->setAutoFillBackground(true);
        tab.layout = new QVBoxLayout(tab.box);
        tab.layout->setContentsMargins(2, 2, 2, 2);
        tab.layout->setSpacing(1);
        tab.scroll->setWidget(tab.box);
        // Wheel events reach the viewport before the scroll area handles them, so the filter has
        // to sit on the viewport.
        tab.scroll->viewport()->installEventFilter(this);
        PageControl1->addTab(tab.scroll, formText(defs[i].Caption.c_str()));
        const int index = static_cast<int>(i);
        for (const TTagLabelDef& def : defs[i].Labels) {
            if (def.GapBefore)
                tab.layout->addSpacing(TAppGuiHelper::ScaleToScreen(kGroupGap));
            QString caption = toQString(def.Caption);
            // The description is for display; what gets inserted comes from def.Inserted(). A
            // caption "X" with the description text "y" reads "X - y".
            if (!def.Description.empty())
                caption += QStringLiteral(" - ") + toQString(ResourceString(def.Description));
            tab.labels.push_back(
                addTagLabel(index, caption, def.Inserted(), toQString(def.Hint), tab.layout));
        }
        // mftUnknown marks a tab without a "More" link. The panel goes in before the stretch,
        // which takes the spare height and keeps the links at the top.
        if (defs[i].MoreKind != TMetaFileType::mftUnknown)
            addMoreLink(index);
        tab.layout->addStretch(1);
    }
    // The default page and the favourites are set up before currentChanged is connected, so a page
    // switch made here does not overwrite the stored index.
    PageControl1->setCurrentIndex(kDefaultTabIndex);
    ApplyTheme();
    RefreshFavorites();
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        if (!restoring_ && index >= 0)
            Config().inserttagPageindex = index;
    });
    // The stored tab is opened once the frame is placed, so the host's first layout pass does not
    // count as the user's choice.
    QTimer::singleShot(0, this, [this] { restorePage(); });
}

// currentChanged is emitted inside setCurrentIndex, so the flag has to span that call. Without it
// the page InitialTagPage picks would be stored as if the user had chosen it.
void TInsertTag::restorePage()
{
    restoring_ = true;
    PageControl1->setCurrentIndex(
        InitialTagPage(Config().inserttagPageindex, !Config().favTags.empty()));
    restoring_ = false;
}

TBLabel* TInsertTag::addTagLabel(int tabIndex, const QString& caption, const std::string& tag,
                                 const QString& hint, QVBoxLayout* layout)
{
    TTab& tab = tabs_[static_cast<std::size_t>(tabIndex)];
    // An empty tag makes the label insert its own caption.
    auto* label = new TBLabel(caption, tag.empty() ? fromQString(caption) : tag, tab.box);
    label->setToolTip(hint);
    // When the layout is the one of the "More" panel, addWidget also moves the label from tab.box
    // to that panel.
    layout->addWidget(label);
    // The label is the sender, so the connection ends with it and the captured pointer cannot
    // outlive it.
    connect(label, &TBLabel::clicked, this, [this, label] { InsertTagClick(*label); });
    connect(label, &QWidget::customContextMenuRequested, this, [this, label](const QPoint& pos) {
        TagPopupPopup(label);
        // popup() returns at once, so the label's own handler is over before a menu action calls
        // RefreshFavorites, which may delete this very label. A blocking exec() would still be
        // inside that handler.
        TagPopup->popup(label->mapToGlobal(pos));
    });
    return label;
}

// Creates just the panel and its link; the names are looked up when ToggleMore opens the list.
// ToggleMore relies on the panel's layout being a QVBoxLayout.
void TInsertTag::addMoreLink(int tabIndex)
{
    TTab& tab = tabs_[static_cast<std::size_t>(tabIndex)];
    tab.layout->addSpacing(TAppGuiHelper::ScaleToScreen(kGroupGap));
    tab.morePanel = new QWidget(tab.box);
    tab.morePanel->setObjectName(QStringLiteral("pnlMore"));
    auto* panel = new QVBoxLayout(tab.morePanel);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(1);
    tab.moreLink = new TTagLink(moreCaption(false), tab.morePanel);
    tab.moreLink->setObjectName(QStringLiteral("lblMore"));
    tab.moreLink->setFixedHeight(TAppGuiHelper::ScaleToScreen(kLabelHeight));
    connect(tab.moreLink, &TTagLink::clicked, this, [this, tabIndex] { ToggleMore(tabIndex); });
    panel->addWidget(tab.moreLink);
    tab.layout->addWidget(tab.morePanel);
}

// Opening asks the dictionary for the names again, so fields seen since the last opening turn up.
// Closing hides the labels and keeps them for reuse. A tab without a "More" panel is left alone.
void TInsertTag::ToggleMore(int tabIndex)
{
    TTab& tab = tabs_[static_cast<std::size_t>(tabIndex)];
    if (tab.morePanel == nullptr)
        return;
    auto* panel = static_cast<QVBoxLayout*>(tab.morePanel->layout());
    if (tab.moreOpen) {
        tab.moreOpen = false;
        tab.moreLink->setText(moreCaption(false));
        for (TBLabel* label : tab.moreLabels)
            label->hide();
        if (tab.noMore != nullptr)
            tab.noMore->hide();
        return;
    }
    tab.moreOpen = true;
    tab.moreLink->setText(moreCaption(true));
    const TTagTabDef& def = TagPickerTabs()[static_cast<std::size_t>(tabIndex)];
    std::vector<std::string> shown;
    for (const TTagLabelDef& label : def.Labels)
        shown.push_back(label.Caption);
    const std::vector<std::string> names =
        MoreTagTexts(TMetaDataDictionary::GetAllKeyNamesOfKind(def.MoreKind), shown);
    if (!names.empty()) {
        if (tab.noMore != nullptr)
            tab.noMore->hide();
        // The counts are compared first, which keeps moreLabels[i] in range, then the texts in
        // order. Names {a, b} against labels {a, c} differ at i = 1 and the list is rebuilt; equal
        // lists keep their widgets.
        bool same = names.size() == tab.moreLabels.size();
        for (std::size_t i = 0; same && i < names.size(); ++i)
            same = tab.moreLabels[i]->TagText == names[i];
        if (!same) {
            // The old labels go once control is back in the event loop; the vector is emptied
            // right away so that orderLinks does not chain them.
            for (TBLabel* label : tab.moreLabels)
                label->deleteLater();
            tab.moreLabels.clear();
            for (const std::string& name : names)
                tab.moreLabels.push_back(addTagLabel(tabIndex, toQString(name), name, QString(), panel));
        }
        // Reused labels were hidden by the last closing and need an explicit show().
        for (TBLabel* label : tab.moreLabels)
            label->show();
        orderLinks();
    } else if (tab.moreLabels.empty()) {
        if (tab.noMore == nullptr) {
            tab.noMore = new QLabel(toQString(ResourceString("inserttagu.nomoretagsdesc"))
                                        .replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
                                    tab.morePanel);
            tab.noMore->setObjectName(QStringLiteral("lblNoMoreTags"));
            tab.noMore->setWordWrap(true);
            panel->addWidget(tab.noMore);
        }
        tab.noMore->show();
    }
    // The new names start below the visible part; bring them into view (the Doc tab is short).
    if (def.Name != "tsDocument") {
        // The wait lets the layout grow first: setValue is limited to the bar's present maximum,
        // which does not count the new labels yet. A viewport 300 pixels high scrolls on by 150.
        // With the bar as context, the call is dropped if the bar is destroyed before it runs.
        QScrollBar* bar = tab.scroll->verticalScrollBar();
        QTimer::singleShot(0, bar, [bar, step = tab.scroll->viewport()->height() / 2] {
            bar->setValue(bar->value() + step);
        });
    }
}

// Reads the application palette, so it has to run after that palette has changed. findChildren
// also reaches the labels inside the "More" panel; the noMore text is not a link and keeps its
// colour.
void TInsertTag::ApplyTheme()
{
    const bool dark = TAppGuiHelper::Theme().IsDarkTheme;
    for (TTab& tab : tabs_) {
        QPalette p = tab.box->palette();
        p.setColor(QPalette::Window, dark ? QPalette().color(QPalette::Window) : QColor(Qt::white));
        tab.box->setPalette(p);
        for (QLabel* label : tab.box->findChildren<QLabel*>())
            if (label != tab.noMore)
                colourLink(*label);
    }
    colourLink(*lblLinkTagHelp);
}

void TInsertTag::RefreshFavorites()
{
    TTab& fav = tabs_[kFavTabIndex];
    // Deleted at once, not with deleteLater: a deleted label leaves the layout immediately, so the
    // stretch is the item at position 0 below. Labels still waiting for deletion would sit in
    // front of it, and the new ones would end up under the stretch.
    for (TBLabel* label : fav.labels)
        delete label;
    fav.labels.clear();
    for (const std::string& tag : Config().favTags)
        fav.labels.push_back(addTagLabel(kFavTabIndex, toQString(tag), tag, QString(), fav.layout));
    // Keep the stretch last.
    if (QLayoutItem* stretch = fav.layout->itemAt(0); stretch != nullptr && stretch->spacerItem()) {
        fav.layout->removeItem(stretch);
        fav.layout->addItem(stretch);
    }
    orderLinks();
    const bool visible = !Config().favTags.empty();
    // The page is left before its tab is hidden. Once currentChanged is connected, this switch is
    // stored like one the user made.
    if (!visible && PageControl1->currentIndex() == kFavTabIndex)
        PageControl1->setCurrentIndex(kDefaultTabIndex);
    PageControl1->setTabVisible(kFavTabIndex, visible);
}

void TInsertTag::orderLinks()
{
    // Links added later (favourites, "More" names) would otherwise come last in the window.
    // They follow the tab bar and its scroll buttons: ordering after the tab widget itself
    // would mean after all of its pages.
    QWidget* previous = PageControl1->focusProxy() != nullptr ? PageControl1->focusProxy()
                                                               : PageControl1;
    // setTabOrder puts next directly behind previous, so the chain holds only if the calls run in
    // the wanted order, each starting from the link placed last.
    const auto follow = [&previous](QWidget* next) {
        QWidget::setTabOrder(previous, next);
        previous = next;
    };
    // The list of scroll buttons is fetched once, before the first follow() moves previous away
    // from the tab bar.
    for (QToolButton* scroll : previous->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
        follow(scroll);
    for (const TTab& tab : tabs_) {
        for (TBLabel* label : tab.labels)
            follow(label);
        if (tab.moreLink != nullptr)
            follow(tab.moreLink);
        for (TBLabel* label : tab.moreLabels)
            follow(label);
    }
    follow(lblLinkTagHelp);
}

// at() throws std::out_of_range for a bad index, including a negative one, which turns into a huge
// value in the cast. The pointers for the Fav tab are valid until the next RefreshFavorites.
std::vector<TBLabel*> TInsertTag::TabLabels(int tabIndex) const
{
    return tabs_.at(static_cast<std::size_t>(tabIndex)).labels;
}

std::vector<TBLabel*> TInsertTag::MoreLabels(int tabIndex) const
{
    const TTab& tab = tabs_.at(static_cast<std::size_t>(tabIndex));
    return tab.moreOpen ? tab.moreLabels : std::vector<TBLabel*>();
}

std::string TInsertTag::ActiveHelpKeyword() const
{
    const int index = PageControl1->currentIndex();
    if (index < 0)
        return {};
    return TagPickerTabs()[static_cast<std::size_t>(index)].HelpKeyword;
}

// A line edit takes precedence: while one is set but disabled the click does nothing, and the tag
// does not go to the editor instead.
void TInsertTag::InsertTagClick(const TBLabel& label)
{
    const QString tag = toQString(label.TagText);
    if (TargetEdit != nullptr) {
        if (!TargetEdit->isEnabled())
            return;
        // The edit counts UTF-16 units; the tag goes at the selection start and the selected
        // text stays (QLineEdit::insert would replace it).
        const QString text = TargetEdit->text();
        const int start =
            TargetEdit->hasSelectedText() ? TargetEdit->selectionStart() : TargetEdit->cursorPosition();
        // InsertTagAt works on UTF-8, so the caret position is converted by measuring the text
        // before it. In "é=" a caret after the first letter is at 1 in UTF-16 units but at 2 in
        // bytes.
        const TTagInsertion inserted =
            InsertTagAt(fromQString(text), static_cast<std::size_t>(text.left(start).toUtf8().size()),
                        label.TagText);
        TargetEdit->setText(toQString(inserted.Text));
        TargetEdit->setFocus();
        // setText leaves the caret at the end, so it is put behind the tag here, in UTF-16 units
        // again: start 3 and a tag of 6 units give 9.
        TargetEdit->setCursorPosition(start + static_cast<int>(tag.size()));
        return;
    }
    // Unlike the line edit, an editor has its selection replaced by the tag. A widget other than
    // QPlainTextEdit is called through its slot by name, so its class need not be known here.
    if (TargetEditor == nullptr || !TargetEditor->isEnabled())
        return;
    // The whole text in one edit, so a non-ASCII name arrives intact and one undo takes it away.
    if (auto* plain = qobject_cast<QPlainTextEdit*>(TargetEditor.data()))
        plain->textCursor().insertText(tag);
    else
        QMetaObject::invokeMethod(TargetEditor.data(), "replaceSelectedText", Q_ARG(QString, tag));
    TargetEditor->setFocus();
}

// Has to run before the menu opens, as the menu actions use the label stored here. Remove and Move
// show for labels on the Fav tab. A tag that is already a favourite, right-clicked on another tab,
// offers neither Add nor Remove.
void TInsertTag::TagPopupPopup(TBLabel* label)
{
    popupLabel_ = label;
    // Favourites are direct children of the Fav page's box, so the parent tells where a label
    // sits.
    const bool onFav = label != nullptr && label->parentWidget() == tabs_[kFavTabIndex].box;
    const std::vector<std::string>& favs = Config().favTags;
    const bool known = label != nullptr &&
                       std::find(favs.begin(), favs.end(), label->TagText) != favs.end();
    Help1->setVisible(PageControl1->currentIndex() != kFavTabIndex);
    mniAddToFav->setVisible(label != nullptr && !onFav && !known);
    mniRemoveFromFav->setVisible(onFav);
    mniMove->menuAction()->setVisible(onFav);
}

void TInsertTag::moveFavorite(int move)
{
    if (popupLabel_ != nullptr &&
        MoveFavoriteTag(Config().favTags, popupLabel_->TagText, static_cast<TFavMove>(move)))
        RefreshFavorites();
}

bool TInsertTag::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel) {
        // One notch (120) moves 12 pixels at 96 dpi, a gentler step than the scroll area's own.
        for (TTab& tab : tabs_)
            if (watched == tab.scroll->viewport()) {
                QScrollBar* bar = tab.scroll->verticalScrollBar();
                const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
                // A positive delta scrolls up. With the bar at 5 and no scaling, a notch of 120
                // gives 5 - 12 = -7, which is clamped to 0.
                bar->setValue(std::clamp(bar->value() - TAppGuiHelper::ScaleToScreen(delta / 10),
                                         0, bar->maximum()));
                // Consumes the event; otherwise the scroll area would add its own step to this
                // one.
                return true;
            }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace nmw
