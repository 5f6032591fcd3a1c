#pragma once

// The tag language's texts: "IMG_<Inc Nr:001>_<Date:yyyy-mm-dd>", "<Artist|Unknown>",
// "<Name:substr:2:3:upper>". A text is parsed once into a TPreparedTags made of segments, kept in
// the process-wide cache under its exact text, and evaluated for any number of items.
//
// Grammar, byte by byte:
//   <name ... >     a tag; ">" always ends it (also inside quotes) and tags never nest
//   :param          a parameter; after the first modifier keyword the parameters are the
//                   modifier's; double quotes protect ":" and keep a keyword from being one
//   |text  ||name   a text fallback or a tag fallback, only before the first ":"
//   ?<...>          kept literally, so regular-expression groups such as (?<year>\d+) pass through
//   <-> <-:_>       a delimiter, put only between two non-empty parts
// Bytes below 0x20 are dropped from every text that holds a "<".

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace nmw {

class TRenInfo;
struct TTagMethodDefinition;

using TTagParams = std::vector<std::string>;

// Parameter n (from 0), or null when the tag has fewer.
inline const std::string* TagParam(const TTagParams& params, std::size_t n)
{
    return params.size() > n ? &params[n] : nullptr;
}

class EInvalidTagsException : public std::runtime_error
{
public:
    EInvalidTagsException() : std::runtime_error("Invalid tags") {}
};

enum class TSegmentKind : std::uint8_t { Str, Param, Delimiter, Modifier, Alternative, Tag };

// Segments. `Kind` replaces the run-time type tests a class hierarchy would need; the classes keep
// the field names the rest of the program and the tag editor use.
struct TPreparedSegment
{
    explicit TPreparedSegment(TSegmentKind kind) : Kind(kind) {}
    virtual ~TPreparedSegment() = default;
    TPreparedSegment(const TPreparedSegment&) = delete;
    TPreparedSegment& operator=(const TPreparedSegment&) = delete;

    const TSegmentKind Kind;
    std::string Text;
    bool InQuotes = false; // parser state only
};

struct TStrSegment : TPreparedSegment
{
    TStrSegment() : TPreparedSegment(TSegmentKind::Str) {}
};

// One raw parameter as typed, double quotes kept.
struct TParamSegment : TPreparedSegment
{
    TParamSegment() : TPreparedSegment(TSegmentKind::Param) {}
};

// `Text` is what goes between two non-empty parts.
struct TDelimiterSegment : TPreparedSegment
{
    TDelimiterSegment() : TPreparedSegment(TSegmentKind::Delimiter) {}
};

// `Text` is the keyword as typed; `Params` its parameter values, quotes removed.
struct TTagModifierSegment : TPreparedSegment
{
    TTagModifierSegment() : TPreparedSegment(TSegmentKind::Modifier) {}
    std::uint8_t Id = 0;
    TTagParams Params;
};

// Common part of tags and tag fallbacks: `Text` is the lower-cased name, `ShortName` what follows
// its first space, `Definition` the built-in tag (null: the name reads metadata).
struct TBaseTagSegment : TPreparedSegment
{
    using TPreparedSegment::TPreparedSegment;
    std::string ShortName;
    const TTagMethodDefinition* Definition = nullptr; // owned by the tag table, which never changes
};

// "|text" (IsTag false, Text = the text) or "||name" (IsTag true, Text = the lower-cased name).
struct TTagAlternative : TBaseTagSegment
{
    TTagAlternative() : TBaseTagSegment(TSegmentKind::Alternative) {}
    bool IsTag = false;
    std::string TypedName;
};

struct TTagSegment : TBaseTagSegment
{
    TTagSegment() : TBaseTagSegment(TSegmentKind::Tag) {}
    std::vector<std::unique_ptr<TParamSegment>> Params; // raw, in typed order
    std::string TypedName;
    TTagParams ParamValues; // parameters before the first modifier keyword, quotes removed
    std::vector<std::unique_ptr<TTagModifierSegment>> Modifiers;
    std::vector<std::unique_ptr<TTagAlternative>> Alternatives;
};

// A parsed text. Never changed after construction, so one instance serves every caller.
class TPreparedTags
{
public:
    // Throws EInvalidTagsException for a malformed text, and for one of more than 10,000 tags,
    // parameters and fallbacks together.
    explicit TPreparedTags(std::string_view text);

    std::vector<std::unique_ptr<TPreparedSegment>> Segments; // Str, Tag and Delimiter only
    bool HasTags = false;
    // About what the parsed form holds in memory, in bytes (for the cache's limit).
    std::size_t MemoryBytes() const;

    // The text's value for one item at position `index` of the batch. A tag that fails gives the
    // item status 116 and contributes nothing; this never throws for a failing tag.
    [[nodiscard]] std::string Execute(TRenInfo& item, int index) const;
    // The same, appending to `out` (the hot path of previews).
    void Execute(TRenInfo& item, int index, std::string& out) const;

    // The cached prepared form of `text`, or null for a malformed text. The cache may drop it at
    // any later call; the caller's share keeps it alive while it is used.
    static std::shared_ptr<const TPreparedTags> GetPreparedTags(std::string_view text);
    // `text` unchanged when it holds no "<"; the empty text when it is malformed.
    static std::string ReplaceTags(std::string_view text, TRenInfo& item, int index);
    static bool TagsBalanced(std::string_view text);
    static void CountTagBrackets(std::string_view text, int& opening, int& closing);
    // 0 for an empty text, one that begins with a digit, or one that is no keyword.
    static std::uint8_t FindModifierId(std::string_view text);

private:
    void ParseTagText(std::string_view text);
    void ResolveSegments();
    static void LookupTagDefinition(TBaseTagSegment& tag);
    static void SplitParamsAndModifiers(TTagSegment& tag);
};

// Keys are compared byte for byte: case and spaces matter. The cache holds at most kMaxBytes
// (keys and parsed forms): a script can hand over any number of distinct texts of up to 1 Mi
// characters. Past that, the texts cached first are dropped first; a text larger than
// kMaxEntryBytes is parsed for its caller alone. A dropped text lives on for as long as a caller
// still holds its share, so dropping is safe at any call, also while another text is evaluated.
class TPreparedTagsCache
{
public:
    static constexpr std::size_t kMaxBytes = std::size_t{32} << 20;
    static constexpr std::size_t kMaxEntryBytes = kMaxBytes / 8;

    // Throws EInvalidTagsException for a malformed text, which is then not cached.
    std::shared_ptr<const TPreparedTags> GetOrCreate(std::string_view text);
    void ClearCache();
    std::size_t Count() const { return fEntries.size(); }
    // What the cached texts hold, as counted against kMaxBytes.
    std::size_t Bytes() const { return fBytes; }

private:
    struct TEntry
    {
        std::shared_ptr<const TPreparedTags> Prepared;
        std::size_t Bytes = 0;
    };
    struct THash
    {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const
        {
            return std::hash<std::string_view>{}(s);
        }
    };
    std::unordered_map<std::string, TEntry, THash, std::equal_to<>> fEntries;
    // The keys in the order they were cached (views of the map's own keys).
    std::deque<std::string_view> fOrder;
    std::size_t fBytes = 0;
};

TPreparedTagsCache& PreparedTagsCache();

// "..." loses its quotes ("" inside standing for one quote, anything after the closing quote
// dropped, an unclosed quote keeping the rest); a text that does not begin with a quote stays.
std::string RemoveTagQuotes(std::string_view text);

// The whole text as a decimal integer with an optional sign, within 32 bits (or 64 bits when
// wide); nothing otherwise.
std::optional<std::int64_t> ParseTagInteger(std::string_view text, bool wide = false);

// The modifier keywords, for the parser and the tag editor.
struct TTagModifierDefinition
{
    std::uint8_t Id = 0;
    std::vector<std::string> ParamNames;
};

enum class TTagModifierId : std::uint8_t {
    Substr = 1,
    RSubstr,
    Remove,
    Replace,
    Lower,
    Upper,
    Word,
    Append,
    Prepend,
    Pad,
    Add,
    Subtract,
    Trim,
    Prefix,
    Suffix,
    Insert,
    Default,
    Alt,
    TitleCase,
    Divide,
    Multiply,
};

struct TTagModifierEntry
{
    std::string Keyword; // lower case
    TTagModifierDefinition Definition;
};

// The 21 modifiers in registration order; built on first use and never changed.
const std::vector<TTagModifierEntry>& TagModifiers();

} // namespace nmw
