/*
 * Runs the trim method over names with different character sets, places and name parts, then
 * checks its condition and its stored settings. The main test is a table: each row fills a fresh
 * method, and RunMethod returns the new name to compare.
 */
#include "methods/trim.h"

#include <gtest/gtest.h>

#include "support/method_runs.h"

namespace nmw {
namespace {

using test::RunMethod;

// Rows are filled by position, so the order of the fields must match the table below.
struct TTrimCase
{
    std::string_view label;
    std::string characters;
    TTrimLocation location;
    bool inverse;
    bool caseSensitive;
    TApplyTo applyTo;
    std::string name;
    std::string expected;
};

TEST(TrimMethod, TrimsByLocation)
{
    using L = TTrimLocation;
    const std::string set(kDefaultTrimCharacters);
    const TApplyTo both = TApplyTo::nameandextension;
    // The chosen part is trimmed on its own and the dot between name and extension stays: a.-jpg-
    // has the extension -jpg-, which becomes jpg and gives a.jpg. With only the name part chosen,
    // the extension .- survives although both characters are in the set. A name part may end up
    // empty, as ___.txt shows. Inverse removes what is not in the set, so a1b2 leaves 12.
    const TTrimCase cases[] = {
        {"both ends of the whole name", set, L::start_and_end, false, false, both, "__a b.-",
         "a b"},
        {"both ends of the name part", set, L::start_and_end, false, false, TApplyTo::name,
         "__a b.-", "a b.-"},
        {"start", set, L::start, false, false, both, " -x- ", "x- "},
        {"end", set, L::end, false, false, both, " -x- ", " -x"},
        {"everywhere", set, L::all, false, false, both, "a b_c", "abc"},
        {"inverse keeps only the set", "0123456789", L::all, true, false, both, "a1b2", "12"},
        {"letters in any case", "x", L::start_and_end, false, false, both, "XaX", "a"},
        {"letters with case", "x", L::start_and_end, false, true, both, "XaX", "XaX"},
        {"nothing left", set, L::start_and_end, false, false, TApplyTo::name, "___.txt", ".txt"},
        {"extension", set, L::start_and_end, false, false, TApplyTo::extension, "a.-jpg-", "a.jpg"},
        // "é" and "è" share their first byte: whole characters are compared.
        {"non-ASCII set character", "é", L::start_and_end, false, false, both, "éèaé", "èa"},
        {"non-ASCII everywhere", "é", L::all, false, false, both, "èéè", "èè"},
        {"non-ASCII inverse", "é", L::all, true, false, both, "èéè", "é"},
    };
    for (const TTrimCase& c : cases) {
        SCOPED_TRACE(c.label);
        TBatchMethodTrim method;
        method.Characters = c.characters;
        method.Location = c.location;
        method.InverseMatch = c.inverse;
        method.CaseSensitive = c.caseSensitive;
        method.ApplyTo = c.applyTo;
        EXPECT_EQ(RunMethod(method, c.name), c.expected);
    }
}

TEST(TrimMethod, HonoursItsCondition)
{
    TBatchMethodTrim method;
    method.Characters = "_";
    test::SetContainsCondition(method, "a");
    // _b_ lacks the a that the condition asks for, so it keeps its underscores.
    EXPECT_EQ(RunMethod(method, {"_a_", "_b_"}), (std::vector<std::string>{"a", "_b_"}));
}

TEST(TrimMethod, RoundTripsBothStoredForms)
{
    TBatchMethodTrim method;
    // Includes both characters that the older text form escapes.
    method.Characters = ";\"x";
    method.Location = TTrimLocation::all;
    method.ApplyTo = TApplyTo::extension;
    method.CaseSensitive = true;
    method.InverseMatch = true;
    test::ExpectRoundTrips(method);

    TBatchMethodTrim loaded;
    // Settings without characters load the default set, and the location word is read in any case.
    loaded.LoadFromJson(nlohmann::ordered_json::parse(R"({"location":"END"})"));
    EXPECT_EQ(loaded.Characters, kDefaultTrimCharacters);
    EXPECT_EQ(loaded.Location, TTrimLocation::end);
    EXPECT_THROW(loaded.LoadFromJson(nlohmann::ordered_json::parse(R"({"location":"middle"})")),
                 std::runtime_error);
}

} // namespace
} // namespace nmw
