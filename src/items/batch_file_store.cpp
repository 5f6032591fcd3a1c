#include "items/batch_file_store.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "app/config.h"
#include "app/keep_going.h"
#include "app/platform/file_reader.h"
#include "app/platform/path_limits.h"
#include "app/platform/path_safety.h"
#include "app/platform/unicode_case.h"
#include "app/text_utils.h"
#include "metadata/formats/pdf_page_text.h"

namespace nmw {

struct TBatchFileStore::TState
{
    std::unordered_map<std::string, std::unique_ptr<TBatchStoreEntry>> entries;
    std::int64_t totalBytes = 0;
    TPdfPagesReader pdfPagesReader;
};

namespace {

constexpr std::string_view kPdfKeyPrefix = "!!!PDF!!!";

[[noreturn]] void refuse(const std::string& message)
{
    throw std::runtime_error(message);
}

// The name the cache and the checks work with: absolute and normalised. Names shorter than five
// characters cannot name a readable file with an approved extension.
std::string expandedName(std::string_view fileName)
{
    // No file has a longer name, and resolving a name of a million characters, component by
    // component, would take a second.
    if (fileName.size() > kMaxPathBytes)
        refuse("File not found");
    std::string name = absolutePath(fileName);
    if (name.size() < 5)
        refuse("Invalid filename");
    return name;
}

void checkNotNetworkPath(std::string_view fileName)
{
    if (fileName.starts_with("//") || fileName.starts_with("\\\\"))
        refuse("UNC path not allowed");
}

std::string lowerExtension(std::string_view path)
{
    return asciiLower(ExtensionWithDot(path));
}

bool isApprovedExtension(std::string_view path)
{
    const std::string ext = lowerExtension(path);
    return ext.size() >= 2 && Config().scriptReadFileExtensions.contains(ext);
}

// Opens the resolved file; a name that is missing or is no regular file (a folder, a FIFO, a
// device) has no file to read.
void openRegularFile(TFileReader& file, const std::string& resolved)
{
    if (!file.open(resolved))
        refuse("File not found");
}

void checkCacheRoom(std::int64_t totalBytes, std::int64_t size)
{
    if (size > TBatchFileStore::kMaxFileBytes)
        refuse("File size exceeds limit (100mb)");
    if (totalBytes + size > TBatchFileStore::kMaxStoreBytes)
        refuse("File cache is full (limit: 1024mb)");
}

const TBatchStoreEntry& cachedOrThrow(const TBatchStoreEntry& entry)
{
    if (!entry.ErrorText.empty())
        refuse(entry.ErrorText);
    return entry;
}

std::string pageSelection(const std::vector<std::string>& pages, std::int32_t page)
{
    if (page == 0) {
        // A file of at most 100 MB may still show far more text (its streams inflate, its fonts
        // map one code to many characters): the text handed over keeps to the file limit.
        std::int64_t size = 0;
        for (const std::string& text : pages)
            size += static_cast<std::int64_t>(text.size()) + 2;
        if (size - 2 > TBatchFileStore::kMaxFileBytes)
            refuse("File size exceeds limit (100mb)");
        std::string joined;
        joined.reserve(static_cast<std::size_t>(std::max<std::int64_t>(size - 2, 0)));
        for (std::size_t i = 0; i < pages.size(); ++i) {
            if (i > 0)
                joined += "\r\n";
            joined += pages[i];
        }
        return joined;
    }
    if (page < 1 || static_cast<std::size_t>(page) > pages.size())
        return {};
    const std::string& text = pages[static_cast<std::size_t>(page) - 1];
    if (static_cast<std::int64_t>(text.size()) > TBatchFileStore::kMaxFileBytes)
        refuse("File size exceeds limit (100mb)");
    return text;
}

} // namespace

TBatchFileStore::TState& TBatchFileStore::state()
{
    static TState instance;
    return instance;
}

const std::string& TBatchFileStore::GetFileText(std::string_view FileName, std::int64_t Offset,
                                                std::int64_t Count, const TKeepGoing& KeepGoing)
{
    const std::string name = expandedName(FileName);
    const bool range = Count > 0;
    std::string key = name;
    if (range)
        key += "???" + std::to_string(Offset) + "???" + std::to_string(Count);

    TState& store = state();
    if (const auto found = store.entries.find(key); found != store.entries.end())
        return cachedOrThrow(*found->second).Text;

    checkNotNetworkPath(FileName);
    // A symbolic link named notes.txt may lead anywhere: the tests below judge the file that
    // would really be read, and the name asked for must pass the extension test as well.
    const std::string resolved = resolvedPath(name);
    CheckFolderAllowed(resolved);
    if (!isApprovedExtension(name) || !isApprovedExtension(resolved))
        refuse("File extension not in approved list (see Settings). Allowed extensions: " +
               Config().scriptReadFileExtensions.text());
    if (range && (Offset < 0 || Offset > std::numeric_limits<std::int64_t>::max() - Count))
        refuse("Invalid file range");

    TFileReader file;
    openRegularFile(file, resolved);
    std::int64_t size = file.size();
    if (range)
        size = Offset >= file.size() ? 0 : std::min(Count, file.size() - Offset);
    checkCacheRoom(store.totalBytes, size);

    // The entry goes into the cache only once the read is over, with its text or its error: a
    // read the caller abandons half way (TWorkStopped) leaves nothing behind, and the next
    // request reads the file afresh.
    const auto keep = [&](std::string text, std::string error) -> TBatchStoreEntry& {
        auto entry = std::make_unique<TBatchStoreEntry>();
        TBatchStoreEntry& stored = *entry;
        store.entries.insert_or_assign(key, std::move(entry));
        if (!error.empty()) {
            // A read failure is kept and raised again by every later request for the same
            // text, so one broken file costs one read per batch, not one per item. The first
            // request raises it too: every item's script must see the same answer.
            stored.ErrorText = std::move(error);
            refuse(stored.ErrorText);
        }
        stored.CountedBytes = static_cast<std::int64_t>(text.size());
        store.totalBytes += stored.CountedBytes;
        stored.Text = std::move(text);
        return stored;
    };
    if (size == 0)
        return keep({}, {}).Text;

    // Read a piece at a time, asking KeepGoing between pieces: reading 100 MB takes a while, and
    // so does touching that much fresh memory, which is why the text grows with the read. A zero
    // byte where the test looks for one ends the read early.
    std::string text;
    text.reserve(static_cast<std::size_t>(size));
    const std::int64_t start = range ? Offset : 0;
    const std::int64_t probeEnd = range ? size : std::min(size, kBinaryProbeBytes);
    std::int64_t done = 0;
    while (done < size) {
        if (done > 0)
            CheckKeepGoing(KeepGoing);
        const std::int64_t piece = std::min(ReadPieceBytes, size - done);
        text.resize(static_cast<std::size_t>(done + piece));
        const std::int64_t read = file.readAt(start + done, text.data() + done, piece);
        if (read < 0)
            return keep({}, "Cannot read file").Text;
        if (done < probeEnd && std::memchr(text.data() + done, '\0',
                                           static_cast<std::size_t>(
                                               std::min(done + read, probeEnd) - done)) != nullptr)
            return keep({}, "File is binary").Text;
        done += read;
        if (read < piece)
            break; // the file shrank since it was opened
    }
    text.resize(static_cast<std::size_t>(done));
    return keep(std::move(text), {}).Text;
}

std::string TBatchFileStore::GetPdfPages(std::string_view FileName, std::int32_t Page,
                                         const TKeepGoing& KeepGoing)
{
    const std::string name = expandedName(FileName);
    const std::string key = std::string(kPdfKeyPrefix) + name;

    TState& store = state();
    if (const auto found = store.entries.find(key); found != store.entries.end()) {
        const auto& entry =
            static_cast<const TBatchStoreEntryPages&>(cachedOrThrow(*found->second));
        return pageSelection(entry.Pages, Page);
    }

    checkNotNetworkPath(FileName);
    const std::string resolved = resolvedPath(name);
    CheckFolderAllowed(resolved);
    if (lowerExtension(name) != ".pdf" || lowerExtension(resolved) != ".pdf")
        refuse("This method can only be used on files with the .pdf file extension");

    TFileReader file;
    openRegularFile(file, resolved);
    if (file.size() > kMaxFileBytes)
        refuse("File size exceeds limit (100mb)");
    checkCacheRoom(store.totalBytes, 0);

    // As for text files, the entry goes into the cache only once the pages are read, or their
    // error is known: an abandoned read leaves nothing behind.
    std::vector<std::string> pages;
    std::string error;
    try {
        if (store.pdfPagesReader)
            pages = store.pdfPagesReader(resolved, KeepGoing);
    } catch (const TWorkStopped&) {
        throw;
    } catch (const EPdfTextTooLong&) {
        // Its text would pass the limit before it is all read: as for text files.
        error = "File size exceeds limit (100mb)";
    } catch (const std::exception& e) {
        error = *e.what() != '\0' ? e.what() : "Cannot read PDF file";
    }
    auto entry = std::make_unique<TBatchStoreEntryPages>();
    TBatchStoreEntryPages& stored = *entry;
    store.entries.insert_or_assign(key, std::move(entry));
    if (!error.empty()) {
        stored.ErrorText = std::move(error);
        refuse(stored.ErrorText);
    }
    stored.Pages = std::move(pages);
    // Page texts count against the cache limit like file texts: a script can pull in many PDFs.
    for (const std::string& page : stored.Pages)
        stored.CountedBytes += static_cast<std::int64_t>(page.size());
    store.totalBytes += stored.CountedBytes;
    return pageSelection(stored.Pages, Page);
}

void TBatchFileStore::CheckFolderAllowed(std::string_view Path)
{
    const std::string resolved = resolvedPath(absolutePath(Path));
    if (const std::optional<std::string> root = systemFolderOf(resolved))
        refuse("Root folder \"" + *root + "\" is not allowed");
}

void TBatchFileStore::BeginBatch()
{
    for (auto& [key, entry] : state().entries)
        entry->Used = false;
}

void TBatchFileStore::EndBatch()
{
    TState& store = state();
    std::erase_if(store.entries, [&store](const auto& pair) {
        if (pair.second->Used)
            return false;
        store.totalBytes -= pair.second->CountedBytes;
        return true;
    });
}

void TBatchFileStore::Clear()
{
    TState& store = state();
    store.entries.clear();
    store.totalBytes = 0;
}

std::int64_t TBatchFileStore::StoreTotalBytes()
{
    return state().totalBytes;
}

std::size_t TBatchFileStore::EntryCount()
{
    return state().entries.size();
}

void TBatchFileStore::SetPdfPagesReader(TPdfPagesReader reader)
{
    state().pdfPagesReader = std::move(reader);
}

} // namespace nmw
