#pragma once

// What the tag picker and the tag editor know without any window: the catalogue of tag labels
// by tab, the favourites list operations, the "More" names a tab adds from the key registry,
// inserting a tag at the caret, the tag under the caret, and the tag taken apart into rows of
// name, fallbacks, parameters and modifiers, and put back together.
//
// Positions here are bytes of UTF-8 text counted from 0 unless a field says otherwise; windows
// convert from their own units.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "metadata/meta_data.h"

namespace nmw {

// --- the picker's catalogue ---------------------------------------------------------------------

struct TTagLabelDef
{
    std::string Caption;
    // Inserted on a click; the caption when empty.
    std::string TagText;
    // Resource-string name of the description appended after " - ", or empty.
    std::string Description;
    std::string Hint;
    // A small gap above this label separates it from the group before.
    bool GapBefore = false;

    const std::string& Inserted() const { return TagText.empty() ? Caption : TagText; }
};

struct TTagTabDef
{
    // The tab's object name and caption, and its page of the user guide.
    std::string Name;
    std::string Caption;
    std::string HelpKeyword;
    // The kind whose registry names "More" lists; mftUnknown: the tab has no "More" link.
    TMetaFileType MoreKind = TMetaFileType::mftUnknown;
    std::vector<TTagLabelDef> Labels;
};

// The tabs in the order they are shown: Fav (labels come from the favourites), Default, Advanced,
// Time, Image, Video, Doc, Audio, GPS, Filesize, Checksum, Exe.
const std::vector<TTagTabDef>& TagPickerTabs();
inline constexpr int kFavTabIndex = 0;
inline constexpr int kDefaultTabIndex = 1;

// --- favourites ---------------------------------------------------------------------------------

enum class TFavMove { Top, Up, Down, Bottom };

// Appends the tag when it is not yet a favourite; true when the list changed.
bool AddFavoriteTag(std::vector<std::string>& favorites, const std::string& tag);
// Removes the tag when present; true when the list changed.
bool RemoveFavoriteTag(std::vector<std::string>& favorites, const std::string& tag);
// Top and Up need a place above, Down and Bottom one below; true when the list changed.
bool MoveFavoriteTag(std::vector<std::string>& favorites, const std::string& tag, TFavMove move);

// The page to open: the stored one, but Default instead of Fav when there are no favourites, and
// Default for an index outside the tabs.
int InitialTagPage(int storedIndex, bool hasFavorites);

// --- "More" -------------------------------------------------------------------------------------

// The registry names sorted, without those a label of the tab already shows ("<Title>" hides
// "Title", compared exactly), each as "<name>".
std::vector<std::string> MoreTagTexts(std::vector<std::string> registryNames,
                                      const std::vector<std::string>& shownCaptions);

// --- inserting ----------------------------------------------------------------------------------

struct TTagInsertion
{
    std::string Text;
    // The caret after the inserted tag.
    std::size_t Caret = 0;
};

// The tag inserted after the first `caret` bytes (the selection start; a selection is kept, not
// replaced). A caret past the end appends.
TTagInsertion InsertTagAt(std::string_view text, std::size_t caret, std::string_view tag);

// --- the tag under the caret --------------------------------------------------------------------

struct TTagAtCaret
{
    // 1-based byte position of the tag's "<" and its length with both brackets; 0 when the caret
    // is outside any tag.
    std::size_t Start = 0;
    std::size_t Length = 0;
    // The tag's text, empty outside a tag and in a tag without its closing ">".
    std::string Tag;
};

// caret: the number of bytes before the caret. Inside a tag when the last angle bracket before
// the caret is "<".
TTagAtCaret FindTagAt(std::string_view text, std::size_t caret);

// The pattern with `length` bytes at the 1-based `start` replaced by `tag`.
std::string SpliceTag(std::string_view pattern, std::size_t start, std::size_t length,
                      std::string_view tag);

// --- the tag taken apart ------------------------------------------------------------------------

enum class TTagRowKind : std::uint8_t { Name, FallbackText, FallbackTag, Param, Modifier };

struct TTagConfigRow
{
    std::string Key;
    std::string Value;
    TTagRowKind Kind = TTagRowKind::Param;

    friend bool operator==(const TTagConfigRow&, const TTagConfigRow&) = default;
};

inline constexpr std::string_view kRowTag = "Tag";
inline constexpr std::string_view kRowFallbackText = "Fallback text";
inline constexpr std::string_view kRowFallbackTag = "Fallback tag";
inline constexpr std::string_view kRowModifier = "Modifier";

// The rows of a text that is exactly one tag: "Tag" = the name as typed, one row per fallback,
// the parameters named by the tag's definition (empty when not given, "Param n" beyond the named
// ones), and per modifier a "Modifier" row followed by its parameters. Parameters keep their
// quotes, so a ":" inside them survives the way back. Anything else gives no rows.
std::vector<TTagConfigRow> TagConfigRows(std::string_view tagText);

// The tag the rows stand for: "<" name, then every non-empty value with "||" before a fallback
// tag, "|" before a fallback text and ":" before anything else, then ">". An emptied value is
// left out with its separator, so a later parameter moves up. Rows without a name give
// `original` unchanged.
std::string BuildTagText(const std::vector<TTagConfigRow>& rows, std::string_view original);

// Where a new fallback row goes: after the name and the fallbacks already there.
std::size_t FallbackInsertIndex(const std::vector<TTagConfigRow>& rows);
// The rows of a modifier from the modifier table: "Modifier" = keyword, then one empty row per
// parameter. Nothing for an unknown keyword.
std::vector<TTagConfigRow> ModifierRows(std::string_view keyword);
// Deletes the modifier row at index with its parameter rows; false when it is no modifier row.
bool DeleteModifierRows(std::vector<TTagConfigRow>& rows, std::size_t index);
// The modifier keywords, sorted, for the "Add modifier" menu.
std::vector<std::string> ModifierKeywords();

// --- validation ---------------------------------------------------------------------------------

// The line the value dialog shows under a pattern: "* Invalid tag" for unbalanced brackets, with
// regular expressions on " * " and the compile error, else empty.
std::string PatternValidationMessage(std::string_view pattern, bool regularExpressions);

} // namespace nmw
