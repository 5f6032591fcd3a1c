#include "ui/main/main_window.h"

#include "app/app_info.h"
#include "app/platform/qt_text.h"

namespace nmw {

TNmwrMain::TNmwrMain(QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("TNmwrMain"));
    setWindowTitle(toQString(kAppTitleWithVersion));
    setMinimumSize(878, 465);
    resize(1212, 772);
}

} // namespace nmw
