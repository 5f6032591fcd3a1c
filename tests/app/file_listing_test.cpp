#include "app/file_listing.h"

#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/regex.h"
#include "file_system_fixtures.h"
#include "support/temp_dir.h"

namespace nmw {
namespace {

namespace fs = std::filesystem;
using test::TTempDir;

// img10.jpg, img9.jpg, readme, x1.jpg, y1.png, doc.lnk, sub/a.jpg, plus what no listing may show
// or walk into: hidden entries, a FIFO, a dangling link and links back up the tree.
class FileListing : public testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* name : {"img10.jpg", "img9.jpg", "readme", "x1.jpg", "y1.png", "doc.lnk",
                                 "sub/a.jpg", ".hidden.jpg", ".hiddendir/h.jpg"})
            dir.write(std::string("root/") + name, "x");
        ASSERT_EQ(mkfifo(dir.file("root/pipe.jpg").c_str(), 0600), 0);
        fs::create_symlink(dir.file("root/gone.jpg"), dir.file("root/dangling.jpg"));
        fs::create_directory_symlink(dir.file("root"), dir.file("root/sub/up"));
        fs::create_directory_symlink("..", dir.file("root/sub/parent"));
        // A link to a folder elsewhere counts as a folder and is searched.
        dir.write("elsewhere/e.jpg", "x");
        fs::create_directory_symlink(dir.file("elsewhere"), dir.file("root/sub/ext"));
    }

    std::vector<std::string> find(const std::vector<std::string>& masks, bool subfolders,
                                  const std::string& regex = "", bool notMatching = false)
    {
        std::vector<std::string> results;
        FindFiles(root(), subfolders, results, masks, regex, notMatching);
        return results;
    }

    std::string root() const { return dir.file("root"); }
    std::string in(const std::string& name) const { return root() + "/" + name; }

    TTempDir dir;
};

TEST_F(FileListing, FindFiles_SortsNaturally_AndEndsOnLinkLoops)
{
    // Both links under sub lead back to root, which the walk is already in: it stops there.
    const std::vector<std::string> expected = {in("img9.jpg"), in("img10.jpg"), in("x1.jpg"),
                                               in("sub/a.jpg"), in("sub/ext/e.jpg")};
    EXPECT_EQ(find({"*.jpg"}, true), expected);
    EXPECT_EQ(find({"*.JPG"}, false),
              (std::vector<std::string>{in("img9.jpg"), in("img10.jpg"), in("x1.jpg")}));
}

TEST_F(FileListing, FindFiles_MasksWithoutExtension_AndAppendsToResults)
{
    EXPECT_EQ(find({"*."}, false), (std::vector<std::string>{in("readme")}));
    EXPECT_EQ(find({"*.*"}, false),
              (std::vector<std::string>{in("img9.jpg"), in("img10.jpg"), in("readme"), in("x1.jpg"),
                                        in("y1.png")}));
    std::vector<std::string> results{"kept"};
    FindFilesWithMask(root() + "/", false, results, "img?.jpg", "", false);
    EXPECT_EQ(results, (std::vector<std::string>{"kept", in("img9.jpg")}));
}

// Masks every name matches are taken without matching each name; what they find is what the
// matcher finds ("?*" asks it of every name), the regular expression deciding as before.
TEST_F(FileListing, FindFiles_MasksOfEveryNameFindWhatTheMatcherFinds)
{
    dir.write("root/caf\xe9", "x");
    dir.write("root/.hidden", "x");
    for (const std::string mask : {"*", "**", "*.*"}) {
        SCOPED_TRACE(mask);
        EXPECT_EQ(find({mask}, true), find({"?*"}, true));
        EXPECT_EQ(find({"*.png", mask}, false, "1"), find({"?*"}, false, "1"));
        EXPECT_EQ(find({mask}, false, "^img", true), find({"?*"}, false, "^img", true));
    }
    EXPECT_EQ(find({"*"}, false).size(), 6u); // the hidden name is left out by every mask
}

TEST_F(FileListing, FindFiles_FiltersByRegularExpression_AfterTheFirstMatchingMask)
{
    EXPECT_EQ(find({"*.jpg", "*.png"}, false, "^x", true),
              (std::vector<std::string>{in("img9.jpg"), in("img10.jpg"), in("y1.png")}));
    EXPECT_EQ(find({"*.jpg", "*.png"}, false, "^x", false),
              (std::vector<std::string>{in("x1.jpg")}));
    // The first mask that fits decides: x1.jpg fails the expression under "*.jpg" and is not
    // tried against "x*" again.
    EXPECT_EQ(find({"*.jpg", "x*"}, false, "png$", false), (std::vector<std::string>{}));
    // A bad expression is reported once a file fits a mask, not before.
    EXPECT_EQ(find({"*.none"}, false, "(", false), (std::vector<std::string>{}));
    EXPECT_THROW(find({"*.jpg"}, false, "(", false), TRegexError);
}

TEST_F(FileListing, Listings_LeaveOutHiddenAndSystemEntries)
{
    int files = -1;
    int folders = -1;
    CountFolderContents(root(), files, folders);
    EXPECT_EQ(files, 6); // img10, img9, readme, x1, y1, doc.lnk
    EXPECT_EQ(folders, 1);
    CountFolderContents(dir.file("missing"), files, folders);
    EXPECT_EQ(files, 0);
    EXPECT_EQ(folders, 0);

    std::vector<std::string> names;
    ListSubfolderNames(root(), names);
    EXPECT_EQ(names, (std::vector<std::string>{"sub"}));

    EXPECT_EQ(FirstFileInFolder(root()), in("img9.jpg"));
    dir.write("only/.hidden", "x");
    fs::create_directory(dir.file("only/folder"));
    EXPECT_EQ(FirstFileInFolder(dir.file("only")), "");
    EXPECT_EQ(FirstFileInFolder(dir.file("missing")), "");
}

TEST(FileListing_ListSubfolders, IsDepthFirst_AndEndsOnLinkLoops)
{
    TTempDir dir;
    fs::create_directories(dir.file("A/B/C"));
    fs::create_directories(dir.file("A/D"));
    fs::create_directories(dir.file("A/.E"));
    fs::create_directory_symlink(dir.file("A"), dir.file("A/D/loop"));
    std::vector<std::string> list;
    ListSubfolders(dir.file("A"), list, true);
    EXPECT_EQ(list, (std::vector<std::string>{dir.file("A/B"), dir.file("A/B/C"), dir.file("A/D"),
                                              dir.file("A/D/loop")}));
    list.clear();
    ListSubfolders(dir.file("A/"), list, false);
    EXPECT_EQ(list, (std::vector<std::string>{dir.file("A/B"), dir.file("A/D")}));
}

TEST(FileListing_MatchesMask, Table)
{
    struct Case
    {
        const char* name;
        const char* mask;
        bool matches;
    };
    const Case cases[] = {
        {"Photo.JPG", "*.jpg", true},
        {"photo.jpeg", "*.jpg", false},
        {"a.jpg", "?.jpg", true},
        {"ä.jpg", "?.jpg", true}, // one character, two bytes
        {"ab.jpg", "?.jpg", false},
        {"Ärger.txt", "ä*", true},
        {"b1", "[abc]?", true},
        {"d1", "[abc]?", false},
        {"d1", "[!abc]?", true},
        {"m", "[a-z]", true},
        {"M", "[a-z]", true},
        {"5", "[a-z]", false},
        {"ö", "[ä-ü]", true},
        {"[x", "[x", true}, // an unclosed set is an ordinary "["
        {"]", "[]]", true},
        {"", "*", true},
        {"", "?", false},
        {"abc", "a*b*c*", true},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*a*c", false},
        {"raw\xff.txt", "raw?.txt", true}, // a stray byte is one character
        {"a\\b", "a\\b", true},            // no escape character
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchesMask(c.name, c.mask), c.matches) << c.name << " ~ " << c.mask;
}

TEST(FileListing_Names, ShortcutsAndHiddenFiles)
{
    EXPECT_TRUE(IsShortcutFile("Report.LNK"));
    EXPECT_TRUE(IsShortcutFile("a.lnk"));
    EXPECT_FALSE(IsShortcutFile("a.lnk.txt"));
    EXPECT_FALSE(IsShortcutFile("lnk"));

    TTempDir dir;
    EXPECT_TRUE(IsHiddenFile(dir.write(".secret", "x")));
    EXPECT_TRUE(IsHiddenFile(dir.file("missing")));
    EXPECT_FALSE(IsHiddenFile(dir.write("plain", "x")));
    fs::create_directory(dir.file(".folder"));
    EXPECT_TRUE(IsHiddenFile(dir.file(".folder/")));
    EXPECT_FALSE(IsHiddenFile(dir.path().string() + "/"));
}

TEST(FileListing_CachedItemCounts, KeepsCountsUntilClearItemCounts)
{
    TTempDir dir;
    dir.write("a", "x");
    fs::create_directory(dir.file("sub"));
    const std::string folder = dir.path().string();
    ClearItemCounts();
    EXPECT_EQ(CachedItemCounts(folder).FileCount, 1);
    EXPECT_EQ(CachedItemCounts(folder).FolderCount, 1);
    dir.write("b", "x");
    EXPECT_EQ(CachedItemCounts(folder).FileCount, 1);
    ClearItemCounts();
    EXPECT_EQ(CachedItemCounts(folder).FileCount, 2);
}

// Folder links that form a diamond (each level links twice to the next) reach the bottom folder
// by 2^levels paths; a listing visits every folder once.
TEST(FileListing_Walks, VisitEachFolderOnce_InADiamondOfLinks)
{
    TTempDir dir;
    constexpr int kLevels = 12;
    test::makeLinkDiamond(dir.path(), kLevels);
    std::vector<std::string> results;
    FindFiles(dir.file("l0"), true, results, {"*"}, "", false);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(fs::path(results[0]).filename(), "leaf.txt");
    // Every link is listed, but each folder is walked into once.
    std::vector<std::string> folders;
    ListSubfolders(dir.file("l0"), folders, true);
    EXPECT_EQ(folders.size(), 2u * kLevels);
}

// A tree deeper than PATH_MAX, built and removed through folder descriptors.
class TDeepTree
{
public:
    TDeepTree(const std::string& root, int levels) : root_(root)
    {
        ::mkdir(root.c_str(), 0700);
        int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
        for (int i = 0; i < levels && fd >= 0; ++i) {
            const std::string name = std::to_string(i) + std::string(240, 'd');
            ::mkdirat(fd, name.c_str(), 0700);
            const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
            ::close(fd);
            fd = next;
            path_ += "/" + name;
        }
        if (fd >= 0) {
            const int file = ::openat(fd, "deep.txt", O_WRONLY | O_CREAT, 0600);
            if (file >= 0)
                ::close(file);
            ::close(fd);
        }
    }
    ~TDeepTree() { removeAt(AT_FDCWD, root_.c_str()); }
    TDeepTree(const TDeepTree&) = delete;
    TDeepTree& operator=(const TDeepTree&) = delete;
    // The bottom folder's path below the root.
    const std::string& below() const { return path_; }

private:
    static void removeAt(int parent, const char* name)
    {
        const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        if (fd < 0) {
            ::unlinkat(parent, name, 0);
            return;
        }
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator("/proc/self/fd/" + std::to_string(fd)))
            names.push_back(entry.path().filename().string());
        for (const std::string& child : names)
            removeAt(fd, child.c_str());
        ::close(fd);
        ::unlinkat(parent, name, AT_REMOVEDIR);
    }

    std::string root_;
    std::string path_;
};

TEST(FileListing_Walks, FindFilesBelowPathMax)
{
    TTempDir dir;
    const TDeepTree tree(dir.file("deep"), 20);
    ASSERT_GT(tree.below().size(), static_cast<std::size_t>(PATH_MAX));
    std::vector<std::string> results;
    FindFiles(dir.file("deep"), true, results, {"*.txt"}, "", false);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], dir.file("deep") + tree.below() + "/deep.txt");
    std::vector<std::string> folders;
    ListSubfolders(dir.file("deep"), folders, true);
    EXPECT_EQ(folders.size(), 20u);
}

} // namespace
} // namespace nmw
