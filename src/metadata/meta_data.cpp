#include "metadata/meta_data.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

#include "app/platform/platform_utils.h"
#include "app/platform/unicode_case.h"
#include "app/trim.h"
#include "metadata/load_budget.h"

namespace nmw {

namespace {

bool hasAsciiUpper(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// A signed 32-bit decimal integer making up the whole text ("+" or "-" allowed, leading blanks
// skipped); nothing otherwise.
std::optional<std::int32_t> parseInt32(std::string_view text)
{
    text = trimLeftIf(text, isSpace);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-')
            return std::nullopt;
    }
    std::int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

int fieldAt(std::string_view text, std::size_t from, std::size_t length)
{
    // -1 never makes a valid date or time, so a field that is not a number spoils the value.
    if (from + length > text.size())
        return -1;
    const auto value = parseInt32(text.substr(from, length));
    return value ? *value : -1;
}

int compareWithoutCase(std::string_view a, std::string_view b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        auto fold = [](char c) {
            return static_cast<unsigned char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
        };
        const unsigned char ca = fold(a[i]);
        const unsigned char cb = fold(b[i]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Sorted without regard to case, exact order among names that differ only in case.
void sortNames(std::vector<std::string>& names)
{
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const int c = compareWithoutCase(a, b);
        return c != 0 ? c < 0 : a < b;
    });
}

// A dictionary that gives back at least this much memory at once asks the C library to return
// its free pages: after a file of a million keys the heap would otherwise stay at its peak.
constexpr std::uint64_t kReturnFreedMemoryBytes = 32ull * 1024 * 1024;

// The load of the outermost reader: unless a load is running on this thread already, one starts
// with a budget for inputSize bytes and lasts as long as this object.
class TOutermostLoad
{
public:
    explicit TOutermostLoad(std::uint64_t inputSize)
    {
        if (CurrentLoadBudget() == nullptr) {
            budget_.emplace(inputSize);
            scope_.emplace(*budget_);
        }
    }
    // A load that built this much (trees, lists, inflated text) has freed most of it by its end;
    // the C library keeps freed pages for reuse, so a hostile file would leave the process at its
    // peak. Also when an error ends the load: the error is the caller's.
    ~TOutermostLoad()
    {
        if (budget_ && budget_->taken() >= kReturnFreedMemoryBytes)
            TPlatformUtils::ReleaseFreeMemory();
    }
    TOutermostLoad(const TOutermostLoad&) = delete;
    TOutermostLoad& operator=(const TOutermostLoad&) = delete;

private:
    std::optional<TMetaLoadBudget> budget_;
    std::optional<TMetaLoadScope> scope_;
};

} // namespace

// ---- TMetaKeyRegistry ----

namespace {

std::uint64_t registryEntryCost(std::string_view lowerKey, std::string_view name)
{
    return kRegistryEntryCost + TextHeapCost(lowerKey.size()) + TextHeapCost(name.size());
}

} // namespace

TMetaKeyRegistry::TEntry& TMetaKeyRegistry::enter(std::string_view lowerKey, std::string_view name,
                                                  TMetaFileTypes fileTypes,
                                                  std::uint64_t& addedCost)
{
    addedCost = 0;
    if (auto it = keys_.find(lowerKey); it != keys_.end()) {
        it->second.key.FileTypes |= fileTypes;
        return it->second;
    }
    addedCost = registryEntryCost(lowerKey, name);
    const auto it = keys_.try_emplace(std::string(lowerKey)).first;
    it->second.key = TMetaKey{std::string(name), fileTypes};
    it->second.lowerKey = &it->first;
    // No dictionary holds it yet.
    retire(it->second);
    return it->second;
}

void TMetaKeyRegistry::registerKey(std::string_view lowerKey, std::string_view name,
                                   TMetaFileTypes fileTypes)
{
    std::lock_guard lock(mutex_);
    std::uint64_t addedCost = 0;
    TEntry& entry = enter(lowerKey, name, fileTypes, addedCost);
    if (entry.holders != 0)
        return;
    // Seen again: it becomes the one let go last.
    revive(entry);
    retire(entry);
    evictBeyondBounds();
}

TMetaKeyRegistry::TEntry& TMetaKeyRegistry::acquire(std::string_view lowerKey,
                                                    std::string_view name, TMetaFileTypes fileTypes,
                                                    std::uint64_t& addedCost)
{
    std::lock_guard lock(mutex_);
    TEntry& entry = enter(lowerKey, name, fileTypes, addedCost);
    if (entry.holders == 0)
        revive(entry);
    ++entry.holders;
    return entry;
}

std::uint64_t TMetaKeyRegistry::release(std::span<TEntry* const> entries)
{
    if (entries.empty())
        return 0;
    std::lock_guard lock(mutex_);
    for (TEntry* entry : entries)
        if (--entry->holders == 0)
            retire(*entry);
    return evictBeyondBounds();
}

void TMetaKeyRegistry::retire(TEntry& entry)
{
    entry.olderRetired = newestRetired_;
    entry.newerRetired = nullptr;
    (newestRetired_ != nullptr ? newestRetired_->newerRetired : oldestRetired_) = &entry;
    newestRetired_ = &entry;
    ++retiredCount_;
    retiredBytes_ += registryEntryCost(*entry.lowerKey, entry.key.Name);
}

void TMetaKeyRegistry::revive(TEntry& entry)
{
    (entry.olderRetired != nullptr ? entry.olderRetired->newerRetired : oldestRetired_) =
        entry.newerRetired;
    (entry.newerRetired != nullptr ? entry.newerRetired->olderRetired : newestRetired_) =
        entry.olderRetired;
    entry.olderRetired = entry.newerRetired = nullptr;
    --retiredCount_;
    retiredBytes_ -= registryEntryCost(*entry.lowerKey, entry.key.Name);
}

std::uint64_t TMetaKeyRegistry::evictBeyondBounds()
{
    std::uint64_t freed = 0;
    while (oldestRetired_ != nullptr &&
           (retiredCount_ > kMaxRetiredKeys || retiredBytes_ > kMaxRetiredKeyBytes)) {
        TEntry& oldest = *oldestRetired_;
        const std::uint64_t cost = registryEntryCost(*oldest.lowerKey, oldest.key.Name);
        revive(oldest);
        freed += cost;
        keys_.erase(keys_.find(*oldest.lowerKey));
    }
    // The bucket array does not shrink by itself: after a file of a million keys it would stay a
    // million buckets long.
    if (freed != 0 && keys_.bucket_count() > 4 * keys_.size() + 1024)
        keys_.rehash(0);
    return freed;
}

std::size_t TMetaKeyRegistry::size() const
{
    std::lock_guard lock(mutex_);
    return keys_.size();
}

std::size_t TMetaKeyRegistry::retiredCount() const
{
    std::lock_guard lock(mutex_);
    return retiredCount_;
}

std::optional<TMetaKey> TMetaKeyRegistry::find(std::string_view lowerKey) const
{
    std::lock_guard lock(mutex_);
    if (auto it = keys_.find(lowerKey); it != keys_.end())
        return it->second.key;
    return std::nullopt;
}

std::vector<std::string> TMetaKeyRegistry::allKeyNames() const
{
    std::vector<std::string> names;
    {
        std::lock_guard lock(mutex_);
        names.reserve(keys_.size());
        for (const auto& [lowerKey, entry] : keys_) {
            const TMetaKey& key = entry.key;
            if (key.FileTypes == TMetaFileTypes{TMetaFileType::mftExifTool})
                continue;
            if (!key.Name.empty() && key.Name.front() == '@')
                continue;
            names.push_back(key.Name);
        }
    }
    sortNames(names);
    return names;
}

std::vector<std::string> TMetaKeyRegistry::allKeyNamesOfKind(TMetaFileType kind) const
{
    std::vector<std::string> names;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [lowerKey, entry] : keys_)
            if (entry.key.FileTypes.contains(kind))
                names.push_back(entry.key.Name);
    }
    sortNames(names);
    return names;
}

TMetaKeyRegistry& MetaKeyRegistry()
{
    static TMetaKeyRegistry registry;
    return registry;
}

// ---- TMetaDataDictionary ----

TMetaDataDictionary::~TMetaDataDictionary()
{
    clear();
}

void TMetaDataDictionary::clear()
{
    if (values_.empty())
        return;
    const std::uint64_t freed = cost_;
    std::uint64_t registryFreed = 0;
    if (values_.size() <= kMaxRetiredKeys) {
        // The usual case, a few dozen keys: handed over in pieces from the stack, one lock each.
        std::array<TMetaKeyRegistry::TEntry*, 64> piece{};
        std::size_t count = 0;
        for (const auto& [key, stored] : values_) {
            if (stored.entry == nullptr)
                continue;
            piece[count++] = stored.entry;
            if (count == piece.size()) {
                registryFreed += registry_->release(piece);
                count = 0;
            }
        }
        registryFreed += registry_->release(std::span(piece.data(), count));
        values_.clear();
    } else {
        // More keys go than the registry keeps, and those let go last stay: in the order of
        // their addresses, they are the ones allocated last, side by side, rather than one in
        // every few pages of the freed entries (which would keep all those pages in use). The
        // values go first, then the keys they held, so that the memory comes back as a whole
        // (the list is one block, taken before the values are freed so that it does not land in
        // their holes).
        std::vector<TMetaKeyRegistry::TEntry*> held;
        held.reserve(values_.size());
        for (const auto& [key, stored] : values_)
            if (stored.entry != nullptr)
                held.push_back(stored.entry);
        std::sort(held.begin(), held.end(), std::less<>());
        values_.clear();
        registryFreed = registry_->release(held);
    }
    cost_ = 0;
    // A dictionary of a million made-up names: the C library is asked to return the pages.
    if (freed + registryFreed >= kReturnFreedMemoryBytes)
        TPlatformUtils::ReleaseFreeMemory();
}

void TMetaDataDictionary::AddValue(std::string_view name, std::string_view value)
{
    std::string key = asciiLower(name);
    const std::uint64_t cost =
        kDictionaryEntryCost + TextHeapCost(key.size()) + TextHeapCost(value.size());
    const auto [it, added] = values_.try_emplace(std::move(key));
    if (!added)
        return;
    it->second.text.assign(value);
    TMetaLoadBudget* budget = CurrentLoadBudget();
    if (budget != nullptr && !budget->tryTake(cost)) {
        values_.erase(it);
        throw TCorruptData(std::string(kLoadBudgetSpent));
    }
    cost_ += cost;
    std::uint64_t registryCost = 0;
    try {
        it->second.entry = &registry_->acquire(it->first, name, FileTypes, registryCost);
    } catch (...) {
        // Out of memory in the registry: a value whose key is not registered is not kept.
        values_.erase(it);
        cost_ -= cost;
        throw;
    }
    // A new key's entry in the registry is charged as well; should it not fit, the value stays
    // (it is registered already) and the load ends at the next one.
    if (budget != nullptr && registryCost != 0)
        (void)budget->tryTake(registryCost);
}

const std::string* TMetaDataDictionary::find(std::string_view key) const
{
    auto it = hasAsciiUpper(key) ? values_.find(asciiLower(key)) : values_.find(key);
    return it == values_.end() ? nullptr : &it->second.text;
}

void TMetaDataDictionary::chargeGrowth(std::uint64_t bytes)
{
    ChargeLoadMemory(bytes);
    cost_ += bytes;
}

bool TMetaDataDictionary::ReplaceValue(std::string_view key, std::string_view value)
{
    auto it = hasAsciiUpper(key) ? values_.find(asciiLower(key)) : values_.find(key);
    if (it == values_.end())
        return false;
    std::string& text = it->second.text;
    if (value.size() > text.size())
        chargeGrowth(TextHeapCost(value.size()) -
                     std::min(TextHeapCost(value.size()), TextHeapCost(text.size())));
    text.assign(value);
    return true;
}

bool TMetaDataDictionary::AppendToValue(std::string_view key, std::string_view text)
{
    auto it = hasAsciiUpper(key) ? values_.find(asciiLower(key)) : values_.find(key);
    if (it == values_.end())
        return false;
    // A text that grows by appending doubles its block as it goes: it holds up to twice its
    // length.
    chargeGrowth(2 * text.size());
    it->second.text.append(text);
    return true;
}

std::vector<TMetaKeyValue> TMetaDataDictionary::GetKeyNames() const
{
    std::vector<TMetaKeyValue> lines;
    lines.reserve(values_.size());
    // A held entry stays, and its name never changes once entered.
    for (const auto& [key, stored] : values_)
        lines.push_back({stored.entry != nullptr ? stored.entry->key.Name : key, stored.text});
    std::sort(lines.begin(), lines.end(), [](const TMetaKeyValue& a, const TMetaKeyValue& b) {
        const int c = compareWithoutCase(a.name, b.name);
        return c != 0 ? c < 0 : a.name < b.name;
    });
    return lines;
}

std::vector<std::string> TMetaDataDictionary::GetAllKeyNames()
{
    return MetaKeyRegistry().allKeyNames();
}

std::vector<std::string> TMetaDataDictionary::GetAllKeyNamesOfKind(TMetaFileType kind)
{
    return MetaKeyRegistry().allKeyNamesOfKind(kind);
}

// ---- TMetaDataList ----

void TMetaDataList::insertSorted(std::unique_ptr<TMetaData> child)
{
    // A reader made for a block of the file is part of what the load builds (a file of many
    // movie boxes makes a reader for each).
    ChargeLoadMemory(kChildReaderCost);
    // After the last child of equal or lower priority: the list stays sorted, equals keep the
    // order they were added in.
    const auto pos =
        std::upper_bound(items_.begin(), items_.end(), child->Priority,
                         [](std::int32_t priority, const std::unique_ptr<TMetaData>& c) {
                             return priority < c->Priority;
                         });
    items_.insert(pos, std::move(child));
}

std::unique_ptr<TMetaData> TMetaDataList::Extract(const TMetaData& child)
{
    const auto it =
        std::find_if(items_.begin(), items_.end(),
                     [&](const std::unique_ptr<TMetaData>& c) { return c.get() == &child; });
    if (it == items_.end())
        return nullptr;
    std::unique_ptr<TMetaData> taken = std::move(*it);
    items_.erase(it);
    return taken;
}

void TMetaDataList::Adopt(std::unique_ptr<TMetaData> child)
{
    if (child)
        insertSorted(std::move(child));
}

// ---- TMetaData ----

std::string TMetaData::NormalizeKey(std::string_view key) const
{
    if (const auto colon = key.find(':'); colon != std::string_view::npos)
        key.remove_prefix(colon + 1);
    if (key == "#comment")
        return {};
    std::string result;
    result.reserve(key.size());
    char previous = '\0';
    for (std::size_t i = 0; i < key.size(); ++i) {
        char c = key[i];
        if ((i == 0 || previous == '-' || previous == '_') && c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        previous = key[i];
        if (c != '-' && c != '_')
            result += c;
    }
    return result;
}

void TMetaData::AddValue(std::string_view name, std::string_view value)
{
    value = trimRightIf(value, isSpaceOrControl);
    if (!value.empty() && !name.empty())
        Values.AddValue(name, value);
}

void TMetaData::AddIntValue(std::string_view name, std::int32_t value)
{
    if (value != 0 && !name.empty())
        Values.AddValue(name, std::to_string(value));
}

void TMetaData::LoadFromStream(TByteReader& stream)
{
    const TOutermostLoad load(stream.remaining());
    loadError_.clear();
    try {
        ReadFromStream(stream);
    } catch (const TCorruptData& e) {
        // The file is malformed from here on (or has cost what a file of its size may); what
        // was read before stays valid.
        loadError_ = e.what();
    }
}

void TMetaData::LoadFromFile(const std::string& fileName)
{
    LoadFromOpenFile(TByteSource::openFile(fileName), fileName);
}

void TMetaData::LoadFromOpenFile(const TByteSource& source, const std::string& fileName)
{
    const TOutermostLoad load(source.size());
    ReadFromOpenFile(source, fileName);
}

void TMetaData::ReadFromOpenFile(const TByteSource& source, const std::string& /*fileName*/)
{
    TByteReader stream = source.reader();
    LoadFromStream(stream);
}

void TMetaData::ReadFromStream(TByteReader& /*stream*/) {}

std::string TMetaData::GetValue(std::string_view key) const
{
    // Many files carry no metadata at all, and the item analysis asks each for dozens of keys.
    if (Values.empty() && Children.empty())
        return {};
    std::string lowered;
    std::string_view lowerKey = key;
    if (hasAsciiUpper(key)) {
        lowered = asciiLower(key);
        lowerKey = lowered;
    }
    if (const std::string* own = Values.find(lowerKey))
        return *own;
    for (const auto& child : Children) {
        std::string value = child->GetValue(lowerKey);
        if (!value.empty())
            return value;
    }
    return {};
}

std::int32_t TMetaData::GetIntValue(std::string_view key) const
{
    const std::string value = GetValue(key);
    std::string_view text = value;
    if (const auto dot = text.find('.'); dot != std::string_view::npos)
        text = text.substr(0, dot);
    return parseInt32(text).value_or(0);
}

TDateTime TMetaData::GetDateTimeValue(std::string_view key) const
{
    return ParseExifDateTime(GetValue(key));
}

std::string TMetaData::GetFirstValue(std::span<const std::string_view> keys) const
{
    for (std::string_view key : keys) {
        std::string value = GetValue(key);
        if (!value.empty())
            return value;
    }
    return {};
}

std::int32_t TMetaData::GetFirstIntValue(std::span<const std::string_view> keys) const
{
    return parseInt32(GetFirstValue(keys)).value_or(0);
}

std::optional<std::vector<std::uint8_t>>
TMetaData::GetThumbnailStream(const std::string& fileName) const
{
    if (!HasThumbnail())
        return std::nullopt;
    // A reader may record a negative or oversized length from a damaged file; such a range is no
    // thumbnail.
    if (ThumbnailOffset < 0 || ThumbnailLength < 0 || ThumbnailLength > kMaxThumbnailBytes)
        return std::nullopt;
    const TByteSource source = TByteSource::openFile(fileName);
    const auto offset = static_cast<std::uint64_t>(ThumbnailOffset);
    const auto length = static_cast<std::uint64_t>(ThumbnailLength);
    if (offset > source.size() || length > source.size() - offset)
        return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    try {
        source.read(offset, bytes);
    } catch (const TCorruptData&) {
        // The file shrank since it was opened.
        return std::nullopt;
    }
    return bytes;
}

void TMetaData::SetFileTypes(TMetaFileTypes value)
{
    fileTypes_ = value;
    Values.FileTypes = value;
    Children.FileTypes = value;
}

TDateTime TMetaData::ParseExifDateTime(std::string_view text)
{
    TDateTimeParts parts;
    if (text.size() == 10) {
        parts.year = fieldAt(text, 0, 4);
        parts.month = fieldAt(text, 5, 2);
        parts.day = fieldAt(text, 8, 2);
        return tryEncodeDateTime(parts).value_or(0);
    }
    if (text.size() < 19)
        return 0;
    bool utc = false;
    if (compareWithoutCase(text.substr(0, 3), "utc") == 0) {
        text.remove_prefix(3);
        utc = true;
    }
    text = trimSpacesAndControls(text);
    parts.year = fieldAt(text, 0, 4);
    parts.month = fieldAt(text, 5, 2);
    parts.day = fieldAt(text, 8, 2);
    parts.hour = fieldAt(text, 11, 2);
    parts.minute = fieldAt(text, 14, 2);
    parts.second = fieldAt(text, 17, 2);
    // ISO 8601 as XMP writes it: "2021-03-04T05:06:07.25Z" is UTC.
    std::string_view zone = text.substr(std::min<std::size_t>(text.size(), 19));
    if (zone.starts_with('.')) {
        zone.remove_prefix(1);
        while (!zone.empty() && zone.front() >= '0' && zone.front() <= '9')
            zone.remove_prefix(1);
    }
    if (zone == "Z" || zone == "z")
        utc = true;
    const auto value = tryEncodeDateTime(parts);
    if (!value)
        return 0;
    // Converted by the zone rules in force on that date, so a summer date read in winter still
    // gets its summer offset.
    return utc ? utcToLocal(*value) : *value;
}

} // namespace nmw
