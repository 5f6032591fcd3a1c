#pragma once

// Text fields read out of a file at the cursor and returned as UTF-8: legacy 8-bit text, raw
// identifiers, UTF-8, UTF-16 in either byte order with or without a byte-order mark, Mac Roman and
// zero-terminated strings.
//
// These readers are lenient where the formats are: a counted field that runs past the end of the
// data gives the bytes that are there and leaves the cursor at the end, instead of failing. They
// never allocate more than what remains, and a field larger than kMaxTextBytes is refused with
// TCorruptData, so one absurd 32-bit count cannot claim gigabytes.

#include <cstdint>
#include <string>
#include <string_view>

#include "metadata/byte_reader.h"
#include "metadata/code_pages.h"

namespace nmw {

// No text field of any format we read comes near this.
inline constexpr std::uint64_t kMaxTextBytes = 16ull * 1024 * 1024;

// Moves the cursor by distance bytes; 0 does nothing. Forward past the end stops at the end (the
// stream is then at its end); backward before the start throws TCorruptData.
void SkipBytes(TByteReader& stream, std::int64_t distance);
bool StreamAtEnd(const TByteReader& stream);

// count bytes (fewer when the data ends first) decoded by the legacy code page, LegacyConverter().
std::string ReadLegacyString(TByteReader& stream, std::uint64_t count);
// count bytes unchanged; for identifiers and magic values.
std::string ReadRawString(TByteReader& stream, std::uint64_t count);
// count bytes unchanged, taken as UTF-8 text.
std::string ReadUtf8String(TByteReader& stream, std::uint64_t count);
std::string ReadUtf16LEString(TByteReader& stream, std::uint64_t count);
std::string ReadUtf16BEString(TByteReader& stream, std::uint64_t count);
// A leading FE FF or FF FE picks the byte order of the count - 2 bytes after it. Without a mark
// the count - 2 bytes from the field's start are read as little-endian and the field's last two
// bytes are left unread: the caller positions the stream for its next field. A count below 2
// gives empty text and reads nothing.
std::string ReadUtf16BomString(TByteReader& stream, std::uint64_t count);
std::string ReadMacRomanString(TByteReader& stream, std::uint64_t count);

// The bytes up to a zero byte or the end of the data, decoded by encoding; the cursor ends after
// the zero byte (or at the end). At the very end of the data there is no string to read: throws
// TCorruptData.
std::string ReadZString(TByteReader& stream, const TCodePage& encoding);
std::string ReadZUtf8String(TByteReader& stream);
std::string ReadZAsciiString(TByteReader& stream);

// The process-wide converter of legacy 8-bit text. Chosen from the system's character set the
// first time it is needed, unless InitLegacyConverter chose it before.
const TCodePage& LegacyConverter();
// Chooses the legacy converter from the system's character set (nl_langinfo(CODESET)).
void InitLegacyConverter();
// Chooses it from a character-set name folded by foldCodePageName ("cp1251", "utf8",
// "iso885915" ...): a name of the legacy table picks that code page; any other name, UTF-8
// included, picks the Western default, Windows-1252. Called once at start-up (and by tests).
void InitLegacyConverter(std::string_view foldedName);
// The code page InitLegacyConverter would choose for a folded name.
TCodePage legacyCodePageFor(std::string_view foldedName);

} // namespace nmw
