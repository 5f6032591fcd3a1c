/*
 * Draws the title bar of a method and creates the editor frame that belongs to it. The setters of
 * TMethodHeaderFrame store the state; UpdateTitle turns it into the title text, tool tip and
 * visible check button, and requests a repaint. The two panels have no classes of their own: the
 * header filters their events and paints them itself. Clicks leave as signals, except that the
 * active flag is written straight into the method before changed() is emitted. The header deletes
 * neither Method nor Frame.
 */
#include "ui/frames/method_frame.h"

#include <array>
#include <stdexcept>

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

#include "app/config.h"
#include "app/platform/qt_text.h"
#include "methods/batch_method.h"
#include "methods/method_index.h"
#include "ui/gui_helper.h"

namespace nmw {

namespace {

// headerColours fills this by position, so the order of the fields has to match its lists: fill,
// text, lines.
struct TPaintColours
{
    QColor fill;
    QColor text;
    QColor lines;
};

TPaintColours headerColours(bool active)
{
    const bool dark = TAppGuiHelper::Theme().IsDarkTheme;
    if (!active)
        return dark ? TPaintColours{QColor(0x78, 0x70, 0x6D), QColor(0x95, 0x95, 0x95),
                                    QColor(0x58, 0x50, 0x4D)}
                    : TPaintColours{QColor(0xC5, 0xC5, 0xC5), QColor(0x75, 0x75, 0x75),
                                    QColor(0xDD, 0xDD, 0xDD)};
    return dark ? TPaintColours{QColor(0x41, 0x58, 0x73), QColor(0xEE, 0xEF, 0xEF),
                                QColor(0x21, 0x38, 0x53)}
                : TPaintColours{QColor(0x7E, 0xAF, 0xE8), QColor(0x0B, 0x22, 0x42),
                                QColor(0xCB, 0xEC, 0xFF)};
}

enum class TGlyph { Delete, Checked, Unchecked };

// Small drawn images, so the header needs no image files and looks the same in every theme.
QIcon glyphIcon(TGlyph glyph)
{
    QPixmap pixmap(20, 20);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1.5));
    p.setBrush(Qt::white);
    switch (glyph) {
    case TGlyph::Delete:
        p.setPen(QPen(QColor(0x90, 0x20, 0x20), 2.2));
        p.drawLine(QPointF(5, 5), QPointF(15, 15));
        p.drawLine(QPointF(15, 5), QPointF(5, 15));
        break;
    case TGlyph::Checked:
        // The box is drawn with the dark pen before the pen turns green for the tick.
        p.drawRoundedRect(QRectF(3, 3, 14, 14), 2, 2);
        p.setPen(QPen(QColor(0x10, 0x70, 0x20), 2.2));
        p.drawLine(QPointF(6, 10), QPointF(9, 13));
        p.drawLine(QPointF(9, 13), QPointF(14, 6));
        break;
    case TGlyph::Unchecked:
        p.drawRoundedRect(QRectF(3, 3, 14, 14), 2, 2);
        break;
    }
    return QIcon(pixmap);
}

// The name and hint are read as Latin-1, so other characters would come out wrong.
QToolButton* imageButton(QWidget* parent, const char* name, TGlyph glyph, const char* hint)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(QString::fromLatin1(hint));
    button->setAutoRaise(true);
    button->setIcon(glyphIcon(glyph));
    button->setIconSize(QSize(16, 16));
    button->setFixedSize(20, 20);
    button->setCursor(Qt::PointingHandCursor);
    TAppGuiHelper::KeyboardButton(*button);
    return button;
}

// The class name a method has in error messages ("TBatchMethodOutputFolder").
std::string methodClassName(const TBatchMethod& method)
{
    // Maps a method id to the spelling used in the class name, "newcase" to "NewCase". Whole ids
    // are compared, so "remove" does not match "removepattern". An id without an entry is appended
    // as it is: "foo" gives "TBatchMethodfoo".
    static const std::array<std::pair<std::string_view, std::string_view>, 15> kNames{{
        {"add", "Add"},
        {"list", "List"},
        {"listreplace", "ListReplace"},
        {"move", "Move"},
        {"newcase", "NewCase"},
        {"newname", "NewName"},
        {"remove", "Remove"},
        {"removepattern", "RemovePattern"},
        {"renumber", "Renumber"},
        {"replace", "Replace"},
        {"swap", "Swap"},
        {"trim", "Trim"},
        {"timestamp", "Timestamp"},
        {"script", "Script"},
        {"outputfolder", "OutputFolder"},
    }};
    const std::string name = method.MethodName();
    for (const auto& [id, suffix] : kNames)
        if (id == name)
            return "TBatchMethod" + std::string(suffix);
    return "TBatchMethod" + name;
}

} // namespace

// A description wins whatever the setting is. Without one, setting 0 adds the summary only if the
// list holds several methods of the kind, where it tells them apart. With index 2, caption "Trim"
// and summary "both", a typeCount of 1 gives "3: Trim" and an empty hint; a typeCount of 2 gives
// "3: Trim: both" and the hint "both".
std::string MethodTitle(int index, const TBatchMethod& method, const std::string& summary,
                        int typeCount, int setting, std::string& hint)
{
    std::string title = std::to_string(index + 1) + ": " + method.Caption();
    hint.clear();
    if (!method.Description.empty()) {
        title += ": " + method.Description;
        hint = method.Description;
        return title;
    }
    if (setting == 2)
        return title;
    const std::string s = typeCount > 1 || setting == 1 ? summary : std::string();
    if (!s.empty()) {
        title += ": " + s;
        hint = s;
    }
    return title;
}

TMethodHeaderFrame::TMethodHeaderFrame(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TMethodHeaderFrame"));
    // The bottom margin of 1 leaves 23 pixels for the panels. Buttons 20 high at y = 2 cover rows
    // 2 to 21, clear of the border lines in rows 0 and 22.
    setFixedHeight(24);
    pnlClient = new QWidget(this);
    pnlClient->setObjectName(QStringLiteral("pnlClient"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 1);
    outer->addWidget(pnlClient);
    auto* layout = new QHBoxLayout(pnlClient);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    pnlTitle = new QWidget(pnlClient);
    pnlTitle->setObjectName(QStringLiteral("pnlTitle"));
    pnlTitle->setCursor(Qt::PointingHandCursor);
    pnlTitle->installEventFilter(this);
    pnlButtons = new QWidget(pnlClient);
    pnlButtons->setObjectName(QStringLiteral("pnlButtons"));
    pnlButtons->setFixedWidth(50);
    pnlButtons->installEventFilter(this);
    layout->addWidget(pnlTitle, 1);
    layout->addWidget(pnlButtons);
    btnDelete = imageButton(pnlButtons, "btnDelete", TGlyph::Delete, "Remove method");
    btnChecked = imageButton(pnlButtons, "btnChecked", TGlyph::Checked, "Active");
    btnUnchecked = imageButton(pnlButtons, "btnUnchecked", TGlyph::Unchecked, "Inactive");
    btnDelete->move(26, 2);
    // Both check buttons share one spot; UpdateTitle shows the one that matches the method's
    // state.
    btnChecked->move(3, 2);
    btnUnchecked->move(3, 2);
    connect(btnDelete, &QToolButton::clicked, this, [this] { Q_EMIT deleteRequested(); });
    // The image shows the present state and a click asks for the opposite one, so the checked
    // button switches the method off.
    connect(btnChecked, &QToolButton::clicked, this, [this] { setActive(false); });
    connect(btnUnchecked, &QToolButton::clicked, this, [this] { setActive(true); });
}

void TMethodHeaderFrame::SetMethod(TBatchMethod* method)
{
    Method = method;
    UpdateTitle();
}

void TMethodHeaderFrame::SetIndex(int index)
{
    Index = index;
    UpdateTitle();
}

// The +/- sign is painted separately and is not part of Title, so a repaint is enough.
void TMethodHeaderFrame::SetExpanded(bool expanded)
{
    Expanded = expanded;
    pnlTitle->update();
}

bool TMethodHeaderFrame::TitleItalic() const
{
    return Method != nullptr && Method->Condition.Active();
}

void TMethodHeaderFrame::setActive(bool active)
{
    if (Method == nullptr)
        return;
    // The two images stand for one check box: the focus goes with the one that shows.
    const bool hadFocus = btnChecked->hasFocus() || btnUnchecked->hasFocus();
    // The focus was read before this point because UpdateTitle hides the button just pressed, and
    // a widget that is hidden loses its focus. Reading it afterwards would leave keyboard users
    // without a focused check box.
    Method->Active = active;
    UpdateTitle();
    if (hadFocus)
        (active ? btnChecked : btnUnchecked)->setFocus(Qt::TabFocusReason);
    Q_EMIT changed();
}

// Frame is a plain field without a setter, so call this after assigning it or after a change to
// the method's settings; until then the title lacks the current summary. Without a frame the
// summary is empty and the count 0.
void TMethodHeaderFrame::UpdateTitle()
{
    if (Method == nullptr)
        return;
    btnChecked->setVisible(Method->Active);
    btnUnchecked->setVisible(!Method->Active);
    std::string hint;
    const std::string summary = Frame != nullptr ? Frame->SummaryText() : std::string();
    const int count = Frame != nullptr ? Frame->GetTypeCount() : 0;
    Title = MethodTitle(Index, *Method, summary, count,
                        static_cast<int>(Config().mainMethoddescription), hint);
    pnlTitle->setToolTip(toQString(hint));
    pnlTitle->update();
    pnlButtons->update();
}

bool TMethodHeaderFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == pnlTitle && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        Q_EMIT selectRequested();
        return true;
    }
    // Qt allows painting on a widget from a filter while its paint event is being delivered, so
    // paintTitle and paintButtons must be called only from here. Returning true skips the panel's
    // own painting; the buttons are child widgets and still draw on top.
    if (event->type() == QEvent::Paint) {
        if (watched == pnlTitle)
            paintTitle();
        else if (watched == pnlButtons)
            paintButtons();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Paints with the inactive colours while no method is set. The lines cover the left, top and
// bottom edges; paintButtons adds the right edge, so both panels look like one frame.
void TMethodHeaderFrame::paintTitle()
{
    QPainter p(pnlTitle);
    const TPaintColours c = headerColours(Method != nullptr && Method->Active);
    p.fillRect(pnlTitle->rect(), c.fill);
    QFont font = p.font();
    font.setItalic(TitleItalic());
    p.setFont(font);
    p.setPen(c.text);
    const int h = pnlTitle->height();
    // The first 18 units are kept free for the +/- sign. The text is shortened with metrics taken
    // after the italic font is set, so the width fits the font that is drawn.
    const QRect textRect(TAppGuiHelper::ScaleToScreen(18), 0,
                         pnlTitle->width() - TAppGuiHelper::ScaleToScreen(18), h);
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
               p.fontMetrics().elidedText(toQString(Title), Qt::ElideRight, textRect.width()));
    p.drawText(QRect(TAppGuiHelper::ScaleToScreen(Expanded ? 7 : 6), 0, 12, h),
               Qt::AlignVCenter | Qt::AlignLeft,
               Expanded ? QStringLiteral("-") : QStringLiteral("+"));
    p.setPen(c.lines);
    p.drawLine(0, 0, 0, h - 1);
    p.drawLine(0, 0, pnlTitle->width(), 0);
    p.drawLine(0, h - 1, pnlTitle->width(), h - 1);
}

void TMethodHeaderFrame::paintButtons()
{
    QPainter p(pnlButtons);
    const TPaintColours c = headerColours(Method != nullptr && Method->Active);
    p.fillRect(pnlButtons->rect(), c.fill);
    p.setPen(c.lines);
    const int w = pnlButtons->width();
    const int h = pnlButtons->height();
    p.drawLine(0, 0, w, 0);
    p.drawLine(w - 1, 0, w - 1, h - 1);
    p.drawLine(0, h - 1, w, h - 1);
}

TMethodFrame* CreateMethodFrameOfKind(TBatchMethod& method, QWidget* parent);

// Turns a null result into an exception, so a caller gets a frame or a throw and need not test for
// null.
TMethodFrame* CreateMethodFrame(TBatchMethod& method, QWidget* parent)
{
    if (TMethodFrame* frame = CreateMethodFrameOfKind(method, parent))
        return frame;
    throw std::runtime_error("Unknown batch method: " + methodClassName(method));
}

} // namespace nmw
