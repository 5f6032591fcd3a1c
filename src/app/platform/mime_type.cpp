#include "app/platform/mime_type.h"

#include <fnmatch.h>

#include <algorithm>
#include <array>
#include <stdexcept>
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
#include "app/platform/whole_file.h"
#include "app/text_utils.h"

namespace nmw {

namespace {

// The database's patterns that are not a plain "*.ext" with a dot-free extension: literal names
// ("CMakeLists.txt", "makefile"), longer suffixes ("*.tar.gz", "*~") and the rest ("README*",
// "*.so.[0-9]*"). Kept in lower case and matched against the lower-cased name, so the test may
// say "may match" for a case-sensitive pattern but never misses one.
// A pattern for fnmatch with what any name it matches must hold: the literal text it starts with
// and its longest literal run. Both are tested first, since fnmatch on every name of a long list
// costs more than the rest of the lookup.
struct TGlob
{
    std::string pattern;
    std::string prefix;
    std::string longestRun;
};

TGlob makeGlob(std::string pattern)
{
    TGlob glob;
    // An escape makes the literal text ambiguous; such a pattern is always asked.
    if (pattern.find('\\') == std::string::npos) {
        std::string run;
        bool atStart = true;
        bool wild = false;
        const auto endRun = [&] {
            if (atStart)
                glob.prefix = run;
            if (run.size() > glob.longestRun.size())
                glob.longestRun = run;
            run.clear();
            atStart = false;
        };
        for (std::size_t i = 0; i < pattern.size() && !wild; ++i) {
            const char c = pattern[i];
            if (c == '*' || c == '?') {
                endRun();
            } else if (c == '[') {
                std::size_t close = i + 1;
                if (close < pattern.size() && (pattern[close] == '!' || pattern[close] == '^'))
                    ++close;
                if (close < pattern.size() && pattern[close] == ']')
                    ++close;
                close = pattern.find(']', close);
                if (close == std::string::npos) {
                    // An unclosed bracket: no prefilter.
                    glob.prefix.clear();
                    glob.longestRun.clear();
                    wild = true;
                    break;
                }
                endRun();
                i = close;
            } else {
                run += c;
            }
        }
        if (!wild)
            endRun();
    }
    glob.pattern = std::move(pattern);
    return glob;
}

struct TSpecialPatterns
{
    std::unordered_set<std::string> literals;
    // The part after the leading "*", filed under its last byte.
    std::array<std::vector<std::string>, 256> suffixesByLastByte;
    std::vector<TGlob> others;

    bool mayMatch(const std::string& lowerName) const
    {
        if (literals.contains(lowerName))
            return true;
        if (!lowerName.empty())
            for (const std::string& suffix :
                 suffixesByLastByte[static_cast<unsigned char>(lowerName.back())])
                if (lowerName.ends_with(suffix))
                    return true;
        for (const TGlob& glob : others)
            if (lowerName.starts_with(glob.prefix) &&
                lowerName.find(glob.longestRun) != std::string::npos &&
                fnmatch(glob.pattern.c_str(), lowerName.c_str(), 0) == 0)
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
        if (suffix.empty())
            special.others.push_back(makeGlob(std::move(pattern))); // "*" alone
        else if (!byExtension)
            special.suffixesByLastByte[static_cast<unsigned char>(suffix.back())].emplace_back(
                suffix);
    } else {
        special.others.push_back(makeGlob(std::move(pattern)));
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
        // The shared database's pattern list is some tens of KiB; far more is no such list.
        constexpr std::int64_t kMaxGlobsBytes = 16 * 1024 * 1024;
        std::optional<std::string> globs;
        try {
            globs = readWholeFileAtMost(fromQString(folder + QStringLiteral("/globs2")),
                                        kMaxGlobsBytes);
        } catch (const std::runtime_error&) {
        }
        if (!globs)
            return std::nullopt;
        for (const std::string& line : SplitTextLines(*globs)) {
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
