#include "batch/recovery/journal_recovery.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/date_time.h"
#include "app/file_listing.h"
#include "app/json_text.h"
#include "app/path_parts.h"
#include "app/platform/file_descriptor.h"
#include "app/resource_format.h"
#include "app/resource_strings.h"
#include "batch/folder_entries.h"
#include "batch/journal/batch_journal.h"
#include "batch/journal_file.h"
#include "batch/recovery/journal_line_reader.h"
#include "batch/recovery/journal_lines.h"
#include "batch/recovery/line_slot_file.h"
#include "batch/recovery/source_proof.h"
#include "batch/undo/undo_file_writer.h"
#include "batch/undo/undo_list.h"

namespace nmw {

namespace {

// A journal still being started is left alone for this long: its batch may not hold it yet.
constexpr std::time_t kStartingGraceSeconds = 60;
// Recovery reads the lines of a block of 4,096 line slots with one read when they take no more
// than this (about 2,000 bytes a line); longer ones are read one by one.
constexpr std::uint64_t kLinesReadBytes = 8 * 1024 * 1024;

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

// What tells an operation from Old to New among those of other batches.
std::uint64_t operationKey(std::string_view oldName, std::string_view newName)
{
    std::string key;
    key.reserve(oldName.size() + 1 + newName.size());
    key.append(oldName).push_back('\0');
    key.append(newName);
    return std::hash<std::string>{}(key);
}

// The operations that batches started at Started or later (besides the one of Journal, which
// reserved OwnUndoFile) recorded in their undo files or journaled in Folder. Such a batch found
// the item at its old name: where a journal's intent is among them, what is at its target is
// that batch's work, never the journal's (the undo folder was full when the journal should have
// been recovered before that batch, say). Nearly always there is none, and this is a listing
// and the first lines of each undo file.
std::unordered_set<std::uint64_t> laterOperations(const std::string& folder,
                                                  const std::string& journal,
                                                  const std::string& ownUndoFile, TDateTime started)
{
    std::unordered_set<std::uint64_t> later;
    std::vector<std::string> files;
    FindFiles(folder, false, files, {"*.json", "*" + std::string(kJournalExtension)}, "", false);
    for (const std::string& file : files) {
        if (file == journal || file == ownUndoFile)
            continue;
        try {
            if (file.ends_with(".json")) {
                const std::optional<struct stat> st = entryAt(file);
                if (!st || !S_ISREG(st->st_mode) || st->st_size == 0 ||
                    TUndoList::GetFileDate(file) < started)
                    continue;
                TUndoList undo;
                undo.Load(file);
                for (const TUndoItem& record : undo.UndoItems)
                    later.insert(operationKey(record.OldFilename, record.NewFilename));
                continue;
            }
            const TFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
            if (!fd.valid())
                continue;
            TJournalLineReader reader(fd.get());
            std::string line;
            TJournalHeader header;
            if (reader.next(line) != TJournalLineReader::TResult::line ||
                !readHeader(parseJsonText(line), file, header).empty() || header.started < started)
                continue;
            for (TJournalLineReader::TResult result;
                 (result = reader.next(line)) != TJournalLineReader::TResult::end;)
                if (const TJournalLine read = lineFrom(result, line, header.version); read.intent)
                    later.insert(operationKey(read.intent->OldFilename, read.intent->NewFilename));
        } catch (const std::exception&) {
            // What cannot be read tells nothing.
        }
    }
    return later;
}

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
    // The operations of later batches (laterOperations).
    std::unordered_set<std::uint64_t> later;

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
            // A batch that stopped noted what it ran at the end of each block it wrote.
            if (result == TJournalLineReader::TResult::line && isNotedRanLine(line_))
                stopped_ = true;
            TLineSlot slot;
            slot.offset = reader.lineOffset();
            slot.tooLong = result == TJournalLineReader::TResult::tooLong;
            slot.length = slot.tooLong ? 0 : static_cast<std::uint32_t>(line_.size());
            if (!header.damage.empty() && !slot.tooLong) {
                if (!versionSettled_)
                    settleVersionOfDamagedHeader();
                if (const TJournalLine line = lineFrom(result, line_, header.version); line.intent)
                    kinds.add(*line.intent);
            }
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
        // Once an operation waits for its files, so does the whole journal: the rest is decided
        // when they are back (the next batch asks again).
        const auto readUnlessAway = [this](const TLineSlot* slots, std::size_t count) {
            if (away_.empty())
                readLines(slots, count);
        };
        slots_.visit(true, readUnlessAway, [this](std::uint64_t index, TLineSlot& slot) {
            if (slot.tooLong || !away_.empty())
                return false;
            TJournalLine line = lineAt(slot);
            if (line.madeCopy) {
                // The last noted for a name counts.
                madeCopies_.emplace(std::move(line.madeCopy->first), line.madeCopy->second);
                slot.kind = TLineSlot::nothing;
            } else if (line.claim) {
                claims_.emplace(std::move(line.claim->first), line.claim->second);
                slot.kind = TLineSlot::nothing;
            } else if (line.claimIntent) {
                claimIntents_.emplace(std::move(line.claimIntent->first), line.claimIntent->second);
                slot.kind = TLineSlot::nothing;
            } else if (line.folder) {
                slot.kind = TLineSlot::folder;
            } else if (line.ran) {
                // Read from the last line to the first: the intents of its block come next.
                ran_ = std::move(*line.ran);
                ranLeft_ = ran_->count;
                slot.kind = TLineSlot::nothing;
            } else if (line.intent) {
                slot.kind = TLineSlot::intent;
                slot.decision = TLineSlot::none;
                if (!mayHaveRun())
                    return true; // not the batch's work, whatever is at its target now
                removeLeftClaims(*line.intent);
                decideIntent(index, *line.intent, slot);
            } else {
                slot.kind = line.record ? TLineSlot::record : TLineSlot::nothing;
            }
            return true;
        });
    }

    // A folder of an operation found neither done nor not done: its files are not there now (a
    // card or disk not mounted). "" when every operation was decided.
    const std::string& awayFolder() const { return away_; }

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
    // Whether the batch may have run the intent decided now (the intents are decided from the
    // last to the first, each after the line its block ended with). In the journal of a batch
    // that stopped, an intent may have run only where its block's line notes it done (or in
    // doubt), never one of a block written after the last such line (a block never started); in
    // any other journal every one may have.
    bool mayHaveRun()
    {
        if (!stopped_)
            return true;
        if (!ran_)
            return false;
        // More intents than its line counts cannot be told apart: decided by what is on disk.
        if (ranLeft_ == 0)
            return true;
        --ranLeft_;
        return ran_->mayHaveRun(ranLeft_);
    }

    // A damaged first line no longer says which version wrote the journal: its first operation
    // does, by the identity it names. Version 4 added the lasting identity ("volume", "ino");
    // an operation naming only the kernel's numbers ("device", "inode") is read as version 3's,
    // as it was written.
    void settleVersionOfDamagedHeader()
    {
        nlohmann::ordered_json value;
        try {
            value = parseJsonText(line_);
        } catch (const std::exception&) {
            return;
        }
        if (!value.is_object() || !value.contains("oldfilename"))
            return;
        versionSettled_ = true;
        if (!value.contains("volume") && !value.contains("ino") && value.contains("device"))
            header.version = kDetailedVersion;
    }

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
    // its intent, so the intents are met here after the claims of their operations. A claim
    // noted only as intended (a kill came before its own note, or while the look for renames
    // under way held the name) goes only while it fits that note (fitsClaimIntent) and is not
    // provably the operation's source, which the rename over the claim may have put there.
    void removeLeftClaims(const TJournalIntent& intent)
    {
        if (claims_.empty() && claimIntents_.empty())
            return;
        const auto removeIfLeft = [this, &intent](const std::string& path) {
            const std::optional<TSeen> seen = seenAt(path);
            if (!seen)
                return;
            // By what tells the claim across mounts where the line holds it: on a file system
            // that keeps no inode, what is left is an empty entry of ours with the claim's time.
            const auto claim = claims_.find(path);
            const bool noted =
                claim != claims_.end() && hasNotedIdentity(*seen, claim->second) &&
                seen->st.st_uid == ::geteuid() &&
                modifiedNsOf(seen->st) == claim->second.modifiedNs &&
                (claim->second.birthNs == 0 || seen->birthNs == claim->second.birthNs);
            const auto intended = claimIntents_.find(path);
            if (!noted &&
                (intended == claimIntents_.end() || !fitsClaimIntent(path, *seen, intended->second) ||
                 isProvenSource(seen, intent)))
                return;
            if (S_ISREG(seen->st.st_mode) && seen->st.st_size == 0)
                ::unlink(path.c_str());
            else if (S_ISDIR(seen->st.st_mode))
                ::rmdir(path.c_str()); // only while empty
        };
        removeIfLeft(intent.NewFilename);
        claims_.erase(intent.NewFilename);
        claimIntents_.erase(intent.NewFilename);
        if (!isCaseOnlyChange(intent.OldFilename, intent.NewFilename))
            return;
        const std::string_view folder = folderOf(intent.OldFilename);
        std::vector<std::string> parked;
        for (const auto& [path, claim] : claims_)
            if (isTempName(fileNamePart(path)) && folderOf(path) == folder)
                parked.push_back(path);
        for (const auto& [path, claim] : claimIntents_)
            if (isTempName(fileNamePart(path)) && folderOf(path) == folder)
                parked.push_back(path);
        for (const std::string& path : parked) {
            removeIfLeft(path);
            claims_.erase(path);
            claimIntents_.erase(path);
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
                        identities_->emplace(keyOf(*line.intent), index);
                return false;
            });
        }
        const std::optional<TSeen> seen = inside;
        const auto [first, last] = identities_->equal_range(keyOf(inside));
        for (auto other = first; other != last; ++other) {
            if (other->second == self)
                continue;
            const TJournalLine line = lineAt(slots_.at(other->second));
            if (line.intent && isProvenSource(seen, *line.intent))
                return true;
        }
        return false;
    }

    static std::string identityKey(std::uint64_t device, std::uint64_t inode, std::uint64_t size)
    {
        std::string key(24, '\0');
        std::memcpy(key.data(), &device, 8);
        std::memcpy(key.data() + 8, &inode, 8);
        std::memcpy(key.data() + 16, &size, 8);
        return key;
    }

    // The key of the intents an entry may be the source of: by what the journal's version holds,
    // and by a file's size too, so that on a file system that keeps no lasting identity (all
    // of whose sources have the key's first two parts 0) an entry is compared with the sources
    // of its size alone.
    std::string keyOf(const TJournalIntent& intent) const
    {
        if (!intent.Lasting)
            return identityKey(intent.Device, intent.Inode, 0);
        return identityKey(intent.Volume, intent.LastingInode,
                           intent.Folder ? UINT64_MAX : static_cast<std::uint64_t>(intent.Size));
    }
    std::string keyOf(const TSeen& seen) const
    {
        if (header.version < kLastingVersion)
            return identityKey(static_cast<std::uint64_t>(seen.st.st_dev),
                               static_cast<std::uint64_t>(seen.st.st_ino), 0);
        return identityKey(seen.volume, seen.lastingInode,
                           S_ISDIR(seen.st.st_mode) ? UINT64_MAX
                                                    : static_cast<std::uint64_t>(seen.st.st_size));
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
        // Neither name found and a folder gone, or a copy's source folder gone (its bytes
        // cannot be compared): a medium not mounted now. Undecided, not taken for gone.
        if (!source) {
            const bool oldAway = folderMissing(oldNow, 0);
            if ((!target && (oldAway || folderMissing(newNow, 1))) || (copy && oldAway)) {
                if (away_.empty())
                    away_ = std::string(folderOf(oldAway ? oldNow : newNow));
                return;
            }
        }
        bool madeCopy = false;
        if (!intent.TempFilename.empty())
            if (const auto made = madeCopies_.find(intent.TempFilename);
                made != madeCopies_.end()) {
                madeCopy = isMadeCopy(target, made->second,
                                      source && S_ISREG(source->st.st_mode)
                                          ? std::optional(modifiedNsOf(source->st))
                                          : std::nullopt);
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
                (madeCopy || (header.version < kDetailedVersion && S_ISREG(target->st.st_mode) &&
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
        // Killed half way through a case-only rename: while the folder lists neither name, the
        // item is under its parked name, whatever a cached look at the old or the new name still
        // answers (a FUSE mount may keep that look for a while).
        if (isCaseOnlyChange(intent.OldFilename, intent.NewFilename) && !folderListsName(newNow) &&
            !folderListsName(oldNow))
            if (decideParked(oldNow, intent, slot))
                return;
        if (sourceThere) {
            // On a file system that ignores case the old name finds the item either way: the
            // folder's listing tells which name it has.
            if (!(isCaseOnlyChange(oldNow, newNow) && proven(target) && folderListsName(newNow) &&
                  !folderListsName(oldNow)))
                return;
        } else if (!proven(target)) {
            // Killed half way through a case-only rename: undo takes it back from where it is.
            if (isCaseOnlyChange(intent.OldFilename, intent.NewFilename) &&
                decideParked(oldNow, intent, slot))
                return;
            // Neither here nor provably there: listed so that the undo window reports it, and
            // never acted on, whatever is at its target.
            slot.decision = TLineSlot::notTheBatchs;
            return;
        }
        if (S_ISDIR(target->st.st_mode))
            laterMoves_.emplace_back(intent.OldFilename, intent.NewFilename);
        // A later batch found the item at its old name and did this very operation: what is at
        // the target is that batch's.
        if (later.contains(operationKey(intent.OldFilename, intent.NewFilename)))
            return;
        slot.decision = TLineSlot::done;
        slot.setIdentity(TUndoIdentity::Of(newNow));
    }

    // Whether the folder of Path is not there. The intents of a block mostly share their folders:
    // the last one looked at on each side (Side 0 the old names, 1 the new) is asked once.
    bool folderMissing(const std::string& path, std::size_t side)
    {
        TFolderLook& look = lastFolders_[side];
        const std::string_view folder = folderOf(path);
        if (!look.known || folder != look.folder) {
            look.folder.assign(folder);
            const std::optional<struct stat> st = entryAt(look.folder);
            look.missing = !st || !S_ISDIR(st->st_mode);
            look.known = true;
        }
        return look.missing;
    }

    // Decides a case-only rename's intent as parked when its item is under the batch's parking
    // pattern in the folder of Path.
    static bool decideParked(const std::string& path, const TJournalIntent& intent, TLineSlot& slot)
    {
        const std::string parked = parkedEntryOf(path, intent);
        if (parked.empty())
            return false;
        const std::string_view digits =
            std::string_view(fileNamePart(parked)).substr(kTempPrefix.size());
        slot.decision = TLineSlot::parked;
        std::copy(digits.begin(), digits.end(), slot.parkedDigits.begin());
        slot.setIdentity(TUndoIdentity::Of(parked));
        return true;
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
    bool versionSettled_ = false;
    // The lines of the block of slots visited, read at once, from LinesStart_ in the journal.
    std::string lines_;
    std::uint64_t linesStart_ = 0;
    // Noted by the operations of intents not decided yet, by their temporary name and by the
    // name they claimed.
    std::unordered_map<std::string, TMadeCopy> madeCopies_;
    std::unordered_map<std::string, TClaim> claims_;
    std::unordered_map<std::string, TClaimIntent> claimIntents_;
    // Folders renamed by the operations decided so far (done later than the one decided), the
    // last done first.
    std::vector<std::pair<std::string, std::string>> laterMoves_;
    std::optional<std::unordered_multimap<std::string, std::uint64_t>> identities_;
    // The batch noted what it ran (it stopped); the line of the block decided now, and how many
    // of its intents are still to be decided.
    bool stopped_ = false;
    std::optional<TRanNote> ran_;
    std::uint64_t ranLeft_ = 0;
    std::string away_;
    struct TFolderLook
    {
        std::string folder;
        bool known = false;
        bool missing = false;
    };
    std::array<TFolderLook, 2> lastFolders_;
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

} // namespace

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
        const auto unreadable = [&](const std::string& why,
                                    TUnreadableJournal::TKind kind = TUnreadableJournal::damaged) {
            if (Unreadable != nullptr)
                Unreadable->push_back({journal, why, kind});
        };
        // Past reading it: what fails now is writing its undo file, which may work later.
        bool read = false;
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
            read = true;
            recovery.later = laterOperations(Folder, journal, header.undoFile, header.started);
            recovery.decide();
            if (!recovery.awayFolder().empty()) {
                // Left as it is until its files are back.
                unreadable(
                    FormatResourceString("lang.undojournal_filesaway", {recovery.awayFolder()}),
                    TUnreadableJournal::filesAway);
                continue;
            }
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
            unreadable(error.what(),
                       read ? TUnreadableJournal::notWritten : TUnreadableJournal::damaged);
        }
    }
    return made;
}

bool HasUndoJournals(const std::string& Folder)
{
    const auto isJournal = [](std::string_view name) {
        return name.ends_with(kJournalExtension) || name.ends_with(kStartingExtension);
    };
    return folderListsAny(Folder, isJournal).value_or(false);
}

} // namespace nmw
