#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "app/app_info.h"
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
    nmw::TNmwrApplication app(argc, argv);
    nmw::IgnoreBrokenPipeSignal();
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
        if (onlyItems && nmw::SendPathsToRunningWindow(files, 1000))
            return 0;
    }

    nmw::loadSystemFormatSettings();
    nmw::TBatchFileStore::SetPdfPagesReader(&nmw::ReadPdfPagesText);
    nmw::Config().Load();
    if (const auto moved = nmw::Config().TakeRecoveryNotice())
        nmw::ShowErrorMessage(nullptr,
                              QStringLiteral("config.json could not be read and was kept as ") +
                                  nmw::toQString(*moved));

    // The errors bar offers the target-files tool for targets that already exist.
    nmw::TErrorsFrame::TargetFilesAction() = &nmw::RunTargetFilesTool;
    nmw::TNmwrMain window(std::move(args));
    if (!window.StartedOk())
        return 1;
    std::string socketProblem;
    const QString handOverName = nmw::HandOverServerName(&socketProblem);
    if (handOverName.isEmpty())
        std::fprintf(stderr,
                     "namewright: %s; paths from the file manager are not received.\n",
                     socketProblem.c_str());
    else
        window.ListenForHandOver(handOverName);
    window.show();
    return QApplication::exec();
}
