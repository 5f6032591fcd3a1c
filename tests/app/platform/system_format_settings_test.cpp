/*
 * Checks the translation of Qt date and time patterns, and of whole QLocale objects, into the
 * strings and separators of TFormatSettings. The first test feeds patterns straight to
 * fromQtDateTimeFormat, while the others go through formatSettingsFromLocale and compare single
 * fields. Each locale is named in the code, so the results do not follow the machine's own
 * settings, but they do rest on the locale data Qt carries.
 */
#include "app/platform/system_format_settings.h"

#include <string_view>

#include <gtest/gtest.h>

namespace nmw {
namespace {

// Qt tells months from minutes by case (M and m). The result writes months as m, so minutes have
// to become n: "HH:mm:ss" gives "hh:nn:ss".
TEST(FromQtDateTimeFormat_ConvertsLetters, Table)
{
    struct Case
    {
        std::string_view qt;
        std::string_view expected;
    };
    // Blanks next to quoted text join it in one quoted run, so "HH 'h' mm" gives hh, then " h " in
    // double quotes, then nn. A doubled apostrophe stands for one literal apostrophe.
    constexpr Case kCases[] = {
        {"dd.MM.yyyy", "dd.mm.yyyy"},
        {"M/d/yy", "m/d/yy"},
        {"dddd, d. MMMM yyyy", "dddd, d. mmmm yyyy"},
        {"ddd MMM", "ddd mmm"},
        {"HH:mm:ss", "hh:nn:ss"},
        {"H.mm", "h.nn"},
        {"h:mm AP", "h:nn ampm"},
        {"h:mm:ss ap", "h:nn:ss ampm"},
        {"HH:mm:ss.zzz", "hh:nn:ss.zzz"},
        // The time zone is dropped with the blank before it.
        {"HH:mm:ss t", "hh:nn:ss"},
        {"h:mm:ss AP tttt", "h:nn:ss ampm"},
        // Literal text with letters is quoted so its letters are not read as fields.
        {"HH 'h' mm", "hh\" h \"nn"},
        {"d 'de' MMMM 'de' yyyy", "d\" de \"mmmm\" de \"yyyy"},
        {"yyyy'年'M'月'd'日'", "yyyy年m月d日"},
        {"HH''mm", "hh\"'\"nn"},
        {"'at' h", "\"at \"h"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.qt);
        EXPECT_EQ(fromQtDateTimeFormat(QString::fromUtf8(c.qt.data(), c.qt.size())), c.expected);
    }
}

TEST(FormatSettingsFromLocale_FillsFormatsAndSeparators, German)
{
    const TFormatSettings fs = formatSettingsFromLocale(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(fs.decimalSeparator, ',');
    EXPECT_EQ(fs.thousandSeparator, '.');
    EXPECT_EQ(fs.dateSeparator, ".");
    EXPECT_EQ(fs.timeSeparator, ":");
    EXPECT_EQ(fs.shortDateFormat, "dd.mm.yy");
    EXPECT_EQ(fs.longDateFormat, "dddd, d. mmmm yyyy");
    EXPECT_EQ(fs.shortTimeFormat, "hh:nn");
    EXPECT_EQ(fs.longTimeFormat, "hh:nn:ss");
    // The month array starts at January, so index 2 is March; names are held as UTF-8, where the
    // umlaut takes two bytes.
    EXPECT_EQ(fs.longMonthNames[2], "M\xC3\xA4rz");
    EXPECT_EQ(fs.longDayNames[0], "Sonntag");
}

TEST(FormatSettingsFromLocale_FillsFormatsAndSeparators, UnitedStates)
{
    const TFormatSettings fs =
        formatSettingsFromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(fs.decimalSeparator, '.');
    EXPECT_EQ(fs.thousandSeparator, ',');
    EXPECT_EQ(fs.dateSeparator, "/");
    EXPECT_EQ(fs.timeSeparator, ":");
    EXPECT_EQ(fs.shortDateFormat, "m/d/yy");
    EXPECT_EQ(fs.shortTimeFormat, "h:nn ampm");
    EXPECT_EQ(fs.timeAmString, "AM");
    // The day arrays start at Sunday, which puts Monday at index 1.
    EXPECT_EQ(fs.shortDayNames[1], "Mon");
}

TEST(FormatSettingsFromLocale_FillsFormatsAndSeparators, FinnishTimeSeparator)
{
    const TFormatSettings fs =
        formatSettingsFromLocale(QLocale(QLocale::Finnish, QLocale::Finland));
    EXPECT_EQ(fs.dateSeparator, ".");
    // Guards against a fixed ":", since Finnish writes times with a dot.
    EXPECT_EQ(fs.timeSeparator, ".");
    EXPECT_EQ(fs.shortTimeFormat, "h.nn");
}

TEST(FormatSettingsFromLocale_GivesInvariant, ForCLocale)
{
    const TFormatSettings fs = formatSettingsFromLocale(QLocale::c());
    const TFormatSettings invariant = TFormatSettings::invariant();
    EXPECT_EQ(fs.shortDateFormat, invariant.shortDateFormat);
    EXPECT_EQ(fs.dateSeparator, invariant.dateSeparator);
    EXPECT_EQ(fs.longMonthNames, invariant.longMonthNames);
}

} // namespace
} // namespace nmw
