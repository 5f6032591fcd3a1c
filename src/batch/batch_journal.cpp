#include "batch/batch_journal.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ctime>
#include <optional>
#include <unordered_map>
#include <stdexcept>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/date_time.h"
#include "app/file_listing.h"
#include "app/file_operations.h"
#include "app/path_parts.h"
#include "app/platform/file_descriptor.h"
#include "app/platform/platform_utils.h"
#include "app/platform/unicode_case.h"
#include "app/platform/whole_file.h"
#include "app/resource_format.h"
#include "app/resource_strings.h"
#include "batch/folder_entries.h"
#include "batch/undo_record_format.h"

namespace nmw {

void TJournalIntent::SetSource(const TEntryStatus& source)
{
    Device = source.identity.device;
    Inode = source.identity.inode;
    Detailed = true;
    Folder = source.folder;
    BirthNs = source.birthNs;
    Size = source.folder ? 0 : source.size;
    ModifiedNs = source.modifiedNs;
    Handle = source.birthNs == 0 ? TPlatformUtils::fileHandle(OldFilename) : std::string();
}

namespace {

constexpr std::string_view kJournalExtension = ".undojournal";
constexpr std::string_view kStartingExtension = ".starting";
// Journals of version 2 and later hold intents, written ahead of their operations; older ones
// (no "version") hold the records of operations done. Version 3 added what tells a source from an
// entry given its freed inode later, and the identity of each copy made.
constexpr int kIntentsVersion = 2;
constexpr int kJournalVersion = 3;
// Bytes compared at a time when a copy is checked against its source.
constexpr std::size_t kCompareBlock = 64 * 1024;
// The names TempNameFor gives (and a case-only rename parks its item under): ".nmw-" and twelve
// lower-case hex digits.
constexpr std::string_view kTempPrefix = ".nmw-";
constexpr std::size_t kTempDigits = 12;
// A journal still being started is left alone for this long: its batch may not hold it yet.
constexpr std::time_t kStartingGraceSeconds = 60;
// The longest line a journal holds is an intent of three paths of the longest kind, each byte
// written in its widest escaped form: far below this. A longer line is damaged, and is passed
// over without being held.
constexpr std::size_t kMaxJournalLineBytes = 1024 * 1024;
constexpr std::size_t kJournalReadBlock = 1024 * 1024;
// Recovery reads the lines of a block of 4,096 line slots with one read when they take no more
// than this (about 2,000 bytes a line); longer ones are read one by one.
constexpr std::uint64_t kLinesReadBytes = 8 * 1024 * 1024;
// The steps file systems keep times in (100 ns, 1 us, 1 ms, 10 ms, 1 s, 2 s): a time the batch
// set is kept on one of them, cut down, rounded or rounded up.
constexpr std::int64_t kTimeSteps[] = {100,        1'000,         1'000'000,
                                       10'000'000, 1'000'000'000, 2'000'000'000};

void writeAll(int fd, std::string_view bytes, const std::string& fileName)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw std::runtime_error(FormatResourceString(
                "lang.undojournal_cannotwrite", {fileName, std::strerror(n < 0 ? errno : EIO)}));
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// 0, or the errno of a failure that leaves the folder's names not durable. A file system that
// cannot sync a folder at all (EINVAL) keeps its names as it keeps them.
int syncFolder(const std::string& folder)
{
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return errno;
    const int error = ::fsync(dir) == 0 || errno == EINVAL ? 0 : errno;
    ::close(dir);
    return error;
}

std::string_view folderOf(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    return slash == 0 ? std::string_view("/") : path.substr(0, slash);
}

// The entry at a path as recovery sees it: its kind and identity, and its birth time (0 where the
// file system keeps none).
struct TSeen
{
    std::string path;
    struct stat st = {};
    std::int64_t birthNs = 0;
};

std::optional<TSeen> seenAt(const std::string& path)
{
    const std::optional<struct stat> st = entryAt(path);
    if (!st)
        return std::nullopt;
    TSeen seen;
    seen.path = path;
    seen.st = *st;
    if (const std::optional<TEntryStatus> status = TPlatformUtils::entryStatus(path);
        status && status->identity.inode == static_cast<std::uint64_t>(st->st_ino))
        seen.birthNs = status->birthNs;
    return seen;
}

std::int64_t modifiedNsOf(const struct stat& st)
{
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

// Whether the entry has the intent's device and inode: enough to tell that an operation was not
// done (nothing is then acted on), never to act.
bool hasSourceInode(const std::optional<TSeen>& seen, const TJournalIntent& intent)
{
    return seen && static_cast<std::uint64_t>(seen->st.st_dev) == intent.Device &&
           static_cast<std::uint64_t>(seen->st.st_ino) == intent.Inode;
}

// Whether Kept is the time Set as a file system keeps it: within one step either side of Set,
// for the steps file systems keep times in (cut down, rounded or rounded up to the step; Kept is
// then on the step), or for the step of a double holding Set's seconds (many FUSE servers keep
// times so: 1,700,000,066.667 s is kept as 1,700,000,066.667000055, on no step at all). Kept was
// read from the file system, Set is what the batch asked for.
// What this can wrongly accept: an entry made later in the source's freed inode, with the
// source's size, whose own time lies within one step of the time the batch set (up to two
// seconds on a file system that keeps two-second steps). The batch sets times the user chose
// (mostly a photo's or a file's own date, far from the moment a newcomer is made), and the
// newcomer would need the freed inode, the very size and, on the coarser steps, a time on the
// step's grid as well: not a plausible coincidence.
bool keptAs(std::int64_t kept, std::int64_t set)
{
    // Apart as an unsigned difference: no overflow for any two times.
    const std::uint64_t apart =
        kept >= set ? static_cast<std::uint64_t>(kept) - static_cast<std::uint64_t>(set)
                    : static_cast<std::uint64_t>(set) - static_cast<std::uint64_t>(kept);
    // One step of a double at Set's seconds (a quarter of a microsecond in this century).
    const double seconds = std::abs(static_cast<double>(set)) / 1e9;
    const double doubleStepNs = (std::nextafter(seconds, HUGE_VAL) - seconds) * 1e9;
    if (static_cast<double>(apart) <= std::ceil(doubleStepNs))
        return true;
    return std::any_of(std::begin(kTimeSteps), std::end(kTimeSteps), [&](std::int64_t step) {
        return kept % step == 0 && apart < static_cast<std::uint64_t>(step);
    });
}

// Whether a journaled file handle proves anything about the entry: only where the entry's file
// system keeps handles for the entry's life (a journal of an older version may hold FUSE's).
bool handleCounts(const TSeen& seen, const std::string& handle)
{
    return !handle.empty() && TPlatformUtils::handlesPersist(seen.path);
}

// Whether the entry is provably the intent's source itself, not one made later and given its
// freed inode: its birth time where the file system keeps one, else its file handle where the
// file system's handles last (a rename keeps it, an entry made later in the freed inode has
// another generation; FUSE's node ids change once the kernel forgets the inode), else a file's size
// and its modification time (the one journaled, exactly as it was read, or the one the batch
// gave it, as the file system keeps it). A folder's time changes with every entry put in or
// taken out of it, the batch's own renames inside it too: without a birth time or a handle it is
// proven here only while its time is the one journaled (see holdsTheBatchsOwnItem for the
// rest). An intent of an older journal knows the inode alone, which proves nothing.
bool isProvenSource(const std::optional<TSeen>& seen, const TJournalIntent& intent)
{
    if (!hasSourceInode(seen, intent) || !intent.Detailed ||
        S_ISDIR(seen->st.st_mode) != intent.Folder)
        return false;
    if (intent.BirthNs != 0)
        return seen->birthNs == intent.BirthNs;
    if (handleCounts(*seen, intent.Handle))
        return TPlatformUtils::fileHandle(seen->path) == intent.Handle;
    const std::int64_t modified = modifiedNsOf(seen->st);
    if (intent.Folder)
        return modified == intent.ModifiedNs;
    if (static_cast<std::int64_t>(seen->st.st_size) != intent.Size)
        return false;
    return modified == intent.ModifiedNs ||
           (intent.NewModifiedNs != 0 && keptAs(modified, intent.NewModifiedNs));
}

// A folder the file system can prove by neither birth time nor handle, whose time is no longer the
// one journaled (the batch's own renames inside it change it): it is the intent's source when it
// has the source's device and inode and holds an entry that is provably the source of another
// intent of the same batch. A folder made later in the freed inode could hold such an entry only
// if someone moved the batch's own item into it, under the batch's target name.
// IsAnothersSource tells whether an entry is provably the source of another intent of the batch.
bool holdsTheBatchsOwnItem(const std::optional<TSeen>& seen, const TJournalIntent& intent,
                           const std::function<bool(const TSeen&)>& isAnothersSource)
{
    if (!seen || !intent.Detailed || !intent.Folder || intent.BirthNs != 0 ||
        handleCounts(*seen, intent.Handle) || !hasSourceInode(seen, intent) ||
        !S_ISDIR(seen->st.st_mode))
        return false;
    DIR* dir = ::opendir(seen->path.c_str());
    if (dir == nullptr)
        return false;
    bool holds = false;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        // By the entry's own status: some file systems list other inode numbers than they give.
        const std::optional<TSeen> inside = seenAt(withTrailingSlash(seen->path) + entry->d_name);
        if (inside && isAnothersSource(*inside)) {
            holds = true;
            break;
        }
    }
    ::closedir(dir);
    return holds;
}

// The file the batch made under a copy's temporary name, as journaled just before it got its name.
struct TMadeCopy
{
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t birthNs = 0;
    std::string handle;
};

bool isMadeCopy(const std::optional<TSeen>& seen, const TMadeCopy& made)
{
    return seen && S_ISREG(seen->st.st_mode) &&
           static_cast<std::uint64_t>(seen->st.st_dev) == made.device &&
           static_cast<std::uint64_t>(seen->st.st_ino) == made.inode &&
           (made.birthNs == 0 || seen->birthNs == made.birthNs) &&
           (made.birthNs != 0 || !handleCounts(*seen, made.handle) ||
            TPlatformUtils::fileHandle(seen->path) == made.handle);
}

// Whether the regular file Target holds the bytes of Source (a link to a file is followed there,
// as the copy followed it); false when either cannot be read.
bool sameBytes(const std::string& source, const std::string& target)
{
    const auto open = [](const std::string& path, struct stat& st, int flags) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | flags);
        if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
            ::close(fd);
            return -1;
        }
        return fd;
    };
    struct stat stA = {};
    struct stat stB = {};
    const TFd fdA(open(source, stA, 0));
    const TFd fdB(open(target, stB, O_NOFOLLOW));
    if (!fdA.valid() || !fdB.valid() || stA.st_size != stB.st_size)
        return false;
    const auto readBlock = [](int fd, char* into, std::size_t size) -> ssize_t {
        std::size_t got = 0;
        while (got < size) {
            const ssize_t n = ::read(fd, into + got, size - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return -1;
            if (n == 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        return static_cast<ssize_t>(got);
    };
    std::vector<char> blockA(kCompareBlock);
    std::vector<char> blockB(kCompareBlock);
    for (;;) {
        const ssize_t nA = readBlock(fdA.get(), blockA.data(), blockA.size());
        const ssize_t nB = readBlock(fdB.get(), blockB.data(), blockB.size());
        if (nA < 0 || nA != nB ||
            std::memcmp(blockA.data(), blockB.data(), static_cast<std::size_t>(nA)) != 0)
            return false;
        if (nA == 0)
            return true;
    }
}

// Removes the batch's temporary file at Path: only a regular file of ours.
void removeTemporary(const std::string& path)
{
    if (const std::optional<struct stat> st = entryAt(path);
        st && S_ISREG(st->st_mode) && st->st_uid == ::geteuid())
        ::unlink(path.c_str());
}

// Whether the path's folder lists its name exactly; false when the folder cannot be read.
bool folderListsName(const std::string& path)
{
    return nmw::folderListsName(std::string(folderOf(path)), fileNamePart(path)).value_or(false);
}

// A case-only rename parks its item under a private ".nmw-" name in its folder for a moment: the
// entry of that kind with the source's identity, or "".
std::string parkedEntryOf(const std::string& path, const TJournalIntent& intent)
{
    const std::string folder(folderOf(path));
    DIR* dir = ::opendir(folder.empty() ? "/" : folder.c_str());
    if (dir == nullptr)
        return {};
    std::string found;
    while (const dirent* entry = ::readdir(dir)) {
        if (!TBatchJournal::IsTempName(entry->d_name))
            continue;
        const std::string candidate = withTrailingSlash(folder) + entry->d_name;
        if (isProvenSource(seenAt(candidate), intent)) {
            found = candidate;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

bool isCaseOnlyChange(const std::string& a, const std::string& b)
{
    return a != b && folderOf(a) == folderOf(b) &&
           utf8Lower(fileNamePart(a)) == utf8Lower(fileNamePart(b));
}

std::uint64_t numberMember(const nlohmann::ordered_json& record, const char* key)
{
    const auto found = record.find(key);
    if (found == record.end() || !found->is_number_integer())
        throw TUndoRecordRefused(ResourceString("lang.undorefuse_identitynumber"));
    return found->get<std::uint64_t>();
}

// A signed whole number (a time before 1970 is negative); Fallback when absent.
std::int64_t signedMember(const nlohmann::ordered_json& record, const char* key,
                          std::optional<std::int64_t> fallback)
{
    const auto found = record.find(key);
    if (found == record.end() && fallback)
        return *fallback;
    if (found == record.end() || !found->is_number_integer() ||
        (found->is_number_unsigned() && found->get<std::uint64_t>() > INT64_MAX))
        throw TUndoRecordRefused(ResourceString("lang.undorefuse_identitynumber"));
    return found->get<std::int64_t>();
}

// A file handle as TPlatformUtils::fileHandle gives it; "" when absent.
std::string handleMember(const nlohmann::ordered_json& record)
{
    const auto found = record.find("handle");
    if (found == record.end())
        return {};
    if (!found->is_string() || found->get_ref<const std::string&>().empty())
        throw TUndoRecordRefused(ResourceString("lang.undorefuse_nothandle"));
    return found->get<std::string>();
}

// An empty entry made to claim a target name, as journaled just before the rename over it.
struct TClaim
{
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t birthNs = 0;
    std::int64_t modifiedNs = 0;
};

// One line of a journal after its header.
struct TJournalLine
{
    std::optional<TJournalIntent> intent;
    // A record of an older journal, or an intent that must not be acted on.
    std::optional<TUndoItem> record;
    std::optional<std::string> folder;
    // The copy made under a temporary name, and a target name claimed.
    std::optional<std::pair<std::string, TMadeCopy>> madeCopy;
    std::optional<std::pair<std::string, TClaim>> claim;
};

// What a journal's first line tells.
struct TJournalHeader
{
    TUndoType undoType = TUndoType::files;
    TBatchMode batchMode = TBatchMode::rename;
    TDateTime started = 0;
    int version = 1;
    // The undo file the batch reserved; "" for older journals.
    std::string undoFile;
    // Why the first line could not be read, and the line kept as a refused record; "" and
    // nothing for a sound one.
    std::string damage;
    std::optional<TUndoItem> damaged;
};

// A line refused alone for Why: kept in the undo file with its reason, so that it stays refused
// when the file is read again.
TJournalLine refusedLine(nlohmann::ordered_json kept, const std::string& why)
{
    const auto shown = [&kept](const char* key) {
        const auto found = kept.find(key);
        return found != kept.end() && found->is_string() ? found->get<std::string>()
                                                         : std::string();
    };
    TJournalLine entry;
    std::string oldName = shown("oldfilename");
    std::string newName = shown("newfilename");
    kept["refused"] = why;
    entry.record = TUndoItem::Refused(
        std::move(oldName), std::move(newName), why,
        kept.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    return entry;
}

// A line that is no JSON: refused alone, kept as the text it held.
TJournalLine damagedLine(std::string_view line, const std::exception& error)
{
    nlohmann::ordered_json kept = nlohmann::ordered_json::object();
    kept["line"] = std::string(line);
    return refusedLine(std::move(kept),
                       FormatResourceString("lang.undojournal_damagedline", {error.what()}));
}

// An intent of a journal of Version; throws TUndoRecordRefused for one that must not be acted on.
TJournalIntent intentFrom(const nlohmann::ordered_json& value, int version)
{
    if (!value.is_object())
        throw TUndoRecordRefused(ResourceString("lang.undorefuse_notobject"));
    TJournalIntent intent;
    intent.OldFilename = nameMember(value, "oldfilename");
    intent.NewFilename = nameMember(value, "newfilename");
    if (intent.OldFilename.empty() || intent.NewFilename.empty())
        throw TUndoRecordRefused(ResourceString("lang.undorefuse_blankname"));
    intent.Device = numberMember(value, "device");
    intent.Inode = numberMember(value, "inode");
    if (version >= 3) {
        intent.BirthNs = signedMember(value, "birth", 0);
        intent.ModifiedNs = signedMember(value, "mtime", std::nullopt);
        intent.NewModifiedNs = signedMember(value, "newmtime", 0);
        intent.Folder = !value.contains("size");
        intent.Size = intent.Folder ? 0 : signedMember(value, "size", std::nullopt);
        intent.Handle = handleMember(value);
        intent.Detailed = true;
    }
    intent.TempFilename = nameMember(value, "tempname");
    if (!intent.TempFilename.empty()) {
        if (folderOf(intent.TempFilename) != folderOf(intent.NewFilename))
            throw TUndoRecordRefused(ResourceString("lang.undorefuse_tempnotbeside"));
        if (!TBatchJournal::IsTempName(fileNamePart(intent.TempFilename)))
            throw TUndoRecordRefused(ResourceString("lang.undorefuse_tempnotours"));
    }
    return intent;
}

// Reads a journal line by line: what it holds at a time is one line and one block, whatever the
// size of the file.
class TJournalLineReader
{
public:
    enum class TResult { line, tooLong, end };

    explicit TJournalLineReader(int fd) : fd_(fd) {}

    // The next whole line without its line end; tooLong for one longer than
    // kMaxJournalLineBytes, which is passed over; end at the end of the file, where a last line
    // without its line end (cut off while it was written) is dropped. Throws std::runtime_error
    // when the file cannot be read.
    TResult next(std::string& line)
    {
        bool skipping = false;
        for (;;) {
            const std::size_t end = buffer_.find('\n', scanned_);
            if (end != std::string::npos) {
                lineOffset_ = position_ - buffer_.size() + start_;
                if (!skipping)
                    line.assign(buffer_, start_, end - start_);
                start_ = end + 1;
                scanned_ = start_;
                return skipping ? TResult::tooLong : TResult::line;
            }
            if (buffer_.size() - start_ > kMaxJournalLineBytes) {
                skipping = true;
                start_ = buffer_.size();
                // A hole in the file (a power cut can leave one) reads as zeros, no line end:
                // passed over without reading it.
                if (const off_t here = ::lseek(fd_, 0, SEEK_CUR); here >= 0) {
                    const off_t data = ::lseek(fd_, here, SEEK_DATA);
                    if (data < 0 && errno == ENXIO)
                        atEnd_ = true;
                    else if (data < 0)
                        ::lseek(fd_, here, SEEK_SET);
                    else
                        jumpedTo_ = static_cast<std::uint64_t>(data);
                }
            }
            scanned_ = buffer_.size();
            if (atEnd_)
                return TResult::end;
            if (start_ > 0) {
                buffer_.erase(0, start_);
                scanned_ -= start_;
                start_ = 0;
            }
            if (jumpedTo_) {
                position_ = *jumpedTo_ + buffer_.size();
                jumpedTo_.reset();
            }
            const std::size_t had = buffer_.size();
            buffer_.resize(had + kJournalReadBlock);
            ssize_t n = 0;
            do
                n = ::read(fd_, buffer_.data() + had, kJournalReadBlock);
            while (n < 0 && errno == EINTR);
            if (n < 0)
                throw std::runtime_error(
                    FormatResourceString("lang.undojournal_cannotread", {std::strerror(errno)}));
            buffer_.resize(had + static_cast<std::size_t>(n));
            position_ += static_cast<std::uint64_t>(n);
            atEnd_ = n == 0;
        }
    }

    // Where the line next gave last begins in the file (for a line passed over: where the
    // file's data went on after it began, as far as it is known).
    std::uint64_t lineOffset() const { return lineOffset_; }

private:
    int fd_;
    std::string buffer_;
    std::size_t start_ = 0;
    std::size_t scanned_ = 0;
    bool atEnd_ = false;
    // The file's offset just after the buffer's last byte.
    std::uint64_t position_ = 0;
    std::optional<std::uint64_t> jumpedTo_;
    std::uint64_t lineOffset_ = 0;
};

// What the intents of a journal whose first line is damaged tell about its batch.
struct TIntentKinds
{
    bool any = false;
    bool allTemporary = true;
    bool allFolders = true;
    bool otherFolder = false;

    void add(const TJournalIntent& intent)
    {
        any = true;
        allTemporary = allTemporary && !intent.TempFilename.empty();
        allFolders = allFolders && intent.Folder;
        otherFolder = otherFolder || folderOf(intent.OldFilename) != folderOf(intent.NewFilename);
    }
};

// Why a journal whose first line is damaged cannot be recovered, or "" when its intents tell
// what the header would have: the kind of batch (a copy's intents all have a temporary name, a
// rename's or move's mostly none: where every one has one, the batch may have been either, and
// the two are decided differently) and whether it renamed files or folders.
std::string inferHeader(const TIntentKinds& kinds, TJournalHeader& header)
{
    if (!kinds.any)
        return ResourceString("lang.undojournal_noops");
    if (kinds.allTemporary)
        return ResourceString("lang.undojournal_maybecopies");
    header.batchMode = kinds.otherFolder ? TBatchMode::move : TBatchMode::rename;
    header.undoType = kinds.allFolders ? TUndoType::folders : TUndoType::files;
    return {};
}

// Takes the header's details into Header; why it cannot, or "".
std::string readHeader(const nlohmann::ordered_json& value, const std::string& fileName,
                       TJournalHeader& header)
{
    if (!value.is_object() || value.value("type", std::string()) != "undojournal")
        return ResourceString("lang.undojournal_notjournal");
    const std::string undoType = value.value("undotype", std::string());
    if (undoType != "files" && undoType != "folders")
        return FormatResourceString("lang.undojournal_undotype", {undoType});
    header.undoType = undoType == "files" ? TUndoType::files : TUndoType::folders;
    header.batchMode = BatchModeFromText(value.value("batchmode", std::string("Rename")));
    header.version = value.value("version", 1);
    try {
        header.started = TextToDateTime(value.value("datetime", std::string()));
    } catch (const std::exception&) {
        header.started = 0;
    }
    // Only a plain name in the journal's own folder.
    const std::string undoFile = value.value("undofile", std::string());
    if (!undoFile.empty() && undoFile.find('/') == std::string::npos && undoFile.ends_with(".json"))
        header.undoFile = withTrailingSlash(std::string(folderOf(fileName))) + undoFile;
    return {};
}

// A line after the header as a journal of Version writes it (Result tooLong: one passed over).
// A whole line that cannot be read fails alone.
TJournalLine lineFrom(TJournalLineReader::TResult result, const std::string& line, int version)
{
    if (result == TJournalLineReader::TResult::tooLong)
        return refusedLine(nlohmann::ordered_json::object(),
                           FormatResourceString("lang.undojournal_damagedline",
                                                {ResourceString("lang.undojournal_toolong")}));
    nlohmann::ordered_json value;
    try {
        value = parseJsonText(line);
    } catch (const std::exception& error) {
        return damagedLine(line, error);
    }
    TJournalLine entry;
    if (value.is_object() && value.contains("madecopy") && !value.contains("oldfilename")) {
        // Unreadable, it proves nothing: the copy then stays where it is.
        try {
            TMadeCopy made;
            made.device = numberMember(value, "device");
            made.inode = numberMember(value, "inode");
            made.birthNs = signedMember(value, "birth", 0);
            made.handle = handleMember(value);
            if (std::string temporary = nameMember(value, "madecopy"); !temporary.empty())
                entry.madeCopy.emplace(std::move(temporary), std::move(made));
        } catch (const TUndoRecordRefused&) {
        }
        return entry;
    }
    if (value.is_object() && value.contains("claim") && !value.contains("oldfilename")) {
        // Unreadable, it proves nothing: the claim then stays where it is.
        try {
            TClaim claim;
            claim.device = numberMember(value, "device");
            claim.inode = numberMember(value, "inode");
            claim.birthNs = signedMember(value, "birth", 0);
            claim.modifiedNs = signedMember(value, "mtime", std::nullopt);
            if (std::string path = nameMember(value, "claim"); !path.empty())
                entry.claim.emplace(std::move(path), claim);
        } catch (const TUndoRecordRefused&) {
        }
        return entry;
    }
    if (value.is_object() && value.contains("foldername") && !value.contains("oldfilename")) {
        entry.folder = createdFolderFrom(value);
        return entry;
    }
    if (version < kIntentsVersion) {
        entry.record = recordFrom(value);
        return entry;
    }
    try {
        entry.intent = intentFrom(value, version);
    } catch (const TUndoRecordRefused& refused) {
        if (!value.is_object()) {
            nlohmann::ordered_json kept = nlohmann::ordered_json::object();
            kept["line"] = std::move(value);
            value = std::move(kept);
        }
        entry = refusedLine(std::move(value), refused.what());
    }
    return entry;
}

// Where Path is now, after the folder renames of later operations (Moves, the last done first)
// carried it along.
std::string carried(std::string path, const std::vector<std::pair<std::string, std::string>>& moves)
{
    for (auto move = moves.rbegin(); move != moves.rend(); ++move) {
        const auto& [from, to] = *move;
        if (path.size() > from.size() && path.starts_with(from) && path[from.size()] == '/')
            path = to + path.substr(from.size());
    }
    return path;
}

// Listed for the undo window with an identity nothing on disk has: undo never acts on it, and
// the window tells that what is at its target (if anything) is not the batch's.
TUndoItem notTheBatchs(const TJournalIntent& intent, const std::string& at)
{
    TUndoItem item(intent.OldFilename, at);
    TUndoIdentity none;
    none.Device = intent.Device;
    none.Inode = intent.Inode;
    none.Size = -1;
    item.Identity = none;
    return item;
}

// What recovery keeps of a line after a journal's header while it decides: where the line is,
// what kind it is and how its intent was decided. The slots are kept in an unnamed file beside
// the journal, not in memory, so that a journal of any length is recovered in the memory a few
// lines take.
struct TLineSlot
{
    enum TKind : std::uint8_t { record, intent, folder, nothing };
    enum TDecision : std::uint8_t { none, done, notTheBatchs, parked };
    std::uint64_t offset = 0;
    std::uint32_t length = 0;
    std::uint8_t tooLong = 0;
    TKind kind = record;
    TDecision decision = none;
    // What the batch left at the record's new path: 0 nothing known, 1 a file, 2 a folder.
    std::uint8_t identity = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    // The digits of a parked entry's name (after kTempPrefix).
    std::array<char, 16> parkedDigits = {};

    void setIdentity(const std::optional<TUndoIdentity>& seen)
    {
        identity = !seen ? 0 : seen->Folder ? 2 : 1;
        if (!seen)
            return;
        device = seen->Device;
        inode = seen->Inode;
        size = seen->Size;
        modifiedNs = seen->ModifiedNs;
    }

    std::optional<TUndoIdentity> Identity() const
    {
        if (identity == 0)
            return std::nullopt;
        TUndoIdentity seen;
        seen.Device = device;
        seen.Inode = inode;
        seen.Folder = identity == 2;
        seen.Size = size;
        seen.ModifiedNs = modifiedNs;
        return seen;
    }
};
static_assert(sizeof(TLineSlot) == 64);
static_assert(kTempDigits <= sizeof(TLineSlot::parkedDigits));

// The slots of a journal's lines, in a file without a name in Folder (removed by the system when
// it is closed, whatever stops recovery), read and written a block of slots at a time.
class TSlotFile
{
public:
    explicit TSlotFile(const std::string& folder)
    {
        // Beside the journal, else in the system's temporary folder (the undo folder may be the
        // one that is full).
        const char* temporary = std::getenv("TMPDIR");
        for (const std::string& in :
             {folder,
              std::string(temporary != nullptr && *temporary != '\0' ? temporary : "/tmp")}) {
            if (fd_.valid())
                break;
            fd_.reset(::open(in.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
            // A file system without unnamed files: a named one, removed at once.
            for (int attempt = 0; !fd_.valid() && attempt < 10; ++attempt) {
                const std::string name =
                    withTrailingSlash(in) + ".recovery-" + randomFileNameSuffix();
                fd_.reset(::open(name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600));
                if (fd_.valid())
                    ::unlink(name.c_str());
                else if (errno != EEXIST)
                    break;
            }
        }
        if (!fd_.valid())
            throw std::runtime_error(
                FormatResourceString("lang.undojournal_noroom", {std::strerror(errno)}));
    }

    void append(const TLineSlot& slot)
    {
        pending_.push_back(slot);
        if (pending_.size() == kBlockSlots)
            flush();
    }

    void flush()
    {
        transfer(false, count_, pending_.data(), pending_.size());
        count_ += pending_.size();
        pending_.clear();
    }

    std::uint64_t count() const { return count_; }

    TLineSlot at(std::uint64_t index)
    {
        TLineSlot slot;
        transfer(true, index, &slot, 1);
        return slot;
    }

    // Calls Visit(index, slot) for every slot, first to last or last to first, after
    // OnBlock(slots, count) for each block of slots; the slots Visit changes (it returns true)
    // are written back.
    template <typename TOnBlock, typename TVisit>
    void visit(bool backward, TOnBlock&& onBlock, TVisit&& visitSlot)
    {
        std::vector<TLineSlot> block;
        for (std::uint64_t done = 0; done < count_;) {
            const std::uint64_t size = std::min<std::uint64_t>(kBlockSlots, count_ - done);
            const std::uint64_t first = backward ? count_ - done - size : done;
            block.resize(size);
            transfer(true, first, block.data(), size);
            onBlock(block.data(), block.size());
            bool changed = false;
            for (std::uint64_t k = 0; k < size; ++k) {
                const std::uint64_t i = backward ? size - 1 - k : k;
                changed = visitSlot(first + i, block[i]) || changed;
            }
            if (changed)
                transfer(false, first, block.data(), size);
            done += size;
        }
    }

private:
    static constexpr std::size_t kBlockSlots = 4096;

    void transfer(bool read, std::uint64_t first, TLineSlot* slots, std::size_t n)
    {
        auto* bytes = reinterpret_cast<char*>(slots);
        std::size_t left = n * sizeof(TLineSlot);
        auto offset = static_cast<off_t>(first * sizeof(TLineSlot));
        while (left > 0) {
            const ssize_t got = read ? ::pread(fd_.get(), bytes, left, offset)
                                     : ::pwrite(fd_.get(), bytes, left, offset);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                throw std::runtime_error(FormatResourceString(
                    "lang.undojournal_noroom", {std::strerror(got < 0 ? errno : EIO)}));
            bytes += got;
            left -= static_cast<std::size_t>(got);
            offset += got;
        }
    }

    TFd fd_;
    std::vector<TLineSlot> pending_;
    std::uint64_t count_ = 0;
};

// Recovers one journal in three reads of it: the first finds its lines, the second decides each
// intent from the last to the first (an operation done later may have moved the folder of one
// done earlier), the third writes the records in the journal's order, and the folders the batch
// made. What is held at a time is a few lines, the copies made and the claims noted by the
// operations of the block being decided (an operation notes them after its intent), and the
// folder renames found done. A folder batch on a file system with neither birth times nor
// lasting handles may need its intents by identity as well (holdsTheBatchsOwnItem): only then
// are they indexed, a few dozen bytes each.
class TJournalRecovery
{
public:
    TJournalRecovery(int fd, std::string journal, const std::string& folder)
        : fd_(fd), journal_(std::move(journal)), slots_(folder)
    {
    }

    TJournalHeader header;
    // Gathered only when the first line is damaged.
    TIntentKinds kinds;

    // The first read: the header and where each line is. Throws std::runtime_error for a file
    // that is not a journal or cannot be read.
    void index()
    {
        TJournalLineReader reader(fd_);
        bool first = true;
        for (;;) {
            const TJournalLineReader::TResult result = reader.next(line_);
            if (result == TJournalLineReader::TResult::end)
                break;
            if (first) {
                readHeaderLine(result);
                first = false;
                continue;
            }
            TLineSlot slot;
            slot.offset = reader.lineOffset();
            slot.tooLong = result == TJournalLineReader::TResult::tooLong;
            slot.length = slot.tooLong ? 0 : static_cast<std::uint32_t>(line_.size());
            if (!header.damage.empty() && !slot.tooLong)
                if (const TJournalLine line = lineFrom(result, line_, header.version); line.intent)
                    kinds.add(*line.intent);
            slots_.append(slot);
        }
        if (first)
            throw std::runtime_error(ResourceString("lang.undojournal_empty"));
        slots_.flush();
    }

    // The second read: removes the claims a kill left behind and decides every intent by what
    // is on disk (see the header).
    void decide()
    {
        slots_.visit(true, lineReader(), [this](std::uint64_t index, TLineSlot& slot) {
            if (slot.tooLong)
                return false;
            TJournalLine line = lineAt(slot);
            if (line.madeCopy) {
                // The last noted for a name counts.
                madeCopies_.emplace(std::move(line.madeCopy->first), line.madeCopy->second);
                slot.kind = TLineSlot::nothing;
            } else if (line.claim) {
                claims_.emplace(std::move(line.claim->first), line.claim->second);
                slot.kind = TLineSlot::nothing;
            } else if (line.folder) {
                slot.kind = TLineSlot::folder;
            } else if (line.intent) {
                slot.kind = TLineSlot::intent;
                removeLeftClaims(*line.intent);
                decideIntent(index, *line.intent, slot);
            } else {
                slot.kind = line.record ? TLineSlot::record : TLineSlot::nothing;
            }
            return true;
        });
    }

    // The third read: the records in the journal's order, then the folders the batch made that
    // are there (undo removes them only while they are empty).
    void write(TUndoFileWriter& writer)
    {
        if (header.damaged)
            writer.AddRecord(*header.damaged);
        slots_.visit(false, lineReader(), [&](std::uint64_t, const TLineSlot& slot) {
            if (slot.kind == TLineSlot::intent && slot.decision != TLineSlot::none) {
                const TJournalLine line = lineAt(slot);
                if (line.intent)
                    writer.AddRecord(recordOf(*line.intent, slot));
            } else if (slot.kind == TLineSlot::record) {
                if (const TJournalLine line = lineAt(slot); line.record)
                    writer.AddRecord(*line.record);
            }
            return false;
        });
        slots_.visit(
            false, [](const TLineSlot*, std::size_t) {},
            [&](std::uint64_t, const TLineSlot& slot) {
                if (slot.kind != TLineSlot::folder)
                    return false;
                if (const TJournalLine line = lineAt(slot); line.folder)
                    if (const std::optional<struct stat> st = entryAt(*line.folder);
                        st && S_ISDIR(st->st_mode))
                        writer.AddCreatedFolder(*line.folder);
                return false;
            });
    }

private:
    void readHeaderLine(TJournalLineReader::TResult result)
    {
        const auto damagedHeader = [&](const std::string& why) {
            header.damage = why;
            header.version = kJournalVersion;
            nlohmann::ordered_json kept = nlohmann::ordered_json::object();
            if (result == TJournalLineReader::TResult::line)
                kept["line"] = line_;
            header.damaged = std::move(refusedLine(std::move(kept), why).record);
        };
        if (result == TJournalLineReader::TResult::tooLong) {
            damagedHeader(FormatResourceString("lang.undojournal_damagedheader",
                                               {ResourceString("lang.undojournal_toolong")}));
            return;
        }
        nlohmann::ordered_json value;
        try {
            value = parseJsonText(line_);
        } catch (const std::exception& error) {
            damagedHeader(FormatResourceString("lang.undojournal_damagedheader", {error.what()}));
            return;
        }
        std::string why;
        try {
            why = readHeader(value, journal_, header);
        } catch (const std::exception& error) {
            why = error.what();
        }
        if (!why.empty())
            damagedHeader(FormatResourceString("lang.undojournal_damagedheader", {why}));
    }

    // Reads the lines of a block of slots with one read where they lie close together (the
    // lines of a journal lie one after the other, but for a stretch passed over).
    void readLines(const TLineSlot* slots, std::size_t count)
    {
        std::uint64_t first = UINT64_MAX;
        std::uint64_t end = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (slots[i].tooLong)
                continue;
            first = std::min(first, slots[i].offset);
            end = std::max(end, slots[i].offset + slots[i].length);
        }
        lines_.clear();
        linesStart_ = 0;
        if (first >= end || end - first > kLinesReadBytes)
            return;
        lines_.resize(end - first);
        if (!readAt(lines_.data(), lines_.size(), first))
            lines_.clear();
        else
            linesStart_ = first;
    }

    std::function<void(const TLineSlot*, std::size_t)> lineReader()
    {
        return [this](const TLineSlot* slots, std::size_t count) { readLines(slots, count); };
    }

    // Reads Size bytes at Offset; false at the end of the file. Throws std::runtime_error when
    // the file cannot be read.
    bool readAt(char* into, std::size_t size, std::uint64_t offset)
    {
        std::size_t got = 0;
        while (got < size) {
            const ssize_t n =
                ::pread(fd_, into + got, size - got, static_cast<off_t>(offset + got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw std::runtime_error(
                    FormatResourceString("lang.undojournal_cannotread", {std::strerror(errno)}));
            if (n == 0)
                return false;
            got += static_cast<std::size_t>(n);
        }
        return true;
    }

    TJournalLine lineAt(const TLineSlot& slot)
    {
        if (slot.tooLong)
            return lineFrom(TJournalLineReader::TResult::tooLong, {}, header.version);
        if (!lines_.empty() && slot.offset >= linesStart_ &&
            slot.offset + slot.length <= linesStart_ + lines_.size()) {
            line_.assign(lines_, slot.offset - linesStart_, slot.length);
            return lineFrom(TJournalLineReader::TResult::line, line_, header.version);
        }
        line_.resize(slot.length);
        if (!readAt(line_.data(), line_.size(), slot.offset))
            throw std::runtime_error(ResourceString("lang.undojournal_cutshort"));
        return lineFrom(TJournalLineReader::TResult::line, line_, header.version);
    }

    // Removes the claims a kill left behind for Intent: at its target (or, for a case-only
    // rename, under the batch's temporary pattern in the item's folder, where it parks the item),
    // and only the very entry journaled, still empty and ours. The batch stopped right after a
    // claim it left, so no later operation of it moved the claim's folder. A claim is noted after
    // its intent, so the intents are met here after the claims of their operations.
    void removeLeftClaims(const TJournalIntent& intent)
    {
        if (claims_.empty())
            return;
        const auto removeIfLeft = [](const std::string& path, const TClaim& claim) {
            const std::optional<TSeen> seen = seenAt(path);
            if (!seen || static_cast<std::uint64_t>(seen->st.st_dev) != claim.device ||
                static_cast<std::uint64_t>(seen->st.st_ino) != claim.inode ||
                seen->st.st_uid != ::geteuid() || modifiedNsOf(seen->st) != claim.modifiedNs ||
                (claim.birthNs != 0 && seen->birthNs != claim.birthNs))
                return;
            if (S_ISREG(seen->st.st_mode) && seen->st.st_size == 0)
                ::unlink(path.c_str());
            else if (S_ISDIR(seen->st.st_mode))
                ::rmdir(path.c_str()); // only while empty
        };
        if (const auto found = claims_.find(intent.NewFilename); found != claims_.end()) {
            removeIfLeft(found->first, found->second);
            claims_.erase(found);
        }
        if (!isCaseOnlyChange(intent.OldFilename, intent.NewFilename))
            return;
        const std::string_view folder = folderOf(intent.OldFilename);
        for (auto claim = claims_.begin(); claim != claims_.end();) {
            if (TBatchJournal::IsTempName(fileNamePart(claim->first)) &&
                folderOf(claim->first) == folder) {
                removeIfLeft(claim->first, claim->second);
                claim = claims_.erase(claim);
            } else {
                ++claim;
            }
        }
    }

    // Whether Inside is provably the source of an intent other than the one of line Self.
    bool isAnothersSource(const TSeen& inside, std::uint64_t self)
    {
        if (!identities_) {
            identities_.emplace();
            // By reading the lines: the kinds of the lines not decided yet are not known.
            slots_.visit(false, lineReader(), [this](std::uint64_t index, const TLineSlot& slot) {
                if (!slot.tooLong)
                    if (const TJournalLine line = lineAt(slot);
                        line.intent && line.intent->Detailed)
                        identities_->emplace(identityKey(line.intent->Device, line.intent->Inode),
                                             index);
                return false;
            });
        }
        const std::optional<TSeen> seen = inside;
        const auto [first, last] =
            identities_->equal_range(identityKey(static_cast<std::uint64_t>(inside.st.st_dev),
                                                 static_cast<std::uint64_t>(inside.st.st_ino)));
        for (auto other = first; other != last; ++other) {
            if (other->second == self)
                continue;
            const TJournalLine line = lineAt(slots_.at(other->second));
            if (line.intent && isProvenSource(seen, *line.intent))
                return true;
        }
        return false;
    }

    static std::string identityKey(std::uint64_t device, std::uint64_t inode)
    {
        std::string key(16, '\0');
        std::memcpy(key.data(), &device, 8);
        std::memcpy(key.data() + 8, &inode, 8);
        return key;
    }

    // Decides the intent of line Index into its slot (see the header).
    void decideIntent(std::uint64_t index, const TJournalIntent& intent, TLineSlot& slot)
    {
        const bool copy = header.batchMode == TBatchMode::copy;
        const auto proven = [&](const std::optional<TSeen>& seen) {
            return isProvenSource(seen, intent) ||
                   holdsTheBatchsOwnItem(seen, intent, [&](const TSeen& inside) {
                       return isAnothersSource(inside, index);
                   });
        };
        const std::string oldNow = carried(intent.OldFilename, laterMoves_);
        const std::string newNow = carried(intent.NewFilename, laterMoves_);
        const std::optional<TSeen> source = seenAt(oldNow);
        const std::optional<TSeen> target = seenAt(newNow);
        bool madeCopy = false;
        if (!intent.TempFilename.empty())
            if (const auto made = madeCopies_.find(intent.TempFilename);
                made != madeCopies_.end()) {
                madeCopy = isMadeCopy(target, made->second);
                madeCopies_.erase(made);
            }
        slot.decision = TLineSlot::none;
        // The temporary name of a copy that never got its name, and only that: read as one of
        // the batch's pattern beside its target.
        if (!intent.TempFilename.empty()) {
            const std::string tempNow = carried(intent.TempFilename, laterMoves_);
            if (entryAt(tempNow)) {
                removeTemporary(tempNow);
                if (copy)
                    return; // so nothing the batch made has the target's name
            }
        }
        if (copy) {
            if (!target)
                return; // not made, or removed since
            // The batch's copy is the very file it made, holding its source's bytes; a journal
            // from before copies were journaled can tell by the bytes alone.
            const bool batchs =
                (madeCopy || (header.version < kJournalVersion && S_ISREG(target->st.st_mode) &&
                              !hasSourceInode(target, intent))) &&
                sameBytes(oldNow, newNow);
            slot.decision = batchs ? TLineSlot::done : TLineSlot::notTheBatchs;
            if (batchs)
                slot.setIdentity(TUndoIdentity::Of(newNow));
            return;
        }
        const bool sourceThere = hasSourceInode(source, intent);
        // A file moved to another file system is copied under its temporary name, named, and
        // only then is its source removed.
        if (!intent.TempFilename.empty() && target && S_ISREG(target->st.st_mode)) {
            if (madeCopy && !sourceThere) {
                slot.decision = TLineSlot::done;
                slot.setIdentity(TUndoIdentity::Of(newNow));
                return;
            }
            if (madeCopy && sameBytes(oldNow, newNow)) {
                // The whole copy has its name, but the source was not removed yet: the move did
                // not happen, and the batch's copy goes.
                ::unlink(newNow.c_str());
                return;
            }
            if (sourceThere) {
                // Something else there while the source stays: never touched, but shown.
                slot.decision = TLineSlot::notTheBatchs;
                return;
            }
        }
        if (sourceThere) {
            // On a file system that ignores case the old name finds the item either way: the
            // folder's listing tells which name it has.
            if (!(isCaseOnlyChange(oldNow, newNow) && proven(target) && folderListsName(newNow) &&
                  !folderListsName(oldNow)))
                return;
        } else if (!proven(target)) {
            // Killed half way through a case-only rename: undo takes it back from where it is.
            if (isCaseOnlyChange(intent.OldFilename, intent.NewFilename))
                if (const std::string parked = parkedEntryOf(oldNow, intent); !parked.empty()) {
                    const std::string_view digits =
                        std::string_view(fileNamePart(parked)).substr(kTempPrefix.size());
                    slot.decision = TLineSlot::parked;
                    std::copy(digits.begin(), digits.end(), slot.parkedDigits.begin());
                    slot.setIdentity(TUndoIdentity::Of(parked));
                    return;
                }
            // Neither here nor provably there: listed so that the undo window reports it, and
            // never acted on, whatever is at its target.
            slot.decision = TLineSlot::notTheBatchs;
            return;
        }
        slot.decision = TLineSlot::done;
        slot.setIdentity(TUndoIdentity::Of(newNow));
        if (S_ISDIR(target->st.st_mode))
            laterMoves_.emplace_back(intent.OldFilename, intent.NewFilename);
    }

    static TUndoItem recordOf(const TJournalIntent& intent, const TLineSlot& slot)
    {
        if (slot.decision == TLineSlot::notTheBatchs)
            return notTheBatchs(intent, intent.NewFilename);
        std::string at = intent.NewFilename;
        if (slot.decision == TLineSlot::parked)
            at = withTrailingSlash(std::string(folderOf(intent.OldFilename))) +
                 std::string(kTempPrefix) + std::string(slot.parkedDigits.data(), kTempDigits);
        TUndoItem item(intent.OldFilename, std::move(at));
        item.Identity = slot.Identity();
        return item;
    }

    int fd_;
    std::string journal_;
    TSlotFile slots_;
    std::string line_;
    // The lines of the block of slots visited, read at once, from LinesStart_ in the journal.
    std::string lines_;
    std::uint64_t linesStart_ = 0;
    // Noted by the operations of intents not decided yet, by their temporary name and by the
    // name they claimed.
    std::unordered_map<std::string, TMadeCopy> madeCopies_;
    std::unordered_map<std::string, TClaim> claims_;
    // Folders renamed by the operations decided so far (done later than the one decided), the
    // last done first.
    std::vector<std::pair<std::string, std::string>> laterMoves_;
    std::optional<std::unordered_multimap<std::string, std::uint64_t>> identities_;
};

// Whether the file at Path is a saved undo file (not the empty name a batch reserved).
bool holdsUndoFile(const std::string& path)
{
    const std::optional<struct stat> st = entryAt(path);
    if (!st || !S_ISREG(st->st_mode) || st->st_size == 0)
        return false;
    try {
        return TUndoList::GetFileDate(path) > 0;
    } catch (const std::exception&) {
        return false;
    }
}

// Removes Path when it is an empty file (a reserved undo file name nothing was saved to).
void removeReservedName(const std::string& path)
{
    if (const std::optional<struct stat> st = entryAt(path);
        st && S_ISREG(st->st_mode) && st->st_size == 0)
        ::unlink(path.c_str());
}

} // namespace

TBatchJournal::~TBatchJournal()
{
    Close();
}

void TBatchJournal::Open(const std::string& Folder, TUndoType Type, TBatchMode Mode)
{
    Close();
    fileName_.clear();
    undoFileName_.clear();
    // Made under a name the recovery does not take for a dead batch's, locked, and only then
    // given its name, so the undo window never takes the journal of a batch that is just
    // starting for a dead one.
    const std::string base = withTrailingSlash(Folder) + "batch-" + randomFileNameSuffix();
    const std::string starting = base + std::string(kStartingExtension);
    const std::string named = base + std::string(kJournalExtension);
    TFd fd(::open(starting.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_APPEND, 0600));
    if (!fd.valid())
        throw std::runtime_error(FormatResourceString("lang.undojournal_cannotcreate",
                                                      {starting, std::strerror(errno)}));
    const auto fail = [&starting](const std::string& why) {
        ::unlink(starting.c_str());
        throw std::runtime_error(
            FormatResourceString("lang.undojournal_cannotstart", {starting, why}));
    };
    // Held for the batch's life: recovery leaves a journal alone while it is held.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        fail(std::strerror(errno));
    // The undo file's name goes into the header first, then is reserved by an empty file made
    // exclusively (so two batches started in the same second never save to one name): whatever
    // point a kill stops this at, recovery finds every file it made named in the header.
    std::string reserved;
    for (int attempt = 0; attempt < 100 && reserved.empty(); ++attempt) {
        const std::string candidate = NewUndoFileName(Folder);
        std::string header = "{\"type\":\"undojournal\",\"version\":" +
                             std::to_string(kJournalVersion) + ",\"datetime\":";
        appendJsonString(header, DateTimeToText(Now()));
        header += ",\"undotype\":";
        header += Type == TUndoType::files ? "\"files\"" : "\"folders\"";
        header += ",\"batchmode\":";
        appendJsonString(header, BatchModeToText(Mode));
        header += ",\"undofile\":";
        appendJsonString(header, fileNamePart(candidate));
        header += "}\n";
        try {
            if (::ftruncate(fd.get(), 0) != 0)
                fail(std::strerror(errno));
            writeAll(fd.get(), header, starting);
        } catch (const std::exception& e) {
            fail(e.what());
        }
        const int made = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (made >= 0) {
            ::close(made);
            reserved = candidate;
        } else if (errno != EEXIST) {
            fail(std::strerror(errno));
        }
    }
    if (reserved.empty())
        fail(ResourceString("lang.undojournal_nofreename"));
    if (!TPlatformUtils::renameNoReplace(starting, named)) {
        ::unlink(reserved.c_str());
        fail(std::strerror(errno));
    }
    fd_ = fd.release();
    fileName_ = named;
    undoFileName_ = reserved;
    folder_ = Folder;
    pending_.clear();
    synced_ = false;
}

void TBatchJournal::AddIntent(const TJournalIntent& Intent)
{
    std::string& out = pending_;
    out += '{';
    appendName(out, "", ",", "oldfilename", Intent.OldFilename);
    appendName(out, ",", ",", "newfilename", Intent.NewFilename);
    out += ",\"device\":" + std::to_string(Intent.Device);
    out += ",\"inode\":" + std::to_string(Intent.Inode);
    if (Intent.BirthNs != 0)
        out += ",\"birth\":" + std::to_string(Intent.BirthNs);
    if (!Intent.Folder)
        out += ",\"size\":" + std::to_string(Intent.Size);
    out += ",\"mtime\":" + std::to_string(Intent.ModifiedNs);
    if (Intent.NewModifiedNs != 0)
        out += ",\"newmtime\":" + std::to_string(Intent.NewModifiedNs);
    if (!Intent.Handle.empty())
        appendJsonString(out += ",\"handle\":", Intent.Handle);
    if (!Intent.TempFilename.empty())
        appendName(out, ",", ",", "tempname", Intent.TempFilename);
    out += "}\n";
}

void TBatchJournal::AddMadeCopy(const std::string& Temporary, const TEntryStatus& Made)
{
    if (fd_ < 0)
        return;
    std::string line = "{";
    appendName(line, "", ",", "madecopy", Temporary);
    line += ",\"device\":" + std::to_string(Made.identity.device);
    line += ",\"inode\":" + std::to_string(Made.identity.inode);
    if (Made.birthNs != 0)
        line += ",\"birth\":" + std::to_string(Made.birthNs);
    else if (const std::string handle = TPlatformUtils::fileHandle(Temporary); !handle.empty())
        appendJsonString(line += ",\"handle\":", handle);
    line += "}\n";
    writeAll(fd_, line, fileName_);
}

void TBatchJournal::AddClaim(const std::string& Path, const TEntryStatus& Claim)
{
    if (fd_ < 0)
        return;
    std::string line = "{";
    appendName(line, "", ",", "claim", Path);
    line += ",\"device\":" + std::to_string(Claim.identity.device);
    line += ",\"inode\":" + std::to_string(Claim.identity.inode);
    if (Claim.birthNs != 0)
        line += ",\"birth\":" + std::to_string(Claim.birthNs);
    line += ",\"mtime\":" + std::to_string(Claim.modifiedNs);
    line += "}\n";
    writeAll(fd_, line, fileName_);
}

void TBatchJournal::AddCreatedFolder(const std::string& Folder)
{
    pending_ += '{';
    appendName(pending_, "", ",", "foldername", Folder);
    pending_ += "}\n";
}

void TBatchJournal::Write()
{
    if (fd_ < 0)
        throw std::runtime_error("The undo journal is not open");
    const auto failed = [this](int error) {
        return std::runtime_error(FormatResourceString("lang.undojournal_cannotwrite",
                                                       {fileName_, std::strerror(error)}));
    };
    if (const auto& seam = TPlatformUtils::testSeams().journalWriteError)
        if (const int error = seam(); error != 0)
            throw failed(error);
    writeAll(fd_, pending_, fileName_);
    pending_.clear();
    if (::fdatasync(fd_) != 0)
        throw failed(errno);
    // Once: the names of the journal and of the reserved undo file last as well.
    if (!synced_)
        if (const int error = syncFolder(folder_); error != 0)
            throw failed(error);
    synced_ = true;
}

void TBatchJournal::Finish()
{
    if (!fileName_.empty())
        ::unlink(fileName_.c_str());
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    fileName_.clear();
    undoFileName_.clear();
}

void TBatchJournal::Discard()
{
    if (!undoFileName_.empty())
        removeReservedName(undoFileName_);
    Finish();
}

void TBatchJournal::Close()
{
    if (fd_ < 0)
        return;
    ::close(fd_);
    fd_ = -1;
}

std::string TBatchJournal::TempNameFor(const std::string& Target)
{
    return withTrailingSlash(std::string(folderOf(Target))) + std::string(kTempPrefix) +
           randomFileNameSuffix();
}

bool TBatchJournal::IsTempName(std::string_view Name)
{
    return Name.size() == kTempPrefix.size() + kTempDigits && Name.starts_with(kTempPrefix) &&
           std::all_of(Name.begin() + static_cast<std::ptrdiff_t>(kTempPrefix.size()), Name.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::vector<std::string> RecoverUndoJournals(const std::string& Folder,
                                             std::vector<TUnreadableJournal>* Unreadable)
{
    std::vector<std::string> made;
    // A journal whose batch was killed while starting it holds nothing done; only its reserved
    // undo file name may need to go.
    std::vector<std::string> starting;
    FindFiles(Folder, false, starting, {"*" + std::string(kStartingExtension)}, "", false);
    for (const std::string& journal : starting) {
        const TFd fd(::open(journal.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        struct stat st = {};
        // The batch writes the header only once it holds the lock; before that, a moment after
        // the file was made, it may not hold it yet.
        if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid() ||
            (st.st_size == 0 && st.st_mtime > std::time(nullptr) - kStartingGraceSeconds) ||
            ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        try {
            TJournalLineReader reader(fd.get());
            std::string header;
            if (reader.next(header) == TJournalLineReader::TResult::line) {
                TJournalHeader read;
                if (readHeader(parseJsonText(header), journal, read).empty() &&
                    !read.undoFile.empty())
                    removeReservedName(read.undoFile);
            }
        } catch (const std::exception&) {
            // Not a journal of ours after all: it goes all the same, holding no record.
        }
        ::unlink(journal.c_str());
        // Where the file system has no no-replace rename and no hard links, the journal's name
        // is claimed by an empty file before the journal is renamed over it.
        const std::string named = journal.substr(0, journal.size() - kStartingExtension.size()) +
                                  std::string(kJournalExtension);
        if (const std::optional<struct stat> claim = entryAt(named);
            claim && S_ISREG(claim->st_mode) && claim->st_size == 0 && claim->st_uid == ::geteuid())
            ::unlink(named.c_str());
    }

    std::vector<std::string> journals;
    FindFiles(Folder, false, journals, {"*" + std::string(kJournalExtension)}, "", false);
    for (const std::string& journal : journals) {
        const auto unreadable = [&](const std::string& why) {
            if (Unreadable != nullptr)
                Unreadable->push_back({journal, why});
        };
        const TFd fd(::open(journal.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        if (!fd.valid()) {
            unreadable(errno == ELOOP ? ResourceString("lang.undojournal_link")
                                      : FormatResourceString("lang.undojournal_cannotopen",
                                                             {std::strerror(errno)}));
            continue;
        }
        struct stat st = {};
        if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
            unreadable(ResourceString("lang.undojournal_notafile"));
            continue;
        }
        if (st.st_uid != ::geteuid()) {
            unreadable(ResourceString("lang.undojournal_otheruser"));
            continue;
        }
        // A journal a batch still holds belongs to a batch that runs now.
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        try {
            TJournalRecovery recovery(fd.get(), journal, Folder);
            recovery.index();
            TJournalHeader& header = recovery.header;
            if (!header.damage.empty()) {
                if (const std::string why = inferHeader(recovery.kinds, header); !why.empty()) {
                    // Left as it is: it may still be the only record of a batch.
                    unreadable(why);
                    continue;
                }
                header.started = unixToLocalDateTime(static_cast<double>(st.st_mtime));
            }
            // The batch saved its undo file before it was stopped: the journal was as good as
            // gone.
            if (!header.undoFile.empty() && holdsUndoFile(header.undoFile)) {
                ::unlink(journal.c_str());
                continue;
            }
            recovery.decide();
            // The reserved name, unless something else took it meanwhile.
            const std::optional<struct stat> reserved = entryAt(header.undoFile);
            const std::string undoFile =
                !header.undoFile.empty() &&
                        (!reserved || (S_ISREG(reserved->st_mode) && reserved->st_size == 0))
                    ? header.undoFile
                    : NewUndoFileName(Folder);
            // Written through a temporary file as the records are made: nothing replaces the
            // name until the whole file is there.
            TUndoFileWriter writer(undoFile, header.started, header.undoType, header.batchMode);
            recovery.write(writer);
            if (writer.RecordCount() == 0 && writer.FolderCount() == 0) {
                if (!header.undoFile.empty())
                    removeReservedName(header.undoFile);
                ::unlink(journal.c_str());
                continue;
            }
            writer.Commit();
            made.push_back(undoFile);
            ::unlink(journal.c_str());
        } catch (const std::exception& error) {
            // Left as it is: it may still be the only record of a batch.
            unreadable(error.what());
        }
    }
    return made;
}

} // namespace nmw
