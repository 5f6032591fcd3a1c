#pragma once

// The user's language: which catalogues lie below the program's "Lang" folder, switching every
// resource string to one of them, and the item status texts built from those strings.
//
// Catalogues are gettext .mo files named after the language code with "_" for "-" (pt_br.mo for
// "pt-br"); an entry's context is the resource string's name and its original the English text.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nmw {

class TConfig;

struct TLanguage
{
    std::string code;
    // English name, as the language chooser shows it.
    std::string name;

    bool operator==(const TLanguage&) const = default;
};

class TLang
{
public:
    // Every *.mo file below the "Lang" folder whose name is a known language code, sorted by the
    // language name (ASCII letters compared without case). Files of other names (catalogues of
    // libraries) are left out; the same language in two folders gives two entries.
    static std::vector<TLanguage> GetLanguageList();
    // Built on the first call and kept for the life of the process.
    static const std::vector<TLanguage>& GetLanguageListCached();

    // Translates every resource string the language's catalogue holds (strings it lacks keep their
    // current text), makes the code current and refills the status texts. A missing catalogue
    // changes no text and raises nothing.
    static void SetLanguage(const std::string& code);
    // The catalogue SetLanguage would read for a code: first in a subfolder named by the code,
    // then in the "Lang" folder itself; file names compare without ASCII case.
    static std::optional<std::string> CatalogueFile(const std::string& code);

    // True while no language is set and for exactly "en" ("en-gb" is not).
    static bool IsEnglish();
    // The current code, empty until a language is set. Safe from any thread: the update check
    // reads it from its own.
    static std::string CurrentLanguage();

    // Refills the item status texts from the current resource strings.
    static void UpdateStatusTexts();

    // Back to the state at start: no language, English texts, no catalogue, the language list
    // built again on next use.
    static void Reset();

    // The translation of a form text under its context (the form's name), or the text itself.
    static std::string Translate(std::string_view context, std::string_view text);
    // The same, but nothing when the current catalogue has no translation (or there is none).
    static std::optional<std::string> Find(std::string_view context, std::string_view text);
};

// The status text of an item code 100..130 in the current language; empty outside the range and
// for codes without text. English texts until a language is set.
const std::string& StatusText(int code);

// The English name of a language code, or nothing for an unknown code.
std::optional<std::string_view> LanguageName(std::string_view code);

// The language chooser's logic. The entry to preselect: the one whose code equals the setting
// (ASCII case ignored), else "en", else none (-1).
int InitialLanguageIndex(const std::vector<TLanguage>& languages, std::string_view setting);
// OK in the chooser: with a chosen entry whose code is not empty, switch to it, store the code in
// the settings and save them.
void AcceptLanguageChoice(const TLanguage* chosen, TConfig& config);

} // namespace nmw
