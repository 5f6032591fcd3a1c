#include "batch/batch_journal.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <utility>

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
#include "batch/folder_entries.h"
#include "batch/undo_record_format.h"

namespace nmw {

namespace {

constexpr std::string_view kJournalExtension = ".undojournal";
constexpr std::string_view kStartingExtension = ".starting";
// Journals of this version hold intents, written ahead of their operations; older ones (no
// "version") hold the records of operations done.
constexpr int kJournalVersion = 2;
// A journal still being started is left alone for this long: its batch may not hold it yet.
constexpr std::time_t kStartingGraceSeconds = 60;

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

bool isIntentsSource(const std::optional<struct stat>& st, const TJournalIntent& intent)
{
    return st && static_cast<std::uint64_t>(st->st_dev) == intent.Device &&
           static_cast<std::uint64_t>(st->st_ino) == intent.Inode;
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
        if (!std::string_view(entry->d_name).starts_with(".nmw-"))
            continue;
        const std::string candidate = withTrailingSlash(folder) + entry->d_name;
        if (isIntentsSource(entryAt(candidate), intent)) {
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
        throw TUndoRecordRefused("its identity is not a whole number");
    return found->get<std::uint64_t>();
}

// One line of a journal after its header.
struct TJournalLine
{
    std::optional<TJournalIntent> intent;
    // A record of an older journal, or an intent that must not be acted on.
    std::optional<TUndoItem> record;
    std::optional<std::string> folder;
};

struct TJournalContent
{
    TUndoType undoType = TUndoType::files;
    TBatchMode batchMode = TBatchMode::rename;
    TDateTime started = 0;
    int version = 1;
    // The undo file the batch reserved; "" for older journals.
    std::string undoFile;
    std::vector<TJournalLine> lines;
};

// The journal's lines, read up to the first line that is not whole (the one being written when
// the batch was killed). Throws for a file that is not a journal.
TJournalContent readJournal(const std::string& bytes, const std::string& fileName)
{
    TJournalContent content;
    std::string_view rest(bytes);
    bool header = true;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        if (end == std::string_view::npos)
            break; // cut off
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        nlohmann::ordered_json value;
        try {
            value = parseJsonText(line);
        } catch (const std::exception&) {
            break;
        }
        if (header) {
            if (!value.is_object() || value.value("type", std::string()) != "undojournal")
                throw std::runtime_error("Not an undo journal: " + fileName);
            const std::string undoType = value.value("undotype", std::string());
            if (undoType != "files" && undoType != "folders")
                throw std::runtime_error("Unkown undotype: " + undoType);
            content.undoType = undoType == "files" ? TUndoType::files : TUndoType::folders;
            content.batchMode = BatchModeFromText(value.value("batchmode", std::string("Rename")));
            content.version = value.value("version", 1);
            try {
                content.started = TextToDateTime(value.value("datetime", std::string()));
            } catch (const std::invalid_argument&) {
                content.started = 0;
            }
            // Only a plain name in the journal's own folder.
            const std::string undoFile = value.value("undofile", std::string());
            if (!undoFile.empty() && undoFile.find('/') == std::string::npos &&
                undoFile.ends_with(".json"))
                content.undoFile = withTrailingSlash(std::string(folderOf(fileName))) + undoFile;
            header = false;
            continue;
        }
        TJournalLine& entry = content.lines.emplace_back();
        if (value.is_object() && value.contains("foldername") && !value.contains("oldfilename")) {
            entry.folder = createdFolderFrom(value);
            continue;
        }
        if (content.version < kJournalVersion) {
            entry.record = recordFrom(value);
            continue;
        }
        try {
            if (!value.is_object())
                throw TUndoRecordRefused("it is not an object");
            TJournalIntent intent;
            intent.OldFilename = nameMember(value, "oldfilename");
            intent.NewFilename = nameMember(value, "newfilename");
            if (intent.OldFilename.empty() || intent.NewFilename.empty())
                throw TUndoRecordRefused("a name is blank");
            intent.Device = numberMember(value, "device");
            intent.Inode = numberMember(value, "inode");
            intent.TempFilename = nameMember(value, "tempname");
            if (!intent.TempFilename.empty() &&
                folderOf(intent.TempFilename) != folderOf(intent.NewFilename))
                throw TUndoRecordRefused("its temporary name is not beside its target");
            entry.intent = std::move(intent);
        } catch (const TUndoRecordRefused&) {
            entry.record = recordFrom(value); // refused again, with its reason
            if (entry.record->Refusal.empty()) // a sound record but no sound intent
                entry.record = TUndoItem::Refused(entry.record->OldFilename,
                                                  entry.record->NewFilename,
                                                  "its identity is not a whole number",
                                                  value.dump(-1, ' ', false,
                                                             nlohmann::ordered_json::
                                                                 error_handler_t::replace));
        }
    }
    if (header)
        throw std::runtime_error("Not an undo journal: " + fileName);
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
        const std::optional<struct stat> source = entryAt(oldNow);
        const std::optional<struct stat> target = entryAt(newNow);
        if (copy) {
            if (!intent.TempFilename.empty()) {
                const std::string tempNow = carried(intent.TempFilename, laterMoves);
                if (const std::optional<struct stat> temp = entryAt(tempNow);
                    temp && S_ISREG(temp->st_mode)) {
                    ::unlink(tempNow.c_str()); // the copy never got its name
                    continue;
                }
            }
            // The copy keeps the source's size; anything else there is not the batch's.
            if (target && S_ISREG(target->st_mode) && !isIntentsSource(target, intent) &&
                (!source || source->st_size == target->st_size))
                decided[i] = TUndoItem(intent.OldFilename, intent.NewFilename);
            if (decided[i])
                decided[i]->Identity = TUndoIdentity::Of(newNow);
            continue;
        }
        bool done = false;
        std::string at = intent.NewFilename;
        // A file moved to another file system is copied under its temporary name, named, and
        // only then is its source removed.
        const bool byCopy = !intent.TempFilename.empty();
        if (byCopy) {
            const std::string tempNow = carried(intent.TempFilename, laterMoves);
            if (const std::optional<struct stat> temp = entryAt(tempNow);
                temp && S_ISREG(temp->st_mode))
                ::unlink(tempNow.c_str()); // the copy never got its name
        }
        if (byCopy && !source && target && S_ISREG(target->st_mode)) {
            decided[i] = TUndoItem(intent.OldFilename, intent.NewFilename);
            decided[i]->Identity = TUndoIdentity::Of(newNow);
            continue;
        }
        if (byCopy && isIntentsSource(source, intent) && target && S_ISREG(target->st_mode) &&
            !isIntentsSource(target, intent) && target->st_size == source->st_size &&
            target->st_mtim.tv_sec == source->st_mtim.tv_sec &&
            target->st_mtim.tv_nsec == source->st_mtim.tv_nsec) {
            // The whole copy has its name, but the source was not removed yet: the move did not
            // happen, and the copy (its size and time those of the source to the nanosecond)
            // goes.
            ::unlink(newNow.c_str());
            continue;
        }
        if (isIntentsSource(source, intent)) {
            // On a file system that ignores case the old name finds the item either way: the
            // folder's listing tells which name it has.
            done = isCaseOnlyChange(oldNow, newNow) && isIntentsSource(target, intent) &&
                   folderListsName(newNow) && !folderListsName(oldNow);
            if (!done)
                continue;
        } else if (isIntentsSource(target, intent)) {
            done = true;
        } else if (const std::string parked = parkedEntryOf(oldNow, intent); !parked.empty()) {
            // Killed half way through a case-only rename: undo takes it back from where it is.
            at = withTrailingSlash(std::string(folderOf(intent.OldFilename))) +
                 std::string(fileNamePart(parked));
            decided[i] = TUndoItem(intent.OldFilename, at);
            decided[i]->Identity = TUndoIdentity::Of(parked);
            continue;
        }
        decided[i] = TUndoItem(intent.OldFilename, at);
        if (done) {
            decided[i]->Identity = TUndoIdentity::Of(newNow);
            if (target && S_ISDIR(target->st_mode))
                laterMoves.insert(laterMoves.begin(), {intent.OldFilename, intent.NewFilename});
        } else {
            // Neither here nor there: listed so that the undo window reports it, with an
            // identity nothing matches, so that undo never moves whatever appears there.
            TUndoIdentity none;
            none.Device = intent.Device;
            none.Inode = intent.Inode;
            none.Size = -1;
            decided[i]->Identity = none;
        }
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
    if (!Intent.TempFilename.empty())
        appendName(out, ",", ",", "tempname", Intent.TempFilename);
    out += "}\n";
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
    return withTrailingSlash(std::string(folderOf(Target))) + ".nmw-" + randomFileNameSuffix();
}

std::vector<std::string> RecoverUndoJournals(const std::string& Folder)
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
            st.st_uid != ::geteuid() || st.st_size > kMaxUndoFileBytes ||
            (st.st_size == 0 && st.st_mtime > std::time(nullptr) - kStartingGraceSeconds) ||
            ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        try {
            if (const std::optional<std::string> bytes =
                    readWholeFileAtMost(journal, kMaxUndoFileBytes);
                bytes && !bytes->empty()) {
                const TJournalContent content = readJournal(*bytes, journal);
                if (!content.undoFile.empty())
                    removeReservedName(content.undoFile);
            }
        } catch (const std::exception&) {
            // Not a journal of ours after all: it goes all the same, holding no record.
        }
        ::unlink(journal.c_str());
    }

    std::vector<std::string> journals;
    FindFiles(Folder, false, journals, {"*" + std::string(kJournalExtension)}, "", false);
    for (const std::string& journal : journals) {
        const TFd fd(::open(journal.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        if (!fd.valid())
            continue;
        struct stat st = {};
        // A journal a batch still holds belongs to a batch that runs now.
        if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
            st.st_size > kMaxUndoFileBytes || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        try {
            const std::optional<std::string> bytes = readWholeFileAtMost(journal, kMaxUndoFileBytes);
            if (!bytes)
                continue;
            const TJournalContent content = readJournal(*bytes, journal);
            // The batch saved its undo file before it was stopped: the journal was as good as
            // gone.
            if (!content.undoFile.empty() && holdsUndoFile(content.undoFile)) {
                ::unlink(journal.c_str());
                continue;
            }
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
        } catch (const std::exception&) {
            // A damaged journal is left as it is: it may still be the only record of a batch.
        }
    }
    return made;
}

} // namespace nmw
