#include <QApplication>

#include "app/app_info.h"
#include "app/format_settings.h"
#include "app/platform/qt_text.h"
#include "engine/batch_file_store.h"
#include "metadata/formats/pdf_reader.h"
#include "ui/main/main_window.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(nmw::toQString(nmw::kAppTitle));
    nmw::loadSystemFormatSettings();
    nmw::TBatchFileStore::SetPdfPagesReader(&nmw::ReadPdfPagesText);

    nmw::TNmwrMain window;
    window.show();
    return QApplication::exec();
}
