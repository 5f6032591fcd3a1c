#pragma once

// The few characters beyond ASCII whose case maps to plain ASCII ("ß" upper-cases to "SS", the
// Kelvin sign lower-cases to "k"). A text without them can be searched case-blind for ASCII text
// by folding A-Z alone: every byte stays where it was, and a match starts and ends on whole
// characters.

#include <string_view>

namespace nmw {

// Whether text holds a character beyond ASCII whose upper case is ASCII: sharp s, dotless i,
// long s, the Latin ligatures ("ﬁ" is "FI") and the byte-order mark (which maps to nothing).
bool holdsCharUpperCasedToAscii(std::string_view text);
// The same for lower case, where only the Kelvin sign ("k") and the byte-order mark do.
bool holdsCharLowerCasedToAscii(std::string_view text);

} // namespace nmw
