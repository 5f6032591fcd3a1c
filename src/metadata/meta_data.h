#pragma once

// The metadata reader base. A reader parses a file's bytes once into a dictionary of named text
// values and may own child readers for blocks embedded in the file (EXIF, XMP, IPTC, ID3 ...).
// Lookups try the reader's own values first and then its children in priority order, so the outer
// format's own fields win over embedded blocks.
//
// Every key any dictionary stores is entered once in the process-wide key registry, which keeps
// the spelling of its first storing and the kinds of file it was seen in; every list of metadata
// fields the user is offered comes from there. It holds the keys of the values that exist and a
// bounded number of keys let go, not every name any file ever brought.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/date_time.h"
#include "metadata/byte_reader.h"

namespace nmw {

enum class TMetaFileType : std::uint8_t {
    mftUnknown,
    mftOther,
    mftImage,
    mftVideo,
    mftAudio,
    mftDocument,
    mftExifTool
};

// A set of file kinds in one byte: kind n is bit n ({mftExifTool} is 0x40).
class TMetaFileTypes
{
public:
    constexpr TMetaFileTypes() = default;
    constexpr TMetaFileTypes(std::initializer_list<TMetaFileType> types)
    {
        for (TMetaFileType t : types)
            insert(t);
    }
    static constexpr TMetaFileTypes fromByte(std::uint8_t bits)
    {
        TMetaFileTypes set;
        set.bits_ = bits & 0x7F;
        return set;
    }

    constexpr std::uint8_t toByte() const { return bits_; }
    constexpr bool empty() const { return bits_ == 0; }
    constexpr bool contains(TMetaFileType t) const { return (bits_ & bit(t)) != 0; }
    constexpr void insert(TMetaFileType t) { bits_ = static_cast<std::uint8_t>(bits_ | bit(t)); }
    constexpr TMetaFileTypes& operator|=(TMetaFileTypes other)
    {
        bits_ = static_cast<std::uint8_t>(bits_ | other.bits_);
        return *this;
    }
    friend constexpr TMetaFileTypes operator|(TMetaFileTypes a, TMetaFileTypes b) { return a |= b; }
    friend constexpr bool operator==(TMetaFileTypes, TMetaFileTypes) = default;

private:
    static constexpr std::uint8_t bit(TMetaFileType t)
    {
        return static_cast<std::uint8_t>(1u << static_cast<unsigned>(t));
    }
    std::uint8_t bits_ = 0;
};

// Transparent hashing so lookups by std::string_view need no temporary string.
struct TTextHash
{
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept
    {
        return std::hash<std::string_view>{}(text);
    }
};

// One registry entry: the key in the letter case of the first AddValue that stored it, and every
// kind of file it has been stored for.
struct TMetaKey
{
    std::string Name;
    TMetaFileTypes FileTypes;
};

// A name and a value as GetKeyNames lists them.
struct TMetaKeyValue
{
    std::string name;
    std::string value;
    friend bool operator==(const TMetaKeyValue&, const TMetaKeyValue&) = default;
};

// Keys by their lower-case form. A key stays while a dictionary holds it; once the last one that
// does is gone (its file's values freed), the key is kept among the most recently let go
// (kMaxRetiredKeys of them, kMaxRetiredKeyBytes at most), so that field lists still offer the
// keys of items just removed, and the oldest of those make room. Key names come from the files'
// own text (XMP properties, custom document properties, tag names), so without this a folder of
// files with a million made-up names each would hold them all until the program ends.
class TMetaKeyRegistry
{
public:
    // One key, with the count of dictionaries that hold it. Entries do not move while they exist,
    // so a dictionary keeps a pointer to each of its own.
    struct TEntry
    {
        TMetaKey key;
        // The map's own key of this entry.
        const std::string* lowerKey = nullptr;
        // An entry no dictionary holds is in the list of those let go.
        std::size_t holders = 0;
        // Neighbours in the list of entries no dictionary holds. The list is threaded through
        // the entries, so letting go of a million keys allocates nothing (a node allocated for
        // each would land in the holes of the freed values and keep their pages in use).
        TEntry* olderRetired = nullptr;
        TEntry* newerRetired = nullptr;
    };

    TMetaKeyRegistry() = default;
    TMetaKeyRegistry(const TMetaKeyRegistry&) = delete;
    TMetaKeyRegistry& operator=(const TMetaKeyRegistry&) = delete;

    // A key seen without a dictionary holding it: entered (or given the kinds) as by acquire, and
    // kept as a key let go.
    void registerKey(std::string_view lowerKey, std::string_view name, TMetaFileTypes fileTypes);
    // Registers a key a dictionary has just added and counts the dictionary as one that holds it:
    // a new key is entered with this spelling and kinds; a known key keeps its spelling and gains
    // the kinds. addedCost is what a new entry costs in memory (0 for a known key).
    TEntry& acquire(std::string_view lowerKey, std::string_view name, TMetaFileTypes fileTypes,
                    std::uint64_t& addedCost);
    // The dictionary holding these keys lets go of them; returns what the entries dropped for
    // good cost in memory.
    std::uint64_t release(std::span<TEntry* const> entries);

    std::optional<TMetaKey> find(std::string_view lowerKey) const;
    // Sorted names of every key seen in a built-in reader: keys whose kinds are exactly
    // {mftExifTool} (seen only in ExifTool output) and names starting with "@" are left out.
    std::vector<std::string> allKeyNames() const;
    // Sorted names of every key whose kinds contain kind.
    std::vector<std::string> allKeyNamesOfKind(TMetaFileType kind) const;
    // Entries in all, and those no dictionary holds.
    std::size_t size() const;
    std::size_t retiredCount() const;

private:
    TEntry& enter(std::string_view lowerKey, std::string_view name, TMetaFileTypes fileTypes,
                  std::uint64_t& addedCost);
    void retire(TEntry& entry);
    void revive(TEntry& entry);
    std::uint64_t evictBeyondBounds();

    // Readers normally run on the GUI thread; the lock keeps the one shared table sound should
    // items ever be analysed elsewhere.
    mutable std::mutex mutex_;
    std::unordered_map<std::string, TEntry, TTextHash, std::equal_to<>> keys_;
    // Entries no dictionary holds, from the one let go longest ago.
    TEntry* oldestRetired_ = nullptr;
    TEntry* newestRetired_ = nullptr;
    std::size_t retiredCount_ = 0;
    std::uint64_t retiredBytes_ = 0;
};

// Keys no dictionary holds that the registry keeps, and the memory they may take together.
inline constexpr std::size_t kMaxRetiredKeys = 16384;
inline constexpr std::uint64_t kMaxRetiredKeyBytes = 4ull * 1024 * 1024;
// What a dictionary entry and a registry entry cost beyond their texts' heap blocks: the hash
// node (next pointer, two strings, the entry pointer or the count of holders, the cached hash,
// rounded to the allocator's block) and its share of the bucket array, which grows by doubling.
inline constexpr std::uint64_t kDictionaryEntryCost = 144;
inline constexpr std::uint64_t kRegistryEntryCost = 144;

// The process-wide registry, created empty on first use and kept until the process ends.
TMetaKeyRegistry& MetaKeyRegistry();

// Text values by lower-case key (ASCII letters folded, other bytes unchanged). The first value
// stored under a key stays. Every key is registered under the dictionary's FileTypes and held in
// the registry while the dictionary keeps it. During a load, what each key and value costs is
// charged to the load's budget (load_budget.h); a spent budget refuses the value.
class TMetaDataDictionary
{
    // A value and the registry entry of its key, which the dictionary holds while it keeps the
    // value (the pointer adds nothing to the size of the hash node's heap block).
    struct TStored
    {
        std::string text;
        TMetaKeyRegistry::TEntry* entry = nullptr;
    };
    using TMap = std::unordered_map<std::string, TStored, TTextHash, std::equal_to<>>;

public:
    // Iterates over (lower-case key, value) pairs.
    class const_iterator
    {
    public:
        using value_type = std::pair<const std::string&, const std::string&>;
        explicit const_iterator(TMap::const_iterator it) : it_(it) {}
        value_type operator*() const { return {it_->first, it_->second.text}; }
        const_iterator& operator++()
        {
            ++it_;
            return *this;
        }
        friend bool operator==(const const_iterator&, const const_iterator&) = default;

    private:
        TMap::const_iterator it_;
    };

    // Keys are registered in registry, which must outlive the dictionary.
    explicit TMetaDataDictionary(TMetaKeyRegistry& registry = MetaKeyRegistry())
        : registry_(&registry)
    {
    }
    ~TMetaDataDictionary();
    TMetaDataDictionary(const TMetaDataDictionary&) = delete;
    TMetaDataDictionary& operator=(const TMetaDataDictionary&) = delete;

    // Stores value (an empty one included) under the lower-cased name unless the key is present.
    // Throws TCorruptData, storing nothing, when the current load's budget is spent.
    void AddValue(std::string_view name, std::string_view value);
    // The value stored under key (compared after folding its ASCII letters); nullptr when absent.
    const std::string* find(std::string_view key) const;
    // Replaces the value already stored under key, in place (readers that join a value with a
    // later field, such as a GPS reference or repeated IPTC keywords); false when key is absent.
    bool ReplaceValue(std::string_view key, std::string_view value);
    // Appends text to the value stored under key, in place, so that a value joined from many
    // fields grows in linear time; false when key is absent.
    bool AppendToValue(std::string_view key, std::string_view text);
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    std::size_t size() const { return values_.size(); }
    bool empty() const { return values_.empty(); }
    void clear();
    const_iterator begin() const { return const_iterator(values_.begin()); }
    const_iterator end() const { return const_iterator(values_.end()); }

    // One entry per key: its registered name and the value, sorted by name without regard to
    // letter case.
    std::vector<TMetaKeyValue> GetKeyNames() const;
    // The registry's names except keys seen only in ExifTool output (see TMetaKeyRegistry).
    static std::vector<std::string> GetAllKeyNames();
    static std::vector<std::string> GetAllKeyNamesOfKind(TMetaFileType kind);

    // The kinds recorded in the registry for the keys this dictionary stores.
    TMetaFileTypes FileTypes;

private:
    // Charges bytes a value grows by to the current load, if any.
    void chargeGrowth(std::uint64_t bytes);

    TMetaKeyRegistry* registry_; // not owned
    TMap values_;
    // What the entries cost in memory, charged as they were stored.
    std::uint64_t cost_ = 0;
};

class TMetaData;

// A reader's child readers, kept sorted by Priority (ascending, stable among equals). The list
// owns them. FileTypes is the kind set new children inherit.
class TMetaDataList
{
public:
    // The first child whose class is exactly T (a subclass does not match); nullptr when none.
    template <class T> T* FindByClass() const;
    // A new child of class T with this priority and the list's kinds, sorted into place.
    template <class T> T& AddNew(std::int32_t priority);
    // FindByClass, else AddNew: two blocks of one kind in a file feed one child reader.
    template <class T> T& GetOrAdd(std::int32_t priority);
    // Takes child out of the list without destroying it; nullptr when it is not in the list.
    std::unique_ptr<TMetaData> Extract(const TMetaData& child);
    // Sorts a child taken from another reader into place; it keeps its priority and kinds.
    void Adopt(std::unique_ptr<TMetaData> child);

    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    TMetaData& operator[](std::size_t index) const { return *items_.at(index); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

    TMetaFileTypes FileTypes;

private:
    void insertSorted(std::unique_ptr<TMetaData> child);
    std::vector<std::unique_ptr<TMetaData>> items_;
};

// Priorities of the child readers; a lower number is consulted first.
inline constexpr std::int32_t kPriorityJfif = 1;
inline constexpr std::int32_t kPriorityId3 = 1;
inline constexpr std::int32_t kPriorityEml = 1;
inline constexpr std::int32_t kPriorityXmp = 2;
inline constexpr std::int32_t kPriorityXmpExtended = 3;
inline constexpr std::int32_t kPriorityExif = 4;
inline constexpr std::int32_t kPriorityQtff = 4;
inline constexpr std::int32_t kPriorityIptc = 5;
inline constexpr std::int32_t kPriorityJps = 6;
inline constexpr std::int32_t kPriorityMakerNote = 6;

// What a child reader costs the load that makes it, beyond its values.
inline constexpr std::uint64_t kChildReaderCost = 1024;

// What a thumbnail copy may allocate; embedded previews are a few hundred kilobytes.
inline constexpr std::int64_t kMaxThumbnailBytes = 64ll * 1024 * 1024;

// The base of every metadata reader. A reader has no constructor of its own: it is created
// empty, filled once by LoadFromFile or LoadFromStream, then read many times.
//
// A reader parses in ReadFromStream, through the TByteReader it is given. Corrupt data makes
// the byte reader throw TCorruptData; LoadFromStream catches it, so the reader keeps every value
// it stored before the fault (and its parent goes on with the rest of the file).
class TMetaData
{
public:
    TMetaData() = default;
    virtual ~TMetaData() = default;
    TMetaData(const TMetaData&) = delete;
    TMetaData& operator=(const TMetaData&) = delete;

    // Turns a key name taken from the file's own text into the stored form: everything up to the
    // first ":" goes, "#comment" becomes empty, the first letter and every letter after "-" or
    // "_" is upper-cased and the "-" and "_" go ("date-time_original" gives "DateTimeOriginal").
    // An empty result means the value is not stored.
    virtual std::string NormalizeKey(std::string_view key) const;
    // Removes trailing bytes below 33 (blanks, control characters) from value and stores it when
    // both are non-empty.
    virtual void AddValue(std::string_view name, std::string_view value);
    // Stores the decimal text of a non-zero value straight into Values (not through AddValue).
    void AddIntValue(std::string_view name, std::int32_t value);

    // Parses the stream from its cursor. Never throws TCorruptData: the reader keeps what it had
    // read, and loadError() tells what stopped it. I/O errors (TReadError) reach the caller.
    // Outside a load (the outermost reader) it starts one, whose budget is a multiple of what
    // remains of the stream; a child reader loaded inside another's load charges that one.
    void LoadFromStream(TByteReader& stream);
    // For a block handed over as stream.sub(length).
    void LoadFromStream(TByteReader&& stream) { LoadFromStream(stream); }
    // Opens a regular file and parses it from its start; throws TReadError when the file cannot
    // be opened or read.
    void LoadFromFile(const std::string& fileName);
    // The same for a file the caller has already opened as source (fileName names it), within a
    // load whose budget is a multiple of the file's size (unless a load is already running).
    void LoadFromOpenFile(const TByteSource& source, const std::string& fileName);

    // Own value first (an empty one included), else the first non-empty value of the children.
    virtual std::string GetValue(std::string_view key) const;
    // GetValue cut before its first "." as a 32-bit integer ("12.7" gives 12); 0 otherwise.
    virtual std::int32_t GetIntValue(std::string_view key) const;
    // ParseExifDateTime of GetValue.
    virtual TDateTime GetDateTimeValue(std::string_view key) const;
    std::string GetFirstValue(std::span<const std::string_view> keys) const;
    std::string GetFirstValue(std::initializer_list<std::string_view> keys) const
    {
        return GetFirstValue(std::span<const std::string_view>(keys.begin(), keys.size()));
    }
    // GetFirstValue as a 32-bit integer, not cut at "." ("12.7" gives 0).
    std::int32_t GetFirstIntValue(std::span<const std::string_view> keys) const;
    std::int32_t GetFirstIntValue(std::initializer_list<std::string_view> keys) const
    {
        return GetFirstIntValue(std::span<const std::string_view>(keys.begin(), keys.size()));
    }

    bool HasThumbnail() const { return ThumbnailOffset != 0 && ThumbnailLength != 0; }
    // The embedded thumbnail's bytes, read from fileName at ThumbnailOffset; nothing when this
    // reader (children are not asked) has none, or when the recorded range is not inside the
    // file. The file is not opened when there is no thumbnail. Throws TReadError.
    std::optional<std::vector<std::uint8_t>> GetThumbnailStream(const std::string& fileName) const;

    TMetaFileTypes FileTypes() const { return fileTypes_; }
    // Also gives the kinds to Values (its keys register under them) and to Children (children
    // created later inherit them).
    void SetFileTypes(TMetaFileTypes value);

    // "yyyy:mm:dd hh:nn:ss" (separators not examined) or "yyyy:mm:dd" to a local date-time; a
    // leading "UTC" or a trailing "Z" zone (after optional fractional seconds, as XMP writes
    // it) marks a UTC time, converted to local time. A numeric zone ("+02:00") is ignored: the
    // time is the wall-clock time where the photo was taken, as EXIF's own times are. 0 for
    // anything else or a date that does not exist.
    static TDateTime ParseExifDateTime(std::string_view text);

    // What stopped the last LoadFromStream early; empty when it read to its end.
    const std::string& loadError() const { return loadError_; }

    TMetaDataList Children;
    // Sort key among siblings; 0 for a top-level reader.
    std::int32_t Priority = 0;
    // Absolute byte position and length of an embedded thumbnail in the file; 0 = none.
    std::int64_t ThumbnailOffset = 0;
    std::int64_t ThumbnailLength = 0;
    TMetaDataDictionary Values;

protected:
    // Reads an opened file; the base form parses it as a stream from its start. Readers of
    // formats that must see the whole file (ZIP archives, executables) override it.
    virtual void ReadFromOpenFile(const TByteSource& source, const std::string& fileName);
    // The parser of a format. The base reads nothing. Throw (or let the byte reader throw)
    // TCorruptData on malformed data; hand embedded blocks to children with
    // child.LoadFromStream(stream.sub(length)) so that a fault inside a block ends only that
    // block.
    virtual void ReadFromStream(TByteReader& stream);

private:
    TMetaFileTypes fileTypes_;
    std::string loadError_;
};

// ---- TMetaDataList templates ----

template <class T> T* TMetaDataList::FindByClass() const
{
    for (const auto& child : items_) {
        const TMetaData& reader = *child;
        if (typeid(reader) == typeid(T))
            return static_cast<T*>(child.get());
    }
    return nullptr;
}

template <class T> T& TMetaDataList::AddNew(std::int32_t priority)
{
    auto child = std::make_unique<T>();
    T& result = *child;
    result.Priority = priority;
    result.SetFileTypes(FileTypes);
    insertSorted(std::move(child));
    return result;
}

template <class T> T& TMetaDataList::GetOrAdd(std::int32_t priority)
{
    if (T* existing = FindByClass<T>())
        return *existing;
    return AddNew<T>(priority);
}

} // namespace nmw
