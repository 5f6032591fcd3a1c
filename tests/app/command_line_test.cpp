#include "app/command_line.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <gtest/gtest.h>

#include "app/app_paths.h"
#include "app/config.h"
#include "app/platform/hand_over_client.h"
#include "app/shell_integration.h"
#include "support/data_folders.h"

namespace nmw {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class CommandLine : public ::testing::Test
{
protected:
    CommandLine()
    {
        // The program started again after clearing: it notes its arguments, one line each, and
        // an empty line for a start without any.
        test::writeFile(ProgramPath(), "#!/bin/sh\necho \"[$*]\" >> '" + starts() + "'\n");
        ::chmod(ProgramPath().c_str(), 0755);
    }
    ~CommandLine() override { SetSettingsSaving(true); }

    std::string starts() const { return folders.temp.file("starts.txt"); }
    // The shell makes the file when it opens it and writes the line after: a read in between
    // sees nothing, so wait for a whole line (a loaded machine may take seconds to start it).
    std::string waitForStarts() const
    {
        std::string text;
        for (int i = 0; i < 400; ++i) {
            if (fs::exists(starts()))
                text = test::readFile(starts());
            if (!text.empty() && text.back() == '\n')
                break;
            std::this_thread::sleep_for(50ms);
        }
        return text;
    }
    void writeSettings() const
    {
        test::writeFile(GetAppPath(TAppPathKind::apkConfigFile), "{}");
        test::writeFile(GetAppPath(TAppPathKind::apkLastMethodList), "{}");
        test::writeFile(GetAppPath(TAppPathKind::apkUndoLists) + "undo.json", "{}");
    }

    test::TDataFolders folders;
    std::ostringstream errors;
    TCommandLineController controller{errors};
};

TEST_F(CommandLine, OnlyExactVerbsRunAndEachTimeItIsGiven)
{
    EXPECT_FALSE(controller.RunCommandLineVerbs({}));
    EXPECT_FALSE(controller.RunCommandLineVerbs({"RegisterContextMenu"}));
    EXPECT_FALSE(TContextMenu::IsRegistered());

    EXPECT_TRUE(controller.RunCommandLineVerbs({"registercontextmenu", "registercontextmenu"}));
    EXPECT_TRUE(TContextMenu::IsRegistered());
    EXPECT_TRUE(controller.RunCommandLineVerbs({"addfileassociation"}));
    EXPECT_TRUE(TFileAssociation::IsAssociated());
    EXPECT_TRUE(controller.RunCommandLineVerbs({"unregistercontextmenu", "removefileassociation"}));
    EXPECT_FALSE(TContextMenu::IsRegistered());
    EXPECT_FALSE(TFileAssociation::IsAssociated());
    EXPECT_FALSE(controller.Failed());
    EXPECT_EQ(errors.str(), "");
}

// A verb mixed with a path still runs; the window then starts as well.
TEST_F(CommandLine, ClearSettingsBeforeAPathStillClears)
{
    writeSettings();
    EXPECT_FALSE(controller.RunCommandLineVerbs({"clearsettings", "/x/f"}));
    EXPECT_FALSE(fs::exists(GetAppPath(TAppPathKind::apkConfigFile)));
    EXPECT_EQ(waitForStarts(), "[]\n");
}

// A verb that fails says so on standard error; the verbs after it still run.
TEST_F(CommandLine, AFailingVerbReportsAndTheRestRun)
{
    const std::string entry = folders.userHome() + "applications/namewright.desktop";
    test::writeFile(entry, "[Desktop Entry]\nExec=other\n");
    EXPECT_TRUE(controller.RunCommandLineVerbs({"addfileassociation", "registercontextmenu"}));
    EXPECT_TRUE(controller.Failed());
    EXPECT_TRUE(errors.str().starts_with("namewright addfileassociation: " + entry))
        << errors.str();
    EXPECT_TRUE(TContextMenu::IsRegistered());
}

// Clearing waits for the instance that asked (here a listener on the hand-over socket that
// answers for a while). Gone within the wait: exactly the two files go and the program starts.
// Still answering at the end of the wait: nothing is deleted or started, and the verb fails.
TEST_F(CommandLine, ClearSettingsWaitsForTheOldInstance)
{
    struct Case
    {
        const char* label;
        std::chrono::milliseconds answering;
        int waitMs;
        bool clears;
    };
    const Case cases[] = {
        {"gone within the wait", 2000ms, kClearSettingsWaitMs, true},
        {"still there after the wait", 2500ms, 1000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        writeSettings();
        fs::remove(starts());
        const std::string socketPath = QFile::encodeName(HandOverServerName()).toStdString();
        ASSERT_FALSE(socketPath.empty());
        const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
        ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(listener, 16), 0);
        std::atomic<bool> filesWereThere = false;
        std::thread instance([&] {
            const auto end = std::chrono::steady_clock::now() + c.answering;
            while (std::chrono::steady_clock::now() < end) {
                pollfd entry{listener, POLLIN, 0};
                if (::poll(&entry, 1, 50) > 0)
                    ::close(::accept(listener, nullptr, nullptr));
            }
            filesWereThere = fs::exists(GetAppPath(TAppPathKind::apkConfigFile)) &&
                             fs::exists(GetAppPath(TAppPathKind::apkLastMethodList));
            ::close(listener);
            ::unlink(socketPath.c_str());
        });
        std::ostringstream verbErrors;
        TCommandLineController verbs{verbErrors};
        verbs.ClearSettingsWaitMs = c.waitMs;
        const auto started = std::chrono::steady_clock::now();
        EXPECT_TRUE(verbs.RunCommandLineVerbs({"clearsettings"}));
        const auto took = std::chrono::steady_clock::now() - started;
        instance.join();
        EXPECT_TRUE(filesWereThere);
        EXPECT_EQ(verbs.Failed(), !c.clears);
        EXPECT_EQ(fs::exists(GetAppPath(TAppPathKind::apkConfigFile)), !c.clears);
        EXPECT_EQ(fs::exists(GetAppPath(TAppPathKind::apkLastMethodList)), !c.clears);
        EXPECT_TRUE(fs::exists(GetAppPath(TAppPathKind::apkUndoLists) + "undo.json"));
        if (c.clears) {
            EXPECT_GE(took, c.answering);
            EXPECT_EQ(verbErrors.str(), "");
            EXPECT_EQ(waitForStarts(), "[]\n");
        } else {
            EXPECT_LT(took, c.answering);
            EXPECT_TRUE(verbErrors.str().starts_with("namewright clearsettings: ")) << verbErrors.str();
            EXPECT_FALSE(fs::exists(starts()));
        }
    }

    // Nothing to delete is no failure.
    controller.ClearSettings();
    EXPECT_FALSE(controller.Failed());
}

// The instance that asks for clearing saves nothing afterwards.
TEST_F(CommandLine, StartClearSettingsStopsSaving)
{
    StartClearSettings();
    EXPECT_EQ(waitForStarts(), "[clearsettings]\n");
    EXPECT_FALSE(SettingsSavingEnabled());
    Config().Save();
    EXPECT_FALSE(fs::exists(GetAppPath(TAppPathKind::apkConfigFile)));

    SetSettingsSaving(true);
    fs::remove(ProgramPath());
    EXPECT_THROW(StartClearSettings(), std::exception);
    EXPECT_TRUE(SettingsSavingEnabled());
}

} // namespace
} // namespace nmw
