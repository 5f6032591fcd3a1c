#include "batch/recovery/undo_claims.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/path_parts.h"
#include "app/resource_format.h"
#include "batch/folder_entries.h"
#include "batch/journal_file.h"
#include "batch/recovery/journal_line_reader.h"
#include "batch/recovery/source_proof.h"
#include "batch/undo/undo_record_format.h"

namespace nmw {

namespace {

// The notes of one undo hold the claims of the move under way alone (see TUndoClaims::Note):
// anything larger is no such note and is not read.
constexpr off_t kMaxNotesBytes = 1024 * 1024;

bool isEmptyFolder(const std::string& path)
{
    const auto isEntry = [](std::string_view name) { return name != "." && name != ".."; };
    return folderListsAny(path, isEntry) == false;
}

// Whether the entry is the claim noted, as it was left: the very entry (by what tells it across
// mounts where the note holds it, and on a file system that keeps no inode an entry of the
// claim's time) and ours.
bool isAsNoted(const TSeen& seen, const TClaim& claim)
{
    return hasNotedIdentity(seen, claim) && seen.st.st_uid == ::geteuid() &&
           modifiedNsOf(seen.st) == claim.modifiedNs &&
           (claim.birthNs == 0 || seen.birthNs == claim.birthNs);
}

} // namespace

// The entry at Path when it is the claim noted under Noted (Path itself, or another spelling of
// it), or one that fits its intent where a kill came before the claim's own note; either still
// empty.
std::optional<TSeen> TLeftClaims::leftAt(const std::string& Path, const std::string& Noted) const
{
    std::optional<TSeen> seen = seenAt(Path);
    if (!seen)
        return std::nullopt;
    const auto claim = claims_.find(Noted);
    const auto intent = intents_.find(Noted);
    if ((claim == claims_.end() || !isAsNoted(*seen, claim->second)) &&
        (intent == intents_.end() || !fitsClaimIntent(Path, *seen, intent->second)))
        return std::nullopt;
    if (S_ISREG(seen->st.st_mode) ? seen->st.st_size == 0
                                  : S_ISDIR(seen->st.st_mode) && isEmptyFolder(Path))
        return seen;
    return std::nullopt;
}

void TLeftClaims::readFrom(int Fd, TLeftClaims& Into)
{
    struct stat st = {};
    if (::fstat(Fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxNotesBytes)
        return;
    std::string text(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n =
            ::pread(Fd, text.data() + got, text.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    // Only whole lines: the last one may have been cut short by the kill.
    std::string_view rest(text);
    for (std::size_t end; (end = rest.find('\n')) != std::string_view::npos;
         rest.remove_prefix(end + 1)) {
        TJournalLine line = lineFrom(TJournalLineReader::TResult::line,
                                     std::string(rest.substr(0, end)), kJournalVersion);
        if (line.claim)
            Into.claims_.insert_or_assign(std::move(line.claim->first), line.claim->second);
        else if (line.claimIntent)
            Into.intents_.insert_or_assign(std::move(line.claimIntent->first),
                                           line.claimIntent->second);
        else if (line.madeCopy)
            Into.copies_.insert_or_assign(std::move(line.madeCopy->first), line.madeCopy->second);
    }
}

std::shared_ptr<const TLeftClaims> TLeftClaims::Read(const std::string& UndoFile)
{
    if (UndoFile.empty())
        return nullptr;
    const TFd fd(::open(TUndoClaims::NotesFileOf(UndoFile).c_str(),
                        O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    // A live undo of the file holds its notes: its claims are its own.
    if (!fd.valid() || ::flock(fd.get(), LOCK_SH | LOCK_NB) != 0)
        return nullptr;
    auto left = std::make_shared<TLeftClaims>();
    readFrom(fd.get(), *left);
    if (left->claims_.empty() && left->intents_.empty() && left->copies_.empty())
        return nullptr;
    return left;
}

bool TLeftClaims::Holds(const std::string& Path) const
{
    if (claims_.contains(Path) || intents_.contains(Path))
        return leftAt(Path, Path).has_value();
    // On a file system that ignores case, another spelling of a claimed name finds the claim.
    for (const auto& [path, claim] : claims_)
        if (isCaseOnlyChange(path, Path) && leftAt(Path, path))
            return true;
    for (const auto& [path, intent] : intents_)
        if (isCaseOnlyChange(path, Path) && leftAt(Path, path))
            return true;
    return false;
}

bool TLeftClaims::HoldsCopy(const std::string& OldPath, const std::string& NewPath) const
{
    const std::optional<TSeen> seen = seenAt(OldPath);
    if (!seen || !S_ISREG(seen->st.st_mode))
        return false;
    const std::optional<TSeen> item = seenAt(NewPath);
    const std::optional<std::int64_t> itemModified =
        item && S_ISREG(item->st.st_mode) ? std::optional(modifiedNsOf(item->st)) : std::nullopt;
    for (const auto& [temporary, made] : copies_)
        if (folderOf(temporary) == folderOf(OldPath) && isMadeCopy(seen, made, itemModified))
            return sameBytes(NewPath, OldPath);
    return false;
}

std::string TUndoClaims::NotesFileOf(const std::string& UndoFile)
{
    return UndoFile + ".undoclaims";
}

TUndoClaims::TUndoClaims(std::string UndoFile)
{
    if (UndoFile.empty())
        return;
    notes_ = NotesFileOf(UndoFile);
    fd_.reset(::open(notes_.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd_.valid())
        return; // made with the first claim
    if (::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) {
        fd_.reset();
        held_ = true;
        return;
    }
    TLeftClaims::readFrom(fd_.get(), left_);
    const auto removeLeft = [this](const std::string& path) {
        if (const std::optional<TSeen> seen = left_.leftAt(path, path))
            S_ISDIR(seen->st.st_mode) ? ::rmdir(path.c_str()) : ::unlink(path.c_str());
    };
    for (const auto& [path, claim] : left_.claims_)
        removeLeft(path);
    for (const auto& [path, intent] : left_.intents_)
        removeLeft(path);
    left_.claims_.clear();
    left_.intents_.clear();
    // A copy that never got its name goes; one that did is settled by its record's revert.
    // A temporary name is the undo's own pattern, and only a regular file of ours goes.
    for (const auto& [temporary, made] : left_.copies_)
        if (isTempName(fileNamePart(temporary)))
            removeTemporary(temporary);
    // Taken away (or no longer what was noted, and then never touched): forgotten.
    if (::ftruncate(fd_.get(), 0) != 0) {
        // Kept as they are for the next undo; this one notes nothing.
        fd_.reset();
        held_ = true;
    }
}

TUndoClaims::~TUndoClaims()
{
    if (fd_.valid())
        ::unlink(notes_.c_str());
}

TClaimNote TUndoClaims::Note()
{
    if (notes_.empty() || held_)
        return {};
    return TClaimNote([this](const std::string& Path,
                             const TEntryStatus& Claim) { note(claimLine(Path, Claim)); },
                      [this](const std::string& Path, bool Folder, std::int64_t BeforeNs) {
                          note(claimIntentLine(Path, Folder, BeforeNs));
                      });
}

std::function<void(const TEntryStatus&)> TUndoClaims::NoteCopy(const std::string& Temporary)
{
    if (notes_.empty() || held_)
        return {};
    return [this, Temporary](const TEntryStatus& Made) { note(madeCopyLine(Temporary, Made)); };
}

bool TUndoClaims::RemoveLeftCopy(const std::string& OldPath, const std::string& NewPath)
{
    if (left_.copies_.empty() || !left_.HoldsCopy(OldPath, NewPath))
        return false;
    return ::unlink(OldPath.c_str()) == 0;
}

void TUndoClaims::Settled()
{
    if (fd_.valid() && noted_) {
        noted_ = false;
        (void)::ftruncate(fd_.get(), 0);
    }
}

void TUndoClaims::note(const std::string& Line)
{
    const auto failed = [this](int error) {
        return TUndoClaimNotWritten(
            FormatResourceString("lang.undoclaims_cannotwrite", {notes_, std::strerror(error)}));
    };
    if (!fd_.valid()) {
        fd_.reset(::open(notes_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!fd_.valid())
            throw failed(errno);
        if (::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) {
            // Another undo of the file took the notes meanwhile.
            fd_.reset();
            held_ = true;
            throw failed(EWOULDBLOCK);
        }
    }
    std::string_view rest(Line);
    const off_t end = ::lseek(fd_.get(), 0, SEEK_END);
    if (end < 0)
        throw failed(errno);
    for (off_t at = end; !rest.empty();) {
        const ssize_t n = ::pwrite(fd_.get(), rest.data(), rest.size(), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            (void)::ftruncate(fd_.get(), end);
            throw failed(error);
        }
        rest.remove_prefix(static_cast<std::size_t>(n));
        at += n;
    }
    noted_ = true;
}

} // namespace nmw
