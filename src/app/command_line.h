#pragma once

// The command-line verbs: a start whose arguments are all verbs registers or unregisters the
// program's desktop integration, or clears the settings, and ends without a window. Verbs match
// exactly (case-sensitive, whole argument) and run in the order given; any other argument only
// makes the window start as well. A verb that fails reports on standard error, the others still
// run, and the process then ends with exit code 1.

#include <iosfwd>
#include <string>
#include <vector>

namespace nmw {

// How long "clearsettings" waits for the instance that asked for it to end.
inline constexpr int kClearSettingsWaitMs = 10000;

class TCommandLineController
{
public:
    // Failures are reported here (standard error unless a test gives another stream).
    explicit TCommandLineController(std::ostream& errors);

    // True when every argument was a verb (none at all counts as false).
    bool RunCommandLineVerbs(const std::vector<std::string>& args);
    // Whether any verb failed.
    bool Failed() const { return failed_; }

    void RegisterContextMenu();
    void UnregisterContextMenu();
    void AddFileAssociation();
    void RemoveFileAssociation();
    // Waits (at most ClearSettingsWaitMs) until no window answers on the hand-over socket, so the
    // instance that asked has ended, deletes config.json and the last method list of the current
    // data folder (a missing one is passed over) and starts the program again, detached.
    void ClearSettings();

    int ClearSettingsWaitMs = kClearSettingsWaitMs;

private:
    void run(const char* verb, void (TCommandLineController::*operation)());

    std::ostream& errors_;
    bool failed_ = false;
};

// The settings dialog's "Clear settings": from now on this process saves no settings and no
// method list (Config().Save() does nothing), and the program is started with "clearsettings",
// detached. The caller then ends the application. Throws EFileLauncherException (and saves again)
// when the program cannot be started.
void StartClearSettings();

} // namespace nmw
