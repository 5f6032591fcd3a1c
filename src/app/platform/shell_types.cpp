#include "app/platform/shell_types.h"

#include <QMimeDatabase>
#include <QMimeType>

#include "app/platform/qt_text.h"

namespace nmw {

std::string shellTypeName(std::string_view fileName)
{
    static const QMimeDatabase database;
    const QMimeType type =
        database.mimeTypeForFile(toQString(fileName), QMimeDatabase::MatchExtension);
    // Every name without a known pattern matches the generic octet-stream type, whose comment
    // ("unknown") must not hide the program's own descriptions.
    if (!type.isValid() || type.isDefault())
        return {};
    return fromQString(type.comment());
}

} // namespace nmw
