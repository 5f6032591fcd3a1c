#include "items/batch_file_store.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "app/config.h"
#include "app/platform/file_reader.h"
#include "app/platform/path_limits.h"
#include "app/platform/path_safety.h"
#include "app/platform/unicode_case.h"
#include "app/text_utils.h"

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
        std::string joined;
        for (std::size_t i = 0; i < pages.size(); ++i) {
            if (i > 0)
                joined += "\r\n";
            joined += pages[i];
        }
        return joined;
    }
    if (page >= 1 && static_cast<std::size_t>(page) <= pages.size())
        return pages[static_cast<std::size_t>(page) - 1];
    return {};
}

} // namespace

TBatchFileStore::TState& TBatchFileStore::state()
{
    static TState instance;
    return instance;
}

std::string TBatchFileStore::GetFileText(std::string_view FileName, std::int64_t Offset,
                                         std::int64_t Count, std::int64_t MaxBytes)
{
    const auto checkSize = [MaxBytes](std::int64_t size) {
        if (MaxBytes < kMaxFileBytes && size > MaxBytes)
            refuse("File size exceeds limit (" + std::to_string(MaxBytes >> 20) + "mb)");
    };
    const std::string name = expandedName(FileName);
    const bool range = Count > 0;
    std::string key = name;
    if (range)
        key += "???" + std::to_string(Offset) + "???" + std::to_string(Count);

    TState& store = state();
    if (const auto found = store.entries.find(key); found != store.entries.end()) {
        const std::string& text = cachedOrThrow(*found->second).Text;
        checkSize(static_cast<std::int64_t>(text.size()));
        return text;
    }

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
    checkSize(size);
    checkCacheRoom(store.totalBytes, size);

    auto entry = std::make_unique<TBatchStoreEntry>();
    TBatchStoreEntry& stored = *entry;
    store.entries.insert_or_assign(key, std::move(entry));
    if (size == 0)
        return {};

    // A read failure is kept in the entry and raised again by every later request for the same
    // text, so one broken file costs one read per batch, not one per item. The first request
    // raises it too: every item's script must see the same answer, not an empty text first.
    std::string text(static_cast<std::size_t>(size), '\0');
    const std::int64_t read = file.readAt(range ? Offset : 0, text.data(), size);
    if (read < 0) {
        stored.ErrorText = "Cannot read file";
        refuse(stored.ErrorText);
    }
    text.resize(static_cast<std::size_t>(read)); // the file shrank since it was opened
    const std::size_t probe =
        range ? text.size()
              : std::min<std::size_t>(text.size(), static_cast<std::size_t>(kBinaryProbeBytes));
    if (std::memchr(text.data(), '\0', probe) != nullptr) {
        stored.ErrorText = "File is binary";
        refuse(stored.ErrorText);
    }
    stored.CountedBytes = read;
    store.totalBytes += read;
    stored.Text = std::move(text);
    return stored.Text;
}

std::string TBatchFileStore::GetPdfPages(std::string_view FileName, std::int32_t Page,
                                         std::int64_t MaxBytes)
{
    const std::string name = expandedName(FileName);
    const std::string key = std::string(kPdfKeyPrefix) + name;
    const auto checkSize = [MaxBytes](std::int64_t size) {
        if (MaxBytes < kMaxFileBytes && size > MaxBytes)
            refuse("File size exceeds limit (" + std::to_string(MaxBytes >> 20) + "mb)");
    };
    const auto selection = [&](const std::vector<std::string>& pages) {
        std::string text = pageSelection(pages, Page);
        checkSize(static_cast<std::int64_t>(text.size()));
        return text;
    };

    TState& store = state();
    if (const auto found = store.entries.find(key); found != store.entries.end()) {
        const auto& entry =
            static_cast<const TBatchStoreEntryPages&>(cachedOrThrow(*found->second));
        return selection(entry.Pages);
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
    checkSize(file.size());
    checkCacheRoom(store.totalBytes, 0);

    auto entry = std::make_unique<TBatchStoreEntryPages>();
    TBatchStoreEntryPages& stored = *entry;
    store.entries.insert_or_assign(key, std::move(entry));
    try {
        if (store.pdfPagesReader)
            stored.Pages = store.pdfPagesReader(resolved);
    } catch (const std::exception& error) {
        stored.ErrorText = *error.what() != '\0' ? error.what() : "Cannot read PDF file";
        stored.Pages.clear();
        refuse(stored.ErrorText);
    }
    // Page texts count against the cache limit like file texts: a script can pull in many PDFs.
    for (const std::string& page : stored.Pages)
        stored.CountedBytes += static_cast<std::int64_t>(page.size());
    store.totalBytes += stored.CountedBytes;
    return selection(stored.Pages);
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
