#pragma once

// Letter case of a whole text: lower, upper, inverse and title case. The New case method, the tag
// modifiers "lower", "upper" and "titlecase" and the metadata-writing dialog share it; it needs no
// method object. Title case reads the word separators and the exception words from the settings.

#include <string>
#include <string_view>

namespace nmw {

// mode: 0 lower, 1 upper, 2 inverse, 3 title; any other mode gives the text unchanged.
std::string ConvertCase(std::string_view text, int mode);

// Every letter to the other case. When either case mapping changes the byte length of any
// character (the dotless "ı" upper-cases to the shorter "I"), the text comes back unchanged.
std::string SwapCase(std::string_view text);

// The first byte of every word upper-cased when it is a letter a-z; other letters keep their case.
// Words start at the beginning and after every separator byte; exception words ("of", "the") stay
// as they are unless they are the first or the last word.
std::string TitleCase(std::string_view text);

} // namespace nmw
