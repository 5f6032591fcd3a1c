/*
 * Evaluates whole tag texts against one item and compares the resulting name part. The fixture
 * registers a few tags of its own, gives the item known metadata, and sends each text through
 * eval() to TPreparedTags::ReplaceTags. Failures do not come back as exceptions but as the item's
 * ErrorCode, which starts at 100 and is reset by tests that go on after a failure. The replacement
 * settings in Config(), the tag table and the cache are shared with other tests, so the settings
 * are restored afterwards and the tags registered once.
 */
#include "tags/tag_parser.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "app/config.h"
#include "items/ren_info.h"
#include "metadata/meta_data.h"
#include "support/temp_dir.h"
#include "tags/prepared_tags.h"

namespace nmw {
namespace {

// Tags of the test's own, so that the evaluation steps can be seen on values the built-in tags
// would give: a padded number, a failing tag, the parameters handed over, a value full of bytes a
// name cannot hold.
void tagSeven(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    // Left unpadded on purpose: the width is applied by the evaluation, because this tag is
    // registered with the pad flag.
    result = "7";
}

void tagFail(TTagParser&, std::string& result, const TTagParams& params, int, TRenInfo&)
{
    // Set before the possible throw, so that a test can tell whether a failed tag's half-made
    // value leaks into the name.
    result = "partial";
    if (params.empty() || params[0] != "ok")
        throw std::invalid_argument("'x' is not a valid integer value");
}

void tagParams(TTagParser&, std::string& result, const TTagParams& params, int index, TRenInfo&)
{
    // Index first, then the parameters, each after a comma: index 0 with x and y gives 0,x,y.
    result = std::to_string(index);
    for (const std::string& p : params)
        result += "," + p;
}

void tagNasty(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    // The length is given because the value contains a NUL, at which a plain literal would end;
    // the 25 bytes include the m behind it.
    result = std::string("a<b>c:d\"e/f\\g|h*i?j\x01k\nl\0m", 25);
}

class TagEvaluation : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        TTagParser& parser = TagParser();
        // The tag table outlives the suite, so when the suite is repeated in one process the tags
        // are already there.
        if (parser.FindTag("nmwtest seven") != nullptr)
            return;
        parser.RegisterTag("nmwtest seven", &tagSeven, false, true, {"pad"}, 0);
        parser.RegisterTag("nmwtest fail", &tagFail, false, false, {}, 0);
        parser.RegisterTag("nmwtest params", &tagParams, false, false, {}, 0);
        parser.RegisterTag("nmwtest nasty", &tagNasty, false, false, {}, 0);
    }

    void SetUp() override
    {
        savedReplaceChar_ = Config().renameReplacechar;
        savedDisabled_ = Config().renameReplacecharDisabled;
        // The file's name matters: <Name> is expected to give "photo".
        item_ = std::make_unique<TRenInfo>(dir_.file("photo.jpg"), true);
        auto meta = std::make_unique<TMetaData>();
        meta->AddValue("Artist", "Abba");
        meta->AddValue("Album", "Gold");
        meta->AddValue("DateTimeOriginal", "2021-03-04 10:11:12");
        meta->AddValue("Foo", "from short name");
        // The name merely contains the letters "date", which is enough for its value to be
        // formatted as one.
        meta->AddValue("Update", "2020:01:02 03:04:05");
        meta->AddValue("Title", "a:b");
        item_->SetMetaFile(std::move(meta));
        item_->SetErrorCode(100);
    }

    void TearDown() override
    {
        // Runs even when a test stopped at a fatal failure, so changed settings do not reach the
        // next test.
        Config().renameReplacechar = savedReplaceChar_;
        Config().renameReplacecharDisabled = savedDisabled_;
    }

    std::string eval(std::string_view text, int index = 0)
    {
        return TPreparedTags::ReplaceTags(text, *item_, index);
    }

    // Declared before item_, so the item is destroyed before the directory it points into.
    test::TTempDir dir_;
    std::unique_ptr<TRenInfo> item_;
    std::string savedReplaceChar_;
    bool savedDisabled_ = false;
};

struct TEvalCase
{
    std::string_view name;
    std::string_view text;
    std::string_view expected;
};

TEST_F(TagEvaluation, GivesValues_ForEachEvaluationCase)
{
    // A value comes from the tag or its first non-empty fallback, then passes the modifiers, then
    // is padded: seven:3:add:1 is 7, then 8, then 008. Parameters and the pad flag are the main
    // tag's even when a fallback supplies the value. A delimiter stays pending until there is text
    // before it and something non-empty after it, so <Composer><-><Album>.txt holds it back past
    // the empty Composer and writes it between Gold and .txt. The time in DateTimeOriginal shows
    // hyphens because colons are replaced in tag values.
    static constexpr TEvalCase kCases[] = {
        {"literal only", "abc", "abc"},
        {"stray closer without tags", "a>b", "a>b"},
        {"metadata by name", "<Artist> - x", "Abba - x"},
        {"metadata name ignores case", "<ARTIST>", "Abba"},
        {"unknown name is empty", "[<Nothing Here At All>]", "[]"},
        {"metadata by short name", "<Img Foo>", "from short name"},
        {"regex group passes through", R"(x(?<year>\d+))", R"(x(?<year>\d+))"},
        {"escape keeps the question mark", "a>?<b", "a?<b"},
        {"text fallback", "<Composer|Unknown>", "Unknown"},
        {"fallback not needed", "<Artist|Unknown>", "Abba"},
        {"tag fallback", "<Composer||Album>", "Gold"},
        {"text fallback before tag fallback", "<Composer|a||Album>", "a"},
        {"modifier on a fallback value", "<Composer||Album:upper>", "GOLD"},
        {"fallback gets the main tag's parameters", "<Composer||nmwtest params:x:y>", "0,x,y"},
        {"metadata date formatted", "<DateTimeOriginal:yyyy>", "2021"},
        {"metadata date as read without parameter", "<DateTimeOriginal>", "2021-03-04 10-11-12"},
        {"any name holding date", "<Update:yyyy>", "2020"},
        {"pad flag pads", "<nmwtest seven:3>", "007"},
        {"pad by zeros", "<nmwtest seven:0000>", "0007"},
        {"pad after modifiers", "<nmwtest seven:3:add:1>", "008"},
        {"main tag's pad flag pads a fallback", "<Img Year||nmwtest seven:3>", "007"},
        {"fallback's pad flag does not count", "<Composer||nmwtest seven:3>", "7"},
        {"no pad flag, no padding", "<Video Date||nmwtest seven:3>", "7"},
        {"delimiter between values", "<Artist><-><Album>", "Abba - Gold"},
        {"delimiter skipped for an empty part", "<Composer><-><Album>", "Gold"},
        {"custom delimiter repeats", "<Artist><-:_><Album><-><Artist>", "Abba_Gold_Abba"},
        {"pending delimiter survives an empty part", "<Album><-><Composer>.txt", "Gold - .txt"},
        {"pending delimiter waits for a non-empty result", "<Composer><-><Album>.txt",
         "Gold - .txt"},
        {"line break dropped from a text with tags", "<Artist>\r\nx", "Abbax"},
        {"line break kept without tags", "a\r\nb", "a\r\nb"},
        {"illegal characters of a tag value replaced", "<Title>", "a-b"},
        {"illegal characters typed outside tags kept", "x:<Title>", "x:a-b"},
        {"empty value gets no replacement", "<Composer:default:>", ""},
        {"default modifier", "<Composer:default:Unknown>", "Unknown"},
        {"default without text", "<Composer:default>", ""},
        {"alt modifier", "<Composer:alt:Album>", "Gold"},
        {"alt with parameters", "<Composer:alt:nmwtest params:p>", "0,p"},
        {"alt then modifier", "<Composer:alt:Album:upper>", "GOLD"},
        {"modifiers in typed order", "<Artist:upper:lower>", "abba"},
        {"prefix adds nothing to an empty value", "<Composer:prefix:by >", ""},
        {"malformed text gives nothing", "x<Artist", ""},
    };
    for (const TEvalCase& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(eval(c.text), c.expected);
    }
    // All rows ran on the same item, so one check covers them: an unknown name, an empty value or
    // a malformed text is not an error of the item.
    EXPECT_EQ(item_->ErrorCode, 100);
}

TEST_F(TagEvaluation, PassesIndexToTags)
{
    EXPECT_EQ(eval("<nmwtest params>", 41), "41");
}

TEST_F(TagEvaluation, MarksItem116AndKeepsRest_WhenATagFails)
{
    // The failed tag adds nothing, not even its "partial", while the literals and the tag after it
    // are still evaluated.
    EXPECT_EQ(eval("a<nmwtest fail:x>b<Artist>"), "abAbba");
    EXPECT_EQ(item_->ErrorCode, 116);

    // The code stays on the item until it is set again, so without this the last check would see
    // the old 116.
    item_->SetErrorCode(100);
    EXPECT_EQ(eval("<nmwtest fail:ok>"), "partial");
    EXPECT_EQ(item_->ErrorCode, 100);
}

TEST_F(TagEvaluation, MarksItemThroughAlt_WhenTheAltTagFails)
{
    // The failing tag is reached through a modifier here and has no parameters, which makes it
    // throw; the item is marked just as for a tag typed directly.
    EXPECT_EQ(eval("<Composer:alt:nmwtest fail>x"), "x");
    EXPECT_EQ(item_->ErrorCode, 116);
}

TEST_F(TagEvaluation, ReplacesIllegalCharsAndDropsControlBytes)
{
    // Nine characters become hyphens, while the 0x01, the line feed and the NUL are dropped
    // without a replacement, hence jklm.
    EXPECT_EQ(eval("<nmwtest nasty>"), "a-b-c-d-e-f-g-h-i-jklm");

    // An empty replacement removes the characters. The same text gives a new result each time, so
    // the setting must be read during evaluation and not kept with the cached segments.
    Config().renameReplacechar = "";
    EXPECT_EQ(eval("<nmwtest nasty>"), "abcdefghijklm");

    Config().renameReplacechar = "_";
    EXPECT_EQ(eval("<Title>"), "a_b");

    // With replacement switched off the characters stay for the batch to report, but control
    // bytes and NUL still never reach a name.
    Config().renameReplacecharDisabled = true;
    const std::string value = eval("<nmwtest nasty>");
    EXPECT_EQ(value, "a<b>c:d\"e/f\\g|h*i?jklm");
    EXPECT_EQ(value.find('\0'), std::string::npos);
}

// One evaluation produces at most TTagParser::kMaxWorkBytes over its tag values and modifier
// results: a text that would grow past it (a character replaced by a long text again and again,
// modifiers chained over a long value) gives the item 116 at once; a long value is fine.
TEST_F(TagEvaluation, ProducesBoundedText)
{
    const std::string thousand(1000, 'a');
    // Each replace turns every a into a thousand, so the value passes a thousand bytes, then a
    // million, and the third step would reach a billion.
    const std::string growing =
        "<Artist:replace:a:" + thousand + ":replace:a:" + thousand + ":replace:a:" + thousand + ">";
    EXPECT_EQ(eval(growing), "");
    EXPECT_EQ(item_->ErrorCode, kErrInvalidTag);

    item_->SetErrorCode(100);
    // The value stays near 1 MiB, but each trim's result counts again: 9,000 of them add up to
    // over 9 GB. The number also stays below the 10,000 parts a text may hold, so it parses and
    // the evaluation is what stops it.
    std::string chained = "<Artist:append:" + std::string(1 << 20, 'x');
    for (int i = 0; i < 9000; ++i)
        chained += ":trim";
    EXPECT_EQ(eval(chained + ">"), "");
    EXPECT_EQ(item_->ErrorCode, kErrInvalidTag);

    item_->SetErrorCode(100);
    EXPECT_EQ(eval("<Artist:append:" + std::string(1 << 20, 'x') + ":upper>"),
              "ABBA" + std::string(1 << 20, 'X'));
    EXPECT_EQ(item_->ErrorCode, 100);
    // The budget is the evaluation's own: the next one starts afresh.
    EXPECT_EQ(eval("<Artist:replace:b:" + thousand + ">"), "A" + thousand + thousand + "a");
    EXPECT_EQ(item_->ErrorCode, 100);
}

TEST_F(TagEvaluation, DoesNotCache_WhenTextHasNoTag)
{
    // The counts below are absolute, so entries left by other tests have to go first.
    PreparedTagsCache().ClearCache();
    EXPECT_EQ(eval("abc"), "abc");
    // A lone > without any < is taken as plain text and returned before the cache is involved,
    // although the parser itself would call it unbalanced.
    EXPECT_EQ(eval("a>b"), "a>b");
    EXPECT_EQ(PreparedTagsCache().Count(), 0u);
    EXPECT_EQ(eval("<Artist>"), "Abba");
    EXPECT_EQ(PreparedTagsCache().Count(), 1u);
}

TEST_F(TagEvaluation, BuiltInTagWithoutValue_TakesItsFallback)
{
    // No media date: the built-in tag gives nothing and the fallback steps in.
    EXPECT_EQ(eval("<Img Year|none>"), "none");
    // The value is the file name without its extension, and as it is not empty the fallback goes
    // unused.
    EXPECT_EQ(eval("<Name|none>"), "photo");
}

} // namespace
} // namespace nmw
