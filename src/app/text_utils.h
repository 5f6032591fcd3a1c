#pragma once

// Stateless routines on names and texts shared by the methods, the tags, the runner and the
// windows. Texts are UTF-8. Positions and lengths are 1-based byte counts unless a routine says
// it counts characters (see app/utf8_text.h for what a character is).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/word_separators.h"

namespace nmw {

// --- Names and extensions -----------------------------------------------------------------------
// The extension is the text from the last "." of the file-name part (after the last "/") to the
// end; a name without such a dot, or whose only dot is its first character, has none.

// Replaces the extension by ext, or appends ext when there is none; a dot is put before ext unless
// it starts with one, so an empty ext leaves the name ending in ".".
std::string ChangeExtension(std::string_view name, std::string_view ext);
// The extension without its dot; "" when there is none.
std::string ExtractExtensionNoDot(std::string_view name);
// The extension with its dot (a view into name); empty when there is none.
std::string_view ExtensionWithDot(std::string_view name);
// Drops the trailing dots, then every byte below 0x20 wherever it stands.
std::string StripTrailingDotsAndControls(std::string_view name);

// --- Search and replace -------------------------------------------------------------------------

// Byte position of the first occurrence of sub at or after byte offset, 0 when none (or when sub
// is empty). Without caseSensitive only A-Z and a-z match each other.
int FindTextFrom(std::string_view sub, std::string_view text, bool caseSensitive, int offset);
// Replaces the first span "before*after" of pattern in text by replacement: an empty "before"
// spans from the start, an empty "after" to the end. A pattern without "*" changes nothing.
std::string ReplaceWildcardSpan(std::string_view text, std::string_view pattern,
                                std::string_view replacement, bool caseSensitive);
// occurrence 0 replaces every occurrence (without caseSensitive with full Unicode case folding,
// "straße" matching "STRASSE"); occurrence n >= 1 only the n-th (then only A-Z fold). A negative
// occurrence, one beyond the count, or an empty find gives text unchanged. Replacing every
// occurrence throws std::length_error when the result would pass maxBytes.
std::string ReplaceTextOccurrence(std::string_view text, std::string_view find,
                                  std::string_view replacement, bool caseSensitive, int occurrence,
                                  std::size_t maxBytes = SIZE_MAX);
// The same on text itself, which is left as it is (and keeps its memory) when find does not occur:
// the form for walks that replace in one name after another.
void ReplaceTextOccurrenceIn(std::string& text, std::string_view find,
                             std::string_view replacement, bool caseSensitive, int occurrence);
// Non-overlapping occurrences of sub in text with A-Z of text folded to a-z; sub is used as it is.
int CountOccurrences(std::string_view text, std::string_view sub);
// Removes the first "TRegExpr compile: " (any case) from an expression error message.
std::string CleanRegexErrorMessage(std::string_view message);

// --- Positions ----------------------------------------------------------------------------------
// spec is what a user typed as a position: digits, a text (optionally quoted) or, for the regex
// form, an expression. from is where counting starts. In position mode the result is a position,
// in count mode a number counted from `from`; 0 means not found.

// Characters. A text is searched case-insensitively (full Unicode lower case) from character
// `from`; position mode gives the character right after the found text.
int ResolvePositionFromLeft(std::string_view text, std::string_view spec, int from, bool countMode);
// Characters. `from` is the absolute position where the search ends; a text is searched exactly,
// last occurrence ending at or before `from`; position mode gives its first character, count mode
// from minus that (from itself when nothing is found).
int ResolvePositionFromRight(std::string_view text, std::string_view spec, int from,
                             bool countMode);
// Bytes. The expression is matched case-insensitively in the text from byte `from` on. Throws
// TRegexError (app/regex.h) for an expression that does not compile.
int ResolvePositionByRegex(std::string_view text, std::string_view spec, int from, bool countMode);
// The text between a leading and a trailing apostrophe, or double quote; otherwise spec itself.
std::string StripMatchingQuotes(std::string_view spec);

// --- Comparison, numbering and scanning ---------------------------------------------------------

// Natural order, -1, 0 or 1. Where both texts have their first digit at the same byte and the
// texts before it are the same bytes, the two runs of digits compare by value (leading zeros do
// not count) and equal values go on with the rest of both texts; otherwise, and for a run longer
// than 19 digits or above the signed 64-bit range, the texts compare byte by byte with a-z folded
// to A-Z, a text that is the beginning of the other first. So "img2" < "img10", "Img10" and
// "img10" compare 0, and "IMG9" sorts after "img10". This is not a strict weak order (it can
// cycle across case): sort with stableSortTolerant (app/tolerant_sort.h) or sortNatural.
int NaturalCompare(std::string_view a, std::string_view b);
// Sorts texts by NaturalCompare; the result depends only on the texts, not on their order.
void sortNatural(std::vector<std::string>& texts);
// NaturalCompare of two entries of list (0-based indexes).
int NaturalCompareListItems(const std::vector<std::string>& list, std::size_t index1,
                            std::size_t index2);

// Settings lists of the form "a;'b;c';d": entries joined by separator, an entry that holds the
// separator or the quote enclosed in quotes with each quote doubled. Splitting is strict: only
// the separator splits (blanks are kept), and quotes are honoured only at an entry's start.
std::string JoinDelimitedText(const std::vector<std::string>& entries, char separator, char quote);
std::vector<std::string> SplitDelimitedText(std::string_view text, char separator, char quote);

// The lines of a text file's contents, split at LF with a CR before it dropped; a text that ends
// with a line break has no empty last line.
std::vector<std::string> SplitTextLines(std::string_view text);

// Bijective base 26: 1 -> "A", 26 -> "Z", 27 -> "AA"; "" for n <= 0.
std::string NumberToLetters(std::int64_t n, bool lowerCase);
// r := r * 26 + (byte - base + 1) over the letters of text (others skipped), base "a" with
// lowerCase else "A"; a letter of the other case counts its distance from base ("a" upper: 33).
// A result beyond 64 bits wraps around.
std::int64_t LettersToNumber(std::string_view text, bool lowerCase);
// The bytes from byte position start up to the next separator; atEnd is true when no separator
// follows (the word runs to the end of text).
std::string NextWord(std::string_view text, int start, bool& atEnd,
                     const TWordSeparators& separators);
// True when the bytes of filter occur in text in their order (not necessarily adjacent); an empty
// filter always matches, an empty text never matches a non-empty filter.
bool MatchesSubsequence(std::string_view text, std::string_view filter);
// Index of the first entry of list containing text (without caseSensitive both full-Unicode
// upper-cased), -1 when none.
int IndexOfContaining(const std::vector<std::string>& list, std::string_view text,
                      bool caseSensitive);
// Not empty and only "0"-"9".
bool IsDigitsOnly(std::string_view text);

// --- Item status codes --------------------------------------------------------------------------

// The statuses under which an item counts as processed.
bool IsSuccessCode(int code);
// The OK statuses that carry a note (file pair, name override, collision rule).
bool IsNoteSuccessCode(int code);

// --- Diacritics ---------------------------------------------------------------------------------

// Accented letter -> its base letter, for upper- and lower-case forms.
using TDiacriticsTable = std::unordered_map<std::string, std::string>;

// Adds variant -> base and lower(variant) -> lower(base) for every character of variants (spaces
// between them are skipped).
void AddDiacriticsGroup(TDiacriticsTable& table, std::string_view base, std::string_view variants);
TDiacriticsTable BuildDiacriticsTable();
// The process-wide table, built on first use and never changed afterwards (safe to read from any
// thread).
const TDiacriticsTable& DiacriticsTable();

} // namespace nmw
