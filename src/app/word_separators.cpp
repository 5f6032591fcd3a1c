/*
 * Turns text into a 256-bit byte set; repeats change nothing, empty text separates nothing.
 */
#include "app/word_separators.h"

namespace nmw {

TWordSeparators makeWordSeparators(std::string_view text)
{
    TWordSeparators separators;
    for (char c : text)
        separators.set(static_cast<unsigned char>(c));
    return separators;
}

} // namespace nmw
