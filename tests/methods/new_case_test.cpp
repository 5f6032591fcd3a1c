/*
 * Checks the method that changes the case of letters in a name. One setting says which change to
 * make and another which letters it applies to; the pattern and the position settings matter only
 * for the location that uses them. The names include non-ASCII letters, to show that the work is
 * done on characters and not on bytes. The later tests cover the status codes left on items and
 * the stored words, among them an older single word that sets both the change and the location.
 */
#include "methods/new_case.h"

#include <gtest/gtest.h>

#include "support/method_runs.h"

namespace nmw {
namespace {

using test::RunMethod;

struct TNewCaseCase
{
    std::string_view label;
    TNewCaseType type;
    TNewCaseLocation location;
    std::string pattern; // Pattern, or "start:count" for the position location
    bool regex;
    std::string name;
    std::string expected;
};

TEST(NewCaseMethod, ChangesCaseByLocation)
{
    using T = TNewCaseType;
    using L = TNewCaseLocation;
    // A hyphen starts a new word just as a blank does, and title case keeps the "and" in "War and
    // Peace" small. Plain patterns and expressions both match in any case: "b." finds "bc" and
    // "BC" in "abcBC", and inverting each gives "aBCbc". In "ÉTÉ" the expression "É." takes the
    // first two letters only, because the last one has no character after it.
    const TNewCaseCase cases[] = {
        {"all lower", T::lower, L::all, "", false, "ÉLAN Vital.TXT", "élan vital.TXT"},
        {"all upper", T::upper, L::all, "", false, "élan", "ÉLAN"},
        {"all inverse", T::inverse, L::all, "", false, "aBé", "AbÉ"},
        {"first letter is one character", T::upper, L::firstletter, "", false, "élan", "Élan"},
        {"first letter of every word", T::upper, L::firstletter_word, "", false, "the end.txt",
         "The End.txt"},
        {"first letter of words, non-ASCII", T::upper, L::firstletter_word, "", false, "élan-été",
         "Élan-Été"},
        {"title", T::title, L::firstletter_word, "", false, "war and peace", "War and Peace"},
        {"pattern", T::upper, L::pattern, "abc", false, "xAbCx_abc", "xABCx_ABC"},
        {"pattern matches non-ASCII in any case", T::upper, L::pattern, "É", false, "éxé", "ÉxÉ"},
        {"expression upper", T::upper, L::pattern, "[aeiou]", true, "banana", "bAnAnA"},
        {"expression lower of non-ASCII", T::lower, L::pattern, "É.", true, "ÉTÉ", "étÉ"},
        {"expression inverse", T::inverse, L::pattern, "b.", true, "abcBC", "aBCbc"},
        {"position", T::upper, L::position, "2:3", false, "abcdef", "aBCDef"},
        {"position on characters", T::upper, L::position, "2:1", false, "aéb", "aÉb"},
        {"position 0 changes nothing", T::upper, L::position, "0:3", false, "abc", "abc"},
        {"position with a search text", T::upper, L::position, "b:d", false, "abcdef", "abCdef"},
    };
    for (const TNewCaseCase& c : cases) {
        SCOPED_TRACE(c.label);
        TBatchMethodNewCase method;
        method.NewCaseType = c.type;
        method.NewCaseLocation = c.location;
        method.RegularExpressions = c.regex;
        if (c.location == L::position) {
            // The table keeps start and count in one text, split at the first colon. "2:3" changes
            // three characters from the second on, so "abcdef" becomes "aBCDef".
            const std::size_t colon = c.pattern.find(':');
            method.PosStart = c.pattern.substr(0, colon);
            method.PosCount = c.pattern.substr(colon + 1);
        } else {
            method.Pattern = c.pattern;
        }
        // With the texts b and d, the range begins after the b and stops before the d, so only c
        // changes.
        EXPECT_EQ(RunMethod(method, c.name), c.expected);
    }
}

TEST(NewCaseMethod, EmptyPartKeepsTheName)
{
    // "readme" has no extension, so the part to change is empty. The name must come back as it
    // was, without a dot added at the end.
    TBatchMethodNewCase method;
    method.NewCaseType = TNewCaseType::upper;
    method.ApplyTo = TApplyTo::extension;
    EXPECT_EQ(RunMethod(method, "readme"), "readme");
}

TEST(NewCaseMethod, StatusesInsteadOfFailures)
{
    TBatchMethodNewCase bad;
    bad.NewCaseType = TNewCaseType::upper;
    bad.NewCaseLocation = TNewCaseLocation::pattern;
    bad.RegularExpressions = true;
    // The bracket opens a character class that is never closed, so the expression cannot be
    // compiled. Every item gets the code, and the names stay.
    bad.Pattern = "[";
    test::TTestItems items({"a[", "b"});
    bad.Execute(items.list(), false);
    EXPECT_EQ(items.codes(), (std::vector<int>{kErrInvalidRegex, kErrInvalidRegex}));
    EXPECT_EQ(items.newNames(), (std::vector<std::string>{"a[", "b"}));

    // Malformed tags: only items that are still fine get 116.
    bad.Pattern = "<Name";
    test::TTestItems tagged({"a", "b"});
    tagged[1].SetErrorCode(kErrInvalidRegex);
    bad.Execute(tagged.list(), false);
    EXPECT_EQ(tagged.codes(), (std::vector<int>{kErrInvalidTag, kErrInvalidRegex}));
}

TEST(NewCaseMethod, ReadsAndWritesItsWords)
{
    TBatchMethodNewCase method;
    // The stored words are read in any letter case.
    method.LoadFromJson(nlohmann::ordered_json::parse(
        R"({"newcasetype":"Upper","newcaselocation":"FirstLetter"})"));
    EXPECT_EQ(method.NewCaseType, TNewCaseType::upper);
    EXPECT_EQ(method.NewCaseLocation, TNewCaseLocation::firstletter);
    // The older word wins over the newer keys.
    method.LoadFromJson(nlohmann::ordered_json::parse(
        R"({"newcasetype":"lower","newcaselocation":"all","casetype":"uppercase_pattern"})"));
    // The one older word holds both parts: it replaces lower by upper and all by pattern.
    EXPECT_EQ(method.NewCaseType, TNewCaseType::upper);
    EXPECT_EQ(method.NewCaseLocation, TNewCaseLocation::pattern);
    // An unknown word is refused and not taken as a default.
    EXPECT_THROW(method.LoadFromJson(nlohmann::ordered_json::parse(R"({"newcasetype":"odd"})")),
                 std::runtime_error);

    // Pattern keys only for the pattern location, range keys only for the position location.
    method.NewCaseLocation = TNewCaseLocation::all;
    EXPECT_FALSE(method.SaveToJson().contains("pattern"));
    EXPECT_FALSE(method.SaveToJson().contains("posstart"));
    method.NewCaseLocation = TNewCaseLocation::position;
    EXPECT_TRUE(method.SaveToJson().contains("posstart"));
    EXPECT_FALSE(method.SaveToJson().contains("pattern"));
}

TEST(NewCaseMethod, RoundTripsBothStoredForms)
{
    TBatchMethodNewCase method;
    method.NewCaseType = TNewCaseType::upper;
    method.NewCaseLocation = TNewCaseLocation::pattern;
    method.Pattern = "a;\"b\"";
    method.RegularExpressions = true;
    method.ApplyTo = TApplyTo::extension;
    test::ExpectRoundTrips(method);

    // Pattern still holds its text in the object, but it is not written for this location, so this
    // round trip covers the stored form without it.
    method.NewCaseType = TNewCaseType::lower;
    method.NewCaseLocation = TNewCaseLocation::firstletter_word;
    test::ExpectRoundTrips(method);

    TBatchMethodNewCase legacy;
    // The older word for inverse. It names no location, which means the whole part, and it too is
    // read in any letter case.
    legacy.LoadLegacy("casetype:\"Invert\";applyto:\"extension\";");
    EXPECT_EQ(legacy.NewCaseType, TNewCaseType::inverse);
    EXPECT_EQ(legacy.NewCaseLocation, TNewCaseLocation::all);
    EXPECT_EQ(legacy.ApplyTo, TApplyTo::extension);
}

} // namespace
} // namespace nmw
