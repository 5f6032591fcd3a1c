#pragma once

// Fills the regional-format record from a Qt locale. main calls loadSystemFormatSettings()
// (app/format_settings.h) for the system locale; tests call these with chosen locales.

#include <string>

#include <QLocale>
#include <QString>

#include "app/format_settings.h"

namespace nmw {

// The record for locale. The "C" locale stands for no regional choice and gives
// TFormatSettings::invariant().
TFormatSettings formatSettingsFromLocale(const QLocale& locale);

// A Qt date or time pattern ("dd.MM.yyyy", "h:mm AP") in the program's letters ("dd.mm.yyyy",
// "h:nn ampm"): M becomes m, m becomes n, H becomes h, an AM/PM marker becomes "ampm", the time
// zone (t) is dropped, and literal text that holds letters is put in double quotes.
std::string fromQtDateTimeFormat(const QString& qtFormat);

} // namespace nmw
