/*
 * Finds the translation catalogues (.mo files) in the languages folder, lists them by language
 * name, and puts the chosen one into effect. SetLanguage copies the catalogue's translations over
 * the program's resource strings, keeps the catalogue for direct lookups by Translate and Find,
 * and then rebuilds the status texts, which are copies of resource strings. All of this lives in
 * one shared state object, whose mutex covers just the current language code. Anything that
 * changes resource strings must therefore be followed by a rebuild of the status texts, as
 * SetLanguage and Reset do.
 */
#include "app/lang.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>

#include "app/app_paths.h"
#include "app/config.h"
#include "app/mo_catalogue.h"
#include "app/platform/unicode_case.h"
#include "app/resource_strings.h"
#include "app/value_format.h"

namespace nmw {

namespace {

namespace fs = std::filesystem;

// The two limits size the table of status texts and give its index: 130 - 100 + 1 = 31 slots, with
// code 105 in slot 5. A new code outside the range needs a limit moved first.
constexpr int kFirstStatusCode = 100;
constexpr int kLastStatusCode = 130;
// Codes whose text is the resource string "lang.err_" + code; 102 is built separately, the
// others have no text.
constexpr std::array kStatusCodesWithText = {100, 101, 104, 105, 107, 108, 109, 114, 115, 116, 117,
                                             118, 119, 120, 122, 123, 124, 125, 127, 128, 129, 130};

// Both views point to string literals, so a name handed out by LanguageName stays valid for the
// whole run.
struct TLanguageName
{
    std::string_view code;
    std::string_view name;
};

// Codes are lower case with a hyphen before the region, the form GetLanguageList brings file names
// into; an entry written as "pt_BR" would never match. A catalogue whose code is not in this table
// does not appear in the language list. Several codes may share one name, such as "he" and "iw"
// for Hebrew.
constexpr std::array kLanguageNames = {
    TLanguageName{"aa", "Afar"},
    TLanguageName{"ab", "Abkhazian"},
    TLanguageName{"ae", "Avestan"},
    TLanguageName{"af", "Afrikaans"},
    TLanguageName{"ak", "Akan"},
    TLanguageName{"am", "Amharic"},
    TLanguageName{"an", "Aragonese"},
    TLanguageName{"ar", "Arabic"},
    TLanguageName{"ar-ae", "Arabic (U.A.E.)"},
    TLanguageName{"ar-bh", "Arabic (Bahrain)"},
    TLanguageName{"ar-dz", "Arabic (Algeria)"},
    TLanguageName{"ar-eg", "Arabic (Egypt)"},
    TLanguageName{"ar-iq", "Arabic (Iraq)"},
    TLanguageName{"ar-jo", "Arabic (Jordan)"},
    TLanguageName{"ar-kw", "Arabic (Kuwait)"},
    TLanguageName{"ar-lb", "Arabic (Lebanon)"},
    TLanguageName{"ar-ly", "Arabic (Libya)"},
    TLanguageName{"ar-ma", "Arabic (Morocco)"},
    TLanguageName{"ar-om", "Arabic (Oman)"},
    TLanguageName{"ar-qa", "Arabic (Qatar)"},
    TLanguageName{"ar-sa", "Arabic (Saudi Arabia)"},
    TLanguageName{"ar-sy", "Arabic (Syria)"},
    TLanguageName{"ar-tn", "Arabic (Tunisia)"},
    TLanguageName{"ar-ye", "Arabic (Yemen)"},
    TLanguageName{"as", "Assamese"},
    TLanguageName{"av", "Avaric"},
    TLanguageName{"ay", "Aymara"},
    TLanguageName{"az", "Azeri"},
    TLanguageName{"ba", "Bashkir"},
    TLanguageName{"be", "Belarusian"},
    TLanguageName{"bg", "Bulgarian"},
    TLanguageName{"bh", "Bihari"},
    TLanguageName{"bi", "Bislama"},
    TLanguageName{"bm", "Bambara"},
    TLanguageName{"bn", "Bengali"},
    TLanguageName{"bo", "Tibetan"},
    TLanguageName{"br", "Breton"},
    TLanguageName{"bs", "Bosnian"},
    TLanguageName{"ca", "Catalan"},
    TLanguageName{"ce", "Chechen"},
    TLanguageName{"ch", "Chamorro"},
    TLanguageName{"co", "Corsican"},
    TLanguageName{"cr", "Cree"},
    TLanguageName{"cs", "Czech"},
    TLanguageName{"cu", "Church Slavonic"},
    TLanguageName{"cv", "Chuvash"},
    TLanguageName{"cy", "Welsh"},
    TLanguageName{"da", "Danish"},
    TLanguageName{"de", "German"},
    TLanguageName{"de-at", "German (Austria)"},
    TLanguageName{"de-ch", "German (Switzerland)"},
    TLanguageName{"de-de", "German (Germany)"},
    TLanguageName{"de-li", "German (Liechtenstein)"},
    TLanguageName{"de-lu", "German (Luxembourg)"},
    TLanguageName{"div", "Divehi"},
    TLanguageName{"dv", "Divehi"},
    TLanguageName{"dz", "Bhutani"},
    TLanguageName{"ee", "Ewe"},
    TLanguageName{"el", "Greek"},
    TLanguageName{"en", "English"},
    TLanguageName{"en-au", "English (Australia)"},
    TLanguageName{"en-bz", "English (Belize)"},
    TLanguageName{"en-ca", "English (Canada)"},
    TLanguageName{"en-cb", "English (Caribbean)"},
    TLanguageName{"en-gb", "English (United Kingdom)"},
    TLanguageName{"en-ie", "English (Ireland)"},
    TLanguageName{"en-jm", "English (Jamaica)"},
    TLanguageName{"en-nz", "English (New Zealand)"},
    TLanguageName{"en-ph", "English (Philippines)"},
    TLanguageName{"en-tt", "English (Trinidad and Tobago)"},
    TLanguageName{"en-us", "English (United States)"},
    TLanguageName{"en-za", "English (South Africa)"},
    TLanguageName{"en-zw", "English (Zimbabwe)"},
    TLanguageName{"eo", "Esperanto"},
    TLanguageName{"es", "Spanish"},
    TLanguageName{"es-ar", "Spanish (Argentina)"},
    TLanguageName{"es-bo", "Spanish (Bolivia)"},
    TLanguageName{"es-cl", "Spanish (Chile)"},
    TLanguageName{"es-co", "Spanish (Colombia)"},
    TLanguageName{"es-cr", "Spanish (Costa Rica)"},
    TLanguageName{"es-do", "Spanish (Dominican Republic)"},
    TLanguageName{"es-ec", "Spanish (Ecuador)"},
    TLanguageName{"es-es", "Spanish (Spain)"},
    TLanguageName{"es-gt", "Spanish (Guatemala)"},
    TLanguageName{"es-hn", "Spanish (Honduras)"},
    TLanguageName{"es-mx", "Spanish (Mexico)"},
    TLanguageName{"es-ni", "Spanish (Nicaragua)"},
    TLanguageName{"es-pa", "Spanish (Panama)"},
    TLanguageName{"es-pe", "Spanish (Peru)"},
    TLanguageName{"es-pr", "Spanish (Puerto Rico)"},
    TLanguageName{"es-py", "Spanish (Paraguay)"},
    TLanguageName{"es-sv", "Spanish (El Salvador)"},
    TLanguageName{"es-us", "Spanish (United States)"},
    TLanguageName{"es-uy", "Spanish (Uruguay)"},
    TLanguageName{"es-ve", "Spanish (Venezuela)"},
    TLanguageName{"et", "Estonian"},
    TLanguageName{"eu", "Basque"},
    TLanguageName{"fa", "Farsi"},
    TLanguageName{"ff", "Fulah"},
    TLanguageName{"fi", "Finnish"},
    TLanguageName{"fj", "Fiji"},
    TLanguageName{"fo", "Faroese"},
    TLanguageName{"fr", "French"},
    TLanguageName{"fr-be", "French (Belgium)"},
    TLanguageName{"fr-ca", "French (Canada)"},
    TLanguageName{"fr-ch", "French (Switzerland)"},
    TLanguageName{"fr-fr", "French (France)"},
    TLanguageName{"fr-lu", "French (Luxembourg)"},
    TLanguageName{"fr-mc", "French (Monaco)"},
    TLanguageName{"fy", "Frisian"},
    TLanguageName{"ga", "Irish"},
    TLanguageName{"gd", "Gaelic"},
    TLanguageName{"gl", "Galician"},
    TLanguageName{"gn", "Guarani"},
    TLanguageName{"gu", "Gujarati"},
    TLanguageName{"gv", "Manx"},
    TLanguageName{"ha", "Hausa"},
    TLanguageName{"he", "Hebrew"},
    TLanguageName{"hi", "Hindi"},
    TLanguageName{"ho", "Hiri Motu"},
    TLanguageName{"hr", "Croatian"},
    TLanguageName{"hr-ba", "Croatian (Bosnia and Herzegovina)"},
    TLanguageName{"hr-hr", "Croatian (Croatia)"},
    TLanguageName{"ht", "Haitian"},
    TLanguageName{"hu", "Hungarian"},
    TLanguageName{"hy", "Armenian"},
    TLanguageName{"hz", "Herero"},
    TLanguageName{"ia", "Interlingua"},
    TLanguageName{"id", "Indonesian"},
    TLanguageName{"ie", "Interlingue"},
    TLanguageName{"ig", "Igbo"},
    TLanguageName{"ii", "Sichuan Yi"},
    TLanguageName{"ik", "Inupiak"},
    TLanguageName{"in", "Indonesian"},
    TLanguageName{"io", "Ido"},
    TLanguageName{"is", "Icelandic"},
    TLanguageName{"it", "Italian"},
    TLanguageName{"it-ch", "Italian (Switzerland)"},
    TLanguageName{"it-it", "Italian (Italy)"},
    TLanguageName{"iu", "Inuktitut"},
    TLanguageName{"iw", "Hebrew"},
    TLanguageName{"ja", "Japanese"},
    TLanguageName{"ji", "Yiddish"},
    TLanguageName{"jv", "Javanese"},
    TLanguageName{"jw", "Javanese"},
    TLanguageName{"ka", "Georgian"},
    TLanguageName{"kg", "Kongo"},
    TLanguageName{"ki", "Kikuyu"},
    TLanguageName{"kj", "Kuanyama"},
    TLanguageName{"kk", "Kazakh"},
    TLanguageName{"kl", "Greenlandic"},
    TLanguageName{"km", "Cambodian"},
    TLanguageName{"kn", "Kannada"},
    TLanguageName{"ko", "Korean"},
    TLanguageName{"kok", "Konkani"},
    TLanguageName{"kr", "Kanuri"},
    TLanguageName{"ks", "Kashmiri"},
    TLanguageName{"ku", "Kurdish"},
    TLanguageName{"kv", "Komi"},
    TLanguageName{"kw", "Cornish"},
    TLanguageName{"ky", "Kirghiz"},
    TLanguageName{"kz", "Kyrgyz"},
    TLanguageName{"la", "Latin"},
    TLanguageName{"lb", "Luxembourgish"},
    TLanguageName{"lg", "Ganda"},
    TLanguageName{"li", "Limburgan"},
    TLanguageName{"ln", "Lingala"},
    TLanguageName{"lo", "Laothian"},
    TLanguageName{"ls", "Slovenian"},
    TLanguageName{"lt", "Lithuanian"},
    TLanguageName{"lu", "Luba-Katanga"},
    TLanguageName{"lv", "Latvian"},
    TLanguageName{"mg", "Malagasy"},
    TLanguageName{"mh", "Marshallese"},
    TLanguageName{"mi", "Maori"},
    TLanguageName{"mk", "FYRO Macedonian"},
    TLanguageName{"ml", "Malayalam"},
    TLanguageName{"mn", "Mongolian"},
    TLanguageName{"mo", "Moldavian"},
    TLanguageName{"mr", "Marathi"},
    TLanguageName{"ms", "Malay"},
    TLanguageName{"ms-bn", "Malay (Brunei Darussalam)"},
    TLanguageName{"ms-my", "Malay (Malaysia)"},
    TLanguageName{"mt", "Maltese"},
    TLanguageName{"my", "Burmese"},
    TLanguageName{"na", "Nauru"},
    TLanguageName{"nb", "Norwegian (Bokmal)"},
    TLanguageName{"nb-no", "Norwegian (Bokmal)"},
    TLanguageName{"nd", "North Ndebele"},
    TLanguageName{"ne", "Nepali (India)"},
    TLanguageName{"ng", "Ndonga"},
    TLanguageName{"nl", "Dutch"},
    TLanguageName{"nl-be", "Dutch (Belgium)"},
    TLanguageName{"nl-nl", "Dutch (Netherlands)"},
    TLanguageName{"nn", "Norwegian (Nynorsk)"},
    TLanguageName{"no", "Norwegian"},
    TLanguageName{"nr", "South Ndebele"},
    TLanguageName{"ns", "Northern Sotho"},
    TLanguageName{"nv", "Navajo"},
    TLanguageName{"ny", "Chichewa"},
    TLanguageName{"oc", "Occitan"},
    TLanguageName{"oj", "Ojibwa"},
    TLanguageName{"om", "(Afan)/Oromoor/Oriya"},
    TLanguageName{"or", "Oriya"},
    TLanguageName{"os", "Ossetian"},
    TLanguageName{"pa", "Punjabi"},
    TLanguageName{"pi", "Pali"},
    TLanguageName{"pl", "Polish"},
    TLanguageName{"ps", "Pashto/Pushto"},
    TLanguageName{"pt", "Portuguese"},
    TLanguageName{"pt-br", "Portuguese (Brazil)"},
    TLanguageName{"pt-pt", "Portuguese (Portugal)"},
    TLanguageName{"qu", "Quechua"},
    TLanguageName{"qu-bo", "Quechua (Bolivia)"},
    TLanguageName{"qu-ec", "Quechua (Ecuador)"},
    TLanguageName{"qu-pe", "Quechua (Peru)"},
    TLanguageName{"rm", "Rhaeto-Romanic"},
    TLanguageName{"rn", "Kirundi"},
    TLanguageName{"ro", "Romanian"},
    TLanguageName{"ru", "Russian"},
    TLanguageName{"rw", "Kinyarwanda"},
    TLanguageName{"sa", "Sanskrit"},
    TLanguageName{"sb", "Sorbian"},
    TLanguageName{"sc", "Sardinian"},
    TLanguageName{"sd", "Sindhi"},
    TLanguageName{"se", "Sami"},
    TLanguageName{"se-fi", "Sami (Finland)"},
    TLanguageName{"se-no", "Sami (Norway)"},
    TLanguageName{"se-se", "Sami (Sweden)"},
    TLanguageName{"sg", "Sangro"},
    TLanguageName{"sh", "Serbo-Croatian"},
    TLanguageName{"si", "Singhalese"},
    TLanguageName{"sk", "Slovak"},
    TLanguageName{"sl", "Slovenian"},
    TLanguageName{"sm", "Samoan"},
    TLanguageName{"sn", "Shona"},
    TLanguageName{"so", "Somali"},
    TLanguageName{"sq", "Albanian"},
    TLanguageName{"sr", "Serbian"},
    TLanguageName{"sr-ba", "Serbian (Bosnia and Herzegovina)"},
    TLanguageName{"sr-sp", "Serbian (Serbia and Montenegro)"},
    TLanguageName{"ss", "Siswati"},
    TLanguageName{"st", "Sesotho"},
    TLanguageName{"su", "Sundanese"},
    TLanguageName{"sv", "Swedish"},
    TLanguageName{"sv-fi", "Swedish (Finland)"},
    TLanguageName{"sv-se", "Swedish (Sweden)"},
    TLanguageName{"sw", "Swahili"},
    TLanguageName{"sx", "Sutu"},
    TLanguageName{"syr", "Syriac"},
    TLanguageName{"ta", "Tamil"},
    TLanguageName{"te", "Telugu"},
    TLanguageName{"tg", "Tajik"},
    TLanguageName{"th", "Thai"},
    TLanguageName{"ti", "Tigrinya"},
    TLanguageName{"tk", "Turkmen"},
    TLanguageName{"tl", "Tagalog"},
    TLanguageName{"tn", "Tswana"},
    TLanguageName{"to", "Tonga"},
    TLanguageName{"tr", "Turkish"},
    TLanguageName{"ts", "Tsonga"},
    TLanguageName{"tt", "Tatar"},
    TLanguageName{"tw", "Twi"},
    TLanguageName{"ty", "Tahitian"},
    TLanguageName{"ug", "Uighur"},
    TLanguageName{"uk", "Ukrainian"},
    TLanguageName{"ur", "Urdu"},
    TLanguageName{"us", "English"},
    TLanguageName{"uz", "Uzbek"},
    TLanguageName{"ve", "Venda"},
    TLanguageName{"vi", "Vietnamese"},
    TLanguageName{"vo", "Volapuk"},
    TLanguageName{"wa", "Walloon"},
    TLanguageName{"wo", "Wolof"},
    TLanguageName{"xh", "Xhosa"},
    TLanguageName{"yi", "Yiddish"},
    TLanguageName{"yo", "Yoruba"},
    TLanguageName{"za", "Zhuang"},
    TLanguageName{"zh", "Chinese"},
    TLanguageName{"zh-cn", "Chinese (China)"},
    TLanguageName{"zh-hk", "Chinese (Hong Kong SAR)"},
    TLanguageName{"zh-mo", "Chinese (Macau SAR)"},
    TLanguageName{"zh-sg", "Chinese (Singapore)"},
    TLanguageName{"zh-tw", "Chinese (Traditional)"},
    TLanguageName{"zu", "Zulu"},
};

// The mutex guards the language code alone. The list, the catalogue and the status texts are read
// and written without it, so callers have to keep their use to one thread.
struct TLangState
{
    std::mutex mutex;
    std::string current; // guarded by mutex: read by the update thread
    // Null until the list is first asked for, which tells "not scanned yet" apart from a scan that
    // found nothing.
    std::unique_ptr<std::vector<TLanguage>> cachedList;
    // Empty until a catalogue has been loaded, and again after Reset; lookups then fall back to
    // the caller's text or to no result.
    std::optional<TMoCatalogue> catalogue;
    // Indexed by status code minus kFirstStatusCode. Slots of codes without a text hold an empty
    // string.
    std::array<std::string, kLastStatusCode - kFirstStatusCode + 1> statusTexts;
    // Lets StatusText fill the table on first use when no language was ever set.
    bool statusTextsFilled = false;
};

// A local static is built on the first call, so code that runs during the start-up of other units
// can use it without depending on initialisation order.
TLangState& state()
{
    static TLangState langState;
    return langState;
}

// Rebuilds the whole table from the resource strings as they are now. It stores copies, so a later
// change of a resource string does not show until this runs again.
void fillStatusTexts(TLangState& s)
{
    // Codes that get no text below, such as 103 or 106, must come out empty.
    for (std::string& text : s.statusTexts)
        text.clear();
    for (const int code : kStatusCodesWithText)
        s.statusTexts[static_cast<std::size_t>(code - kFirstStatusCode)] =
            ResourceString("lang.err_" + std::to_string(code));
    // The text of 102 begins with the list of characters that a file name may not hold, which is
    // why it is not in the plain list of codes.
    s.statusTexts[102 - kFirstStatusCode] =
        std::string(kInvalidFileNameChars) + " " + ResourceString("lang.err_102");
    s.statusTextsFilled = true;
}

// A file of the given name in the folder, its name compared without ASCII case (an exact match
// wins).
std::optional<std::string> findFileIgnoringCase(const fs::path& folder, const std::string& name)
{
    std::error_code ec;
    // The error_code form reports a missing folder or file as false and does not throw, so the
    // search simply goes on.
    if (fs::is_regular_file(folder / name, ec))
        return (folder / name).string();
    // All matches are gathered and sorted before one is taken, because directory order is not
    // defined. With both "De.mo" and "DE.mo" present and "de.mo" wanted, "DE.mo" is the answer on
    // each run, as capitals sort first.
    std::vector<std::string> matches;
    // A folder that cannot be opened gives the end iterator and thus no match. The increment sets
    // ec anew, so an entry whose type cannot be read is passed over, while a failed step ends the
    // loop.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec) &&
            asciiLower(it->path().filename().string()) == asciiLower(name))
            matches.push_back(it->path().string());
    }
    if (matches.empty())
        return std::nullopt;
    std::sort(matches.begin(), matches.end());
    return matches.front();
}

// Routines that show translated texts but must not depend on this unit get them through a
// translator function; installed on the first language change.
void installTranslators()
{
    // The initialiser of a local static runs once, even with several threads calling, so later
    // language changes do not install the function again.
    static const bool installed = [] {
        setBatchModeCaptionTranslator([](std::string_view name, std::string_view english) {
            // A lookup that gives the name itself back is taken to mean that no resource string of
            // that name exists; the caller's own English caption is then better than showing the
            // bare name.
            if (EnglishResourceString(name) == name)
                return std::string(english);
            return ResourceString(name);
        });
        // The value has no use of its own; it just gives the static something to hold.
        return true;
    }();
    (void)installed;
}

} // namespace

// Compares exactly, so callers must pass a lower-case code with hyphens: "de-at" is found, "de-AT"
// and "de_at" are not.
std::optional<std::string_view> LanguageName(std::string_view code)
{
    for (const TLanguageName& entry : kLanguageNames) {
        if (entry.code == code)
            return entry.name;
    }
    return std::nullopt;
}

// Walks the languages folder with its subfolders and derives each code from the file name alone:
// "pt_BR.mo" becomes "pt-br" and is listed as "Portuguese (Brazil)". A missing folder gives an
// empty list. The same code in two folders gives two entries, as duplicates are not removed.
std::vector<TLanguage> TLang::GetLanguageList()
{
    const fs::path folder = GetAppPath(TAppPathKind::apkLanguages);
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec) && asciiLower(it->path().extension().string()) == ".mo")
            files.push_back(it->path());
    }
    // Directory order is arbitrary on Linux; sorting the paths keeps the list the same each run.
    std::sort(files.begin(), files.end());

    std::vector<TLanguage> languages;
    for (const fs::path& file : files) {
        std::string code = asciiLower(file.stem().string());
        std::replace(code.begin(), code.end(), '_', '-');
        // Files whose name is not a known language code are left out without an error.
        if (const auto name = LanguageName(code))
            languages.push_back({code, std::string(*name)});
    }
    // Has to be a stable sort: languages with equal names, such as "he" and "iw", then keep the
    // path order set up above. A plain sort could swap them.
    std::stable_sort(languages.begin(), languages.end(),
                     [](const TLanguage& a, const TLanguage& b) {
                         return asciiLower(a.name) < asciiLower(b.name);
                     });
    return languages;
}

// Scans the folder once and then answers from memory, so catalogues added later do not show until
// Reset drops the list. Reset also ends the life of the returned reference; do not hold it across
// that call.
const std::vector<TLanguage>& TLang::GetLanguageListCached()
{
    TLangState& s = state();
    if (!s.cachedList)
        s.cachedList = std::make_unique<std::vector<TLanguage>>(GetLanguageList());
    return *s.cachedList;
}

// For "pt-br" the file name is "pt_br.mo". It is looked for in the subfolder "pt-br" first and
// then in the languages folder itself. Only the file name is matched without regard to case; the
// subfolder must be spelled exactly like the code.
std::optional<std::string> TLang::CatalogueFile(const std::string& code)
{
    std::string fileName = code + ".mo";
    std::replace(fileName.begin(), fileName.end(), '-', '_');
    const fs::path folder = GetAppPath(TAppPathKind::apkLanguages);
    // The code becomes a folder name here, so one that is empty, has a slash, or is "." or ".."
    // would lead to the languages folder itself or out of it. Such a code skips this step.
    if (!code.empty() && code.find('/') == std::string::npos && code != "." && code != "..")
        if (auto found = findFileIgnoringCase(folder / code, fileName))
            return found;
    return findFileIgnoringCase(folder, fileName);
}

// Applies a language to the resource strings, the catalogue, the current code and the status
// texts, in this order. Without a catalogue file, or when loading gives nothing, the strings and
// the catalogue stay as they were, yet the code is still recorded and the status texts are
// rebuilt.
void TLang::SetLanguage(const std::string& code)
{
    // Comes first so that captions are already routed through the resource strings when the new
    // texts arrive.
    installTranslators();
    TLangState& s = state();
    // A code is a file name part, never a path.
    const bool plainName = code.find('/') == std::string::npos;
    if (const auto file = plainName ? CatalogueFile(code) : std::nullopt) {
        if (auto catalogue = TMoCatalogue::load(*file)) {
            for (const TResourceString& entry : ResourceStringTable()) {
                // The resource name serves as the context and the English text as the message. An
                // entry without a translation keeps the text it had before.
                if (const auto text = catalogue->find(entry.name, entry.english))
                    SetResourceString(entry.name, std::string(*text));
            }
            // Moved into the state only after the loop, which still reads from the local
            // catalogue.
            s.catalogue = std::move(catalogue);
        }
    }
    {
        // The lock is held for the assignment alone, so a thread asking for the code does not wait
        // for the catalogue to load.
        const std::lock_guard lock(s.mutex);
        s.current = code;
    }
    // Must follow the loop above, since the status texts are copied from the strings it sets.
    UpdateStatusTexts();
}

// Drops everything a language change has set, and the cached list with it, so the next request
// scans the folder again. The translator function stays installed.
void TLang::Reset()
{
    TLangState& s = state();
    ResetResourceStrings();
    s.catalogue.reset();
    s.cachedList.reset();
    {
        const std::lock_guard lock(s.mutex);
        s.current.clear();
    }
    // Needs the resource strings already reset; run earlier, it would copy the translated texts
    // again.
    UpdateStatusTexts();
}

// No language set counts as English. A regional code such as "en-gb" does not, because only the
// plain "en" is compared.
bool TLang::IsEnglish()
{
    const std::string code = CurrentLanguage();
    return code.empty() || code == "en";
}

// Returns a copy made under the lock; a reference would be read after the lock is gone, while
// SetLanguage may be changing the string.
std::string TLang::CurrentLanguage()
{
    TLangState& s = state();
    const std::lock_guard lock(s.mutex);
    return s.current;
}

// To be called after resource strings were changed by any way other than SetLanguage or Reset,
// which call it themselves.
void TLang::UpdateStatusTexts()
{
    fillStatusTexts(state());
}

// Gives the text itself back when there is no catalogue or no entry, so the result can be shown as
// it is. Use Find where the caller has to know whether a translation exists.
std::string TLang::Translate(std::string_view context, std::string_view text)
{
    const TLangState& s = state();
    if (s.catalogue)
        if (const auto found = s.catalogue->find(context, text))
            return std::string(*found);
    return std::string(text);
}

// The same lookup as Translate, but a missing translation is reported as no value instead of being
// covered by the original text.
std::optional<std::string> TLang::Find(std::string_view context, std::string_view text)
{
    const TLangState& s = state();
    if (s.catalogue)
        if (const auto found = s.catalogue->find(context, text))
            return std::string(*found);
    return std::nullopt;
}

// Never fails: a code outside 100 to 130, or one without a text, gives an empty string. The
// reference stays valid for the run of the program, but the text behind it changes with the next
// rebuild, so copy it if it must outlast a language change.
const std::string& StatusText(int code)
{
    static const std::string kNone;
    TLangState& s = state();
    // Has to come before the index is computed: code 99 would give -1, which turns into a huge
    // number as size_t.
    if (code < kFirstStatusCode || code > kLastStatusCode)
        return kNone;
    if (!s.statusTextsFilled)
        fillStatusTexts(s);
    return s.statusTexts[static_cast<std::size_t>(code - kFirstStatusCode)];
}

// Picks the entry to preselect: the saved setting, else "en", else -1 when neither is in the list.
// The setting is lowered to match the listed codes, so "PT-BR" finds "pt-br"; an underscore is not
// converted, so "pt_BR" falls through to English.
int InitialLanguageIndex(const std::vector<TLanguage>& languages, std::string_view setting)
{
    const std::string wanted = asciiLower(setting);
    for (std::size_t i = 0; i < languages.size(); ++i) {
        if (languages[i].code == wanted)
            return static_cast<int>(i);
    }
    for (std::size_t i = 0; i < languages.size(); ++i) {
        if (languages[i].code == "en")
            return static_cast<int>(i);
    }
    return -1;
}

// A null pointer or an empty code means nothing was chosen and leaves both the language and the
// settings alone.
void AcceptLanguageChoice(const TLanguage* chosen, TConfig& config)
{
    if (chosen == nullptr || chosen->code.empty())
        return;
    // The language is applied before it is stored, so an exception from here leaves the saved
    // setting unchanged.
    TLang::SetLanguage(chosen->code);
    config.language = chosen->code;
    config.Save();
}

} // namespace nmw
