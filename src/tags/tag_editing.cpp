/*
 * Supplies the data and text operations behind a tag picker and a tag editor, without any user
 * interface of its own. The picker side builds one constant table of tabs and edits a favorites
 * list that the caller owns. The editor side is a round trip: FindTagAt cuts out the tag around
 * the caret, TagConfigRows splits it into rows, BuildTagText joins the rows again and SpliceTag
 * puts the result back at the same one-based start and length. Row order carries meaning
 * throughout: name first, then fallbacks, then the tag's parameters, then each modifier followed
 * by its own parameters.
 */
#include "tags/tag_editing.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "app/lang.h"
#include "app/regex.h"
#include "tags/prepared_tags.h"
#include "tags/tag_parser.h"

namespace nmw {

namespace {

// The leading colon is the parameter separator, so formatted() can append these directly to a tag
// name.
constexpr std::string_view kDateFormat = ":yyyy-mm-dd";
constexpr std::string_view kTimeFormat = ":hh-nn-ss";
// The same status an item gets when one of its tags fails during evaluation.
constexpr int kStatusInvalidTag = 116;

TTagLabelDef label(std::string caption, std::string tagText = {}, std::string description = {},
                   std::string hint = {})
{
    TTagLabelDef result;
    result.Caption = std::move(caption);
    result.TagText = std::move(tagText);
    // An empty key leaves Description empty instead of storing the bare prefix; "incnr" becomes
    // "inserttagu.tagdescriptionincnr".
    if (!description.empty())
        result.Description = "inserttagu.tagdescription" + description;
    result.Hint = std::move(hint);
    return result;
}

// "<Img DateOriginal>" inserting "<Img DateOriginal:yyyy-mm-dd>".
TTagLabelDef formatted(const std::string& caption, std::string_view format)
{
    // Cuts the last character without looking at it, so the caption has to end in ">".
    std::string tag = caption.substr(0, caption.size() - 1);
    tag.append(format);
    tag += '>';
    return label(caption, tag);
}

std::vector<TTagLabelDef> plainLabels(std::initializer_list<const char*> captions)
{
    std::vector<TTagLabelDef> result;
    for (const char* caption : captions)
        result.push_back(label(caption));
    return result;
}

// Appends a group, its first label set apart from what comes before.
void addGroup(std::vector<TTagLabelDef>& labels, std::vector<TTagLabelDef> group)
{
    // The very first group gets no gap, since nothing stands before it. The group is taken by
    // value, so it can be marked and moved from here.
    if (!labels.empty() && !group.empty())
        group.front().GapBefore = true;
    for (TTagLabelDef& l : group)
        labels.push_back(std::move(l));
}

// The suffix goes inside the brackets and brings its own leading space: " Created" gives "<Date
// Created>", which inserts "<Date Created:yyyy-mm-dd>".
std::vector<TTagLabelDef> timeGroup(std::string_view suffix)
{
    const auto tag = [suffix](std::string_view name) {
        std::string caption = "<";
        caption.append(name);
        caption.append(suffix);
        caption += '>';
        return caption;
    };
    std::vector<TTagLabelDef> result;
    result.push_back(formatted(tag("Date"), kDateFormat));
    result.push_back(formatted(tag("Time"), kTimeFormat));
    for (const char* name : {"Year", "Month", "Day", "Hour", "Min", "Sec", "UnixTimestamp"})
        result.push_back(label(tag(name)));
    return result;
}

// `axis` is used in the captions and `key` in the description keys, so "Lat" and "lat" give "<GPS
// Lat Deg>" with the key ending in "gpslatdeg".
std::vector<TTagLabelDef> coordinateGroup(const std::string& axis, const std::string& key)
{
    std::vector<TTagLabelDef> result;
    result.push_back(label("<GPS " + axis + ">", {}, "gps" + key));
    for (const char* part : {"Deg", "Min", "Sec", "Dir"}) {
        std::string lower = part;
        // The unsigned char parameter matters: std::tolower is undefined for negative values other
        // than EOF, which a plain char can hold.
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        result.push_back(label("<GPS " + axis + " " + part + ">", {}, "gps" + key + lower));
    }
    return result;
}

std::vector<TTagTabDef> buildTabs()
{
    std::vector<TTagTabDef> tabs;
    // The returned reference points into the vector and is invalidated when the next call makes it
    // grow, so each tab has to be filled completely before another one is added.
    const auto tab = [&tabs](const char* name, const char* caption, const char* help,
                             TMetaFileType more = TMetaFileType::mftUnknown) -> TTagTabDef& {
        tabs.push_back({name, caption, help, more, {}});
        return tabs.back();
    };
    // Order counts in this table: InitialTagPage reads a stored index as a position in it, so
    // inserting or moving a tab changes which page a stored index opens. This first tab gets no
    // labels here.
    tab("tsFav", "Fav", "tags");

    // The arguments are caption, inserted text, description key and hint. Where the inserted text
    // is left out, as for "<Name>", TagText stays empty.
    tab("TabSheet1", "Default", "tags_default").Labels = {
        label("<Inc Nr>", "<Inc Nr:1>", "incnr", "<Inc Nr:Start:Step>"),
        label("<Inc NrDir>", "<Inc NrDir:1>", "incnrdir", "<Inc NrDir:Start:Step>"),
        label("<Inc Alpha>", "<Inc Alpha:A>", "incalpha", "<Inc Alpha:Start:Step>"),
        label("<Name>", {}, "name"),
        label("<Ext>", {}, "ext"),
        label("<FolderName>", "<FolderName:1>", "foldername", "<FolderName:Index>"),
        label("<Num Files>", {}, "numfiles"),
        label("<Num Dirs>", {}, "numdirs"),
        label("<Num Items>", {}, "numitems"),
        label("<Word>", "<Word:1>", "word", "<Word:Index>"),
        label("<MediaType>"),
    };

    tab("TabSheet7", "Advanced", "tags_advanced").Labels = {
        label("<ExifTool>", "<ExifTool:tagname>", "exiftool",
              "<ExifTool:Value> ExifTool is an external program with support for additional "
              "image and document file formats"),
        label("<Substr>", "<Substr:1:1>", "substr", "<Substr:Position:Count:Start>"),
        label("<RSubstr>", "<RSubstr:1:1>", "rsubstr", "<RSubstr:Position:Count:Start>"),
        label("<Switch>", "<Switch:A:B>", "switch", "<Switch:Value1:Value2:Value3>"),
        label("<->", "<-: - >", "delimiter", "<-:Delimiter>"),
        label("<Csv>", "<Csv:1>", "csv", "<Csv:Column>"),
        label("<Rand>", {}, "rand", "<Rand:Min:Max>"),
        label("<Rand Str>", "<Rand Str:8>", "randstr", "<Rand Str:Min:Max>"),
        label("<Inc Hex>", "<Inc Hex:1>", "inchex", "<Inc Hex:Start:Step>"),
        label("<Inc Roman>", "<Inc Roman:1>", "incroman", "<Inc Roman:Start:Step>"),
        label("<Dec Nr>", "<Dec Nr:1>", "decnr"),
        label("<SubFolder>", "<SubFolder:1>"),
    };

    // Each group holds nine labels, two with a format and seven without, so this tab has 27, with
    // gaps before the tenth and the nineteenth.
    TTagTabDef& time = tab("TabSheet4", "Time", "tags_datetime");
    addGroup(time.Labels, timeGroup(""));
    addGroup(time.Labels, timeGroup(" Created"));
    addGroup(time.Labels, timeGroup(" Modified"));

    TTagTabDef& image = tab("TabSheet3", "Image", "tags_image", TMetaFileType::mftImage);
    image.Labels = plainLabels({"<Img Year>", "<Img Month>", "<Img Day>", "<Img Hour>",
                                "<Img Min>", "<Img Sec>", "<Img SubSec>"});
    // Pushed directly instead of through addGroup, so the dates and times stay in one block with
    // the labels above and get no gap.
    for (const char* caption : {"<Img DateOriginal>", "<Img DateCreate>"})
        image.Labels.push_back(formatted(caption, kDateFormat));
    for (const char* caption : {"<Img TimeOriginal>", "<Img TimeCreate>"})
        image.Labels.push_back(formatted(caption, kTimeFormat));
    addGroup(image.Labels, plainLabels({"<Img DPI>", "<Width>", "<Height>"}));
    addGroup(image.Labels, plainLabels({"<Author>", "<Copyright>", "<Subject>", "<Title>"}));

    TTagTabDef& video = tab("Video", "Video", "tags_video", TMetaFileType::mftVideo);
    video.Labels = plainLabels({"<Width>", "<Height>", "<FrameRate>", "<Title>", "<Genre>"});
    std::vector<TTagLabelDef> videoDates;
    videoDates.push_back(formatted("<Video Date>", kDateFormat));
    videoDates.push_back(formatted("<Video Time>", kTimeFormat));
    for (const char* caption : {"<Video Date Year>", "<Video Date Month>", "<Video Date Day>",
                                "<Video Date Hour>", "<Video Date Min>", "<Video Date Sec>"})
        videoDates.push_back(label(caption));
    addGroup(video.Labels, std::move(videoDates));
    addGroup(video.Labels, {label("<Duration>"), label("<Duration Hour>", {}, "durationhour"),
                            label("<Duration Min>", {}, "durationmin"),
                            label("<Duration Sec>", {}, "durationsec")});

    TTagTabDef& doc = tab("tsDocument", "Doc", "tags_docs", TMetaFileType::mftDocument);
    doc.Labels = plainLabels({"<Pages>", "<Creator>", "<Title>", "<Subject>"});
    // These hints are built from the name, for example "<FromEmail:Index>", while the description
    // stays empty.
    for (const char* name : {"FromEmail", "FromName", "ToEmail", "ToName", "CcEmail", "CcName"})
        doc.Labels.push_back(label(std::string("<") + name + ">", {}, {},
                                   std::string("<") + name + ":Index>"));

    tab("TabSheet2", "Audio", "tags_audio", TMetaFileType::mftAudio).Labels =
        plainLabels({"<Album>", "<Artist>", "<Genre>", "<Title>", "<Audio Year>", "<Track>",
                     "<TrackCount>", "<Disc>", "<DiscCount>"});

    TTagTabDef& gps = tab("tsGPS", "GPS", "tags_gps");
    gps.Labels = {label("<GPS Country>", {}, "gpscountry"), label("<GPS Country Short>"),
                  label("<GPS City>", {}, "gpscity"), label("<GPS State>", {}, "gpsstate"),
                  label("<GPS State Short>")};
    addGroup(gps.Labels, coordinateGroup("Lat", "lat"));
    addGroup(gps.Labels, coordinateGroup("Lng", "lng"));
    addGroup(gps.Labels, {label("<GPS Alt>", {}, "gpsalt")});

    tab("Filesize", "Filesize", "tags_filesize").Labels =
        plainLabels({"<Filesize Text>", "<Filesize B>", "<Filesize KB>", "<Filesize MB>",
                     "<Filesize GB>", "<Filesize TB>"});
    tab("tsChecksum", "Checksum", "tags_checksum").Labels = plainLabels({"<MD5>", "<SHA1>"});
    tab("tsExe", "Exe", "tags_exe").Labels =
        plainLabels({"<Exe Product>", "<Exe Version>", "<Exe VersionMajor>",
                     "<Exe VersionMinor>", "<Exe FileVersion>", "<Exe Company>",
                     "<Exe Description>"});
    return tabs;
}

// Compares exactly, case included, and finds the first match. The result is signed so that -1 can
// mean absent.
std::ptrdiff_t indexOf(const std::vector<std::string>& list, const std::string& value)
{
    const auto it = std::find(list.begin(), list.end(), value);
    return it == list.end() ? -1 : it - list.begin();
}

// The tag of a text that is exactly one tag, or null; `prepared` keeps it alive.
const TTagSegment* singleTag(std::string_view text, std::unique_ptr<TPreparedTags>& prepared)
{
    // A malformed text is an ordinary case while someone is typing, so the exception becomes null
    // here. The instance is parsed for this caller and does not enter the shared cache.
    try {
        prepared = std::make_unique<TPreparedTags>(text);
    } catch (const EInvalidTagsException&) {
        return nullptr;
    }
    // Refuses "a<Name>", which has two segments, and a lone "<->", which is a delimiter. The size
    // test comes first because front() on an empty vector is undefined.
    if (prepared->Segments.size() != 1 || prepared->Segments.front()->Kind != TSegmentKind::Tag)
        return nullptr;
    // The cast is valid because Kind was just checked. The pointer refers into `prepared` and dies
    // with it.
    return static_cast<const TTagSegment*>(prepared->Segments.front().get());
}

// Goes on to the end of the longer list. Names Start and Step with the single value 5 give Start =
// 5 and an empty Step; a value beyond the names is labelled by its position from 0, so a third one
// there becomes "Param 2".
void addParamRows(std::vector<TTagConfigRow>& rows, const std::vector<std::string>& names,
                  const std::vector<std::string>& values)
{
    const std::size_t count = std::max(names.size(), values.size());
    for (std::size_t i = 0; i < count; ++i)
        rows.push_back({i < names.size() ? names[i] : "Param " + std::to_string(i),
                        i < values.size() ? values[i] : std::string(), TTagRowKind::Param});
}

// Table keywords are lower case, so the typed one is lowered before comparing. The pointer stays
// valid because the modifier table never changes.
const TTagModifierEntry* findModifier(std::string_view keyword)
{
    std::string lower(keyword);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const TTagModifierEntry& entry : TagModifiers())
        if (entry.Keyword == lower)
            return &entry;
    return nullptr;
}

} // namespace

const std::vector<TTagTabDef>& TagPickerTabs()
{
    // Built on the first call; C++ guarantees that this happens once even with several threads,
    // and the returned reference stays good until the program ends.
    static const std::vector<TTagTabDef> tabs = buildTabs();
    return tabs;
}

// The result tells whether the list changed, so an empty tag or one already present gives false.
bool AddFavoriteTag(std::vector<std::string>& favorites, const std::string& tag)
{
    if (tag.empty() || indexOf(favorites, tag) >= 0)
        return false;
    favorites.push_back(tag);
    return true;
}

// Erases the first match only, which is enough as long as entries are added through
// AddFavoriteTag, which keeps them distinct.
bool RemoveFavoriteTag(std::vector<std::string>& favorites, const std::string& tag)
{
    const std::ptrdiff_t i = indexOf(favorites, tag);
    if (i < 0)
        return false;
    favorites.erase(favorites.begin() + i);
    return true;
}

bool MoveFavoriteTag(std::vector<std::string>& favorites, const std::string& tag, TFavMove move)
{
    const std::ptrdiff_t i = indexOf(favorites, tag);
    const auto n = static_cast<std::ptrdiff_t>(favorites.size());
    if (i < 0)
        return false;
    // `to` is the position the tag shall have in the finished list, not in the list after the
    // erase.
    std::ptrdiff_t to = i;
    switch (move) {
    case TFavMove::Top:
        to = 0;
        break;
    case TFavMove::Up:
        to = i - 1;
        break;
    case TFavMove::Down:
        to = i + 1;
        break;
    case TFavMove::Bottom:
        to = n - 1;
        break;
    }
    // Covers Up on the first entry (-1), Down on the last (n), and Top or Bottom for an entry
    // already there.
    if (to < 0 || to >= n || to == i)
        return false;
    // Taken out before the erase destroys its slot. Moving a to the bottom of a, b, c has i = 0
    // and to = 2: the erase leaves b, c, and inserting at 2, now the end, gives b, c, a.
    std::string moved = std::move(favorites[static_cast<std::size_t>(i)]);
    favorites.erase(favorites.begin() + i);
    favorites.insert(favorites.begin() + to, std::move(moved));
    return true;
}

int InitialTagPage(int storedIndex, bool hasFavorites)
{
    const int count = static_cast<int>(TagPickerTabs().size());
    // A stored index may come from a table of another length, so anything outside the present one
    // falls back to the default page.
    if (storedIndex < 0 || storedIndex >= count)
        return kDefaultTabIndex;
    // The favorites page would open blank without favorites, so the default page is opened
    // instead.
    if (storedIndex == kFavTabIndex && !hasFavorites)
        return kDefaultTabIndex;
    return storedIndex;
}

std::vector<std::string> MoreTagTexts(std::vector<std::string> registryNames,
                                      const std::vector<std::string>& shownCaptions)
{
    // The names came by value, so sorting leaves the caller's list alone. The order is by bytes,
    // upper case before lower case.
    std::sort(registryNames.begin(), registryNames.end());
    std::vector<std::string> shown;
    // Strips the brackets, "<Width>" becoming "Width", to match the bare registry names. The
    // length test keeps size() - 2 from wrapping below zero.
    for (const std::string& caption : shownCaptions)
        if (caption.size() >= 2)
            shown.push_back(caption.substr(1, caption.size() - 2));
    std::vector<std::string> result;
    // The comparison is exact, so a name differing from a shown caption only in case is still
    // listed.
    for (const std::string& name : registryNames)
        if (std::find(shown.begin(), shown.end(), name) == shown.end())
            result.push_back("<" + name + ">");
    return result;
}

TTagInsertion InsertTagAt(std::string_view text, std::size_t caret, std::string_view tag)
{
    // A caret past the end counts as the end; otherwise substr would throw. The new caret lands
    // behind the tag: "<Ext>" put into "ab" at 1 gives "a<Ext>b" and caret 6.
    const std::size_t p = std::min(caret, text.size());
    TTagInsertion result;
    result.Text.reserve(text.size() + tag.size());
    result.Text.append(text.substr(0, p));
    result.Text.append(tag);
    result.Text.append(text.substr(p));
    result.Caret = p + tag.size();
    return result;
}

TTagAtCaret FindTagAt(std::string_view text, std::size_t caret)
{
    TTagAtCaret result;
    const std::string_view before = text.substr(0, std::min(caret, text.size()));
    // The nearest bracket before the caret decides: "<" means the caret is inside a tag, ">" or
    // none means it is outside. A caret directly before "<" therefore counts as outside.
    const std::size_t bracket = before.find_last_of("<>");
    if (bracket == std::string_view::npos || before[bracket] != '<')
        return result;
    // One-based, as SpliceTag expects. For "a<Name>b" with the caret at 3, bracket is 1 and close
    // is 6, so Start is 2, Length 6 and Tag "<Name>".
    result.Start = bracket + 1;
    const std::size_t close = text.find('>', before.size());
    // An unclosed tag still reports its Start, but with Length 0 and no Tag text.
    if (close == std::string_view::npos) {
        result.Length = 0;
        return result;
    }
    result.Length = close - bracket + 1;
    result.Tag = std::string(text.substr(bracket, result.Length));
    return result;
}

std::string SpliceTag(std::string_view pattern, std::size_t start, std::size_t length,
                      std::string_view tag)
{
    // Position 0 is no valid one-based start, and one past the end is still allowed and appends.
    // Anything else outside returns the pattern unchanged.
    if (start == 0 || start > pattern.size() + 1)
        return std::string(pattern);
    std::string result(pattern.substr(0, start - 1));
    result.append(tag);
    // Without this test a length reaching beyond the end would make substr throw. Replacing 6
    // bytes from 2 in "a<Name>b" with "<Ext>" keeps "a" and the text from offset 7, giving
    // "a<Ext>b".
    if (start - 1 + length < pattern.size())
        result.append(pattern.substr(start - 1 + length));
    return result;
}

std::vector<TTagConfigRow> TagConfigRows(std::string_view tagText)
{
    std::vector<TTagConfigRow> rows;
    std::unique_ptr<TPreparedTags> prepared;
    const TTagSegment* tag = singleTag(tagText, prepared);
    if (tag == nullptr)
        return rows;
    // The name row comes first because BuildTagText takes the front row as the name. Rows hold
    // copies of the strings, so they outlive `prepared`.
    rows.push_back({std::string(kRowTag), tag->TypedName, TTagRowKind::Name});
    for (const auto& alternative : tag->Alternatives) {
        if (alternative->IsTag)
            rows.push_back({std::string(kRowFallbackTag), alternative->TypedName,
                            TTagRowKind::FallbackTag});
        else
            rows.push_back(
                {std::string(kRowFallbackText), alternative->Text, TTagRowKind::FallbackText});
    }
    // The raw parameters in typed order, split at the modifier keywords the way the parser
    // splits them, so the rows name exactly what the tag will do.
    const std::int32_t reserved = tag->Definition != nullptr ? tag->Definition->ReservedCount : 0;
    std::vector<std::string> values;
    std::optional<std::string> modifier;
    // Writes out the values gathered so far under their owner: the tag itself until a modifier has
    // been met, that modifier afterwards. Clearing the values then starts the next owner with
    // none.
    const auto flush = [&] {
        if (!modifier) {
            addParamRows(rows,
                         tag->Definition != nullptr ? tag->Definition->ParamNames
                                                    : std::vector<std::string>(),
                         values);
        } else {
            rows.push_back({std::string(kRowModifier), *modifier, TTagRowKind::Modifier});
            const TTagModifierEntry* entry = findModifier(*modifier);
            addParamRows(rows, entry != nullptr ? entry->Definition.ParamNames
                                                : std::vector<std::string>(),
                         values);
        }
        values.clear();
    };
    // For "<Name:substr:2:3:upper>", meeting substr flushes the tag's own empty values, meeting
    // upper flushes substr with 2 and 3, and the flush after the loop writes upper.
    for (std::size_t i = 0; i < tag->Params.size(); ++i) {
        // The raw text keeps its double quotes, so a quoted value goes back into the tag unchanged
        // when the rows are joined.
        const std::string& raw = tag->Params[i]->Text;
        // The first `reserved` parameters belong to the tag even when they spell a keyword. With a
        // ReservedCount of 1, "upper" in first place stays a value, but in second place it starts
        // a modifier.
        if (TPreparedTags::FindModifierId(raw) != 0 && static_cast<std::int64_t>(i) >= reserved) {
            flush();
            modifier = raw;
        } else {
            values.push_back(raw);
        }
    }
    // The loop flushes only on meeting a keyword, so the last owner, or a tag without modifiers,
    // is still pending here.
    flush();
    return rows;
}

std::string BuildTagText(const std::vector<TTagConfigRow>& rows, std::string_view original)
{
    // A tag cannot do without its name, so with the name emptied the caller gets the original text
    // back.
    if (rows.empty() || rows.front().Value.empty())
        return std::string(original);
    std::string result = "<";
    bool first = true;
    for (const TTagConfigRow& row : rows) {
        // An unfilled row leaves neither text nor separator: "Inc Nr" with Start 5 and an empty
        // Step gives "<Inc Nr:5>".
        if (row.Value.empty())
            continue;
        // The separator depends on the row being added, not on the one before. Rows are written in
        // the order given, so fallbacks have to stand before the parameters, where the grammar
        // accepts them.
        if (!first) {
            if (row.Kind == TTagRowKind::FallbackTag)
                result += "||";
            else if (row.Kind == TTagRowKind::FallbackText)
                result += '|';
            else
                result += ':';
        }
        first = false;
        result += row.Value;
    }
    result += '>';
    return result;
}

std::size_t FallbackInsertIndex(const std::vector<TTagConfigRow>& rows)
{
    // Skips the name row and the fallbacks already present. For name, fallback, parameter the
    // answer is 2, so a new fallback goes behind the old one and ahead of the first ":".
    std::size_t i = rows.empty() ? 0 : 1;
    while (i < rows.size() && (rows[i].Kind == TTagRowKind::FallbackTag ||
                               rows[i].Kind == TTagRowKind::FallbackText))
        ++i;
    return i;
}

std::vector<TTagConfigRow> ModifierRows(std::string_view keyword)
{
    std::vector<TTagConfigRow> rows;
    const TTagModifierEntry* entry = findModifier(keyword);
    if (entry == nullptr)
        return rows;
    // Uses the table's lower-case keyword whatever case was passed in. The parameter rows start
    // empty, and BuildTagText leaves them out until they are filled.
    rows.push_back({std::string(kRowModifier), entry->Keyword, TTagRowKind::Modifier});
    for (const std::string& name : entry->Definition.ParamNames)
        rows.push_back({name, std::string(), TTagRowKind::Param});
    return rows;
}

bool DeleteModifierRows(std::vector<TTagConfigRow>& rows, std::size_t index)
{
    if (index >= rows.size() || rows[index].Kind != TTagRowKind::Modifier)
        return false;
    // A modifier owns the rows up to the next modifier or the end. With modifiers at 1 and 4,
    // deleting index 1 removes rows 1 to 3 and keeps the second modifier.
    std::size_t end = index + 1;
    while (end < rows.size() && rows[end].Kind != TTagRowKind::Modifier)
        ++end;
    rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(index),
               rows.begin() + static_cast<std::ptrdiff_t>(end));
    return true;
}

std::vector<std::string> ModifierKeywords()
{
    std::vector<std::string> result;
    for (const TTagModifierEntry& entry : TagModifiers())
        result.push_back(entry.Keyword);
    // Sorted by keyword, since the table itself is in registration order.
    std::sort(result.begin(), result.end());
    return result;
}

std::string PatternValidationMessage(std::string_view pattern, bool regularExpressions)
{
    if (pattern.empty())
        return {};
    // The tag check comes first, so a pattern failing both checks reports the tag error. An empty
    // result means there is nothing to report.
    if (!TPreparedTags::TagsBalanced(pattern))
        return "* " + StatusText(kStatusInvalidTag);
    if (regularExpressions) {
        try {
            // Compiled only to learn whether it throws; the object is dropped and the library's
            // own message is shown.
            TRegex regex{std::string(pattern)};
            regex.compile();
        } catch (const TRegexError& error) {
            return std::string(" * ") + error.what();
        }
    }
    return {};
}

} // namespace nmw
