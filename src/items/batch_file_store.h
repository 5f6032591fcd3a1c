#pragma once

// The texts of other files that scripts read: a text file whole or a byte range of it, and the
// page texts of a PDF file. A script runs once per item, so one batch asks for the same file
// thousands of times: the store reads each file (and each byte range) once, keeps the text for the
// rest of the batch and the following previews, and drops what the next batch no longer asks for.
//
// Every read is guarded: the name is resolved to the file it really is (symbolic links followed)
// before the system-folder and extension tests, only regular files are read, binary files and
// absurd ranges are refused, and one file and the whole cache have size limits. Refusals throw
// std::runtime_error with the message the script shows. GUI thread only; one store per process.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/keep_going.h"

namespace nmw {

struct TBatchStoreEntry
{
    TBatchStoreEntry() = default;
    virtual ~TBatchStoreEntry() = default;
    TBatchStoreEntry(const TBatchStoreEntry&) = delete;
    TBatchStoreEntry& operator=(const TBatchStoreEntry&) = delete;

    // Set when the entry is made; cleared for every entry when a batch starts.
    bool Used = true;
    // The bytes as read, taken as UTF-8.
    std::string Text;
    // Why reading failed; "" when it did not. Raised again for every later request.
    std::string ErrorText;
    // The bytes this entry holds against the cache limit.
    std::int64_t CountedBytes = 0;
};

struct TBatchStoreEntryPages : TBatchStoreEntry
{
    // One text per page, page 1 first.
    std::vector<std::string> Pages;
};

class TBatchFileStore
{
public:
    TBatchFileStore() = delete;

    // One read may give at most 100 MB; the cache holds at most 1024 MB.
    static constexpr std::int64_t kMaxFileBytes = 104857600;
    static constexpr std::int64_t kMaxStoreBytes = 1073741824;
    // A whole-file read looks this far for a zero byte before it calls the file binary.
    static constexpr std::int64_t kBinaryProbeBytes = 8192;

    // A whole-file or range read takes the file this many bytes at a time, asking its caller
    // between pieces whether to go on; tests lower it.
    static constexpr std::int64_t kReadPieceBytes = std::int64_t{1} << 20;
    static inline std::int64_t ReadPieceBytes = kReadPieceBytes;

    // Count <= 0 reads the whole file (Offset is then not used); Count > 0 reads up to Count
    // bytes from byte Offset ("" when Offset is at or beyond the end). A negative Offset, or an
    // Offset + Count beyond the largest file offset, is refused. KeepGoing is asked between the
    // pieces of the read; when it answers false the read throws TWorkStopped and nothing of it is
    // cached.
    // The text stays valid until the store next changes (the caller copies it at once).
    static const std::string& GetFileText(std::string_view FileName, std::int64_t Offset,
                                          std::int64_t Count, const TKeepGoing& KeepGoing = {});
    // Page 0: every page, joined by CR LF; 1..page count: that page; otherwise "". KeepGoing is
    // handed to the PDF reader, as for GetFileText.
    static std::string GetPdfPages(std::string_view FileName, std::int32_t Page,
                                   const TKeepGoing& KeepGoing = {});
    // Throws "Root folder "<root>" is not allowed" when Path, resolved, is the root folder or
    // a system folder (/bin, /boot, /dev, /etc, /lib*, /proc, /run, /sbin, /sys, /usr, /var) or
    // lies in one; <root> names that folder. Also guards the watch folder.
    static void CheckFolderAllowed(std::string_view Path);

    // Marks every entry unused (the runner, when a run starts).
    static void BeginBatch();
    // Drops the entries no request used since BeginBatch (the runner, when a run ends); their
    // bytes no longer count against the cache limit.
    static void EndBatch();
    // Drops everything (after a real batch, which may have renamed the files).
    static void Clear();

    // Bytes the cached texts hold against the limit.
    static std::int64_t StoreTotalBytes();
    static std::size_t EntryCount();

    // Reads the page texts of a PDF file (throws on a damaged file, and TWorkStopped when its
    // keep-going test answers false). Set by the PDF reader; while none is set, every PDF has no
    // pages.
    using TPdfPagesReader = std::function<std::vector<std::string>(const std::string& path,
                                                                   const TKeepGoing& keepGoing)>;
    static void SetPdfPagesReader(TPdfPagesReader reader);

private:
    struct TState;
    static TState& state();
};

} // namespace nmw
