#pragma once

// What each line of a journal holds, read from its text: the header, the intents, the copies
// made, the claims and the folders the batch created.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/date_time.h"
#include "app/value_format.h"
#include "batch/journal/batch_journal.h"
#include "batch/recovery/journal_line_reader.h"
#include "batch/undo/undo_record.h"

namespace nmw {

// What a journal line noted of an entry the batch made: the kernel's device and inode, the birth
// time where there is one, and, Lasting, what tells the entry across mounts (TEntryStatus::volume
// and lastingInode); an older line holds the kernel's device and inode alone.
struct TNotedEntry
{
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t birthNs = 0;
    bool lasting = false;
    std::uint64_t volume = 0;
    std::uint64_t lastingInode = 0;
};

// The file the batch made under a copy's temporary name, as journaled just before it got its name
// (its size and time where the line is lasting).
struct TMadeCopy : TNotedEntry
{
    std::string handle;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
};

// An empty entry made to claim a target name, as journaled just before the rename over it.
struct TClaim : TNotedEntry
{
    std::int64_t modifiedNs = 0;
};

// An empty entry noted before it was made to claim a target name: a file of mode 0600 (a folder
// of 0700 when Folder), made just after BeforeNs.
struct TClaimIntent
{
    bool folder = false;
    std::int64_t beforeNs = 0;
};

// The line that ends a block of intents (see TBatchJournal::NoteWhatRan): which of the block's
// Count intents the batch may have run, a hexadecimal digit for each four; Known false while the
// batch noted nothing (it was killed, or is still running).
struct TRanNote
{
    bool known = false;
    std::string digits;
    std::uint64_t count = 0;

    // Whether intent I of the block may have run.
    bool mayHaveRun(std::uint64_t i) const;
};

// Whether Line is a block's line of what ran that the batch filled in, told without reading it
// as JSON.
bool isNotedRanLine(std::string_view line);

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
    std::optional<std::pair<std::string, TClaimIntent>> claimIntent;
    std::optional<TRanNote> ran;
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
TJournalLine refusedLine(nlohmann::ordered_json kept, const std::string& why);

// What the intents of a journal whose first line is damaged tell about its batch.
struct TIntentKinds
{
    bool any = false;
    bool allTemporary = true;
    bool allFolders = true;
    bool otherFolder = false;

    void add(const TJournalIntent& intent);
};

// Why a journal whose first line is damaged cannot be recovered, or "" when its intents tell
// what the header would have: the kind of batch (a copy's intents all have a temporary name, a
// rename's or move's mostly none: where every one has one, the batch may have been either, and
// the two are decided differently) and whether it renamed files or folders.
std::string inferHeader(const TIntentKinds& kinds, TJournalHeader& header);

// Takes the header's details into Header; why it cannot, or "".
std::string readHeader(const nlohmann::ordered_json& value, const std::string& fileName,
                       TJournalHeader& header);

// A line after the header as a journal of Version writes it (Result tooLong: one passed over).
// A whole line that cannot be read fails alone.
TJournalLine lineFrom(TJournalLineReader::TResult result, const std::string& line, int version);

} // namespace nmw
