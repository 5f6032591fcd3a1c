#include <cstdio>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "app/app_info.h"
#include "app/command_line.h"
#include "app/config.h"
#include "app/format_settings.h"
#include "app/platform/process_setup.h"
#include "app/platform/qt_text.h"
#include "items/batch_file_store.h"
#include "metadata/formats/pdf_reader.h"
#include "ui/dialogs/target_files_action.h"
#include "ui/gui_helper.h"
#include "ui/main/batch_result_frames.h"
#include "ui/main/application.h"
#include "ui/main/hand_over.h"
#include "ui/main/main_window.h"

int main(int argc, char** argv)
{
    nmw::IgnoreBrokenPipeSignal();
    // The verbs first, before any window or display is needed: a start whose arguments are all
    // verbs (registercontextmenu, clearsettings, ...) ends here, also on a machine without one.
    {
        const std::vector<std::string> given(argv + 1, argv + argc);
        nmw::TCommandLineController controller(std::cerr);
        if (!given.empty() && controller.RunCommandLineVerbs(given))
            return controller.Failed() ? 1 : 0;
    }

    nmw::TNmwrApplication app(argc, argv);
    nmw::KeepCNumericLocale();
    QApplication::setApplicationName(nmw::toQString(nmw::kAppTitle));

    // The paths exactly as the system passed them (the application object has taken its own
    // options out): a file name need not be valid UTF-8, and a decoded copy would lose its bytes.
    std::vector<std::string> args(argv + 1, argv + argc);
    // A second start with paths hands them to the window that runs already.
    if (!args.empty()) {
        std::vector<std::string> files;
        std::vector<std::string> folders;
        nmw::SplitReceivedPaths(args, files, folders);
        files.insert(files.end(), folders.begin(), folders.end());
        const bool onlyItems = !files.empty() && !nmw::IsMethodListFileName(args.front());
        if (onlyItems) {
            switch (nmw::SendPathsToWindow(files, 1000, nmw::HandOverServerName())) {
            case nmw::THandOverSend::Sent:
                return 0;
            case nmw::THandOverSend::Busy:
                // The window runs: a second one would not listen, and the paths would be lost.
                nmw::ShowErrorMessage(nullptr, QStringLiteral("Namewright is busy and took no "
                                                              "paths; try again when it has "
                                                              "finished"));
                return 1;
            case nmw::THandOverSend::NoWindow:
                break;
            }
        }
    }

    nmw::loadSystemFormatSettings();
    nmw::TBatchFileStore::SetPdfPagesReader(&nmw::ReadPdfPagesText);
    nmw::Config().Load();
    if (const auto moved = nmw::Config().TakeRecoveryNotice())
        nmw::ShowErrorMessage(nullptr,
                              QStringLiteral("config.json could not be read and was kept as ") +
                                  nmw::toQString(*moved));

    // Listen before the window asks its first questions (the language, the old settings): paths
    // a file manager hands over meanwhile wait for the window instead of starting a second one.
    auto* handOver = new nmw::THandOverServer;
    handOver->SetHolding(true);
    std::string socketProblem;
    const QString handOverName = nmw::HandOverServerName(&socketProblem);
    if (handOverName.isEmpty())
        std::fprintf(stderr, "namewright: %s; paths from the file manager are not received.\n",
                     socketProblem.c_str());
    else
        handOver->Listen(handOverName);

    // The errors bar offers the target-files tool for targets that already exist.
    nmw::TErrorsFrame::TargetFilesAction() = &nmw::RunTargetFilesTool;
    nmw::TNmwrMain window(std::move(args));
    if (!window.StartedOk()) {
        delete handOver;
        return 1;
    }
    window.show();
    window.AdoptHandOver(handOver);
    return QApplication::exec();
}
