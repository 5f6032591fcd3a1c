#include "batch/journal/batch_journal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/date_time.h"
#include "app/path_parts.h"
#include "app/platform/file_descriptor.h"
#include "app/platform/platform_utils.h"
#include "app/platform/whole_file.h"
#include "app/resource_format.h"
#include "app/resource_strings.h"
#include "batch/journal_file.h"
#include "batch/undo/undo_list.h"
#include "batch/undo/undo_record_format.h"

namespace nmw {

void TJournalIntent::SetSource(const TEntryStatus& source)
{
    Device = source.identity.device;
    Inode = source.identity.inode;
    Lasting = true;
    Volume = source.volume;
    LastingInode = source.lastingInode;
    Detailed = true;
    Folder = source.folder;
    BirthNs = source.birthNs;
    Size = source.folder ? 0 : source.size;
    ModifiedNs = source.modifiedNs;
    Handle = source.birthNs == 0 ? TPlatformUtils::fileHandle(OldFilename) : std::string();
}

namespace {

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
        std::string header =
            "{\"type\":\"undojournal\",\"version\":" + std::to_string(kJournalVersion) +
            ",\"datetime\":";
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
    ranLines_.clear();
    size_ = 0;
    if (struct stat st = {}; ::fstat(fd_, &st) == 0)
        size_ = static_cast<std::uint64_t>(st.st_size);
    intents_ = 0;
    pendingIntents_ = 0;
    done_.clear();
}

void TBatchJournal::AddIntent(const TJournalIntent& Intent)
{
    std::string& out = pending_;
    out += '{';
    appendName(out, "", ",", "oldfilename", Intent.OldFilename);
    appendName(out, ",", ",", "newfilename", Intent.NewFilename);
    appendNumber(out, ",\"device\":", Intent.Device);
    appendNumber(out, ",\"inode\":", Intent.Inode);
    appendNumber(out, ",\"volume\":", Intent.Volume);
    appendNumber(out, ",\"ino\":", Intent.LastingInode);
    if (Intent.BirthNs != 0)
        appendNumber(out, ",\"birth\":", Intent.BirthNs);
    if (!Intent.Folder)
        appendNumber(out, ",\"size\":", Intent.Size);
    appendNumber(out, ",\"mtime\":", Intent.ModifiedNs);
    if (Intent.NewModifiedNs != 0)
        appendNumber(out, ",\"newmtime\":", Intent.NewModifiedNs);
    if (!Intent.Handle.empty())
        appendJsonString(out += ",\"handle\":", Intent.Handle);
    if (!Intent.TempFilename.empty())
        appendName(out, ",", ",", "tempname", Intent.TempFilename);
    out += "}\n";
    ++pendingIntents_;
}

void TBatchJournal::AddMadeCopy(const std::string& Temporary, const TEntryStatus& Made)
{
    if (fd_ < 0)
        return;
    const std::string line = madeCopyLine(Temporary, Made);
    writeAll(fd_, line, fileName_);
    size_ += line.size();
}

void TBatchJournal::AddClaim(const std::string& Path, const TEntryStatus& Claim)
{
    if (fd_ < 0)
        return;
    const std::string line = claimLine(Path, Claim);
    writeAll(fd_, line, fileName_);
    size_ += line.size();
}

void TBatchJournal::AddClaimIntent(const std::string& Path, bool Folder, std::int64_t BeforeNs)
{
    if (fd_ < 0)
        return;
    const std::string line = claimIntentLine(Path, Folder, BeforeNs);
    writeAll(fd_, line, fileName_);
    size_ += line.size();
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
    TRanLine ran;
    if (pendingIntents_ > 0) {
        pending_ += '{';
        appendJsonString(pending_, kRanKey);
        pending_ += ":\"";
        ran = {size_ + pending_.size(), intents_, pendingIntents_};
        pending_.append((pendingIntents_ + 3) / 4, kRanUnknown);
        pending_ += "\",\"n\":" + std::to_string(pendingIntents_) + "}\n";
    }
    writeAll(fd_, pending_, fileName_);
    size_ += pending_.size();
    pending_.clear();
    // Written, if not yet durable: none of these intents' operations runs unless this returns,
    // and what ran is noted over these bytes.
    if (ran.count > 0) {
        ranLines_.push_back(ran);
        intents_ += ran.count;
        done_.resize(intents_, false);
        pendingIntents_ = 0;
    }
    if (::fdatasync(fd_) != 0)
        throw failed(errno);
    // Once: the names of the journal and of the reserved undo file last as well.
    if (!synced_)
        if (const int error = syncFolder(folder_); error != 0)
            throw failed(error);
    synced_ = true;
}

void TBatchJournal::NoteDone(std::uint64_t Index)
{
    if (Index < done_.size())
        done_[Index] = true;
}

bool TBatchJournal::NoteWhatRan()
{
    if (fileName_.empty() || ranLines_.empty())
        return false;
    // The journal is written in append mode, where a write goes to the end whatever its offset.
    const TFd fd(::open(fileName_.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.valid())
        return false;
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const TRanLine& ran : ranLines_) {
        // Intent First + i is bit i % 4 of digit i / 4.
        hex.assign((ran.count + 3) / 4, '\0');
        for (std::uint64_t i = 0; i < ran.count; ++i)
            if (done_[ran.first + i])
                hex[i / 4] = static_cast<char>(hex[i / 4] | (1 << (i % 4)));
        for (char& digit : hex)
            digit = kDigits[static_cast<unsigned char>(digit)];
        if (::pwrite(fd.get(), hex.data(), hex.size(), static_cast<off_t>(ran.hexAt)) !=
            static_cast<ssize_t>(hex.size()))
            return false;
    }
    return ::fdatasync(fd.get()) == 0;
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

} // namespace nmw
