/*
 * Pins down how sizes, dates, coordinates, durations, versions and batch modes turn into text and
 * back, and how JSON and text files are loaded and saved. Many tests walk a table of inputs and
 * expected results, with SCOPED_TRACE naming the failing row. The regional formats and the batch
 * caption translator are process-wide, so tests that change them must restore them. The file tests
 * work in temporary folders of their own and compare exact bytes, error types or what remains in
 * the folder.
 */
#include "app/value_format.h"

#include <cmath>
#include <filesystem>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/format_settings.h"
#include "app/json_text.h"
#include "support/temp_dir.h"

namespace nmw {
namespace {

// Sets a field of the process-wide regional formats for one test.
class TDecimalSeparatorScope
{
public:
    // The old separator is saved in the initializer, before the body overwrites it.
    explicit TDecimalSeparatorScope(char separator) : saved_(FormatSettings().decimalSeparator)
    {
        FormatSettings().decimalSeparator = separator;
    }
    // Restoring in the destructor also covers a test that returns early or throws, so later tests
    // do not inherit the separator.
    ~TDecimalSeparatorScope() { FormatSettings().decimalSeparator = saved_; }

private:
    char saved_;
};

// ---- Sizes --------------------------------------------------------------------------------------

TEST(FormatFileSize_PicksLargestUnit_AtEachBoundary, Table)
{
    struct Case
    {
        std::int64_t bytes;
        std::string_view expected;
    };
    // The unit is picked from the byte count before rounding: 1048575 is below 1048576, so it
    // stays in kb, where 1023.999 rounds to 1024.0. The units end at tb, so INT64_MAX, about 2^63
    // over 2^40, shows as 8388608.0. Plain bytes get no decimal.
    constexpr Case kCases[] = {
        {0, "0 b"},
        {1023, "1023 b"},
        {-5, "-5 b"},
        {1024, "1.0 kb"},
        {1048575, "1024.0 kb"},
        {1048576, "1.0 mb"},
        {1073741823, "1024.0 mb"},
        {1073741824, "1.0 gb"},
        {1099511627775, "1024.0 gb"},
        {1099511627776, "1.0 tb"},
        {1280, "1.3 kb"}, // 1.25 exactly: half away from zero
        {1126, "1.1 kb"},
        {INT64_MAX, "8388608.0 tb"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(FormatFileSize(c.bytes), c.expected);
    }
}

TEST(FormatSizeInUnit_UsesUserDecimalSeparator, Comma)
{
    // 1536 / 1024 is 1.5, which must come out with the user's comma. FormatSizeInUnit gives the
    // same number without the unit name.
    const TDecimalSeparatorScope comma(',');
    EXPECT_EQ(FormatFileSize(1536), "1,5 kb");
    EXPECT_EQ(FormatSizeInUnit(1536, 1), "1,5");
}

// Unit 1 divides by 1024 and unit 2 by 1048576. A number outside the known units, such as 7 or -1,
// leaves the byte count as it is instead of failing, and the text form still writes one decimal.
TEST(BytesToUnit_DividesByUnitDivisor, UnknownUnitDividesByOne)
{
    EXPECT_DOUBLE_EQ(BytesToUnit(1536, 1), 1.5);
    EXPECT_DOUBLE_EQ(BytesToUnit(3 * 1048576LL, 2), 3.0);
    EXPECT_DOUBLE_EQ(BytesToUnit(1536, 7), 1536.0);
    EXPECT_DOUBLE_EQ(BytesToUnit(1536, -1), 1536.0);
    EXPECT_EQ(FormatSizeInUnit(1536, 7), "1536.0");
}

// ---- Date-time texts ----------------------------------------------------------------------------

TEST(DateTimeToText_WritesFixedLayout, RoundTripsThroughTextToDateTime)
{
    // The round trip is compared with EXPECT_DOUBLE_EQ, which allows a few units in the last
    // place, because a time of day is a fraction that a double may not hold exactly.
    const TDateTime value = encodeDateTime({2024, 5, 17, 8, 30, 0, 0});
    EXPECT_EQ(DateTimeToText(value), "2024-05-17 08:30:00");
    EXPECT_EQ(FormatDisplayDateTime(value), "2024-05-17 08:30:00");
    EXPECT_DOUBLE_EQ(TextToDateTime("2024-05-17 08:30:00"), value);
    // Milliseconds are not written and not read back.
    EXPECT_EQ(DateTimeToText(encodeDateTime({2001, 1, 2, 3, 4, 5, 999})), "2001-01-02 03:04:05");
}

// The length is tested first: anything but 19 characters gives 0 without an exception, and one
// trailing space already makes 20. Callers can therefore pass an empty text without a handler.
TEST(TextToDateTime_GivesZero_WhenNotNineteenCharacters, Table)
{
    for (std::string_view text : {"", "2024-05-17 08:30", "2024-05-17 08:30:00 ", "garbage"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(TextToDateTime(text), 0.0);
    }
}

// These texts all have 19 characters, so they pass the length test and fail on their fields. 2023
// is no leap year, and a date of zeros throws rather than giving 0.
TEST(TextToDateTime_Throws_WhenFieldsAreNoDate, Table)
{
    for (std::string_view text : {"2024-13-17 08:30:00", "2024-05-xx 08:30:00",
                                  "0000-00-00 00:00:00", "2023-02-29 08:30:00"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(TextToDateTime(text), std::invalid_argument);
    }
}

TEST(ParseDateTimeText_ReadsMetadataDates, Table)
{
    struct Case
    {
        std::string_view name;
        std::string_view text;
        TDateTimeParts expected;
    };
    // Fields are read with either colons or dashes and with a space or T before the time. What
    // follows the seconds is ignored, so +02:00 shifts nothing; only the UTC prefix converts to
    // local time. In the last row 23:30 plus one hour is 00:30, which must carry into day, month
    // and year.
    const Case kCases[] = {
        {"exif colons", "2024:05:17 08:30:00", {2024, 5, 17, 8, 30, 0, 0}},
        {"iso with T", "2024-05-17T08:30:00", {2024, 5, 17, 8, 30, 0, 0}},
        {"trailing zone and fraction ignored",
         "2024:05:17 08:30:00.25+02:00",
         {2024, 5, 17, 8, 30, 0, 0}},
        {"padding trimmed", " \t2024:05:17 08:30:00\r\n", {2024, 5, 17, 8, 30, 0, 0}},
        // Berlin is two hours ahead of UTC in May and one hour in January.
        {"utc in summer", "UTC2024:05:17 06:30:00", {2024, 5, 17, 8, 30, 0, 0}},
        {"utc lower case, winter", "utc2024:01:17 06:30:00", {2024, 1, 17, 7, 30, 0, 0}},
        {"utc across midnight", "UTC2023:12:31 23:30:00", {2024, 1, 1, 0, 30, 0, 0}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(ParseDateTimeText(c.text), encodeDateTime(c.expected));
    }
}

TEST(ParseDateTimeText_GivesZero_WhenEighteenCharactersOrFewer, Table)
{
    // The longest of these has 18 characters, one short of a full date and time.
    for (std::string_view text : {"", "2024:05:17", "2024:05:17 08:30:0", "UTC2024:05:17"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ParseDateTimeText(text), 0.0);
        // The try form returns an optional that holds 0 here: too short a text is an answer, not a
        // failure. An empty optional would not equal 0.0.
        EXPECT_EQ(TryParseDateTimeText(text), 0.0);
    }
}

TEST(ParseDateTimeText_Throws_WhenNoValidDate, TryFormGivesNothing)
{
    // The length limit applies to the text as passed in. "UTC2024:05:17 06:30" has 19 characters
    // and the padded text 20, so both get past it, but 16 remain once the prefix or the spaces are
    // gone. They therefore throw instead of giving 0.
    for (std::string_view text :
         {"0000:00:00 00:00:00", "2024:13:17 08:30:00", "2024:00:17 08:30:00",
          "2024:05:00 08:30:00", "2024:05:17 25:30:00", "abcd:ef:gh ij:kl:mn",
          // The prefix leaves too few characters for the seconds.
          "UTC2024:05:17 06:30", "    2024:05:17 08:30"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(TryParseDateTimeText(text).has_value());
        EXPECT_THROW(ParseDateTimeText(text), std::invalid_argument);
    }
}

// ---- Coordinates --------------------------------------------------------------------------------

TEST(ParseGpsCoordinateText_ReadsDegAndCommaForms, Table)
{
    struct Case
    {
        std::string_view name;
        std::string_view text;
        double degrees, minutes, seconds;
        std::string_view direction;
    };
    // The word deg, in either case, selects the first form; otherwise a comma parts the degrees
    // from decimal minutes. In "2,20.5E" the half minute becomes 30 seconds. The comma form takes
    // its direction from the last character, so "4.8," reports the comma itself. Text with neither
    // gives zeros and no direction, even for a plain decimal.
    const Case kCases[] = {
        {"deg form", "48 deg 51' 29.12\" N", 48, 51, 29.12, "N"},
        {"deg form, upper case, inside text", "pos: 2 DEG 20' 30\" e (approx)", 2, 20, 30, "e"},
        {"deg form with decimal commas", "48 deg 51' 29,5\" S", 48, 51, 29.5, "S"},
        {"deg form, bar in the minutes reads as 0", "48 deg 5|1' 29\" N", 48, 0, 29, "N"},
        {"deg without the rest", "48 deg north", 0, 0, 0, ""},
        {"comma form", "2,20.5E", 2, 20, 30, "E"},
        {"comma form, no number before comma", "x,20.5W", 0, 20, 30, "W"},
        {"comma form, comma last", "4.8,", 0, 0, 0, ","},
        {"plain decimal", "48.8584", 0, 0, 0, ""},
        {"empty", "", 0, 0, 0, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Starting values that no row expects show that each output is written even when nothing
        // is recognized.
        double d = -1, m = -1, s = -1;
        std::string dir = "stale";
        ParseGpsCoordinateText(c.text, d, m, s, dir);
        EXPECT_DOUBLE_EQ(d, c.degrees);
        EXPECT_DOUBLE_EQ(m, c.minutes);
        EXPECT_NEAR(s, c.seconds, 1e-9);
        EXPECT_EQ(dir, c.direction);
    }
}

TEST(ParseGpsCoordinateText_CommaForm_SplitsMinutesIntoSeconds, FractionalMinutes)
{
    double d = 0, m = 0, s = 0;
    std::string dir;
    // 51.4853 minutes split into 51 and 0.4853 * 60 = 29.118 seconds. The subtraction leaves a
    // small rounding error, so the seconds are compared with a tolerance.
    ParseGpsCoordinateText("48,51.4853N", d, m, s, dir);
    EXPECT_EQ(d, 48);
    EXPECT_EQ(m, 51);
    EXPECT_NEAR(s, 29.118, 1e-9);
    EXPECT_EQ(dir, "N");
}

TEST(GpsToDecimalDegrees_NegatesOnlyUpperCaseSouthAndWest, Table)
{
    // 48 + 51/60 + 29.12/3600 is 48.858089. Only the exact texts S and W turn the sign. The parser
    // passes the letter on in the case it found, as the "e" row above shows, so a lower-case s
    // stays positive here.
    const double north = GpsToDecimalDegrees(48, 51, 29.12, "N");
    EXPECT_NEAR(north, 48.858089, 1e-6);
    EXPECT_DOUBLE_EQ(GpsToDecimalDegrees(48, 51, 29.12, "S"), -north);
    EXPECT_DOUBLE_EQ(GpsToDecimalDegrees(48, 51, 29.12, "W"), -north);
    EXPECT_DOUBLE_EQ(GpsToDecimalDegrees(48, 51, 29.12, "s"), north);
    EXPECT_DOUBLE_EQ(GpsToDecimalDegrees(48, 51, 29.12, "South"), north);
    EXPECT_DOUBLE_EQ(GpsToDecimalDegrees(48, 51, 29.12, ""), north);
}

// ---- Durations and counts -----------------------------------------------------------------------

TEST(FormatDuration_UsesPluralsOnlyWithoutLargerUnit, Table)
{
    struct Case
    {
        int h, m, s;
        std::string_view expected;
    };
    // The largest part shown takes the plural above 1, and the parts after it stay singular: 5
    // minutes 30 seconds is "5mins, 30sec". Once a part is shown, the smaller ones follow even
    // when they are 0. If no part is above 0, the text is empty.
    constexpr Case kCases[] = {
        {1, 2, 5, "1hr, 2min, 5sec"},
        {0, 5, 30, "5mins, 30sec"},
        {0, 0, 45, "45secs"},
        {2, 0, 0, "2hrs, 0min, 0sec"},
        {0, 0, 0, ""},
        {0, 0, 1, "1sec"},
        {0, 1, 0, "1min, 0sec"},
        {0, 2, 1, "2mins, 1sec"},
        {-1, -1, -1, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.h << ":" << c.m << ":" << c.s);
        EXPECT_EQ(FormatDuration(c.h, c.m, c.s), c.expected);
    }
}

TEST(MillisecondsToHms_TruncatesEachPart, Table)
{
    struct Case
    {
        std::int32_t ms;
        int h, m, s;
    };
    // 3723999 is 3600000 + 120000 + 3000 + 999, and the last 999 are dropped, not rounded up.
    // Hours do not roll over into days: INT32_MAX is 2147483 whole seconds, or 596 hours, 31
    // minutes and 23 seconds.
    constexpr Case kCases[] = {
        {0, 0, 0, 0},           {999, 0, 0, 0},           {3723999, 1, 2, 3},
        {86399000, 23, 59, 59}, {INT32_MAX, 596, 31, 23},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.ms);
        // Starting at -1 shows that parts equal to 0 are really written.
        int h = -1, m = -1, s = -1;
        MillisecondsToHms(c.ms, h, m, s);
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(m, c.m);
        EXPECT_EQ(s, c.s);
    }
}

TEST(ChannelCountText_NamesLayouts, Table)
{
    EXPECT_EQ(ChannelCountText(1), "Mono");
    EXPECT_EQ(ChannelCountText(2), "Stereo");
    EXPECT_EQ(ChannelCountText(6), "5.1 Surround");
    EXPECT_EQ(ChannelCountText(8), "7.1 Surround");
    // Nine is the first count tested beyond the named layouts and falls back to number and word.
    // Counts below 1 give an empty text.
    EXPECT_EQ(ChannelCountText(9), "9 Channels");
    EXPECT_EQ(ChannelCountText(12), "12 Channels");
    EXPECT_EQ(ChannelCountText(0), "");
    EXPECT_EQ(ChannelCountText(-3), "");
}

// ---- Other values -------------------------------------------------------------------------------

TEST(FormatVersion_ShowsMajorMinorAndNonZeroPatch, Table)
{
    struct Case
    {
        std::uint32_t version;
        std::string_view expected;
    };
    // The value divides into major * 1000000, then two digits each for minor, patch and a rest
    // that is not shown: 4241200 is 4, 24 and 12. The minor part is padded to two digits, the
    // patch is not, and a patch of 0 is left out, so 4240099 is just 4.24. The largest value,
    // 4294967295, gives 4294, 96 and 72.
    constexpr Case kCases[] = {
        {4240000, "4.24"},
        {4240100, "4.24.1"},
        {4241200, "4.24.12"},
        {4050000, "4.05"},
        {12010000, "12.01"},
        {4240099, "4.24"},
        {99999999, "99.99.99"},
        // Below 1000000 the major part is 0 (an update server may send any digits).
        {500, "0.00.5"},
        {1234, "0.00.12"},
        {0, "0.00"},
        {50000, "0.05"},
        // More than eight digits keep the whole major part.
        {4294967295u, "4294.96.72"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(FormatVersion(c.version), c.expected);
    }
}

TEST(ParseLeadingNumber_ReadsNumberBeforeFirstSpace, Table)
{
    const TDecimalSeparatorScope comma(','); // "." is the separator whatever the user's settings
    struct Case
    {
        std::string_view text;
        double expected;
    };
    // The text before the first space must be a number as a whole. " 35 m" has nothing before its
    // space, and "35,2" gives 0 rather than 35. The words inf and nan give 0 too, though common
    // number parsers accept them, so callers get a finite value for them.
    constexpr Case kCases[] = {
        {"35.2 m", 35.2}, {"120", 120},  {"abc", 0},      {"", 0},    {"-12.5 m", -12.5},
        {" 35 m", 0},     {"35,2 m", 0}, {"1e3 m", 1000}, {"inf", 0}, {"nan m", 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_DOUBLE_EQ(ParseLeadingNumber(c.text), c.expected);
    }
}

TEST(NumberOfDigits_CountsDigitsOfUnsignedValue, Table)
{
    // Zero still takes one digit, which a loop that only divides until nothing is left would miss.
    EXPECT_EQ(NumberOfDigits(0, 10), 1);
    EXPECT_EQ(NumberOfDigits(9, 10), 1);
    EXPECT_EQ(NumberOfDigits(999, 10), 3);
    EXPECT_EQ(NumberOfDigits(1000, 10), 4);
    EXPECT_EQ(NumberOfDigits(255, 16), 2);
    EXPECT_EQ(NumberOfDigits(256, 16), 3);
    EXPECT_EQ(NumberOfDigits(UINT32_MAX, 10), 10);
    EXPECT_EQ(NumberOfDigits(UINT32_MAX, 2), 32);
    // As an unsigned value, -1 is 0xFFFFFFFF, hence eight hexadecimal digits and no sign.
    EXPECT_EQ(NumberOfDigits(static_cast<std::uint32_t>(-1), 16), 8);
    // Bases below 2 are refused: dividing by 1 never makes the value smaller, and dividing by 0 is
    // undefined.
    EXPECT_THROW(NumberOfDigits(5, 1), std::invalid_argument);
    EXPECT_THROW(NumberOfDigits(5, 0), std::invalid_argument);
}

TEST(StringsToArray_KeepsOrder, Entries)
{
    // The empty entry must keep its place, since dropping it would shift the entries behind it.
    const std::vector<std::string> list{"-j", "", "a b"};
    EXPECT_EQ(StringsToArray(list), list);
}

// ---- Batch mode ---------------------------------------------------------------------------------

TEST(BatchMode_ConvertsToAndFromText, RoundTrip)
{
    for (TBatchMode mode : {TBatchMode::rename, TBatchMode::move, TBatchMode::copy})
        EXPECT_EQ(BatchModeFromText(BatchModeToText(mode)), mode);
    EXPECT_EQ(BatchModeToText(TBatchMode::copy), "Copy");
    EXPECT_EQ(BatchModeFromText("Copy"), TBatchMode::copy);
    // Reading ignores case, while writing uses one spelling with a capital first letter.
    EXPECT_EQ(BatchModeFromText("MOVE"), TBatchMode::move);
}

TEST(BatchModeFromText_Throws_WhenUnknown, MessageHoldsLowerCasedText)
{
    // Each std::pair deduces two const char pointers whatever the literal lengths, so the entries
    // share one type and can form a list. " copy" fails because the text is lower-cased but not
    // trimmed.
    for (auto [text, message] : {std::pair{"Delete", "Batch mode not recognized (delete)"},
                                 std::pair{"", "Batch mode not recognized ()"},
                                 std::pair{" copy", "Batch mode not recognized ( copy)"}}) {
        SCOPED_TRACE(text);
        try {
            BatchModeFromText(text);
            // Without this line a call that throws nothing would pass unnoticed. EXPECT_THROW
            // would check the type but not the message.
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
}

TEST(BatchModeToText_Throws_WhenValueUnknown, BothConverters)
{
    // A value outside the three modes, as could come from a cast number. The message carries the
    // number, because there is no name to show.
    const auto bad = static_cast<TBatchMode>(7);
    try {
        BatchModeToText(bad);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unknown batch mode (7)");
    }
    EXPECT_THROW(BatchModeCaption(bad), std::runtime_error);
}

TEST(BatchModeCaption_UsesTranslator_WhenSet, EnglishOtherwise)
{
    // These checks count on no translator being set, so a test that sets one has to remove it
    // again.
    EXPECT_EQ(BatchModeCaption(TBatchMode::rename), "Rename");
    EXPECT_EQ(BatchModeCaption(TBatchMode::move), "Move");
    // The translator gets a key, built from a fixed prefix and the lower-case mode name, and the
    // English caption to fall back on. Joining the two shows both arguments.
    setBatchModeCaptionTranslator([](std::string_view name, std::string_view english) {
        return std::string(name) + "=" + std::string(english);
    });
    EXPECT_EQ(BatchModeCaption(TBatchMode::copy), "lang.txtbatchmodecopy=Copy");
    EXPECT_EQ(BatchModeCaption(TBatchMode::move), "lang.txtbatchmodemove=Move");
    EXPECT_EQ(BatchModeCaption(TBatchMode::rename), "lang.txtbatchmoderename=Rename");
    // The translator outlives this test unless it is removed, and the last check shows that null
    // brings the English captions back.
    setBatchModeCaptionTranslator(nullptr);
    EXPECT_EQ(BatchModeCaption(TBatchMode::copy), "Copy");
}

// ---- Files --------------------------------------------------------------------------------------

TEST(LoadJsonFile_ReadsObject, KeepsKeyOrderAndUtf8)
{
    test::TTempDir dir;
    // The file begins with a UTF-8 byte order mark, which must not count as content. The keys
    // stand in reverse alphabetical order, so a container that sorts them would put "a" first and
    // fail the check on begin().
    const std::string path =
        dir.write("exiftool.json", "\xEF\xBB\xBF{\"z\": 1, \"a\": \"\xC3\xA4\"}");
    const auto json = LoadJsonFile(path);
    ASSERT_TRUE(json.has_value());
    EXPECT_EQ(json->begin().key(), "z");
    EXPECT_EQ((*json)["a"], "\xC3\xA4");
}

// A file without any value is no error: the caller gets an empty optional, whereas a missing file
// throws.
TEST(LoadJsonFile_GivesNothing_WhenFileHoldsNoValue, EmptyOrBlank)
{
    test::TTempDir dir;
    EXPECT_FALSE(LoadJsonFile(dir.write("empty.json", "")).has_value());
    EXPECT_FALSE(LoadJsonFile(dir.write("blank.json", " \r\n\t")).has_value());
}

// Two kinds of error can arrive. Broken syntax gives the library's parse_error, which is not a
// std::runtime_error, while a missing file, a folder or a valid value that is no object gives a
// runtime_error. Code that catches only one of them lets the other through.
TEST(LoadJsonFile_Throws_WhenUnreadableInvalidOrNotObject, Table)
{
    test::TTempDir dir;
    EXPECT_THROW(LoadJsonFile(dir.file("missing.json")), std::runtime_error);
    EXPECT_THROW(LoadJsonFile(dir.path().string()), std::runtime_error);
    EXPECT_THROW(LoadJsonFile(dir.write("bad.json", "{\"a\": ")), nlohmann::json::parse_error);
    EXPECT_THROW(LoadJsonFile(dir.write("array.json", "[1, 2]")), std::runtime_error);
    EXPECT_THROW(LoadJsonFile(dir.write("number.json", "42")), std::runtime_error);
}

// Nesting is refused at the limit, before anything can recurse over it; a file over the size cap
// is refused unread (the sparse file below would take seconds and gigabytes to read).
TEST(LoadJsonFile_RefusesHostileFiles, DeepNestingAndOversize)
{
    test::TTempDir dir;
    // The object is the first level and the arrays supply the rest, so nested(3) is {"a":[[]]}. A
    // depth below 2 would leave the key without a value.
    const auto nested = [](int depth) {
        return "{\"a\":" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
    };
    EXPECT_TRUE(LoadJsonFile(dir.write("limit.json", nested(kMaxJsonDepth))).has_value());
    // One level more than the file above, so the two calls fix the limit as inclusive.
    EXPECT_THROW(LoadJsonFile(dir.write("over.json", nested(kMaxJsonDepth + 1))), EJsonTooDeep);
    EXPECT_THROW(LoadJsonFile(dir.write("deep.json", nested(100000))), EJsonTooDeep);
    std::string objects;
    // These objects are never closed. A parser that reached the end would report a syntax error,
    // so EJsonTooDeep shows that reading stopped at the limit.
    for (int i = 0; i < 100000; ++i)
        objects += "{\"a\":";
    EXPECT_THROW(LoadJsonFile(dir.write("objects.json", objects)), EJsonTooDeep);

    const std::string huge = dir.write("huge.json", "{}");
    // Growing the file adds zero bytes up to 4 GiB. The LL suffix matters: 4 << 30 does not fit a
    // 32-bit int.
    std::filesystem::resize_file(huge, 4LL << 30);
    EXPECT_THROW(LoadJsonFile(huge), std::runtime_error);
    // The second argument is the size cap in bytes and is itself allowed: "{}" has 2 bytes and
    // loads, "{ }" has 3 and is refused.
    EXPECT_TRUE(LoadJsonFile(dir.write("small.json", "{}"), 2).has_value());
    EXPECT_THROW(LoadJsonFile(dir.write("three.json", "{ }"), 2), std::runtime_error);
}

TEST(SaveJsonFile_WritesIndentedUtf8, ReadsBack)
{
    test::TTempDir dir;
    // Longer old content shows that the file is replaced as a whole; otherwise its tail would
    // remain behind the new text.
    const std::string path = dir.write("out.json", "old content that is longer than the new one");
    // The double braces around "c" make an object with one key. With single braces the library
    // would build an array of two strings.
    nlohmann::ordered_json json = {{"b", 1}, {"a", {{"c", "\xC3\xA4"}}}};
    SaveJsonFile(path, json);
    EXPECT_EQ(test::readFile(path), "{\n  \"b\": 1,\n  \"a\": {\n    \"c\": \"\xC3\xA4\"\n  }\n}");
    EXPECT_EQ(LoadJsonFile(path), json);

    // The flag true asks for compact output, and the indent of 4 then has no effect. With false
    // the indent applies to arrays as well.
    SaveJsonFileEx(path, json, true, 4);
    EXPECT_EQ(test::readFile(path), "{\"b\":1,\"a\":{\"c\":\"\xC3\xA4\"}}");
    nlohmann::ordered_json withArray;
    withArray["x"] = nlohmann::ordered_json::array({1});
    SaveJsonFileEx(path, withArray, false, 4);
    EXPECT_EQ(test::readFile(path), "{\n    \"x\": [\n        1\n    ]\n}");
}

TEST(SaveJsonFile_ReplacesInvalidUtf8, InsteadOfFailing)
{
    test::TTempDir dir;
    const std::string path = dir.file("names.json");
    // 0xE9 followed by a dot is not valid UTF-8, as can happen with file names, and the library's
    // default output would throw on it. The byte becomes the replacement character, EF BF BD, so
    // the rest is still saved.
    SaveJsonFile(path, {{"name", "caf\xE9.txt"}});
    EXPECT_EQ(test::readFile(path), "{\n  \"name\": \"caf\xEF\xBF\xBD.txt\"\n}");
}

TEST(SaveTextFile_WritesExactBytes, EmptyTextEmptiesFile)
{
    test::TTempDir dir;
    const std::string path = dir.file("page.html");
    // The explicit length keeps the NUL byte in the text; a plain literal would end before it. The
    // \r\n must reach the file unchanged.
    SaveTextFile(path, std::string_view("a\0b\r\n", 5));
    EXPECT_EQ(test::readFile(path), std::string("a\0b\r\n", 5));
    SaveTextFile(path, "");
    EXPECT_EQ(test::readFile(path), "");
    // Nothing is left beside the file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(SaveTextFile_Throws_WhenTargetCannotBeWritten, LeavesNothingBehind)
{
    test::TTempDir dir;
    // Missing parent folders are not created, so the save fails.
    EXPECT_THROW(SaveTextFile(dir.file("no/such/folder/file.txt"), "x"), std::runtime_error);
    // The target is a folder: the new file cannot replace it, and nothing is left behind.
    std::filesystem::create_directory(dir.path() / "sub");
    EXPECT_THROW(SaveTextFile(dir.file("sub"), "x"), std::runtime_error);
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "sub"));
    // The one entry is sub, so neither a new "no" folder nor a half-written file remains.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(SaveTextFile_WritesThroughSymlink, KeepsLinkAndMode)
{
    test::TTempDir dir;
    // The text is followed by a mode of 0640, which a newly created file would not normally get,
    // so the check at the end shows that the mode was carried over.
    const std::string real = dir.write("real.html", "old");
    ::chmod(real.c_str(), 0640);
    // The link target is relative and counts from the link's own folder, not from the working
    // directory. Replacing the link itself would leave a regular file in its place and the old
    // text in real.html.
    std::filesystem::create_symlink("real.html", dir.path() / "link.html");
    SaveTextFile(dir.file("link.html"), "new");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "link.html"));
    EXPECT_EQ(test::readFile(real), "new");
    // The word struct is needed because the function stat hides the type of the same name.
    struct stat st
    {
    };
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    // The mask drops the file type bits, which st_mode holds beside the permissions.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

} // namespace
} // namespace nmw
