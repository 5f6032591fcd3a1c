#pragma once

// The user's regional formats, read once from the system locale at start-up and read by every
// routine that shows a number or a date the way the user expects. Tests pin it to
// TFormatSettings::invariant().

#include <array>
#include <string>

namespace nmw {

struct TFormatSettings
{
    char decimalSeparator = '.';
    char thousandSeparator = ',';
    std::string dateSeparator = "-";
    std::string timeSeparator = ":";
    // Patterns in the program's own letters: yyyy, mm, dd, hh, nn (minutes), ss, am/pm.
    std::string shortDateFormat = "yyyy-mm-dd";
    std::string longDateFormat = "dddd, d mmmm yyyy";
    std::string shortTimeFormat = "hh:nn";
    std::string longTimeFormat = "hh:nn:ss";
    std::string timeAmString = "AM";
    std::string timePmString = "PM";
    std::array<std::string, 12> shortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::array<std::string, 12> longMonthNames{"January",   "February", "March",    "April",
                                               "May",       "June",     "July",     "August",
                                               "September", "October",  "November", "December"};
    // Sunday first, as the day-of-week numbers count.
    std::array<std::string, 7> shortDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    std::array<std::string, 7> longDayNames{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                            "Thursday", "Friday", "Saturday"};

    // English names, "." decimals, ISO dates: what tests pin and what a missing locale gives.
    static TFormatSettings invariant() { return {}; }
};

// The process-wide record. Filled by loadSystemFormatSettings() in main before any window opens;
// read on the GUI thread only.
TFormatSettings& FormatSettings();

// Reads the system locale (QLocale::system()) into FormatSettings().
void loadSystemFormatSettings();

} // namespace nmw
