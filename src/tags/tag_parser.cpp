/*
 * Holds the table of built-in tags and turns one prepared tag segment into the text that goes into
 * a name. A value comes from the tag's method or, for a name without a definition, from the item's
 * metadata; if it is empty the fallbacks are tried in turn. The modifiers then run in order,
 * followed by zero padding and the removal of characters a file name cannot hold. Along the way
 * the produced bytes are charged to a work budget that nested evaluations share, and ETagWorkSpent
 * ends the evaluation once it is used up.
 */
#include "tags/tag_parser.h"

#include <chrono>

#include "app/config.h"
#include "app/value_format.h"
#include "items/ren_info.h"
#include "tags/tag_formatting.h"
#include "tags/tag_modifiers.h"

namespace nmw {

namespace {

// The characters file names cannot hold, in the order they are replaced.
constexpr std::string_view kIllegalFileNameChars = "<>:\"/\\|*?";

// One line of the constructor's table; its fields go to RegisterTag unchanged. With padFlag set,
// EvaluateTagSegment uses the first tag parameter as a zero-pad spec once the modifiers are done.
// Several names may point to the same method, as "dir name" and "folder name" do, so a change to
// that method reaches all of them.
struct TTagRow
{
    const char* name;
    bool alsoWithoutSpaces;
    bool padFlag;
    std::vector<std::string> paramNames;
    std::int32_t reservedCount;
    TTagMethod method;
};

void replaceAll(std::string& value, char what, std::string_view with)
{
    std::size_t pos = value.find(what);
    while (pos != std::string::npos) {
        value.replace(pos, 1, with);
        // The search goes on behind the inserted text, so a replacement that contains the searched
        // character cannot loop forever. With an empty replacement the position stays put and the
        // next character, which has moved up, is checked too: "a::b" becomes "ab".
        pos = value.find(what, pos + with.size());
    }
}

// Decimal point and thousands comma, and nothing regional besides.
TFormatSettings numberFormatSettings()
{
    TFormatSettings settings;
    settings.decimalSeparator = '.';
    settings.thousandSeparator = ',';
    settings.dateSeparator.clear();
    settings.timeSeparator.clear();
    settings.shortDateFormat.clear();
    settings.longDateFormat.clear();
    settings.shortTimeFormat.clear();
    settings.longTimeFormat.clear();
    settings.timeAmString.clear();
    settings.timePmString.clear();
    settings.shortMonthNames = {};
    settings.longMonthNames = {};
    settings.shortDayNames = {};
    settings.longDayNames = {};
    return settings;
}

} // namespace

// Seeds the random generator from the steady clock, so the random sequence is not meant to repeat
// between runs, and fills fTags from the table below. A new tag needs a row here. If two rows
// share a name the later one wins, because RegisterTag overwrites.
TTagParser::TTagParser()
    : FormatSettings(numberFormatSettings()),
      RandomGenerator(
          static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()))
{
    // Registration order is the order the tag editor lists them in.
    const TTagRow rows[] = {
        {"ext", false, false, {}, 0, &TTagParser::TagExt},
        {"name", false, false, {}, 0, &TTagParser::TagName},
        {"num files", true, true, {"pad"}, 0, &TTagParser::TagNumFiles},
        {"num dirs", true, true, {"pad"}, 0, &TTagParser::TagNumDirs},
        {"dir name", true, false, {"index"}, 0, &TTagParser::TagDirName},
        {"folder name", true, false, {"index"}, 0, &TTagParser::TagDirName},
        {"csv", false, false, {"column"}, 1, &TTagParser::TagCsv},
        {"num items", true, true, {"pad"}, 0, &TTagParser::TagNumItems},
        {"inc nr", true, false, {"start", "step"}, 0, &TTagParser::TagIncNr},
        {"dec nr", true, false, {"start", "step"}, 0, &TTagParser::TagDecNr},
        {"inc alpha", true, false, {"start", "step"}, 0, &TTagParser::TagIncAlpha},
        {"inc hex", true, false, {"start", "step"}, 0, &TTagParser::TagIncHex},
        {"inc roman", true, false, {"start", "step"}, 0, &TTagParser::TagIncRoman},
        {"switch",
         false,
         false,
         {"a", "b", "c", "d", "e", "f", "g"},
         32767,
         &TTagParser::TagSwitch},
        {"file content", true, false, {"pos", "count", "filename"}, 3, &TTagParser::TagFileContent},
        {"file line", true, false, {"line"}, 0, &TTagParser::TagFileLine},
        {"rand", false, false, {"min", "max"}, 0, &TTagParser::TagRand},
        {"rand str", true, false, {"length"}, 0, &TTagParser::TagRandStr},
        {"inc nrdir", true, false, {"start", "step"}, 0, &TTagParser::TagIncNrDir},
        {"substr", false, false, {"pos", "count", "start"}, 3, &TTagParser::TagSubstr},
        {"rsubstr", false, false, {"pos", "count", "start"}, 3, &TTagParser::TagRSubstr},
        {"word", false, false, {"index", "count"}, 0, &TTagParser::TagWord},
        {"exiftool", false, false, {"value"}, 1, &TTagParser::TagExifTool},
        {"mediatype", false, false, {}, 0, &TTagParser::TagMediaType},
        {"filetype", false, false, {}, 0, &TTagParser::TagFileType},
        {"metadata", false, false, {"fieldname"}, 0, &TTagParser::TagMetadata},
        {"subfolder", false, false, {"index"}, 0, &TTagParser::TagSubFolder},
        {"date", false, false, {"format", "adjust"}, 0, &TTagParser::TagDate},
        {"time", false, false, {"format", "adjust"}, 0, &TTagParser::TagTime},
        {"hour", false, true, {"pad", "adjust"}, 0, &TTagParser::TagHour},
        {"min", false, true, {"pad", "adjust"}, 0, &TTagParser::TagMin},
        {"sec", false, true, {"pad", "adjust"}, 0, &TTagParser::TagSec},
        {"year", false, true, {"pad", "adjust"}, 0, &TTagParser::TagYear},
        {"month", false, true, {"format", "adjust"}, 0, &TTagParser::TagMonth},
        {"day", false, true, {"pad", "adjust"}, 0, &TTagParser::TagDay},
        {"unixtimestamp", false, true, {"pad", "adjust"}, 0, &TTagParser::TagUnixTimestamp},
        {"id3 year", false, true, {}, 0, &TTagParser::TagAudioYear},
        {"id3 track", false, true, {"pad"}, 0, &TTagParser::TagAudioTrack},
        {"id3 trackcount", false, true, {"pad"}, 0, &TTagParser::TagAudioTrackCount},
        {"id3 disc", false, true, {"pad"}, 0, &TTagParser::TagAudioDisc},
        {"id3 disccount", false, true, {"pad"}, 0, &TTagParser::TagAudioDiscCount},
        {"audio year", false, true, {}, 0, &TTagParser::TagAudioYear},
        {"audio track", false, true, {"pad"}, 0, &TTagParser::TagAudioTrack},
        {"audio trackcount", false, true, {"pad"}, 0, &TTagParser::TagAudioTrackCount},
        {"audio disc", false, true, {"pad"}, 0, &TTagParser::TagAudioDisc},
        {"audio disccount", false, true, {"pad"}, 0, &TTagParser::TagAudioDiscCount},
        {"width", false, true, {}, 0, &TTagParser::TagWidth},
        {"height", false, true, {}, 0, &TTagParser::TagHeight},
        {"img width", false, true, {}, 0, &TTagParser::TagWidth},
        {"img height", false, true, {}, 0, &TTagParser::TagHeight},
        {"img dpi", false, true, {}, 0, &TTagParser::TagImgDPI},
        {"dpi", false, true, {}, 0, &TTagParser::TagImgDPI},
        {"img hour", false, true, {"pad", "adjust"}, 0, &TTagParser::TagImgHour},
        {"img min", false, true, {"pad", "adjust"}, 0, &TTagParser::TagImgMin},
        {"img sec", false, true, {"pad", "adjust"}, 0, &TTagParser::TagImgSec},
        {"img year", false, true, {"pad", "adjust"}, 0, &TTagParser::TagImgYear},
        {"img month", false, true, {"format", "adjust"}, 0, &TTagParser::TagImgMonth},
        {"img day", false, true, {"pad", "adjust"}, 0, &TTagParser::TagImgDay},
        {"img subsec", false, true, {}, 0, &TTagParser::TagImgSubSec},
        {"img dateoriginal",
         false,
         false,
         {"format", "adjust"},
         0,
         &TTagParser::TagImgDateOriginal},
        {"img datecreate", false, false, {"format", "adjust"}, 0, &TTagParser::TagImgDateCreate},
        {"img timeoriginal",
         false,
         false,
         {"format", "adjust"},
         0,
         &TTagParser::TagImgTimeOriginal},
        {"img timecreate", false, false, {"format", "adjust"}, 0, &TTagParser::TagImgTimeCreate},
        {"gps lat", false, true, {}, 0, &TTagParser::TagGPSLat},
        {"gps lat deg", false, true, {}, 0, &TTagParser::TagGPSLatDeg},
        {"gps lat min", false, true, {}, 0, &TTagParser::TagGPSLatMin},
        {"gps lat sec", false, true, {}, 0, &TTagParser::TagGPSLatSec},
        {"gps lat dir", false, false, {}, 0, &TTagParser::TagGPSLatDir},
        {"gps lng", false, false, {}, 0, &TTagParser::TagGPSLng},
        {"gps lng deg", false, true, {}, 0, &TTagParser::TagGPSLngDeg},
        {"gps lng min", false, true, {}, 0, &TTagParser::TagGPSLngMin},
        {"gps lng sec", false, true, {}, 0, &TTagParser::TagGPSLngSec},
        {"gps lng dir", false, false, {}, 0, &TTagParser::TagGPSLngDir},
        {"gps alt", false, false, {}, 0, &TTagParser::TagGPSAlt},
        {"gps city", false, false, {}, 0, &TTagParser::TagGPSCity},
        {"gps state", false, false, {}, 0, &TTagParser::TagGPSState},
        {"gps state short", false, false, {}, 0, &TTagParser::TagGPSStateShort},
        {"gps country", false, false, {}, 0, &TTagParser::TagGPSCountry},
        {"gps country short", false, false, {}, 0, &TTagParser::TagGPSCountryShort},
        {"date created", false, false, {"format", "adjust"}, 0, &TTagParser::TagDateCreated},
        {"time created", false, false, {"format", "adjust"}, 0, &TTagParser::TagTimeCreated},
        {"hour created", false, true, {"pad", "adjust"}, 0, &TTagParser::TagHourCreated},
        {"min created", false, true, {"pad", "adjust"}, 0, &TTagParser::TagMinCreated},
        {"sec created", false, true, {"pad", "adjust"}, 0, &TTagParser::TagSecCreated},
        {"year created", false, true, {"pad", "adjust"}, 0, &TTagParser::TagYearCreated},
        {"month created", false, true, {"format", "adjust"}, 0, &TTagParser::TagMonthCreated},
        {"day created", false, true, {"pad", "adjust"}, 0, &TTagParser::TagDayCreated},
        {"unixtimestamp created",
         false,
         true,
         {"pad", "adjust"},
         0,
         &TTagParser::TagUnixTimestampCreated},
        {"date modified", false, false, {"format", "adjust"}, 0, &TTagParser::TagDateModified},
        {"time modified", false, false, {"format", "adjust"}, 0, &TTagParser::TagTimeModified},
        {"hour modified", false, true, {"pad", "adjust"}, 0, &TTagParser::TagHourModified},
        {"min modified", false, true, {"pad", "adjust"}, 0, &TTagParser::TagMinModified},
        {"sec modified", false, true, {"pad", "adjust"}, 0, &TTagParser::TagSecModified},
        {"year modified", false, true, {"pad", "adjust"}, 0, &TTagParser::TagYearModified},
        {"month modified", false, true, {"format", "adjust"}, 0, &TTagParser::TagMonthModified},
        {"day modified", false, true, {"pad", "adjust"}, 0, &TTagParser::TagDayModified},
        {"unixtimestamp modified",
         false,
         true,
         {"pad", "adjust"},
         0,
         &TTagParser::TagUnixTimestampModified},
        {"filesize", false, true, {}, 0, &TTagParser::TagFilesize},
        {"filesize b", false, true, {"pad"}, 0, &TTagParser::TagFilesize},
        {"filesize kb", false, true, {"pad"}, 0, &TTagParser::TagFilesizeKB},
        {"filesize mb", false, true, {"pad"}, 0, &TTagParser::TagFilesizeMB},
        {"filesize gb", false, true, {"pad"}, 0, &TTagParser::TagFilesizeGB},
        {"filesize tb", false, true, {"pad"}, 0, &TTagParser::TagFilesizeTB},
        {"filesize text", false, true, {}, 0, &TTagParser::TagFilesizeText},
        {"video width", false, true, {}, 0, &TTagParser::TagWidth},
        {"video height", false, true, {}, 0, &TTagParser::TagHeight},
        {"video duration", false, false, {"unit"}, 0, &TTagParser::TagVideoDuration},
        {"duration", false, false, {"unit"}, 0, &TTagParser::TagVideoDuration},
        {"video date", false, false, {"format", "adjust"}, 0, &TTagParser::TagVideoDate},
        {"video time", false, false, {"format", "adjust"}, 0, &TTagParser::TagVideoTime},
        {"video date year", false, true, {"pad", "adjust"}, 0, &TTagParser::TagImgYear},
        {"video date month", false, true, {"format", "adjust"}, 0, &TTagParser::TagImgMonth},
        {"video date day", false, true, {"pad", "adjust"}, 0, &TTagParser::TagImgDay},
        {"video date hour", false, true, {"pad", "adjust"}, 0, &TTagParser::TagImgHour},
        {"video date min", false, true, {"pad", "adjust"}, 0, &TTagParser::TagImgMin},
        {"video date sec", false, true, {"pad", "adjust"}, 0, &TTagParser::TagImgSec},
        {"video hour", false, true, {"pad"}, 0, &TTagParser::TagVideoHour},
        {"video min", false, true, {"pad"}, 0, &TTagParser::TagVideoMin},
        {"video sec", false, true, {"pad"}, 0, &TTagParser::TagVideoSec},
        {"duration hour", false, true, {"pad"}, 0, &TTagParser::TagVideoHour},
        {"duration min", false, true, {"pad"}, 0, &TTagParser::TagVideoMin},
        {"duration sec", false, true, {"pad"}, 0, &TTagParser::TagVideoSec},
        {"fromname", false, false, {}, 0, &TTagParser::TagFromName},
        {"fromemail", false, false, {}, 0, &TTagParser::TagFromEmail},
        {"to", false, false, {"index"}, 0, &TTagParser::TagTo},
        {"toname", false, false, {"index"}, 0, &TTagParser::TagToName},
        {"toemail", false, false, {"index"}, 0, &TTagParser::TagToEmail},
        {"cc", false, false, {"index"}, 0, &TTagParser::TagCc},
        {"ccname", false, false, {"index"}, 0, &TTagParser::TagCcName},
        {"ccemail", false, false, {"index"}, 0, &TTagParser::TagCcEmail},
        {"bcc", false, false, {"index"}, 0, &TTagParser::TagBcc},
        {"bccname", false, false, {"index"}, 0, &TTagParser::TagBccName},
        {"bccemail", false, false, {"index"}, 0, &TTagParser::TagBccEmail},
        {"md5", false, false, {}, 0, &TTagParser::TagMD5},
        {"sha1", false, false, {}, 0, &TTagParser::TagSHA1},
    };
    // Room for the names and their space-free aliases together, which come to just under 160, so
    // the table need not grow while it is filled.
    fTags.reserve(160);
    for (const TTagRow& row : rows)
        RegisterTag(row.name, row.method, row.alsoWithoutSpaces, row.padFlag, row.paramNames,
                    row.reservedCount);
}

// Stores the definition under its name and, when asked, under the name without its spaces as well,
// so "inc nr" is also found as "incnr". Names are stored exactly as given; since FindTag looks up
// lower-case names, they have to be registered in lower case.
void TTagParser::RegisterTag(std::string_view name, TTagMethod method, bool alsoWithoutSpaces,
                             bool padFlag, std::vector<std::string> paramNames,
                             std::int32_t reservedCount)
{
    TTagMethodDefinition definition{method, padFlag, reservedCount, std::move(paramNames)};
    if (alsoWithoutSpaces && name.find(' ') != std::string_view::npos) {
        std::string alias;
        for (char c : name)
            if (c != ' ')
                alias += c;
        // The alias takes a copy and the move into the main entry comes last; the other way round
        // the alias would be stored with its parameter names already moved away.
        fTags.insert_or_assign(std::move(alias), definition);
    }
    fTags.insert_or_assign(std::string(name), std::move(definition));
}

const TTagMethodDefinition* TTagParser::FindTag(std::string_view lowerName) const
{
    // Heterogeneous lookup would need a transparent hash on the public map type; the names are
    // short, so the temporary stays in the small-string buffer.
    const auto found = fTags.find(std::string(lowerName));
    // The pointer leads into fTags and is no copy, so the caller must not free it. Null means no
    // built-in tag has this name.
    return found != fTags.end() ? &found->second : nullptr;
}

// Convenience form that returns the text. ETagWorkSpent and exceptions from the tag's method pass
// through to the caller.
std::string TTagParser::EvaluateTagSegment(const TTagSegment& segment, int index, TRenInfo& item)
{
    std::string value;
    EvaluateTagSegment(segment, index, item, value);
    return value;
}

// The order of the steps matters. Fallbacks run before the modifiers, so a modifier also works on
// a fallback's text; padding follows the modifiers, so it sees the final length; the file name
// cleanup comes last. For a month tag whose first parameter is a format such as "mmmm", padding
// does nothing, because that text is no zero-pad spec.
void TTagParser::EvaluateTagSegment(const TTagSegment& segment, int index, TRenInfo& item,
                                    std::string& value)
{
    value.clear();
    // Within a text's evaluation this joins its budget; a tag evaluated on its own has its own.
    const TTagWorkScope work(*this);
    // A charge of 0 throws only when the budget is already used up, so no tag method is started
    // after that point.
    ChargeWork(0);
    RunTag(segment, segment, item, index, value);
    ChargeWork(value.size());

    // Stops at the first fallback that gives text. The value is empty on every pass, just as it is
    // for the main tag, so a tag method can rely on starting with an empty string.
    for (std::size_t i = 0; value.empty() && i < segment.Alternatives.size(); ++i) {
        const TTagAlternative& alternative = *segment.Alternatives[i];
        if (alternative.IsTag)
            RunTag(segment, alternative, item, index, value);
        else
            value = alternative.Text;
        ChargeWork(value.size());
    }

    // The modifiers run even on an empty value, since "default" and "alt" exist for that case.
    // Each step is charged with the full size of its result, not with the growth: "abc" with "de"
    // appended costs 3 and then 5 bytes.
    for (const auto& modifier : segment.Modifiers) {
        ApplyTagModifier(modifier->Id, value, modifier->Params, item, index);
        ChargeWork(value.size());
    }

    // Only the main tag's definition decides, also for a value that came from a fallback.
    if (!value.empty() && !segment.ParamValues.empty() && segment.Definition != nullptr &&
        segment.Definition->PadFlag)
        value = PadTagValue(value, segment.ParamValues.front());

    // Done after everything else, so text that came from modifiers, fallbacks and padding is
    // covered as well. With "_" as the replacement, "AC/DC" becomes "AC_DC" and its slash cannot
    // act as a path separator.
    RemoveIllegalFileNameChars(value);
}

void TTagParser::RunTag(const TTagSegment& segment, const TBaseTagSegment& tag, TRenInfo& item,
                        int index, std::string& value)
{
    // A tag fallback is run with the main tag's parameters: it has none of its own.
    if (tag.Definition != nullptr) {
        tag.Definition->Method(*this, value, segment.ParamValues, index, item);
        return;
    }
    // Without a definition the text is taken as a metadata field name. The short name is tried
    // only when the full one gives nothing.
    value = MetadataTagValue(item, tag.Text, segment.ParamValues);
    if (value.empty() && !tag.ShortName.empty())
        value = MetadataTagValue(item, tag.ShortName, segment.ParamValues);
}

std::string TTagParser::MetadataTagValue(TRenInfo& item, std::string_view name,
                                         const TTagParams& params)
{
    // The raw value goes back untouched unless the tag has parameters, so a date is reformatted
    // only on request. The name tests below are case-sensitive and look for lower-case letters.
    std::string value = item.GetMetaValue(name);
    if (params.empty() || value.empty())
        return value;
    // Any field whose name merely contains the letters qualifies ("update" too): the user asked
    // for a format by giving a parameter, and a value that is no date stays as read.
    if (name.find("date") != std::string_view::npos)
        return FormatMetadataDate(value, "yyyy-mm-dd", params);
    // Reached only when the name has no "date" in it, so a field like "datetimeoriginal" gets the
    // date default. The hyphens in the time default survive RemoveIllegalFileNameChars, where
    // colons would be replaced.
    if (name.find("time") != std::string_view::npos)
        return FormatMetadataDate(value, "hh-nn-ss", params);
    return value;
}

// Reformats a metadata text that can be read as a date, with the tag's first parameter as the
// format and the second as the adjustment; defaultFormat steps in when the format is blank.
std::string TTagParser::FormatMetadataDate(const std::string& value, std::string_view defaultFormat,
                                           const TTagParams& params)
{
    const std::optional<TDateTime> date = TryParseDateTimeText(value);
    // FormatTagDate returns an empty text for dates of 0 or below. Handing back the original here
    // keeps such a value visible and stops it from looking missing, which would set off the
    // fallbacks.
    if (!date || *date <= 0)
        return value;
    return FormatTagDate(params, *date, defaultFormat);
}

// Works in two stages: control bytes are dropped in any case, and the characters of
// kIllegalFileNameChars are replaced if the settings allow it. The cast to unsigned char matters
// where char is signed: the bytes of UTF-8 characters from 0x80 up would be negative there, count
// as below 0x20 and be erased.
void TTagParser::RemoveIllegalFileNameChars(std::string& value)
{
    // Control bytes never belong in a name: a NUL would cut the name short at the system call and
    // the others make names other systems refuse. Typed text with tags loses them in the parser;
    // values read from files and metadata lose them here, whatever the replacement setting says.
    std::erase_if(value, [](char c) { return static_cast<unsigned char>(c) < 0x20; });

    const TConfig& config = Config();
    // This setting turns off only the replacement; the control bytes are already gone by now.
    if (config.renameReplacecharDisabled)
        return;
    if (value.find_first_of(kIllegalFileNameChars) == std::string::npos)
        return;
    // One pass per character, in the order of the list. Text inserted by one pass is seen by the
    // later ones, so the order affects the result if the replacement itself holds a listed
    // character.
    for (char c : kIllegalFileNameChars)
        replaceAll(value, c, config.renameReplacechar);
}

// ---------------------------------------------------------------------------------------------
// Modifiers

void TTagParser::ApplyTagModifier(std::uint8_t id, std::string& value, const TTagParams& params,
                                  TRenInfo& item, int index)
{
    using Id = TTagModifierId;
    // An id without a case in the switch below leaves the value as it is.
    const auto modifier = static_cast<Id>(id);
    if (value.empty()) {
        // Only "default" and "alt" give an empty value something; every other modifier leaves it
        // empty ("<Artist:prefix:by >" adds nothing when there is no artist).
        if (params.empty())
            return;
        // The text set here is an ordinary value for the modifiers that follow: "default" and then
        // "upper" gives the default in upper case, while in the reverse order it keeps its own
        // case.
        if (modifier == Id::Default)
            value = params.front();
        else if (modifier == Id::Alt)
            value = ModifierAlt(params, item, index);
        return;
    }
    switch (modifier) {
    case Id::Substr:
        value = SubstrValue(value, params);
        break;
    case Id::RSubstr:
        value = RSubstrValue(value, params);
        break;
    case Id::Remove:
        value = ModifierRemove(value, params);
        break;
    case Id::Replace:
        try {
            // Replacing a short text by a long one can multiply the size, so the remaining budget
            // goes in as the limit and the result is stopped before it is built. The other
            // modifiers are charged only after they have returned.
            value = ModifierReplace(value, params, fWorkLeft);
        } catch (const std::length_error&) {
            // Turns the length error into the same outcome as an overdrawn charge: the budget
            // stays at 0, so later charges in this evaluation throw as well.
            fWorkLeft = 0;
            throw ETagWorkSpent();
        }
        break;
    case Id::Lower:
        value = ModifierCase(value, params, kCaseLower);
        break;
    case Id::Upper:
        value = ModifierCase(value, params, kCaseUpper);
        break;
    case Id::TitleCase:
        value = ModifierCase(value, params, kCaseTitle);
        break;
    case Id::Word:
        value = WordValue(value, params);
        break;
    // These four share one function, which switches on the id again; a new member of the group
    // needs a case in both places. The arithmetic group below works the same way.
    case Id::Append:
    case Id::Prepend:
    case Id::Prefix:
    case Id::Suffix:
        value = ModifierAffix(value, params, id);
        break;
    case Id::Pad:
        value = ModifierPad(value, params);
        break;
    case Id::Add:
    case Id::Subtract:
    case Id::Divide:
    case Id::Multiply:
        value = ModifierArithmetic(value, params, id);
        break;
    case Id::Trim:
        value = ModifierTrim(value);
        break;
    case Id::Insert:
        value = ModifierInsert(value, params);
        break;
    // The value is not empty at this point, so there is nothing to fill in.
    case Id::Default:
    case Id::Alt:
        break;
    }
}

// Puts the parameters back together as a tag text and evaluates that for the same item and index.
// The parameters "date" and "yyyy" become "<date:yyyy>". The result returns to the modifier loop,
// so the modifiers after "alt" apply to it too.
std::string TTagParser::ModifierAlt(const TTagParams& params, TRenInfo& item, int index)
{
    std::string text = "<";
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (i > 0)
            text += ':';
        text += params[i];
    }
    text += '>';
    return TPreparedTags::ReplaceTags(text, item, index);
}

// Only the outermost call fills the budget. When an evaluation starts another one, the depth goes
// from 1 to 2 and the inner one goes on with what is left, so nesting cannot win extra work.
void TTagParser::BeginWork()
{
    if (fWorkDepth++ == 0)
        fWorkLeft = kMaxWorkBytes;
}

// Each BeginWork needs exactly one EndWork, also when an exception leaves the evaluation.
// Otherwise the depth never returns to 0 and the budget is never filled again.
void TTagParser::EndWork()
{
    --fWorkDepth;
}

// Takes the bytes off the budget of the running evaluation or throws ETagWorkSpent when they do
// not fit.
void TTagParser::ChargeWork(std::size_t bytes)
{
    // A charge that equals the rest also counts as too much: with 100 left, 99 is accepted and
    // leaves 1, while 100 throws. So the subtraction below cannot wrap or reach 0, and a budget of
    // 0 always means spent. It stays that way until the next outermost BeginWork, even if a caller
    // catches the exception.
    if (fWorkLeft == 0 || bytes >= fWorkLeft) {
        fWorkLeft = 0;
        throw ETagWorkSpent();
    }
    fWorkLeft -= bytes;
}

// The parser is built on the first call and lives until the program ends. All callers get the same
// object and with it the same tag table, random generator and work budget.
TTagParser& TagParser()
{
    static TTagParser parser;
    return parser;
}

} // namespace nmw
