/*
 * Runs the swap method over in-memory items and compares the resulting names, then saves and loads
 * its settings. A run reads the method's separator and occurrence and each item's error code and
 * new name, so the tests set all of these before Execute.
 */
#include "methods/swap.h"

#include <gtest/gtest.h>

#include "support/method_runs.h"

namespace nmw {
namespace {

using test::RunMethod;

TEST(SwapMethod, SwapsAroundTheChosenSeparator)
{
    struct TCase
    {
        std::string separator;
        int occurrence;
        std::string name;
        std::string expected;
    };
    // Occurrence 2 splits a_b_c at the second underscore into a_b and c, giving c_a_b; there is no
    // third, so occurrence 3 leaves the name alone. An empty side is allowed: -x becomes x-.
    const TCase cases[] = {
        {" - ", 1, "Artist - Title", "Title - Artist"},
        {"_", 1, "a_b_c", "b_c_a"},
        {"_", 2, "a_b_c", "c_a_b"},
        {"_", 3, "a_b_c", "a_b_c"},
        {"aa", 1, "aaa", "aaa"},
        {"-", 1, "-x", "x-"},
        {" – ", 1, "Été – Hiver", "Hiver – Été"},
        {" - ", 1, "A - B.mp3", "B - A.mp3"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name + " " + std::to_string(c.occurrence));
        TBatchMethodSwap method;
        method.Separator = c.separator;
        method.Occurrence = c.occurrence;
        EXPECT_EQ(RunMethod(method, c.name), c.expected);
    }
}

TEST(SwapMethod, OnlyItemsWithoutProblems)
{
    TBatchMethodSwap method;
    method.Separator = "_";
    test::TTestItems items({"a_b", "c_d", "e_f"});
    items[1].SetErrorCode(kErrInvalidTag);
    test::SetContainsCondition(method, "_");
    // Changed after construction: the condition looks at the new name, which no longer contains an
    // underscore.
    items[2].NewName = "e-f";
    method.Execute(items.list(), false);
    EXPECT_EQ(items.newNames(), (std::vector<std::string>{"b_a", "c_d", "e-f"}));
    // A run raises an occurrence below 1 to 1.
    EXPECT_EQ(method.Occurrence, 1);
}

TEST(SwapMethod, RoundTripsBothStoredForms)
{
    TBatchMethodSwap method;
    method.Separator = ";\"";
    method.Occurrence = 10;
    method.ApplyTo = TApplyTo::extension;
    test::ExpectRoundTrips(method);

    // 10 survives the round trip above, while 0, 11 and a non-number load as 1.
    for (const char* occurrence : {"0", "11", "x"}) {
        TBatchMethodSwap loaded;
        loaded.LoadLegacy(std::string("separator:\"_\";occurrence:\"") + occurrence + "\";");
        EXPECT_EQ(loaded.Occurrence, 1) << occurrence;
    }
}

} // namespace
} // namespace nmw
