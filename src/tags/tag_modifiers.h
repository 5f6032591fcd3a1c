#pragma once

// The modifiers of a tag that are plain text functions ("<Name:remove:1:3>", "<Nr:add:10>",
// "<Artist:prefix:by >"). Each takes a non-empty value and the modifier's parameters (quotes
// removed) and never fails: a parameter that is no number is read as the stated default and a value
// that is no integer is left alone by the arithmetic. Positions and counts are in characters.
// "substr", "rsubstr" and "word" are the routines of tags/tag_formatting.h; "default" and "alt"
// act on empty values and live with the evaluation in TTagParser.

#include <cstdint>
#include <string>
#include <string_view>

#include "tags/prepared_tags.h"

namespace nmw {

// The case modes ModifierCase hands to ConvertCase.
inline constexpr int kCaseLower = 0;
inline constexpr int kCaseUpper = 1;
inline constexpr int kCaseTitle = 3;

// Widest "pad" the modifier builds. Names are limited to 255 bytes, so a wider pad can only
// produce a name the batch must refuse, and an unbounded one ("pad:2000000000") would build
// gigabytes per item.
inline constexpr std::int64_t kMaxPadWidth = 1024;

std::string ModifierRemove(const std::string& value, const TTagParams& params);
// Throws std::length_error when the result would be longer than maxBytes.
std::string ModifierReplace(const std::string& value, const TTagParams& params,
                            std::size_t maxBytes = SIZE_MAX);
std::string ModifierInsert(const std::string& value, const TTagParams& params);
std::string ModifierPad(const std::string& value, const TTagParams& params);
std::string ModifierTrim(const std::string& value);
// id: 8 append, 9 prepend, 14 prefix, 15 suffix.
std::string ModifierAffix(const std::string& value, const TTagParams& params, std::uint8_t id);
// id: 11 add, 12 subtract, 20 divide, 21 multiply. A result outside the 64-bit range leaves the
// value unchanged.
std::string ModifierArithmetic(const std::string& value, const TTagParams& params, std::uint8_t id);
// mode: kCaseLower, kCaseUpper or kCaseTitle, over the whole value or the range the parameters
// give (position, count).
std::string ModifierCase(const std::string& value, const TTagParams& params, int mode);

} // namespace nmw
