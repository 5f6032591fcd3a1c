// The tag picker's and tag editor's routines without windows: the tag under the caret, the tag
// taken apart into rows and put back, the insertion rule, favourites and the "More" names.

#include "tags/tag_editing.h"

#include <gtest/gtest.h>

#include "app/lang.h"

namespace nmw {
namespace {

TEST(FindTagAt, FindsTheTagAroundTheCaret)
{
    struct Case
    {
        std::string_view name;
        std::string_view text;
        std::size_t caret;
        std::size_t start;
        std::string_view tag;
    };
    constexpr std::string_view kText = "a<Inc Nr:5:2>b<Name>";
    // The caret is a zero-based byte offset, but Start is the one-based position of the <, so 0 is
    // free to mean no tag. In kText the first < is byte 1, hence Start 2, and its > is byte 12:
    // caret 12 is still inside, caret 13 is not. Without a closing > the tag is empty although
    // Start still points at the bracket. The two-byte letter in the last row counts as two, giving
    // Start 3.
    const Case cases[] = {
        {"right after <", kText, 2, 2, "<Inc Nr:5:2>"},
        {"inside the parameters", kText, 10, 2, "<Inc Nr:5:2>"},
        {"before the closing >", kText, 12, 2, "<Inc Nr:5:2>"},
        {"after the closing >", kText, 13, 0, ""},
        {"between the tags", kText, 14, 0, ""},
        {"in the second tag", kText, 17, 15, "<Name>"},
        {"before any tag", kText, 0, 0, ""},
        {"tag without >", "x<Inc Nr:1", 5, 2, ""},
        {"after a non-ASCII letter", "\xC3\xA9<Name>", 4, 3, "<Name>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TTagAtCaret found = FindTagAt(c.text, c.caret);
        EXPECT_EQ(found.Tag, c.tag);
        EXPECT_EQ(found.Start, c.start);
        // Length is compared only where a tag was found; for the other rows nothing is promised
        // about it.
        if (!c.tag.empty()) {
            EXPECT_EQ(found.Length, c.tag.size());
        }
    }
}

TEST(TagConfigRows, NamesParametersFromTheDefinition)
{
    const std::vector<TTagConfigRow> rows = TagConfigRows("<Inc Nr:5:2>");
    // The name always comes first here, followed by one row per parameter, labelled in the order
    // of the definition's parameter names.
    const std::vector<TTagConfigRow> expected = {
        {"Tag", "Inc Nr", TTagRowKind::Name},
        {"start", "5", TTagRowKind::Param},
        {"step", "2", TTagRowKind::Param},
    };
    EXPECT_EQ(rows, expected);
}

TEST(TagConfigRows, FallbacksModifiersAndExtraParameters)
{
    // Named parameters not given are empty rows; values beyond them are "Param n"; quotes stay.
    const std::vector<TTagConfigRow> rows =
        TagConfigRows("<Artist|Unknown||Album:replace:\"a:b\":c:x>");
    // A modifier's own values follow its row, labelled with its parameter names, here replace and
    // with. The n of "Param n" counts from zero, so x, the third value, is "Param 2". The quotes
    // have to survive in the row: without them the rebuilt a:b would split into two values.
    const std::vector<TTagConfigRow> expected = {
        {"Tag", "Artist", TTagRowKind::Name},
        {"Fallback text", "Unknown", TTagRowKind::FallbackText},
        {"Fallback tag", "Album", TTagRowKind::FallbackTag},
        {"Modifier", "replace", TTagRowKind::Modifier},
        {"replace", "\"a:b\"", TTagRowKind::Param},
        {"with", "c", TTagRowKind::Param},
        {"Param 2", "x", TTagRowKind::Param},
    };
    EXPECT_EQ(rows, expected);
    // Back to text: fallbacks right after the name, where the parser reads them.
    EXPECT_EQ(BuildTagText(rows, ""), "<Artist|Unknown||Album:replace:\"a:b\":c:x>");

    EXPECT_EQ(TagConfigRows("<Inc Nr:1>"),
              (std::vector<TTagConfigRow>{{"Tag", "Inc Nr", TTagRowKind::Name},
                                          {"start", "1", TTagRowKind::Param},
                                          {"step", "", TTagRowKind::Param}}));
}

TEST(TagConfigRows, NoRowsUnlessExactlyOneTag)
{
    // Malformed text gives an empty list like the others instead of an exception, and a delimiter
    // does not count as a tag. A literal next to the tag is enough to refuse it, so a caller first
    // cuts the tag out with FindTagAt.
    for (std::string_view text : {"", "plain", "a<Name>", "<Name><Ext>", "<Name", "<->"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(TagConfigRows(text).empty());
    }
}

TEST(TagConfigEdit, ChangingOneValueReplacesOnlyThatTag)
{
    const std::string pattern = "a<Inc Nr:5:2>b<Name>";
    // Caret 10 lies in the parameters of the first tag, giving Start 2 and Length 12.
    const TTagAtCaret at = FindTagAt(pattern, 10);
    std::vector<TTagConfigRow> rows = TagConfigRows(at.Tag);
    // Row 0 is the name and row 1 start, so this changes step from 2 to 3.
    rows[2].Value = "3";
    const std::string tag = BuildTagText(rows, at.Tag);
    EXPECT_EQ(tag, "<Inc Nr:5:3>");
    // SpliceTag takes the one-based Start just as FindTagAt returned it; shifting it to a
    // zero-based offset first would replace the wrong bytes.
    EXPECT_EQ(SpliceTag(pattern, at.Start, at.Length, tag), "a<Inc Nr:5:3>b<Name>");

    // Emptying the first parameter moves the second into its place.
    rows[1].Value.clear();
    // An empty row writes no colon, and values are read by position, so the 3 typed as step now
    // counts as start.
    EXPECT_EQ(BuildTagText(rows, at.Tag), "<Inc Nr:3>");
    // An emptied name leaves the tag as it was.
    rows[0].Value.clear();
    // This is what the second argument is for: the original text is handed back when no name is
    // left to build from.
    EXPECT_EQ(BuildTagText(rows, at.Tag), "<Inc Nr:5:2>");
}

TEST(TagConfigEdit, AddingAndDeletingRows)
{
    std::vector<TTagConfigRow> rows = TagConfigRows("<Name|x:trim>");
    // Fatal on failure, because the insertions below rely on these positions.
    ASSERT_EQ(rows.size(), 3u);
    // A new fallback goes after the existing ones, before the modifier.
    EXPECT_EQ(FallbackInsertIndex(rows), 2u);
    rows.insert(rows.begin() + 2, {"Fallback tag", "Ext", TTagRowKind::FallbackTag});
    // The keyword's own row comes first, then length and character, both still to be filled in.
    const std::vector<TTagConfigRow> pad = ModifierRows("pad");
    ASSERT_EQ(pad.size(), 3u);
    rows.insert(rows.end(), pad.begin(), pad.end());
    // The last row is pad's character and the one before it its length, which gives pad:5:0.
    rows.back().Value = "0";
    rows[rows.size() - 2].Value = "5";
    EXPECT_EQ(BuildTagText(rows, ""), "<Name|x||Ext:trim:pad:5:0>");

    // Row 0 is the tag's name, not a modifier, so the call refuses and the rows stay as they are.
    EXPECT_FALSE(DeleteModifierRows(rows, 0));
    // The rows are now Name, x, Ext, trim, pad, length and character, so index 3 is trim. It has
    // no parameter rows, and pad behind it keeps its own.
    EXPECT_TRUE(DeleteModifierRows(rows, 3));
    EXPECT_EQ(BuildTagText(rows, ""), "<Name|x||Ext:pad:5:0>");
    EXPECT_TRUE(ModifierRows("nosuchmodifier").empty());
    // This list does not follow the modifier ids, where substr comes first.
    EXPECT_EQ(ModifierKeywords().front(), "add");
}

TEST(InsertTagAt, InsertsAtTheCaretAndMovesItPastTheTag)
{
    // The new caret is the old one plus the bytes inserted: 4 + 10 = 14.
    TTagInsertion r = InsertTagAt("IMG_", 4, "<Inc Nr:1>");
    EXPECT_EQ(r.Text, "IMG_<Inc Nr:1>");
    EXPECT_EQ(r.Caret, 14u);
    // At a selection start the selected text stays after the tag.
    r = InsertTagAt("abcd", 1, "<Name>");
    EXPECT_EQ(r.Text, "a<Name>bcd");
    EXPECT_EQ(r.Caret, 7u);
    // A caret beyond the end is brought back to the end of the text, so it becomes 2 and then 2 +
    // 5 = 7.
    r = InsertTagAt("ab", 99, "<Ext>");
    EXPECT_EQ(r.Text, "ab<Ext>");
    EXPECT_EQ(r.Caret, 7u);
}

TEST(FavoriteTags, ListOperations)
{
    std::vector<std::string> favs;
    EXPECT_TRUE(AddFavoriteTag(favs, "<A>"));
    // A tag already in the list is refused, so each appears once and can be found by its text.
    EXPECT_FALSE(AddFavoriteTag(favs, "<A>"));
    AddFavoriteTag(favs, "<B>");
    AddFavoriteTag(favs, "<C>");

    struct Case
    {
        std::string_view name;
        std::string tag;
        TFavMove move;
        bool changed;
        std::vector<std::string> after;
    };
    // The rows share one list and run in order: each starts from the after of the row before it,
    // so moving or removing a row changes what the later ones expect. A move that has nowhere to
    // go, or names an unknown tag, returns false and leaves the list alone.
    const Case cases[] = {
        {"top of the first", "<A>", TFavMove::Top, false, {"<A>", "<B>", "<C>"}},
        {"up of the first", "<A>", TFavMove::Up, false, {"<A>", "<B>", "<C>"}},
        {"down of the last", "<C>", TFavMove::Down, false, {"<A>", "<B>", "<C>"}},
        {"second-to-last down", "<B>", TFavMove::Down, true, {"<A>", "<C>", "<B>"}},
        {"second-to-last to bottom", "<C>", TFavMove::Bottom, true, {"<A>", "<B>", "<C>"}},
        {"last to top", "<C>", TFavMove::Top, true, {"<C>", "<A>", "<B>"}},
        {"up", "<B>", TFavMove::Up, true, {"<C>", "<B>", "<A>"}},
        {"unknown", "<X>", TFavMove::Up, false, {"<C>", "<B>", "<A>"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MoveFavoriteTag(favs, c.tag, c.move), c.changed);
        EXPECT_EQ(favs, c.after);
    }
    EXPECT_TRUE(RemoveFavoriteTag(favs, "<B>"));
    EXPECT_FALSE(RemoveFavoriteTag(favs, "<B>"));
    EXPECT_EQ(favs, (std::vector<std::string>{"<C>", "<A>"}));
}

TEST(TagPicker, InitialPageAndCatalogue)
{
    // The favourites page is accepted only when the flag is true; otherwise, and for an index
    // outside the tabs such as 99, the default page opens.
    EXPECT_EQ(InitialTagPage(kFavTabIndex, false), kDefaultTabIndex);
    EXPECT_EQ(InitialTagPage(kFavTabIndex, true), kFavTabIndex);
    EXPECT_EQ(InitialTagPage(4, false), 4);
    EXPECT_EQ(InitialTagPage(99, true), kDefaultTabIndex);

    const std::vector<TTagTabDef>& tabs = TagPickerTabs();
    ASSERT_EQ(tabs.size(), 12u);
    // Inserted() is what goes into the pattern, which may carry more than the caption, such as a
    // start value or a date format. Description is a key, not the text shown.
    EXPECT_EQ(tabs[kDefaultTabIndex].Labels.front().Inserted(), "<Inc Nr:1>");
    EXPECT_EQ(tabs[kDefaultTabIndex].Labels.front().Description,
              "inserttagu.tagdescriptionincnr");
    // Date and time labels insert a default format; the second time group is set apart.
    const TTagTabDef& time = tabs[3];
    EXPECT_EQ(time.Labels[0].Inserted(), "<Date:yyyy-mm-dd>");
    EXPECT_EQ(time.Labels[1].Inserted(), "<Time:hh-nn-ss>");
    EXPECT_EQ(time.Labels[9].Caption, "<Date Created>");
    EXPECT_TRUE(time.Labels[9].GapBefore);
    EXPECT_EQ(tabs[4].MoreKind, TMetaFileType::mftImage);
    EXPECT_EQ(tabs[8].Labels[5].Description, "inserttagu.tagdescriptiongpslat");
}

TEST(MoreTagTexts, SortedWithoutNamesTheTabShows)
{
    // Names are compared with the tab's tags exactly, capitals included: "Title" is left out
    // because the tab shows it, but "title" stays.
    EXPECT_EQ(MoreTagTexts({"Model", "Title", "Make", "title"}, {"<Title>", "<Img Year>"}),
              (std::vector<std::string>{"<Make>", "<Model>", "<title>"}));
    EXPECT_TRUE(MoreTagTexts({}, {"<Title>"}).empty());
}

TEST(PatternValidation, BracketsAndRegularExpressions)
{
    EXPECT_EQ(PatternValidationMessage("", true), "");
    EXPECT_EQ(PatternValidationMessage("<Name>", true), "");
    // Brackets are checked whether or not the flag asks for a regular expression, while an open
    // parenthesis matters only when it does. An empty message means the pattern is valid.
    EXPECT_EQ(PatternValidationMessage("<a", false), "* Invalid tag");
    EXPECT_EQ(PatternValidationMessage("(a", false), "");
    const std::string message = PatternValidationMessage("(a", true);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the rest of the message free. Offset 2 is the end of "(a", where the closing
    // parenthesis is missed.
    EXPECT_EQ(message.rfind(" * Error at offset 2: ", 0), 0u) << message;
}

} // namespace
} // namespace nmw
