// Every core test program runs with the same pinned environment: a time zone with daylight saving
// (so local/UTC conversions are really exercised), the "C" numeric locale and invariant regional
// formats, whatever the machine is set to.

#include <clocale>
#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

#include "app/format_settings.h"

int main(int argc, char** argv)
{
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    setenv("LC_ALL", "C.UTF-8", 1);
    std::setlocale(LC_ALL, "C.UTF-8");
    nmw::FormatSettings() = nmw::TFormatSettings::invariant();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
