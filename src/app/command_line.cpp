#include "app/command_line.h"

#include <chrono>
#include <cstdio>
#include <ostream>
#include <stdexcept>
#include <thread>

#include <unistd.h>

#include "app/app_paths.h"
#include "app/config.h"
#include "app/platform/hand_over_client.h"
#include "app/platform/process_runner.h"
#include "app/shell_integration.h"

namespace nmw {

namespace {

struct TVerb
{
    const char* name;
    void (TCommandLineController::*operation)();
};

constexpr TVerb kVerbs[] = {
    {"registercontextmenu", &TCommandLineController::RegisterContextMenu},
    {"unregistercontextmenu", &TCommandLineController::UnregisterContextMenu},
    {"addfileassociation", &TCommandLineController::AddFileAssociation},
    {"removefileassociation", &TCommandLineController::RemoveFileAssociation},
    {"clearsettings", &TCommandLineController::ClearSettings},
};

void removeIfThere(const std::string& path)
{
    // A file that is missing or cannot go is passed over: the rest still gets cleared.
    (void)::unlink(path.c_str());
}

} // namespace

TCommandLineController::TCommandLineController(std::ostream& errors) : errors_(errors) {}

bool TCommandLineController::RunCommandLineVerbs(const std::vector<std::string>& args)
{
    bool allVerbs = !args.empty();
    for (const std::string& arg : args) {
        const TVerb* found = nullptr;
        for (const TVerb& verb : kVerbs)
            if (arg == verb.name)
                found = &verb;
        if (found == nullptr)
            allVerbs = false;
        else
            run(found->name, found->operation);
    }
    return allVerbs;
}

void TCommandLineController::run(const char* verb, void (TCommandLineController::*operation)())
{
    try {
        (this->*operation)();
    } catch (const std::exception& e) {
        failed_ = true;
        errors_ << "namewright " << verb << ": " << e.what() << '\n';
        errors_.flush();
    }
}

void TCommandLineController::RegisterContextMenu()
{
    TContextMenu::Register();
}

void TCommandLineController::UnregisterContextMenu()
{
    TContextMenu::Unregister();
}

void TCommandLineController::AddFileAssociation()
{
    TFileAssociation::Add();
}

void TCommandLineController::RemoveFileAssociation()
{
    TFileAssociation::Remove();
}

void TCommandLineController::ClearSettings()
{
    // The instance that asked saves nothing any more, but it must be gone before the new one
    // starts: two windows would be confusing, and a slow one could still be writing.
    const QString name = HandOverServerName();
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(ClearSettingsWaitMs);
    bool answering = !name.isEmpty() && HandOverIsAnswering(name, 200);
    while (answering && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        answering = HandOverIsAnswering(name, 200);
    }
    // A window that is still open would write both files back when it closes, and a second one
    // would start beside it: clear nothing.
    if (answering)
        throw std::runtime_error(
            "a Namewright window is still open; close it and run clearsettings again");
    removeIfThere(GetAppPath(TAppPathKind::apkConfigFile));
    removeIfThere(GetAppPath(TAppPathKind::apkLastMethodList));
    TFileLauncher::StartDetached(ProgramPath(), {});
}

void StartClearSettings()
{
    SetSettingsSaving(false);
    try {
        TFileLauncher::StartDetached(ProgramPath(), {"clearsettings"});
    } catch (...) {
        // Nothing will clear the settings: this instance keeps them as usual.
        SetSettingsSaving(true);
        throw;
    }
}

} // namespace nmw
