#pragma once

// The user's language applied to windows. Every form (a window, a dialog or a frame: a widget
// whose object name is its class name, such as "TNmwrMain" or "TMethodFrameAdd") is built with its
// English captions; they are looked up in the language's catalogue under the form's name as
// context, then under the shared context "form", when the form is first shown (or earlier, when
// its code asks). Texts set later by code come from resource strings, which are translated already.

#include <functional>
#include <optional>
#include <string>

#include <QString>

class QWidget;

namespace nmw {

// The shared context of texts that many forms use in the same sense ("OK", "Cancel", "Apply to:").
inline constexpr const char* kSharedFormContext = "form";

// True for a form's name: "T" followed by an upper-case letter, or "Tfrm".
bool IsFormName(const QString& name);
// Keeps the widget's current object name as its form name, for forms whose object name is
// cleared afterwards (many of them live in one window).
void MarkAsForm(QWidget& form);
// Gives the widget a form name of its own, other than its object name.
void MarkAsForm(QWidget& form, const QString& name);
// The form name of a widget: the one kept by MarkAsForm, else its object name when that is a
// form's name, else "".
QString FormName(const QWidget& widget);

// The translation of a form text, or nothing when the catalogue holds none (nor under the shared
// context). English (no catalogue) always gives nothing.
std::optional<QString> FindFormText(const QString& context, const QString& text);

// Translates the captions, tool tips, placeholders, item texts and menu entries of form and of
// every widget inside it; a form inside it is translated under its own name. Texts without a
// translation stay as they are, so translating twice changes nothing.
void TranslateForm(QWidget& form);

// Every form is translated when it is first shown. Installed once per application (the main
// window does it); forms shown before stay as they are.
void InstallFormTranslation();

// Qt's own texts (the standard buttons of message boxes, the file dialogs) in the language of the
// code, from Qt's catalogue "qtbase_<language>.qm" where Qt's library info puts translations, else
// beside the program's own catalogues; English, or no catalogue found, leaves Qt's English texts.
// Returns whether a catalogue is loaded.
bool LoadQtTranslation(const std::string& code);

// Switches the program's language (resource strings, status texts and Qt's own texts) and
// translates the forms that are open already.
void SetUiLanguage(const std::string& code);

// One translatable text of a form, as the German-caption test and the catalogue tools see it.
struct TFormText
{
    QString context;
    // Object names from the form down to the widget (or "#n" for an unnamed one), and the kind of
    // text ("text", "toolTip", "item3", ...).
    QString path;
    QString text;
};

// Every text TranslateForm would look up in form, in a fixed order.
void ForEachFormText(QWidget& form, const std::function<void(const TFormText&)>& visit);

} // namespace nmw
