#pragma once

// The machine-wide switch file "globalsettings" in the program folder, as TConfig sees it: read on
// first use and again after every write of the location. It uses the same reader as the data
// folder decision (ReadGlobalSettingsLocation), so the two can never disagree about a file.

#include <cstdint>

namespace nmw {

class TGlobalSettings
{
public:
    std::int32_t Location = 0;
    bool Loaded = false;

    void EnsureLoaded();
    void Load();
};

} // namespace nmw
