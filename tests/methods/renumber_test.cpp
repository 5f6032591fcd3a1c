/*
 * Checks the method that rewrites a number inside a name, either with the next value of a sequence
 * or by adding a difference to the number found. Two small helpers set up these modes and the
 * tests then adjust single fields. The cases cover which digits count as a number, how wide the
 * result is written, and which numbers are left as they are. The last test covers stored settings
 * and their defaults.
 */
#include "methods/renumber.h"

#include <gtest/gtest.h>

#include "support/method_runs.h"

namespace nmw {
namespace {

using test::RunMethod;

// Leaves Change alone and so relies on absolute being its default. Like setRelative it writes
// NumberPosition, so a test that wants another position must set it after the call.
void setAbsolute(TBatchMethodRenumber& method, int newNumber, int skip)
{
    method.NumberPosition = 1;
    method.NewNumber = newNumber;
    method.Skip = skip;
}

void setRelative(TBatchMethodRenumber& method, int difference)
{
    method.NumberPosition = 1;
    method.Change = TNumberChange::relative;
    method.NumberDifference = difference;
}

TEST(RenumberMethod, NumbersASequence)
{
    TBatchMethodRenumber method;
    setAbsolute(method, 1, 1);
    // Each item gets the start plus its index times the step. The third name has no digits, so
    // nothing is added to it.
    EXPECT_EQ(RunMethod(method, {"a7", "b9", "c"}), (std::vector<std::string>{"a1", "b2", "c"}));

    const std::vector<std::string> renumbered =
        RunMethod(method, {"x5", "x5", "x5", "x5", "x5", "x5", "x5", "x5", "x5", "x5", "x5", "x5"});
    // The width follows the largest number of the run: twelve items end at 12, so the first is
    // written as 01, while the three items above needed no zero.
    EXPECT_EQ(renumbered.front(), "x01");
    EXPECT_EQ(renumbered.back(), "x12");

    TBatchMethodRenumber manual;
    setAbsolute(manual, 10, 5);
    manual.ZeroPad = TZeroPadMode::manual;
    manual.NumberLength = 3;
    EXPECT_EQ(RunMethod(manual, {"a1", "b1", "c1"}),
              (std::vector<std::string>{"a010", "b015", "c020"}));

    // Items outside the condition keep their index.
    TBatchMethodRenumber conditional;
    setAbsolute(conditional, 1, 1);
    test::SetContainsCondition(conditional, "a");
    EXPECT_EQ(RunMethod(conditional, {"a9", "b9", "a9"}),
              (std::vector<std::string>{"a1", "b9", "a3"}));
}

struct TRelativeCase
{
    std::string_view label;
    int difference;
    bool negative;
    int position;
    std::string name;
    std::string expected;
};

TEST(RenumberMethod, ChangesNumbersByADifference)
{
    // With negative numbers the dash belongs to the number: "x-5" is -5, and -10 more gives -15.
    // Without them the number is 5 and the result -5 follows the dash that stays, hence "x--5". A
    // number or sum beyond 64 bits leaves the name unchanged.
    const TRelativeCase cases[] = {
        {"keeps the width", 1, false, 1, "file009", "file010"},
        {"width is a minimum", 1, false, 1, "file99", "file100"},
        {"negative numbers", -10, true, 1, "x-5", "x-15"},
        {"without negative numbers", -10, false, 1, "x-5", "x--5"},
        {"second number", 1, false, 2, "a1b2c3", "a1b3c3"},
        {"no fourth number", 1, false, 4, "a1b2c3", "a1b2c3"},
        {"position 0", 1, false, 0, "a1", "a1"},
        // Only 0-9 count: the Arabic-Indic digits are not a number to renumber.
        {"other scripts' digits", 1, false, 1, "a\u0661\u0662b3", "a\u0661\u0662b4"},
        {"25 digits stay", 1, false, 1, "id1234567890123456789012345",
         "id1234567890123456789012345"},
        {"overflow stays", 1, false, 1, "n9223372036854775807", "n9223372036854775807"},
    };
    for (const TRelativeCase& c : cases) {
        SCOPED_TRACE(c.label);
        TBatchMethodRenumber method;
        setRelative(method, c.difference);
        method.NegativeNumbers = c.negative;
        method.NumberPosition = c.position;
        EXPECT_EQ(RunMethod(method, c.name), c.expected);
    }

    TBatchMethodRenumber extension;
    setRelative(extension, 1);
    extension.ApplyTo = TApplyTo::extension;
    EXPECT_EQ(RunMethod(extension, "song.mp3"), "song.mp4");
}

TEST(RenumberMethod, CapsTheManualWidth)
{
    TBatchMethodRenumber method;
    setAbsolute(method, 1, 1);
    method.ZeroPad = TZeroPadMode::manual;
    method.NumberLength = 2000000000;
    const std::string name = RunMethod(method, "a1");
    // One letter and 1024 digits: the width is capped, or this length would ask for a name of two
    // billion characters.
    EXPECT_EQ(name.size(), 1 + 1024u);
}

TEST(RenumberMethod, FormatsWithZerosAfterTheSign)
{
    // The width counts digits and not the sign, so width 3 gives four characters here.
    EXPECT_EQ(FormatZeroPadded(-5, 3), "-005");
    EXPECT_EQ(FormatZeroPadded(1234, 2), "1234");
    EXPECT_EQ(FormatZeroPadded(0, 0), "0");
}

TEST(RenumberMethod, RoundTripsBothStoredForms)
{
    TBatchMethodRenumber method;
    setAbsolute(method, 5, 2);
    method.ZeroPad = TZeroPadMode::manual;
    method.NumberLength = 4;
    method.ApplyTo = TApplyTo::nameandextension;
    method.NegativeNumbers = true;
    method.NumberDifference = 5;
    test::ExpectRoundTrips(method);
    method.Change = TNumberChange::relative;
    method.ZeroPad = TZeroPadMode::no;
    // Also takes a negative number through both stored forms; the two number fields again hold the
    // same value, as with 5 above.
    method.NumberDifference = -3;
    method.NewNumber = -3;
    test::ExpectRoundTrips(method);

    TBatchMethodRenumber loaded;
    loaded.LoadFromJson(nlohmann::ordered_json::parse(R"({"change":"RELATIVE"})"));
    // The stored word is matched whatever its case, and fields that are not in the text get the
    // values below.
    EXPECT_EQ(loaded.Change, TNumberChange::relative);
    EXPECT_EQ(loaded.NumberPosition, 1);
    EXPECT_EQ(loaded.NumberLength, 3);
}

} // namespace
} // namespace nmw
