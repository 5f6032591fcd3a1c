#include "app/format_settings.h"

#include <QLocale>

#include "app/platform/qt_text.h"

namespace nmw {

namespace {

char firstByteOr(const QString& text, char fallback)
{
    const std::string utf8 = fromQString(text);
    // A multi-byte separator (a narrow no-break space, say) cannot stand in a single byte.
    return utf8.size() == 1 ? utf8[0] : fallback;
}

} // namespace

void loadSystemFormatSettings()
{
    const QLocale locale = QLocale::system();
    TFormatSettings& fs = FormatSettings();
    fs = TFormatSettings::invariant();
    fs.decimalSeparator = firstByteOr(locale.decimalPoint(), '.');
    fs.thousandSeparator = firstByteOr(locale.groupSeparator(), ',');
    fs.timeAmString = fromQString(locale.amText());
    fs.timePmString = fromQString(locale.pmText());
    for (int m = 1; m <= 12; ++m) {
        fs.shortMonthNames[m - 1] = fromQString(locale.monthName(m, QLocale::ShortFormat));
        fs.longMonthNames[m - 1] = fromQString(locale.monthName(m, QLocale::LongFormat));
    }
    for (int d = 0; d < 7; ++d) {
        // Qt numbers the days Monday = 1 .. Sunday = 7; the record starts on Sunday.
        const int qtDay = d == 0 ? 7 : d;
        fs.shortDayNames[d] = fromQString(locale.dayName(qtDay, QLocale::ShortFormat));
        fs.longDayNames[d] = fromQString(locale.dayName(qtDay, QLocale::LongFormat));
    }
}

} // namespace nmw
