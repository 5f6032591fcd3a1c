// Random real batches over random trees: whatever the methods, the collision rule and the mode
// do, no file may be lost, overwritten or left somewhere its status does not tell, and the undo
// file must bring the tree back.
//
// The run is seeded and short by default, so it is the same on every machine. For a long hunt:
//   NMW_PROPERTY_ITERATIONS=20000 NMW_PROPERTY_SEED=7 ./nmw_batch_tests --gtest_filter='BatchProperty*'
// A failure prints the seed and iteration, and NMW_PROPERTY_FIRST=<iteration> starts there;
// NMW_PROPERTY_DUMP=1 prints every batch with its preview and run statuses.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/config.h"
#include "app/file_system_fixtures.h"
#include "app/text_utils.h"
#include "app/utf8_text.h"
#include "items/batch_list.h"
#include "methods/batch_method.h"
#include "batch/run/batch_runner.h"
#include "batch/run/name_collision.h"
#include "batch/undo/undo_list.h"
#include "batch/undo/undo_record.h"
#include "batch/undo_jobs/undo_revert.h"
#include "items/target_path.h"
#include "methods/add.h"
#include "methods/new_case.h"
#include "methods/new_name.h"
#include "methods/output_folder.h"
#include "methods/renumber.h"
#include "methods/replace.h"
#include "methods/swap.h"
#include "support/temp_dir.h"
#include "support/tree_snapshot.h"

namespace nmw {
namespace {

namespace fs = std::filesystem;

using test::snapshot;
using test::TSnapshot;

// Collects the contents of the tree without their paths, so that a rename or a move leaves the
// result unchanged while a lost or overwritten file shows. Folders are left out. It is a multiset
// because a hard link gives the same content under two names, and losing one of them must still
// count.
std::multiset<std::string> contents(const TSnapshot& tree)
{
    std::multiset<std::string> result;
    for (const auto& [path, content] : tree)
        if (content != "/")
            result.insert(content);
    return result;
}

// Uses lstat, so a dangling link counts as an entry of its own instead of as missing. A failed
// look of whatever kind gives nullopt.
std::optional<struct stat> entryAt(const std::string& path)
{
    struct stat st = {};
    if (::lstat(path.c_str(), &st) != 0)
        return std::nullopt;
    return st;
}

// Whether the run renamed, moved or copied the item.
bool wasApplied(const TRenInfo& item)
{
    // An ignored duplicate is ruled out by its own code because such an item keeps its old name.
    // An item whose new path equals its old one is not applied either, whatever its status.
    return item.Checked && IsSuccessCode(item.ErrorCode) &&
           item.ErrorCode != kErrIgnoredDuplicate && NormalNewFullName(item) != item.Filename;
}

// An unset or empty variable gives the fallback. Text that does not start with a number gives 0,
// as atoi does.
int envInt(const char* name, int fallback)
{
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::atoi(text) : fallback;
}

// Names that meet each other: the same letters in another case, multi-byte letters, numbers for
// Renumber, separators for Swap.
const std::vector<std::string> kFileNames = {
    "a.txt", "A.txt", "b.txt",  "B.TXT",       "img_001.jpg", "img_002.jpg", "x_1.jpg", "1_x.jpg",
    "\xc3\xa4.txt",   "\xc3\x84.txt",         "\xe6\x97\xa5\xe6\x9c\xac.jpg",           "a",
    "A",     "b",      "x 1",   "img_1.txt",   "x.jpg",       "X.JPG",
    // Not UTF-8: a Latin-1 name and a stray byte, as old archives and other systems leave them.
    "caf\xe9.txt", "\xff.jpg",
    // Pairs: the video leads.
    "clip.mp4", "clip.srt", "clip.jpg",
};
// Besides the pairs that differ in case alone, "d" is the beginning of "d1", so a path prefix
// compared without its slash would take one folder for the other. "out", "sub", "d1" and the first
// accented name are also used as output folders in runOne.
const std::vector<std::string> kFolderNames = {"d1", "D1", "\xc3\xa9", "\xc3\x89", "sub", "out",
                                               "d", "r\xe9s"};

// The source of all draws but the shuffle of the items. The draws come from one sequence, so
// adding, removing or reordering a call changes everything drawn after it, and a seed and
// iteration noted earlier then stand for another case.
class TGenerator
{
public:
    explicit TGenerator(std::uint64_t seed) : random_(seed) {}

    // The upper end is included: upTo(3) gives 0, 1, 2 or 3. A negative n is not allowed.
    int upTo(int n) { return std::uniform_int_distribution<int>(0, n)(random_); }
    // upTo(99) has 100 outcomes, so chance(30) is true for the 30 values 0 to 29.
    bool chance(int percent) { return upTo(99) < percent; }
    // The list must not be empty, since that would ask for upTo(-1). The result refers into the
    // list: with a temporary list it has to be copied within the same expression, as the callers
    // here do.
    template <typename T> const T& pick(const std::vector<T>& from)
    {
        return from[static_cast<std::size_t>(upTo(static_cast<int>(from.size()) - 1))];
    }

private:
    std::mt19937_64 random_;
};

// Owns the methods and the rule of one iteration. The runners get plain pointers to them and to
// the output folder, so the case has to outlive both the preview and the run.
struct TCase
{
    std::ostringstream log;
    std::vector<std::unique_ptr<TBatchMethod>> methods;
    std::unique_ptr<TNameCollisionRule> rule;
    TBatchMethodOutputFolder outputFolder;
    TBatchMode mode = TBatchMode::rename;
    bool filesMode = true;
};

class BatchPropertyTest : public testing::Test
{
protected:
    test::TTempDir dir;
    test::TPrivateTrash trash{dir.path()};
    // Copied while the fixture is built, before runOne changes the pair setting in the global
    // configuration.
    TConfigSettings savedConfig = Config();

    // Config() is shared by the whole process, so without this the last iteration's pair setting
    // would reach the tests that run afterwards. The cast assigns the settings part alone.
    ~BatchPropertyTest() override { static_cast<TConfigSettings&>(Config()) = savedConfig; }

    // Folders (some nested), files with distinct contents, dangling links, all with names that
    // meet each other. Returns the folders, relative.
    static std::vector<std::string> makeTree(TGenerator& g, const fs::path& root, int& serial)
    {
        fs::create_directories(root);
        // The empty string stands for the root. It keeps the list from being empty for pick, and a
        // list of size 1 tells runOne that no folder was made.
        std::vector<std::string> folders = {""};
        for (int n = g.upTo(4); n > 0; --n) {
            const std::string parent = g.pick(folders);
            // Under the root the name stands alone, without a slash before it: "/sub" would be an
            // absolute path, and root / folder would then drop the root. Below "d1" it becomes
            // "d1/sub".
            const std::string folder = (parent.empty() ? "" : parent + "/") + g.pick(kFolderNames);
            std::error_code ec;
            // A name already taken makes create_directory return false, so a folder is listed once
            // and the tree may get fewer folders than were drawn.
            if (fs::create_directory(root / folder, ec))
                folders.push_back(folder);
        }
        // Tries 2 to 10 files. A name drawn twice in one folder is skipped, so the first file
        // keeps its content and fewer may be made.
        for (int n = 2 + g.upTo(8); n > 0; --n) {
            const std::string folder = g.pick(folders);
            const fs::path path = root / folder / g.pick(kFileNames);
            if (!fs::exists(fs::symlink_status(path)))
                test::writeFile(path, "content " + std::to_string(++serial));
        }
        // The links count on with the files' serial, for example "content 4" and then "missing-5",
        // so each text is made once and a missing one points to its entry.
        for (int n = g.upTo(2); n > 0; --n) {
            const fs::path path = root / g.pick(folders) / g.pick(kFileNames);
            // symlink_status looks at the link itself. A plain exists(path) would call a dangling
            // link absent, and creating another entry there would throw.
            if (!fs::exists(fs::symlink_status(path)))
                fs::create_symlink("missing-" + std::to_string(++serial), path);
        }
        // A second name of a file (a hard link), and at the top a dangling link and a link to a
        // folder, which output folders may lead through.
        if (g.chance(30)) {
            // Both paths are drawn blindly and the link is made only if the first is a regular
            // file and the second is free, so it happens in fewer than 30 of 100 trees. Drawing
            // the same path twice fails the second condition.
            const fs::path file = root / g.pick(folders) / g.pick(kFileNames);
            const fs::path link = root / g.pick(folders) / g.pick(kFileNames);
            if (fs::is_regular_file(fs::symlink_status(file)) &&
                !fs::exists(fs::symlink_status(link)))
                fs::create_hard_link(file, link);
        }
        // These two names are in neither name list, so they cannot be taken already.
        fs::create_symlink("nowhere", root / "dangling");
        // The target is relative to the folder that holds the link, which is the root: "d1/sub"
        // works as it is, while the root itself has to be written as ".".
        const std::string linked = g.pick(folders);
        fs::create_symlink(linked.empty() ? "." : linked, root / "to-folder");
        return folders;
    }

    // Draws one of six methods with equal odds and writes its settings to the log as it goes, so a
    // failure message shows the batch without a debugger.
    static std::unique_ptr<TBatchMethod> randomMethod(TGenerator& g, std::ostream& log)
    {
        const TApplyTo applyTo = g.chance(80) ? TApplyTo::name : TApplyTo::nameandextension;
        switch (g.upTo(5)) {
        case 0: {
            auto m = std::make_unique<TBatchMethodNewName>();
            // Masks without a counter, such as "x" or "a", aim several items at one name and so
            // bring the collision rule into play. Those with a counter mostly spread them. ".."
            // and "x." try names that need checking or trimming.
            m->Mask = g.pick(std::vector<std::string>{
                "<Name>", "x", "<Name>_<Inc Nr>", "<Inc Nr>", "img_<Inc Nr:3>", "A", "a",
                "\xc3\xa4", "\xc3\x84", "\xe6\x97\xa5\xe6\x9c\xac", "b", "B", "x 1", "..", "x.",
                "d1", "sub", std::string(125, '\xd0') + "<Inc Nr>", std::string(250, 'n')});
            // The long ones: a two-byte letter repeated, and a name the appended number pushes
            // beyond 255 bytes.
            if (m->Mask.starts_with('\xd0')) {
                // The 125 single bytes only mark the choice; the real mask is built here. 125
                // letters of two bytes are 250 bytes, so a one-digit number and ".jpg" make
                // exactly 255, and a two-digit number makes 256.
                m->Mask = "";
                for (int i = 0; i < 125; ++i)
                    m->Mask += "\xd0\x96";
                m->Mask += "<Inc Nr>";
            }
            if (applyTo == TApplyTo::nameandextension && g.chance(50))
                m->Mask += ".txt";
            m->ApplyTo = applyTo;
            log << "newname '" << m->Mask << "'";
            return m;
        }
        case 1: {
            auto m = std::make_unique<TBatchMethodReplace>();
            // One letter turned into another can land on a neighbour: "a" to "b" sends a.txt to
            // b.txt. With the empty replacement, the file "a" can lose its whole name.
            m->ReplaceText = g.pick(std::vector<std::string>{"a", "A", "img", "_", "\xc3\xa4",
                                                             "1", "x", "."});
            m->ReplaceWith = g.pick(std::vector<std::string>{"b", "A", "", "x", "\xc3\x84", "2",
                                                             "_"});
            m->CaseSensitive = g.chance(50);
            m->ApplyTo = applyTo;
            log << "replace '" << m->ReplaceText << "' '" << m->ReplaceWith << "'";
            return m;
        }
        case 2: {
            auto m = std::make_unique<TBatchMethodAdd>();
            m->Position = g.chance(70) ? "1" : "2";
            m->AddText = g.pick(std::vector<std::string>{"x_", "\xc3\x84", "_", "<Inc Nr>"});
            m->Backwards = g.chance(30);
            m->ApplyTo = applyTo;
            log << "add '" << m->AddText << "' at " << m->Position << (m->Backwards ? " back" : "");
            return m;
        }
        case 3: {
            auto m = std::make_unique<TBatchMethodRenumber>();
            m->NumberPosition = 1;
            m->Change = g.chance(60) ? TNumberChange::absolute : TNumberChange::relative;
            m->NewNumber = g.upTo(3);
            m->Skip = g.upTo(2);
            // Gives -1, 0 or 1, so that numbers can go down, stay or go up and run into their
            // neighbours, such as img_002.jpg and img_001.jpg.
            m->NumberDifference = g.upTo(2) - 1;
            log << "renumber " << static_cast<int>(m->Change) << " " << m->NewNumber << "/"
                << m->Skip << "/" << m->NumberDifference;
            return m;
        }
        case 4: {
            auto m = std::make_unique<TBatchMethodSwap>();
            // "_" occurs in x_1.jpg and 1_x.jpg, which swapping turns into each other's names; the
            // space occurs in "x 1".
            m->Separator = g.chance(70) ? "_" : " ";
            m->Occurrence = 1;
            m->ApplyTo = applyTo;
            log << "swap '" << m->Separator << "'";
            return m;
        }
        default: {
            auto m = std::make_unique<TBatchMethodNewCase>();
            // Casts 0 to 3 straight to the enum, so these values have to stay valid case types.
            m->NewCaseType = static_cast<TNewCaseType>(g.upTo(3));
            m->ApplyTo = applyTo;
            log << "newcase " << static_cast<int>(m->NewCaseType);
            return m;
        }
        }
    }

    void runOne(std::uint64_t seed, int iteration);
};

// Builds a tree and a batch, previews it, runs it, checks every item and then undoes it. Each
// stage is compared with the snapshot taken before the preview. A failed ASSERT leaves only this
// function, so the calling test has to look for failures itself.
void BatchPropertyTest::runOne(std::uint64_t seed, int iteration)
{
    // Each iteration has a generator of its own, so it can be replayed without those before it.
    // Seed 1, iteration 7 starts from 1000010, and two neighbouring seeds share no start value
    // until an iteration number reaches 1000003.
    TGenerator g(seed * 1000003u + static_cast<std::uint64_t>(iteration));
    const fs::path base = dir.path() / std::to_string(iteration);
    const fs::path root = base / "work";
    // A sibling of the work folder, there to show a batch that reaches beyond its tree, for
    // example through a name of "..".
    const fs::path outside = base / "outside";
    // Kept out of the work folder, or the undo files would turn up in its snapshots and no
    // comparison would hold.
    const std::string undoFolder = (base / "undo").string();
    test::writeFile(outside / "keep", "outside");
    int serial = 0;
    const std::vector<std::string> folders = makeTree(g, root, serial);

    TCase c;
    // With the root alone there is no folder to rename, so the batch has to be one of files.
    c.filesMode = folders.size() < 2 || g.chance(70);
    c.mode = static_cast<TBatchMode>(g.upTo(2));
    Config().renamePairrename = g.chance(30);
    c.log << "seed " << seed << " iteration " << iteration << ", mode "
          << BatchModeToText(c.mode) << (c.filesMode ? ", files" : ", folders")
          << (Config().renamePairrename ? ", pairs" : "") << "\n";

    // The items: existing files or folders of the tree, some unchecked.
    TBatchList list;
    // In a snapshot "/" marks a folder and "->" begins a link's target. Links are never items
    // here: they only stand in the way or lead output folders elsewhere.
    std::vector<std::string> candidates;
    for (const auto& [path, content] : snapshot(root))
        if (c.filesMode ? (content != "/" && !content.starts_with("->")) : content == "/")
            candidates.push_back(path);
    // Shuffled by a separate engine that takes nothing from the generator's sequence. It starts
    // from the seed alone, so the iteration number plays no part in it.
    std::shuffle(candidates.begin(), candidates.end(), std::mt19937(static_cast<unsigned>(seed)));
    // Keeps 1 to 8 items. The minimum matters because resize would otherwise fill a short list up
    // with empty paths: 5 candidates and a draw of 8 stay 5.
    candidates.resize(std::min<std::size_t>(candidates.size(), 1 + g.upTo(7)));
    for (const std::string& path : candidates) {
        TRenInfo& item = list.Add(std::make_unique<TRenInfo>((root / path).string(), c.filesMode));
        item.Checked = g.chance(85);
        // Feeds the append_imgsubsec rule. The empty value and the likely repeats leave cases
        // where the sub-second alone does not make names distinct.
        item.SetSubsecond(g.pick(std::vector<std::string>{"", "12", "34"}));
        c.log << "  item " << path << (item.Checked ? "" : " (unchecked)") << "\n";
    }
    if (list.Count() == 0)
        return;

    for (int n = 1 + g.upTo(2); n > 0; --n) {
        c.log << "  method ";
        c.methods.push_back(randomMethod(g, c.log));
        c.log << "\n";
    }
    TNameCollisionRuleManager manager;
    manager.Separator = "_";
    // The empty pattern and ".." let the rule itself make names that must be refused, so its
    // results need the same checks as those of the methods.
    manager.Pattern = g.pick(std::vector<std::string>{"<Inc Nr>", "x", "", "..", "x."});
    manager.StartValue = "1";
    const std::string ruleKey = g.pick(std::vector<std::string>{
        "fail", "ignore", "append_number", "append_character", "append_imgsubsec",
        "append_pattern", "newname"});
    c.rule = manager.CreateRule(manager.FindByKey(ruleKey));
    // The last three lead through a dangling link, through a link to a folder and through a name
    // that may belong to a file, which the preview has to foresee. All choices are built before
    // one is picked, so the file name inside is drawn every time.
    c.outputFolder.OutputFolder = g.pick(std::vector<std::string>{
        "", (root / "out").string(), "sub", (root / "d1").string(), (root / "\xc3\xa9").string(),
        (root / "dangling" / "sub").string(), (root / "to-folder" / "new").string(),
        (root / g.pick(kFileNames) / "sub").string()});
    c.log << "  rule " << ruleKey << " '" << manager.Pattern << "', output folder '"
          << c.outputFolder.OutputFolder << "'\n";

    const TSnapshot before = snapshot(root);
    const TSnapshot outsideBefore = snapshot(outside);
    // A rename keeps the inode, so these numbers later show whether an entry is the item itself or
    // another one that took its path. The items came from the snapshot just taken, so each entry
    // is there to be read.
    std::vector<ino_t> inodes;
    for (std::size_t i = 0; i < list.Count(); ++i)
        inodes.push_back(entryAt(list[i].Filename)->st_ino);

    // Gives both runners the same items, methods, rule and folders, so that preview and run differ
    // only in the argument to Run.
    auto setUp = [&](TBatchRunner& runner) {
        runner.Items = &list;
        for (const auto& m : c.methods)
            runner.Methods.push_back(m.get());
        runner.Rule = c.rule.get();
        runner.BatchMode = c.mode;
        runner.FilesMode = c.filesMode;
        runner.OutputFolderMethod = &c.outputFolder;
        runner.UndoFolder = undoFolder;
    };

    TBatchRunner preview;
    setUp(preview);
    preview.Run(true);
    // Copied now because both runs write their statuses into the same items.
    std::vector<int> previewStatus;
    for (std::size_t i = 0; i < list.Count(); ++i)
        previewStatus.push_back(list[i].ErrorCode);
    // Fatal, since all later checks take the tree to be still as it was in this snapshot.
    ASSERT_EQ(snapshot(root), before) << c.log.str() << "a preview touches nothing";

    TBatchRunner runner;
    setUp(runner);
    runner.Run(false);
    const TSnapshot after = snapshot(root);

    std::ostringstream items;
    for (std::size_t i = 0; i < list.Count(); ++i)
        items << "  " << list[i].Filename << " -> " << NormalNewFullName(list[i]) << " "
              << previewStatus[i] << "/" << list[i].ErrorCode << "\n";
    const std::string context = c.log.str() + items.str();
    if (std::getenv("NMW_PROPERTY_DUMP"))
        std::cerr << context;

    // Tells a failed save from a batch that did nothing. Both leave no undo file name, and the
    // undo stage below takes an empty name to mean that there is nothing to revert.
    ASSERT_TRUE(runner.UndoSaveError.empty()) << context << runner.UndoSaveError;
    EXPECT_EQ(snapshot(outside), outsideBefore) << context;

    // The multiset of contents (links count as their target text): the same, plus the copies.
    std::multiset<std::string> expected = contents(before);
    // Three files with one of them copied should give four contents. For a folder the entries
    // below it count as well, and the slash after the prefix keeps "d" from taking in "d1/a.txt".
    for (std::size_t i = 0; i < list.Count(); ++i) {
        const TRenInfo& item = list[i];
        if (c.mode == TBatchMode::copy && wasApplied(item)) {
            const std::string prefix = fs::relative(item.Filename, root).string();
            for (const auto& [path, content] : before)
                if (content != "/" && (path == prefix || path.starts_with(prefix + "/")))
                    expected.insert(content);
        }
    }
    EXPECT_EQ(contents(after), expected) << context;

    for (std::size_t i = 0; i < list.Count(); ++i) {
        const TRenInfo& item = list[i];
        SCOPED_TRACE(item.Filename);
        // A folder inside another folder item that moved is not where its own paths say.
        bool insideMoved = false;
        // Any status but kErrUnknown on the outer folder is enough to skip the inner item, even
        // where the outer one stayed. The skipped item is still covered by the comparison of
        // contents above and of the whole tree after the undo.
        for (std::size_t j = 0; j < list.Count(); ++j)
            if (j != i && item.Filename.starts_with(list[j].Filename + "/") &&
                list[j].ErrorCode != kErrUnknown && c.mode != TBatchMode::copy)
                insideMoved = true;
        if (insideMoved)
            continue;
        // Nothing in the tree is read-only or on another file system: every operation the
        // preview allows must succeed.
        EXPECT_EQ(previewStatus[i], item.ErrorCode) << context << "preview and run differ";
        const bool applied = wasApplied(item);
        const std::optional<struct stat> atOld = entryAt(item.Filename);
        const std::optional<struct stat> atNew = entryAt(NormalNewFullName(item));
        // An item that was refused, unchanged or copied must still be at its old path as the same
        // inode. A file with the right name but another inode would mean that something replaced
        // it.
        if (!applied || c.mode == TBatchMode::copy) {
            ASSERT_TRUE(atOld) << context << "missing at its old path";
            EXPECT_EQ(atOld->st_ino, inodes[i]) << context << "another entry at its old path";
        }
        if (applied) {
            ASSERT_TRUE(atNew) << context << "missing at its new path";
            // A copy is a new inode, so it is compared by content with the source as it was before
            // the run. A renamed or moved item must keep its inode.
            if (c.mode == TBatchMode::copy) {
                if (c.filesMode) {
                    EXPECT_EQ(test::readFile(NormalNewFullName(item)),
                              before.at(fs::relative(item.Filename, root).string()))
                        << context;
                }
            } else {
                EXPECT_EQ(atNew->st_ino, inodes[i]) << context << "another entry at its new path";
            }
        }
    }

    // Undo all: the tree as it was. The trash takes only names Qt can carry and whose
    // ".trashinfo" fits, so a copy with a name that is not UTF-8 or longer than 245 bytes is
    // refused there and stays (reported as not reverted).
    TSnapshot afterUndo;
    if (!runner.UndoFileName.empty()) {
        TUndoList undo;
        undo.Load(runner.UndoFileName);
        std::vector<std::uint64_t> ids;
        std::map<std::uint64_t, std::string> untrashable;
        for (const TUndoItem& record : undo.UndoItems) {
            ids.push_back(record.Id);
            // 245 bytes and the 10 of ".trashinfo" make 255. Only copy mode is concerned, because
            // undoing a copy puts it in the trash while the other modes move the item back.
            if (c.mode == TBatchMode::copy &&
                (!isValidUtf8(record.NewFilename) ||
                 fs::path(record.NewFilename).filename().string().size() > 245))
                untrashable[record.Id] = fs::relative(record.NewFilename, root).string();
        }
        const TUndoRevertResult result = RevertUndoRecords(undo, ids);
        afterUndo = snapshot(root);
        // Only the refusals foreseen above are accepted. For each, the remaining copy is taken out
        // of the snapshot along with its folders, walking up from "out/new" to "out" and ending at
        // the empty path. Folders that were there before the batch stay in the comparison.
        for (const std::uint64_t id : result.Failed) {
            ASSERT_TRUE(untrashable.contains(id)) << context << "undo failed";
            afterUndo.erase(untrashable[id]);
            // The copy that stays keeps the folders the batch made for it.
            for (fs::path folder = fs::path(untrashable[id]).parent_path(); !folder.empty();
                 folder = folder.parent_path())
                if (!before.contains(folder.string()))
                    afterUndo.erase(folder.string());
        }
    } else {
        // Without an undo file nothing may have changed, so the tree has to equal the first
        // snapshot as it stands.
        afterUndo = snapshot(root);
    }
    EXPECT_EQ(afterUndo, before) << context << "undo does not restore the tree";
    // Frees the space at once, which matters in runs of many thousand iterations. A fatal failure
    // returns before this.
    fs::remove_all(base);
}

TEST_F(BatchPropertyTest, RandomBatchesLoseNothing_AndTheirUndoRestoresTheTree)
{
    const auto seed = static_cast<std::uint64_t>(envInt("NMW_PROPERTY_SEED", 1));
    const int first = envInt("NMW_PROPERTY_FIRST", 0);
    const int iterations = envInt("NMW_PROPERTY_ITERATIONS", 150);
    // Runs the iterations from first on: first 40 and 150 iterations cover 40 to 189. It stops at
    // the first failing one, so the output ends with the batch to replay.
    for (int i = first; i < first + iterations; ++i) {
        runOne(seed, i);
        if (HasFailure())
            break;
    }
}

} // namespace
} // namespace nmw
