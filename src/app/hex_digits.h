#pragma once

// The value of one hexadecimal digit, for the texts that escape bytes as two digits (PDF
// strings and names, quoted-printable mail words, the exact bytes of names in undo files).

namespace nmw {

// 0 to 15, or -1 for a character that is not a hexadecimal digit.
inline int HexDigitValue(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace nmw
