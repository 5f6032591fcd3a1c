/*
 * Checks the method that cuts a block of characters out of a name and puts it back in another
 * place. Start, length and target are kept as texts, because the start may also be a search text
 * or an expression, and the fields may hold tags. The flags change how positions are counted.
 * Malformed tags and bad expressions leave the names alone and show up as status codes on the
 * items.
 */
#include "methods/move.h"

#include <gtest/gtest.h>

#include "support/method_runs.h"

namespace nmw {
namespace {

using test::RunMethod;

struct TMoveCase
{
    std::string_view label;
    std::string from;
    std::string count;
    std::string to;
    bool relative;
    bool backwards;
    bool regex;
    std::string name;
    std::string expected;
};

TEST(MoveMethod, MovesBlocks)
{
    // Positions start at 1, and the target counts in what is left after the cut: "abcdef" without
    // "bc" is "adef", so target 3 puts the block before e and gives "adbcef". From target 4 on,
    // the block goes to the end. Counting backwards works as if the name were reversed, so start 1
    // with count 2 takes "ef".
    const TMoveCase cases[] = {
        {"to the front", "2", "2", "1", false, false, false, "abcdef", "bcadef"},
        {"to 3", "2", "2", "3", false, false, false, "abcdef", "adbcef"},
        {"to 4 appends", "2", "2", "4", false, false, false, "abcdef", "adefbc"},
        {"to 5 appends", "2", "2", "5", false, false, false, "abcdef", "adefbc"},
        {"to 6 appends", "2", "2", "6", false, false, false, "abcdef", "adefbc"},
        {"relative target", "2", "2", "3", true, false, false, "abcdef", "adefbc"},
        {"backwards to the front", "1", "2", "6", false, true, false, "abcdef", "efabcd"},
        {"backwards to the end", "1", "2", "1", false, true, false, "abcdef", "abcdef"},
        {"search text start", "_", "3", "1", false, false, false, "ab_cde", "cdeab_"},
        {"from 0", "0", "2", "1", false, false, false, "abcdef", "abcdef"},
        {"count 0", "2", "0", "1", false, false, false, "abcdef", "abcdef"},
        {"characters, not bytes", "2", "2", "1", false, false, false, "aéöb", "éöab"},
        {"backwards on characters", "1", "1", "3", false, true, false, "äöü", "üäö"},
        {"backwards beyond the start moves what there is", "2", "5", "9", false, true, false, "abc",
         "abc"},
        {"expression start, in bytes", "é", "1", "1", false, false, true, "aébc", "baéc"},
        {"expression that does not match", "z", "1", "1", false, false, true, "abc", "abc"},
    };
    for (const TMoveCase& c : cases) {
        SCOPED_TRACE(c.label);
        TBatchMethodMove method;
        // A search text or expression puts the start right after its match: "_" in "ab_cde" with
        // count 3 takes "cde". The é takes two bytes in UTF-8, and the block must still begin at
        // the b behind it.
        method.MoveFrom = c.from;
        method.MoveCount = c.count;
        method.MoveTo = c.to;
        method.Relative = c.relative;
        method.Backwards = c.backwards;
        method.RegularExpressions = c.regex;
        EXPECT_EQ(RunMethod(method, c.name), c.expected);
    }
}

TEST(MoveMethod, MalformedTagsReplaceAnyStatus)
{
    TBatchMethodMove method;
    method.MoveFrom = "1";
    method.MoveCount = "1";
    method.MoveTo = "<";
    test::TTestItems items({"ab", "cd"});
    // This earlier error is overwritten by the tag error. The method that changes case does the
    // opposite and keeps it.
    items[0].SetErrorCode(kErrInvalidRegex);
    method.Execute(items.list(), false);
    EXPECT_EQ(items.codes(), (std::vector<int>{kErrInvalidTag, kErrInvalidTag}));
    EXPECT_EQ(items.newNames(), (std::vector<std::string>{"ab", "cd"}));
}

TEST(MoveMethod, BadExpressionMarksEachItem)
{
    TBatchMethodMove method;
    // An unclosed group cannot be compiled. Count and target are valid, so the expression is the
    // only cause of the codes.
    method.MoveFrom = "(";
    method.MoveCount = "1";
    method.MoveTo = "1";
    method.RegularExpressions = true;
    test::TTestItems items({"ab", "cd"});
    method.Execute(items.list(), false);
    EXPECT_EQ(items.codes(), (std::vector<int>{kErrInvalidRegex, kErrInvalidRegex}));
}

TEST(MoveMethod, RoundTripsBothStoredForms)
{
    TBatchMethodMove method;
    method.MoveFrom = "a;b";
    // Not a usable number, but it must be stored just as typed, quotes included; the tag in the
    // target must likewise be stored as text and not as its value.
    method.MoveCount = "\"2\"";
    method.MoveTo = "<Name>";
    method.Relative = true;
    method.Backwards = true;
    method.ApplyTo = TApplyTo::nameandextension;
    method.RegularExpressions = true;
    test::ExpectRoundTrips(method);
}

} // namespace
} // namespace nmw
