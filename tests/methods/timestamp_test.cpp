/*
 * Checks how the timestamp method gets a new date from a name pattern, the parent folder, fixed or
 * relative numbers, other dates of the item or metadata, and how its settings are stored. Most
 * tests give an item a known new date, run Execute, and compare the error code and the date as
 * text. The new date is both input and output of a run: parts the method does not supply come from
 * it, and a second method continues from it. The last tests save and load the settings and check
 * which words the loader rejects.
 */
#include "methods/timestamp.h"

#include <gtest/gtest.h>

#include "app/value_format.h"
#include "metadata/meta_data.h"
#include "support/method_runs.h"

namespace nmw {
namespace {

// ApplyTo is a bit mask, so this can be joined with the bits of other dates by |.
constexpr auto kModified = TimestampBit(TTimestampApplyTo::modified);

// Parts left out are zero, so at(2010, 1, 1) is midnight at the start of that day.
TDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return encodeDateTime({y, mo, d, h, mi, s, ms});
}

// The text ends at whole seconds. A test that cares about milliseconds has to decode the value
// itself.
std::string text(TDateTime value)
{
    return DateTimeToText(value);
}

TEST(TimestampPattern, BuildsGroupsFromBracketedDateParts)
{
    struct TCase
    {
        std::string_view label, pattern, expression;
        // Indexed by date part in the order year, month, day, hour, minute, second. The value is
        // the zero-based number of the capture group holding that part, or -1 when the pattern
        // lacks it.
        std::array<int, 6> groups;
    };
    // For <SEC><min>_<Hour> the groups appear as second, minute, hour, so hour is 2, minute 1 and
    // second 0, with -1 for the three date parts. A word in brackets that is no date part loses
    // its brackets and stays as lower-case literal text. A repeated part still makes a group at
    // both places, but only the later one is recorded: the day in <Day>.<Month>.<Day> is group 2,
    // not 0.
    const TCase cases[] = {
        {"default", "<Year>-<Month>-<Day>", "([0-9]{1,4})-([0-9]{1,2})-([0-9]{1,2})",
         {0, 1, 2, -1, -1, -1}},
        {"time parts in any order and case", "<SEC><min>_<Hour>", "([0-9]{1,2})([0-9]{1,2})_([0-9]{1,2})",
         {-1, -1, -1, 2, 1, 0}},
        {"a repeated part takes its later group", "<Day>.<Month>.<Day>",
         "([0-9]{1,2})\\.([0-9]{1,2})\\.([0-9]{1,2})", {-1, 1, 2, -1, -1, -1}},
        {"Minute is no date part", "<Minute>", "minute", {-1, -1, -1, -1, -1, -1}},
        {"special characters are literal", "(<Year>) [x]*", "\\(([0-9]{1,4})\\) \\[x\\]\\*",
         {0, -1, -1, -1, -1, -1}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.label);
        const TTimestampPattern built = BuildTimestampPattern(c.pattern);
        EXPECT_EQ(built.expression, c.expression);
        EXPECT_EQ(built.groups, c.groups);
    }
}

TEST(TimestampMethod, TakesDatePartsFromTheName)
{
    // The current new value is 2000-01-02 03:04:05.678: parts the pattern does not find stay.
    const TDateTime start = at(2000, 1, 2, 3, 4, 5, 678);
    struct TCase
    {
        std::string_view label, pattern, name, expected;
        int code;
    };
    // Adjacent parts work because the groups are greedy: in 20210704 the year takes four digits,
    // leaving 07 for the month and 04 for the day. A date is taken whole or not at all: 2021-13
    // fails on the month, and the year stays 2000 as well. Literal text matches in any case, so
    // <Minute> finds MINUTE and the item stays OK although no part was taken.
    const TCase cases[] = {
        {"default pattern", "<Year>-<Month>-<Day>", "IMG 2021-07-04 party.jpg",
         "2021-07-04 03:04:05", kErrOk},
        {"date and time", "<Year><Month><Day>_<Hour><Min><Sec>", "20210704_153000.jpg",
         "2021-07-04 15:30:00", kErrOk},
        {"no digits", "<Year><Month><Day>_<Hour><Min><Sec>", "holiday.jpg",
         "2000-01-02 03:04:05", kErrPatternNotFound},
        {"Minute is literal text", "<Minute>", "12.jpg", "2000-01-02 03:04:05",
         kErrPatternNotFound},
        {"literal text matches, no part taken", "<Minute>", "MINUTE 12.jpg",
         "2000-01-02 03:04:05", kErrOk},
        {"real parentheses", "(<Year>)", "(2020) trip.jpg", "2020-01-02 03:04:05", kErrOk},
        {"parentheses are not optional", "(<Year>)", "2020 trip.jpg", "2000-01-02 03:04:05",
         kErrPatternNotFound},
        {"no such month", "<Year>-<Month>", "2021-13 x.jpg", "2000-01-02 03:04:05",
         kErrInvalidTimestamp},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.label);
        TBatchMethodTimestamp method;
        method.ApplyTo = kModified;
        method.Change = TTimestampChange::filenamepattern;
        method.Pattern = c.pattern;
        test::TTestItems items({c.name});
        items[0].Name = std::string(c.name);
        items[0].SetNewModifiedDate(start);
        method.Execute(items.list(), true);
        EXPECT_EQ(items[0].ErrorCode, c.code);
        EXPECT_EQ(text(items[0].NewModifiedDate()), c.expected);
        // The expected text cannot show milliseconds, so a run that reset them would pass the
        // comparison above. No pattern supplies them, hence 678 must survive even when all six
        // other parts are replaced.
        if (c.code == kErrOk) {
            EXPECT_EQ(decodeDateTime(items[0].NewModifiedDate()).millisecond, 678);
        }
        if (c.code == kErrInvalidTimestamp) {
            EXPECT_FALSE(items[0].ErrorMessage.empty());
        }
    }
}

TEST(TimestampMethod, ParentFolderPatternReadsTheFolderName)
{
    TBatchMethodTimestamp method;
    method.ApplyTo = kModified;
    method.Change = TTimestampChange::dirnamepattern;
    method.Pattern = "<Day>.<Month>.<Year>";
    // The file name carries another date in the same form, so the expected 2019 can only come from
    // the folder. This item is built without TTestItems, so its status has to be set to OK here.
    // No new date is set either, which is why the time comes out as midnight.
    TRenInfo item("/photos/Trip 06.05.2019/a 01.01.2001.jpg", true);
    item.SetErrorCode(kErrOk);
    TRenInfoList list{&item};
    method.Execute(list, true);
    EXPECT_EQ(item.ErrorCode, kErrOk);
    EXPECT_EQ(text(item.NewModifiedDate()), "2019-05-06 00:00:00");
}

TEST(TimestampMethod, ANewMethodStartsWithTheDefaultPattern)
{
    // As a loaded one without a pattern does: not with an empty expression (117 on every item).
    for (const TTimestampChange change :
         {TTimestampChange::filenamepattern, TTimestampChange::dirnamepattern}) {
        SCOPED_TRACE(static_cast<int>(change));
        TBatchMethodTimestamp method;
        method.ApplyTo = kModified;
        method.Change = change;
        // Folder and file name hold the same date, so one item serves both modes.
        TRenInfo item("/photos/2019-05-06 trip/IMG 2019-05-06 party.jpg", true);
        item.SetErrorCode(kErrOk);
        TRenInfoList list{&item};
        method.Execute(list, true);
        EXPECT_EQ(item.ErrorCode, kErrOk);
        // Only the first ten characters, the date, matter here.
        EXPECT_EQ(text(item.NewModifiedDate()).substr(0, 10), "2019-05-06");
    }
}

TEST(TimestampMethod, UnpairedBracketMarksItemsAndTheRunGoesOn)
{
    // Typed half-way: "<Year>-<Mon". The preview shows 116 instead of failing as a whole.
    TBatchMethodTimestamp method;
    method.ApplyTo = kModified;
    method.Change = TTimestampChange::filenamepattern;
    method.Pattern = "<Year>-<<Month>";
    test::TTestItems items({"2021-07 a", "b"});
    // The broken pattern belongs to the method and not to an item, so the unchecked item is
    // expected to get the code too.
    items[1].Checked = false;
    const TDateTime before = items[0].NewModifiedDate();
    method.Execute(items.list(), true);
    EXPECT_EQ(items.codes(), (std::vector<int>{kErrInvalidTag, kErrInvalidTag}));
    EXPECT_EQ(items[0].NewModifiedDate(), before);
}

TEST(TimestampMethod, RelativeShiftClampsToTheMonth)
{
    struct TCase
    {
        std::string_view label;
        TDateTime from;
        int years, months, days, hours;
        std::string_view expected;
    };
    // Order matters in the fourth case. Adding the year first turns 29 February 2024 into 28
    // February 2025, and the month then gives 28 March; adding the month first would end on 29
    // March. In the last case one day back from 1 January 01:00 is 31 December 01:00, and two
    // hours less is 30 December 23:00.
    const TCase cases[] = {
        {"31 January + 1 month", at(2023, 1, 31, 10), 0, 1, 0, 0, "2023-02-28 10:00:00"},
        {"31 January + 1 month, leap year", at(2024, 1, 31), 0, 1, 0, 0, "2024-02-29 00:00:00"},
        {"29 February + 1 year", at(2024, 2, 29), 1, 0, 0, 0, "2025-02-28 00:00:00"},
        {"years, then months", at(2024, 2, 29), 1, 1, 0, 0, "2025-03-28 00:00:00"},
        {"backwards across a year", at(2024, 1, 1, 1), 0, 0, -1, -2, "2023-12-30 23:00:00"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.label);
        TBatchMethodTimestamp method;
        method.ApplyTo = kModified;
        method.Change = TTimestampChange::relative;
        method.Year = c.years;
        method.Month = c.months;
        method.Day = c.days;
        method.Hour = c.hours;
        test::TTestItems items({"a"});
        items[0].SetNewModifiedDate(c.from);
        method.Execute(items.list(), true);
        EXPECT_EQ(items[0].ErrorCode, kErrOk);
        EXPECT_EQ(text(items[0].NewModifiedDate()), c.expected);
    }
}

TEST(TimestampMethod, ShiftOutOfTheCalendarStopsAtThatItem)
{
    TBatchMethodTimestamp method;
    method.ApplyTo = kModified;
    method.Change = TTimestampChange::relative;
    method.Year = 100;
    test::TTestItems items({"a", "b", "c"});
    items[0].SetNewModifiedDate(at(2000, 1, 1));
    // 9950 + 100 is 10050, which is outside the calendar. The item before it keeps its shifted
    // date. The item after it gets the same code and no shift, although 2000 + 100 alone would be
    // valid.
    items[1].SetNewModifiedDate(at(9950, 1, 1));
    items[2].SetNewModifiedDate(at(2000, 1, 1));
    method.Execute(items.list(), true);
    EXPECT_EQ(items.codes(),
              (std::vector<int>{kErrOk, kErrInvalidTimestamp, kErrInvalidTimestamp}));
    EXPECT_EQ(text(items[0].NewModifiedDate()), "2100-01-01 00:00:00");
    EXPECT_EQ(text(items[1].NewModifiedDate()), "9950-01-01 00:00:00");
    EXPECT_EQ(text(items[2].NewModifiedDate()), "2000-01-01 00:00:00");
}

TEST(TimestampMethod, InvalidAbsoluteDateMarksEveryOkItem)
{
    TBatchMethodTimestamp method;
    method.ApplyTo = kModified;
    method.Change = TTimestampChange::absolute;
    method.Year = 2020;
    method.Month = 13;
    method.Day = 1;
    // A bad fixed date is the same for the whole list, so the unchecked item is marked as well. An
    // item that already had an error keeps its first code.
    test::TTestItems items({"checked", "unchecked", "failed before"});
    items[1].Checked = false;
    items[2].SetErrorCode(kErrInvalidTag);
    const TDateTime before = items[0].NewModifiedDate();
    method.Execute(items.list(), true);
    EXPECT_EQ(items.codes(),
              (std::vector<int>{kErrInvalidTimestamp, kErrInvalidTimestamp, kErrInvalidTag}));
    EXPECT_EQ(items[0].NewModifiedDate(), before);

    // The same method with a valid month shows the other side: the unchecked item stays OK, but
    // its new date is not written and remains 0.
    method.Month = 12;
    test::TTestItems fine({"checked", "unchecked"});
    fine[1].Checked = false;
    method.Execute(fine.list(), true);
    EXPECT_EQ(fine.codes(), (std::vector<int>{kErrOk, kErrOk}));
    EXPECT_EQ(text(fine[0].NewModifiedDate()), "2020-12-01 00:00:00");
    EXPECT_EQ(fine[1].NewModifiedDate(), 0);
}

TEST(TimestampMethod, MissingSourceDatesKeepTheCurrentValue)
{
    // A file system without birth times gives CreatedDate 0; no file is given 1899 or 1970.
    struct TCase
    {
        std::string_view label;
        TTimestampChange change;
    };
    const TCase cases[] = {{"created", TTimestampChange::created},
                           {"image", TTimestampChange::image},
                           {"metadata without a field", TTimestampChange::metadata}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.label);
        TBatchMethodTimestamp method;
        method.ApplyTo = kModified;
        method.Change = c.change;
        test::TTestItems items({"a"});
        // The two dates differ on purpose: 2011 in the result shows that the current new value is
        // kept, not the file's own modified date of 2010.
        items[0].SetModifiedDate(at(2010, 1, 1));
        items[0].SetNewModifiedDate(at(2011, 1, 1));
        method.Execute(items.list(), true);
        EXPECT_EQ(items[0].ErrorCode, kErrOk);
        EXPECT_EQ(text(items[0].NewModifiedDate()), "2011-01-01 00:00:00");
    }
}

TEST(TimestampMethod, MetadataDatesConvertUtcByTheRulesOfTheirDate)
{
    // The tests run under TZ=Europe/Berlin: UTC+1 in winter, UTC+2 in summer.
    struct TCase
    {
        std::string_view label, value, expected;
    };
    // The offset is that of the date being converted, not of the day the test runs: 07:08:09 UTC
    // becomes 08:08:09 in January and 09:08:09 in July. A value without a UTC mark is taken as
    // local time unchanged. Text that is no date is not an error; the item stays OK with its old
    // value.
    const TCase cases[] = {
        {"local", "2019:05:06 07:08:09", "2019-05-06 07:08:09"},
        {"UTC in winter", "UTC2019:01:06 07:08:09", "2019-01-06 08:08:09"},
        {"UTC in summer", "utc2019-07-06T07:08:09Z", "2019-07-06 09:08:09"},
        {"no date keeps the value", "yesterday at noon, roughly", "2011-01-01 00:00:00"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.label);
        TBatchMethodTimestamp method;
        method.ApplyTo = kModified;
        method.Change = TTimestampChange::metadata;
        method.MetadataField = "DateTimeOriginal";
        test::TTestItems items({"a.jpg"});
        auto meta = std::make_unique<TMetaData>();
        meta->AddValue("DateTimeOriginal", c.value);
        // The item takes ownership, so the values must be added before this; meta is empty
        // afterwards.
        items[0].SetMetaFile(std::move(meta));
        items[0].SetNewModifiedDate(at(2011, 1, 1));
        method.Execute(items.list(), true);
        EXPECT_EQ(items[0].ErrorCode, kErrOk);
        EXPECT_EQ(text(items[0].NewModifiedDate()), c.expected);
    }
}

TEST(TimestampMethod, SecondMethodStartsFromTheFirstOnesValues)
{
    TBatchMethodTimestamp fixed;
    fixed.ApplyTo = kModified | TimestampBit(TTimestampApplyTo::accessed);
    fixed.Change = TTimestampChange::absolute;
    fixed.Year = 2020;
    fixed.Month = 3;
    fixed.Day = 1;
    TBatchMethodTimestamp shift;
    shift.ApplyTo = kModified;
    shift.Change = TTimestampChange::relative;
    shift.Day = -1;
    // Both methods run over this one list. A new list for the second would lose the first one's
    // dates. One day before 1 March 2020 is 29 February, as 2020 is a leap year. The accessed date
    // is outside the second method's mask and keeps 1 March, and the created date, in neither
    // mask, stays 0.
    test::TTestItems items({"a"});
    fixed.Execute(items.list(), true);
    shift.Execute(items.list(), true);
    EXPECT_EQ(text(items[0].NewModifiedDate()), "2020-02-29 00:00:00");
    EXPECT_EQ(text(items[0].NewAccessedDate), "2020-03-01 00:00:00");
    EXPECT_EQ(items[0].NewCreatedDate(), 0);
}

TEST(TimestampMethod, RoundTripsBothStoredForms)
{
    TBatchMethodTimestamp method;
    method.ApplyTo = TimestampBit(TTimestampApplyTo::created) | kModified;
    method.Change = TTimestampChange::relative;
    method.Year = -1;
    method.Second = 30;
    // The semicolon and the quote are the two characters that the older text form has to escape.
    method.Pattern = "a;b\"<Year>";
    method.MetadataField = "CreateDate";
    test::ExpectRoundTrips(method);

    const nlohmann::ordered_json json = method.SaveToJson();
    EXPECT_EQ(json["applyto"], "created,modified");
    EXPECT_EQ(json["change"], "relative");
    EXPECT_EQ(json["second"], 30);

    // The numbers are kept only for the modes that use them; an empty pattern reads as the default.
    method.Change = TTimestampChange::now;
    method.Pattern.clear();
    TKeyValueSettings values;
    method.SaveToStrings(values);
    // Year is still -1 in the method, so it is the mode that leaves the key out.
    EXPECT_EQ(values.count("year"), 0U);
    TBatchMethodTimestamp loaded;
    loaded.LoadLegacy(test::LegacyTextOf(values));
    EXPECT_EQ(loaded.Pattern, "<Year>-<Month>-<Day>");
    EXPECT_EQ(loaded.Change, TTimestampChange::now);
    EXPECT_EQ(loaded.ApplyTo, method.ApplyTo);
}

TEST(TimestampMethod, LoadersNameWordsTheyDoNotKnow)
{
    struct TCase
    {
        std::string_view label, json, message;
    };
    // Unknown words are reported in lower case, and a missing change reads as an empty word, hence
    // the empty parentheses. The third case has a valid change so that only the date word can
    // fail.
    const TCase cases[] = {
        {"missing change", R"({"applyto":"modified"})", "TimestanmpChnage not recognized ()"},
        {"unknown change", R"({"change":"Later"})", "TimestanmpChnage not recognized (later)"},
        {"unknown date", R"({"applyto":"modified,Birth","change":"now"})",
         "TimestanmpApplyTo not recognized (birth)"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.label);
        TBatchMethodTimestamp method;
        try {
            method.LoadFromJson(nlohmann::ordered_json::parse(c.json));
            // Reached only when loading did not throw; without it such a case would pass
            // unnoticed.
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
    TBatchMethodTimestamp method;
    // A space separates the dates as well as a comma does, and neither case nor order matters.
    method.LoadFromJson(nlohmann::ordered_json::parse(R"({"applyto":"Accessed Modified","change":"NOW"})"));
    EXPECT_EQ(method.ApplyTo, TimestampBit(TTimestampApplyTo::accessed) | kModified);
    // Saving throws on a mask it cannot put into words, so such a value never reaches the stored
    // form.
    method.ApplyTo = 8;
    EXPECT_THROW(method.SaveToJson(), std::runtime_error);
}

} // namespace
} // namespace nmw
