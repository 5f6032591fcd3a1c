#include "ui/gui_helper.h"

#include <cmath>
#include <cstdio>

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QUrl>

#include "app/app_info.h"
#include "app/config.h"
#include "app/lang.h"
#include "app/platform/qt_text.h"
#include "app/resource_strings.h"
#include "app/value_format.h"
#include "app/web_request.h"

namespace nmw {

namespace {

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

} // namespace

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
    return UiSeams().execDialog(dialog);
}

int TAppGuiHelper::ScaleToScreen(int value, int designDpi)
{
    return static_cast<int>(std::lround(value * screenDpi() / designDpi));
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
    if (valid && canPlace && (p.left != -1 || p.top != -1))
        form.move(p.left, p.top);
    else if (!isMain && form.parentWidget() != nullptr)
        form.move(form.parentWidget()->window()->geometry().center() - form.rect().center());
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

void TAppGuiHelper::ApplyThemeColors()
{
    TThemeColors& c = themeColors();
    bool dark = false;
    if (Config().colormode == "dark")
        dark = true;
    else if (Config().colormode != "light")
        dark = QApplication::palette().color(QPalette::Window).lightness() < 128;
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

void TAppGuiHelper::SetTagButtonGlyph(QToolButton& button)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Theme().IsDarkTheme ? QColor(0xE0, 0xE0, 0xE0) : QColor(0x00, 0x66, 0xCC), 1.6));
    p.drawPolyline(QPolygonF({QPointF(6, 3), QPointF(1.5, 8), QPointF(6, 13)}));
    p.drawPolyline(QPolygonF({QPointF(10, 3), QPointF(14.5, 8), QPointF(10, 13)}));
    p.end();
    button.setIcon(QIcon(pixmap));
    button.setIconSize(QSize(16, 16));
    button.setAutoRaise(true);
    button.setCursor(Qt::PointingHandCursor);
}

void TAppGuiHelper::OpenUserGuide(std::string_view keyword)
{
    if (!keyword.empty())
        OpenWebPage("/user_guide/v4/" + std::string(keyword));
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
