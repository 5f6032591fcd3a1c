#pragma once

// Character arithmetic on UTF-8 text. A "character" is one valid UTF-8 sequence; a byte that does
// not start one (a raw Linux file name may hold any bytes) counts as a character of its own, so
// every byte string has a well-defined character count and nothing is ever lost or merged.

#include <cstddef>
#include <string>
#include <string_view>

namespace nmw {

// Length of the valid UTF-8 sequence that starts at text[i], or 0 when the bytes there are not
// one (overlong forms, surrogates and values above U+10FFFF included). i must be below size().
std::size_t utf8SequenceLength(std::string_view text, std::size_t i);

// Bytes of the character at text[i]: the valid sequence's length, or 1 for a stray byte.
std::size_t utf8CharLength(std::string_view text, std::size_t i);

std::size_t utf8CharCount(std::string_view text);

// Whether every byte of the text belongs to a valid UTF-8 sequence.
bool isValidUtf8(std::string_view text);
// The text with U+FFFD in place of every byte that does not belong to a valid sequence: how a
// name that is not UTF-8 is shown and written into text files.
std::string toValidUtf8(std::string_view text);

// Decodes the character at text[i] and moves i past it; a stray byte gives U+FFFD and moves one
// byte. i must be below size().
char32_t utf8Decode(std::string_view text, std::size_t& i);

// Byte offset where the character with the 0-based index charIndex starts; text.size() when the
// text has no more characters than that.
std::size_t utf8ByteOffset(std::string_view text, std::size_t charIndex);

// Number of characters that start before byte offset byteOffset (its 0-based character index
// when it is a character start).
std::size_t utf8CharIndex(std::string_view text, std::size_t byteOffset);

// Cuts the text to at most maxBytes, never inside a UTF-8 sequence: the cut moves back to the
// start of the character it would split.
void utf8Truncate(std::string& text, std::size_t maxBytes);

} // namespace nmw
