/*
 * Checks the path from a language code to translated text: listing the catalogues in the "Lang"
 * folder, finding the file for a code, loading it, and looking up strings by name with English as
 * the fallback. The LangTest cases work on a private program folder filled with copies of the
 * built German catalogue, since TLang keeps its state for the whole process. The plain tests read
 * the built catalogues directly or feed damaged bytes to the parser.
 */
#include "app/lang.h"

#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "app/config.h"
#include "app/mo_catalogue.h"
#include "app/resource_strings.h"
#include "app/value_format.h"
#include "support/data_folders.h"

namespace nmw {
namespace {

namespace fs = std::filesystem;

const std::string kBuiltLang = std::string(NMW_BUILD_DIR) + "/Lang/";

class LangTest : public ::testing::Test
{
protected:
    // The current language and the cached list outlive a test, so they are cleared on both sides.
    // The folders member is built before this body runs and destroyed after the destructor's body,
    // so both resets happen while the test folders exist.
    LangTest() { TLang::Reset(); }
    ~LangTest() override { TLang::Reset(); }

    // Puts the build's German catalogue into the test's "Lang" folder under the given name.
    void addCatalogue(const std::string& relativePath) const
    {
        // The name may hold a subfolder, which is made first. copy_file() throws when the target
        // exists, so a test can add each name just once.
        const fs::path target = fs::path(folders.programFolder()) / "Lang" / relativePath;
        fs::create_directories(target.parent_path());
        fs::copy_file(kBuiltLang + "de.mo", target);
    }

    test::TDataFolders folders;
};

TEST_F(LangTest, GetLanguageList_KeepsKnownCodes_SortedByName)
{
    addCatalogue("pt_BR.mo");
    addCatalogue("de.mo");
    addCatalogue("de/de.mo");
    addCatalogue("sys/lclstrconsts.de.mo");
    addCatalogue("xx_yy.mo");
    addCatalogue("en.MO");
    addCatalogue("de.po.txt");
    // The order is by name, not code: "English" comes before "German" although "de" sorts before
    // "en". An unknown code such as xx_yy and a name not ending in .mo are left out, the ending's
    // own case does not count, and German stays in twice rather than being merged.
    const std::vector<TLanguage> expected = {
        {"en", "English"}, {"de", "German"}, {"de", "German"}, {"pt-br", "Portuguese (Brazil)"}};
    EXPECT_EQ(TLang::GetLanguageList(), expected);
    EXPECT_EQ(TLang::GetLanguageListCached(), expected);
    addCatalogue("fr.mo");
    EXPECT_EQ(TLang::GetLanguageListCached(), expected); // built once per process
}

TEST_F(LangTest, CatalogueFile_UsesUnderscoreAndIgnoresCase_PreferringCodeFolder)
{
    addCatalogue("pt_BR.mo");
    const std::string lang = folders.programFolder() + "Lang/";
    EXPECT_EQ(TLang::CatalogueFile("pt-br"), lang + "pt_BR.mo");
    addCatalogue("pt-br/pt_br.mo");
    // With both files present, the one in the folder named after the code wins over the one
    // directly in Lang.
    EXPECT_EQ(TLang::CatalogueFile("pt-br"), lang + "pt-br/pt_br.mo");
    EXPECT_FALSE(TLang::CatalogueFile("fr"));
}

TEST_F(LangTest, SetLanguage_TranslatesResourceStringsAndStatusTexts_WithGermanCatalogue)
{
    EXPECT_EQ(StatusText(105), "File already exists"); // English before any language is set
    addCatalogue("de.mo");
    TLang::SetLanguage("de");
    EXPECT_EQ(TLang::CurrentLanguage(), "de");
    EXPECT_EQ(ResourceString("lang.err_105"), "Datei existiert bereits");
    EXPECT_EQ(ResourceString("lang.methodname_replace"), "Ersetzen");
    EXPECT_EQ(ResourceString("lang.txtrecyclebin"), "Papierkorb");
    EXPECT_EQ(StatusText(105), "Datei existiert bereits");
    EXPECT_EQ(StatusText(102), "<>:\"/\\|*? wird in Dateinamen nicht unterstützt");
    // A code without a text of its own gives an empty string, not an error or the number.
    EXPECT_EQ(StatusText(103), "");
    EXPECT_EQ(StatusText(99), "");
    EXPECT_EQ(StatusText(131), "");
    EXPECT_FALSE(TLang::IsEnglish());
    EXPECT_EQ(BatchModeCaption(TBatchMode::copy), "Kopieren");
}

TEST_F(LangTest, SetLanguage_ChangesNoText_WhenCatalogueIsMissing)
{
    TLang::SetLanguage("fr");
    // The chosen code is kept even though no catalogue was found for it; only the texts stay
    // English.
    EXPECT_EQ(TLang::CurrentLanguage(), "fr");
    EXPECT_EQ(ResourceString("lang.err_105"), "File already exists");
    EXPECT_EQ(StatusText(102), "<>:\"/\\|*? is not supported in filenames");
    TLang::SetLanguage("../de");
    EXPECT_EQ(ResourceString("lang.err_105"), "File already exists");
}

TEST_F(LangTest, IsEnglish_OnlyForNoneOrExactlyEn)
{
    EXPECT_TRUE(TLang::IsEnglish());
    TLang::SetLanguage("en");
    EXPECT_TRUE(TLang::IsEnglish());
    // The code is compared as a whole, so a regional variant does not count as English.
    TLang::SetLanguage("en-us");
    EXPECT_FALSE(TLang::IsEnglish());
}

TEST(GermanCatalogue_TranslatesEveryResourceString, Complete)
{
    const auto catalogue = TMoCatalogue::load(kBuiltLang + "de.mo");
    ASSERT_TRUE(catalogue);
    for (const TResourceString& entry : ResourceStringTable()) {
        SCOPED_TRACE(entry.name);
        EXPECT_TRUE(catalogue->find(entry.name, entry.english));
    }
    // The forms' captions come on top, under the forms' names (tests/ui/form_translation_test).
    EXPECT_GE(catalogue->size(), ResourceStringTable().size());
    // The English catalogue exists so English can be chosen; it translates nothing.
    const auto english = TMoCatalogue::load(kBuiltLang + "en.mo");
    ASSERT_TRUE(english);
    EXPECT_EQ(english->size(), 0u);
}

TEST(ResourceStrings_HaveUniqueNamesAndEnglishTexts, Table)
{
    std::set<std::string_view> names;
    for (const TResourceString& entry : ResourceStringTable()) {
        EXPECT_TRUE(names.insert(entry.name).second) << entry.name;
        EXPECT_FALSE(entry.english.empty()) << entry.name;
    }
    EXPECT_EQ(EnglishResourceString("lang.nth3"), "3rd");
    // An unknown name comes back as its own text.
    EXPECT_EQ(ResourceString("lang.no_such_string"), "lang.no_such_string");
}

TEST(MoCatalogue_RefusesDamagedFiles_WithoutReadingPastThem, Table)
{
    const std::string good = test::readFile(kBuiltLang + "de.mo");
    ASSERT_TRUE(TMoCatalogue::parse(good));
    std::string hugeCount = good;
    // Bytes 8 to 11 of a .mo header hold the number of strings. All ones make 4294967295, and at 8
    // bytes for each table entry the size no longer fits in 32 bits.
    hugeCount[8] = hugeCount[9] = hugeCount[10] = hugeCount[11] = '\xff';
    std::string badOffset = good;
    badOffset[12] = badOffset[13] = badOffset[14] = '\xff';
    std::string badString = good;
    // The first original's offset, pointing past the end.
    const auto table = static_cast<unsigned char>(good[12]) | static_cast<unsigned char>(good[13])
                                                                  << 8;
    // A table entry is a 4-byte length followed by a 4-byte offset, so +4 skips the length. The
    // offset becomes at least 0x7f7f7f, which is 8355711.
    badString[table + 4] = badString[table + 5] = badString[table + 6] = '\x7f';
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"truncated", good.substr(0, good.size() / 2)},
        {"header only", good.substr(0, 28)},
        {"wrong magic", "XXXX" + good.substr(4)},
        {"huge count", hugeCount},
        {"table outside", badOffset},
        {"string outside", badString},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(TMoCatalogue::parse(bytes));
    }
}

TEST(LanguageChooser_PreselectsSettingThenEnglish, Table)
{
    const std::vector<TLanguage> list = {{"en", "English"}, {"de", "German"}};
    EXPECT_EQ(InitialLanguageIndex(list, "DE"), 1);
    EXPECT_EQ(InitialLanguageIndex(list, "fr"), 0);
    EXPECT_EQ(InitialLanguageIndex(list, ""), 0);
    // With neither the setting nor English in the list, nothing is preselected.
    EXPECT_EQ(InitialLanguageIndex({{"de", "German"}}, "fr"), -1);
    EXPECT_EQ(LanguageName("pt-br"), "Portuguese (Brazil)");
    EXPECT_FALSE(LanguageName("lclstrconsts"));
}

TEST_F(LangTest, AcceptLanguageChoice_SetsLanguageAndSavesIt)
{
    addCatalogue("de.mo");
    TConfig config;
    config.Load();
    // A null choice must leave the settings unsaved, so no file may appear.
    AcceptLanguageChoice(nullptr, config);
    EXPECT_FALSE(fs::exists(folders.userDataFolder() + "config.json"));
    const TLanguage german{"de", "German"};
    AcceptLanguageChoice(&german, config);
    EXPECT_EQ(ResourceString("lang.txtok"), "OK");
    EXPECT_EQ(ResourceString("lang.txtnone"), "Keine");
    // A second object reads the settings back from disk, so the check does not rest on what the
    // first one holds in memory.
    TConfig saved;
    saved.Load();
    EXPECT_EQ(saved.language, "de");
}

} // namespace
} // namespace nmw
