/*
 * Checks the functions that turn tag parameters and item data into text: padding, counters, dates,
 * text parts, paths, sizes and track numbers. The tests call them with literal parameter lists and
 * compare the text that comes back. Counters also depend on shared state, the settings in Config()
 * and the run published through BatchState(), so a test sets these before it asks for a value. The
 * fixture restores both counter settings and publishes an empty run after each test, which keeps
 * the tests independent of their order.
 */
#include "tags/tag_formatting.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "app/config.h"
#include "items/batch_list.h"
#include "items/batch_state.h"
#include "items/ren_info.h"
#include "metadata/meta_data.h"
#include "support/temp_dir.h"

namespace nmw {
namespace {

// The time defaults to midnight, and the "c" format leaves the time out for such a date, so cases
// that need a time must pass an hour.
TDateTime dateOf(int y, int m, int d, int h = 0, int n = 0, int s = 0)
{
    return encodeDateTime({y, m, d, h, n, s, 0});
}

// The counters read the run's item count and the counter settings.
class TagFormatting : public testing::Test
{
protected:
    void SetUp() override
    {
        savedPadding_ = Config().renameIncnrZeropadding;
        savedSkip_ = Config().renameIncnrSkipunchecked;
    }
    // GoogleTest calls this after a failed assertion too, so changed settings do not reach the
    // next test.
    void TearDown() override
    {
        Config().renameIncnrZeropadding = savedPadding_;
        Config().renameIncnrSkipunchecked = savedSkip_;
        // A published list can be a local of the test body, which is gone by now, so the pointer
        // to it is replaced as well as the count.
        BatchState().Publish(nullptr, 0, 0);
    }
    // Publishes a count without a list, for counters that need only the number of items.
    void publishCount(std::uint32_t count) { BatchState().Publish(nullptr, count, 0); }

    // Calls the routine with the zero-based indexes 0 to items - 1. The routines get the index
    // from the caller, so a sequence may be shorter than the published run.
    std::vector<std::string> counter(std::string (*routine)(int, const TTagParams&),
                                     const TTagParams& params, int items)
    {
        std::vector<std::string> out;
        for (int i = 0; i < items; ++i)
            out.push_back(routine(i, params));
        return out;
    }

    test::TTempDir dir_;
    bool savedPadding_ = true;
    bool savedSkip_ = false;
};

TEST_F(TagFormatting, PadTagValue_PadsOnlyForValidSpecs)
{
    struct TCase
    {
        std::string_view value, spec, expected;
    };
    // A spec is a digit such as "3" or a run of at most ten zeros whose length is the width.
    // Eleven zeros, "10" and "a3" are no valid specs and leave the value as it is, and a value
    // wider than the spec is not cut.
    static constexpr TCase kCases[] = {
        {"7", "3", "007"},
        {"7", "000", "007"},
        {"7", "0000000000", "0000000007"},
        {"7", "00000000000", "7"},
        {"7", "10", "7"},
        {"7", "a3", "7"},
        {"7", "", "7"},
        {"12345", "3", "12345"},
    };
    for (const TCase& c : kCases) {
        SCOPED_TRACE(std::string(c.spec));
        EXPECT_EQ(PadTagValue(c.value, c.spec), c.expected);
    }
    // Here the length of the spec counts, not its characters: "abcd" means four digits. The sign
    // comes on top of the width, so -42 becomes "-0042".
    EXPECT_EQ(FormatPaddedInt(42, {"abcd"}), "0042");
    EXPECT_EQ(FormatPaddedInt(-42, {"0000"}), "-0042");
    EXPECT_EQ(FormatPaddedInt(42, {}), "42");
    EXPECT_EQ(FormatPaddedInt(42, {""}), "42");
}

TEST_F(TagFormatting, Counters_GiveTheDocumentedSequences)
{
    // The width is that of the last value in the run. With 150 items that is 150, so the first is
    // "001"; from 5 in steps of 10 it is 5 + 149 * 10 = 1495, so the first is "0005".
    Config().renameIncnrZeropadding = true;
    publishCount(150);
    EXPECT_EQ(IncNrValue(0, {}), "001");
    EXPECT_EQ(IncNrValue(149, {}), "150");
    EXPECT_EQ(IncNrValue(0, {"5", "10"}), "0005");
    EXPECT_EQ(IncNrValue(149, {"5", "10"}), "1495");
    // A start that is given but empty or not a number throws for Inc Nr, while the letter counter
    // takes an empty start as "A".
    EXPECT_THROW(IncNrValue(0, {"", "2"}), std::invalid_argument);
    EXPECT_THROW(IncNrValue(0, {"x"}), std::invalid_argument);
    EXPECT_EQ(IncAlphaValue(0, {"", "2"}), "A");

    publishCount(20);
    // The last of 20 values is hexadecimal 14, two digits wide, so the first gets a leading zero.
    const auto hex = counter(&IncHexValue, {}, 20);
    EXPECT_EQ(hex[0], "01");
    EXPECT_EQ(hex[9], "0A");
    EXPECT_EQ(hex[19], "14");
    Config().renameIncnrZeropadding = false;
    EXPECT_EQ(IncHexValue(0, {}), "1");
    EXPECT_EQ(IncHexValue(9, {}), "A");
    // Zeros typed in the start value do not set a width: with padding off, "001" counts from "1".
    EXPECT_EQ(IncNrValue(0, {"001"}), "1");
    Config().renameIncnrZeropadding = true;

    // After "z" comes "aa", in the letter case of the start. A start without a letter gives an
    // empty first value and goes on with "A".
    EXPECT_EQ(counter(&IncAlphaValue, {"z"}, 3), (std::vector<std::string>{"z", "aa", "ab"}));
    EXPECT_EQ(counter(&IncAlphaValue, {"1"}, 2), (std::vector<std::string>{"", "A"}));
    EXPECT_EQ(IncRomanValue(0, {"1994"}), "MCMXCIV");
    EXPECT_EQ(IncRomanValue(0, {"0"}), "");
    EXPECT_EQ(IncRomanValue(0, {"2000000"}), ""); // beyond any sensible numeral

    publishCount(5);
    EXPECT_EQ(counter(&DecNrValue, {}, 5), (std::vector<std::string>{"5", "4", "3", "2", "1"}));
    // The choices repeat by index modulo their number: index 3 of three choices is "a" again.
    EXPECT_EQ(counter(&SwitchValue, {"a", "b", "c"}, 5),
              (std::vector<std::string>{"a", "b", "c", "a", "b"}));
    EXPECT_EQ(SwitchValue(0, {}), "");
    // A negative last value counts ten digits, as the unsigned 32-bit digit count gives.
    EXPECT_EQ(IncNrValue(0, {"0", "-1"}), "0000000000");
}

TEST_F(TagFormatting, DecNr_CountsCheckedItemsOnly_WhenSkipUncheckedIsOn)
{
    TBatchList list;
    for (int i = 0; i < 5; ++i)
        list.Add(std::make_unique<TRenInfo>(dir_.file("f" + std::to_string(i) + ".txt"), true));
    list[1].Checked = false;
    Config().renameIncnrSkipunchecked = true;
    // The count is that of the checked items, four of five. The list goes with it because the
    // counters read the check marks there: item 1 takes no number, so item 2 follows item 0 with
    // "3".
    BatchState().Publish(&list, 4, 0);
    EXPECT_EQ(DecNrValue(0, {}), "4");
    EXPECT_EQ(DecNrValue(2, {}), "3");
    EXPECT_EQ(DecNrValue(3, {}), "2");
    EXPECT_EQ(DecNrValue(4, {}), "1");
    // Inc Nr skips only when the count differs from the list (here it does).
    EXPECT_EQ(IncNrValue(4, {}), "4");
}

TEST_F(TagFormatting, FormatTagDate_FormatsAndAdjusts)
{
    // Hour, minute and second are single digits, so that padded and unpadded fields give different
    // text.
    const TDateTime date = dateOf(2024, 5, 17, 8, 5, 9);
    // The first parameter is the format, with the last argument in its place when it is missing or
    // blank; later parameters move the date. "+1" names no unit and changes nothing, and a zero
    // date gives empty text.
    EXPECT_EQ(FormatTagDate({"YYYY"}, date, "yyyy-mm-dd"), "2024");
    EXPECT_EQ(FormatTagDate({}, date, "yyyy-mm-dd"), "2024-05-17");
    EXPECT_EQ(FormatTagDate({" "}, date, "yyyy-mm-dd"), "2024-05-17");
    EXPECT_EQ(FormatTagDate({"yyyy-mm-dd", "+1d"}, date, ""), "2024-05-18");
    EXPECT_EQ(FormatTagDate({"yyyy-mm-dd", "+1"}, date, ""), "2024-05-17");
    EXPECT_EQ(FormatTagDate({"yyyy"}, 0, "yyyy"), "");

    struct TCase
    {
        std::string_view format, expected;
    };
    // "mm" means minutes after an hour and the month elsewhere. The slash comes out as a hyphen,
    // quoted text is copied without its quotes, and letters that form no field, such as "x_", are
    // copied.
    static constexpr TCase kCases[] = {
        {"hh:mm", "08:05"},
        {"h:n:s", "8:5:9"},
        {"d/m/yy", "17-5-24"},
        {"ddd dddd", "Fri Friday"},
        {"mmm mmmm", "May May"},
        {"'at' hh", "at 08"},
        {"\"y\"yyyy", "y2024"},
        {"hh am/pm", "08 am"},
        {"c", "2024-05-17 08:05:09"},
        {"t", "08:05"},
        {"zzz", "000"},
        {"x_yyyy", "x_2024"},
    };
    for (const TCase& c : kCases) {
        SCOPED_TRACE(std::string(c.format));
        EXPECT_EQ(FormatDateByPattern(date, c.format), c.expected);
    }
    EXPECT_EQ(FormatDateByPattern(dateOf(2024, 5, 17, 15), "h a/p"), "3 p");
    EXPECT_EQ(FormatDateByPattern(dateOf(2024, 5, 17), "c"), "2024-05-17");
    // An hour is on the 12-hour clock when a marker follows it anywhere, not when one went before.
    EXPECT_EQ(FormatDateByPattern(dateOf(2024, 5, 17, 15), "hh ampm hh"), "03 PM 15");
    EXPECT_EQ(FormatDateByPattern(dateOf(2024, 5, 17, 15), "hh x hh x a/p"), "03 x 03 x p");
}

// A format of a million fields is formatted in one pass (each hour field once looked for a marker
// through the rest of the format), and gives at most 1 MiB of text.
TEST_F(TagFormatting, LongFormatsAreLinearAndBounded)
{
    const TDateTime date = dateOf(2024, 5, 17, 15, 5, 9);
    std::string format;
    for (int i = 0; i < (1 << 18); ++i)
        format += "hx";
    const std::string text = FormatDateByPattern(date, format + "am/pm");
    // Each of the 262,144 "hx" pairs becomes "3x" and the marker adds "pm": 524,290 bytes, within
    // the limit. The marker stands at the very end, yet it decides the clock of the first hour
    // too.
    EXPECT_EQ(text.size(), (std::size_t{2} << 18) + 2);
    EXPECT_TRUE(text.starts_with("3x3x")) << text.substr(0, 10);
    EXPECT_TRUE(text.ends_with("3xpm")) << text.substr(text.size() - 10);
    std::string names;
    for (int i = 0; i < (1 << 18); ++i)
        names += "c ";
    // Each "c " gives 20 characters, a 19-character date and time and a space, so the whole would
    // take 5 MiB.
    EXPECT_THROW(FormatDateByPattern(date, names), std::length_error);
}

TEST_F(TagFormatting, AdjustDate_StepsByCalendarUnits)
{
    // The 31st shows what a month step does when the target month is shorter: it ends on its last
    // day, 29 February in the leap year 2024. Units are lower case, so "+1M" changes nothing.
    const TDateTime jan31 = dateOf(2024, 1, 31, 10);
    EXPECT_EQ(AdjustDate(jan31, "+1m", '\0'), dateOf(2024, 2, 29, 10));
    EXPECT_EQ(AdjustDate(jan31, "+1M", '\0'), jan31);
    EXPECT_EQ(AdjustDate(jan31, "-1y", '\0'), dateOf(2023, 1, 31, 10));
    // Hours are fractions of a day in a double, so the result is compared with a tolerance of 1e-9
    // days, less than a tenth of a millisecond.
    EXPECT_NEAR(AdjustDate(jan31, "+1d-2h", '\0'), dateOf(2024, 2, 1, 8), 1e-9);
    // Each step needs its own sign: "2h" without one is not applied.
    EXPECT_DOUBLE_EQ(AdjustDate(jan31, "+1d2h", '\0'), dateOf(2024, 2, 1, 10));
    // The last argument is the unit for a number that has none.
    EXPECT_NEAR(AdjustDate(jan31, "+2", 'h'), dateOf(2024, 1, 31, 12), 1e-9);
    EXPECT_EQ(AdjustDate(jan31, "+99999999999999999999y", '\0'), jan31);
    // "x" is passed over and the others add up: 10:00 plus 2 minus 30 minutes is 09:32.
    EXPECT_NEAR(ApplyDateAdjustParams(jan31, {"+2", "x", "-30"}, 'n'), dateOf(2024, 1, 31, 9, 32),
                1e-9);
}

TEST_F(TagFormatting, DayMonthYearAndTimeParts)
{
    const TDateTime monday = dateOf(2024, 5, 6);
    struct TCase
    {
        std::string_view spec, expected;
    };
    // Three letters x give the short name and four the long one, in the letter case of the
    // pattern. "+1d" is a date adjustment, so it is passed over and the default "06" results;
    // other unknown specs give empty text.
    static constexpr TCase kDays[] = {
        {"xxx", "mon"}, {"XXXX", "MONDAY"}, {"Xxx", "Mon"}, {"x", "Mon"}, {"0", "6"},
        {"00", "06"},   {"+1d", "06"},      {"abc", ""},    {"1", ""},    {"000", ""},
    };
    for (const TCase& c : kDays) {
        SCOPED_TRACE(std::string(c.spec));
        EXPECT_EQ(FormatDayValue(monday, {std::string(c.spec)}), c.expected);
    }
    EXPECT_EQ(FormatDayValue(monday, {}), "06");
    EXPECT_EQ(FormatMonthValue(3, {"XxXx"}), "March");
    EXPECT_EQ(FormatMonthValue(3, {}), "03");
    EXPECT_EQ(FormatYearValue(2024, {"yy"}), "24");
    EXPECT_EQ(FormatYearValue(2024, {"+1"}), "2024");
    EXPECT_EQ(FormatYearValue(2024, {"yyyy"}), "2024");
    EXPECT_EQ(FormatTimePartValue(7, {}), "07");
    EXPECT_EQ(FormatTimePartValue(7, {"1"}), "7");
    EXPECT_EQ(FormatTimePartValue(7, {"+2h"}), "07");
    // Days are numbered from Monday as 1, and a number out of range gives an empty name.
    EXPECT_EQ(LongDayName(7), "Sunday");
    EXPECT_EQ(ShortMonthName(13), "");
}

TEST_F(TagFormatting, TextParts_CountCharacters)
{
    // Start and length count characters from 1, not bytes: "Ö" and "Ü" take two bytes each in
    // UTF-8 and still count as one. Without a length the result is empty.
    EXPECT_EQ(SubstrValue("abcdef", {"2", "3"}), "bcd");
    EXPECT_EQ(SubstrValue("abcdef", {"2"}), "");
    EXPECT_EQ(SubstrValue("ÄÖÜab", {"2", "2"}), "ÖÜ");
    // With a separator, counting starts after its first occurrence: in "b_c" the first two
    // characters are "b_".
    EXPECT_EQ(SubstrValue("a_b_c", {"1", "2", "_"}), "b_");
    EXPECT_EQ(RSubstrValue("abcdef", {"1", "3"}), "def");
    // Counted from the right, position 2 is "e"; a length past the beginning is cut to what is
    // there.
    EXPECT_EQ(RSubstrValue("abcdef", {"2", "9"}), "abcde");
    EXPECT_EQ(RSubstrValue("abcdÄ", {"1", "2"}), "dÄ");
    EXPECT_EQ(WordValue("my holiday photo", {"2", "2"}), "holiday photo");
    EXPECT_EQ(WordValue("my  holiday", {"x"}), "my");
}

TEST_F(TagFormatting, ItemValues_PathPartEmailAndSizes)
{
    TRenInfo item(dir_.file("photos/2024/img.jpg"), true);
    EXPECT_EQ(PathPartValue(item, {"1"}), "2024");
    EXPECT_EQ(PathPartValue(item, {}), "2024");

    auto meta = std::make_unique<TMetaData>();
    // The comma inside the quotes does not split the list, so it holds two entries. Negative
    // numbers count from the end, an entry keeps its leading space, and a number past the end
    // gives empty text.
    meta->AddValue("To", "\"Doe, John\" <john@example.com>, jane@example.com");
    item.SetMetaFile(std::move(meta));
    EXPECT_EQ(EmailAddressValue(item, "to", {"1"}), "Doe, John");
    EXPECT_EQ(EmailAddressValue(item, "to", {"-1"}), " jane@example.com");
    EXPECT_EQ(EmailAddressValue(item, "to", {"3"}), "");
    EXPECT_EQ(EmailAddressValue(item, "to", {}), "Doe, John");

    // 1536 is one and a half times 1024, and the result is rounded to 2, not cut to 1.
    EXPECT_EQ(FileSizeValue(1536, 1, {}), "2");
    EXPECT_EQ(FileSizeValue(1536, 1, {"000"}), "002");

    // 600 pixels at 300 DPI are 2 inches, or 5.08 cm, shown with one decimal.
    item.DPI = 300;
    EXPECT_EQ(FormatImageDimension(600, item, {"", "inch"}), "2.0");
    EXPECT_EQ(FormatImageDimension(600, item, {"", "cm"}), "5.1");
    EXPECT_EQ(FormatImageDimension(600, item, {"0000"}), "0600");
    EXPECT_EQ(FormatImageDimension(0, item, {}), "");
}

TEST_F(TagFormatting, FormatTrackValue_PadsByCount)
{
    Config().renameIncnrZeropadding = true;
    // The width comes from the track total, 12 giving two digits, and with no total from the run's
    // 150 items, giving three. A format of its own overrides both, and track 0 gives empty text.
    publishCount(150);
    EXPECT_EQ(FormatTrackValue(3, {}, 12), "03");
    EXPECT_EQ(FormatTrackValue(3, {}, 0), "003");
    EXPECT_EQ(FormatTrackValue(3, {"0000"}, 0), "0003");
    EXPECT_EQ(FormatTrackValue(0, {}, 12), "");
    Config().renameIncnrZeropadding = false;
    EXPECT_EQ(FormatTrackValue(3, {}, 12), "3");
}

} // namespace
} // namespace nmw
