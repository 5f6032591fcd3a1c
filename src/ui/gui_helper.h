#pragma once

// What every window of the program shares: placement of forms, dialog buttons, the common combo
// boxes, the status colours of the current theme, web pages, and the one way to ask the user
// something (message boxes and modal dialogs), which tests replace so that nothing blocks.

#include <functional>
#include <string>
#include <string_view>

#include <QColor>
#include <QRect>
#include <QMessageBox>

class QAbstractButton;
class QBoxLayout;
class QComboBox;
class QTreeView;
class QDialog;
class QIcon;
class QPushButton;
class QToolButton;
class QWidget;

namespace nmw {

// The colours windows share; filled by TAppGuiHelper::ApplyThemeColors.
struct TThemeColors
{
    bool IsDarkTheme = false;
    QColor PanelDividerColor{0xAD, 0xA7, 0xA9};
    QColor PanelTitleColor{0xFE, 0xFE, 0xFE};
    QColor ErrorTextColor{0xFF, 0x1B, 0x25};
    QColor NoteTextColor{0x00, 0x00, 0xFF};
    QColor WarningTextColor{0xFF, 0x80, 0x00};
    QColor UnchangedTextColor{0x80, 0x80, 0x80};
    // Invalid: the widget's own text colour.
    QColor DefaultTextColor;
};

// Sets a flag for the length of a scope and clears it at its end, also by an exception.
class TFlagScope
{
public:
    explicit TFlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~TFlagScope() { flag_ = false; }
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;
    // Clears the flag before the scope ends.
    void end() { flag_ = false; }

private:
    bool& flag_;
};

// The widget, named: the objectName is what translations, placement and tests find it by.
template <typename T> T* Named(T* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

enum class TMessageKind { Error, Information, Confirmation };

// The user-facing questions and notices go through these two functions. Tests replace them to
// answer (and record) without a nested event loop; the defaults show real windows.
struct TUiSeams
{
    // Returns the button pressed.
    std::function<QMessageBox::StandardButton(QWidget* parent, TMessageKind kind,
                                              const QString& title, const QString& text,
                                              QMessageBox::StandardButtons buttons)>
        messageBox;
    // Shows the dialog modally and returns its result (QDialog::Accepted or Rejected).
    std::function<int(QDialog& dialog)> execDialog;
};

TUiSeams& UiSeams();

// An error box with OK (title "Error").
void ShowErrorMessage(QWidget* parent, const QString& text);
// An information box with OK.
void ShowInfoMessage(QWidget* parent, const QString& text);
// A confirmation with Yes and No; true for Yes.
bool AskYesNo(QWidget* parent, const QString& text);
// The modal showing of a dialog through the seam.
int ExecDialog(QDialog& dialog);

// Every label, tool tip and item view cell shows its text as typed: a tag such as "<Img Year>" or
// a file named "<b>x</b>.txt" is never taken for markup, and a tip breaks its lines only where
// its text does (or where a line is wider than the screen). Labels made to hold links set
// Qt::RichText themselves and keep it. Installed once per application.
void InstallPlainTextGuard();
// text with a line end put in wherever a line would be wider than width pixels in metrics: after
// the last blank that still fits, else between two characters (a name without blanks). Every
// character stays, in order; only line ends are added.
QString WrapTipText(const QString& text, const QFontMetrics& metrics, int width);
// The wheel never turns a setting it only passes over: a drop-down list, number field, slider or
// tab row without the focus hands the wheel to what holds it (the panel scrolls), and the wheel
// gives none of them the focus. Installed once per application.
void InstallWheelGuard();
// Every dialog (a window with a parent) opens centred on its parent's window and inside the
// available area of that window's screen, shrunk to it when larger. Installed once per
// application; applies to message boxes and Qt's own dialogs as well.
void InstallDialogPlacement();
// Where a dialog of the size goes: centred on the parent window's rectangle, then moved (and
// shrunk) to lie inside the available screen area.
QRect DialogPlacement(const QSize& size, const QRect& parentWindow, const QRect& available);

// A resource string with its "%d" and "%s" places filled by args in order.
QString FormatResource(std::string_view name, std::initializer_list<QString> args);

class TAppGuiHelper
{
public:
    // Placement by the form's objectName in the configuration. Sizes are kept at 96 dpi; only the
    // main window takes its stored position (dialogs open centred on it, InstallDialogPlacement).
    static void RestoreFormPlacement(QWidget& form);
    static void SaveFormPlacement(const QWidget& form);
    // Buttons keep their natural size here.
    static void AdjustButtonSizes(QWidget& form);
    // Lines two buttons up at the right edge of their container, Cancel (b) rightmost.
    static void PlaceDialogButtons(QPushButton* a, QPushButton* b);
    // One button at the right edge.
    static void PlaceDialogButton(QPushButton* button);
    // Appends a right-aligned row with "OK" (default, accepts) and "Cancel" (rejects).
    static void AddOkCancelRow(QDialog& dialog, QBoxLayout& layout, QPushButton*& ok,
                               QPushButton*& cancel);

    // Rename, move and copy, each carrying its mode number; the selected mode stays selected.
    static void FillBatchModeCombo(QComboBox& combo);
    // "Name", "Extension", "Name and extension" when the box is empty.
    static void FillApplyToCombo(QComboBox& combo);
    // UTF-8, UTF-16LE and US-ASCII, each carrying its iconv name; selects the one named current,
    // else the first.
    static void FillEncodingCombo(QComboBox& combo, const std::string& current);

    // The column widths of a list as "w1,w2,...", each scaled from the screen to 96 dpi.
    static std::string GetListViewColumnWidths(const QTreeView& list);
    // Widths as GetListViewColumnWidths gives them: applied (scaled to the screen) only when there
    // is one per column; a value of 0 or less, or one not narrower than the list, is passed over.
    static void ApplyListViewColumnWidths(QTreeView& list, std::string_view widths);

    // Freedesktop icon names from the desktop's theme, else from the one the program ships with
    // (Adwaita, installed with the program's dependencies). Called once at start-up.
    static void SetupIconTheme();
    // The button shows the named icon (a freedesktop name such as "edit-undo") at 16 pixels
    // scaled to the screen, beside its caption; nothing changes when no theme has the icon.
    static void SetButtonGlyph(QAbstractButton& button, const char* iconName);

    // The help page of a keyword: "/user_guide/v4/" + page on the product web site.
    static void OpenUserGuide(std::string_view page);
    // The help keyword of control, else of the nearest widget around it that has one, up to form,
    // else form's own; the guide's start page when none has one. Nothing without a control.
    static void ShowContextHelp(QWidget& form, QWidget* control);
    static void SetHelpKeyword(QWidget& widget, const char* keyword);
    static QString HelpKeyword(const QWidget& form, const QWidget* control);
    // F1 (without Shift, Ctrl or Alt) anywhere in form opens the help of the focused control.
    static void InstallContextHelp(QWidget& form);

    // Dark by the "colormode" setting ("dark", "light"), else by the desktop's preferred colour
    // scheme (the settings portal), else by the lightness of the desktop's palette.
    static bool WantsDarkMode();
    // Gives the whole application the palette of the wanted mode (a dark one, or the light one
    // of the style), then ApplyThemeColors. Called once at start-up.
    static void ApplyColorMode();
    // The shared colours by the lightness of the application's palette.
    static void ApplyThemeColors();
    static const TThemeColors& Theme();

    // A page of the product web site in the browser; a failure is not reported.
    static void OpenWebPage(std::string_view path, const std::string* content = nullptr);
    // Opens a local file or folder with the desktop's program for it; nothing for "".
    static void OpenLocalPath(const std::string& path);
    // The look of the buttons that open the text field value dialog: a small drawn tag alone,
    // flat, with the tool tip "Insert tag" unless it has one; made a KeyboardButton.
    static void SetTagButtonGlyph(QToolButton& button);
    // A small image button that keyboard users reach with Tab: Return and Enter click it as
    // Space does (tool buttons take only Space, and in a dialog Return would reach the default
    // button), and its focus frame goes round the whole button (the style draws it under the
    // image of so small a button).
    static void KeyboardButton(QAbstractButton& button);
    // That small drawn tag, for grids that draw the button themselves.
    static QIcon TagGlyph();
    // The address OpenWebPage opens (for tests and the About dialog).
    static std::string WebPageUrl(std::string_view path, const std::string* content = nullptr);

    // Value × the screen's logical dpi / designDpi, rounded.
    static int ScaleToScreen(int value, int designDpi = 96);
    // Screen pixels back to 96-dpi design units (what the settings store).
    static int ScaleFromScreen(int pixels);
};

} // namespace nmw
