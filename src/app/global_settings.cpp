/*
 * Reads the location switch on demand: EnsureLoaded only until it is loaded, Load on every call.
 */
#include "app/global_settings.h"

#include "app/app_paths.h"

namespace nmw {

void TGlobalSettings::EnsureLoaded()
{
    if (!Loaded)
        Load();
}

void TGlobalSettings::Load()
{
    Location = ReadGlobalSettingsLocation(GetAppPath(TAppPathKind::apkGlobalSettingsFile));
    Loaded = true;
}

} // namespace nmw
