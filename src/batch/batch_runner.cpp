#include "batch/batch_runner.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/app_paths.h"
#include "app/config.h"
#include "app/file_listing.h"
#include "app/file_operations.h"
#include "app/path_parts.h"
#include "app/platform/file_store.h"
#include "app/platform/platform_utils.h"
#include "app/platform/prefetch.h"
#include "app/platform/unicode_case.h"
#include "app/resource_strings.h"
#include "app/text_utils.h"
#include "items/batch_file_store.h"
#include "items/batch_list.h"
#include "methods/batch_method.h"
#include "items/batch_state.h"
#include "batch/batch_journal.h"
#include "batch/folder_entries.h"
#include "batch/name_collision.h"
#include "items/target_path.h"
#include "batch/undo_list.h"
#include "tags/gps_cacher.h"
#include "tags/prepared_tags.h"
#include "tags/tag_parser.h"

namespace nmw {

namespace {

// The prepared-tags cache is kept across runs, so live previews re-use parsed texts, until it
// grows past this many texts.
constexpr std::size_t kMaxCachedTagTexts = 5000;
// NAME_MAX of every Linux file system in use.
constexpr std::size_t kMaxNameBytes = 255;
constexpr std::string_view kInvalidNameChars = "<>:\"/\\|*?";
// Operations whose intents go to the journal with one write and one sync.
constexpr std::size_t kJournalBlock = 1024;

bool isOk(const TRenInfo& item)
{
    return IsSuccessCode(item.ErrorCode);
}

// What the run's journal could not take: an operation whose claim or copy could not be noted,
// which therefore did not run. The batch stops there.
class TJournalNotWritten : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The runner's passes over a long list each read an item's old and new name, status and check
// mark: asked for some items ahead, they are at hand when the pass gets there (see
// PrefetchItemsAhead, which the methods' walks use). Asking for more than that per item was
// measured slower: the processor drops or delays hints beyond the misses it can keep open.
// at(j) gives the item at place j of the pass, size the number of places.
template <class TAt>
[[gnu::always_inline]] inline void prefetchRunItems(std::size_t index, std::size_t size,
                                                    const TAt& at)
{
    constexpr std::size_t kAhead = 6;
    if (index + 2 * kAhead < size) {
        const TRenInfo& item = *at(index + 2 * kAhead);
        PrefetchForRead(&item.Filename);
        PrefetchForRead(&item.NewName);
        PrefetchForRead(&item.ErrorCode);
        PrefetchForRead(&item.Checked);
        PrefetchForRead(&item.IsDuplicate);
    }
    if (index + kAhead < size) {
        const TRenInfo& item = *at(index + kAhead);
        PrefetchForRead(item.Filename.data());
        PrefetchForRead(item.NewName.data());
    }
}

// The characters a new name may not hold, as a table: asked for every byte of every new name.
constexpr std::array<bool, 256> kInvalidNameByte = [] {
    std::array<bool, 256> table{};
    for (const char c : kInvalidNameChars)
        table[static_cast<unsigned char>(c)] = true;
    return table;
}();

bool holdsInvalidNameChar(std::string_view name)
{
    return std::any_of(name.begin(), name.end(),
                       [](char c) { return kInvalidNameByte[static_cast<unsigned char>(c)]; });
}

std::string_view folderPart(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

bool sameEntry(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Tells for many paths whether an entry may be there. A folder asked about often is read once,
// and its names answer the rest: renaming 100,000 files of one folder then costs one listing
// instead of 100,000 lookups in a large folder. The listing is taken while the batch is checked,
// which touches nothing on disk; the moves themselves never replace anything that appears later.
class TEntryProbe
{
public:
    // Whether an entry is at Path, a symbolic link not followed.
    bool exists(const std::string& path)
    {
        const TAnswer answer = lookUp(path);
        return answer == TAnswer::present || (answer == TAnswer::unknown && entryAt(path));
    }

    // False only when the entry is surely absent.
    bool mayExist(const std::string& path) { return lookUp(path) != TAnswer::absent; }

    // The inode the folder's listing gave the entry at Path; nothing when its folder was not
    // listed or the name was not in it.
    std::optional<std::uint64_t> listedInode(const std::string& path)
    {
        std::uint64_t inode = 0;
        if (lookUp(path, &inode) != TAnswer::present)
            return std::nullopt;
        return inode;
    }

private:
    enum class TAnswer : std::uint8_t { absent, present, unknown };

    TAnswer lookUp(const std::string& path, std::uint64_t* inode = nullptr)
    {
        const std::size_t slash = path.rfind('/');
        if (slash == std::string::npos)
            return TAnswer::unknown;
        const std::string_view folderPath = std::string_view(path).substr(0, slash);
        // Most items of a batch share their folder with the one asked about before.
        if (last_ == nullptr || last_->first != folderPath) {
            auto found = folders_.find(folderPath);
            if (found == folders_.end())
                found = folders_.emplace(std::string(folderPath), TFolder()).first;
            last_ = &*found;
        }
        TFolder& folder = last_->second;
        if (!folder.listed && ++folder.asked >= kListAfter)
            list(last_->first, folder);
        if (!folder.listed)
            return TAnswer::unknown;
        return folder.names.contains(std::string_view(path).substr(slash + 1), inode)
                   ? TAnswer::present
                   : TAnswer::absent;
    }

    static constexpr int kListAfter = 32;

    // Looks names up by view, so asking about a path copies nothing.
    struct TViewHash
    {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const
        {
            return std::hash<std::string_view>()(text);
        }
    };

    // The names of one folder: one block of text, each name ended by a NUL, and an open-addressed
    // table of where each starts and the inode the listing gave it. A folder of any size costs
    // two allocations, and a lookup reads one slot and one name rather than a chain of nodes.
    class TNameSet
    {
    public:
        // False when the text is too large to be indexed this way. Inodes holds the inode of
        // each name, in the order of the text.
        bool build(std::string text, const std::vector<std::uint64_t>& inodes)
        {
            if (text.size() >= UINT32_MAX)
                return false;
            std::size_t size = 16;
            while (size < inodes.size() * 2)
                size *= 2;
            slots_.assign(size, TSlot());
            text_ = std::move(text);
            std::size_t n = 0;
            for (std::size_t at = 0; at < text_.size(); ++n) {
                const std::string_view name(text_.data() + at);
                const std::size_t hash = std::hash<std::string_view>()(name);
                std::size_t i = hash & (slots_.size() - 1);
                while (slots_[i].at != 0)
                    i = (i + 1) & (slots_.size() - 1);
                slots_[i] = {static_cast<std::uint32_t>(hash >> 32),
                             static_cast<std::uint32_t>(at + 1),
                             n < inodes.size() ? inodes[n] : 0};
                at += name.size() + 1;
            }
            return true;
        }

        // Sets *Inode, when asked for, to the listed inode of the name.
        bool contains(std::string_view name, std::uint64_t* inode = nullptr) const
        {
            if (slots_.empty())
                return false;
            const std::size_t hash = std::hash<std::string_view>()(name);
            const auto tag = static_cast<std::uint32_t>(hash >> 32);
            for (std::size_t i = hash & (slots_.size() - 1); slots_[i].at != 0;
                 i = (i + 1) & (slots_.size() - 1)) {
                const std::size_t at = slots_[i].at - 1;
                if (slots_[i].tag == tag && text_.size() - at > name.size() &&
                    text_[at + name.size()] == '\0' &&
                    std::string_view(text_.data() + at, name.size()) == name) {
                    if (inode != nullptr)
                        *inode = slots_[i].inode;
                    return true;
                }
            }
            return false;
        }

    private:
        struct TSlot
        {
            std::uint32_t tag = 0;
            // Where the name starts, plus one; 0 for an empty slot.
            std::uint32_t at = 0;
            std::uint64_t inode = 0;
        };
        std::string text_;
        std::vector<TSlot> slots_;
    };

    struct TFolder
    {
        int asked = 0;
        bool listed = false;
        TNameSet names;
    };

    static void list(const std::string& path, TFolder& folder)
    {
        folder.listed = true;
        DIR* dir = ::opendir(path.empty() ? "/" : path.c_str());
        if (dir == nullptr) {
            // A folder that is not there holds nothing; one that cannot be read is asked entry
            // by entry.
            folder.listed = errno == ENOENT || errno == ENOTDIR;
            return;
        }
        std::string text;
        std::vector<std::uint64_t> inodes;
        while (const dirent* entry = ::readdir(dir)) {
            text.append(entry->d_name);
            text.push_back('\0');
            inodes.push_back(static_cast<std::uint64_t>(entry->d_ino));
        }
        ::closedir(dir);
        folder.listed = folder.names.build(std::move(text), inodes);
    }

    std::unordered_map<std::string, TFolder, TViewHash, std::equal_to<>> folders_;
    // The folder asked about last (elements of the map stay where they are).
    std::pair<const std::string, TFolder>* last_ = nullptr;
};

// What the analysis found at the item's path, while the run's listing of its folder still shows
// that very entry under the item's name: the batch then knows the entry it is about to rename
// without asking the file system again, as its journal needs. Nothing when it cannot tell (not
// analysed, the folder not listed, another entry there now, a link).
std::optional<TEntryStatus> analysedEntry(const TRenInfo& item, TEntryProbe& probe)
{
    if (item.AnalysedInode == 0)
        return std::nullopt;
    const std::optional<std::uint64_t> listed = probe.listedInode(item.Filename);
    if (!listed || *listed != item.AnalysedInode)
        return std::nullopt;
    TEntryStatus status;
    status.identity = {item.AnalysedDevice, item.AnalysedInode};
    status.folder = !item.isFile;
    status.size = status.folder ? 0 : std::max<std::int64_t>(item.Size(), 0);
    status.modifiedNs = item.AnalysedModifiedNs;
    status.birthNs = item.AnalysedBirthNs;
    return status;
}

// The modification time ApplyNewTimes gives the item before its operation, exactly as the file
// system will keep it; 0 when it gives none.
std::int64_t newModifiedNsOf(const TRenInfo& item)
{
    if (item.NewAccessedDate == item.AccessedDate && item.NewCreatedDate() == item.CreatedDate() &&
        item.NewModifiedDate() == item.ModifiedDate())
        return 0;
    if (!item.isFile && item.NewModifiedDate() <= 0)
        return 0;
    const TFileTime time = TPlatformUtils::DateTimeToFileTime(item.NewModifiedDate(), true);
    const std::int64_t ns = time.seconds * 1'000'000'000 + time.nanoseconds;
    return ns != 0 ? ns : 1; // the epoch itself: no file keeps it and the intent's time differs
}

// Anything at Target (a file, a folder, a link, a dangling link) that is not the item's own entry.
// The item's own entry is what a case-only rename finds on a file system that ignores case; a
// second name of the same file (a hard link) is another entry, which the rename would not replace.
bool targetOccupied(const TRenInfo& item, const std::string& target, TEntryProbe& probe)
{
    if (!probe.mayExist(target))
        return false;
    const std::optional<struct stat> there = entryAt(target);
    if (!there)
        return false;
    const std::optional<struct stat> own = entryAt(item.Filename);
    if (!own || !sameEntry(*there, *own))
        return true;
    // Only files have more names than one; a folder's inode is the folder.
    if (S_ISDIR(own->st_mode) || own->st_nlink <= 1)
        return false;
    const std::size_t slash = target.rfind('/');
    // A folder that cannot be read cannot tell: count the name as taken.
    return folderListsName(target.substr(0, slash), std::string_view(target).substr(slash + 1))
        .value_or(true);
}

// The real path (links resolved) of Path, or of the nearest folder above it that exists; "" when
// there is none.
std::string realPathOfNearest(std::string path)
{
    while (!path.empty()) {
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            std::string result(real);
            std::free(real);
            return result;
        }
        const std::size_t slash = path.rfind('/');
        if (slash == std::string::npos)
            return {};
        path.resize(slash == 0 ? 1 : slash);
    }
    return {};
}

// Whether Target lies inside the folder Folder, also by way of a link on the path to it.
bool insideFolder(const std::string& target, const std::string& folder)
{
    if (target.starts_with(folder + "/"))
        return true;
    const std::string own = realPathOfNearest(folder);
    const std::string there = realPathOfNearest(std::string(folderPart(target)));
    return !own.empty() && !there.empty() && (there == own || there.starts_with(own + "/"));
}

// Why the folder that will hold Target cannot be made, or "" when it is there or can be made:
// the nearest entry that exists on the way to it must be a folder, or a link to one.
class TFolderCheck
{
public:
    const std::string& problemFor(const std::string& target)
    {
        const std::size_t slash = target.rfind('/');
        const std::string folder = slash == 0 ? std::string("/") : target.substr(0, slash);
        const auto [found, added] = problems_.try_emplace(folder);
        if (added)
            found->second = problemOf(folder);
        return found->second;
    }

private:
    static std::string problemOf(std::string path)
    {
        for (;;) {
            struct stat st = {};
            if (::lstat(path.c_str(), &st) == 0) {
                if (S_ISDIR(st.st_mode))
                    return {};
                if (!S_ISLNK(st.st_mode))
                    return "A file is in the way of the target folder";
                if (::stat(path.c_str(), &st) != 0)
                    return "The target folder is a link that leads nowhere";
                return S_ISDIR(st.st_mode) ? std::string()
                                           : "A file is in the way of the target folder";
            }
            const std::size_t slash = path.rfind('/');
            if (slash == std::string::npos || path == "/")
                return {};
            path.resize(slash == 0 ? 1 : slash);
        }
    }

    std::unordered_map<std::string, std::string> problems_;
};

// The device of the nearest existing folder on the way to Path: where an entry created at Path
// would live.
std::optional<dev_t> deviceOfNearest(std::string path)
{
    while (!path.empty()) {
        struct stat st = {};
        if (::stat(path.c_str(), &st) == 0)
            return st.st_dev;
        const std::size_t slash = path.rfind('/');
        if (slash == std::string::npos)
            return std::nullopt;
        path.resize(slash == 0 ? 1 : slash);
        if (path == "/") {
            if (::stat("/", &st) == 0)
                return st.st_dev;
            return std::nullopt;
        }
    }
    return std::nullopt;
}

bool folderOnOtherDevice(const TRenInfo& item, const std::string& target)
{
    struct stat own = {};
    if (::stat(item.Filename.c_str(), &own) != 0)
        return false;
    const std::size_t slash = target.rfind('/');
    const std::optional<dev_t> there =
        deviceOfNearest(slash == 0 ? std::string("/") : target.substr(0, slash));
    return there && *there != own.st_dev;
}

bool hasControlByte(std::string_view text)
{
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

bool hasNonAscii(std::string_view text)
{
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Whether two extensions differ in more than letter case.
bool extensionsDiffer(std::string_view a, std::string_view b)
{
    if (!hasNonAscii(a) && !hasNonAscii(b))
        return !asciiEqualsIgnoreCase(a, b);
    return utf8Lower(a) != utf8Lower(b);
}

// Whether StripTrailingDotsAndControls would change the name.
bool needsStripping(std::string_view name)
{
    return (!name.empty() && name.back() == '.') || hasControlByte(name);
}

// No name at all, or one that is only an extension (".pdf" where a template gave nothing): such
// a name would hide the item from the user's view, unless the item was a dot name already.
bool nameIsEmpty(const TRenInfo& item)
{
    const std::string& name = item.NewName;
    return name.empty() || (name.front() == '.' && name.find('.', 1) == std::string::npos &&
                            !fileNamePart(item.Filename).starts_with('.'));
}

std::size_t depthOf(std::string_view path)
{
    return static_cast<std::size_t>(std::count(path.begin(), path.end(), '/'));
}

// --- The methods' results of a preview, for the real run that follows ---

// The methods whose results follow from their settings, the rename settings and the names,
// folders, kinds, check marks and order of the items alone.
constexpr std::array<std::string_view, 13> kSettledMethods = {
    "newname", "newcase", "move",        "remove", "removepattern", "renumber",    "replace",
    "add",     "list",    "listreplace", "swap",   "trim",          "outputfolder"};
// The tags that read nothing else.
constexpr std::array<std::string_view, 7> kSettledTags = {
    "name", "ext", "inc nr", "dec nr", "inc alpha", "inc hex", "inc roman"};

// Whether every "<...>" in the text is one of the tags above, with numbers as its only
// parameters. Anything else (another tag, a modifier, a fallback, a regular expression's "(?<")
// counts as reading something more.
bool onlySettledTags(std::string_view text)
{
    for (std::size_t open = text.find('<'); open != std::string_view::npos;
         open = text.find('<', open + 1)) {
        const std::size_t close = text.find('>', open);
        if (close == std::string_view::npos)
            return true;
        const std::string_view inside = text.substr(open + 1, close - open - 1);
        const std::size_t colon = inside.find(':');
        const std::string name = asciiLower(inside.substr(0, colon));
        if (std::find(kSettledTags.begin(), kSettledTags.end(), name) == kSettledTags.end())
            return false;
        if (colon != std::string_view::npos &&
            inside.substr(colon).find_first_not_of(":+-0123456789") != std::string_view::npos)
            return false;
    }
    return true;
}

// What the methods' results follow from, as text; "" when they may follow from something more
// (the clock, chance, a file's content or metadata, a script, a condition).
std::string methodInputs(const std::vector<TBatchMethod*>& methods, const TBatchMethod* outputFolder,
                         TBatchMode mode, bool filesMode)
{
    const TConfig& config = Config();
    std::string text = std::to_string(static_cast<int>(mode)) + (filesMode ? "f" : "d");
    for (const bool flag : {config.renameReplacecharDisabled, config.renameIncnrZeropadding,
                            config.renameIncnrSkipunchecked, config.renamePairrename})
        text += flag ? '1' : '0';
    text += '\n' + config.renameReplacechar + '\n' + config.renameWordseparator + '\n' +
            config.renameTitlecaseexceptions.text() + '\n' + config.wordSeparators.to_string() +
            '\n';
    const auto add = [&text](const TBatchMethod* method) {
        if (method == nullptr) {
            text += "-\n";
            return true;
        }
        std::string settings;
        try {
            settings = method->SaveToJson().dump();
        } catch (const std::exception&) {
            // A text that is not UTF-8 cannot be written as JSON, so cannot be compared either.
            return false;
        }
        if (method->Active &&
            (std::find(kSettledMethods.begin(), kSettledMethods.end(), method->MethodName()) ==
                 kSettledMethods.end() ||
             method->Condition.Active() || !onlySettledTags(settings)))
            return false;
        text += settings;
        text += '\n';
        return true;
    };
    if (mode != TBatchMode::rename && !add(outputFolder))
        return {};
    for (const TBatchMethod* method : methods)
        if (!add(method))
            return {};
    return text;
}

// What the methods read from an item, in one number.
std::uint64_t itemInputs(const TRenInfo& item)
{
    std::uint64_t hash = (item.isFile ? 2 : 0) + (item.Checked ? 1 : 0);
    for (const std::string* part : {&item.Filename, &item.Name, &item.Path, &item.Extension}) {
        const std::uint64_t value = std::hash<std::string_view>()(*part) + part->size();
        hash ^= value + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
    }
    return hash;
}

// The new names, folders and statuses the methods gave the items of the last preview, for the
// real run that follows: on a long list with several methods, running them again is most of its
// work. Taken only when the methods, the rename settings and every item's inputs (see above) are
// what they were, and only by a real run right after the preview of the same list: any other
// run forgets them. The real run checks everything on disk as always.
struct TMethodResults
{
    const TBatchList* list = nullptr;
    std::string inputs;
    struct TItem
    {
        std::uint32_t nameAt = 0;
        std::uint32_t nameSize = 0;
        std::uint32_t pathAt = 0;
        std::uint32_t pathSize = 0;
        std::int32_t errorCode = 0;
        bool ownPath = true;
        bool hasNotes = false;
    };
    // In the order of the methods' items; the names and folders are in text.
    std::vector<TItem> items;
    // The inputs of every item of the list in list order, pair followers too: the methods do not
    // run on a follower, but its check mark and place count for the counters and the output
    // folder, which runs on every item.
    std::vector<std::uint64_t> listInputs;
    std::string text;
    // The error message and log text of the few items that have one, by position.
    std::unordered_map<std::size_t, std::pair<TSharedText, std::string>> notes;
};

// One run at a time, on the GUI thread.
TMethodResults& keptMethodResults()
{
    static TMethodResults results;
    return results;
}

} // namespace

// Everything one run keeps; released by the run's clean-up however it ends.
struct TBatchRunner::TRunState
{
    std::uint64_t startTick = 0;
    std::vector<TRenInfo*> all;
    TRenInfoList methodList;
    std::vector<TRenInfoPair> followers;
    TUndoList undo;
    // What the batch is about to do, on disk ahead of each block of operations; opened with the
    // first block that does anything.
    TBatchJournal journal;
    // By list position: the item's intent is durable in the journal. Only such an item's
    // operation runs.
    std::vector<bool> journaled;
    // The folders the journal already names.
    std::unordered_set<std::string> journaledFolders;
    // Copies, and files moved to another file system: the temporary name each item's copy is
    // written under, by list position.
    std::unordered_map<std::size_t, std::string> temporaries;
    // The rule was called at least once during this run.
    bool collision = false;
    bool extensionChanged = false;
    bool abandoned = false;

    // Duplicate search by each item's new path in normal form, compared exactly: names that
    // differ in case are two files here. The rule reports every item it renames, so the index
    // stays exact.
    TNewPathIndex paths;
    // The item whose leaving made item i's target free (-1 when none).
    std::vector<std::int32_t> vacatedBy;
    // The order in which the checked items are applied.
    std::vector<std::int32_t> applyOrder;

    std::unique_ptr<TNameCollisionRule> fallbackRule;

    // Pair followers whose name is derived from their leader's once the leader is checked.
    std::vector<bool> derived;
    TEntryProbe probe;
    TFolderCheck folders;
    // What the preview before this run kept of its methods' results; every run takes it, so that
    // only the real run right after the preview can use it.
    TMethodResults preview;

    // The first item other than Self that has Key and is marked as a duplicate; -1 when none.
    std::int32_t firstOtherDuplicate(const std::string& key, std::int32_t self) const
    {
        for (const std::int32_t j : paths.Holders(key))
            if (j != self && all[static_cast<std::size_t>(j)]->IsDuplicate)
                return j;
        return -1;
    }
};

TBatchRunner::TBatchRunner() : GpsFetcher(&FetchGpsLocations) {}
TBatchRunner::~TBatchRunner() = default;

void TBatchRunner::Run(bool testOnly)
{
    TRunState run;
    run.startTick = TPlatformUtils::GetTickCount();
    TestOnly = testOnly;
    ErrorCount = 0;
    OkCount = 0;
    ResultCounters.fill(0);
    UndoFileName.clear();
    UndoSaveError.clear();
    ReusedPreview = false;
    run.preview = std::move(keptMethodResults());
    keptMethodResults() = TMethodResults();
    if (Items == nullptr)
        throw std::logic_error("The batch runner has no item list");

    // Clean-up, which runs however the run ends: no item may keep a callback into a finished run,
    // and the per-folder counters and caches must start clean for the next one.
    struct TCleanUp
    {
        TBatchRunner& runner;
        TRunState& run;
        ~TCleanUp()
        {
            for (TRenInfo* item : run.all) {
                item->Hooks = nullptr;
            }
            BatchState().FolderCounters.clear();
            ClearItemCounts();
            TBatchFileStore::EndBatch();
            if (runner.Rule != nullptr)
                runner.Rule->ItemChanged = nullptr;
            runner.runItems_.clear();
            runner.oldPathIndex_.clear();
            runner.oldPathsIndexed_ = false;
            runner.applyRank_.clear();
            runner.renameFolder_.reset();
            runner.renameFolderPath_.clear();
            runner.ElapsedMs = static_cast<std::int32_t>(
                std::min<std::uint64_t>(TPlatformUtils::GetTickCount() - run.startTick, INT32_MAX));
        }
    } cleanUp{*this, run};

    try {
        runSteps(run);
    } catch (...) {
        // The renames done so far must stay revertible: save what was recorded, then let the
        // exception reach the caller.
        if (!TestOnly && run.undo.Count() > 0)
            saveUndoList(run);
        else
            run.journal.Discard();
        throw;
    }
    if (run.abandoned)
        return;
    if (!TestOnly) {
        // A batch that did nothing leaves nothing to undo.
        if (run.undo.Count() > 0)
            saveUndoList(run);
        else
            run.journal.Discard();
        // The files may have new names now: cached texts are read again next time.
        TBatchFileStore::Clear();
    }
    OnBatchEnd();
}

void TBatchRunner::saveUndoList(TRunState& run)
{
    try {
        run.undo.BatchMode = BatchMode;
        const std::string folder =
            UndoFolder.empty() ? GetAppPath(TAppPathKind::apkUndoLists) : UndoFolder;
        createFolderPath(folder);
        // The name the journal reserved: recovery knows by it that the batch saved its records.
        const std::string name = run.journal.UndoFileName().empty()
                                     ? NewUndoFileName(folder)
                                     : run.journal.UndoFileName();
        run.undo.Save(name);
        UndoFileName = name;
        run.journal.Finish();
    } catch (const std::exception& e) {
        // Reported through UndoSaveError: the files are renamed by now, and the run's own result
        // (or the exception that ends it) must still reach the caller.
        UndoSaveError = e.what();
    }
}

void TBatchRunner::checkUndoFileSize(const TRunState& run) const
{
    TUndoFileSize size(run.undo.UndoType, BatchMode);
    // Every folder above a target in another folder may be one the batch creates; each is
    // counted once (and with it the folders above it).
    std::unordered_set<std::string> folders;
    for (const std::int32_t position : run.applyOrder) {
        const TRenInfo& item = *run.all[static_cast<std::size_t>(position)];
        if (!isOk(item) || item.ErrorCode == kErrIgnoredDuplicate)
            continue;
        const std::string target = NormalNewFullName(item);
        if (target == item.Filename)
            continue;
        size.AddRecord(item.Filename, target);
        if (BatchMode != TBatchMode::copy && folderPart(target) == folderPart(item.Filename))
            continue;
        for (std::string_view folder = folderPart(target);
             !folder.empty() && folders.emplace(folder).second; folder = folderPart(folder))
            size.AddCreatedFolder(folder);
    }
    if (!size.Fits())
        throw std::runtime_error(UndoFileTooLargeText());
}

void TBatchRunner::openJournal(TRunState& run)
{
    const bool anyOperation =
        std::any_of(run.applyOrder.begin(), run.applyOrder.end(), [&run](std::int32_t position) {
            return willOperate(*run.all[static_cast<std::size_t>(position)]);
        });
    if (!anyOperation)
        return;
    const std::string folder =
        UndoFolder.empty() ? GetAppPath(TAppPathKind::apkUndoLists) : UndoFolder;
    try {
        createFolderPath(folder);
        run.journal.Open(folder, run.undo.UndoType, BatchMode);
    } catch (const std::exception& e) {
        // Without its journal a crash would leave the batch's work unknown to undo, and the undo
        // file could not be saved there either: the user hears of it before anything is renamed.
        stopUnjournaled(run, 0, e.what());
    }
}

const std::string& TBatchRunner::temporaryOf(const TRunState& run, std::size_t position)
{
    static const std::string none;
    const auto found = run.temporaries.find(position);
    return found != run.temporaries.end() ? found->second : none;
}

void TBatchRunner::journalBlock(TRunState& run, std::size_t from, std::size_t to)
{
    std::vector<std::size_t> written;
    {
        std::string lastFolder;
        std::optional<dev_t> lastFolderDevice;
        for (std::size_t r = from; r < to; ++r) {
            const auto position = static_cast<std::size_t>(run.applyOrder[r]);
            const TRenInfo& item = *run.all[position];
            if (!isOk(item) || item.ErrorCode == kErrIgnoredDuplicate)
                continue;
            std::string target = NormalNewFullName(item);
            if (target == item.Filename)
                continue;
            std::optional<TEntryStatus> source = analysedEntry(item, run.probe);
            if (!source)
                source = TPlatformUtils::entryStatus(item.Filename);
            if (!source)
                continue; // fails at once, touching nothing
            if (!run.journal.IsOpen()) {
                const std::string folder =
                    UndoFolder.empty() ? GetAppPath(TAppPathKind::apkUndoLists) : UndoFolder;
                createFolderPath(folder);
                run.journal.Open(folder, run.undo.UndoType, BatchMode);
            }
            // The folders the operation will create, top down, each named once. Items of a block
            // mostly share their target folder, which is looked at once.
            const bool otherFolder = folderPart(target) != folderPart(item.Filename);
            if ((BatchMode == TBatchMode::copy || otherFolder) && folderPart(target) != lastFolder) {
                lastFolder = std::string(folderPart(target));
                lastFolderDevice = deviceOfNearest(lastFolder);
                std::vector<std::string> missing;
                for (std::string folder(folderPart(target));
                     !folder.empty() && !run.journaledFolders.contains(folder) && !entryAt(folder);
                     folder = std::string(folderPart(folder)))
                    missing.push_back(folder);
                for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
                    run.journal.AddCreatedFolder(*folder);
                    run.journaledFolders.insert(*folder);
                }
            }
            TJournalIntent intent;
            intent.OldFilename = item.Filename;
            intent.SetSource(*source);
            intent.NewModifiedNs = newModifiedNsOf(item);
            const bool sourceIsFolder = source->folder;
            // A copy, and a file that must be copied to reach another file system, is written
            // under a temporary name first.
            if (BatchMode == TBatchMode::copy ||
                (otherFolder && !sourceIsFolder && lastFolderDevice &&
                 static_cast<std::uint64_t>(*lastFolderDevice) != intent.Device)) {
                intent.TempFilename = TBatchJournal::TempNameFor(target);
                run.temporaries[position] = intent.TempFilename;
            }
            intent.NewFilename = std::move(target);
            run.journal.AddIntent(intent);
            written.push_back(position);
        }
        if (run.journal.HasPending())
            run.journal.Write();
    }
    // Durable now: these operations may run.
    for (const std::size_t position : written)
        run.journaled[position] = true;
}

bool TBatchRunner::willOperate(const TRenInfo& item)
{
    return isOk(item) && item.ErrorCode != kErrIgnoredDuplicate &&
           NormalNewFullName(item) != item.Filename;
}

void TBatchRunner::stopUnjournaled(TRunState& run, std::size_t from, const std::string& reason)
{
    // No operation runs that the journal does not hold: the batch ends here, as one refused at
    // its start, and no item left reads as done.
    for (std::size_t r = from; r < run.applyOrder.size(); ++r) {
        TRenInfo& item = *run.all[static_cast<std::size_t>(run.applyOrder[r])];
        if (willOperate(item))
            markNotRun(item);
    }
    // The journal stays for recovery unless the undo file is saved (see Run).
    const std::string folder =
        UndoFolder.empty() ? GetAppPath(TAppPathKind::apkUndoLists) : UndoFolder;
    throw std::runtime_error(run.undo.Count() == 0 ? JournalNotMadeText(folder, reason)
                                                   : JournalStoppedText(folder, reason));
}

void TBatchRunner::markNotRun(TRenInfo& item)
{
    item.SetErrorCode(kErrUnknown);
    item.ErrorMessage = ResourceString("lang.txtnotrunnojournal");
}

bool TBatchRunner::WasNotRun(const TRenInfo& Item)
{
    return Item.ErrorCode == kErrUnknown &&
           Item.ErrorMessage == ResourceString("lang.txtnotrunnojournal");
}

void TBatchRunner::runSteps(TRunState& run)
{
    TBatchList& list = *Items;
    const std::size_t count = list.Count();

    // Positions in the list, which the rule's index and the key index use.
    run.all.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        TRenInfo& item = list.GetItem(i);
        item.ListIndex = static_cast<std::int32_t>(i);
        run.all.push_back(&item);
    }

    if (PreparedTagsCache().Count() > kMaxCachedTagTexts)
        PreparedTagsCache().ClearCache();

    // Pair followers take their leader's name instead of running the methods.
    const bool pairRename = Config().renamePairrename && FilesMode;
    run.methodList.reserve(count);
    const auto atAll = [&run](std::size_t j) { return run.all[j]; };
    for (std::size_t i = 0; i < count; ++i) {
        prefetchRunItems(i, count, atAll);
        TRenInfo* item = run.all[i];
        if (pairRename && item->isFile) {
            const std::span<TRenInfo* const> group = list.GroupOf(*item);
            if (group.size() > 1 && group.front() != item) {
                run.followers.push_back({item, group.front()});
                continue;
            }
        }
        run.methodList.push_back(item);
    }

    run.undo.UndoType = FilesMode ? TUndoType::files : TUndoType::folders;

    // The batch-wide state the tags read.
    TBatchState& state = BatchState();
    state.Publish(Items, 0, Now());
    state.BatchItemCount = static_cast<std::uint32_t>(
        Config().renameIncnrSkipunchecked
            ? CountCheckedItemsBefore(static_cast<std::int64_t>(run.methodList.size()))
            : static_cast<std::int64_t>(run.methodList.size()));
    TagParser().UsedRandomValues.clear();
    TBatchFileStore::BeginBatch();
    TagParser().RandomGenerator.seed(TPlatformUtils::GetTickCount());

    if (Rule == nullptr)
        run.fallbackRule = std::make_unique<TNameCollisionRuleFail>();
    TNameCollisionRule& rule = Rule != nullptr ? *Rule : *run.fallbackRule;
    rule.Items = Items;
    rule.Prepare();

    // Reset every item, followers and unchecked items included.
    itemHooks_.OnGpsLookup = [this](TRenInfo&) { FetchGpsData(); };
    itemHooks_.OnExifToolRead = [this](TRenInfo& asking) { FetchExifToolData(asking); };
    for (std::size_t i = 0; i < count; ++i) {
        prefetchRunItems(i, count, atAll);
        TRenInfo* item = run.all[i];
        item->SetErrorCode(kErrOk);
        item->NewName.assign(fileNamePart(item->Filename));
        item->NewPath = item->Path;
        item->NewAccessedDate = item->AccessedDate;
        // An unchanged new date keeps the display text it may have formatted already.
        if (item->NewCreatedDate() != item->CreatedDate())
            item->SetNewCreatedDate(item->CreatedDate());
        if (item->NewModifiedDate() != item->ModifiedDate())
            item->SetNewModifiedDate(item->ModifiedDate());
        item->SetLogText({});
        // A lookup that failed on the way is tried again, once per run.
        if (item->GpsLookupCode == kErrGeoNoResult)
            item->GpsLocationFetched = false;
        item->Hooks = &itemHooks_;
    }

    OnBatchStart();

    // Asked for where the methods would run, so that nothing changed before this point is missed.
    std::string inputs = methodInputs(Methods, OutputFolderMethod, BatchMode, FilesMode);
    ReusedPreview = !TestOnly && takeMethodResults(run, inputs);
    if (BatchMode != TBatchMode::rename && OutputFolderMethod != nullptr) {
        if (!ReusedPreview) {
            TRenInfoList everything(run.all.begin(), run.all.end());
            OutputFolderMethod->Execute(everything, TestOnly);
        }
        OnMethodDone();
    }
    for (TBatchMethod* method : Methods) {
        if (method == nullptr)
            continue;
        if (!ReusedPreview)
            method->Execute(run.methodList, TestOnly);
        OnMethodDone();
    }
    if (TestOnly)
        keepMethodResults(run, std::move(inputs));

    // Followers share their leader's status and new times now; their names follow the leader's
    // final name once it is checked. Until then each stays at its own path, which a follower
    // with a name override does not (it is checked like any other item).
    run.derived.assign(count, false);
    for (const TRenInfoPair& pair : run.followers) {
        TRenInfo& follower = *pair.Item;
        const TRenInfo& leader = *pair.Leader;
        follower.SetErrorCode(isOk(leader) ? kErrFilePair : leader.ErrorCode);
        follower.SetLogText(leader.LogText());
        follower.NewName = std::string(fileNamePart(follower.Filename));
        follower.NewPath = follower.Path;
        run.derived[static_cast<std::size_t>(follower.ListIndex)] =
            follower.NewNameOverride().empty();
        if (leader.NewAccessedDate != leader.AccessedDate)
            follower.NewAccessedDate = leader.NewAccessedDate;
        if (leader.NewCreatedDate() != leader.CreatedDate())
            follower.SetNewCreatedDate(leader.NewCreatedDate());
        if (leader.NewModifiedDate() != leader.ModifiedDate())
            follower.SetNewModifiedDate(leader.NewModifiedDate());
    }

    // Name pass: final new names and the first duplicate search.
    run.paths.Clear();
    run.paths.Reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        prefetchRunItems(i, count, atAll);
        TRenInfo& item = *run.all[i];
        item.IsDuplicate = false;
        if (isOk(item) && item.Checked && needsStripping(item.NewName))
            item.NewName = StripTrailingDotsAndControls(item.NewName);
        if (!item.NewNameOverride().empty()) {
            item.NewName = StripTrailingDotsAndControls(item.NewNameOverride());
            item.SetErrorCode(kErrNameOverride);
        }
        const std::int32_t first = run.paths.Append(NormalNewFullName(item));
        if (first >= 0) {
            item.IsDuplicate = true;
            run.all[static_cast<std::size_t>(first)]->IsDuplicate = true;
        }
    }

    validate(run, rule);

    for (std::size_t i = 0; i < count; ++i) {
        prefetchRunItems(i, count, atAll);
        const TRenInfo* item = run.all[i];
        if (!isOk(*item))
            ++ErrorCount;
        if (item->ErrorCode >= kStatusFirst && item->ErrorCode <= kStatusLast)
            ++ResultCounters[static_cast<std::size_t>(item->ErrorCode - kStatusFirst)];
    }

    if (!TestOnly) {
        if ((ErrorCount > 0 && !ConfirmContinueWithErrors()) ||
            (run.extensionChanged && !ConfirmExtensionChange())) {
            run.abandoned = true;
            return;
        }
    }

    // The undo file is the only way back, and one that could not be read again is none: such a
    // batch is refused now, since refusing it once its files are renamed would lose their undo.
    if (!TestOnly) {
        checkUndoFileSize(run);
        openJournal(run);
    }

    ErrorCount = 0;
    const bool preserveTimes = Config().renamePreservetimestamps;
    // One record per operation at most: the list grows in place instead of moving every record
    // it holds each time it doubles.
    if (!TestOnly)
        run.undo.UndoItems.reserve(run.applyOrder.size());
    const auto inApplyOrder = [&run](std::size_t r) {
        return run.all[static_cast<std::size_t>(run.applyOrder[r])];
    };
    run.journaled.assign(TestOnly ? 0 : run.all.size(), false);
    for (std::size_t r = 0; r < run.applyOrder.size(); ++r) {
        // What a block of operations is about to do is on disk before the first of them starts;
        // a block the journal cannot take does not start.
        if (!TestOnly && r % kJournalBlock == 0) {
            try {
                journalBlock(run, r, std::min(r + kJournalBlock, run.applyOrder.size()));
            } catch (const std::exception& e) {
                stopUnjournaled(run, r, e.what());
            }
        }
        prefetchRunItems(r, run.applyOrder.size(), inApplyOrder);
        const std::int32_t position = run.applyOrder[r];
        TRenInfo& item = *run.all[static_cast<std::size_t>(position)];
        if (!TestOnly && isOk(item) && item.ErrorCode != kErrIgnoredDuplicate) {
            const std::string target = NormalNewFullName(item);
            // An unchanged item is not "moved onto itself": there is nothing to do or record.
            if (target == item.Filename) {
                ApplyNewTimes(item);
            } else if (!run.journaled[static_cast<std::size_t>(position)]) {
                // Its source was not there when its block was journaled: it is not touched now.
                if (entryAt(item.Filename))
                    markNotRun(item);
                else
                    item.SetErrorCode(kErrSourceNotFound);
            } else {
                ApplyNewTimes(item);
                try {
                    ApplyFileOperation(run.undo, target, item, preserveTimes,
                                       temporaryOf(run, static_cast<std::size_t>(position)),
                                       &run.journal, &run.journaledFolders);
                } catch (const TJournalNotWritten& e) {
                    stopUnjournaled(run, r, e.what());
                }
            }
        }
        if (isOk(item))
            ++OkCount;
        else
            ++ErrorCount;
        OnItemDone(item);
    }
}

void TBatchRunner::keepMethodResults(const TRunState& run, std::string inputs)
{
    if (inputs.empty())
        return;
    TMethodResults results;
    results.items.reserve(run.methodList.size());
    // The text is made at its full size once: grown by doubling, it could take nearly twice its
    // length for as long as the results are kept, besides the blocks left behind on the way.
    std::size_t textSize = 0;
    for (const TRenInfo* item : run.methodList)
        textSize += item->NewName.size() + (item->NewPath == item->Path ? 0 : item->NewPath.size());
    if (textSize <= UINT32_MAX)
        results.text.reserve(textSize);
    const auto at = [&run](std::size_t j) { return run.methodList[j]; };
    for (std::size_t i = 0; i < run.methodList.size(); ++i) {
        prefetchRunItems(i, run.methodList.size(), at);
        const TRenInfo& item = *run.methodList[i];
        // The times the reset gives are taken again by the real run; a method that changes them
        // is not one of those above, but a new time must never be lost.
        if (item.NewAccessedDate != item.AccessedDate ||
            item.NewCreatedDate() != item.CreatedDate() ||
            item.NewModifiedDate() != item.ModifiedDate())
            return;
        if (results.text.size() + item.NewName.size() + item.NewPath.size() > UINT32_MAX)
            return;
        TMethodResults::TItem& result = results.items.emplace_back();
        result.errorCode = item.ErrorCode;
        result.nameAt = static_cast<std::uint32_t>(results.text.size());
        result.nameSize = static_cast<std::uint32_t>(item.NewName.size());
        results.text += item.NewName;
        result.ownPath = item.NewPath == item.Path;
        if (!result.ownPath) {
            result.pathAt = static_cast<std::uint32_t>(results.text.size());
            result.pathSize = static_cast<std::uint32_t>(item.NewPath.size());
            results.text += item.NewPath;
        }
        result.hasNotes = !item.ErrorMessage.empty() || !item.LogText().empty();
        if (result.hasNotes)
            results.notes.emplace(i, std::make_pair(item.ErrorMessage, item.LogText()));
    }
    results.listInputs.reserve(run.all.size());
    for (const TRenInfo* item : run.all)
        results.listInputs.push_back(itemInputs(*item));
    results.list = Items;
    results.inputs = std::move(inputs);
    keptMethodResults() = std::move(results);
}

bool TBatchRunner::takeMethodResults(TRunState& run, const std::string& inputs)
{
    const TMethodResults& kept = run.preview;
    if (inputs.empty() || kept.list != Items || kept.inputs != inputs ||
        kept.items.size() != run.methodList.size() || kept.listInputs.size() != run.all.size())
        return false;
    for (std::size_t i = 0; i < run.all.size(); ++i)
        if (kept.listInputs[i] != itemInputs(*run.all[i]))
            return false;
    // The items were reset: their new name and folder are their own, their status OK, and
    // their error message and log text empty.
    for (std::size_t i = 0; i < run.methodList.size(); ++i) {
        TRenInfo& item = *run.methodList[i];
        const TMethodResults::TItem& result = kept.items[i];
        item.NewName.assign(kept.text, result.nameAt, result.nameSize);
        if (!result.ownPath)
            item.NewPath.assign(kept.text, result.pathAt, result.pathSize);
        item.ErrorCode = result.errorCode;
        if (result.hasNotes) {
            const auto& [message, log] = kept.notes.at(i);
            item.ErrorMessage = message;
            item.SetLogText(log);
        }
    }
    return true;
}

void TBatchRunner::validate(TRunState& run, TNameCollisionRule& rule)
{
    const std::size_t count = run.all.size();

    // The order of the apply pass, which also decides which earlier item frees a target: list
    // order, and for folders the deepest first, so that renaming /a and /a/b in one batch
    // renames /a/b while /a still has its old name.
    run.applyOrder.clear();
    const auto atAll = [&run](std::size_t j) { return run.all[j]; };
    for (std::size_t i = 0; i < count; ++i) {
        prefetchRunItems(i, count, atAll);
        if (run.all[i]->Checked)
            run.applyOrder.push_back(static_cast<std::int32_t>(i));
    }
    if (!FilesMode)
        std::stable_sort(run.applyOrder.begin(), run.applyOrder.end(),
                         [&](std::int32_t a, std::int32_t b) {
                             return depthOf(run.all[static_cast<std::size_t>(a)]->Filename) >
                                    depthOf(run.all[static_cast<std::size_t>(b)]->Filename);
                         });
    runItems_ = run.all;
    applyRank_.assign(count, INT32_MAX);
    for (std::size_t r = 0; r < run.applyOrder.size(); ++r)
        applyRank_[static_cast<std::size_t>(run.applyOrder[r])] = static_cast<std::int32_t>(r);
    // Made when a target is first found taken, which most runs never see.
    oldPathIndex_.clear();
    oldPathsIndexed_ = false;
    run.vacatedBy.assign(count, -1);

    // A name the rule makes is settled like one a method makes (trailing dots and control bytes
    // go) before anything indexes it, so "newname" with ".." cannot name the folder above.
    rule.ItemChanged = [&run](TRenInfo& changed) {
        if (changed.ErrorCode == kErrCollisionRule)
            changed.NewName = StripTrailingDotsAndControls(changed.NewName);
        run.paths.Change(static_cast<std::size_t>(changed.ListIndex), NormalNewFullName(changed));
    };

    // The passes below also read each item's new path from the index.
    const auto prefetchAhead = [&run](std::size_t r, std::size_t size, const auto& at) {
        prefetchRunItems(r, size, at);
        if (r + 6 < size)
            PrefetchForRead(run.paths.KeyAt(static_cast<std::size_t>(at(r + 6)->ListIndex)).data());
    };
    for (std::size_t i = 0; i < count; ++i) {
        prefetchAhead(i, count, atAll);
        TRenInfo& item = *run.all[i];
        if (item.Checked && isOk(item) && !run.derived[i])
            checkItem(run, item, static_cast<std::int32_t>(i), &rule);
    }

    // Followers take the name their leader ends with, after the rule and the checks; a leader
    // that stays where it is keeps its followers there too. Not renamed by the rule, so that a
    // follower's name always matches its leader's, a follower whose target is taken is refused.
    for (const TRenInfoPair& pair : run.followers) {
        TRenInfo& follower = *pair.Item;
        const TRenInfo& leader = *pair.Leader;
        const auto index = static_cast<std::size_t>(follower.ListIndex);
        if (!run.derived[index])
            continue;
        if (!leader.Checked || !isOk(leader) || leader.ErrorCode == kErrIgnoredDuplicate) {
            // It stays, whatever name a collision rule gave it while it still had its own.
            if (follower.NewName != fileNamePart(follower.Filename) ||
                follower.NewPath != follower.Path) {
                follower.NewName = std::string(fileNamePart(follower.Filename));
                follower.NewPath = follower.Path;
                run.paths.Change(index, NormalNewFullName(follower));
            }
            follower.SetErrorCode(isOk(leader) ? kErrFilePair : leader.ErrorCode);
            follower.NewAccessedDate = follower.AccessedDate;
            follower.SetNewCreatedDate(follower.CreatedDate());
            follower.SetNewModifiedDate(follower.ModifiedDate());
            continue;
        }
        follower.SetErrorCode(kErrFilePair);
        follower.NewName = StripTrailingDotsAndControls(leader.NewBasename() + follower.Extension);
        follower.NewPath = leader.NewPath;
        run.paths.Change(index, NormalNewFullName(follower));
        if (follower.Checked)
            checkItem(run, follower, follower.ListIndex, nullptr);
    }
    rule.ItemChanged = nullptr;

    // A target that is also a folder on the way to another item's target: whichever of the two
    // is applied first, the other would fail. The item that would take the folder's name is
    // refused. Renames within their own folder need no folder and cost nothing here.
    auto applies = [&](const TRenInfo& item, std::size_t position) {
        return isOk(item) && item.ErrorCode != kErrIgnoredDuplicate &&
               run.paths.KeyAt(position) != item.Filename;
    };
    std::unordered_set<std::string_view> neededFolders;
    const auto inApplyOrder = [&run](std::size_t r) {
        return run.all[static_cast<std::size_t>(run.applyOrder[r])];
    };
    for (std::size_t r = 0; r < run.applyOrder.size(); ++r) {
        prefetchAhead(r, run.applyOrder.size(), inApplyOrder);
        const auto p = static_cast<std::size_t>(run.applyOrder[r]);
        const TRenInfo& item = *run.all[p];
        std::string_view folder = folderPart(run.paths.KeyAt(p));
        if (!applies(item, p) || folder == folderPart(item.Filename))
            continue;
        while (!folder.empty() && neededFolders.insert(folder).second)
            folder = folderPart(folder);
    }
    if (!neededFolders.empty())
        for (const std::int32_t position : run.applyOrder) {
            const auto p = static_cast<std::size_t>(position);
            TRenInfo& item = *run.all[p];
            if (applies(item, p) && neededFolders.contains(run.paths.KeyAt(p)))
                item.SetErrorCode(kErrDuplicate);
        }

    // Whatever order the rule renamed things in, no two items the batch applies may end on one
    // target.
    std::unordered_map<std::string_view, std::int32_t> finalTargets;
    for (std::size_t r = 0; r < run.applyOrder.size(); ++r) {
        prefetchAhead(r, run.applyOrder.size(), inApplyOrder);
        const std::int32_t position = run.applyOrder[r];
        TRenInfo& item = *run.all[static_cast<std::size_t>(position)];
        if (!isOk(item) || item.ErrorCode == kErrIgnoredDuplicate)
            continue;
        // A target no other item has cannot be shared.
        if (!run.paths.Shared(static_cast<std::size_t>(position)))
            continue;
        const auto [found, added] =
            finalTargets.emplace(run.paths.KeyAt(static_cast<std::size_t>(position)), position);
        if (!added) {
            item.SetErrorCode(kErrDuplicate);
            TRenInfo& first = *run.all[static_cast<std::size_t>(found->second)];
            if (isOk(first))
                first.SetErrorCode(kErrDuplicate);
        }
    }
    // A target counted as free because an earlier item leaves it is not free when that item has
    // just been refused. In apply order every item that frees a target comes first, so one pass
    // settles chains.
    for (const std::int32_t position : run.applyOrder) {
        TRenInfo& item = *run.all[static_cast<std::size_t>(position)];
        const std::int32_t by = run.vacatedBy[static_cast<std::size_t>(position)];
        if (by >= 0 && isOk(item) && !vacates(by))
            item.SetErrorCode(kErrFileExists);
    }
}

void TBatchRunner::checkItem(TRunState& run, TRenInfo& item, std::int32_t index,
                             TNameCollisionRule* rule)
{
    const auto i = static_cast<std::size_t>(index);
    // The item's key is its normal new path; the rule keeps it current.
    const std::string& target = run.paths.KeyAt(i);

    if (nameIsEmpty(item)) {
        item.SetErrorCode(kErrNameEmpty);
        return;
    }
    // A folder from a script or tag that is not absolute, or holds control bytes, names no
    // place the user could have meant.
    if (target.empty() || target.front() != '/' || hasControlByte(target)) {
        item.SetErrorCode(kErrUnknown);
        item.ErrorMessage = "Invalid new path";
        return;
    }

    // An existing entry at the target: the rule may rename the item. Until the rule is
    // called, the target stays the one looked at here.
    const bool occupied = target != item.Filename && targetOccupied(item, target, run.probe);
    bool resolved = false;
    if (rule != nullptr && occupied && !IsTargetVacated(index, target)) {
        run.collision = true;
        rule->Resolve(item, index);
        resolved = true;
        item.IsDuplicate = true;
        for (const std::int32_t other : run.paths.Holders(target))
            if (other != index) {
                run.all[static_cast<std::size_t>(other)]->IsDuplicate = true;
                break;
            }
    }

    // Another item with the same target. Without a rule it is refused (an entry on disk at the
    // target is refused as existing, below).
    if (rule == nullptr) {
        const bool existing = occupied && !IsTargetVacated(index, target);
        if (!existing && run.paths.Holders(target).size() > 1) {
            item.SetErrorCode(kErrDuplicate);
            return;
        }
    } else if (item.IsDuplicate && run.firstOtherDuplicate(target, index) >= 0) {
        run.collision = true;
        rule->Resolve(item, index);
        resolved = true;
    }
    // The rule's name passes the same checks as a method's.
    if (resolved && isOk(item) && nameIsEmpty(item)) {
        item.SetErrorCode(kErrNameEmpty);
        return;
    }
    if (isOk(item) && run.collision && run.firstOtherDuplicate(target, index) >= 0)
        item.SetErrorCode(kErrDuplicate);

    if (target == item.Filename)
        return;
    // Gone since it was added: nothing can be done with it.
    if (!run.probe.exists(item.Filename)) {
        item.SetErrorCode(kErrSourceNotFound);
        return;
    }
    // Both would fail only when the batch is applied, after the preview promised success.
    if (!item.isFile && insideFolder(target, item.Filename)) {
        item.SetErrorCode(kErrUnknown);
        item.ErrorMessage = "A folder cannot be moved into itself";
        return;
    }
    // A copy is a file copy: a folder would fail half way or be copied only in part.
    if (!item.isFile && BatchMode == TBatchMode::copy) {
        item.SetErrorCode(kErrUnknown);
        item.ErrorMessage = "Folders cannot be copied";
        return;
    }
    // A change of letter case alone keeps a name the file system already accepted.
    const bool caseOnly = asciiEqualsIgnoreCase(target, item.Filename) ||
                          (hasNonAscii(target) && utf8Lower(target) == item.LowerFilename());
    if (!caseOnly && holdsInvalidNameChar(item.NewName))
        item.SetErrorCode(kErrInvalidChars);
    if (!isOk(item))
        return;
    if (!caseOnly && item.NewName.size() > kMaxNameBytes) {
        item.SetErrorCode(kErrNameTooLong);
        return;
    }
    if (!item.isFile && !caseOnly && folderOnOtherDevice(item, target)) {
        item.SetErrorCode(kErrFolderOtherDrive);
        return;
    }
    // The item's own folder is there (the item is in it); only another folder needs a look.
    if (folderPart(target) != folderPart(item.Filename))
        if (const std::string& problem = run.folders.problemFor(target); !problem.empty()) {
            item.SetErrorCode(kErrUnknown);
            item.ErrorMessage = problem;
            return;
        }
    if (resolved ? targetOccupied(item, target, run.probe) : occupied) {
        if (!IsTargetVacated(index, target)) {
            item.SetErrorCode(kErrFileExists);
            return;
        }
        run.vacatedBy[i] = oldPathIndex().at(target);
    }
    if (item.isFile && !caseOnly) {
        const std::string newExt = item.NewExt();
        if (!newExt.empty() && extensionsDiffer(newExt, item.Extension)) {
            item.SetErrorCode(kErrExtensionChanged);
            run.extensionChanged = true;
        }
    }
}

bool TBatchRunner::vacates(std::int32_t Position) const
{
    if (Position < 0 || static_cast<std::size_t>(Position) >= runItems_.size())
        return false;
    const TRenInfo& item = *runItems_[static_cast<std::size_t>(Position)];
    return BatchMode != TBatchMode::copy && item.Checked && isOk(item) &&
           item.ErrorCode != kErrIgnoredDuplicate && NormalNewFullName(item) != item.Filename;
}

const std::unordered_map<std::string_view, std::int32_t>& TBatchRunner::oldPathIndex() const
{
    if (!oldPathsIndexed_) {
        oldPathIndex_.reserve(runItems_.size());
        for (std::size_t i = 0; i < runItems_.size(); ++i)
            oldPathIndex_.emplace(runItems_[i]->Filename, static_cast<std::int32_t>(i));
        oldPathsIndexed_ = true;
    }
    return oldPathIndex_;
}

bool TBatchRunner::IsTargetVacated(std::int32_t Index, const std::string& Target) const
{
    const auto& index = oldPathIndex();
    const auto found = IsLexicallyNormalPath(Target) ? index.find(Target)
                                                     : index.find(LexicallyNormalPath(Target));
    if (found == index.end() || Index < 0 ||
        static_cast<std::size_t>(Index) >= applyRank_.size())
        return false;
    const std::int32_t j = found->second;
    return j != Index &&
           applyRank_[static_cast<std::size_t>(j)] < applyRank_[static_cast<std::size_t>(Index)] &&
           vacates(j);
}

void TBatchRunner::ApplyNewTimes(TRenInfo& Item)
{
    if (!isOk(Item))
        return;
    if (Item.NewAccessedDate == Item.AccessedDate && Item.NewCreatedDate() == Item.CreatedDate() &&
        Item.NewModifiedDate() == Item.ModifiedDate())
        return;
    try {
        if (Item.isFile)
            TPlatformUtils::SetFileTimes(Item.Filename, Item.NewCreatedDate(), Item.NewAccessedDate,
                                         Item.NewModifiedDate());
        else
            TPlatformUtils::SetPathTimes(Item.Filename, Item.NewCreatedDate(),
                                         Item.NewModifiedDate());
    } catch (const std::exception& e) {
        Item.SetErrorCode(kErrUnknown);
        Item.ErrorMessage = e.what();
    }
}

void TBatchRunner::ApplyFileOperation(TUndoList& UndoList, const std::string& Target,
                                      TRenInfo& Item, bool PreserveTimes,
                                      const std::string& Temporary, TBatchJournal* Journal,
                                      const std::unordered_set<std::string>* JournaledFolders)
{
    // Recovery takes a copy for the batch's only when it is the very file noted here.
    std::function<void(const TEntryStatus&)> noteCopy;
    // A note the journal cannot take stops the operation before the copy is named or the claim
    // renamed over (both then go), and with it the batch.
    if (Journal != nullptr && Journal->IsOpen() && !Temporary.empty())
        noteCopy = [Journal, &Temporary](const TEntryStatus& made) {
            try {
                Journal->AddMadeCopy(Temporary, made);
            } catch (const std::exception& e) {
                throw TJournalNotWritten(e.what());
            }
        };
    // Where the file system has neither the no-replace rename nor hard links, the target's name
    // is claimed by an empty entry first: noted, so that recovery removes one a kill left behind.
    TClaimNote noteClaim;
    if (Journal != nullptr && Journal->IsOpen())
        noteClaim = [Journal](const std::string& path, const TEntryStatus& claim) {
            try {
                Journal->AddClaim(path, claim);
            } catch (const std::exception& e) {
                throw TJournalNotWritten(e.what());
            }
        };
    // Within its own folder there is no folder to create, so the rename goes straight to the
    // no-replace move (saving a mkdir per folder level per item on large batches).
    const bool sameFolder =
        BatchMode != TBatchMode::copy && folderPart(Target) == folderPart(Item.Filename);
    // The folders the operation will create: recorded, so that undoing the batch can remove them
    // again, or removed at once when the operation fails.
    std::vector<std::string> missing;
    if (!sameFolder)
        for (std::string folder(folderPart(Target)); !folder.empty() && !entryAt(folder);
             folder = std::string(folderPart(folder)))
            missing.push_back(folder);
    if (JournaledFolders != nullptr &&
        !std::all_of(missing.begin(), missing.end(), [JournaledFolders](const std::string& folder) {
            return JournaledFolders->contains(folder);
        })) {
        // A folder that was there when the block was journaled has gone since: making it again
        // would be an operation the journal does not hold.
        Item.SetErrorCode(kErrUnknown);
        Item.ErrorMessage = "Error";
        return;
    }
    bool done = false;
    bool renamedInFolder = false;
    try {
        if (sameFolder) {
            renamedInFolder = renameInOwnFolder(Item, Target);
            done = renamedInFolder ||
                   TPlatformUtils::moveEntryVia(Item.Filename, Target, {}, {}, noteClaim);
        } else if (BatchMode == TBatchMode::copy) {
            // Written under a temporary name and named only when complete, so that no crash leaves
            // a part of a copy under a name the batch gives.
            createFolderPath(std::string(folderPart(Target)));
            done = TPlatformUtils::CopyFileVia(
                Item.Filename, Target,
                Temporary.empty() ? TBatchJournal::TempNameFor(Target) : Temporary, noteCopy,
                noteClaim);
        } else if (BatchMode == TBatchMode::move || BatchMode == TBatchMode::rename) {
            if (!Temporary.empty() || !missing.empty())
                createFolderPath(std::string(folderPart(Target)));
            done =
                TPlatformUtils::moveEntryVia(Item.Filename, Target, Temporary, noteCopy, noteClaim);
        } else {
            done = DoFileOperation(BatchMode, Item.Filename, Target);
        }
    } catch (const TJournalNotWritten&) {
        // Nothing was renamed or named: folders made for it go again, deepest first.
        for (const std::string& folder : missing)
            ::rmdir(folder.c_str());
        throw;
    }
    if (!done) {
        // Folders made for nothing go again, deepest first (rmdir takes only an empty one).
        for (const std::string& folder : missing)
            ::rmdir(folder.c_str());
        // A source that vanished since the batch was checked is told as such.
        if (entryAt(Item.Filename)) {
            Item.SetErrorCode(kErrUnknown);
            Item.ErrorMessage = "Error";
        } else {
            Item.SetErrorCode(kErrSourceNotFound);
        }
        return;
    }
    for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder)
        if (const std::optional<struct stat> made = entryAt(*folder); made && S_ISDIR(made->st_mode))
            UndoList.CreatedFolders.push_back(*folder);
    if (BatchMode == TBatchMode::copy && PreserveTimes) {
        try {
            // A copy cannot be given a creation time here; its other times follow the source.
            TPlatformUtils::SetFileTimes(Target, Item.CreatedDate(), Item.AccessedDate,
                                         Item.ModifiedDate(), TCreationTime::Ignored);
        } catch (const std::exception& e) {
            Item.SetErrorCode(kErrUnknown);
            Item.ErrorMessage = e.what();
        }
    }
    // Recorded with what now lies at the target (times set), so that an undo moves this very
    // item and never one put there later. Asked of the file system rather than taken from the
    // analysis: a file written in place since it was added keeps its inode but not its size or
    // time, and its undo would otherwise take it for changed after the batch. After a rename
    // in the open folder the new name is looked up there, not by walking the whole path.
    std::optional<TEntryStatus> status;
    if (renamedInFolder && renameFolder_ != nullptr)
        status = renameFolder_->entryStatus(std::string(fileNamePart(Target)));
    if (!status)
        status = TPlatformUtils::entryStatus(Target);
    UndoList.Add(Item.Filename, Target,
                 status ? std::optional(TUndoIdentity::Of(*status)) : std::nullopt);
}

bool TBatchRunner::renameInOwnFolder(const TRenInfo& Item, const std::string& Target)
{
    const std::string_view folder = folderPart(Item.Filename);
    if (folder.empty())
        return false;
    if (renameFolder_ == nullptr || renameFolderPath_ != folder) {
        renameFolderPath_.assign(folder);
        renameFolder_ = std::make_unique<TFolderHandle>(TFolderHandle::open(renameFolderPath_));
    }
    const bool renamed = renameFolder_->valid() &&
                         renameFolder_->renameWithin(std::string(fileNamePart(Item.Filename)),
                                                     std::string(fileNamePart(Target))) == 0;
    // A renamed folder may be the open one or above it: the next item goes by its path again.
    if (renamed && !Item.isFile)
        renameFolder_.reset();
    return renamed;
}

void TBatchRunner::FetchGpsData()
{
    if (GpsFetcher && Items != nullptr)
        GpsFetcher(*Items);
}

void TBatchRunner::FetchExifToolData(TRenInfo& Asking)
{
    if (ExifToolFetcher) {
        if (Items != nullptr)
            ExifToolFetcher(*Items);
        return;
    }
    // One ExifTool run over every item of the asking item's list, which is the run's list.
    Asking.ReadExifToolData();
}

void TBatchRunner::OnBatchStart() {}
void TBatchRunner::OnBatchEnd() {}
void TBatchRunner::OnItemDone(TRenInfo&) {}
bool TBatchRunner::ConfirmExtensionChange()
{
    return true;
}
bool TBatchRunner::ConfirmContinueWithErrors()
{
    return true;
}
void TBatchRunner::OnMethodDone() {}
void TBatchRunner::OnAnalyzeStart(std::int32_t) {}
void TBatchRunner::OnAnalyzeEnd() {}
void TBatchRunner::OnAnalyzeProgress(std::int32_t, bool&) {}

} // namespace nmw
