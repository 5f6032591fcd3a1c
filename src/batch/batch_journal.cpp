#include "batch/batch_journal.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>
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
// The steps file systems keep times in (100 ns, 1 us, 1 ms, 10 ms, 1 s, 2 s): a time the batch
// set is kept as its value cut down to one of them.
constexpr std::int64_t kTimeSteps[] = {100,        1'000,         1'000'000,
                                       10'000'000, 1'000'000'000, 2'000'000'000};

void writeAll(int fd, std::string_view bytes, const std::string& fileName)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw std::runtime_error("Cannot write the undo journal \"" + fileName +
                                     "\": " + std::strerror(n < 0 ? errno : EIO));
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void syncFolder(const std::string& folder)
{
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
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

// Whether Kept is the time Set as a file system keeps it: exactly, or cut down to one of the
// steps file systems keep times in. Kept was read from the file system, Set is what the batch
// asked for.
bool keptAs(std::int64_t kept, std::int64_t set)
{
    if (kept == set)
        return true;
    return std::any_of(std::begin(kTimeSteps), std::end(kTimeSteps), [&](std::int64_t step) {
        const std::int64_t below = ((set % step) + step) % step;
        return kept == set - below;
    });
}

// Whether the entry is provably the intent's source itself, not one made later and given its
// freed inode: its birth time where the file system keeps one, else its file handle (a rename
// keeps it, an entry made later in the freed inode has another generation), else a file's size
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
    if (!intent.Handle.empty())
        return TPlatformUtils::fileHandle(seen->path) == intent.Handle;
    const std::int64_t modified = modifiedNsOf(seen->st);
    if (intent.Folder)
        return modified == intent.ModifiedNs;
    if (static_cast<std::int64_t>(seen->st.st_size) != intent.Size)
        return false;
    return modified == intent.ModifiedNs ||
           (intent.NewModifiedNs != 0 && keptAs(modified, intent.NewModifiedNs));
}

// The intents of a journal by their source's device and inode.
using TIntentsByIdentity =
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::vector<const TJournalIntent*>>;

// A folder the file system can prove by neither birth time nor handle, whose time is no longer the
// one journaled (the batch's own renames inside it change it): it is the intent's source when it
// has the source's device and inode and holds an entry that is provably the source of another
// intent of the same batch. A folder made later in the freed inode could hold such an entry only
// if someone moved the batch's own item into it, under the batch's target name.
bool holdsTheBatchsOwnItem(const std::optional<TSeen>& seen, const TJournalIntent& intent,
                           const TIntentsByIdentity& intents)
{
    if (!seen || !intent.Detailed || !intent.Folder || intent.BirthNs != 0 ||
        !intent.Handle.empty() || !hasSourceInode(seen, intent) || !S_ISDIR(seen->st.st_mode))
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
        if (!inside)
            continue;
        const auto found = intents.find({inside->st.st_dev, inside->st.st_ino});
        if (found == intents.end())
            continue;
        holds = std::any_of(found->second.begin(), found->second.end(),
                            [&](const TJournalIntent* other) {
                                return other != &intent && isProvenSource(inside, *other);
                            });
        if (holds)
            break;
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
           (made.birthNs != 0 || made.handle.empty() ||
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

// One line of a journal after its header.
struct TJournalLine
{
    std::optional<TJournalIntent> intent;
    // A record of an older journal, or an intent that must not be acted on.
    std::optional<TUndoItem> record;
    std::optional<std::string> folder;
};

// An empty entry made to claim a target name, as journaled just before the rename over it.
struct TClaim
{
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t birthNs = 0;
    std::int64_t modifiedNs = 0;
};

struct TJournalContent
{
    // The copies made, by their temporary name.
    std::unordered_map<std::string, TMadeCopy> madeCopies;
    // The claims made, by the name they claimed.
    std::unordered_map<std::string, TClaim> claims;
    TUndoType undoType = TUndoType::files;
    TBatchMode batchMode = TBatchMode::rename;
    TDateTime started = 0;
    int version = 1;
    // The undo file the batch reserved; "" for older journals.
    std::string undoFile;
    std::vector<TJournalLine> lines;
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
            atEnd_ = n == 0;
        }
    }

private:
    int fd_;
    std::string buffer_;
    std::size_t start_ = 0;
    std::size_t scanned_ = 0;
    bool atEnd_ = false;
};

// Why a journal whose first line is damaged cannot be recovered, or "" when its intents tell
// what the header would have: the kind of batch (a copy's intents all have a temporary name, a
// rename's or move's mostly none: where every one has one, the batch may have been either, and
// the two are decided differently) and whether it renamed files or folders.
std::string inferHeader(TJournalContent& content)
{
    bool any = false;
    bool allTemporary = true;
    bool allFolders = true;
    bool otherFolder = false;
    for (const TJournalLine& line : content.lines) {
        if (!line.intent)
            continue;
        any = true;
        allTemporary = allTemporary && !line.intent->TempFilename.empty();
        allFolders = allFolders && line.intent->Folder;
        otherFolder =
            otherFolder || folderOf(line.intent->OldFilename) != folderOf(line.intent->NewFilename);
    }
    if (!any)
        return ResourceString("lang.undojournal_noops");
    if (allTemporary)
        return ResourceString("lang.undojournal_maybecopies");
    content.batchMode = otherFolder ? TBatchMode::move : TBatchMode::rename;
    content.undoType = allFolders ? TUndoType::folders : TUndoType::files;
    return {};
}

// Takes the header's details into Content; why it cannot, or "".
std::string readHeader(const nlohmann::ordered_json& value, const std::string& fileName,
                       TJournalContent& content)
{
    if (!value.is_object() || value.value("type", std::string()) != "undojournal")
        return ResourceString("lang.undojournal_notjournal");
    const std::string undoType = value.value("undotype", std::string());
    if (undoType != "files" && undoType != "folders")
        return FormatResourceString("lang.undojournal_undotype", {undoType});
    content.undoType = undoType == "files" ? TUndoType::files : TUndoType::folders;
    content.batchMode = BatchModeFromText(value.value("batchmode", std::string("Rename")));
    content.version = value.value("version", 1);
    try {
        content.started = TextToDateTime(value.value("datetime", std::string()));
    } catch (const std::exception&) {
        content.started = 0;
    }
    // Only a plain name in the journal's own folder.
    const std::string undoFile = value.value("undofile", std::string());
    if (!undoFile.empty() && undoFile.find('/') == std::string::npos && undoFile.ends_with(".json"))
        content.undoFile = withTrailingSlash(std::string(folderOf(fileName))) + undoFile;
    return {};
}

// The journal's lines up to the first one that is not whole (the one being written when the
// batch was killed). A whole line that cannot be read fails alone. A first line that cannot be
// read leaves the header's details to inferHeader: the lines are read as the current version
// writes them, and HeaderDamage tells why the header was not read. Throws std::runtime_error for
// a file that is not a journal or cannot be read.
TJournalContent readJournal(int fd, const std::string& fileName, std::string* headerDamage)
{
    TJournalContent content;
    TJournalLineReader reader(fd);
    std::string line;
    bool header = true;
    for (;;) {
        const TJournalLineReader::TResult result = reader.next(line);
        if (result == TJournalLineReader::TResult::end)
            break;
        const auto damagedHeader = [&](const std::string& why) {
            if (headerDamage == nullptr)
                throw std::runtime_error(why);
            *headerDamage = why;
            content.version = kJournalVersion;
            header = false;
            nlohmann::ordered_json kept = nlohmann::ordered_json::object();
            if (result == TJournalLineReader::TResult::line)
                kept["line"] = line;
            content.lines.push_back(refusedLine(std::move(kept), why));
        };
        if (result == TJournalLineReader::TResult::tooLong) {
            if (header) {
                damagedHeader(FormatResourceString("lang.undojournal_damagedheader",
                                                   {ResourceString("lang.undojournal_toolong")}));
                continue;
            }
            nlohmann::ordered_json kept = nlohmann::ordered_json::object();
            content.lines.push_back(
                refusedLine(std::move(kept),
                            FormatResourceString("lang.undojournal_damagedline",
                                                 {ResourceString("lang.undojournal_toolong")})));
            continue;
        }
        nlohmann::ordered_json value;
        try {
            value = parseJsonText(line);
        } catch (const std::exception& error) {
            if (header) {
                damagedHeader(
                    FormatResourceString("lang.undojournal_damagedheader", {error.what()}));
                continue;
            }
            content.lines.push_back(damagedLine(line, error));
            continue;
        }
        if (header) {
            std::string why;
            try {
                why = readHeader(value, fileName, content);
            } catch (const std::exception& error) {
                why = error.what();
            }
            if (!why.empty())
                damagedHeader(FormatResourceString("lang.undojournal_damagedheader", {why}));
            header = false;
            continue;
        }
        if (value.is_object() && value.contains("madecopy") && !value.contains("oldfilename")) {
            // Unreadable, it proves nothing: the copy then stays where it is.
            try {
                TMadeCopy made;
                made.device = numberMember(value, "device");
                made.inode = numberMember(value, "inode");
                made.birthNs = signedMember(value, "birth", 0);
                made.handle = handleMember(value);
                if (std::string temporary = nameMember(value, "madecopy"); !temporary.empty())
                    content.madeCopies[std::move(temporary)] = made;
            } catch (const TUndoRecordRefused&) {
            }
            continue;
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
                    content.claims[std::move(path)] = claim;
            } catch (const TUndoRecordRefused&) {
            }
            continue;
        }
        TJournalLine& entry = content.lines.emplace_back();
        if (value.is_object() && value.contains("foldername") && !value.contains("oldfilename")) {
            entry.folder = createdFolderFrom(value);
            continue;
        }
        if (content.version < kIntentsVersion) {
            entry.record = recordFrom(value);
            continue;
        }
        try {
            entry.intent = intentFrom(value, content.version);
        } catch (const TUndoRecordRefused& refused) {
            if (!value.is_object()) {
                nlohmann::ordered_json kept = nlohmann::ordered_json::object();
                kept["line"] = std::move(value);
                value = std::move(kept);
            }
            entry = refusedLine(std::move(value), refused.what());
        }
    }
    if (header)
        throw std::runtime_error(ResourceString("lang.undojournal_empty"));
    return content;
}

// Where Path is now, after the folder renames of later operations (Moves, in the order they
// were done) carried it along.
std::string carried(std::string path, const std::vector<std::pair<std::string, std::string>>& moves)
{
    for (const auto& [from, to] : moves)
        if (path.size() > from.size() && path.starts_with(from) && path[from.size()] == '/')
            path = to + path.substr(from.size());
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

// Decides every intent by what is on disk (see the header) and gives the records of those done
// or unknown, in the order of the journal.
TUndoList decide(const TJournalContent& content)
{
    TUndoList list;
    list.UndoType = content.undoType;
    list.BatchMode = content.batchMode;
    const bool copy = content.batchMode == TBatchMode::copy;
    std::vector<std::optional<TUndoItem>> decided(content.lines.size());
    // Folders renamed by operations after the one decided, in the order they were done.
    std::vector<std::pair<std::string, std::string>> laterMoves;
    TIntentsByIdentity intents;
    for (const TJournalLine& line : content.lines)
        if (line.intent && line.intent->Detailed)
            intents[{line.intent->Device, line.intent->Inode}].push_back(&*line.intent);
    const auto proven = [&intents](const std::optional<TSeen>& seen, const TJournalIntent& intent) {
        return isProvenSource(seen, intent) || holdsTheBatchsOwnItem(seen, intent, intents);
    };
    for (std::size_t i = content.lines.size(); i-- > 0;) {
        const TJournalLine& line = content.lines[i];
        if (line.record) {
            decided[i] = line.record;
            continue;
        }
        if (!line.intent)
            continue;
        const TJournalIntent& intent = *line.intent;
        const std::string oldNow = carried(intent.OldFilename, laterMoves);
        const std::string newNow = carried(intent.NewFilename, laterMoves);
        const std::optional<TSeen> source = seenAt(oldNow);
        const std::optional<TSeen> target = seenAt(newNow);
        const auto made = content.madeCopies.find(intent.TempFilename);
        const bool madeCopy = made != content.madeCopies.end() && isMadeCopy(target, made->second);
        // The temporary name of a copy that never got its name, and only that: read as one of
        // the batch's pattern beside its target.
        if (!intent.TempFilename.empty()) {
            const std::string tempNow = carried(intent.TempFilename, laterMoves);
            if (entryAt(tempNow)) {
                removeTemporary(tempNow);
                if (copy)
                    continue; // so nothing the batch made has the target's name
            }
        }
        if (copy) {
            if (!target)
                continue; // not made, or removed since
            // The batch's copy is the very file it made, holding its source's bytes; a journal
            // from before copies were journaled can tell by the bytes alone.
            const bool batchs =
                (madeCopy || (content.version < kJournalVersion && S_ISREG(target->st.st_mode) &&
                              !hasSourceInode(target, intent))) &&
                sameBytes(oldNow, newNow);
            decided[i] = batchs ? TUndoItem(intent.OldFilename, intent.NewFilename)
                                : notTheBatchs(intent, intent.NewFilename);
            if (batchs)
                decided[i]->Identity = TUndoIdentity::Of(newNow);
            continue;
        }
        const bool sourceThere = hasSourceInode(source, intent);
        // A file moved to another file system is copied under its temporary name, named, and
        // only then is its source removed.
        if (!intent.TempFilename.empty() && target && S_ISREG(target->st.st_mode)) {
            if (madeCopy && !sourceThere) {
                decided[i] = TUndoItem(intent.OldFilename, intent.NewFilename);
                decided[i]->Identity = TUndoIdentity::Of(newNow);
                continue;
            }
            if (madeCopy && sameBytes(oldNow, newNow)) {
                // The whole copy has its name, but the source was not removed yet: the move did
                // not happen, and the batch's copy goes.
                ::unlink(newNow.c_str());
                continue;
            }
            if (sourceThere) {
                // Something else there while the source stays: never touched, but shown.
                decided[i] = notTheBatchs(intent, intent.NewFilename);
                continue;
            }
        }
        std::string at = intent.NewFilename;
        bool done = false;
        if (sourceThere) {
            // On a file system that ignores case the old name finds the item either way: the
            // folder's listing tells which name it has.
            done = isCaseOnlyChange(oldNow, newNow) && proven(target, intent) &&
                   folderListsName(newNow) && !folderListsName(oldNow);
            if (!done)
                continue;
        } else if (proven(target, intent)) {
            done = true;
        } else if (const std::string parked = parkedEntryOf(oldNow, intent); !parked.empty()) {
            // Killed half way through a case-only rename: undo takes it back from where it is.
            at = withTrailingSlash(std::string(folderOf(intent.OldFilename))) +
                 std::string(fileNamePart(parked));
            decided[i] = TUndoItem(intent.OldFilename, at);
            decided[i]->Identity = TUndoIdentity::Of(parked);
            continue;
        }
        if (!done) {
            // Neither here nor provably there: listed so that the undo window reports it, and
            // never acted on, whatever is at its target.
            decided[i] = notTheBatchs(intent, at);
            continue;
        }
        decided[i] = TUndoItem(intent.OldFilename, at);
        decided[i]->Identity = TUndoIdentity::Of(newNow);
        if (S_ISDIR(target->st.st_mode))
            laterMoves.insert(laterMoves.begin(), {intent.OldFilename, intent.NewFilename});
    }
    for (std::size_t i = 0; i < content.lines.size(); ++i) {
        if (decided[i]) {
            list.UndoItems.push_back(std::move(*decided[i]));
            continue;
        }
        const std::optional<std::string>& folder = content.lines[i].folder;
        if (!folder)
            continue;
        // A folder the batch was about to create: kept when it is there (undo removes it only
        // while it is empty).
        if (const std::optional<struct stat> st = entryAt(*folder); st && S_ISDIR(st->st_mode))
            list.CreatedFolders.push_back(*folder);
    }
    return list;
}

// Removes the claims a kill left behind: only at an intent's target (or, for a case-only rename,
// under the batch's temporary pattern in the item's folder, where it parks the item), and only
// the very entry journaled, still empty and ours. The batch stopped right after a claim it left,
// so no later operation of it moved the claim's folder.
void removeLeftClaims(const TJournalContent& content)
{
    if (content.claims.empty())
        return;
    std::unordered_set<std::string> targets;
    std::unordered_set<std::string> parkingFolders;
    for (const TJournalLine& line : content.lines) {
        if (!line.intent)
            continue;
        targets.insert(line.intent->NewFilename);
        if (isCaseOnlyChange(line.intent->OldFilename, line.intent->NewFilename))
            parkingFolders.emplace(folderOf(line.intent->OldFilename));
    }
    for (const auto& [path, claim] : content.claims) {
        if (!targets.contains(path) && !(TBatchJournal::IsTempName(fileNamePart(path)) &&
                                         parkingFolders.contains(std::string(folderOf(path)))))
            continue;
        const std::optional<TSeen> seen = seenAt(path);
        if (!seen || static_cast<std::uint64_t>(seen->st.st_dev) != claim.device ||
            static_cast<std::uint64_t>(seen->st.st_ino) != claim.inode ||
            seen->st.st_uid != ::geteuid() || modifiedNsOf(seen->st) != claim.modifiedNs ||
            (claim.birthNs != 0 && seen->birthNs != claim.birthNs))
            continue;
        if (S_ISREG(seen->st.st_mode) && seen->st.st_size == 0)
            ::unlink(path.c_str());
        else if (S_ISDIR(seen->st.st_mode))
            ::rmdir(path.c_str()); // only while empty
    }
}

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
        throw std::runtime_error("Cannot create the undo journal \"" + starting +
                                 "\": " + std::strerror(errno));
    const auto fail = [&starting](const std::string& why) {
        ::unlink(starting.c_str());
        throw std::runtime_error("Cannot start the undo journal \"" + starting + "\": " + why);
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
        fail("no free name for the undo file");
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
    writeAll(fd_, pending_, fileName_);
    pending_.clear();
    if (::fdatasync(fd_) != 0)
        throw std::runtime_error("Cannot write the undo journal \"" + fileName_ +
                                 "\": " + std::strerror(errno));
    // Once: the names of the journal and of the reserved undo file last as well.
    if (!synced_)
        syncFolder(folder_);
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
                TJournalContent content;
                if (readHeader(parseJsonText(header), journal, content).empty() &&
                    !content.undoFile.empty())
                    removeReservedName(content.undoFile);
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
            std::string headerDamage;
            TJournalContent content = readJournal(fd.get(), journal, &headerDamage);
            if (!headerDamage.empty()) {
                if (const std::string why = inferHeader(content); !why.empty()) {
                    // Left as it is: it may still be the only record of a batch.
                    unreadable(why);
                    continue;
                }
                content.started = unixToLocalDateTime(static_cast<double>(st.st_mtime));
            }
            // The batch saved its undo file before it was stopped: the journal was as good as
            // gone.
            if (!content.undoFile.empty() && holdsUndoFile(content.undoFile)) {
                ::unlink(journal.c_str());
                continue;
            }
            removeLeftClaims(content);
            TUndoList list = decide(content);
            if (list.Count() == 0 && list.CreatedFolders.empty()) {
                if (!content.undoFile.empty())
                    removeReservedName(content.undoFile);
                ::unlink(journal.c_str());
                continue;
            }
            // The reserved name, unless something else took it meanwhile.
            const std::optional<struct stat> reserved = entryAt(content.undoFile);
            const std::string undoFile =
                !content.undoFile.empty() &&
                        (!reserved || (S_ISREG(reserved->st_mode) && reserved->st_size == 0))
                    ? content.undoFile
                    : NewUndoFileName(Folder);
            list.Save(undoFile, content.started);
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
