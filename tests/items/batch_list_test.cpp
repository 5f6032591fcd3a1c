/*
 * Exercises TBatchList, which owns its items and keeps two orders at once: the display order and,
 * for files sharing a folder and base name, a group with its leader first. Add takes ownership and
 * places the item in a group, while Remove hands it back and Delete frees it. After each change,
 * positions, groups and follower flags have to agree again, so most tests make a change and then
 * ask IndexOf, GroupOf and IsPairFollower. The later tests cover marking and deleting by pattern,
 * and the shared batch state that may point at a list.
 */
#include "items/batch_list.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "items/batch_state.h"
#include "app/regex.h"

namespace nmw {
namespace {

// Items built without touching the disk: the media kind comes from the reader factory by the
// extension, as it does for real items.
std::unique_ptr<TRenInfo> item(const std::string& path, bool isFile = true)
{
    return std::make_unique<TRenInfo>(path, isFile);
}

// Gives the names in group order, so comparing the result checks both who belongs to the group and
// who leads it.
std::vector<std::string> groupNames(const TBatchList& list, const TRenInfo& member)
{
    std::vector<std::string> names;
    for (const TRenInfo* m : list.GroupOf(member))
        names.push_back(m->Name + m->Extension);
    return names;
}

TEST(TBatchList_Add, OrdersGroupByLeaderRules)
{
    struct Case
    {
        std::string_view name;
        std::vector<std::string> added;
        std::vector<std::string> group;
        std::vector<bool> followers; // in group order
    };
    // A video goes ahead of an image and of a sidecar, and so does audio ahead of an image. Among
    // videos the first one stays in front, but a later image displaces an earlier one. With x.txt
    // in front the second file is grouped yet not flagged, because followers exist only behind a
    // media leader. The a.jpg and A.png row also shows that base names are matched in any case.
    const Case cases[] = {
        {"video leads, others follow",
         {"x.jpg", "x.mp4", "x.xmp"},
         {"x.mp4", "x.jpg", "x.xmp"},
         {false, true, true}},
        {"non-media leader has no followers",
         {"x.txt", "x.doc"},
         {"x.txt", "x.doc"},
         {false, false}},
        {"audio stays ahead of an image", {"x.wav", "x.jpg"}, {"x.wav", "x.jpg"}, {false, true}},
        {"latest image leads", {"a.jpg", "A.png"}, {"A.png", "a.jpg"}, {false, true}},
        {"first video stays leader", {"v.mov", "v.mp4"}, {"v.mov", "v.mp4"}, {false, true}},
        {"audio takes the lead from an image",
         {"s.jpg", "s.mp3"},
         {"s.mp3", "s.jpg"},
         {false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBatchList list;
        for (const std::string& name : c.added)
            list.Add(item("/pics/" + name));
        // Stops the case here if an item was not added, since the lines below index the list by
        // the number of names.
        ASSERT_EQ(list.Count(), c.added.size());
        EXPECT_EQ(groupNames(list, list[0]), c.group);
        const auto members = list.GroupOf(list[0]);
        for (std::size_t i = 0; i < members.size(); ++i)
            EXPECT_EQ(members[i]->IsPairFollower, c.followers[i]) << members[i]->Filename;
        // Display order is the order of adding.
        for (std::size_t i = 0; i < c.added.size(); ++i)
            EXPECT_EQ(list[i].Filename, "/pics/" + c.added[i]);
    }
}

// The folder is part of what makes a group. IMG_1.JPG and img_1.cr2 in /a pair up despite their
// case, while the same name in /b stands alone, which makes two groups.
TEST(TBatchList_Add, KeepsFoldersAndOtherDirectoriesApart)
{
    TBatchList list;
    list.Add(item("/a/IMG_1.JPG"));
    list.Add(item("/a/img_1.cr2"));
    list.Add(item("/b/IMG_1.JPG"));
    EXPECT_EQ(list.GroupOf(list[0]).size(), 2u);
    EXPECT_EQ(list.GroupOf(list[2]).size(), 1u);
    EXPECT_EQ(list.Groups().size(), 2u);
    EXPECT_EQ(list[0].OwnerList, &list);
}

TEST(TBatchList_Add, Throws_WhenTheSamePathIsAddedTwice)
{
    TBatchList list;
    TRenInfo& first = list.Add(item("/d/x.jpg"));
    list.Add(item("/d/x.xmp"));
    // Kept in a named pointer so the test can look at it afterwards. The move is only a cast; the
    // pointer stays filled because Add throws before it takes the item.
    auto again = item("/d/x.jpg");
    try {
        list.Add(std::move(again));
        FAIL() << "no exception";
    } catch (const EAlreadyInListException& e) {
        EXPECT_STREQ(e.what(), "File already in list");
        // Both point at the first item, because x.jpg is the file already listed and also leads
        // the group with x.xmp.
        EXPECT_EQ(e.Item, &first);
        EXPECT_EQ(e.Leader, &first);
    }
    // The caller still owns the refused item and the list is unchanged.
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(list.Count(), 2u);
    EXPECT_EQ(list.GroupOf(first).size(), 2u);
}

TEST(TBatchList_Add, AcceptsPathsThatDifferOnlyInCase_AsTwoFilesThatAreNoPair)
{
    // On Linux /d/A.JPG and /d/a.jpg are two files: neither may take the other's name. A third
    // spelling joins neither; a sidecar joins the one whose base name it spells.
    TBatchList list;
    // The first three spellings each start a group of their own. A.xmp fits the base name of both
    // A.JPG and A.jpG and joins A.JPG, the one added earlier, so four items form three groups.
    list.Add(item("/d/a.jpg"));
    EXPECT_NO_THROW(list.Add(item("/d/A.JPG")));
    list.Add(item("/d/A.jpG"));
    list.Add(item("/d/A.xmp"));
    EXPECT_EQ(list.Count(), 4u);
    EXPECT_EQ(list.Groups().size(), 3u);
    EXPECT_EQ(groupNames(list, list[0]), std::vector<std::string>{"a.jpg"});
    EXPECT_EQ(groupNames(list, list[1]), (std::vector<std::string>{"A.JPG", "A.xmp"}));
    EXPECT_EQ(groupNames(list, list[2]), std::vector<std::string>{"A.jpG"});
    // Leaving keeps the twins' groups apart and findable.
    list.Delete(list[1]);
    // With A.JPG gone, A.xmp has moved up to position 2. It stays alone in its group and does not
    // cross over to A.jpG.
    EXPECT_EQ(groupNames(list, list[2]), std::vector<std::string>{"A.xmp"});
    list.Delete(list[0]);
    EXPECT_EQ(list.Groups().size(), 2u);
    EXPECT_EQ(groupNames(list, list[0]), std::vector<std::string>{"A.jpG"});
}

TEST(TBatchList_Remove, PromotesTheNextMember_WhenTheLeaderLeaves)
{
    TBatchList list;
    list.Add(item("/p/x.jpg"));
    TRenInfo& video = list.Add(item("/p/x.mp4"));
    list.Add(item("/p/x.xmp"));
    // The video had moved to the front of the group, leaving the order x.mp4, x.jpg, x.xmp.
    // Without it x.jpg comes first and must lose its follower flag. The returned pointer keeps the
    // item alive, so the reference above is still valid for the checks.
    std::unique_ptr<TRenInfo> removed = list.Remove(video);
    ASSERT_EQ(removed.get(), &video);
    EXPECT_EQ(removed->OwnerList, nullptr);
    EXPECT_EQ(list.Count(), 2u);
    EXPECT_EQ(groupNames(list, list[0]), (std::vector<std::string>{"x.jpg", "x.xmp"}));
    EXPECT_FALSE(list[0].IsPairFollower);
    EXPECT_TRUE(list[1].IsPairFollower);
    // Positions follow the removal, so lookups stay exact.
    EXPECT_EQ(list.IndexOf(list[1]), 1);
    EXPECT_EQ(list.IndexOf(*removed), -1);
    // An item that is no longer in the list gives null and changes nothing.
    EXPECT_EQ(list.Remove(*removed), nullptr);
}

// A group is found by a member's own path; when the member it was first found by goes (freed, its
// path with it), the group is still found, by any case of the name.
TEST(TBatchList_Remove, KeepsTheGroupFindable_WhenItsFirstMemberIsFreed)
{
    TBatchList list;
    list.Add(item("/p/IMG_0001.JPG"));
    list.Add(item("/p/img_0001.xmp"));
    // Frees IMG_0001.JPG, by whose path the group was first found. A lookup still relying on that
    // text would now read freed memory, so the group has to be found through the remaining member.
    list.Delete(std::size_t{0});
    // Overwrites what the freed item's memory held.
    for (int i = 0; i < 50; ++i)
        list.Add(item("/q/other" + std::to_string(i) + ".txt"));
    TRenInfo& image = list.Add(item("/p/Img_0001.jpg"));
    EXPECT_EQ(groupNames(list, image), (std::vector<std::string>{"Img_0001.jpg", "img_0001.xmp"}));
    // Fifty groups from /q and the one shared by the image and its sidecar.
    EXPECT_EQ(list.Groups().size(), 51u);
    list.Delete(image);
    // Position 0 holds img_0001.xmp, the last member once the image is gone, so its group
    // disappears as well.
    list.Delete(std::size_t{0});
    EXPECT_EQ(list.Groups().size(), 50u);
}

TEST(TBatchList_Remove, ClearsFollowerFlags_WhenTheNewLeaderIsNoMediaFile)
{
    TBatchList list;
    TRenInfo& audio = list.Add(item("/p/s.wav"));
    list.Add(item("/p/s.txt"));
    list.Add(item("/p/s.doc"));
    EXPECT_TRUE(list[2].IsPairFollower);
    // The lead passes to s.txt, which is no media file. The flag must be cleared on s.doc too, not
    // just on the new leader.
    list.Delete(audio);
    EXPECT_FALSE(list[0].IsPairFollower);
    EXPECT_FALSE(list[1].IsPairFollower);
}

TEST(TBatchList_Remove, DropsTheGroup_WhenItsLastMemberLeaves)
{
    TBatchList list;
    list.Add(item("/p/only.jpg"));
    list.Delete(std::size_t{0});
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_TRUE(list.Groups().empty());
    // The path may be added again, so nothing of the removed item is left to count as a duplicate.
    EXPECT_NO_THROW(list.Add(item("/p/only.jpg")));
}

TEST(TBatchList_DeleteIf, RemovesInOnePass_AndKeepsGroupsAndPositions)
{
    TBatchList list;
    for (int i = 0; i < 10; ++i)
        list.Add(item("/f/" + std::to_string(i) + ".jpg"));
    list.Add(item("/f/3.xmp"));
    for (std::size_t i = 0; i < list.Count(); ++i)
        list[i].Checked = i % 2 == 1;
    // Odd positions are checked: 1, 3, 5, 7 and 9. The sidecar at position 10 stays unchecked, so
    // it survives with five images and ends up at position 5.
    EXPECT_EQ(list.CheckedCount(), 5u);
    EXPECT_EQ(list.DeleteIf([](const TRenInfo& r) { return r.Checked; }), 5u);
    ASSERT_EQ(list.Count(), 6u);
    // Every survivor after the first removed item has moved, so its stored position must have been
    // renewed.
    for (std::size_t i = 0; i < list.Count(); ++i)
        EXPECT_EQ(list.IndexOf(list[i]), static_cast<std::ptrdiff_t>(i));
    // 3.jpg left, so 3.xmp (kept) leads its group alone.
    const TRenInfo& xmp = list[5];
    EXPECT_EQ(xmp.Extension, ".xmp");
    EXPECT_EQ(list.GroupOf(xmp).size(), 1u);
    EXPECT_FALSE(xmp.IsPairFollower);
}

TEST(TBatchList_DeleteIf, LeavesTheListWhole_WhenThePredicateThrows)
{
    TBatchList list;
    for (int i = 0; i < 4; ++i)
        list.Add(item("/f/" + std::to_string(i) + ".jpg"));
    // Deletes 0.jpg, keeps 1.jpg (moved down), then fails on 2.jpg.
    const auto pred = [](const TRenInfo& r) {
        if (r.Name == "2")
            throw std::runtime_error("predicate failed");
        return r.Name == "0";
    };
    EXPECT_THROW(list.DeleteIf(pred), std::runtime_error);
    // The predicate had already chosen 0.jpg when it failed, yet that item is still there. A
    // failed call must leave all four items, their order and their groups as before.
    ASSERT_EQ(list.Count(), 4u);
    for (std::size_t i = 0; i < list.Count(); ++i) {
        EXPECT_EQ(list[i].Name, std::to_string(i));
        EXPECT_EQ(list.IndexOf(list[i]), static_cast<std::ptrdiff_t>(i));
        EXPECT_EQ(list.GroupOf(list[i]).size(), 1u);
    }
}

TEST(TBatchList_Exchange, IgnoresInvalidOrEqualPositions)
{
    TBatchList list;
    list.Add(item("/e/a.txt"));
    list.Add(item("/e/b.txt"));
    // None of these three calls may change anything: equal positions, a negative one, and 3 in a
    // list of two. A single invalid position cancels the whole exchange, even if the other is
    // valid.
    list.Exchange(0, 0);
    list.Exchange(-1, 1);
    list.Exchange(0, 3);
    EXPECT_EQ(list[0].Name, "a");
    list.Exchange(0, 1);
    EXPECT_EQ(list[0].Name, "b");
    // The swapped items must also know their new positions.
    EXPECT_EQ(list.IndexOf(list[1]), 1);
}

TEST(TBatchList_Sort, ReordersStably)
{
    TBatchList list;
    for (const char* name : {"c.txt", "a.txt", "b.jpg", "a.jpg"})
        list.Add(item(std::string("/s/") + name));
    // Only names are compared, so a.txt and a.jpg count as equal. They have to keep the order in
    // which they were added, with a.txt first.
    list.Sort([](const TRenInfo& a, const TRenInfo& b) { return a.Name < b.Name; });
    std::vector<std::string> order;
    for (std::size_t i = 0; i < list.Count(); ++i)
        order.push_back(list[i].Name + list[i].Extension);
    EXPECT_EQ(order, (std::vector<std::string>{"a.txt", "a.jpg", "b.jpg", "c.txt"}));
    EXPECT_EQ(list.IndexOf(list[3]), 3);
}

TEST(TBatchList_MarkByPattern, SetsCheckMarksByMaskOrExpression)
{
    struct Case
    {
        std::string_view name;
        // A selected item is checked, or unchecked when unmark is set; the rest keep their mark.
        // Invert selects the items that do not match. For example, "jpg" with invert checks
        // notes.txt and README.
        bool unmark, invert, isRegex;
        std::string_view pattern;
        // Both lists follow the order in which the items are added. For "[n-p]*.[!d]*", photo.JPG
        // and notes.txt fit, README fails on its first letter, and jpg_list.doc starts with j,
        // outside n to p.
        std::vector<bool> before, after;
    };
    // Items: photo.JPG, notes.txt, README, jpg_list.doc
    const Case cases[] = {
        {"mark: substring in any case",
         false,
         false,
         false,
         "jpg",
         {false, false, false, false},
         {true, false, false, true}},
        {"mark leaves checked items alone",
         false,
         false,
         false,
         "jpg",
         {true, true, true, false},
         {true, true, true, true}},
        {"mask *.* matches a name without dot",
         false,
         false,
         false,
         "*.*",
         {false, false, false, false},
         {true, true, true, true}},
        {"mask *. selects names without extension",
         false,
         false,
         false,
         "*.",
         {false, false, false, false},
         {false, false, true, false}},
        {"character set and negated set",
         false,
         false,
         false,
         "[n-p]*.[!d]*",
         {false, false, false, false},
         {true, true, false, false}},
        {"question mark is one character",
         false,
         false,
         false,
         "?otes.txt",
         {false, false, false, false},
         {false, true, false, false}},
        {"unmark unchecks matching, keeps others",
         true,
         false,
         false,
         "*.txt",
         {true, true, false, true},
         {true, false, false, true}},
        {"invert marks items not matching",
         false,
         true,
         false,
         "jpg",
         {false, false, false, false},
         {false, true, true, false}},
        {"regex is case-sensitive",
         false,
         false,
         true,
         "JPG$",
         {false, false, false, false},
         {true, false, false, false}},
        {"regex may switch case off",
         false,
         false,
         true,
         "(?i)^jpg",
         {false, false, false, false},
         {false, false, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBatchList list;
        for (const char* name : {"photo.JPG", "notes.txt", "README", "jpg_list.doc"})
            list.Add(item(std::string("/m/") + name));
        for (std::size_t i = 0; i < list.Count(); ++i)
            list[i].Checked = c.before[i];
        list.MarkByPattern(c.unmark, c.invert, c.pattern, c.isRegex);
        for (std::size_t i = 0; i < list.Count(); ++i)
            EXPECT_EQ(list[i].Checked, c.after[i]) << list[i].Filename;
    }
}

TEST(TBatchList_MarkByPattern, Throws_BeforeAnyChange_WhenTheExpressionIsBad)
{
    TBatchList list;
    list.Add(item("/m/a.txt"));
    // Starts unchecked so that a mark set before the expression was rejected would show.
    list[0].Checked = false;
    EXPECT_THROW(list.MarkByPattern(false, false, "(", true), TRegexError);
    EXPECT_FALSE(list[0].Checked);
}

TEST(TBatchList_DeleteByPattern, RemovesMatchingNames)
{
    struct Case
    {
        std::string_view pattern;
        bool isRegex;
        // The names expected to remain, in display order.
        std::vector<std::string> left;
    };
    const Case cases[] = {
        // A bare word matches anywhere in the name, in any case.
        {"photo", false, {"/m/README", "/m/notes.txt"}},
        // "*.*" takes names without an extension too.
        {"*.*", false, {}},
        // A mask with "*" must match the whole name.
        {"a*", false, {"/m/Holiday Photo.JPG", "/m/README", "/m/notes.txt"}},
        {"^READ", true, {"/m/Holiday Photo.JPG", "/m/aphoto.png", "/m/notes.txt"}},
        // A bad expression removes nothing.
        {"(", true, {"/m/Holiday Photo.JPG", "/m/README", "/m/aphoto.png", "/m/notes.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern));
        TBatchList list;
        for (const char* path : {"/m/Holiday Photo.JPG", "/m/README", "/m/aphoto.png", "/m/notes.txt"})
            list.Add(item(path));
        try {
            // The unclosed "(" throws here. The exception is swallowed so that the comparison
            // below can show that all four items are still there.
            list.DeleteByPattern(c.pattern, c.isRegex);
        } catch (const TRegexError&) {
        }
        std::vector<std::string> left;
        for (std::size_t i = 0; i < list.Count(); ++i)
            left.push_back(list[i].Filename);
        EXPECT_EQ(left, c.left);
    }
}

TEST(TBatchList_Destroy, ClearsThePublishedBatchList)
{
    auto list = std::make_unique<TBatchList>();
    // The shared state holds a plain pointer that does not own the list. Destroying the list has
    // to clear it, or later readers would follow a pointer to freed memory. With no list
    // published, the count of checked items is 0 even when five positions are asked for.
    BatchState().Publish(list.get(), 0, 0);
    list.reset();
    EXPECT_EQ(BatchState().BatchItemList, nullptr);
    EXPECT_EQ(CountCheckedItemsBefore(5), 0);
}

} // namespace
} // namespace nmw
