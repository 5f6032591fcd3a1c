/*
 * Redirects process-wide state, three XDG variables and the program folder, while an object lives.
 * The constructor creates only the run and program folders; share and config are just paths until
 * something writes there. Because the state is global, one object should live at a time: the
 * destructor clears the program folder instead of restoring an earlier one.
 */
#pragma once

// Points the program folder and the per-user data, configuration and runtime folders at a
// temporary folder for one test and puts them back afterwards.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <sys/stat.h>

#include "app/app_paths.h"
#include "support/temp_dir.h"

namespace nmw::test {

class TDataFolders
{
public:
    TDataFolders()
    {
        replace("XDG_DATA_HOME", userHome(), oldDataHome_);
        replace("XDG_CONFIG_HOME", configHome(), oldConfigHome_);
        // The XDG specification wants the runtime folder open to its owner alone, hence mode 0700.
        std::filesystem::create_directories(runtimeFolder());
        ::chmod(runtimeFolder().c_str(), 0700);
        replace("XDG_RUNTIME_DIR", runtimeFolder(), oldRuntime_);
        std::filesystem::create_directories(programFolder());
        SetProgramFolder(programFolder());
    }
    ~TDataFolders()
    {
        restore("XDG_DATA_HOME", oldDataHome_);
        restore("XDG_CONFIG_HOME", oldConfigHome_);
        restore("XDG_RUNTIME_DIR", oldRuntime_);
        SetProgramFolder("");
    }
    TDataFolders(const TDataFolders&) = delete;
    TDataFolders& operator=(const TDataFolders&) = delete;

    std::string programFolder() const { return temp.file("program") + "/"; }
    std::string userHome() const { return temp.file("share") + "/"; }
    std::string configHome() const { return temp.file("config") + "/"; }
    std::string runtimeFolder() const { return temp.file("run") + "/"; }
    std::string userDataFolder() const { return userHome() + "Quentara/Namewright 4/Data/"; }
    std::string portableDataFolder() const { return programFolder() + "NmwData/"; }
    void writeGlobalSettings(std::string_view bytes) const
    {
        temp.write("program/globalsettings", bytes);
    }

    // Built before the constructor body asks it for paths, and destroyed after the destructor body
    // has put the variables back.
    TTempDir temp;

private:
    static void replace(const char* name, const std::string& value, std::optional<std::string>& old)
    {
        // Copied before setenv, which may invalidate the pointer from getenv; a variable that was
        // not set leaves old empty, and restore then unsets it.
        if (const char* current = std::getenv(name))
            old = current;
        setenv(name, value.c_str(), 1);
    }
    static void restore(const char* name, const std::optional<std::string>& old)
    {
        if (old)
            setenv(name, old->c_str(), 1);
        else
            unsetenv(name);
    }

    std::optional<std::string> oldDataHome_;
    std::optional<std::string> oldConfigHome_;
    std::optional<std::string> oldRuntime_;
};

} // namespace nmw::test
