// Hands the paths a file manager passes on its command line to the running Namewright window,
// starting Namewright first when no window answers.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <QApplication>
#include <QMessageBox>

#include "app/platform/app_location.h"
#include "app/platform/hand_over_client.h"
#include "app/platform/process_setup.h"

namespace {

bool hasDisplay()
{
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform != nullptr && (std::string_view(platform).starts_with("offscreen") ||
                                std::string_view(platform).starts_with("minimal")))
        return false; // nobody would see the box, and it would wait for ever
    return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

// The file manager shows nothing of what we print: tell the user in a box as well.
int fail(int argc, char** argv, const char* message)
{
    std::fprintf(stderr, "nmwrcm: %s\n", message);
    if (hasDisplay()) {
        QApplication app(argc, argv);
        QMessageBox::critical(nullptr, QStringLiteral("Namewright"),
                              QStringLiteral("Error\n") + QString::fromUtf8(message));
    }
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: nmwrcm PATH...\n"
                             "Adds the given files and folders to the running Namewright.\n");
        return 2;
    }
    nmw::IgnoreBrokenPipeSignal();
    // The window resolves relative paths against its own folder, so send absolute ones. The
    // bytes stay as the file manager passed them: a name need not be valid UTF-8.
    std::error_code error;
    const std::string current = std::filesystem::current_path(error).string();
    nmw::THandOverRequest request;
    for (int i = 1; i < argc; ++i) {
        const std::string path = argv[i];
        request.paths.push_back(path.starts_with('/') || current.empty() ? path
                                                                         : current + "/" + path);
    }
    const std::string folder = nmw::executableFolder();
    request.program = folder.empty() ? std::string() : folder + "namewright";
    switch (nmw::HandOverOrStart(request)) {
    case nmw::THandOverResult::Sent:
        return 0;
    case nmw::THandOverResult::ProgramNotFound:
        return fail(argc, argv, "Namewright not found");
    case nmw::THandOverResult::Busy:
        return fail(argc, argv,
                    "Namewright is busy and took no paths; try again when it has finished");
    case nmw::THandOverResult::CouldNotOpen:
        break;
    }
    return fail(argc, argv, "Could not open Namewright");
}
