#include "ui/gui_helper.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <QApplication>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QKeySequence>
#include <QShortcut>
#include <QToolButton>
#include <QTreeView>
#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QProxyStyle>
#include <QWheelEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTabBar>
#include <QTextBoundaryFinder>
#include <QUrl>

#include "app/app_info.h"
#include "app/config.h"
#include "app/lang.h"
#include "app/platform/qt_text.h"
#include "app/resource_strings.h"
#include "app/value_format.h"
#include "app/web_request.h"
#include "ui/application_filter.h"
#include "ui/form_translation.h"

namespace nmw {

namespace {

class TKeyboardButton : public QObject
{
public:
    explicit TKeyboardButton(QAbstractButton* button) : QObject(button), button_(button) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != button_)
            return false;
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
            if (!plain || (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter))
                return false;
            if (!key->isAutoRepeat())
                button_->click();
            return true;
        }
        if (event->type() == QEvent::Paint && button_->hasFocus()) {
            // The button paints itself first (event() straight away, past this filter), then
            // the frame goes on top, in the text colour: these buttons sit on coloured bars
            // where the style's highlight colour hardly shows.
            static_cast<QObject*>(button_)->event(event);
            QPainter painter(button_);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(button_->palette().color(QPalette::WindowText), 1));
            painter.drawRoundedRect(QRectF(button_->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
            return true;
        }
        return false;
    }

private:
    QAbstractButton* button_;
};

QMessageBox::StandardButton showRealMessageBox(QWidget* parent, TMessageKind kind,
                                               const QString& title, const QString& text,
                                               QMessageBox::StandardButtons buttons)
{
    QMessageBox::Icon icon = QMessageBox::Information;
    if (kind == TMessageKind::Error)
        icon = QMessageBox::Critical;
    else if (kind == TMessageKind::Confirmation)
        icon = QMessageBox::Question;
    QMessageBox box(icon, title, text, buttons, parent);
    // Messages quote file names and user texts.
    box.setTextFormat(Qt::PlainText);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

TThemeColors& themeColors()
{
    static TThemeColors colors;
    return colors;
}

QString appTitle()
{
    return toQString(kAppTitle);
}

// The primary screen's logical dots per inch; 96 without a screen.
double screenDpi()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->logicalDotsPerInch() : 96.0;
}

constexpr const char* kHelpKeywordProperty = "nmwHelpKeyword";

// The desktop's preferred colour scheme from the freedesktop settings portal: 1 dark, 2 light,
// 0 no preference (also when there is no session bus or no portal answers in time).
int portalColorScheme()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return 0;
    QDBusInterface portal(QStringLiteral("org.freedesktop.portal.Desktop"),
                          QStringLiteral("/org/freedesktop/portal/desktop"),
                          QStringLiteral("org.freedesktop.portal.Settings"), bus);
    if (!portal.isValid())
        return 0;
    portal.setTimeout(500);
    const QDBusReply<QVariant> reply =
        portal.call(QStringLiteral("Read"), QStringLiteral("org.freedesktop.appearance"),
                    QStringLiteral("color-scheme"));
    if (!reply.isValid())
        return 0;
    // The value comes wrapped in one or two variants.
    QVariant value = reply.value();
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value.toInt();
}

QPalette darkPalette()
{
    const QColor window(0x35, 0x35, 0x35);
    const QColor base(0x25, 0x25, 0x25);
    const QColor text(0xEE, 0xEE, 0xEE);
    const QColor disabled(0x80, 0x80, 0x80);
    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor(0x2E, 0x2E, 0x2E));
    p.setColor(QPalette::ToolTipBase, window);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(0x9A, 0x9A, 0x9A));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, QColor(0xFF, 0x55, 0x55));
    p.setColor(QPalette::Light, QColor(0x50, 0x50, 0x50));
    p.setColor(QPalette::Midlight, QColor(0x45, 0x45, 0x45));
    p.setColor(QPalette::Mid, QColor(0x2A, 0x2A, 0x2A));
    p.setColor(QPalette::Dark, QColor(0x20, 0x20, 0x20));
    p.setColor(QPalette::Shadow, QColor(0x10, 0x10, 0x10));
    p.setColor(QPalette::Link, QColor(0x6C, 0xB4, 0xFF));
    p.setColor(QPalette::LinkVisited, QColor(0xB0, 0x90, 0xFF));
    p.setColor(QPalette::Highlight, QColor(0x2A, 0x82, 0xDA));
    p.setColor(QPalette::HighlightedText, Qt::white);
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText})
        p.setColor(QPalette::Disabled, role, disabled);
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0x50, 0x50, 0x50));
    return p;
}

// Check boxes and radio buttons with a frame one sees on a dark page: the styles draw it in a
// shade of the window colour, dark grey on dark grey.
class TCheckFrameStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        const bool check =
            element == PE_IndicatorCheckBox || element == PE_IndicatorItemViewItemCheck;
        const bool radio = element == PE_IndicatorRadioButton;
        if ((!check && !radio) || !TAppGuiHelper::Theme().IsDarkTheme)
            return;
        const QRect box = option->rect;
        const int side = std::min(box.width(), box.height());
        QRectF frame(0, 0, side, side);
        frame.moveCenter(QRectF(box).center());
        painter->save();
        painter->setBrush(Qt::NoBrush);
        const bool enabled = (option->state & State_Enabled) != 0;
        painter->setPen(QPen(enabled ? QColor(0xA8, 0xA8, 0xA8) : QColor(0x70, 0x70, 0x70), 1));
        if (radio) {
            // Round, so smoothed; inside the disc the style drew, around its dot.
            painter->setRenderHint(QPainter::Antialiasing, true);
            painter->drawEllipse(frame.adjusted(1, 1, -1, -1));
        } else {
            painter->setRenderHint(QPainter::Antialiasing, false);
            painter->drawRect(frame.adjusted(0.5, 0.5, -1.5, -1.5));
        }
        painter->restore();
    }
};

// The style's palette before the program changed it, to go back to for "light".
QPalette& desktopPalette()
{
    static QPalette palette = QApplication::palette();
    return palette;
}

// Qt's tip window, while it is shown (one at a time, reused for the next tip while shown).
QLabel* shownTipLabel()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->inherits("QTipLabel"))
            return static_cast<QLabel*>(top);
    return nullptr;
}

// Marks a tip window whose text was wrapped here: the text it shows then is this one.
constexpr const char* kWrappedTip = "nmwWrappedTip";

// The tip window draws its text as written: no markup, and lines end only where the text ends
// them, or where a line wider than the screen must wrap. Qt takes a text that starts like an
// element for markup and then wraps it at a guessed width, so that a short title such as
// "1: New Name: <Img Year>_<Name>" broke at its space; and its own wrapping keeps a word wider
// than the screen whole (a long file name), cut at the screen's edge.
void showTipAsWritten(QLabel& tip)
{
    const bool wrappedHere =
        tip.property(kWrappedTip).isValid() && tip.property(kWrappedTip).toString() == tip.text();
    if (tip.textFormat() == Qt::PlainText && !tip.wordWrap() && wrappedHere)
        return;
    tip.setTextFormat(Qt::PlainText);
    tip.setWordWrap(false);
    QSize size = tip.sizeHint();
    const QScreen* screen =
        tip.screen() != nullptr ? tip.screen() : QGuiApplication::primaryScreen();
    const QRect area = screen != nullptr ? screen->availableGeometry() : QRect();
    // Qt gives its tip one pixel more than the text needs, as here.
    const int widest = area.width() - 1;
    if (area.isValid() && size.width() > widest) {
        // The tip's frame and margins take their share of the screen's width; a wrapped text
        // measured a pixel wider than its lines (kerning across a line end) takes another round.
        const QString text = tip.text();
        const int frame = size.width() - tip.fontMetrics().size(0, text).width();
        int budget = widest - frame;
        for (int round = 0; round < 4 && size.width() > widest && budget > 0; ++round) {
            tip.setText(WrapTipText(text, tip.fontMetrics(), budget));
            size = tip.sizeHint();
            budget -= std::max(1, size.width() - widest);
        }
    }
    tip.setProperty(kWrappedTip, tip.text());
    QRect placed(tip.pos(), size + QSize(1, 0));
    if (area.isValid()) {
        if (placed.right() > area.right())
            placed.moveRight(area.right());
        if (placed.left() < area.left())
            placed.moveLeft(area.left());
        if (placed.bottom() > area.bottom())
            placed.moveBottom(area.bottom());
    }
    tip.setGeometry(placed);
}

class TPlainTextGuard : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Polish) {
            // A label is polished before it is first drawn or measured for a layout.
            if (auto* label = qobject_cast<QLabel*>(watched);
                label != nullptr && label->textFormat() == Qt::AutoText)
                label->setTextFormat(Qt::PlainText);
            // A tool button that shows no caption is named by its tip: Qt's own (the scroll
            // arrows of a row of tabs) carry their name only for screen readers.
            if (auto* button = qobject_cast<QToolButton*>(watched);
                button != nullptr && button->text().isEmpty() && button->toolTip().isEmpty() &&
                !button->accessibleName().isEmpty())
                button->setToolTip(button->accessibleName());
        } else if (event->type() == QEvent::Show && watched->inherits("QTipLabel")) {
            showTipAsWritten(*static_cast<QLabel*>(watched));
        } else if (event->type() == QEvent::ToolTip && !routing_) {
            // Every tip, whoever shows it (a widget, a cell of a list, a tab, a header), goes
            // through here: the event takes its usual way, and the tip window it opened is
            // then made to show the text as written.
            {
                TFlagScope routing(routing_);
                QCoreApplication::sendEvent(watched, event);
            }
            if (QLabel* tip = shownTipLabel())
                showTipAsWritten(*tip);
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool routing_ = false;
};

// A control that holds a setting the wheel would turn: drop-down lists, number fields, sliders
// and tab rows (a scroll bar is what the wheel is for).
bool turnsWithTheWheel(const QObject* object)
{
    return qobject_cast<const QComboBox*>(object) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(object) != nullptr ||
           qobject_cast<const QTabBar*>(object) != nullptr ||
           (qobject_cast<const QAbstractSlider*>(object) != nullptr &&
            qobject_cast<const QScrollBar*>(object) == nullptr);
}

class TWheelGuard : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!turnsWithTheWheel(watched))
            return QObject::eventFilter(watched, event);
        auto* control = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::Polish) {
            // Qt gives a wheel-focus control the focus before the wheel event reaches it (and
            // this filter), which would let the wheel turn it after all.
            if ((control->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus)
                control->setFocusPolicy(Qt::StrongFocus);
        } else if (event->type() == QEvent::Wheel && !control->hasFocus()) {
            passToHolders(*control, *static_cast<QWheelEvent*>(event));
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // The wheel goes up the parents, as Qt passes on a wheel event a widget ignores, until one
    // takes it: the scroll area (or the groups row) that holds the control.
    static void passToHolders(QWidget& control, QWheelEvent& wheel)
    {
        wheel.accept();
        QPointF at = wheel.position();
        for (QWidget* w = &control; !w->isWindow() && !w->testAttribute(Qt::WA_NoMousePropagation);) {
            at = w->mapToParent(at);
            w = w->parentWidget();
            QWheelEvent passed(at, wheel.globalPosition(), wheel.pixelDelta(), wheel.angleDelta(),
                               wheel.buttons(), wheel.modifiers(), wheel.phase(), wheel.inverted(),
                               wheel.source(), wheel.pointingDevice());
            passed.setTimestamp(wheel.timestamp());
            QApplication::sendEvent(w, &passed);
            if (passed.isAccepted())
                return;
        }
    }
};

class TDialogPlacer : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The show event comes after Qt placed the dialog itself and before the window system
        // maps it: the dialog appears where it is put here.
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return QObject::eventFilter(watched, event);
        auto* dialog = static_cast<QWidget*>(watched);
        const Qt::WindowType type = dialog->windowType();
        QWidget* parent = dialog->parentWidget();
        if (!dialog->isWindow() || parent == nullptr || (type != Qt::Dialog && type != Qt::Sheet))
            return QObject::eventFilter(watched, event);
        QWidget* owner = parent->window();
        const QScreen* screen = owner->screen() != nullptr ? owner->screen()
                                                           : QGuiApplication::primaryScreen();
        if (screen == nullptr)
            return QObject::eventFilter(watched, event);
        // The window frame counts once the window system has told it (after a first showing).
        const QRect outer = dialog->frameGeometry();
        const QRect inner = dialog->geometry();
        const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(),
                             outer.right() - inner.right(), outer.bottom() - inner.bottom());
        const QRect placed = DialogPlacement(outer.size(), owner->frameGeometry(),
                                             screen->availableGeometry());
        if (placed.size() != outer.size())
            dialog->resize(placed.size().shrunkBy(frame));
        dialog->move(placed.topLeft());
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

QRect DialogPlacement(const QSize& size, const QRect& parentWindow, const QRect& available)
{
    QRect r(QPoint(0, 0), size.boundedTo(available.size()));
    r.moveCenter(parentWindow.center());
    // Inside the screen: pushed back from the right and bottom edges first, so that the title
    // bar stays in sight when the dialog is taller than the room left.
    if (r.right() > available.right())
        r.moveRight(available.right());
    if (r.bottom() > available.bottom())
        r.moveBottom(available.bottom());
    if (r.left() < available.left())
        r.moveLeft(available.left());
    if (r.top() < available.top())
        r.moveTop(available.top());
    return r;
}

void InstallDialogPlacement()
{
    InstallApplicationFilter<TDialogPlacer>();
}

void InstallPlainTextGuard()
{
    InstallApplicationFilter<TPlainTextGuard>();
}

void InstallWheelGuard()
{
    InstallApplicationFilter<TWheelGuard>();
}

TUiSeams& UiSeams()
{
    static TUiSeams seams{showRealMessageBox, [](QDialog& dialog) { return dialog.exec(); }};
    return seams;
}

void ShowErrorMessage(QWidget* parent, const QString& text)
{
    UiSeams().messageBox(parent, TMessageKind::Error,
                         toQString(ResourceString("lang.msgtitle_error")), text, QMessageBox::Ok);
}

void ShowInfoMessage(QWidget* parent, const QString& text)
{
    UiSeams().messageBox(parent, TMessageKind::Information, appTitle(), text, QMessageBox::Ok);
}

bool AskYesNo(QWidget* parent, const QString& text)
{
    return UiSeams().messageBox(parent, TMessageKind::Confirmation, appTitle(), text,
                                QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

int ExecDialog(QDialog& dialog)
{
    // Tests answer dialogs without showing them; their captions are translated all the same.
    if (!FormName(dialog).isEmpty())
        TranslateForm(dialog);
    return UiSeams().execDialog(dialog);
}

int TAppGuiHelper::ScaleToScreen(int value, int designDpi)
{
    return static_cast<int>(std::lround(value * screenDpi() / designDpi));
}

int TAppGuiHelper::ScaleFromScreen(int pixels)
{
    return pixels * 96 / std::max(1, ScaleToScreen(96));
}

void TAppGuiHelper::RestoreFormPlacement(QWidget& form)
{
    TWindowSize& p = Config().GetWindowSize(fromQString(form.objectName()));
    if (p.monitors < 1)
        p.monitors = 1;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect desktop = screen != nullptr ? screen->virtualGeometry() : QRect(0, 0, 1920, 1080);
    const bool isMain = form.parentWidget() == nullptr;
    const bool valid = p.left >= std::max(desktop.left(), -32668) &&
                       p.top >= std::max(desktop.top(), -32668) &&
                       p.left <= std::min(desktop.width() - 150, 32667) &&
                       p.top <= std::min(desktop.height() - 150, 32667) &&
                       p.monitors == static_cast<int>(QGuiApplication::screens().size());
    // Wayland lets no program place its windows; only the size is applied there.
    const bool canPlace = QGuiApplication::platformName() != QStringLiteral("wayland");
    if (isMain && valid && canPlace && (p.left != -1 || p.top != -1))
        form.move(p.left, p.top);
    const bool sizeable = form.minimumSize() != form.maximumSize();
    if (sizeable && p.width > 99 && p.height > 99)
        form.resize(ScaleToScreen(p.width), ScaleToScreen(p.height));
    if (sizeable && p.maximized)
        form.setWindowState(form.windowState() | Qt::WindowMaximized);
}

void TAppGuiHelper::SaveFormPlacement(const QWidget& form)
{
    TWindowSize& p = Config().GetWindowSize(fromQString(form.objectName()));
    const bool sizeable = form.minimumSize() != form.maximumSize();
    p.maximized = sizeable && form.isMaximized();
    if (!p.maximized) {
        const double dpi = screenDpi();
        p.width = sizeable ? static_cast<int>(std::lround(form.width() * 96.0 / dpi)) : -1;
        p.height = sizeable ? static_cast<int>(std::lround(form.height() * 96.0 / dpi)) : -1;
        p.left = form.x();
        p.top = form.y();
    }
    p.monitors = static_cast<int>(QGuiApplication::screens().size());
}

void TAppGuiHelper::AdjustButtonSizes(QWidget& /*form*/)
{
    // Buttons keep the size their layout gives them.
}

void TAppGuiHelper::PlaceDialogButtons(QPushButton* a, QPushButton* b)
{
    if (a == nullptr)
        return;
    const int margin = ScaleToScreen(10);
    QWidget* container = a->parentWidget();
    if (container == nullptr)
        return;
    if (b != nullptr) {
        b->move(container->contentsRect().width() - b->width() - margin, b->y());
        a->move(b->x() - a->width() - margin, a->y());
    } else {
        a->move(container->contentsRect().width() - a->width() - margin, a->y());
    }
}

void TAppGuiHelper::PlaceDialogButton(QPushButton* button)
{
    PlaceDialogButtons(button, nullptr);
}

void TAppGuiHelper::FillEncodingCombo(QComboBox& combo, const std::string& current)
{
    combo.clear();
    for (const char* name : {"UTF-8", "UTF-16LE", "US-ASCII"})
        combo.addItem(QString::fromLatin1(name), QString::fromLatin1(name));
    const int index = combo.findData(toQString(current));
    combo.setCurrentIndex(index >= 0 ? index : 0);
}

std::string TAppGuiHelper::GetListViewColumnWidths(const QTreeView& list)
{
    const double dpi = screenDpi();
    std::string text;
    const int count = list.header()->count();
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            text += ',';
        text += std::to_string(static_cast<int>(std::lround(list.columnWidth(i) * 96.0 / dpi)));
    }
    return text;
}

void TAppGuiHelper::ApplyListViewColumnWidths(QTreeView& list, std::string_view widths)
{
    const QStringList values = toQString(std::string(widths)).split(QLatin1Char(','));
    if (values.size() != list.header()->count())
        return;
    for (int i = 0; i < values.size(); ++i) {
        bool ok = false;
        const int design = values[i].trimmed().toInt(&ok);
        const int width = ScaleToScreen(design);
        if (ok && design > 0 && width < list.width())
            list.setColumnWidth(i, width);
    }
}

void TAppGuiHelper::SetupIconTheme()
{
    constexpr const char* kShippedTheme = "Adwaita";
    // Without a desktop (the offscreen tests, a bare window manager) Qt searches only its own
    // resources: the freedesktop folders are added, as the desktop's platform theme would.
    QStringList paths = QIcon::themeSearchPaths();
    const QString home = QDir::homePath();
    QStringList candidates{home + QStringLiteral("/.icons")};
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME", home + QStringLiteral("/.local/share"));
    candidates << dataHome + QStringLiteral("/icons");
    const QString dataDirs =
        qEnvironmentVariable("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"));
    for (const QString& dir : dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        candidates << dir + QStringLiteral("/icons");
    for (const QString& dir : candidates)
        if (!paths.contains(dir) && QDir(dir).exists())
            paths << dir;
    QIcon::setThemeSearchPaths(paths);
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QStringLiteral("hicolor"))
        QIcon::setThemeName(QString::fromLatin1(kShippedTheme));
    QIcon::setFallbackThemeName(QString::fromLatin1(kShippedTheme));
}

void TAppGuiHelper::SetButtonGlyph(QAbstractButton& button, const char* iconName)
{
    const QIcon icon = QIcon::fromTheme(QString::fromLatin1(iconName));
    if (icon.isNull())
        return;
    button.setIcon(icon);
    const int size = ScaleToScreen(16);
    button.setIconSize(QSize(size, size));
    if (auto* tool = qobject_cast<QToolButton*>(&button))
        tool->setToolButtonStyle(tool->text().isEmpty() ? Qt::ToolButtonIconOnly
                                                        : Qt::ToolButtonTextBesideIcon);
}

void TAppGuiHelper::OpenUserGuide(std::string_view page)
{
    OpenWebPage("/user_guide/v4/" + std::string(page));
}

void TAppGuiHelper::SetHelpKeyword(QWidget& widget, const char* keyword)
{
    widget.setProperty(kHelpKeywordProperty, QString::fromLatin1(keyword));
}

QString TAppGuiHelper::HelpKeyword(const QWidget& form, const QWidget* control)
{
    for (const QWidget* w = control; w != nullptr; w = w->parentWidget()) {
        const QString keyword = w->property(kHelpKeywordProperty).toString();
        if (!keyword.isEmpty() || w == &form)
            return keyword;
    }
    return form.property(kHelpKeywordProperty).toString();
}

void TAppGuiHelper::ShowContextHelp(QWidget& form, QWidget* control)
{
    if (control == nullptr)
        return;
    OpenUserGuide(fromQString(HelpKeyword(form, control)));
}

void TAppGuiHelper::InstallContextHelp(QWidget& form)
{
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), &form);
    help->setContext(Qt::WindowShortcut);
    QObject::connect(help, &QShortcut::activated, &form, [&form] {
        QWidget* focused = QApplication::focusWidget();
        ShowContextHelp(form, focused != nullptr && form.isAncestorOf(focused) ? focused : &form);
    });
}

void TAppGuiHelper::AddOkCancelRow(QDialog& dialog, QBoxLayout& layout, QPushButton*& ok,
                                   QPushButton*& cancel)
{
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    ok = new QPushButton(QStringLiteral("OK"), &dialog);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    row->addWidget(ok);
    row->addWidget(cancel);
    layout.addLayout(row);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
}

void TAppGuiHelper::FillBatchModeCombo(QComboBox& combo)
{
    const QVariant selected = combo.currentData();
    combo.clear();
    for (TBatchMode mode : {TBatchMode::rename, TBatchMode::move, TBatchMode::copy})
        combo.addItem(toQString(BatchModeCaption(mode)), static_cast<int>(mode));
    const int index = selected.isValid() ? combo.findData(selected) : -1;
    combo.setCurrentIndex(index >= 0 ? index : 0);
}

void TAppGuiHelper::FillApplyToCombo(QComboBox& combo)
{
    if (combo.count() > 0)
        return;
    for (const char* name : {"lang.txtname", "lang.txtextension", "lang.txtnameandextension"})
        combo.addItem(toQString(ResourceString(name)));
    combo.setCurrentIndex(0);
}

bool TAppGuiHelper::WantsDarkMode()
{
    if (Config().colormode == "dark")
        return true;
    if (Config().colormode == "light")
        return false;
    if (const int scheme = portalColorScheme(); scheme != 0)
        return scheme == 1;
    return desktopPalette().color(QPalette::Window).lightness() < 128;
}

void TAppGuiHelper::ApplyColorMode()
{
    (void)desktopPalette();
    const bool dark = WantsDarkMode();
    const bool desktopDark = desktopPalette().color(QPalette::Window).lightness() < 128;
    // The desktop's own palette is kept whenever it already has the wanted lightness; otherwise
    // the Fusion style, which follows a palette faithfully, takes a dark or its light one.
    if (dark == desktopDark) {
        QApplication::setPalette(desktopPalette());
    } else {
        QApplication::setStyle(QStringLiteral("Fusion"));
        QApplication::setPalette(dark ? darkPalette() : QApplication::style()->standardPalette());
    }
    ApplyThemeColors();
    if (dark && dynamic_cast<TCheckFrameStyle*>(QApplication::style()) == nullptr) {
        // A new style brings its own palette along: the chosen one stays.
        const QPalette palette = QApplication::palette();
        QApplication::setStyle(new TCheckFrameStyle(QApplication::style()->name()));
        QApplication::setPalette(palette);
    }
}

void TAppGuiHelper::ApplyThemeColors()
{
    TThemeColors& c = themeColors();
    const bool dark = QApplication::palette().color(QPalette::Window).lightness() < 128;
    c.IsDarkTheme = dark;
    c.PanelDividerColor = dark ? QColor(0x4D, 0x47, 0x49) : QColor(0xAD, 0xA7, 0xA9);
    c.PanelTitleColor = dark ? QColor(0xEE, 0xF1, 0xF1) : QColor(0xFE, 0xFE, 0xFE);
    c.ErrorTextColor = dark ? QColor(0xFF, 0x34, 0x44) : QColor(0xFF, 0x1B, 0x25);
    c.NoteTextColor = dark ? QColor(0x60, 0xD0, 0xFF) : QColor(0x00, 0x00, 0xFF);
    c.WarningTextColor = QColor(0xFF, 0x80, 0x00);
    c.UnchangedTextColor = QColor(0x80, 0x80, 0x80);
    c.DefaultTextColor = QColor();
}

const TThemeColors& TAppGuiHelper::Theme()
{
    return themeColors();
}

std::string TAppGuiHelper::WebPageUrl(std::string_view path, const std::string* content)
{
    std::string p(path);
    if (p.empty() || p.front() != '/')
        p.insert(0, "/");
    if (!TLang::IsEnglish())
        p = "/lang/" + TLang::CurrentLanguage() + p;
    if (p.find('?') == std::string::npos) {
        char version[16];
        std::snprintf(version, sizeof version, "%u.%02u", kAppVersion / 1000000,
                      kAppVersion / 10000 % 100);
        p += "?utm_source=app-win&utm_medium=software&utm_campaign=nmwr_";
        p += version;
    }
    if (content != nullptr)
        p += "&utm_content=" + UrlPercentEncode(*content);
    return ProductWebsiteAddress(Config().mainWebsite) + p;
}

void TAppGuiHelper::OpenWebPage(std::string_view path, const std::string* content)
{
    QDesktopServices::openUrl(QUrl(toQString(WebPageUrl(path, content))));
}

void TAppGuiHelper::OpenLocalPath(const std::string& path)
{
    if (!path.empty())
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFile::decodeName(path.c_str())));
}

QIcon TAppGuiHelper::TagGlyph()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Theme().IsDarkTheme ? QColor(0xE0, 0xE0, 0xE0) : QColor(0x00, 0x66, 0xCC), 1.6));
    p.drawPolyline(QPolygonF({QPointF(6, 3), QPointF(1.5, 8), QPointF(6, 13)}));
    p.drawPolyline(QPolygonF({QPointF(10, 3), QPointF(14.5, 8), QPointF(10, 13)}));
    p.end();
    return QIcon(pixmap);
}

void TAppGuiHelper::SetTagButtonGlyph(QToolButton& button)
{
    button.setIcon(TagGlyph());
    button.setIconSize(QSize(16, 16));
    // The glyph is all the button shows: a caption-only style (which a maker of captioned
    // buttons may have set) would draw nothing at all.
    button.setToolButtonStyle(Qt::ToolButtonIconOnly);
    if (button.toolTip().isEmpty())
        button.setToolTip(QStringLiteral("Insert tag"));
    button.setAutoRaise(true);
    button.setCursor(Qt::PointingHandCursor);
    KeyboardButton(button);
}

void TAppGuiHelper::KeyboardButton(QAbstractButton& button)
{
    // One filter per button (a second would click twice), owned by it.
    static constexpr const char* kInstalled = "nmwKeyboardButton";
    if (button.property(kInstalled).toBool())
        return;
    button.setProperty(kInstalled, true);
    button.installEventFilter(new TKeyboardButton(&button));
}

QString WrapTipText(const QString& text, const QFontMetrics& metrics, int width)
{
    QStringList wrapped;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        // Cut between characters as a person reads them (a letter with its accents, a pair of
        // surrogates), never inside one.
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, line);
        qsizetype start = 0;
        qsizetype fitsTo = 0;
        qsizetype afterBlank = -1;
        // The width from Start to FitsTo, summed a character at a time: measuring the growing
        // piece whole at each character would take time square in the line's length (a long
        // error text). Kerning may make the sum a pixel off; the caller measures what it gets.
        int fitsWidth = 0;
        for (qsizetype next = finder.toNextBoundary(); next > 0; next = finder.toNextBoundary()) {
            const int advance = metrics.horizontalAdvance(line.mid(fitsTo, next - fitsTo));
            while (fitsTo > start && fitsWidth + advance > width) {
                const qsizetype cut = afterBlank > start ? afterBlank : fitsTo;
                wrapped << line.mid(start, cut - start);
                start = cut;
                fitsWidth = metrics.horizontalAdvance(line.mid(start, fitsTo - start));
            }
            fitsWidth += advance;
            fitsTo = next;
            if (line.at(next - 1).isSpace())
                afterBlank = next;
        }
        wrapped << line.mid(start);
    }
    return wrapped.join(QLatin1Char('\n'));
}

QString FormatResource(std::string_view name, std::initializer_list<QString> args)
{
    QString text = toQString(ResourceString(name));
    qsizetype from = 0;
    for (const QString& arg : args) {
        const qsizetype d = text.indexOf(QStringLiteral("%d"), from);
        const qsizetype s = text.indexOf(QStringLiteral("%s"), from);
        const qsizetype at = d < 0 ? s : (s < 0 ? d : std::min(d, s));
        if (at < 0)
            break;
        text.replace(at, 2, arg);
        from = at + arg.size();
    }
    return text;
}

} // namespace nmw
