#pragma once

// Numbers with decimals as the metadata readers store them (EXIF rationals, GPS coordinates):
// decimal text with the user's decimal separator (FormatSettings()), never an exponent for
// ordinary values. Infinite and undefined quotients (a zero denominator in a file) give "INF",
// "-INF" and "NAN" instead of raising.

#include <cstdint>
#include <optional>
#include <string>

namespace nmw {

// At least one integer digit and at most maxDecimals decimals, trailing zero decimals dropped,
// no thousands separator; halves round away from zero ("0.##" is maxDecimals 2: 1/200 gives
// "0.01", 1/250 gives "0", 2.8 gives "2.8").
std::string FormatFloatDecimals(double value, int maxDecimals);
// Up to 15 significant digits without trailing zeros ("7.5", "50", "0.333333333333333").
std::string FormatFloatGeneral(double value);
// The integer nearest to value, ties to even; nothing when value is not finite or does not fit
// in 64 bits (converting such a double to an integer is undefined behaviour).
std::optional<std::int64_t> RoundToInt64(double value);

} // namespace nmw
