#pragma once

// The lexical layer of the PDF readers (ISO 32000-1, section 7.2 and 7.3): keys, values and
// tokens read straight from the text of a dictionary or content stream, the string and name
// decoders and the PDF date. The document-information reader and the page-text extraction share
// it. Positions are byte offsets from 0; std::string_view::npos stands for "not found".
//
// Every routine is bounded by its input: scans stop at the end of the text, nesting is counted
// iteratively, and inflating stops at a ceiling.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace nmw::pdf {

// Whitespace of ISO 32000-1, 7.2.2: NUL, TAB, LF, FF, CR and blank.
bool IsWhite(unsigned char c);
// "%", "(", ")", "/", "<", ">", "[", "]", "{", "}".
bool IsDelimiter(unsigned char c);
// True when pos is at the end of text or at a whitespace or delimiter byte.
bool EndsWord(std::string_view text, std::size_t pos);

// Flate streams are inflated into a buffer of at most this many bytes; a stream that would
// inflate further counts as corrupt (a small bomb file must not take the machine's memory).
inline constexpr std::size_t kMaxInflatedBytes = 32u * 1024 * 1024;

// The position of the "/" of the first "/" + name at or after from that is followed by a byte
// ending a word (so "/Page" does not match "/Pages"); npos when none.
std::size_t FindKey(std::string_view text, std::string_view name, std::size_t from = 0);
// A page dictionary names the type Page and not Pages (the key may stand anywhere in it).
bool IsPageDictionary(std::string_view dict);
// The raw text of the value after the first FindKey match of name (brackets included), or empty.
std::string_view ReadDictValue(std::string_view dict, std::string_view name);
// The raw text of the value that starts at pos (after whitespace); empty at the end.
std::string_view ReadValueAt(std::string_view text, std::size_t pos);
// ReadDictValue as a 32-bit integer; 0 when it is not one ("612.5", "12 0 R").
std::int32_t ReadDictInt(std::string_view dict, std::string_view name);
// True when the first match of name is followed by an indirect reference "n g R".
bool ReadReference(std::string_view dict, std::string_view name, std::int32_t& number,
                   std::int32_t& generation);
// The same for the last match of name that is followed by a reference; an incrementally updated
// file repeats its trailer keys, and the newest trailer is the one in force.
bool ReadLastReference(std::string_view text, std::string_view name, std::int32_t& number,
                       std::int32_t& generation);
// Reads "n g R" at pos (whitespace allowed before each part); pos moves past the "R" on success
// and stays where it was otherwise.
bool ReadReferenceAt(std::string_view text, std::size_t& pos, std::int32_t& number,
                     std::int32_t& generation);
// The first "n g R" that starts at or after pos; pos moves past its "R". False, with pos at the
// end of text, when none follows.
bool NextReference(std::string_view text, std::size_t& pos, std::int32_t& number,
                   std::int32_t& generation);
// Skips whitespace, then reads decimal digits; true when at least one was read. A number beyond
// 32 bits gives 0.
bool ReadUInt(std::string_view text, std::size_t& pos, std::int32_t& value);
void SkipWhite(std::string_view text, std::size_t& pos);
// The first complete dictionary of text, from "<<" through its matching ">>"; empty when none
// or when it is not closed.
std::string_view ExtractDictionary(std::string_view text);
// The inside of a dictionary text; the text unchanged when it is not one.
std::string_view StripDictBrackets(std::string_view text);
// The raw bytes between "stream" (and one CR, one LF) and the next "endstream".
std::string_view GetStreamData(std::string_view objectText);
// Inflates a zlib stream (RFC 1950); empty on any error or when the output would exceed limit.
// inflated, when given, receives the bytes inflated before the end, also when the result is
// empty: the work a stream cost.
std::string InflateData(std::string_view data, std::size_t limit = kMaxInflatedBytes,
                        std::size_t* inflated = nullptr);
// The next token at pos (comments skipped) and pos moved past it; empty at the end. Every call
// within the text consumes at least one byte.
std::string_view NextToken(std::string_view text, std::size_t& pos);

// A raw value as UTF-8 text: strings and names decoded, anything else unchanged.
std::string ValueToText(std::string_view value);
std::string DecodeLiteralString(std::string_view value);
std::string DecodeHexString(std::string_view value);
std::string DecodeNameText(std::string_view value);
// A PDF text string (ISO 32000-1, 7.9.2.2): UTF-16 with a byte-order mark, UTF-16BE recognised by
// its zero bytes, else Windows-1252 (a superset of PDFDocEncoding's printable range).
std::string DecodeTextString(std::string_view bytes);
bool IsUtf16BEText(std::string_view bytes);
std::string Utf16BEToUtf8(std::string_view bytes);
std::string Cp1252ToUtf8(std::string_view bytes);
void AppendCodePoint(std::string& out, std::uint32_t codePoint);
// "D:20230517102030+02'00'" gives "2023-05-17T10:20:30+02:00"; text of three bytes or fewer
// (after "D:") is returned unchanged.
std::string ParsePdfDate(std::string_view text);

} // namespace nmw::pdf
