#pragma once

// The one crossing between the core's UTF-8 std::string and Qt's QString. Bytes that are not valid
// UTF-8 (Linux file names may hold any byte) become replacement characters on the way into a
// QString, so a QString is only ever for showing text; never build a path back from it.

#include <string>
#include <string_view>

#include <QString>

namespace nmw {

QString toQString(std::string_view utf8);
std::string fromQString(const QString& text);

} // namespace nmw
