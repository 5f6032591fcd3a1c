#pragma once

// Helpers shared by the audio and video readers: blocks cut at the end of their parent, numbers
// from a file stored as the integer texts the readers give, dates counted from an epoch, Vorbis
// comment blocks (FLAC, Ogg) and zero-terminated strings inside one box.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "metadata/byte_reader.h"

namespace nmw {

class TMetaData;

// The next count bytes as a reader of their own, cut at the end of stream: a chunk, atom or
// element that declares more bytes than remain is read as far as the data goes.
TByteReader SubClamped(TByteReader& stream, std::uint64_t count);
// count bytes as a big-endian unsigned number (0 reads nothing); of a wider field the last 8
// bytes count.
std::uint64_t ReadUnsignedBE(TByteReader& stream, std::uint64_t count);

// Stores round(value) (ties to even) through AddIntValue when it is finite and fits a signed
// 32-bit integer; anything else (a damaged rate of infinity or NaN) stores nothing.
void AddRoundedValue(TMetaData& meta, std::string_view name, double value);
// A non-zero unsigned number from a file through AddIntValue, when it fits a signed 32-bit integer.
void AddUnsignedValue(TMetaData& meta, std::string_view name, std::uint64_t value);

// "yyyy-mm-dd hh:nn:ssZ" of a count of seconds since 1970-01-01 00:00:00 UTC (the files count
// from their own epochs; callers add the epoch's offset). The "Z" marks the time as UTC, so the
// date parser gives the local time: a phone's video and photo of one moment then name alike.
std::string EpochSecondsText(double unixSeconds);
// Seconds from 1904-01-01 (QuickTime, AIFF) and from 1601-01-01 (ASF) to 1970-01-01.
inline constexpr double kSeconds1904To1970 = 2082844800.0;
inline constexpr double kSeconds1601To1970 = 11644473600.0;
inline constexpr double kSeconds1970To2001 = 978307200.0;

// A Vorbis comment block (vendor length and text, comment count, then counted UTF-8 comments of
// the form NAME=value), little-endian. Each comment with an "=" is handed to store with its name
// and everything after the first "="; comments without one are passed over. A count larger than
// the block ends with TCorruptData after the comments that were there.
void ReadVorbisCommentBlock(TByteReader& block,
                            const std::function<void(std::string_view, std::string_view)>& store);

// The UTF-8 bytes up to a zero byte or the end of box; empty at the very end (a damaged entry
// lacks its last terminator, and the box's end bounds it anyway).
std::string ReadBoxZString(TByteReader& box);

} // namespace nmw
