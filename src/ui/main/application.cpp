#include "ui/main/application.h"

#include <exception>

#include "app/platform/qt_text.h"
#include "ui/gui_helper.h"

namespace nmw {

TNmwrApplication::TNmwrApplication(int& argc, char** argv) : QApplication(argc, argv) {}

QString ExceptionMessageText(const char* what)
{
    return QStringLiteral("Error\n\n") + toQString(what != nullptr ? what : "");
}

bool TNmwrApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        UiSeams().messageBox(activeWindow(), TMessageKind::Error, applicationName(),
                             ExceptionMessageText(e.what()), QMessageBox::Ok);
    } catch (...) {
        // Not one of ours, but the program can still go on; say at least that something failed.
        UiSeams().messageBox(activeWindow(), TMessageKind::Error, applicationName(),
                             ExceptionMessageText("Unknown error"), QMessageBox::Ok);
    }
    return false;
}

} // namespace nmw
