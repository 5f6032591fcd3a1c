/*
 * Checks how a tag text is taken apart into literal, delimiter and tag segments, and how the
 * parsed result is cached. The table test feeds each text to TPreparedTags and compares dump() of
 * the segments with a short picture, so one grammar rule is one row. The other tests look at what
 * that picture leaves out: typed and short names, the definition a tag resolves to, modifier ids,
 * and the limits on brackets, parts and cached bytes. The cache tests share the object
 * PreparedTagsCache() returns and clear it first, because they compare counts and sizes.
 */
#include "tags/prepared_tags.h"

#include <gtest/gtest.h>

#include "tags/tag_parser.h"

namespace nmw {
namespace {

// A compact picture of the parsed segments: S(literal) D(delimiter) and
// T(name[param][param] |text ||tag modifier(p,p)).
std::string dump(const TPreparedTags& prepared)
{
    std::string out;
    for (const auto& segment : prepared.Segments) {
        // Each case below writes something, so only the first segment finds the string empty and
        // goes without a separating space.
        if (!out.empty())
            out += ' ';
        switch (segment->Kind) {
        case TSegmentKind::Str:
            out += "S(" + segment->Text + ")";
            break;
        case TSegmentKind::Delimiter:
            out += "D(" + segment->Text + ")";
            break;
        case TSegmentKind::Tag: {
            // Kind alone vouches for this cast, as nothing is checked at run time: a segment
            // marked Tag must really be a TTagSegment.
            const auto& tag = static_cast<const TTagSegment&>(*segment);
            out += "T(" + tag.Text;
            for (const std::string& p : tag.ParamValues)
                out += "[" + p + "]";
            // IsTag picks the bars, so a text fallback and a tag fallback with equal text still
            // print differently: |album against ||album.
            for (const auto& alternative : tag.Alternatives)
                out += (alternative->IsTag ? " ||" : " |") + alternative->Text;
            for (const auto& modifier : tag.Modifiers) {
                // Modifier ids count from 1, with 0 for no keyword, hence the minus one: substr
                // has id 1 and sits at index 0.
                out += " " + TagModifiers()[modifier->Id - 1].Keyword + "(";
                for (std::size_t i = 0; i < modifier->Params.size(); ++i)
                    out += (i ? "," : "") + modifier->Params[i];
                out += ")";
            }
            out += ")";
            break;
        }
        // An unexpected kind prints as a question mark, so it shows up in the comparison instead
        // of vanishing from it.
        default:
            out += "?";
            break;
        }
    }
    return out;
}

struct TParseCase
{
    std::string_view name;
    std::string_view text;
    std::string_view expected;
};

TEST(PreparedTags_Parse, GivesSegments_ForEachGrammarCase)
{
    // Values after a name are parameters until one spells a modifier keyword; values after that
    // belong to the modifier until the next keyword, so substr:2:3:upper gives substr(2,3) and
    // upper(). Quoting a keyword, or a reserved count in the tag's definition, keeps it a
    // parameter: csv reserves one, so its upper is a parameter and its lower a modifier. A
    // delimiter's text carries over to later bare ones, which is why <-:_> followed by <-> gives
    // D(_) twice, while a first bare one is a spaced hyphen.
    static constexpr TParseCase kCases[] = {
        {"literal around a tag", "a<Name>b", "S(a) T(name) S(b)"},
        {"no tags at all", "plain.txt", "S(plain.txt)"},
        {"tags do not nest", "<a<b>>", "T(a) T(b)"},
        {"regex named group", R"((?<year>\d+))", R"(S((?<year>\d+)))"},
        {"stray closer then escape", "a>?<b", "S(a) S(?<b)"},
        {"escape needs a byte after <", "a>?<", "S(a) S(?) T()"},
        {"escape inside a tag is no escape", "<x?<y>>", "T(x?) T(y)"},
        {"quoted colon", R"(<Date:"hh:nn">)", "T(date[hh:nn])"},
        {"two parameters", "<Date:hh:nn>", "T(date[hh][nn])"},
        {"quoted keyword is a parameter", R"(<Name:"upper">)", "T(name[upper])"},
        {"bar inside a parameter", "<Name:a|b>", "T(name[a|b])"},
        {"quoted bar in a fallback", R"(<Name|"a|b">)", "T(name |a|b)"},
        {"text after the closing quote dropped", R"(<Name|"x"y>)", "T(name |x)"},
        {"doubled quote", R"(<Name:"a""b">)", R"(T(name[a"b]))"},
        {"unclosed quote keeps the rest", R"(<Name:"ab>)", "T(name[ab])"},
        {"text fallback", "<Name|Unknown>", "T(name |Unknown)"},
        {"tag fallback", "<Artist||Album>", "T(artist ||album)"},
        {"three bars are two", "<Artist|||Album>", "T(artist ||album)"},
        {"text then tag fallback", "<Artist|a||Album>", "T(artist |a ||album)"},
        {"modifier after a fallback", "<Artist||Album:upper>", "T(artist ||album upper())"},
        {"modifier", "<Name:upper>", "T(name upper())"},
        {"keywords ignore case", "<Name:UPPER>", "T(name upper())"},
        {"modifier with parameters", "<Name:substr:2:3:upper>", "T(name substr(2,3) upper())"},
        {"tag parameters then modifier", "<Inc Nr:001:add:5>", "T(inc nr[001] add(5))"},
        {"reserved parameters", "<Switch:upper:lower>", "T(switch[upper][lower])"},
        {"one reserved parameter", "<CSV:upper:lower>", "T(csv[upper] lower())"},
        {"digit is never a keyword", "<Name:1trim>", "T(name[1trim])"},
        {"alt takes a tag name", "<Artist:alt:Date:yyyy>", "T(artist alt(Date,yyyy))"},
        {"alt then a new modifier", "<Artist:alt:Album:upper>", "T(artist alt(Album) upper())"},
        {"first bare delimiter", "<A><-><B>", "T(a) D( - ) T(b)"},
        {"delimiter with text", "<A><-:_><B><-><C>", "T(a) D(_) T(b) D(_) T(c)"},
        {"long delimiter name, quoted", R"(<A><Delimiter:" + "><B>)", "T(a) D( + ) T(b)"},
        {"empty delimiter text repeats", R"(<-:x><-:"">)", "D(x) D(x)"},
        {"control bytes dropped", "<Name>\r\n\tx", "T(name) S(x)"},
    };
    for (const TParseCase& c : kCases) {
        // Names the row in a failure message; as the check below is not fatal, the remaining rows
        // still run.
        SCOPED_TRACE(c.name);
        if (c.expected.empty())
            continue;
        const TPreparedTags prepared(c.text);
        EXPECT_EQ(dump(prepared), c.expected);
    }
}

TEST(PreparedTags_Parse, Throws_WhenBracketsDoNotBalance)
{
    // In each text the numbers of < and > differ, and the three entry points report that in their
    // own way: the constructor throws, GetPreparedTags gives null and TagsBalanced gives false.
    for (std::string_view text : {"<Name", "(?<=x)", "x?<", "a>b", "<a>>", "<<a>"}) {
        SCOPED_TRACE(text);
        // The braces matter: with parentheses around a bare name, this statement would declare a
        // variable called text instead of constructing from it.
        EXPECT_THROW(TPreparedTags{text}, EInvalidTagsException);
        EXPECT_EQ(TPreparedTags::GetPreparedTags(text), nullptr);
        EXPECT_FALSE(TPreparedTags::TagsBalanced(text));
    }
    // Only the wording is checked here; that an unclosed tag throws at all is covered by the loop
    // above.
    try {
        TPreparedTags prepared("<x");
    } catch (const EInvalidTagsException& e) {
        EXPECT_STREQ(e.what(), "Invalid tags");
    }
}

TEST(PreparedTags_Parse, KeepsTypedNameAndHasTags)
{
    const TPreparedTags prepared("x<Img Year:2>");
    EXPECT_TRUE(prepared.HasTags);
    // Segment 0 is the literal x, so the tag is at index 1.
    const auto& tag = static_cast<const TTagSegment&>(*prepared.Segments[1]);
    EXPECT_EQ(tag.TypedName, "Img Year");
    // Text is the lower-case form that lookups use, while TypedName keeps the user's capitals;
    // ShortName is here the word after the space.
    EXPECT_EQ(tag.Text, "img year");
    EXPECT_EQ(tag.ShortName, "year");
    ASSERT_EQ(tag.Params.size(), 1u);
    EXPECT_EQ(tag.Params[0]->Text, "2");
    EXPECT_FALSE(TPreparedTags("abc").HasTags);
}

TEST(PreparedTags_Lookup, FindsBuiltInByFullNameShortNameOrAlias)
{
    const TTagParser& parser = TagParser();
    struct TCase
    {
        std::string_view text;
        const TTagMethodDefinition* expected;
    };
    // The expected definitions are asked from the parser, so identity is compared, not equal
    // contents. "Foo Year" has no definition of its own and falls back to its short name, year,
    // whereas "Img Year" has one and must not. "ImgYear" finds nothing, since only some names have
    // a space-less alias.
    const TCase cases[] = {
        {"<Num Files>", parser.FindTag("num files")},
        {"<NumFiles>", parser.FindTag("numfiles")},
        {"<Foo Year>", parser.FindTag("year")},
        {"<Img Year>", parser.FindTag("img year")},
        {"<ImgYear>", nullptr},
        {"<ID3 Artist>", nullptr},
        {"<GPS Lat Deg>", parser.FindTag("gps lat deg")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.text);
        const TPreparedTags prepared(c.text);
        const auto& tag = static_cast<const TTagSegment&>(*prepared.Segments[0]);
        EXPECT_EQ(tag.Definition, c.expected);
    }
    // The alias is a definition of its own that runs the same method.
    ASSERT_NE(parser.FindTag("numfiles"), nullptr);
    EXPECT_NE(parser.FindTag("numfiles"), parser.FindTag("num files"));
    EXPECT_EQ(parser.FindTag("numfiles")->Method, parser.FindTag("num files")->Method);
}

TEST(TagParser_Table, HoldsEveryNameAndAlias)
{
    const TTagParser& parser = TagParser();
    // 135 names and 14 space-less aliases (more only when a test registered its own tags).
    EXPECT_GE(parser.Tags().size(), 149u);
    const TTagMethodDefinition* lat = parser.FindTag("gps lat");
    const TTagMethodDefinition* lng = parser.FindTag("gps lng");
    ASSERT_TRUE(lat && lng);
    EXPECT_TRUE(lat->PadFlag);
    EXPECT_FALSE(lng->PadFlag);
    // A reserved count is how many leading values stay parameters even when they spell a keyword;
    // this one is large enough that both values of <Switch:upper:lower> do.
    EXPECT_EQ(parser.FindTag("switch")->ReservedCount, 32767);
    EXPECT_EQ(parser.FindTag("file content")->ReservedCount, 3);
    // The names are positional, and this substr is a tag, separate from the modifier with the same
    // keyword.
    EXPECT_EQ(parser.FindTag("substr")->ParamNames,
              (std::vector<std::string>{"pos", "count", "start"}));
    EXPECT_EQ(parser.FindTag("img year"), parser.FindTag("img year"));
    EXPECT_EQ(parser.FindTag("imgyear"), nullptr);
    EXPECT_NE(parser.FindTag("incnrdir"), nullptr);
    EXPECT_NE(parser.FindTag("sha1"), nullptr);
}

TEST(PreparedTags_FindModifierId, MatchesKeywordsOnly)
{
    // Ids are one-based positions in TagModifiers(), so they run from 1 to 21 and index 9 below is
    // id 10. Inserting a modifier in the middle would shift the ids after it.
    EXPECT_EQ(TPreparedTags::FindModifierId("substr"), 1);
    EXPECT_EQ(TPreparedTags::FindModifierId("Multiply"), 21);
    EXPECT_EQ(TPreparedTags::FindModifierId("TITLECASE"), 19);
    EXPECT_EQ(TPreparedTags::FindModifierId(""), 0);
    EXPECT_EQ(TPreparedTags::FindModifierId("1upper"), 0);
    // The quotes are part of what is compared, and that is how a quoted keyword stays a plain
    // parameter.
    EXPECT_EQ(TPreparedTags::FindModifierId("\"upper\""), 0);
    EXPECT_EQ(TPreparedTags::FindModifierId("uppercase"), 0);
    EXPECT_EQ(TagModifiers().size(), 21u);
    EXPECT_EQ(TagModifiers()[9].Keyword, "pad");
    EXPECT_EQ(TagModifiers()[9].Definition.ParamNames,
              (std::vector<std::string>{"length", "character"}));
}

TEST(PreparedTags_CountTagBrackets, CountsQuotedAndEscapedBrackets)
{
    int opening = 0;
    int closing = 0;
    // Opening brackets are the one after a, the quoted one and the one in (?<, closing ones those
    // after the quote and after x: neither quotes nor the group syntax exempt a bracket.
    TPreparedTags::CountTagBrackets(R"(a<"<">(?<x>))", opening, closing);
    EXPECT_EQ(opening, 3);
    EXPECT_EQ(closing, 2);
}

// The cache holds a bounded number of bytes, dropping the texts it cached first; a text larger
// than one entry may be is parsed for its caller alone; a dropped text lives on while held.
TEST(PreparedTagsCache, IsBoundedInBytes)
{
    TPreparedTagsCache& cache = PreparedTagsCache();
    cache.ClearCache();
    const auto first = cache.GetOrCreate("<Name>first");
    const std::string filler(100000, 'x');
    // The number at the end makes each text distinct, so each needs an entry of its own: together
    // about 100 MB of text.
    for (int i = 0; i < 1000; ++i)
        (void)cache.GetOrCreate("<Name>" + filler + std::to_string(i));
    EXPECT_LE(cache.Bytes(), TPreparedTagsCache::kMaxBytes);
    // More than half full shows that making room drops only some entries and does not empty the
    // cache.
    EXPECT_GT(cache.Bytes(), TPreparedTagsCache::kMaxBytes / 2);
    EXPECT_LT(cache.Count(), 1000u);
    // The latest texts are still there, the first one is not.
    const auto latest = cache.GetOrCreate("<Name>" + filler + "999");
    EXPECT_EQ(cache.GetOrCreate("<Name>" + filler + "999"), latest);
    // Since first is still held, its address cannot be reused, so a different pointer proves that
    // the text was parsed again.
    EXPECT_NE(cache.GetOrCreate("<Name>first"), first);
    EXPECT_EQ(first->Segments.size(), 2u);

    const std::size_t count = cache.Count();
    // The tag in front takes the text six bytes over the entry limit.
    const std::string huge = "<Name>" + std::string(TPreparedTagsCache::kMaxEntryBytes, 'y');
    const auto alone = cache.GetOrCreate(huge);
    EXPECT_EQ(alone->Segments.size(), 2u);
    EXPECT_NE(cache.GetOrCreate(huge), alone);
    // The oversized text was neither stored nor allowed to push out other entries.
    EXPECT_EQ(cache.Count(), count);
    cache.ClearCache();
    EXPECT_EQ(cache.Bytes(), 0u);
}

// A text holds at most 10,000 tags, parameters and fallbacks: each costs allocations to parse, and
// a text of a million characters could hold half a million.
TEST(PreparedTags, HoldAtMostTenThousandParts)
{
    std::string tags;
    for (int i = 0; i < 10000; ++i)
        tags += "<Name>";
    EXPECT_EQ(TPreparedTags(tags).Segments.size(), 10000u);
    EXPECT_THROW(TPreparedTags(tags + "<Name>"), EInvalidTagsException);
    // Each colon opens a value, even an empty one, so the tag and its 10,000 parameters make
    // 10,001 parts. The fallbacks below pass the limit by one in the same way.
    EXPECT_THROW(TPreparedTags("<Name" + std::string(10000, ':') + ">"), EInvalidTagsException);
    std::string fallbacks = "<Name";
    for (int i = 0; i < 10000; ++i)
        fallbacks += "|a";
    EXPECT_THROW(TPreparedTags(fallbacks + ">"), EInvalidTagsException);
}

TEST(PreparedTagsCache, CachesPerExactTextAndNeverMalformedOnes)
{
    TPreparedTagsCache& cache = PreparedTagsCache();
    cache.ClearCache();
    const auto first = TPreparedTags::GetPreparedTags("<Name>");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(TPreparedTags::GetPreparedTags("<Name>"), first);
    EXPECT_NE(TPreparedTags::GetPreparedTags("<name>"), first); // keys are exact bytes
    EXPECT_EQ(cache.Count(), 2u);

    // Both ways into the cache refuse the text, one with null and one by throwing, and neither
    // leaves an entry behind, so the count stays at two.
    EXPECT_EQ(TPreparedTags::GetPreparedTags("<Name"), nullptr);
    EXPECT_THROW(cache.GetOrCreate("<Name"), EInvalidTagsException);
    EXPECT_EQ(cache.Count(), 2u);

    cache.ClearCache();
    EXPECT_EQ(cache.Count(), 0u);
}

} // namespace
} // namespace nmw
