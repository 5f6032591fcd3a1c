/*
 * Copies text between UTF-8 strings and QString, converting the encoding.
 */
#include "app/platform/qt_text.h"

#include <QByteArray>

namespace nmw {

QString toQString(std::string_view utf8)
{
    // The size is passed because a string_view need not end in a NUL.
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string fromQString(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace nmw
