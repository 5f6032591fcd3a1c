#pragma once

// Points the program folder and the per-user data home at a temporary folder for one test and
// puts both back afterwards.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "app/app_paths.h"
#include "support/temp_dir.h"

namespace nmw::test {

class TDataFolders
{
public:
    TDataFolders()
    {
        if (const char* old = std::getenv("XDG_DATA_HOME"))
            oldDataHome_ = old;
        setenv("XDG_DATA_HOME", userHome().c_str(), 1);
        std::filesystem::create_directories(programFolder());
        SetProgramFolder(programFolder());
    }
    ~TDataFolders()
    {
        if (oldDataHome_)
            setenv("XDG_DATA_HOME", oldDataHome_->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        SetProgramFolder("");
    }
    TDataFolders(const TDataFolders&) = delete;
    TDataFolders& operator=(const TDataFolders&) = delete;

    std::string programFolder() const { return temp.file("program") + "/"; }
    std::string userHome() const { return temp.file("share") + "/"; }
    std::string userDataFolder() const { return userHome() + "Quentara/Namewright 4/Data/"; }
    std::string portableDataFolder() const { return programFolder() + "NmwData/"; }
    void writeGlobalSettings(std::string_view bytes) const
    {
        temp.write("program/globalsettings", bytes);
    }

    TTempDir temp;

private:
    std::optional<std::string> oldDataHome_;
};

} // namespace nmw::test
