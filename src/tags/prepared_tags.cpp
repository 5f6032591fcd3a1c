/*
 * Parses a text with tags in angle brackets into a list of segments and evaluates that list for
 * one item after another. Construction has two steps in fixed order: the first splits the
 * characters into literals, tags, raw parameters and fallbacks, the second looks up the tags,
 * sorts parameters from modifiers and turns delimiter tags into delimiter segments. Evaluation is
 * const and only reads the result, so one parsed form can serve many items. The cache hands it out
 * by shared pointer, which keeps a form alive for its users after the cache has dropped it.
 */
#include "tags/prepared_tags.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "app/platform/unicode_case.h"
#include "items/ren_info.h"
#include "tags/tag_parser.h"

namespace nmw {

namespace {

// Used by delimiter tags until one of them names its own text.
constexpr std::string_view kFirstDelimiter = " - ";
// The most tags, parameters and fallbacks one text may hold. Each is a few allocations to parse
// and a step to evaluate; texts people write hold a handful, and a text of a million characters
// could otherwise hold half a million, which takes a good part of a second to parse and free.
constexpr int kMaxTagParts = 10000;

bool isTagFallback(const TPreparedSegment* segment)
{
    return segment != nullptr && segment->Kind == TSegmentKind::Alternative;
}

} // namespace

// A text that does not start with a quote is returned unchanged, inner quotes included. Otherwise
// a doubled quote stands for one quote and the first single one ends the text, dropping what
// follows: "a""b"c gives a"b. Without a closing quote everything up to the end is taken.
std::string RemoveTagQuotes(std::string_view text)
{
    if (text.empty() || text.front() != '"')
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i] != '"') {
            out += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '"') {
            out += '"';
            ++i;
        } else {
            break;
        }
    }
    return out;
}

std::optional<std::int64_t> ParseTagInteger(std::string_view text, bool wide)
{
    // std::from_chars does not accept a leading plus sign, so one is removed beforehand.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty() || text.front() == '+')
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number: "12a" stops before the end and fails, and so does a value
    // beyond 64 bits.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    // 2147483648 is therefore a number only when wide is set.
    if (!wide && (value < INT32_MIN || value > INT32_MAX))
        return std::nullopt;
    return value;
}

// ---------------------------------------------------------------------------------------------
// Modifier keywords

const std::vector<TTagModifierEntry>& TagModifiers()
{
    // Built once, on first use. Ids follow the row order from 1, so substr is 1, lower is 5 and
    // multiply is 21, while 0 stays free to mean "no modifier". A row inserted in the middle
    // renumbers all rows after it, which matters to any code that relies on an id.
    static const std::vector<TTagModifierEntry> table = [] {
        struct TRow
        {
            const char* keyword;
            std::vector<std::string> params;
        };
        const TRow rows[] = {
            {"substr", {"pos", "count"}},
            {"rsubstr", {"pos", "count"}},
            {"remove", {"pos", "count"}},
            {"replace", {"replace", "with"}},
            {"lower", {"pos", "count"}},
            {"upper", {"pos", "count"}},
            {"word", {"index", "count"}},
            {"append", {"text"}},
            {"prepend", {"text"}},
            {"pad", {"length", "character"}},
            {"add", {"number"}},
            {"subtract", {"number"}},
            {"trim", {}},
            {"prefix", {"text"}},
            {"suffix", {"text"}},
            {"insert", {"text", "pos"}},
            {"default", {"text"}},
            {"alt", {"tagname"}},
            {"titlecase", {"pos", "count"}},
            {"divide", {"number"}},
            {"multiply", {"number"}},
        };
        std::vector<TTagModifierEntry> entries;
        std::uint8_t id = 1;
        for (const TRow& row : rows)
            entries.push_back({row.keyword, {id++, row.params}});
        return entries;
    }();
    return table;
}

std::uint8_t TPreparedTags::FindModifierId(std::string_view text)
{
    // No keyword starts with a digit, so numeric parameters skip the table search.
    if (text.empty() || (text.front() >= '0' && text.front() <= '9'))
        return 0;
    // The whole text must match, apart from case. A parameter arrives here with its quotes still
    // on, so a quoted "lower" is not a keyword and stays an ordinary parameter.
    for (const TTagModifierEntry& entry : TagModifiers())
        if (asciiEqualsIgnoreCase(entry.Keyword, text))
            return entry.Definition.Id;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Parsing

void TPreparedTags::CountTagBrackets(std::string_view text, int& opening, int& closing)
{
    opening = static_cast<int>(std::count(text.begin(), text.end(), '<'));
    closing = static_cast<int>(std::count(text.begin(), text.end(), '>'));
}

// Only the numbers of brackets are compared, not their order, and brackets inside quotes count as
// well. The parser applies the same test before it reads the text.
bool TPreparedTags::TagsBalanced(std::string_view text)
{
    int opening = 0;
    int closing = 0;
    CountTagBrackets(text, opening, closing);
    return opening == closing;
}

TPreparedTags::TPreparedTags(std::string_view text)
{
    ParseTagText(text);
    ResolveSegments();
}

// Makes one pass over the characters. Names, parameters and fallbacks are stored raw, with quotes
// and letter case as typed, because the second step still needs to see the quotes.
void TPreparedTags::ParseTagText(std::string_view text)
{
    int opening = 0;
    int closing = 0;
    CountTagBrackets(text, opening, closing);
    if (opening != closing)
        throw EInvalidTagsException();
    if (opening == 0) {
        // Nothing to parse: the text is one literal, control bytes and all.
        auto literal = std::make_unique<TStrSegment>();
        literal->Text = text;
        Segments.push_back(std::move(literal));
        return;
    }

    // The segment that receives the next character; null means that the next character starts a
    // new literal. Between the brackets of a tag, openTag stays on the tag while current moves on
    // to its parameters and fallbacks. Both only borrow: the segments are owned by Segments and by
    // the tag.
    TPreparedSegment* current = nullptr;
    TTagSegment* openTag = nullptr;
    bool escaped = false;
    int parts = 0;
    // Part 10001 throws the same exception as unbalanced brackets, so callers handle both cases
    // alike.
    const auto countPart = [&parts] {
        if (++parts > kMaxTagParts)
            throw EInvalidTagsException();
    };

    const auto append = [&](char c) {
        if (current == nullptr) {
            auto literal = std::make_unique<TStrSegment>();
            current = literal.get();
            Segments.push_back(std::move(literal));
        }
        current->Text += c;
    };

    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // The cast matters where char is signed: the bytes of non-ASCII UTF-8 characters would be
        // negative there and would be dropped along with the control bytes.
        if (static_cast<unsigned char>(c) < 0x20)
            continue;
        switch (c) {
        case '"':
            // The quote is also kept in the text for the later unquoting. A doubled quote flips
            // the state twice and so leaves it as it was.
            if (current != nullptr && (current->Kind == TSegmentKind::Param ||
                                       current->Kind == TSegmentKind::Alternative))
                current->InQuotes = !current->InQuotes;
            append(c);
            break;
        case ':':
            // A colon is plain text outside a tag and inside a quoted parameter: <a:"10:30"> has
            // one parameter, not two.
            if (openTag == nullptr ||
                (current != nullptr && current->Kind == TSegmentKind::Param && current->InQuotes)) {
                append(c);
            } else {
                // Also after a fallback: the parameter belongs to the tag.
                countPart();
                auto param = std::make_unique<TParamSegment>();
                current = param.get();
                openTag->Params.push_back(std::move(param));
            }
            break;
        case '<':
            // The escape lasts until the next closing bracket, so this opening one is literal
            // text.
            if (escaped) {
                append(c);
            } else {
                // A tag still open is left as parsed so far: tags do not nest.
                countPart();
                auto tag = std::make_unique<TTagSegment>();
                openTag = tag.get();
                current = openTag;
                Segments.push_back(std::move(tag));
                HasTags = true;
            }
            break;
        case '>':
            if (escaped) {
                escaped = false;
                append(c);
            } else {
                // Whatever follows starts a new literal.
                current = nullptr;
                openTag = nullptr;
            }
            break;
        case '?':
            // A question mark right before an opening bracket makes that pair of brackets literal.
            // The text ?<b> becomes one literal, question mark included. This works only outside a
            // tag and needs at least one character after the opening bracket.
            if (i + 2 < text.size() && text[i + 1] == '<' &&
                (current == nullptr || current->Kind == TSegmentKind::Str))
                escaped = true;
            append(c);
            break;
        case '|':
            // In a parameter, quoted or not, the bar is plain text, so fallbacks have to come
            // before the first parameter.
            if (openTag == nullptr ||
                (current != nullptr && current->Kind == TSegmentKind::Param)) {
                // Inside a tag the first bar ends the name and starts a fallback. A bar after
                // fallback text starts the next fallback, and a bar while the fallback is still
                // empty makes it a tag: <a|b||c> tries the text b and then the tag c.
                append(c);
            } else if (current == openTag) {
                countPart();
                auto alternative = std::make_unique<TTagAlternative>();
                current = alternative.get();
                openTag->Alternatives.push_back(std::move(alternative));
            } else if (isTagFallback(current)) {
                auto* alternative = static_cast<TTagAlternative*>(current);
                if (alternative->InQuotes) {
                    append(c);
                } else if (alternative->Text.empty()) {
                    alternative->IsTag = true; // "||" and "|||" alike
                } else {
                    countPart();
                    auto next = std::make_unique<TTagAlternative>();
                    current = next.get();
                    openTag->Alternatives.push_back(std::move(next));
                }
            } else {
                append(c);
            }
            break;
        default:
            append(c);
            break;
        }
    }
}

void TPreparedTags::LookupTagDefinition(TBaseTagSegment& tag)
{
    // For "exif model" the short name is "model". The full name is looked up first and the short
    // one only if that fails. Definition stays null when neither is known. Both callers have
    // lower-cased Text by then.
    const std::size_t space = tag.Text.find(' ');
    if (space != std::string::npos)
        tag.ShortName = tag.Text.substr(space + 1);
    const TTagParser& parser = TagParser();
    tag.Definition = parser.FindTag(tag.Text);
    if (tag.Definition == nullptr && !tag.ShortName.empty())
        tag.Definition = parser.FindTag(tag.ShortName);
}

// Parameters go to the tag until a modifier keyword appears, and from there on to the latest
// modifier. With nothing reserved, <name:2:lower:1:3> gives the tag "2" and the modifier lower "1"
// and "3".
void TPreparedTags::SplitParamsAndModifiers(TTagSegment& tag)
{
    const std::int32_t reserved = tag.Definition != nullptr ? tag.Definition->ReservedCount : 0;
    TTagParams* target = &tag.ParamValues;
    for (std::size_t i = 0; i < tag.Params.size(); ++i) {
        const std::string& raw = tag.Params[i]->Text;
        const std::uint8_t id = FindModifierId(raw);
        // The first ReservedCount parameters belong to the tag even if they spell a keyword: with
        // one reserved, "lower" in first place is a value. An unknown tag reserves none.
        if (id != 0 && static_cast<std::int64_t>(i) >= reserved) {
            auto modifier = std::make_unique<TTagModifierSegment>();
            modifier->Id = id;
            modifier->Text = raw;
            // Points into the modifier's own heap object, so it stays valid when the pointer moves
            // into the vector and when the vector grows.
            target = &modifier->Params;
            tag.Modifiers.push_back(std::move(modifier));
        } else {
            target->push_back(RemoveTagQuotes(raw));
        }
    }
}

void TPreparedTags::ResolveSegments()
{
    // A delimiter tag without text repeats the one before it: in a<->b<-:,>c<->d the first gives "
    // - " and the other two give a comma.
    std::string runningDelimiter(kFirstDelimiter);
    for (auto& segment : Segments) {
        if (segment->Kind != TSegmentKind::Tag)
            continue;
        auto& tag = static_cast<TTagSegment&>(*segment);
        // The spelling as typed has to be saved before the lower-casing on the next line loses it.
        tag.TypedName = tag.Text;
        tag.Text = asciiLower(tag.Text);

        // Handled before the lookup, so these two names never reach the tag definitions.
        if (tag.Text == "-" || tag.Text == "delimiter") {
            auto delimiter = std::make_unique<TDelimiterSegment>();
            if (!tag.Params.empty())
                delimiter->Text = RemoveTagQuotes(tag.Params.front()->Text);
            if (delimiter->Text.empty())
                delimiter->Text = runningDelimiter;
            runningDelimiter = delimiter->Text;
            segment = std::move(delimiter); // frees the tag
            continue;
        }

        LookupTagDefinition(tag);
        SplitParamsAndModifiers(tag);
        // Only tag fallbacks are lower-cased and looked up; text fallbacks keep their case and
        // lose their quotes.
        for (auto& alternative : tag.Alternatives) {
            if (alternative->IsTag) {
                alternative->TypedName = alternative->Text;
                alternative->Text = asciiLower(alternative->Text);
                LookupTagDefinition(*alternative);
            } else {
                alternative->Text = RemoveTagQuotes(alternative->Text);
            }
        }
    }
}

// An estimate for the cache's budget. It is taken once, when the form is stored, which is enough
// because the cache holds the form as const.
std::size_t TPreparedTags::MemoryBytes() const
{
    // Every string and vector is counted by its capacity plus its own object; heap blocks of
    // segments by their object size.
    const auto text = [](const std::string& t) { return sizeof(std::string) + t.capacity(); };
    const auto params = [&](const TTagParams& list) {
        std::size_t bytes = sizeof(TTagParams) + list.capacity() * sizeof(std::string);
        for (const std::string& p : list)
            bytes += p.capacity();
        return bytes;
    };
    std::size_t bytes = sizeof(TPreparedTags) + Segments.capacity() * sizeof(void*);
    for (const auto& segment : Segments) {
        // Literals and delimiters are counted at the size of a tag segment too.
        bytes += sizeof(TTagSegment) + segment->Text.capacity();
        if (segment->Kind != TSegmentKind::Tag)
            continue;
        const auto& tag = static_cast<const TTagSegment&>(*segment);
        bytes += tag.ShortName.capacity() + tag.TypedName.capacity() + params(tag.ParamValues);
        for (const auto& param : tag.Params)
            bytes += sizeof(TParamSegment) + text(param->Text);
        for (const auto& modifier : tag.Modifiers)
            bytes += sizeof(TTagModifierSegment) + text(modifier->Text) + params(modifier->Params);
        for (const auto& alternative : tag.Alternatives)
            bytes += sizeof(TTagAlternative) + text(alternative->Text) +
                     text(alternative->ShortName) + text(alternative->TypedName);
    }
    return bytes;
}

// ---------------------------------------------------------------------------------------------
// Evaluation

std::string TPreparedTags::Execute(TRenInfo& item, int index) const
{
    std::string out;
    Execute(item, index, out);
    return out;
}

void TPreparedTags::Execute(TRenInfo& item, int index, std::string& out) const
{
    // The text is appended to whatever out already holds. This mark keeps that earlier content
    // from counting as something a delimiter could follow.
    const std::size_t start = out.size();
    std::string_view pendingDelimiter;
    std::string tagValue; // reused by every tag of the text
    TTagParser& parser = TagParser();
    const TTagWorkScope work(parser);

    for (const auto& segment : Segments) {
        std::string_view value;
        switch (segment->Kind) {
        case TSegmentKind::Delimiter:
            pendingDelimiter = segment->Text; // a later delimiter replaces a pending one
            continue;
        case TSegmentKind::Tag:
            try {
                parser.EvaluateTagSegment(static_cast<const TTagSegment&>(*segment), index, item,
                                          tagValue);
                value = tagValue;
            } catch (...) {
                // Whatever a tag raises (a counter start that is no number, a file that cannot be
                // read ...) concerns this item only: it is marked and the rest of the text is
                // still evaluated, unless the text has produced all it may.
                item.SetErrorCode(kErrInvalidTag);
                if (parser.WorkSpent())
                    break;
                continue;
            }
            break;
        default:
            value = segment->Text;
            break;
        }
        // A delimiter is written only once this text has produced something and a non-empty value
        // follows; until then it stays pending. In <a><-><b> the values x and y give "x - y", and
        // if either is empty no delimiter appears.
        if (!pendingDelimiter.empty() && out.size() > start && !value.empty()) {
            out += pendingDelimiter;
            pendingDelimiter = {};
        }
        out += value;
    }
}

// Returns null for unbalanced brackets or too many parts, so callers must check the result. Other
// exceptions pass through.
std::shared_ptr<const TPreparedTags> TPreparedTags::GetPreparedTags(std::string_view text)
{
    try {
        return PreparedTagsCache().GetOrCreate(text);
    } catch (const EInvalidTagsException&) {
        return nullptr;
    }
}

std::string TPreparedTags::ReplaceTags(std::string_view text, TRenInfo& item, int index)
{
    // Without an opening bracket there is no tag, so neither the parser nor the cache is used. A
    // lone closing bracket, as in "a > b", comes back unchanged here although the parser would
    // reject it.
    if (text.find('<') == std::string_view::npos)
        return std::string(text);
    const std::shared_ptr<const TPreparedTags> prepared = GetPreparedTags(text);
    // A text that cannot be parsed gives the empty text, not the text as typed.
    if (prepared == nullptr)
        return {};
    return prepared->Execute(item, index);
}

// ---------------------------------------------------------------------------------------------
// Cache

std::shared_ptr<const TPreparedTags> TPreparedTagsCache::GetOrCreate(std::string_view text)
{
    if (auto found = fEntries.find(text); found != fEntries.end())
        return found->second.Prepared;
    // Throws before anything is cached.
    std::shared_ptr<const TPreparedTags> prepared = std::make_shared<const TPreparedTags>(text);
    // The map's key and its hash node besides the parsed form.
    const std::size_t bytes = prepared->MemoryBytes() + text.size() + 64;
    // An oversized form is handed to the caller without being stored, so it cannot push out the
    // other entries.
    if (bytes > kMaxEntryBytes)
        return prepared;
    // Entries leave in the order they were added; a hit above does not move an entry back. Every
    // key in fOrder also has a map entry, so the find below succeeds.
    while (!fOrder.empty() && fBytes + bytes > kMaxBytes) {
        const auto oldest = fEntries.find(fOrder.front());
        fOrder.pop_front();
        fBytes -= oldest->second.Bytes;
        fEntries.erase(oldest);
    }
    const auto [entry, inserted] = fEntries.emplace(std::string(text), TEntry{prepared, bytes});
    (void)inserted; // not found above
    // The order list, the map and the byte count describe the same entries and must change
    // together.
    fOrder.push_back(entry->first);
    fBytes += bytes;
    return prepared;
}

// Forms already handed out stay valid through their shared pointers.
void TPreparedTagsCache::ClearCache()
{
    fOrder.clear();
    fEntries.clear();
    fBytes = 0;
}

TPreparedTagsCache& PreparedTagsCache()
{
    // Created at the first call and shared by all callers in the process.
    static TPreparedTagsCache cache;
    return cache;
}

} // namespace nmw
