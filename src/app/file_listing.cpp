#include "app/file_listing.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "app/path_parts.h"
#include "app/platform/platform_utils.h"
#include "app/platform/unicode_case.h"
#include "app/text_utils.h"
#include "app/utf8_text.h"
#include "app/regex.h"

namespace nmw {

namespace {

// --- Masks ---------------------------------------------------------------------------------------

// Code points of UTF-8 text; a byte that starts no valid sequence becomes a value above the
// Unicode range, so it is one character that only the same byte matches.
std::u32string decodeChars(std::string_view text)
{
    std::u32string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (utf8SequenceLength(text, i) == 0)
            out.push_back(0x110000 + static_cast<unsigned char>(text[i++]));
        else
            out.push_back(utf8Decode(text, i));
    }
    return out;
}

// Matches the set that starts at mask[pos] == '['; gives the position after its "]", or npos when
// the set is not closed (the "[" is then an ordinary character).
std::size_t matchSet(const std::u32string& mask, std::size_t pos, char32_t c, bool& matched)
{
    std::size_t i = pos + 1;
    bool negate = false;
    if (i < mask.size() && mask[i] == U'!') {
        negate = true;
        ++i;
    }
    bool found = false;
    bool first = true;
    for (; i < mask.size(); ++i) {
        // A "]" right after the opening is a member, not the end.
        if (mask[i] == U']' && !first) {
            matched = found != negate;
            return i + 1;
        }
        first = false;
        if (i + 2 < mask.size() && mask[i + 1] == U'-' && mask[i + 2] != U']') {
            if (mask[i] <= c && c <= mask[i + 2])
                found = true;
            i += 2;
        } else if (mask[i] == c) {
            found = true;
        }
    }
    return std::u32string::npos;
}

// Glob matching with one backtracking point for the last "*": linear in practice and never
// exponential, whatever the mask.
bool matchChars(const std::u32string& name, const std::u32string& mask)
{
    std::size_t n = 0;
    std::size_t m = 0;
    std::size_t starMask = std::u32string::npos;
    std::size_t starName = 0;
    while (n < name.size()) {
        if (m < mask.size()) {
            const char32_t p = mask[m];
            if (p == U'*') {
                starMask = ++m;
                starName = n;
                continue;
            }
            if (p == U'?') {
                ++m;
                ++n;
                continue;
            }
            if (p == U'[') {
                bool matched = false;
                const std::size_t after = matchSet(mask, m, name[n], matched);
                if (after != std::u32string::npos) {
                    if (matched) {
                        m = after;
                        ++n;
                        continue;
                    }
                } else if (name[n] == p) {
                    ++m;
                    ++n;
                    continue;
                }
            } else if (name[n] == p) {
                ++m;
                ++n;
                continue;
            }
        }
        if (starMask == std::u32string::npos)
            return false;
        m = starMask;
        n = ++starName;
    }
    while (m < mask.size() && mask[m] == U'*')
        ++m;
    return m == mask.size();
}

std::u32string foldedChars(std::string_view text)
{
    return decodeChars(utf8Lower(text));
}

// The masks of one search, folded and decoded once.
struct TSearch
{
    std::vector<std::u32string> masks;
    // One of the masks matches every name (see matchesEveryName).
    bool everyName = false;
    std::string regexText;
    std::unique_ptr<TRegex> regex; // built when first needed, then reused for every file
    bool notMatching = false;
};

// Stars alone, and "*.*" (the window's default: the text a name is tested as always holds a dot).
bool matchesEveryName(std::string_view mask)
{
    return mask == "*.*" ||
           (!mask.empty() && mask.find_first_not_of('*') == std::string_view::npos);
}

bool anyMaskMatches(const TSearch& search, const std::string& name)
{
    if (search.everyName)
        return true;
    // The mask "*." selects names without an extension: such a name is tested with a dot added.
    std::string test = name;
    if (test.find('.') == std::string::npos)
        test += '.';
    const std::u32string chars = foldedChars(test);
    return std::any_of(search.masks.begin(), search.masks.end(),
                       [&chars](const std::u32string& mask) { return matchChars(chars, mask); });
}

bool nameWanted(TSearch& search, const std::string& name)
{
    if (!anyMaskMatches(search, name))
        return false;
    if (search.regexText.empty())
        return true;
    if (!search.regex)
        search.regex = std::make_unique<TRegex>(search.regexText);
    return search.regex->exec(name) != search.notMatching;
}

std::string withSlash(const std::string& folder)
{
    if (!folder.empty() && folder.back() == '/')
        return folder;
    return folder + '/';
}

} // namespace

std::vector<TListedEntry> ListFolderEntries(const TFolderHandle& folder)
{
    std::vector<TListedEntry> entries;
    for (TFolderEntry& entry : folder.entries()) {
        if (entry.name.empty() || entry.name.front() == '.')
            continue;
        if (entry.kind == TEntryKind::File)
            entries.push_back({std::move(entry.name), TListedKind::File});
        else if (entry.kind == TEntryKind::Folder)
            entries.push_back({std::move(entry.name), TListedKind::Folder});
    }
    return entries;
}

namespace {

// Folder is open as Handle; paths in the results are built from Path, however long they get.
void findIn(const TFolderHandle& handle, const std::string& folder, bool includeSubfolders,
            std::vector<std::string>& results, TSearch& search, TVisitedFolders& visited)
{
    const std::string base = withSlash(folder);
    std::vector<std::string> files;
    std::vector<std::string> subfolders;
    for (TListedEntry& entry : ListFolderEntries(handle)) {
        if (entry.kind == TListedKind::Folder) {
            if (includeSubfolders)
                subfolders.push_back(std::move(entry.name));
            continue;
        }
        // A shortcut file is never a result (searching it as a folder would find nothing).
        if (IsShortcutFile(entry.name))
            continue;
        if (nameWanted(search, entry.name))
            files.push_back(std::move(entry.name));
    }
    sortNatural(files);
    for (const std::string& name : files)
        results.push_back(base + name);
    if (!includeSubfolders)
        return;
    sortNatural(subfolders);
    for (const std::string& name : subfolders) {
        const TFolderHandle sub = handle.openSubfolder(name);
        if (visited.enter(sub))
            findIn(sub, base + name, true, results, search, visited);
    }
}

std::vector<std::string> subfolderNames(const TFolderHandle& folder)
{
    std::vector<std::string> names;
    for (TListedEntry& entry : ListFolderEntries(folder))
        if (entry.kind == TListedKind::Folder)
            names.push_back(std::move(entry.name));
    sortNatural(names);
    return names;
}

void listSubfoldersIn(const TFolderHandle& handle, const std::string& folder,
                      std::vector<std::string>& list, bool recursive, TVisitedFolders& visited)
{
    const std::string base = withSlash(folder);
    for (const std::string& name : subfolderNames(handle)) {
        const std::string path = base + name;
        list.push_back(path);
        if (!recursive)
            continue;
        // A folder already walked (a link back up the tree) is listed, but not walked again.
        const TFolderHandle sub = handle.openSubfolder(name);
        if (visited.enter(sub))
            listSubfoldersIn(sub, path, list, true, visited);
    }
}

} // namespace

bool TVisitedFolders::enter(const TFolderHandle& folder)
{
    const auto identity = folder.identity();
    return identity && seen_.insert({identity->device, identity->inode}).second;
}

namespace {

// One entry per folder: the first thread to ask counts it, and the others asking meanwhile wait
// for that answer instead of listing the same (possibly huge) folder once per worker.
struct TFolderCount
{
    std::once_flag counted;
    TItemCount counts;
};

struct TFolderCountCache
{
    std::mutex mutex;
    std::unordered_map<std::string, std::shared_ptr<TFolderCount>> counts;
};

TFolderCountCache& folderCountCache()
{
    static TFolderCountCache cache;
    return cache;
}

} // namespace

TItemCount CachedItemCounts(const std::string& folder)
{
    TFolderCountCache& cache = folderCountCache();
    std::shared_ptr<TFolderCount> entry;
    {
        const std::lock_guard lock(cache.mutex);
        std::shared_ptr<TFolderCount>& slot = cache.counts[folder];
        if (!slot)
            slot = std::make_shared<TFolderCount>();
        entry = slot;
    }
    std::call_once(entry->counted, [&] {
        CountFolderContents(folder, entry->counts.FileCount, entry->counts.FolderCount);
    });
    return entry->counts;
}

void ClearItemCounts()
{
    TFolderCountCache& cache = folderCountCache();
    const std::lock_guard lock(cache.mutex);
    cache.counts.clear();
}

std::vector<TListedEntry> ListFolderEntries(const std::string& folder)
{
    return ListFolderEntries(TFolderHandle::open(folder));
}

bool MatchesMask(std::string_view name, std::string_view mask)
{
    return matchChars(foldedChars(name), foldedChars(mask));
}

void FindFiles(const std::string& folder, bool includeSubfolders, std::vector<std::string>& results,
               const std::vector<std::string>& masks, const std::string& regex, bool notMatching)
{
    TSearch search;
    search.masks.reserve(masks.size());
    for (const std::string& mask : masks) {
        search.masks.push_back(foldedChars(mask));
        search.everyName = search.everyName || matchesEveryName(mask);
    }
    search.regexText = regex;
    search.notMatching = notMatching;
    const TFolderHandle handle = TFolderHandle::open(folder);
    TVisitedFolders visited;
    if (visited.enter(handle))
        findIn(handle, folder, includeSubfolders, results, search, visited);
}

void FindFilesWithMask(const std::string& folder, bool includeSubfolders,
                       std::vector<std::string>& results, const std::string& mask,
                       const std::string& regex, bool notMatching)
{
    FindFiles(folder, includeSubfolders, results, {mask}, regex, notMatching);
}

std::string FirstFileInFolder(const std::string& folder)
{
    std::vector<std::string> results;
    FindFiles(folder, false, results, {"*"}, "", false);
    return results.empty() ? std::string() : results.front();
}

void ListSubfolders(const std::string& folder, std::vector<std::string>& list, bool recursive)
{
    const TFolderHandle handle = TFolderHandle::open(folder);
    TVisitedFolders visited;
    if (visited.enter(handle))
        listSubfoldersIn(handle, folder, list, recursive, visited);
}

void ListSubfolderNames(const std::string& folder, std::vector<std::string>& list)
{
    for (std::string& name : subfolderNames(TFolderHandle::open(folder)))
        list.push_back(std::move(name));
}

void CountFolderContents(const std::string& folder, int& files, int& folders)
{
    files = 0;
    folders = 0;
    for (const TListedEntry& entry : ListFolderEntries(folder)) {
        if (entry.kind == TListedKind::Folder)
            ++folders;
        else
            ++files;
    }
}

bool IsShortcutFile(std::string_view name)
{
    return name.size() >= 4 && asciiLower(name.substr(name.size() - 4)) == ".lnk";
}

bool IsHiddenFile(const std::string& path)
{
    const std::string_view name = fileNamePart(pathWithoutTrailingSlashes(path));
    if (!name.empty() && name.front() == '.')
        return true;
    return !TPlatformUtils::entryExists(path);
}

} // namespace nmw
