#include "app/platform/mime_type.h"

#include <QMimeDatabase>

#include "app/platform/qt_text.h"

namespace nmw {

std::string mimeTypeNameByName(std::string_view fileName)
{
    // QMimeDatabase is thread-safe and cheap to construct; its data is shared.
    const QMimeDatabase database;
    return fromQString(database.mimeTypeForFile(toQString(fileName), QMimeDatabase::MatchExtension)
                           .name());
}

} // namespace nmw
