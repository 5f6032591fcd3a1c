// Hands the paths a file manager passes on its command line to the running Namewright window, or
// starts Namewright with them when no window answers.

#include <cstdio>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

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
    // The window resolves relative paths against its own folder, so send absolute ones.
    std::vector<std::string> paths;
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        const QString path = QDir::current().absoluteFilePath(QFile::decodeName(argv[i]));
        arguments << path;
        paths.push_back(QFile::encodeName(path).toStdString());
    }
    if (nmw::SendPathsToRunningWindow(paths))
        return 0;
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/namewright");
    if (QProcess::startDetached(QFile::exists(program) ? program : QStringLiteral("namewright"),
                                arguments))
        return 0;
    std::fprintf(stderr, "nmwrcm: Namewright could not be started\n");
    return 1;
}
