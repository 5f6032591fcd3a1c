#pragma once

#include <QApplication>

namespace nmw {

// The application object. An exception that escapes an event handler ends here: it is shown as
// "Error", two line breaks and its message, and the program goes on.
class TNmwrApplication : public QApplication
{
public:
    TNmwrApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// The text the handler shows for an exception's message.
QString ExceptionMessageText(const char* what);

} // namespace nmw
