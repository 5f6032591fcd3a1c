/*
 * Turns one tag of a rename text into its value through a table that maps lower-case names to
 * function pointers and their flags. EvaluateTagSegment drives the work for a segment, with RunTag
 * as its private step and ApplyTagModifier as the step that edits the value in place. The random
 * generator, the random values given out and the byte budget live in the parser rather than in a
 * segment, so one evaluation can influence the next. A TTagWorkScope has to be open around an
 * evaluation, because it is what starts and ends the budget that ChargeWork draws on.
 */
#pragma once

// The tag table and the evaluation of one parsed tag: the tag's own value (a built-in tag, or the
// item's metadata field of that name), then its fallbacks while the value is empty, its modifiers
// in typed order, the zero padding of tags that carry the pad flag, and last the filter that keeps
// characters a file name cannot hold out of the value.

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/format_settings.h"
#include "tags/prepared_tags.h"
#include "tags/random_values.h"

namespace nmw {

// TTagMethod below names TTagParser before the class is defined. A reference to an incomplete type
// is enough in a function pointer type, so this declaration suffices, and the class can in turn
// store definitions that contain such pointers.
class TTagParser;

// A built-in tag: assigns `result` in every path (the empty text when there is nothing to give).
// `parser` is the instance that registered the tag (its random values, its number formats).
using TTagMethod = void (*)(TTagParser& parser, std::string& result, const TTagParams& params,
                            int index, TRenInfo& item);

// One row of the tag table. ReservedCount decides where modifiers can begin in a parameter list:
// with 3 and five parameters, the first three are plain values even if one is spelled like a
// modifier, and only the fourth and fifth can be keywords. With 32767, a list of that many
// parameters or fewer holds no modifier at all.
struct TTagMethodDefinition
{
    // Null only in a definition that has not been filled in. Calling through a null function
    // pointer is undefined behavior, so a row needs its method before a segment can use it.
    TTagMethod Method = nullptr;
    // Padding comes after the modifiers, so a modifier sees the value without the added zeros, and
    // the padding works on whatever text the modifiers leave behind.
    bool PadFlag = false;
    // The first ReservedCount parameters are never read as modifier keywords: 0, 1, 3 or 32767.
    std::int32_t ReservedCount = 0;
    // Owned strings, so a definition does not depend on the lifetime of the text it was registered
    // with. The number of names and ReservedCount are independent: a tag can name two parameters
    // and still reserve 32767.
    std::vector<std::string> ParamNames;
};

// Holds the tag table together with the state that tag methods share. The two EvaluateTagSegment
// overloads differ in where the value goes: one returns a new string, the other writes into the
// caller's, which saves allocations when many items are evaluated in a row. Methods that need
// neither the table nor this state are static and get everything they use as arguments.
class TTagParser
{
public:
    // The table has to be complete when the constructor returns, because segments take pointers
    // into it from then on. All fields are initialized before the constructor's body runs, so
    // RegisterTag can be called from there.
    TTagParser();
    // A copy would own a second table at other addresses, while existing segments would still
    // point into the first one. It would also split the random state and the budget in two.
    // Deleting the copy operations suppresses the implicit moves as well, so the parser stays one
    // object at one place.
    TTagParser(const TTagParser&) = delete;
    // Assignment would replace the table's contents under the segments that hold pointers to its
    // definitions.
    TTagParser& operator=(const TTagParser&) = delete;

    // Numbers that tag methods write the same on every system: "." for decimals, "," between
    // thousands, no names. The GPS tags format with it.
    TFormatSettings FormatSettings;
    // The values the random-number tag has given out; emptied by the batch runner per run.
    TUsedRandomValues UsedRandomValues;
    // The generator of the random tags; the batch runner re-seeds it when a run starts.
    std::mt19937_64 RandomGenerator;

    // Lower-case name (with spaces, and the space-less aliases) to definition. Never changed after
    // the constructor, so segments may keep pointers to the definitions.
    const std::unordered_map<std::string, TTagMethodDefinition>& Tags() const { return fTags; }
    // The keys are compared exactly, so the caller must lower-case the name first; "Name" and
    // "name" are different keys. The map uses the default hash, whose find needs a std::string, so
    // a string_view has to be converted for the lookup. The definition's address stays valid for
    // the life of the parser, as long as the table is left alone after construction.
    const TTagMethodDefinition* FindTag(std::string_view lowerName) const;

    // Belongs to the constructor only, although it is public: a later call could change a
    // definition that segments already point to. With alsoWithoutSpaces, a name such as "two
    // words" can also be found as "twowords". The two bool arguments stand side by side, so
    // swapping them compiles without complaint and gives the tag the wrong alias and padding
    // behavior. The parameter names are taken by value so that they can be moved into the
    // definition.
    void RegisterTag(std::string_view name, TTagMethod method, bool alsoWithoutSpaces, bool padFlag,
                     std::vector<std::string> paramNames, std::int32_t reservedCount);

    // May throw: the caller (TPreparedTags::Execute) turns any exception into status 116.
    [[nodiscard]] std::string EvaluateTagSegment(const TTagSegment& segment, int index,
                                                 TRenInfo& item);
    // The same into `value`, whose buffer is reused.
    void EvaluateTagSegment(const TTagSegment& segment, int index, TRenInfo& item,
                            std::string& value);

    // The metadata fallback for a name without a built-in tag; with parameters, a field whose
    // name holds "date" or "time" is formatted as a date by the first one.
    [[nodiscard]] static std::string MetadataTagValue(TRenInfo& item, std::string_view name,
                                                      const TTagParams& params);
    // Works from its arguments alone: it gets no item, so the field's text must have been read
    // before the call. The format can come from either of two places, the tag's parameters or
    // defaultFormat.
    [[nodiscard]] static std::string FormatMetadataDate(const std::string& value,
                                                        std::string_view defaultFormat,
                                                        const TTagParams& params);

    // One modifier on `value`, in place. See tags/tag_modifiers.h for the routines.
    void ApplyTagModifier(std::uint8_t id, std::string& value, const TTagParams& params,
                          TRenInfo& item, int index);
    // Unlike ApplyTagModifier, it returns a new text and is not given the current value, so its
    // result cannot build on that value. The item and index are passed on because the alternative
    // text may contain tags of its own. That nested evaluation joins the budget already open
    // instead of receiving a fresh one, which keeps nested alternatives within a single limit.
    [[nodiscard]] static std::string ModifierAlt(const TTagParams& params, TRenInfo& item,
                                                 int index);

    // Replaces the characters file names cannot hold by the configured text and drops control
    // bytes, in place.
    static void RemoveIllegalFileNameChars(std::string& value);

    // The built-in tags. Their values are computed in tags/builtin_tags.cpp.
    static void TagExt(TTagParser& parser, std::string& result, const TTagParams& params, int index,
                       TRenInfo& item);
    // The tag methods are static because a non-static member function does not convert to the
    // plain pointer type TTagMethod. The parser argument takes the place of "this", which is how a
    // method reaches the shared random state and number formats.
    static void TagName(TTagParser& parser, std::string& result, const TTagParams& params,
                        int index, TRenInfo& item);
    // The result string can be a reused buffer that still holds text from an earlier evaluation. A
    // path that returned without assigning it could show that old text as this item's value, which
    // is why even "nothing" has to be written as the empty text.
    static void TagNumFiles(TTagParser& parser, std::string& result, const TTagParams& params,
                            int index, TRenInfo& item);
    static void TagNumDirs(TTagParser& parser, std::string& result, const TTagParams& params,
                           int index, TRenInfo& item);
    static void TagDirName(TTagParser& parser, std::string& result, const TTagParams& params,
                           int index, TRenInfo& item);
    static void TagCsv(TTagParser& parser, std::string& result, const TTagParams& params, int index,
                       TRenInfo& item);
    static void TagNumItems(TTagParser& parser, std::string& result, const TTagParams& params,
                            int index, TRenInfo& item);
    static void TagIncNr(TTagParser& parser, std::string& result, const TTagParams& params,
                         int index, TRenInfo& item);
    static void TagDecNr(TTagParser& parser, std::string& result, const TTagParams& params,
                         int index, TRenInfo& item);
    static void TagIncAlpha(TTagParser& parser, std::string& result, const TTagParams& params,
                            int index, TRenInfo& item);
    static void TagIncHex(TTagParser& parser, std::string& result, const TTagParams& params,
                          int index, TRenInfo& item);
    static void TagIncRoman(TTagParser& parser, std::string& result, const TTagParams& params,
                            int index, TRenInfo& item);
    static void TagSwitch(TTagParser& parser, std::string& result, const TTagParams& params,
                          int index, TRenInfo& item);
    // A tag value counts toward kMaxWorkBytes just as a modifier result does. A value of 3 MiB
    // followed by one modifier that yields another 3 MiB makes 6 MiB, which is over the limit of 4
    // MiB.
    static void TagFileContent(TTagParser& parser, std::string& result, const TTagParams& params,
                               int index, TRenInfo& item);
    static void TagFileLine(TTagParser& parser, std::string& result, const TTagParams& params,
                            int index, TRenInfo& item);
    // Depends on what was evaluated before, through the parser's UsedRandomValues and
    // RandomGenerator. Evaluating the same text twice for the same item may therefore give
    // different values, unlike a tag that reads only the item.
    static void TagRand(TTagParser& parser, std::string& result, const TTagParams& params,
                        int index, TRenInfo& item);
    // The random tags share one generator, and the sequence of std::mt19937_64 is fixed by the
    // standard for a given seed. Equal results therefore need the same seed and the same order of
    // draws: one additional draw shifts all the later ones.
    static void TagRandStr(TTagParser& parser, std::string& result, const TTagParams& params,
                           int index, TRenInfo& item);
    static void TagIncNrDir(TTagParser& parser, std::string& result, const TTagParams& params,
                            int index, TRenInfo& item);
    static void TagSubstr(TTagParser& parser, std::string& result, const TTagParams& params,
                          int index, TRenInfo& item);
    static void TagRSubstr(TTagParser& parser, std::string& result, const TTagParams& params,
                           int index, TRenInfo& item);
    static void TagWord(TTagParser& parser, std::string& result, const TTagParams& params,
                        int index, TRenInfo& item);
    static void TagExifTool(TTagParser& parser, std::string& result, const TTagParams& params,
                            int index, TRenInfo& item);
    static void TagMediaType(TTagParser& parser, std::string& result, const TTagParams& params,
                             int index, TRenInfo& item);
    static void TagFileType(TTagParser& parser, std::string& result, const TTagParams& params,
                            int index, TRenInfo& item);
    static void TagMetadata(TTagParser& parser, std::string& result, const TTagParams& params,
                            int index, TRenInfo& item);
    static void TagSubFolder(TTagParser& parser, std::string& result, const TTagParams& params,
                             int index, TRenInfo& item);
    static void TagDate(TTagParser& parser, std::string& result, const TTagParams& params,
                        int index, TRenInfo& item);
    static void TagTime(TTagParser& parser, std::string& result, const TTagParams& params,
                        int index, TRenInfo& item);
    static void TagHour(TTagParser& parser, std::string& result, const TTagParams& params,
                        int index, TRenInfo& item);
    static void TagMin(TTagParser& parser, std::string& result, const TTagParams& params, int index,
                       TRenInfo& item);
    static void TagSec(TTagParser& parser, std::string& result, const TTagParams& params, int index,
                       TRenInfo& item);
    static void TagYear(TTagParser& parser, std::string& result, const TTagParams& params,
                        int index, TRenInfo& item);
    static void TagMonth(TTagParser& parser, std::string& result, const TTagParams& params,
                         int index, TRenInfo& item);
    static void TagDay(TTagParser& parser, std::string& result, const TTagParams& params, int index,
                       TRenInfo& item);
    static void TagUnixTimestamp(TTagParser& parser, std::string& result, const TTagParams& params,
                                 int index, TRenInfo& item);
    // An empty result is not an error: it is what lets the segment's fallbacks supply a value. An
    // exception, in contrast, ends the evaluation and gives the item status 116, so a field that
    // is merely absent should lead to the empty text.
    static void TagAudioYear(TTagParser& parser, std::string& result, const TTagParams& params,
                             int index, TRenInfo& item);
    static void TagAudioTrack(TTagParser& parser, std::string& result, const TTagParams& params,
                              int index, TRenInfo& item);
    static void TagAudioTrackCount(TTagParser& parser, std::string& result,
                                   const TTagParams& params, int index, TRenInfo& item);
    static void TagAudioDisc(TTagParser& parser, std::string& result, const TTagParams& params,
                             int index, TRenInfo& item);
    static void TagAudioDiscCount(TTagParser& parser, std::string& result, const TTagParams& params,
                                  int index, TRenInfo& item);
    static void TagWidth(TTagParser& parser, std::string& result, const TTagParams& params,
                         int index, TRenInfo& item);
    static void TagHeight(TTagParser& parser, std::string& result, const TTagParams& params,
                          int index, TRenInfo& item);
    static void TagImgDPI(TTagParser& parser, std::string& result, const TTagParams& params,
                          int index, TRenInfo& item);
    static void TagImgHour(TTagParser& parser, std::string& result, const TTagParams& params,
                           int index, TRenInfo& item);
    static void TagImgMin(TTagParser& parser, std::string& result, const TTagParams& params,
                          int index, TRenInfo& item);
    static void TagImgSec(TTagParser& parser, std::string& result, const TTagParams& params,
                          int index, TRenInfo& item);
    static void TagImgYear(TTagParser& parser, std::string& result, const TTagParams& params,
                           int index, TRenInfo& item);
    static void TagImgMonth(TTagParser& parser, std::string& result, const TTagParams& params,
                            int index, TRenInfo& item);
    static void TagImgDay(TTagParser& parser, std::string& result, const TTagParams& params,
                          int index, TRenInfo& item);
    static void TagImgSubSec(TTagParser& parser, std::string& result, const TTagParams& params,
                             int index, TRenInfo& item);
    static void TagImgDateOriginal(TTagParser& parser, std::string& result,
                                   const TTagParams& params, int index, TRenInfo& item);
    static void TagImgDateCreate(TTagParser& parser, std::string& result, const TTagParams& params,
                                 int index, TRenInfo& item);
    static void TagImgTimeOriginal(TTagParser& parser, std::string& result,
                                   const TTagParams& params, int index, TRenInfo& item);
    static void TagImgTimeCreate(TTagParser& parser, std::string& result, const TTagParams& params,
                                 int index, TRenInfo& item);
    // Decimals in the GPS tags follow parser.FormatSettings and not the system's locale, so a
    // value such as 48.5 keeps its point on a system that writes a decimal comma.
    static void TagGPSLat(TTagParser& parser, std::string& result, const TTagParams& params,
                          int index, TRenInfo& item);
    static void TagGPSLatDeg(TTagParser& parser, std::string& result, const TTagParams& params,
                             int index, TRenInfo& item);
    static void TagGPSLatMin(TTagParser& parser, std::string& result, const TTagParams& params,
                             int index, TRenInfo& item);
    static void TagGPSLatSec(TTagParser& parser, std::string& result, const TTagParams& params,
                             int index, TRenInfo& item);
    static void TagGPSLatDir(TTagParser& parser, std::string& result, const TTagParams& params,
                             int index, TRenInfo& item);
    static void TagGPSLng(TTagParser& parser, std::string& result, const TTagParams& params,
                          int index, TRenInfo& item);
    static void TagGPSLngDeg(TTagParser& parser, std::string& result, const TTagParams& params,
                             int index, TRenInfo& item);
    static void TagGPSLngMin(TTagParser& parser, std::string& result, const TTagParams& params,
                             int index, TRenInfo& item);
    static void TagGPSLngSec(TTagParser& parser, std::string& result, const TTagParams& params,
                             int index, TRenInfo& item);
    static void TagGPSLngDir(TTagParser& parser, std::string& result, const TTagParams& params,
                             int index, TRenInfo& item);
    static void TagGPSAlt(TTagParser& parser, std::string& result, const TTagParams& params,
                          int index, TRenInfo& item);
    static void TagGPSCity(TTagParser& parser, std::string& result, const TTagParams& params,
                           int index, TRenInfo& item);
    static void TagGPSState(TTagParser& parser, std::string& result, const TTagParams& params,
                            int index, TRenInfo& item);
    static void TagGPSStateShort(TTagParser& parser, std::string& result, const TTagParams& params,
                                 int index, TRenInfo& item);
    static void TagGPSCountry(TTagParser& parser, std::string& result, const TTagParams& params,
                              int index, TRenInfo& item);
    static void TagGPSCountryShort(TTagParser& parser, std::string& result,
                                   const TTagParams& params, int index, TRenInfo& item);
    // The methods for created and modified times have the same type, so the compiler cannot notice
    // a table row registered with the wrong one of the two. Check the method against the tag name
    // when adding or changing a row.
    static void TagDateCreated(TTagParser& parser, std::string& result, const TTagParams& params,
                               int index, TRenInfo& item);
    static void TagTimeCreated(TTagParser& parser, std::string& result, const TTagParams& params,
                               int index, TRenInfo& item);
    static void TagHourCreated(TTagParser& parser, std::string& result, const TTagParams& params,
                               int index, TRenInfo& item);
    static void TagMinCreated(TTagParser& parser, std::string& result, const TTagParams& params,
                              int index, TRenInfo& item);
    static void TagSecCreated(TTagParser& parser, std::string& result, const TTagParams& params,
                              int index, TRenInfo& item);
    static void TagYearCreated(TTagParser& parser, std::string& result, const TTagParams& params,
                               int index, TRenInfo& item);
    static void TagMonthCreated(TTagParser& parser, std::string& result, const TTagParams& params,
                                int index, TRenInfo& item);
    static void TagDayCreated(TTagParser& parser, std::string& result, const TTagParams& params,
                              int index, TRenInfo& item);
    static void TagUnixTimestampCreated(TTagParser& parser, std::string& result,
                                        const TTagParams& params, int index, TRenInfo& item);
    static void TagDateModified(TTagParser& parser, std::string& result, const TTagParams& params,
                                int index, TRenInfo& item);
    static void TagTimeModified(TTagParser& parser, std::string& result, const TTagParams& params,
                                int index, TRenInfo& item);
    static void TagHourModified(TTagParser& parser, std::string& result, const TTagParams& params,
                                int index, TRenInfo& item);
    static void TagMinModified(TTagParser& parser, std::string& result, const TTagParams& params,
                               int index, TRenInfo& item);
    static void TagSecModified(TTagParser& parser, std::string& result, const TTagParams& params,
                               int index, TRenInfo& item);
    static void TagYearModified(TTagParser& parser, std::string& result, const TTagParams& params,
                                int index, TRenInfo& item);
    static void TagMonthModified(TTagParser& parser, std::string& result, const TTagParams& params,
                                 int index, TRenInfo& item);
    static void TagDayModified(TTagParser& parser, std::string& result, const TTagParams& params,
                               int index, TRenInfo& item);
    static void TagUnixTimestampModified(TTagParser& parser, std::string& result,
                                         const TTagParams& params, int index, TRenInfo& item);
    static void TagFilesize(TTagParser& parser, std::string& result, const TTagParams& params,
                            int index, TRenInfo& item);
    static void TagFilesizeKB(TTagParser& parser, std::string& result, const TTagParams& params,
                              int index, TRenInfo& item);
    static void TagFilesizeMB(TTagParser& parser, std::string& result, const TTagParams& params,
                              int index, TRenInfo& item);
    static void TagFilesizeGB(TTagParser& parser, std::string& result, const TTagParams& params,
                              int index, TRenInfo& item);
    static void TagFilesizeTB(TTagParser& parser, std::string& result, const TTagParams& params,
                              int index, TRenInfo& item);
    static void TagFilesizeText(TTagParser& parser, std::string& result, const TTagParams& params,
                                int index, TRenInfo& item);
    static void TagVideoDuration(TTagParser& parser, std::string& result, const TTagParams& params,
                                 int index, TRenInfo& item);
    static void TagVideoDate(TTagParser& parser, std::string& result, const TTagParams& params,
                             int index, TRenInfo& item);
    static void TagVideoTime(TTagParser& parser, std::string& result, const TTagParams& params,
                             int index, TRenInfo& item);
    static void TagVideoHour(TTagParser& parser, std::string& result, const TTagParams& params,
                             int index, TRenInfo& item);
    static void TagVideoMin(TTagParser& parser, std::string& result, const TTagParams& params,
                            int index, TRenInfo& item);
    static void TagVideoSec(TTagParser& parser, std::string& result, const TTagParams& params,
                            int index, TRenInfo& item);
    static void TagFromName(TTagParser& parser, std::string& result, const TTagParams& params,
                            int index, TRenInfo& item);
    static void TagFromEmail(TTagParser& parser, std::string& result, const TTagParams& params,
                             int index, TRenInfo& item);
    static void TagTo(TTagParser& parser, std::string& result, const TTagParams& params, int index,
                      TRenInfo& item);
    static void TagToName(TTagParser& parser, std::string& result, const TTagParams& params,
                          int index, TRenInfo& item);
    static void TagToEmail(TTagParser& parser, std::string& result, const TTagParams& params,
                           int index, TRenInfo& item);
    static void TagCc(TTagParser& parser, std::string& result, const TTagParams& params, int index,
                      TRenInfo& item);
    static void TagCcName(TTagParser& parser, std::string& result, const TTagParams& params,
                          int index, TRenInfo& item);
    static void TagCcEmail(TTagParser& parser, std::string& result, const TTagParams& params,
                           int index, TRenInfo& item);
    static void TagBcc(TTagParser& parser, std::string& result, const TTagParams& params, int index,
                       TRenInfo& item);
    static void TagBccName(TTagParser& parser, std::string& result, const TTagParams& params,
                           int index, TRenInfo& item);
    static void TagBccEmail(TTagParser& parser, std::string& result, const TTagParams& params,
                            int index, TRenInfo& item);
    static void TagMD5(TTagParser& parser, std::string& result, const TTagParams& params, int index,
                       TRenInfo& item);
    static void TagSHA1(TTagParser& parser, std::string& result, const TTagParams& params,
                        int index, TRenInfo& item);

    // What one evaluation of a text (TPreparedTags::Execute, together with the texts its "alt"
    // modifiers evaluate) may produce over all its tag values and modifier results. Each step is
    // linear in what it reads and writes, so this bounds the evaluation's time too: a text of a
    // million characters could otherwise chain modifiers over a value of a million characters
    // (quadratic), or replace a character by a long text again and again (exponential).
    static constexpr std::size_t kMaxWorkBytes = std::size_t{4} << 20;
    // Opens the budget of an evaluation, or joins the one already open (a nested evaluation).
    void BeginWork();
    // Must be called once for each BeginWork, also when the evaluation throws, which is why
    // TTagWorkScope is the way to call it. If a call were left out, the next evaluation would join
    // the old budget as if it were nested: after 3 MiB of work it would have only 1 MiB left.
    void EndWork();
    // Counts bytes produced; throws ETagWorkSpent once the evaluation has spent its budget.
    void ChargeWork(std::size_t bytes);
    // Asks about the budget without throwing. It is false on a new parser, whose counter starts
    // full, and true as soon as the counter reaches 0, so using exactly 4,194,304 bytes is enough.
    bool WorkSpent() const { return fWorkLeft == 0; }

private:
    // Takes the tag to run separately from the segment, so the same routine can serve both the
    // segment's own tag and another tag tried in its place. The value is written into the caller's
    // string. Note that item comes before index here, the reverse of TTagMethod and
    // EvaluateTagSegment.
    void RunTag(const TTagSegment& segment, const TBaseTagSegment& tag, TRenInfo& item, int index,
                std::string& value);

    // Definitions are stored by value, so a space-less alias is an entry with its own copy. Two
    // different definition pointers can thus mean the same tag; compare Method to find out. The
    // elements of a std::unordered_map keep their addresses when it grows, so registering more
    // names does not move earlier definitions, but erasing one would leave pointers to it
    // dangling.
    std::unordered_map<std::string, TTagMethodDefinition> fTags;
    // Bytes the open evaluation may still produce. The type is unsigned, so a charge larger than
    // the rest must not simply be subtracted: 10 minus 25 would wrap around to a huge number, and
    // a spent budget would look almost untouched.
    std::size_t fWorkLeft = kMaxWorkBytes;
    // Starts at 0 because no evaluation is open on a new parser. It has to return to 0 when the
    // outermost evaluation ends, so that the next one opens a budget of its own.
    int fWorkDepth = 0;
};

// Keeps one evaluation's budget open while it lives (see TTagParser::kMaxWorkBytes).
class TTagWorkScope
{
public:
    // Give the scope a name in the block that evaluates. An unnamed temporary is destroyed at the
    // end of its statement, which would close the budget before any tag has run.
    explicit TTagWorkScope(TTagParser& parser) : parser_(parser) { parser_.BeginWork(); }
    // Also runs while an exception such as ETagWorkSpent unwinds the stack, so a failed item does
    // not leave its spent budget open for the next one.
    ~TTagWorkScope() { parser_.EndWork(); }
    // A copied scope would call EndWork a second time for a single BeginWork and could close the
    // budget of an outer evaluation that is still running.
    TTagWorkScope(const TTagWorkScope&) = delete;
    TTagWorkScope& operator=(const TTagWorkScope&) = delete;

private:
    // Not owned: the parser must outlive the scope, because the destructor still calls it.
    TTagParser& parser_;
};

// An evaluation produced more than TTagParser::kMaxWorkBytes: the item gets status 116.
class ETagWorkSpent : public std::length_error
{
public:
    // The text is what what() returns. Since the base is std::length_error, a handler for that
    // type also receives the standard library's own errors, such as a std::string grown beyond its
    // maximum size. To tell a spent budget apart, catch ETagWorkSpent first.
    ETagWorkSpent() : std::length_error("The tags produce too much text") {}
};

// The process-wide parser every prepared text is resolved and evaluated with.
TTagParser& TagParser();

} // namespace nmw
