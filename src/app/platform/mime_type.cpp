#include "app/platform/mime_type.h"

#include <fnmatch.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>

#include "app/path_parts.h"
#include "app/platform/qt_text.h"
#include "app/platform/unicode_case.h"

namespace nmw {

namespace {

// The database's patterns that are not a plain "*.ext" with a dot-free extension: literal names
// ("CMakeLists.txt", "makefile"), longer suffixes ("*.tar.gz", "*~") and the rest ("README*",
// "*.so.[0-9]*"). Kept in lower case and matched against the lower-cased name, so the test may
// say "may match" for a case-sensitive pattern but never misses one.
struct TSpecialPatterns
{
    std::unordered_set<std::string> literals;
    std::vector<std::string> suffixes; // the part after the leading "*"
    std::vector<std::string> others;   // for fnmatch

    bool mayMatch(const std::string& lowerName) const
    {
        if (literals.contains(lowerName))
            return true;
        for (const std::string& suffix : suffixes)
            if (lowerName.ends_with(suffix))
                return true;
        for (const std::string& pattern : others)
            if (fnmatch(pattern.c_str(), lowerName.c_str(), 0) == 0)
                return true;
        return false;
    }
};

bool hasWildcard(std::string_view text)
{
    return text.find_first_of("*?[") != std::string_view::npos;
}

void addPattern(TSpecialPatterns& special, std::string pattern)
{
    if (pattern.empty())
        return;
    if (!hasWildcard(pattern)) {
        special.literals.insert(std::move(pattern));
    } else if (pattern[0] == '*' && !hasWildcard(std::string_view(pattern).substr(1))) {
        const std::string_view suffix = std::string_view(pattern).substr(1);
        // "*.ext" with a dot-free extension is what the per-extension cache stands for.
        const bool byExtension =
            suffix.size() > 1 && suffix[0] == '.' && suffix.find('.', 1) == std::string_view::npos;
        if (!byExtension)
            special.suffixes.emplace_back(suffix);
    } else {
        special.others.push_back(std::move(pattern));
    }
}

// Read from the "globs2" file of every folder Qt takes MIME data from (lines
// "weight:type:pattern[:flags]"), which lists the same patterns as the "mime.cache" Qt reads.
// Nothing when Qt may also use patterns no globs2 lists: a folder without one (Qt then reads its
// XML files) or no system database at all (Qt then adds a copy built into it). Asking for
// each type's patterns through QMimeDatabase instead would read hundreds of XML files.
std::optional<TSpecialPatterns> loadSpecialPatterns()
{
    const QStringList folders =
        QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("mime"),
                                  QStandardPaths::LocateDirectory);
    const bool hasSystemDatabase =
        std::any_of(folders.begin(), folders.end(), [](const QString& f) {
            return QFileInfo::exists(f + QStringLiteral("/packages/freedesktop.org.xml"));
        });
    if (!hasSystemDatabase)
        return std::nullopt;
    TSpecialPatterns special;
    for (const QString& folder : folders) {
        std::ifstream globs(fromQString(folder + QStringLiteral("/globs2")));
        if (!globs)
            return std::nullopt;
        std::string line;
        while (std::getline(globs, line)) {
            if (line.empty() || line[0] == '#')
                continue;
            const std::size_t weightEnd = line.find(':');
            const std::size_t typeEnd =
                weightEnd == std::string::npos ? weightEnd : line.find(':', weightEnd + 1);
            if (typeEnd == std::string::npos)
                continue;
            const std::size_t patternEnd = line.find(':', typeEnd + 1);
            addPattern(special, utf8Lower(std::string_view(line).substr(
                                    typeEnd + 1, patternEnd == std::string::npos
                                                     ? std::string::npos
                                                     : patternEnd - typeEnd - 1)));
        }
    }
    return special;
}

} // namespace

std::string mimeTypeNameByName(std::string_view fileName)
{
    const std::string_view name = fileNamePart(fileName);
    // The database's glob matching costs more than the rest of an item's analysis, so answers are
    // cached per extension (the text from the last dot, "" without one). That is sound only for
    // names no other kind of pattern can match: among the "*.ext" patterns, only those for the
    // last extension can. Other names ("CMakeLists.txt", "a.tar.gz", "README") are asked every
    // time. The key keeps the letter case: some patterns hold for one case only ("*.C" is C++
    // source, "*.c" C source).
    static const std::optional<TSpecialPatterns> special = loadSpecialPatterns();
    const bool byExtension = special && !special->mayMatch(utf8Lower(name));
    static std::mutex mutex;
    static std::unordered_map<std::string, std::string> byExtensionCache;
    std::string key;
    if (byExtension) {
        const std::size_t dot = name.rfind('.');
        key = dot == std::string_view::npos ? std::string_view() : name.substr(dot);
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
