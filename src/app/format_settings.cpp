/*
 * Gives every caller the same settings record, built with its defaults on first use.
 */
#include "app/format_settings.h"

namespace nmw {

TFormatSettings& FormatSettings()
{
    static TFormatSettings settings;
    return settings;
}

} // namespace nmw
