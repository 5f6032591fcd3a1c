/*
 * Maps encoding names and Windows numbers onto one fixed table and decodes bytes to UTF-8 as the
 * matching row says. Both searches yield an index into that table, and the object handed out holds
 * just a pointer to the row, so it is cheap to copy. Decoding branches on the row's decoder:
 * UTF-8, UTF-16 and ASCII go without iconv, the rest through descriptors kept open per thread. The
 * functions at the end handle text whose encoding is open or doubtful, and fold code-page names
 * for comparison.
 */
#include "metadata/code_pages.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <unordered_map>

#include <iconv.h>
#include <langinfo.h>

#include "app/ini_file.h"
#include "app/platform/unicode_case.h"
#include "app/utf8_text.h"

namespace nmw {

enum class TDecoder { utf8, utf16le, utf16be, ascii, iconv };

// Equality of TCodePage compares row addresses, so a code page listed twice would give two objects
// that differ; aliases must share one row.
struct TCodePage::TEntry
{
    std::string_view name; // canonical name; also the iconv name for TDecoder::iconv
    TDecoder decoder;
};

namespace {

using TEntry = TCodePage::TEntry;

// Every code page the readers may meet. Indexes are used by the alias tables below.
constexpr std::array kEntries = {
    TEntry{"UTF-8", TDecoder::utf8},        // 0
    TEntry{"UTF-16LE", TDecoder::utf16le},  // 1
    TEntry{"UTF-16BE", TDecoder::utf16be},  // 2
    TEntry{"US-ASCII", TDecoder::ascii},    // 3
    TEntry{"ISO-8859-1", TDecoder::iconv},  // 4
    TEntry{"ISO-8859-2", TDecoder::iconv},  // 5
    TEntry{"ISO-8859-3", TDecoder::iconv},  // 6
    TEntry{"ISO-8859-4", TDecoder::iconv},  // 7
    TEntry{"ISO-8859-5", TDecoder::iconv},  // 8
    TEntry{"ISO-8859-6", TDecoder::iconv},  // 9
    TEntry{"ISO-8859-7", TDecoder::iconv},  // 10
    TEntry{"ISO-8859-8", TDecoder::iconv},  // 11
    TEntry{"ISO-8859-9", TDecoder::iconv},  // 12
    TEntry{"ISO-8859-10", TDecoder::iconv}, // 13
    TEntry{"ISO-8859-13", TDecoder::iconv}, // 14
    TEntry{"ISO-8859-14", TDecoder::iconv}, // 15
    TEntry{"ISO-8859-15", TDecoder::iconv}, // 16
    TEntry{"ISO-8859-16", TDecoder::iconv}, // 17
    TEntry{"CP1250", TDecoder::iconv},      // 18
    TEntry{"CP1251", TDecoder::iconv},      // 19
    TEntry{"CP1252", TDecoder::iconv},      // 20
    TEntry{"CP1253", TDecoder::iconv},      // 21
    TEntry{"CP1254", TDecoder::iconv},      // 22
    TEntry{"CP1255", TDecoder::iconv},      // 23
    TEntry{"CP1256", TDecoder::iconv},      // 24
    TEntry{"CP1257", TDecoder::iconv},      // 25
    TEntry{"CP1258", TDecoder::iconv},      // 26
    TEntry{"CP437", TDecoder::iconv},       // 27
    TEntry{"CP850", TDecoder::iconv},       // 28
    TEntry{"CP852", TDecoder::iconv},       // 29
    TEntry{"CP865", TDecoder::iconv},       // 30
    TEntry{"CP866", TDecoder::iconv},       // 31
    TEntry{"CP874", TDecoder::iconv},       // 32
    TEntry{"CP932", TDecoder::iconv},       // 33 Windows Shift-JIS
    TEntry{"CP936", TDecoder::iconv},       // 34 GBK
    TEntry{"CP949", TDecoder::iconv},       // 35 Unified Hangul
    TEntry{"CP950", TDecoder::iconv},       // 36 Big5
    TEntry{"KOI8-R", TDecoder::iconv},      // 37
    TEntry{"KOI8-U", TDecoder::iconv},      // 38
    TEntry{"MACINTOSH", TDecoder::iconv},   // 39 Mac Roman
    TEntry{"GB18030", TDecoder::iconv},     // 40
    TEntry{"EUC-JP", TDecoder::iconv},      // 41
    TEntry{"EUC-KR", TDecoder::iconv},      // 42
    TEntry{"ISO-2022-JP", TDecoder::iconv}, // 43
};

// entry is a row number of kEntries. A new row belongs at the end of that table, since one put in
// the middle shifts the numbers used here, in kNumbers and in the named constructors.
struct TAlias
{
    std::string_view key; // lower case, without "-", "_" and blanks
    std::size_t entry;
};

// Keys are compared exactly with the output of aliasKey, so a key with a capital, "-", "_" or
// blank would never match. Names without a byte order ("utf16", "unicode", "ucs2") mean
// little-endian here.
constexpr TAlias kAliases[] = {
    {"utf8", 0},         {"unicode11utf8", 0}, {"utf16le", 1},      {"utf16", 1},
    {"unicode", 1},      {"ucs2", 1},          {"utf16be", 2},      {"unicodefffe", 2},
    {"usascii", 3},      {"ascii", 3},         {"ansix3.41968", 3}, {"us", 3},
    {"iso88591", 4},     {"latin1", 4},        {"l1", 4},           {"iso88592", 5},
    {"latin2", 5},       {"iso88593", 6},      {"iso88594", 7},     {"iso88595", 8},
    {"iso88596", 9},     {"iso88597", 10},     {"iso88598", 11},    {"iso88599", 12},
    {"latin5", 12},      {"iso885910", 13},    {"iso885913", 14},   {"iso885914", 15},
    {"iso885915", 16},   {"latin9", 16},       {"iso885916", 17},   {"cp1250", 18},
    {"windows1250", 18}, {"cp1251", 19},       {"windows1251", 19}, {"cp1252", 20},
    {"windows1252", 20}, {"cp1253", 21},       {"windows1253", 21}, {"cp1254", 22},
    {"windows1254", 22}, {"cp1255", 23},       {"windows1255", 23}, {"cp1256", 24},
    {"windows1256", 24}, {"cp1257", 25},       {"windows1257", 25}, {"cp1258", 26},
    {"windows1258", 26}, {"cp437", 27},        {"ibm437", 27},      {"cp850", 28},
    {"ibm850", 28},      {"cp852", 29},        {"ibm852", 29},      {"cp865", 30},
    {"ibm865", 30},      {"cp866", 31},        {"ibm866", 31},      {"cp874", 32},
    {"windows874", 32},  {"tis620", 32},       {"cp932", 33},       {"shiftjis", 33},
    {"sjis", 33},        {"xsjis", 33},        {"windows31j", 33},  {"mskanji", 33},
    {"cp936", 34},       {"gbk", 34},          {"gb2312", 34},      {"cp949", 35},
    {"ksc56011987", 35}, {"uhc", 35},          {"cp950", 36},       {"big5", 36},
    {"koi8r", 37},       {"koi8u", 38},        {"macintosh", 39},   {"macroman", 39},
    {"xmacroman", 39},   {"mac", 39},          {"gb18030", 40},     {"eucjp", 41},
    {"euckr", 42},       {"iso2022jp", 43},
};

struct TNumber
{
    std::uint32_t number;
    std::size_t entry;
};

// Searched on its own, not by way of the aliases, so a new code page needs a row here as well to
// be found by number. Numbers may share a row: 51932 and 20932 both give EUC-JP.
constexpr TNumber kNumbers[] = {
    {65001, 0},  {1200, 1},   {1201, 2},   {20127, 3},  {28591, 4},  {28592, 5},  {28593, 6},
    {28594, 7},  {28595, 8},  {28596, 9},  {28597, 10}, {28598, 11}, {28599, 12}, {28600, 13},
    {28603, 14}, {28604, 15}, {28605, 16}, {28606, 17}, {1250, 18},  {1251, 19},  {1252, 20},
    {1253, 21},  {1254, 22},  {1255, 23},  {1256, 24},  {1257, 25},  {1258, 26},  {437, 27},
    {850, 28},   {852, 29},   {865, 30},   {866, 31},   {874, 32},   {932, 33},   {936, 34},
    {949, 35},   {950, 36},   {20866, 37}, {21866, 38}, {10000, 39}, {54936, 40}, {51932, 41},
    {20932, 41}, {51949, 42}, {50220, 43},
};

// U+FFFD REPLACEMENT CHARACTER in UTF-8.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Also the fallback when iconv has no converter. It works byte by byte and keeps the length, so a
// two-byte character turns into two question marks.
std::string decodeAscii(std::string_view bytes)
{
    std::string out(bytes);
    // Where char is signed, bytes from 0x80 up are negative and would pass the test without the
    // cast.
    for (char& c : out)
        if (static_cast<unsigned char>(c) > 127)
            c = '?';
    return out;
}

// One open converter per code page and thread: iconv_open is slow, and a descriptor carries
// shift state, so it must not be shared between threads.
class TIconvCache
{
public:
    // Runs when the owning thread ends. Failed opens are stored as -1, which is no descriptor and
    // must not be closed.
    ~TIconvCache()
    {
        for (auto& [name, cd] : converters_)
            if (cd != reinterpret_cast<iconv_t>(-1))
                iconv_close(cd);
    }

    // Keeps the result of the first open, a failed one included, so a missing converter is tried
    // once per thread. The descriptor comes back in whatever state the last string left it; the
    // caller resets it.
    iconv_t get(std::string_view name)
    {
        auto it = converters_.find(name.data());
        if (it == converters_.end())
            it = converters_.emplace(name.data(), iconv_open("UTF-8", name.data())).first;
        return it->second;
    }

private:
    // Keyed by the address of the canonical name in kEntries (always NUL-terminated literals).
    std::unordered_map<const char*, iconv_t> converters_;
};

// The output buffer iconv fills per call; E2BIG hands it over and goes on. Large enough for the
// longest output of one character, small enough that a long string costs no buffer of its size.
constexpr std::size_t kIconvChunkBytes = 16 * 1024;

// Converts through a fixed buffer that is emptied into out after each iconv call. iconv moves in
// and inLeft itself, so after a full buffer the loop just calls again, and after an error in
// stands at the first byte not converted.
std::string decodeIconv(std::string_view name, std::string_view bytes)
{
    thread_local TIconvCache cache;
    const iconv_t cd = cache.get(name);
    if (cd == reinterpret_cast<iconv_t>(-1))
        // glibc without this converter: keep the bytes that are plain ASCII.
        return decodeAscii(bytes);

    // The descriptor outlives the call: a string that ended in a two-byte mode of ISO-2022-JP
    // would otherwise make the next one start in that mode.
    iconv(cd, nullptr, nullptr, nullptr, nullptr); // fresh shift state
    std::string out;
    std::array<char, kIconvChunkBytes> buffer;
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    auto drain = [&](char* outStart, char* outPtr) { out.append(outStart, outPtr); };
    while (true) {
        char* outPtr = buffer.data();
        std::size_t outLeft = buffer.size();
        const std::size_t rc = inLeft == 0 ? iconv(cd, nullptr, nullptr, &outPtr, &outLeft)
                                           : iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        // Saved before the append, which may allocate and so change errno.
        const int error = errno;
        drain(buffer.data(), outPtr);
        if (rc != static_cast<std::size_t>(-1)) {
            if (inLeft == 0)
                break; // flushed
            continue;
        }
        if (error == E2BIG)
            continue;
        // EILSEQ (a byte the code page does not define) or EINVAL (a multibyte character cut
        // off at the end): show one replacement character and go on after the byte.
        out += kReplacement;
        // With one undefined byte between "a" and "b", the first call converts "a" and stops with
        // EILSEQ; stepping one byte on lets the next call convert "b". A character cut off at the
        // end gives one U+FFFD for all its bytes, as the rest is dropped.
        if (error == EINVAL || inLeft == 0) {
            inLeft = 0;
        } else {
            ++in;
            --inLeft;
        }
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}

const TEntry* entryAt(std::size_t index)
{
    return &kEntries[index];
}

std::string aliasKey(std::string_view name)
{
    std::string key = asciiLower(name);
    std::erase_if(key, [](char c) { return c == '-' || c == '_' || c == ' '; });
    return key;
}

} // namespace

// Example: "x-mac-roman" folds to "xmacroman" and gives row 39.
std::optional<TCodePage> TCodePage::byName(std::string_view name)
{
    const std::string key = aliasKey(name);
    for (const TAlias& alias : kAliases)
        if (alias.key == key)
            return TCodePage(entryAt(alias.entry));
    return std::nullopt;
}

std::optional<TCodePage> TCodePage::byNumber(std::uint32_t windowsCodePage)
{
    for (const TNumber& n : kNumbers)
        if (n.number == windowsCodePage)
            return TCodePage(entryAt(n.entry));
    return std::nullopt;
}

TCodePage TCodePage::utf8()
{
    return TCodePage(entryAt(0));
}

TCodePage TCodePage::utf16le()
{
    return TCodePage(entryAt(1));
}

TCodePage TCodePage::utf16be()
{
    return TCodePage(entryAt(2));
}

TCodePage TCodePage::usAscii()
{
    return TCodePage(entryAt(3));
}

TCodePage TCodePage::iso88591()
{
    return TCodePage(entryAt(4));
}

TCodePage TCodePage::windows1252()
{
    return TCodePage(entryAt(20));
}

TCodePage TCodePage::macRoman()
{
    return TCodePage(entryAt(39));
}

// The view points at a string literal and so stays valid after this object is gone.
std::string_view TCodePage::name() const
{
    return entry_->name;
}

std::string TCodePage::toUtf8(std::string_view bytes) const
{
    if (bytes.empty())
        return {};
    switch (entry_->decoder) {
    case TDecoder::utf8:
        return std::string(bytes);
    case TDecoder::utf16le:
        return utf16ToUtf8(bytes, false);
    case TDecoder::utf16be:
        return utf16ToUtf8(bytes, true);
    case TDecoder::ascii:
        return decodeAscii(bytes);
    case TDecoder::iconv:
        break;
    }
    return decodeIconv(entry_->name, bytes);
}

// The check covers the whole text, so one stray byte sends all of it through Windows-1252. The
// bytes C2 A9 are valid UTF-8 and stay "©"; A9 alone is not and is decoded to "©"; C2 A9 A9
// becomes "Â©©".
std::string utf8OrWindows1252(std::string_view bytes)
{
    return isValidUtf8(bytes) ? std::string(bytes) : TCodePage::windows1252().toUtf8(bytes);
}

// Where no valid sequence starts the loop moves one byte, so it ends on all input and picks up
// again at the next good character: 41 FF 42 gives "A", U+FFFD, "B". A bad byte grows to three, so
// the reserved size is a first guess, not a limit.
std::string repairedUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = utf8SequenceLength(bytes, i);
        if (length == 0) {
            out += kReplacement;
            ++i;
        } else {
            out.append(bytes.substr(i, length));
            i += length;
        }
    }
    return out;
}

// Unlike aliasKey it keeps "_" and blanks: "ISO_8859-1" gives "iso_88591" here and "iso88591"
// there.
std::string foldCodePageName(std::string_view name)
{
    std::string folded = asciiLower(name);
    std::erase(folded, '-');
    return folded;
}

// nl_langinfo answers for the current locale, so the result depends on an earlier setlocale call.
// The null test is needed because a string_view cannot be built from a null pointer.
std::string systemCodeSetName()
{
    const char* codeset = nl_langinfo(CODESET);
    return foldCodePageName(codeset ? codeset : "");
}

} // namespace nmw
