/*
 * Checks case conversion through a table of modes and then title case with a changed separator
 * setting. Modes 0 to 3 are lower, upper, inverse and title; an unknown mode returns the text as
 * it is.
 */
#include "app/case_conversion.h"

#include <gtest/gtest.h>

#include "app/config.h"

namespace nmw {
namespace {

struct TCaseCase
{
    std::string_view name;
    int mode;
    std::string_view text;
    std::string_view expected;
};

TEST(CaseConversion, ConvertsText_ForEachMode)
{
    // In mode 2 one character whose length changes leaves the whole text alone: "aıb" does not
    // even become "AıB". In title mode small words such as "of" stay lower except at the start or
    // end.
    static constexpr TCaseCase kCases[] = {
        {"lower", 0, "ÄBC Déf", "äbc déf"},
        {"upper", 1, "äbc déf", "ÄBC DÉF"},
        {"inverse", 2, "aBc", "AbC"},
        {"inverse, length changes", 2, "aıb", "aıb"},
        // "ı" shrinks and "ǰ" grows when upper-cased: the totals match, the characters do not.
        {"inverse, length changes that cancel out", 2, "ıǰ", "ıǰ"},
        {"unknown mode", 7, "aBc", "aBc"},
        {"title: exceptions inside", 3, "the lord of the rings", "The Lord of the Rings"},
        {"title: keeps other letters", 3, "hELLO wORLD", "HELLO WORLD"},
        {"title: and", 3, "war and peace", "War and Peace"},
        {"title: multi-byte first letter", 3, "éte de hiver", "éte de Hiver"},
        {"title: every separator", 3, "a_b-c", "A_B-C"},
        {"title: exception as last word", 3, "what are you for", "What Are You For"},
        {"title: exception in other case", 3, "war AND peace", "War AND Peace"},
        {"title: empty", 3, "", ""},
    };
    for (const TCaseCase& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ConvertCase(c.text, c.mode), c.expected);
    }
}

TEST(CaseConversion, TitleCase_FollowsConfiguredSeparators)
{
    TConfig& config = Config();
    // Config() is shared by the process, so the separators are put back afterwards. EXPECT_EQ
    // continues after a failure, so the restore still runs. With only "+" as separator, the space
    // no longer starts a word and "ef" stays lower.
    const std::string saved = config.renameWordseparator;
    config.SetWordSeparators("+");
    EXPECT_EQ(TitleCase("ab+cd ef"), "Ab+Cd ef");
    config.SetWordSeparators(saved);
}

} // namespace
} // namespace nmw
