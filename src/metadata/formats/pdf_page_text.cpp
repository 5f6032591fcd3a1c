/*
 * Turns a PDF into one UTF-8 string per page. GetPagesText loads the document and finds the pages
 * through the page tree or, without one, by scanning the objects. For each page the fonts are
 * loaded first, then each content stream runs through an interpreter that remembers operands until
 * a text operator uses them. Shown strings are decoded through the font's ToUnicode maps, and
 * bytes without a map through its encoding. Two budgets are shared by the pages: exceeding
 * textLeft_ throws EPdfTextTooLong, while a spent pageWork_ only yields fewer maps or less text.
 * Most values passed around are views into object texts, which must stay in place meanwhile.
 */
#include "metadata/formats/pdf_page_text.h"

#include <array>
#include <charconv>
#include <functional>

#include "app/platform/unicode_case.h"
#include "metadata/byte_reader.h"
#include "metadata/formats/pdf_lexer.h"
#include "metadata/formats/pdf_reader.h"

namespace nmw {

using namespace pdf;

namespace {

// Tf needs two operands and the show operators read one, so the limit only has to keep the latest
// few.
constexpr std::size_t kMaxOperands = 16;

// The byte length is part of the key because <41> and <0041> are different codes with the same
// number: they give 0x100000041 and 0x200000041.
std::uint64_t mapKey(std::int32_t length, std::uint32_t code)
{
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(length)) << 32 | code;
}

// "<<" opens a dictionary, so a single "<" has to be told apart from it.
bool isStringToken(std::string_view token)
{
    return token.starts_with('(') || (token.starts_with('<') && !token.starts_with("<<"));
}

// Reads the bytes big-endian, so <0041> gives code 0x41 with length 2. Beyond four bytes the
// leading ones are shifted out while length still counts them; DecodeShowString tries at most four
// bytes, so such a code is never matched. False for a token without bytes.
bool HexToCode(std::string_view token, std::uint32_t& code, std::int32_t& length)
{
    const std::string bytes = DecodeHexString(token);
    code = 0;
    for (const char b : bytes)
        code = code << 8 | static_cast<unsigned char>(b);
    length = static_cast<std::int32_t>(std::min<std::size_t>(bytes.size(), 0x7FFFFFFF));
    return length > 0;
}

// An even number of bytes is read as UTF-16BE, so <00660069> gives "fi"; an odd number cannot be,
// so <41> is read as Windows-1252 and gives "A".
std::string HexToText(std::string_view token)
{
    const std::string bytes = DecodeHexString(token);
    if (bytes.empty())
        return {};
    return bytes.size() % 2 != 0 ? Cp1252ToUtf8(bytes) : Utf16BEToUtf8(bytes);
}

// Checked before a map is added, so the last text added may carry MapBytes past its limit. MaxMaps
// is the font's own, lower ceiling, which AddFontInfo derives from the page work left.
bool fontFull(const TPdfFontInfo& font)
{
    return font.Maps.size() >= std::min(kMaxFontMaps, font.MaxMaps) ||
           font.MapBytes >= kMaxFontMapBytes;
}

// Reads pairs of source code and target text up to "endbfchar". pos is the caller's, so
// ParseToUnicodeCMap goes on behind the section.
void ReadBfChar(TPdfFontInfo& font, std::string_view cmap, std::size_t& pos,
                TKeepGoingCounter& counter)
{
    while (pos < cmap.size()) {
        counter.tick();
        const std::string_view source = NextToken(cmap, pos);
        if (source.empty() || source == "endbfchar")
            return;
        // The target is taken before the source is checked; a pair with an unusable source is then
        // dropped whole and the next pair still starts at its source.
        const std::string_view target = NextToken(cmap, pos);
        std::uint32_t code;
        std::int32_t length;
        if (HexToCode(source, code, length))
            AddUnicodeMap(font, code, length, HexToText(target));
    }
}

// Maps low to high onto texts whose last UTF-16 unit counts up: <20> <22> <0041> gives "A", "B"
// and "C". A target of odd length or without a full unit maps nothing.
void MapBfRangeIncrement(TPdfFontInfo& font, std::uint32_t low, std::uint32_t high,
                         std::int32_t length, std::string_view target)
{
    std::string bytes = DecodeHexString(target);
    if (bytes.size() <= 1 || bytes.size() % 2 != 0)
        return;
    const std::size_t last = bytes.size() - 2;
    std::uint32_t value =
        static_cast<unsigned char>(bytes[last]) << 8 | static_cast<unsigned char>(bytes[last + 1]);
    // The units before the last stay fixed, so they are converted once, unless the one before
    // the last is a high surrogate, whose pairing depends on the unit that counts up.
    const bool pairsWithLast =
        last >= 2 && (static_cast<unsigned char>(bytes[last - 2]) & 0xFC) == 0xD8;
    // With target <D83DDE00> the second code needs D83D DE01 converted as a pair, so no prefix is
    // kept and the whole target is converted for each code.
    const std::string prefix = pairsWithLast ? std::string() : Utf16BEToUtf8(bytes.substr(0, last));
    // Counted in 64 bits so that a range ending at FFFFFFFF ends.
    for (std::uint64_t code = low; code <= high && !fontFull(font); ++code) {
        // The counter is written back into the last unit, high byte first, before each conversion.
        bytes[last] = static_cast<char>(value >> 8);
        bytes[last + 1] = static_cast<char>(value & 0xFF);
        AddUnicodeMap(font, static_cast<std::uint32_t>(code), length,
                      pairsWithLast ? Utf16BEToUtf8(bytes)
                                    : prefix + Utf16BEToUtf8(std::string_view(bytes).substr(last)));
        // The unit wraps from FFFF to 0 without a carry into the unit before it, which keeps the
        // prefix valid.
        value = (value + 1) & 0xFFFF;
    }
}

// The strings of the array go to low, low + 1 and so on: <05> <07> [<0041> <0042>] maps 05 to "A"
// and 06 to "B" and leaves 07 without a map. Strings past high are ignored.
void MapBfRangeArray(TPdfFontInfo& font, std::uint32_t low, std::uint32_t high, std::int32_t length,
                     std::string_view array)
{
    std::uint64_t code = low;
    // Starts behind the "[", which the caller has checked.
    std::size_t pos = 1;
    while (pos < array.size() && code <= high) {
        SkipWhite(array, pos);
        if (pos >= array.size() || array[pos] == ']')
            return;
        const std::string_view token = NextToken(array, pos);
        if (token.empty())
            return;
        if (isStringToken(token)) {
            AddUnicodeMap(font, static_cast<std::uint32_t>(code), length, HexToText(token));
            // Only strings use up a code; other tokens are passed over. An empty string adds no
            // map but still advances, so the strings after it keep their codes.
            ++code;
        }
    }
}

// Reads triples of low code, high code and target up to "endbfrange". All three tokens are taken
// before the check, so a bad triple does not shift the ones after it.
void ReadBfRange(TPdfFontInfo& font, std::string_view cmap, std::size_t& pos,
                 TKeepGoingCounter& counter)
{
    while (pos < cmap.size()) {
        counter.tick();
        const std::string_view first = NextToken(cmap, pos);
        if (first.empty() || first == "endbfrange")
            return;
        const std::string_view second = NextToken(cmap, pos);
        const std::string_view target = NextToken(cmap, pos);
        std::uint32_t low, high;
        std::int32_t length, highLength;
        // The length of the low code stands for the whole range; highLength is read only because
        // HexToCode returns it.
        if (!HexToCode(first, low, length) || !HexToCode(second, high, highLength))
            continue;
        if (target.starts_with('['))
            MapBfRangeArray(font, low, high, length, target);
        else
            MapBfRangeIncrement(font, low, high, length, target);
    }
}

// The interpreter state of one content stream.
class TContentInterpreter
{
public:
    // Keeps references to fonts and keepGoing, so both must outlive the interpreter. The default
    // font has no maps and is not Identity-H, so its strings are decoded byte by byte as
    // Windows-1252.
    TContentInterpreter(const std::vector<TPdfFontInfo>& fonts, const TKeepGoing& keepGoing,
                        std::size_t maxBytes)
        : fonts_(fonts), keepGoing_(keepGoing), counter_(keepGoing), maxBytes_(maxBytes)
    {
        defaultFont_.Encoding = "WinAnsiEncoding";
    }

    // Operands come before their operator, so tokens are collected until a text operator arrives,
    // which uses them and resets count_. Meant for one call per object, since the text is moved
    // out at the end. The operands are views into data.
    std::string Run(std::string_view data)
    {
        std::size_t pos = 0;
        while (pos < data.size()) {
            counter_.tick();
            const std::string_view token = NextToken(data, pos);
            if (token.empty())
                continue;
            if (token == "Tj" || token == "TJ") {
                ShowText();
                count_ = 0;
            } else if (token == "'" || token == "\"") {
                // These two operators go to the next line before they show the string. The double
                // quote also has two spacing operands in front of it, which ShowText ignores
                // because it takes the last operand.
                StartNewLine();
                ShowText();
                count_ = 0;
            } else if (token == "T*" || token == "Td" || token == "TD") {
                StartNewLine();
                count_ = 0;
            } else if (token == "Tf") {
                // In "/F1 12 Tf" the name is the last but one operand, and "F1" is looked up. An
                // unknown name gives -1 and so the default font; without a name in that place the
                // font stays as it was.
                if (count_ >= 2 && operands_[count_ - 2].starts_with('/'))
                    font_ = FindFont(fonts_, operands_[count_ - 2].substr(1));
                count_ = 0;
            } else if (token == "BT" || token == "ET" || token == "Tm" || token == "Tc" ||
                       token == "Tw" || token == "Tz" || token == "TL" || token == "Tr" ||
                       token == "Ts") {
                // These add no text and no line break; they are listed so that their operands are
                // dropped.
                count_ = 0;
            } else {
                // Operators not listed above land here as well. ShowText and Tf count from the end
                // of the list, so such leftovers in front of the real operands do not matter.
                PushOperand(token);
            }
        }
        return std::move(text_);
    }

private:
    // When the list is full the oldest entry is shifted out, since the operators read the latest
    // ones.
    void PushOperand(std::string_view token)
    {
        if (count_ == kMaxOperands) {
            std::move(operands_.begin() + 1, operands_.end(), operands_.begin());
            --count_;
        }
        operands_[count_++] = token;
    }

    // Adds no break at the start of the text and none after another, so several moves in a row
    // give one line break.
    void StartNewLine()
    {
        if (!text_.empty() && !text_.ends_with("\r\n"))
            append("\r\n");
    }

    // All text enters through here, which keeps text_.size() at or below maxBytes_; the
    // subtraction relies on that and cannot wrap.
    void append(std::string_view text)
    {
        if (text.size() > maxBytes_ - text_.size())
            throw EPdfTextTooLong();
        text_ += text;
    }

    // What a shown string may still add.
    std::size_t room(std::size_t pending = 0) const
    {
        // pending is text already built but not yet appended. With a limit of 100, 60 bytes in
        // text_ and 30 pending, 10 are left; the minimum stops the result from wrapping below 0.
        return maxBytes_ - std::min(maxBytes_, text_.size() + pending);
    }

    const TPdfFontInfo& CurrentFont() const
    {
        return font_ >= 0 && static_cast<std::size_t>(font_) < fonts_.size()
                   ? fonts_[static_cast<std::size_t>(font_)]
                   : defaultFont_;
    }

    // Shows the last operand, a string or an array of strings and adjustments; anything else adds
    // nothing.
    void ShowText()
    {
        if (count_ == 0)
            return;
        const std::string_view s = operands_[count_ - 1];
        if (isStringToken(s))
            append(DecodeShowString(s, CurrentFont(), keepGoing_, room()));
        else if (s.starts_with('['))
            append(ShowTextArray(s, CurrentFont()));
    }

    // Joins the strings of a TJ array: [(Hel) -20 (lo) -250 (you)] gives "Hello you", because only
    // -250 is below -100. The text is returned rather than appended, so the limit is checked with
    // result as the pending part.
    std::string ShowTextArray(std::string_view array, const TPdfFontInfo& font)
    {
        std::string result;
        std::size_t pos = 1;
        for (;;) {
            counter_.tick();
            SkipWhite(array, pos);
            if (pos >= array.size() || array[pos] == ']')
                break;
            const std::string_view token = NextToken(array, pos);
            if (token.empty())
                break;
            if (isStringToken(token)) {
                result += DecodeShowString(token, font, keepGoing_, room(result.size()));
            } else if (token.starts_with('-') || (token[0] >= '0' && token[0] <= '9')) {
                // A wide positive gap between glyphs (a negative adjustment below -100
                // thousandths of an em) stands for a word space.
                std::int32_t value = 0;
                const auto [end, ec] =
                    std::from_chars(token.data(), token.data() + token.size(), value);
                // The whole token must be an integer; one that is not, or that overflows, counts
                // as 0 and adds no space.
                if (ec != std::errc() || end != token.data() + token.size())
                    value = 0;
                // Without room left the space is dropped instead of ending in an exception.
                if (value < -100 && !result.ends_with(' ') && room(result.size()) > 0)
                    result += ' ';
            }
        }
        return result;
    }

    const std::vector<TPdfFontInfo>& fonts_;
    const TKeepGoing& keepGoing_;
    TKeepGoingCounter counter_;
    TPdfFontInfo defaultFont_;
    std::array<std::string_view, kMaxOperands> operands_;
    std::size_t count_ = 0;
    int font_ = -1;
    std::size_t maxBytes_;
    std::string text_;
};

} // namespace

namespace pdf {

// Does nothing for a code without length, an empty text or a full font, so callers need not check
// for these.
void AddUnicodeMap(TPdfFontInfo& font, std::uint32_t code, std::int32_t codeLength,
                   std::string text)
{
    if (codeLength <= 0 || text.empty() || fontFull(font))
        return;
    font.MapBytes += text.size();
    // Maps.size() is the position the next line fills, so the index entry has to be made before
    // the push. The text's size is likewise taken before the text is moved.
    font.MapIndex.emplace(mapKey(codeLength, code), font.Maps.size());
    font.Maps.push_back({static_cast<std::int32_t>(code), codeLength, std::move(text)});
}

// Looks only for the two section openers and skips other tokens. The maps of several sections add
// up in the same font.
void ParseToUnicodeCMap(TPdfFontInfo& font, std::string_view cmap, const TKeepGoing& keepGoing)
{
    TKeepGoingCounter counter(keepGoing);
    std::size_t pos = 0;
    while (pos < cmap.size()) {
        counter.tick();
        const std::string_view token = NextToken(cmap, pos);
        if (token == "beginbfchar")
            ReadBfChar(font, cmap, pos, counter);
        else if (token == "beginbfrange")
            ReadBfRange(font, cmap, pos, counter);
    }
}

// Decodes one string token, brackets included; another kind of token gives an empty text. Throws
// EPdfTextTooLong when the result exceeds maxBytes.
std::string DecodeShowString(std::string_view token, const TPdfFontInfo& font,
                             const TKeepGoing& keepGoing, std::size_t maxBytes)
{
    std::string bytes;
    if (token.starts_with('('))
        bytes = DecodeLiteralString(token);
    else if (token.starts_with('<'))
        bytes = DecodeHexString(token);
    else
        return {};
    const bool identity = asciiLower(font.Encoding) == "identity-h";
    std::string text;
    TKeepGoingCounter counter(keepGoing);
    std::size_t p = 0;
    while (p < bytes.size()) {
        counter.tick();
        // Checked for each code, since a short string can grow a lot through long map texts; the
        // excess is at most what one code adds.
        if (text.size() > maxBytes)
            throw EPdfTextTooLong();
        bool matched = false;
        if (!font.Maps.empty()) {
            // The longest code that has a mapping wins.
            for (std::size_t length = std::min<std::size_t>(4, bytes.size() - p); length >= 1;
                 --length) {
                std::uint32_t code = 0;
                for (std::size_t k = 0; k < length; ++k)
                    code = code << 8 | static_cast<unsigned char>(bytes[p + k]);
                const auto it = font.MapIndex.find(mapKey(static_cast<std::int32_t>(length), code));
                if (it != font.MapIndex.end()) {
                    text += font.Maps[it->second].Text;
                    p += length;
                    matched = true;
                    break;
                }
            }
        }
        if (matched)
            continue;
        // Without a map, Identity-H codes are taken as UTF-16BE units, so <00480069> gives "Hi". A
        // single byte left at the end goes the Windows-1252 way, so every round consumes
        // something.
        if (identity && bytes.size() - p >= 2) {
            text += Utf16BEToUtf8(std::string_view(bytes).substr(p, 2));
            p += 2;
        } else {
            text += Cp1252ToUtf8(std::string_view(bytes).substr(p, 1));
            ++p;
        }
    }
    if (text.size() > maxBytes)
        throw EPdfTextTooLong();
    return text;
}

// Compares without regard to ASCII case; the first match wins. The result of -1 is what
// CurrentFont turns into the default font.
int FindFont(const std::vector<TPdfFontInfo>& fonts, std::string_view name)
{
    const std::string lower = asciiLower(name);
    for (std::size_t i = 0; i < fonts.size(); ++i)
        if (asciiLower(fonts[i].Name) == lower)
            return static_cast<int>(i);
    return -1;
}

std::string ExtractContentText(std::string_view data, const std::vector<TPdfFontInfo>& fonts,
                               const TKeepGoing& keepGoing, std::size_t maxBytes)
{
    return TContentInterpreter(fonts, keepGoing, maxBytes).Run(data);
}

} // namespace pdf

// ---- TPdfMeta: the pages of the loaded document ----

namespace {

// Roughly what one map of a font takes in memory, and what all its maps take.
constexpr std::uint64_t kFontMapEntryCost =
    sizeof(TPdfUnicodeMap) + 2 * sizeof(void*) + sizeof(std::uint64_t);

// Used both to charge a font when it is built and to charge each later copy of it.
std::uint64_t fontMapCost(const TPdfFontInfo& font)
{
    return font.Maps.size() * kFontMapEntryCost + font.MapBytes;
}

} // namespace

std::vector<std::string> TPdfMeta::GetPagesText(TByteReader& stream, const TKeepGoing& keepGoing)
{
    // A named guard, declared first, so it is destroyed after the other locals, also when an
    // exception leaves the method.
    const TClearOnExit clear{*this};
    keepGoing_ = keepGoing;
    textLeft_ = kMaxPdfTextBytes;
    std::vector<std::string> pages;
    std::size_t versionStart, versionEnd;
    if (LoadDocument(stream, versionStart, versionEnd)) {
        // Set only after loading, because the budget grows with the size of the document text.
        pageWork_ = TOutputBudget(DocumentText.size(), kPdfPageWorkPerFileByte, kPdfPageWorkFloor,
                                  kMaxPdfPageWork);
        GetPages(pages);
    }
    return pages;
}

// The scan of all objects is used only when the root or its page tree cannot be found; once there
// is a tree, its result stands even when it yields no page.
void TPdfMeta::GetPages(std::vector<std::string>& pages)
{
    pages.clear();
    if (const TPdfIndirectObject* root = FindTrailerObject("Root")) {
        if (const TPdfIndirectObject* tree =
                FindReferenced(ExtractDictionary(root->Text), "Pages")) {
            WalkPageTree(*tree, pages, 0);
            return;
        }
    }
    CollectPageObjects(pages);
}

// Visits the kids in their listed order, which gives the page order. visitedNodes_ holds both tree
// nodes and pages, so a loop in the tree ends and a page listed twice is read once; depth bounds
// the recursion.
void TPdfMeta::WalkPageTree(const TPdfIndirectObject& node, std::vector<std::string>& pages,
                            int depth)
{
    if (depth > kMaxNestingDepth || !visitedNodes_.insert(&node).second)
        return;
    const std::string_view kids = ReadDictValue(ExtractDictionary(node.Text), "Kids");
    std::size_t pos = 0;
    std::int32_t number, generation;
    while (NextReference(kids, pos, number, generation)) {
        poll();
        const TPdfIndirectObject* kid = FindObject(number, generation);
        if (kid == nullptr)
            continue;
        const std::string_view dict = ExtractDictionary(kid->Text);
        if (IsPageDictionary(dict)) {
            if (visitedNodes_.insert(kid).second)
                AppendPage(*kid, pages);
        } else if (FindKey(dict, "Pages") != std::string_view::npos) {
            WalkPageTree(*kid, pages, depth + 1);
        }
    }
}

// Pages come in the order of Objects here, as there is no tree to order them.
void TPdfMeta::CollectPageObjects(std::vector<std::string>& pages)
{
    TKeepGoingCounter counter(keepGoing_, 256);
    for (const TPdfIndirectObject& object : Objects) {
        counter.tick();
        if (IsPageDictionary(ExtractDictionary(object.Text)))
            AppendPage(object, pages);
    }
}

// A page without text still adds an empty string, so the positions in pages keep matching the
// pages found.
void TPdfMeta::AppendPage(const TPdfIndirectObject& page, std::vector<std::string>& pages)
{
    std::string text = ExtractPageText(page);
    textLeft_ -= std::min(textLeft_, text.size());
    pages.push_back(std::move(text));
}

std::string TPdfMeta::ExtractPageText(const TPdfIndirectObject& page)
{
    const std::string_view dict = ExtractDictionary(page.Text);
    const std::vector<TPdfFontInfo> fonts = LoadPageFonts(GetPageResources(dict));
    return PageContentText(ReadDictValue(dict, "Contents"), fonts);
}

// Follows a reference to the dictionary of its object, else returns the value as written in dict.
// The result is a view into one of these texts.
std::string_view TPdfMeta::ReadResolvedValue(std::string_view dict, std::string_view name) const
{
    if (const TPdfIndirectObject* object = FindReferenced(dict, name))
        return ExtractDictionary(object->Text);
    return ReadDictValue(dict, name);
}

// A "<<>>" written out in a page is not an empty text, so it ends the climb to the parents.
std::string_view TPdfMeta::GetPageResources(std::string_view pageDict) const
{
    // Resources are inherited from the nearest node above that has them; a chain of parents
    // that loops is followed once round.
    std::unordered_set<const TPdfIndirectObject*> seen;
    std::string_view dict = pageDict;
    std::string_view resources = ReadResolvedValue(dict, "Resources");
    while (resources.empty() && seen.size() < static_cast<std::size_t>(kMaxNestingDepth)) {
        const TPdfIndirectObject* parent = FindReferenced(dict, "Parent");
        if (parent == nullptr || !seen.insert(parent).second)
            break;
        dict = ExtractDictionary(parent->Text);
        resources = ReadResolvedValue(dict, "Resources");
    }
    return resources;
}

std::vector<TPdfFontInfo> TPdfMeta::LoadPageFonts(std::string_view resources)
{
    std::vector<TPdfFontInfo> fonts;
    // The brackets are removed so that the loop meets the font names themselves as tokens.
    const std::string_view fontDict = StripDictBrackets(ReadResolvedValue(resources, "Font"));
    std::size_t pos = 0;
    while (pos < fontDict.size()) {
        const std::string_view token = NextToken(fontDict, pos);
        if (token.empty())
            break;
        if (!token.starts_with('/'))
            continue;
        std::int32_t number, generation;
        // Fonts given inline rather than by reference are not read.
        if (ReadReferenceAt(fontDict, pos, number, generation))
            if (const TPdfIndirectObject* font = FindObject(number, generation))
                AddFontInfo(token.substr(1), *font, fonts);
    }
    return fonts;
}

// Fonts are cached by the address of their object, so a CMap is parsed once however many pages use
// the font; the objects must not move while the cache is in use.
void TPdfMeta::AddFontInfo(std::string_view resourceName, const TPdfIndirectObject& fontObject,
                           std::vector<TPdfFontInfo>& fonts)
{
    if (const auto cached = fontCache_.find(&fontObject); cached != fontCache_.end()) {
        // A copy for this page; once the page work is spent, without its maps.
        if (pageWork_.take(fontMapCost(cached->second))) {
            fonts.push_back(cached->second);
        } else {
            fonts.emplace_back();
            fonts.back().Encoding = cached->second.Encoding;
        }
        // The same font object may have another resource name on this page, so the cached name is
        // replaced.
        fonts.back().Name = resourceName;
        return;
    }
    const std::string_view dict = ExtractDictionary(fontObject.Text);
    TPdfFontInfo font;
    font.Name = resourceName;
    const std::string_view encoding = ReadDictValue(dict, "Encoding");
    // The encoding is either a name or a dictionary with a base encoding; any other form leaves
    // Encoding as it was.
    if (encoding.starts_with('/'))
        font.Encoding = DecodeNameText(encoding);
    else if (encoding.starts_with('<'))
        font.Encoding = DecodeNameText(ReadDictValue(encoding, "BaseEncoding"));
    if (const TPdfIndirectObject* cmap = FindReferenced(dict, "ToUnicode")) {
        poll();
        const std::string data = ReadObjectStreamData(*cmap);
        // A CMap of one range line builds 65,536 maps, and fonts may all name one CMap: a font
        // builds no more maps than the page work still allows, and pays for what it built.
        font.MaxMaps = static_cast<std::size_t>(pageWork_.left() / kFontMapEntryCost);
        if (!data.empty())
            ParseToUnicodeCMap(font, data, keepGoing_);
        // MaxMaps covers only the cost per entry, so the text bytes can still take the total over
        // the budget. The maps are then dropped, and the font falls back to its encoding.
        if (!pageWork_.take(fontMapCost(font))) {
            font.Maps.clear();
            font.MapIndex.clear();
            font.MapBytes = 0;
        }
    }
    // The cache gets its copy before font is moved away. A font that lost its maps is cached too
    // and is not parsed again.
    fontCache_.emplace(&fontObject, font);
    fonts.push_back(std::move(font));
}

// Contents may be one reference or an array of them; NextReference finds them in both. The texts
// of the streams are joined with a line break.
std::string TPdfMeta::PageContentText(std::string_view contents,
                                      const std::vector<TPdfFontInfo>& fonts)
{
    std::string result;
    std::size_t pos = 0;
    std::int32_t number, generation;
    while (NextReference(contents, pos, number, generation)) {
        poll();
        const TPdfIndirectObject* stream = FindObject(number, generation);
        if (stream == nullptr)
            continue;
        // Declared before data and kept for the whole round, as data may point into it.
        std::string holder;
        const std::string_view data = StreamBytes(*stream, holder);
        if (data.empty())
            continue;
        // Pages, or one page's contents array, may name one stream again and again.
        if (!pageWork_.take(data.size()))
            break;
        // textLeft_ is lowered only when the page is finished, so what this page has gathered is
        // subtracted here.
        const std::string text = ExtractContentText(
            data, fonts, keepGoing_, textLeft_ - std::min(textLeft_, result.size()));
        if (text.empty())
            continue;
        // The 2 is the line break, counted even when none is added.
        if (result.size() + text.size() + 2 > textLeft_)
            throw EPdfTextTooLong();
        if (!result.empty() && !result.ends_with("\r\n"))
            result += "\r\n";
        result += text;
    }
    return result;
}

std::vector<std::string> ReadPdfPagesText(const std::string& path, const TKeepGoing& keepGoing)
{
    // The source is declared before the reader made from it, so it is destroyed after it.
    const TByteSource source = TByteSource::openFile(path);
    TByteReader stream = source.reader();
    TPdfMeta reader;
    return reader.GetPagesText(stream, keepGoing);
}

} // namespace nmw
