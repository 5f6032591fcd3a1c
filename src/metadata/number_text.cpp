/*
 * Turns doubles into display text and into 64-bit integers. Both formatters pass NaN and
 * infinities to one helper first, then take digits from std::to_chars, which ignores the locale
 * and writes a '.', so the separator from FormatSettings() is put in afterwards.
 */
#include "metadata/number_text.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "app/format_settings.h"

namespace nmw {

namespace {

std::optional<std::string> nonFiniteText(double value)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    return std::nullopt;
}

std::string withDecimalSeparator(std::string text)
{
    const char separator = FormatSettings().decimalSeparator;
    for (char& c : text)
        if (c == '.')
            c = separator;
    return text;
}

} // namespace

std::string FormatFloatDecimals(double value, int maxDecimals)
{
    if (auto text = nonFiniteText(value))
        return *text;
    // The exact decimal expansion to more places than a double holds, then rounded by hand: a
    // half in the expansion rounds away from zero, as the user expects of a shown figure
    // (printf would round a binary half to even).
    char buf[400];
    const auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::fixed, 20);
    if (ec != std::errc())
        return "NAN";
    std::string digits(buf, end);
    const std::size_t dot = digits.find('.');
    std::string intPart = digits.substr(0, dot);
    std::string frac = digits.substr(dot + 1);
    // The first dropped digit alone decides the rounding. frac holds exactly 20 digits, so
    // maxDecimals must be neither negative nor above 20.
    const bool roundUp = frac[static_cast<std::size_t>(maxDecimals)] >= '5';
    frac.resize(static_cast<std::size_t>(maxDecimals));
    // Without the point, a carry runs from the decimals into the integer part: 9.996 at 2 decimals
    // gives "999", which becomes "1000" and is split into "10" and "00", shown as "10".
    std::string all = intPart + frac;
    if (roundUp) {
        std::size_t i = all.size();
        while (i > 0) {
            --i;
            if (all[i] == '9') {
                all[i] = '0';
                if (i == 0)
                    all.insert(all.begin(), '1');
            } else {
                ++all[i];
                break;
            }
        }
    }
    // Split from the right, because a carry may have made the integer part one digit longer.
    intPart = all.substr(0, all.size() - frac.size());
    frac = all.substr(all.size() - frac.size());
    while (!frac.empty() && frac.back() == '0')
        frac.pop_back();
    // Keeps a negative value that rounds to nothing from showing as "-0": -0.001 at 2 decimals
    // gives "0".
    const bool zero = intPart.find_first_not_of('0') == std::string::npos && frac.empty();
    std::string text = (value < 0 && !zero) ? "-" : "";
    text += intPart;
    if (!frac.empty()) {
        text += FormatSettings().decimalSeparator;
        text += frac;
    }
    return text;
}

std::string FormatFloatGeneral(double value)
{
    if (auto text = nonFiniteText(value))
        return *text;
    char buf[64];
    const auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    if (ec != std::errc())
        return "NAN";
    return withDecimalSeparator(std::string(buf, end));
}

std::optional<std::int64_t> RoundToInt64(double value)
{
    // NaN compares false with both limits below and would slip through to the cast.
    if (!std::isfinite(value))
        return std::nullopt;
    const double rounded = std::nearbyint(value);
    // 2^63 is exactly representable; every double below it converts without overflow.
    if (rounded < -9223372036854775808.0 || rounded >= 9223372036854775808.0)
        return std::nullopt;
    return static_cast<std::int64_t>(rounded);
}

} // namespace nmw
