#include "app/platform/mime_type.h"

#include <mutex>
#include <unordered_map>

#include <QMimeDatabase>

#include "app/platform/qt_text.h"

namespace nmw {

std::string mimeTypeNameByName(std::string_view fileName)
{
    const std::size_t slash = fileName.rfind('/');
    const std::string_view name =
        slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
    // A name with one dot (not its first byte) is typed by its extension alone, so those answers
    // are cached per extension: the database's glob matching costs more than the rest of an
    // item's analysis. Names without a dot or with several ("a.tar.gz", "Makefile") are asked
    // every time, since their whole name may match a pattern. The key keeps the letter case:
    // some patterns hold for one case only ("*.C" is C++ source, "*.c" C source).
    const std::size_t dot = name.find('.');
    const bool byExtension = dot != std::string_view::npos && dot > 0 &&
                             name.find('.', dot + 1) == std::string_view::npos;
    static std::mutex mutex;
    static std::unordered_map<std::string, std::string> byExtensionCache;
    std::string key;
    if (byExtension) {
        key = name.substr(dot);
        const std::lock_guard lock(mutex);
        if (const auto found = byExtensionCache.find(key); found != byExtensionCache.end())
            return found->second;
    }
    // QMimeDatabase is thread-safe and cheap to construct; its data is shared.
    const QMimeDatabase database;
    std::string type = fromQString(
        database.mimeTypeForFile(toQString(fileName), QMimeDatabase::MatchExtension).name());
    if (byExtension) {
        const std::lock_guard lock(mutex);
        byExtensionCache.emplace(std::move(key), type);
    }
    return type;
}

} // namespace nmw
