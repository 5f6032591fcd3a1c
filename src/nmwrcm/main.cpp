// Hands the paths a file manager passes on its command line to the running Namewright window, or
// starts Namewright with them when no window answers.

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include <QCoreApplication>
#include <QFile>

#include "app/platform/process_runner.h"
#include "app/platform/process_setup.h"
#include "ui/main/hand_over.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: nmwrcm PATH...\n"
                             "Adds the given files and folders to the running Namewright.\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    nmw::IgnoreBrokenPipeSignal();
    // The window resolves relative paths against its own folder, so send absolute ones. The
    // bytes stay as the file manager passed them: a name need not be valid UTF-8.
    std::error_code error;
    const std::string current = std::filesystem::current_path(error).string();
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string path = argv[i];
        paths.push_back(path.starts_with('/') || current.empty() ? path : current + "/" + path);
    }
    if (nmw::SendPathsToRunningWindow(paths))
        return 0;
    const std::string program =
        QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString() + "/namewright";
    try {
        nmw::TFileLauncher::StartDetached(
            access(program.c_str(), X_OK) == 0 ? program : "namewright", paths);
        return 0;
    } catch (const nmw::EFileLauncherException&) {
    }
    std::fprintf(stderr, "nmwrcm: Namewright could not be started\n");
    return 1;
}
