/*
 * Checks what the built-in tags give for an item, by running tag text through TPreparedTags and
 * comparing the text or the item's error code. The tags depend on shared state behind Config(),
 * FormatSettings(), BatchState() and TagParser(), which the BuiltinTags fixture resets around its
 * tests. The usual path is to publish a batch state, build an item from a file or by setters, and
 * hand checkCases() a table of tags and expected texts. The tests of TUsedRandomValues work on
 * objects of their own and need no fixture.
 */
#include "tags/tag_parser.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>

#include <gtest/gtest.h>

#include "app/config.h"
#include "app/format_settings.h"
#include "app/platform/unicode_case.h"
#include "items/batch_list.h"
#include "methods/batch_method.h"
#include "items/batch_state.h"
#include "items/ren_info.h"
#include "metadata/exiftool_util.h"
#include "metadata/meta_data.h"
#include "methods/new_name.h"
#include "support/temp_dir.h"
#include "tags/prepared_tags.h"

namespace nmw {
namespace {

TDateTime dateOf(int y, int m, int d, int h = 0, int n = 0, int s = 0)
{
    return encodeDateTime({y, m, d, h, n, s, 0});
}

// Holds views, so the text behind them must outlive the checkCases() call: literals, or a local
// string such as parent.
struct TCase
{
    std::string_view text;
    std::string_view expected;
};

class BuiltinTags : public testing::Test
{
protected:
    void SetUp() override
    {
        // The expected texts assume zero padding on and unchecked items counted. A test that needs
        // something else changes Config() itself and relies on TearDown() to put it back.
        saved_ = {Config().renameIncnrZeropadding, Config().renameIncnrSkipunchecked};
        Config().renameIncnrZeropadding = true;
        Config().renameIncnrSkipunchecked = false;
        resetState();
    }
    void TearDown() override
    {
        Config().renameIncnrZeropadding = saved_.first;
        Config().renameIncnrSkipunchecked = saved_.second;
        FormatSettings() = TFormatSettings::invariant();
        resetState();
    }
    // Drops what evaluations leave behind. Random values given out by an earlier test would
    // otherwise block the same values in the next one.
    static void resetState()
    {
        BatchState().Publish(nullptr, 0, 0);
        BatchState().FolderCounters.clear();
        TagParser().UsedRandomValues.clear();
    }

    // A file item with its facts read from disk.
    std::unique_ptr<TRenInfo> fileItem(std::string_view name, std::string_view bytes = "x")
    {
        auto item = std::make_unique<TRenInfo>(dir_.write(name, bytes), true);
        // Needs the file on disk, which write() has seen to while the item was being constructed.
        item->AnalyzeFile();
        // Set after the analysis, so that an error code seen later comes from the tags.
        item->SetErrorCode(kErrOk);
        item->NewName = std::string(std::filesystem::path(item->Filename).filename().string());
        return item;
    }

    // Runs the cases in order on one item at index 0, so anything a case leaves on the item is
    // seen by those after it. The trace names the tag text that failed.
    static void checkCases(TRenInfo& item, std::initializer_list<TCase> cases)
    {
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(c.text));
            EXPECT_EQ(TPreparedTags::ReplaceTags(c.text, item, 0), c.expected);
        }
    }

    test::TTempDir dir_;
    // Padding first, skipping second, in the order SetUp() fills them.
    std::pair<bool, bool> saved_;
};

TEST_F(BuiltinTags, NamePathAndListTags)
{
    // A folder whose name starts with a dot is hidden: neither counted nor listed.
    for (const char* folder : {"zeta", "Beta", "My Photos", ".cache"})
        std::filesystem::create_directories(dir_.path() / "photos 2024" / folder);
    // Just the last extension counts: the name is "photo.tar", and its second word is "tar".
    auto item = fileItem("photos 2024/photo.tar.gz");
    item->CsvRow =
        std::make_unique<std::vector<std::string>>(std::vector<std::string>{"first", "second"});
    auto meta = std::make_unique<TMetaData>();
    meta->AddValue("DateTimeOriginal", "2019:07:04 10:11:12");
    item->SetMetaFile(std::move(meta));
    // An earlier method changed the new name; <Substr> sees that, <Name> and <Word> do not.
    item->NewName = "replaced name.gz";
    // There is no list behind the count, so <Num Items> has to take 150 from here.
    BatchState().Publish(nullptr, 150, 0);
    // The temporary folder's name differs from run to run, so the text expected for <Folder
    // Name:2> is read from the path.
    const std::string parent = dir_.path().filename().string();

    // Positions in <Substr> count from 1, those in <RSubstr> from the end of the name without its
    // extension. The subfolders are ordered without regard to case as Beta, My Photos, zeta, so
    // number 3 is zeta; a text parameter picks the first folder that contains it, again in any
    // case.
    checkCases(*item, {
                          {"<Ext>", "gz"},
                          {"<Name>", "photo.tar"},
                          {"<Dir Name>", "photos 2024"},
                          {"<Dir Name:abc>", "photos 2024"},
                          {"<Folder Name:2>", parent},
                          {"<DirName:-1>", ""}, // no drive before the first "/"
                          {"<Csv:2>", "second"},
                          {"<Csv:0>", "first"},
                          {"<Csv:-3>", "first"},
                          {"<Csv:x>", "first"},
                          {"<Csv:3>", ""},
                          {"<Num Items>", "150"},
                          {"<Num Items:00000>", "00150"},
                          {"<NumDirs>", "3"},
                          {"<Substr:1:3>", "rep"},
                          {"<RSubstr:1:4>", "name"},
                          {"<Word:2>", "tar"},
                          {"<SubFolder>", "Beta"},
                          {"<SubFolder:PHOTOS>", "My Photos"},
                          {"<SubFolder:3>", "zeta"},
                          {"<SubFolder:0>", ""},
                          {"<SubFolder:9>", ""},
                          {"<SubFolder:nothing>", ""},
                          {"<MediaType>", "other"},
                          {"<Metadata>", ""},
                          {"<Metadata:DateTimeOriginal:yyyy>", "2019"},
                          {"<Metadata:DATETIMEORIGINAL>",
                           "2019-07-04 10-11-12"}, // ":" cannot be in a name
                      });
    // Asking for a value that is not there, as <Csv:3> or <SubFolder:9> do, gives empty text but
    // is no error.
    EXPECT_EQ(item->ErrorCode, kErrOk);
}

TEST_F(BuiltinTags, IncNrDir_CountsPerFolderAndSkipsUncheckedItems)
{
    constexpr const char* kNames[] = {"a/1.txt", "a/2.txt", "a/3.txt", "b/1.txt", "b/2.txt"};
    for (const char* name : kNames)
        dir_.write(name, "x"); // every file is there before the folders are counted
    std::vector<std::unique_ptr<TRenInfo>> items;
    for (const char* name : kNames)
        items.push_back(fileItem(name));
    // Clears the folder counters so that each call starts afresh. The index passed runs on from 0
    // to 4, yet folder b is expected to start over: the number comes from the folder's counter and
    // not from the index.
    const auto run = [&](std::string_view text) {
        BatchState().FolderCounters.clear();
        std::string values;
        for (std::size_t i = 0; i < items.size(); ++i)
            values += TPreparedTags::ReplaceTags(text, *items[i], static_cast<int>(i)) + " ";
        return values;
    };
    EXPECT_EQ(run("<Inc NrDir>"), "1 2 3 1 2 ");
    EXPECT_EQ(run("<Inc NrDir:001>"), "001 002 003 001 002 ");
    // Folder a reaches 15 and folder b 10, both two digits long, so 5 is padded to 05.
    EXPECT_EQ(run("<Inc NrDir:5:5>"), "05 10 15 05 10 ");
    // The minus sign stands in front of the padded digits and is not one of them: -01 beside 00.
    EXPECT_EQ(run("<Inc NrDir:-1:1>"), "-01 00 01 -01 00 ");
    Config().renameIncnrZeropadding = false;
    // With padding off even the mask 001 gives plain numbers.
    EXPECT_EQ(run("<Inc NrDir:001>"), "1 2 3 1 2 ");

    Config().renameIncnrSkipunchecked = true;
    // a/2.txt gets 0 and uses up no number, so a/3.txt moves up to 2; folder b stays as it was.
    items[1]->Checked = false;
    EXPECT_EQ(run("<Inc NrDir>"), "1 0 2 1 2 ");
    Config().renameIncnrSkipunchecked = false;
    // The item is still unchecked here, but with skipping off it is numbered again.
    EXPECT_EQ(run("<Inc NrDir>"), "1 2 3 1 2 ");

    // Two evaluations for one item give it two successive values.
    EXPECT_EQ(run("<Inc NrDir>-<Inc NrDir>"), "1-2 3-4 5-6 1-2 3-4 ");

    // A start or step that is no number is an invalid tag.
    TRenInfo& first = *items[0];
    (void)TPreparedTags::GetPreparedTags("<Inc NrDir:x>")->Execute(first, 0);
    EXPECT_EQ(first.ErrorCode, kErrInvalidTag);
}

// On a case-sensitive file system these are two folders, each with one file. The second item still
// gets 2, because both names lead to the same counter.
TEST_F(BuiltinTags, IncNrDir_KeysFoldersWithoutRegardToAsciiCase)
{
    auto upper = fileItem("Photos/1.txt");
    auto lower = fileItem("photos/1.txt");
    EXPECT_EQ(TPreparedTags::ReplaceTags("<Inc NrDir>", *upper, 0), "1");
    EXPECT_EQ(TPreparedTags::ReplaceTags("<Inc NrDir>", *lower, 1), "2");
}

TEST_F(BuiltinTags, Counters_CountCheckedItemsOfTheMethodsList_NotPairFollowers)
{
    // a.xmp follows a.jpg in its pair group: it is in the run's list but not in the method's.
    TBatchList list;
    // The items are built from paths alone; dir_.file() writes nothing, and these counters need no
    // files.
    for (const char* name : {"a.jpg", "a.xmp", "b.jpg", "c.jpg", "d.jpg"})
        list.Add(std::make_unique<TRenInfo>(dir_.file(name), true));
    // Leaves a.jpg, c.jpg and d.jpg as the three to be numbered.
    list[2].Checked = false;
    // a.xmp is checked but missing here. Were the run's list counted instead, c.jpg would have
    // a.jpg and a.xmp before it and get 3 rather than 2.
    TRenInfoList methodItems{&list[0], &list[2], &list[3], &list[4]};
    Config().renameIncnrSkipunchecked = true;
    BatchState().Publish(&list, 3, 0); // three checked items are numbered

    for (TRenInfo* item : methodItems)
        item->NewName = std::filesystem::path(item->Filename).filename().string();
    TBatchMethodNewName newName;
    newName.Mask = "<Inc Nr>-<Dec Nr>-<Inc Alpha>";
    newName.Execute(methodItems, true);
    // With no checked item before it, a.jpg counts 1 up, 3 down from the published three, and A.
    // One before c.jpg makes 2, 2 and B; two before d.jpg make 3, 1 and C.
    EXPECT_EQ(list[0].NewName, "1-3-A.jpg");
    EXPECT_EQ(list[3].NewName, "2-2-B.jpg");
    EXPECT_EQ(list[4].NewName, "3-1-C.jpg");
    // Outside a method the run's list counts again.
    EXPECT_EQ(BatchState().MethodItemList, nullptr);
    // Index 3 is c.jpg in the run's list, where a.jpg and a.xmp come before it and are checked; in
    // the method's list it had one before it.
    EXPECT_EQ(CountCheckedItemsBefore(3), 2);
}

TEST_F(BuiltinTags, Rand_GivesDistinctValuesWhileTheRangeHasThem)
{
    auto item = fileItem("r.txt");
    std::set<std::string> values;
    // Three draws from a range of three must give each value once, whatever the order.
    for (int i = 0; i < 3; ++i)
        values.insert(TPreparedTags::ReplaceTags("<Rand:1:3>", *item, i));
    EXPECT_EQ(values, (std::set<std::string>{"1", "2", "3"}));
    // The range is used up now, so the fourth draw repeats a value instead of failing.
    EXPECT_TRUE(values.contains(TPreparedTags::ReplaceTags("<Rand:1:3>", *item, 3)));
    // Bounds given the wrong way round still yield a value of one digit.
    EXPECT_EQ(TPreparedTags::ReplaceTags("<Rand:3:1>", *item, 4).size(), 1u);

    // The values are random, but zero padding fixes their length, and that can be compared: ten
    // digits without bounds, two for an upper bound of 99.
    const std::string wide = TPreparedTags::ReplaceTags("<Rand>", *item, 0);
    EXPECT_EQ(wide.size(), 10u);
    EXPECT_EQ(TPreparedTags::ReplaceTags("<Rand:5:99>", *item, 0).size(), 2u);
    EXPECT_EQ(TPreparedTags::ReplaceTags("<Rand Str:0>", *item, 0), "");
    // A negative length falls back to eight letters, while 0 above gives none.
    const std::string letters = TPreparedTags::ReplaceTags("<Rand Str:-5>", *item, 0);
    EXPECT_EQ(letters.size(), 8u);
    EXPECT_EQ(letters.find_first_not_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos);
    EXPECT_EQ(TPreparedTags::ReplaceTags("<RandStr:20>", *item, 0).size(), 20u);

    (void)TPreparedTags::GetPreparedTags("<Rand:a:3>")->Execute(*item, 0);
    EXPECT_EQ(item->ErrorCode, kErrInvalidTag);
}

TEST(UsedRandomValues, WalksUpAndWrapsAsTheSimpleWalkDoes)
{
    TUsedRandomValues used;
    // The arguments are the lowest value, the highest and the candidate. A free candidate is
    // returned as it is; otherwise the walk goes up to the next free value.
    EXPECT_EQ(used.Take(1, 5, 4), 4);
    EXPECT_EQ(used.Take(1, 5, 4), 5);
    EXPECT_EQ(used.Take(1, 5, 4), 1); // past the top, from the bottom
    // 5 and 1 are taken, so the walk wraps and stops at 2.
    EXPECT_EQ(used.Take(1, 5, 5), 2);
    // Starts at 1, passes 2 and takes 3, the last free value of the range.
    EXPECT_EQ(used.Take(1, 5, 1), 3);
    // Full: as many single steps as values were given out (5), landing on the candidate again.
    EXPECT_EQ(used.Take(1, 5, 2), 2);
    // Six steps from 2 go 3, 4, 5, 1, 2, 3.
    EXPECT_EQ(used.Take(1, 5, 2), 3); // six given out: one more step
    // Repeats count as well: five different values and two repeated ones.
    EXPECT_EQ(used.size(), 7u);
    // Values of another range block this one too.
    EXPECT_EQ(used.Take(4, 9, 4), 6);
    used.clear();
    // After clear() the candidate 4 is free again and comes back unchanged.
    EXPECT_EQ(used.Take(1, 5, 4), 4);

    // A dense range gives every value exactly once.
    TUsedRandomValues dense;
    std::set<std::int64_t> seen;
    // The candidates stay between 0 and 999. The first thousand are all different, and from then
    // on each one is taken already, so the other 99000 values have to be found by the walk. Going
    // there one step at a time would make this loop very slow.
    for (int i = 0; i < 100000; ++i)
        seen.insert(dense.Take(0, 99999, (i * 7919LL) % 1000));
    EXPECT_EQ(seen.size(), 100000u);
}

// The record of values given out is bounded: past it, values come as drawn.
TEST(UsedRandomValues, KeepABoundedRecord)
{
    TUsedRandomValues used;
    const auto limit = static_cast<std::int64_t>(TUsedRandomValues::kMaxRecordedValues);
    // Counts the draws that come back as something other than their candidate.
    std::int64_t moved = 0;
    // The candidates run from 0 to limit + 4 and then begin again at 0. The first ones, up to
    // limit, fill the record, and the next five are new values that no longer fit in it.
    for (std::int64_t i = 0; i < limit + 10; ++i)
        moved += used.Take(0, INT32_MAX, i % (limit + 5)) != i % (limit + 5);
    // The last five repeat values on record: they come as drawn all the same.
    EXPECT_EQ(moved, 0);
    EXPECT_EQ(used.recorded(), TUsedRandomValues::kMaxRecordedValues);
    // size() goes on counting the values given out after recorded() has stopped at the limit.
    EXPECT_EQ(used.size(), TUsedRandomValues::kMaxRecordedValues + 10);
}

TEST_F(BuiltinTags, DatesAndTimes_WithAdjustments)
{
    auto item = fileItem("d.txt");
    BatchState().Publish(nullptr, 1, dateOf(2024, 5, 1, 7, 5, 9)); // a Wednesday
    // An adjustment without a unit takes the tag's own: <Hour:+2> adds hours, while <Date::+1>
    // changes nothing. In <Date::-1m+2h> the m means months. <Min:+60> lands on the same minute an
    // hour later, <Sec:-10> goes from 9 back to 59, and <Day:-1> goes from 1 May to 30 April. For
    // <Day> the mask 0 works, but 000 and a bare 1 give nothing.
    checkCases(*item, {
                          {"<Date>", "2024-05-01"},
                          {"<Date:dd.MM.yyyy>", "01.05.2024"},
                          {"<Time>", "07-05-09"},
                          {"<Time:\"hh:nn\">", "07-05"},
                          {"<Date::+1d>", "2024-05-02"},
                          {"<Date::+1>", "2024-05-01"},
                          {"<Date::-1m+2h>", "2024-04-01"},
                          {"<Hour>", "07"},
                          {"<Hour:1>", "7"},
                          {"<Hour:+2>", "09"},
                          {"<Hour::+2>", "09"},
                          {"<Hour:000>", "007"},
                          {"<Min:+60>", "05"},
                          {"<Sec:-10>", "59"},
                          {"<Year:yy>", "24"},
                          {"<Year:+1>", "2025"},
                          {"<Month:xxx>", "may"},
                          {"<Month:Xxxx>", "May"},
                          {"<Month:XX>", "MAY"},
                          {"<Month:000>", ""},
                          {"<Day:xxxx>", "wednesday"},
                          {"<Day:0>", "1"},
                          {"<Day:000>", ""},
                          {"<Day:1>", ""},
                          {"<Day:-1>", "30"},
                      });
    // The time separator comes from the regional settings (a ":" is no name character, so the
    // evaluation's filter turns it into the replacement text).
    FormatSettings().timeSeparator = ".";
    checkCases(*item, {{"<Time:\"hh:nn\">", "07.05"}});

    BatchState().Publish(nullptr, 1, dateOf(2024, 2, 29));
    // 2023 has no 29 February, so the day is cut back to 28.
    checkCases(*item, {{"<Date:yyyy-mm-dd:-1y>", "2023-02-28"}});

    // Wall-clock seconds: the same text in every time zone, even at a daylight-saving date.
    BatchState().Publish(nullptr, 1, dateOf(1970, 1, 2));
    // Midnight on 2 January is one day after the epoch, 86400 seconds.
    checkCases(*item, {{"<UnixTimestamp>", "86400"}, {"<UnixTimestamp:+60>", "86460"}});
    BatchState().Publish(nullptr, 1, dateOf(2024, 7, 1, 12, 0, 0));
    // This is 12:00 read as UTC. The tests run in Berlin time, two hours ahead in July, so a
    // conversion from local time would give 7200 less.
    checkCases(*item, {{"<UnixTimestamp>", "1719835200"}});
}

TEST_F(BuiltinTags, CreatedAndModifiedForms_ReadTheNewDates)
{
    auto file = fileItem("f.txt");
    // The file was written a moment ago, so a year of 2020 or 2019 can come from these setters but
    // not from the disk.
    file->SetNewModifiedDate(dateOf(2020, 1, 1, 10, 30, 0));
    file->SetNewCreatedDate(dateOf(2019, 12, 24, 18, 0, 0));
    checkCases(*file, {
                          {"<Year Modified>", "2020"},
                          {"<Date Modified:yyyymmdd>", "20200101"},
                          {"<Hour Modified:+1>", "11"},
                          {"<Date Created::+1d>", "2019-12-25"},
                          {"<Time Created>", "18-00-00"},
                          {"<Day Created:xxx>", "tue"},
                          {"<UnixTimestamp Modified>", "1577874600"},
                      });
    // 0 means that there is no date, and the tags give empty text for it.
    file->SetNewCreatedDate(0);
    checkCases(*file, {{"<Date Created>", ""}, {"<Time Created>", ""}});

    // For a folder the tags for a single part, such as <Hour Modified>, stay empty, while the
    // whole date, the time and the timestamp are still given. The folder need not exist on disk.
    TRenInfo folder(dir_.file("sub"), false);
    folder.SetNewModifiedDate(dateOf(2021, 6, 7, 8, 9, 10));
    checkCases(folder, {
                           {"<Hour Modified>", ""},
                           {"<Year Modified>", ""},
                           {"<Day Modified>", ""},
                           {"<Date Modified>", "2021-06-07"},
                           {"<Time Modified>", "08-09-10"},
                           {"<UnixTimestamp Modified>", "1623053350"},
                       });
}

TEST_F(BuiltinTags, FileSizes)
{
    // One byte more than 1 KB shows the rounding: the unit tags round up, to 2 KB and to 1 MB or
    // TB, while <Filesize Text> gives 1.0 kb.
    auto small = fileItem("small.bin", std::string(1025, 'x'));
    auto empty = fileItem("empty.bin", "");
    checkCases(*small, {
                           {"<Filesize>", "1025"},
                           {"<Filesize B>", "1025"},
                           {"<Filesize KB>", "2"},
                           {"<Filesize KB:0000>", "0002"},
                           {"<Filesize MB>", "1"},
                           {"<Filesize TB>", "1"},
                           {"<Filesize Text>", "1.0 kb"},
                       });
    // Rounding up does not turn an empty file into 1 KB.
    checkCases(*empty, {{"<Filesize KB>", "0"}, {"<Filesize>", "0"}, {"<Filesize Text>", "0 b"}});
}

// Returns the output up to the first blank, which for md5sum and sha1sum is the hash without the
// file name. The result is empty if the command cannot be started.
std::string commandOutput(const std::string& command)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return output;
    char buffer[256];
    // Reads at most 255 characters at a time; longer lines arrive in pieces and are joined.
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        output += buffer;
    pclose(pipe);
    return output.substr(0, output.find(' '));
}

TEST_F(BuiltinTags, Hashes_MatchTheSystemTools)
{
    auto item = fileItem("hash me.txt", "The quick brown fox jumps over the lazy dog\n");
    // The quotes keep the blank in "hash me.txt" inside one shell argument.
    const std::string md5 = commandOutput("md5sum '" + item->Filename + "'");
    const std::string sha1 = commandOutput("sha1sum '" + item->Filename + "'");
    // MD5 has 32 hex digits and SHA-1 has 40. Any other length means that the tool did not run
    // properly, and there is nothing to compare with.
    if (md5.size() != 32 || sha1.size() != 40)
        GTEST_SKIP() << "md5sum or sha1sum is not available";
    EXPECT_EQ(TPreparedTags::ReplaceTags("<MD5>", *item, 0), md5);
    // sha1sum prints lower case, but the tag gives SHA-1 in upper case; MD5 is compared as
    // printed.
    EXPECT_EQ(TPreparedTags::ReplaceTags("<SHA1>", *item, 0), asciiUpper(sha1));
}

TEST_F(BuiltinTags, FileContentAndLines_AreCachedPerParameters)
{
    auto item = fileItem("doc.txt", "%PDF-1.4\nsecond line\r\nthird");
    auto tiny = fileItem("tiny.txt", "abc");
    const std::string other = dir_.write("other.txt", "other file");
    checkCases(*item, {
                          {"<File Content:0:4>", "%PDF"},
                          {"<File Content:5:3>", "1.4"},
                          {"<File Line:2>", "second line"},
                          {"<File Line:3>", "third"},
                          {"<File Line:9>", ""},
                          {"<File Line:0>", ""},
                          {"<File Line>", ""},
                      });
    // Three bytes cannot fill the four asked for, and the result is empty rather than "abc".
    checkCases(*tiny, {{"<File Content:0:4>", ""}});
    // A third parameter names the file to read in place of the item's own.
    EXPECT_EQ(TPreparedTags::ReplaceTags("<FileContent:0:5:" + other + ">", *item, 0), "other");

    // Same parameters, stale text; other parameters read the file again.
    EXPECT_EQ(TPreparedTags::ReplaceTags("<File Content:0:4>", *item, 0), "%PDF");
    test::writeFile(item->Filename, "changed content");
    // The file starts with "chan" by now, so this text can come only from what the item has kept.
    EXPECT_EQ(TPreparedTags::ReplaceTags("<File Content:0:4>", *item, 0), "%PDF");
    EXPECT_EQ(TPreparedTags::ReplaceTags("<File Content:0:7>", *item, 0), "changed");
    // The key is the offset and length of the last read, here the one for "changed".
    EXPECT_EQ(item->CachedFileContentParams(), "0,7");

    // A failed read is an invalid tag and leaves the cache as it was.
    (void)TPreparedTags::GetPreparedTags("<File Content:0:3:" + dir_.file("gone.txt") + ">")
        ->Execute(*item, 0);
    EXPECT_EQ(item->ErrorCode, kErrInvalidTag);
    EXPECT_EQ(item->CachedFileContentParams(), "0,7");
}

TEST_F(BuiltinTags, ControlBytesFromFilesNeverReachAName)
{
    // The length is given because the zero byte would otherwise end the text. The literal is split
    // after \x1f because the e that follows is a hex digit and would be read as part of the
    // escape.
    auto item = fileItem("raw.txt", std::string("a\0b\tc\r\nd\x1f"
                                                "e",
                                                10));
    EXPECT_EQ(TPreparedTags::ReplaceTags("<File Content:0:10>", *item, 0), "abcde");
    EXPECT_EQ(TPreparedTags::ReplaceTags("<File Line:1>", *item, 0), "abc");
    auto meta = std::make_unique<TMetaData>();
    meta->Values.AddValue("Title", std::string("x\ny\0z", 5));
    item->SetMetaFile(std::move(meta));
    EXPECT_EQ(TPreparedTags::ReplaceTags("<Metadata:Title>", *item, 0), "xyz");
}

TEST_F(BuiltinTags, AudioImageAndVideoValues)
{
    TRenInfo item(dir_.file("media.jpg"), true);
    item.SetTrack(3);
    item.SetTrackCount(12);
    item.SetDisc(1);
    item.Width = 3000;
    item.Height = 2000;
    item.DPI = 300;
    item.SetSubsecond("042");
    item.SetId3Year("2019");
    auto meta = std::make_unique<TMetaData>();
    meta->AddValue("DateTimeOriginal", "2019:07:04 10:11:12");
    meta->AddValue("Duration", "3725");
    item.SetMetaFile(std::move(meta));
    BatchState().Publish(nullptr, 150, 0);
    // Track 3 of 12 is padded to two digits. At 300 dpi, 3000 pixels are 10 inches or 25.4 cm, and
    // 2000 pixels are 6.67 inches or 169.3 mm. 3725 seconds are 3600 + 2 * 60 + 5. <Img Year> is
    // still empty because MediaDate is not set, while <Img DateOriginal> reads the metadata.
    checkCases(item, {
                         {"<Id3 Track>", "03"},
                         {"<Audio TrackCount>", "12"},
                         {"<Id3 Disc>", "001"},
                         {"<Id3 Year>", "2019"},
                         {"<Id3 Year:yy>", "19"},
                         {"<Img Width>", "3000"},
                         {"<Img Width:0:cm>", "25.4"},
                         {"<Img Width:0:inch>", "10.0"},
                         {"<Height:0:mm>", "169.3"},
                         {"<DPI>", "300"},
                         {"<Img SubSec>", "042"},
                         {"<Img Year>", ""},
                         {"<Img DateOriginal:yyyy>", "2019"},
                         {"<Img TimeOriginal>", "10-11-12"},
                         {"<Img DateCreate>", ""},
                         {"<Duration>", "1hr, 2min, 5sec"},
                         {"<Duration:h>", "1"},
                         {"<Video Duration:S>", "3725"},
                         {"<Video Hour>", "01"},
                         {"<Duration Min:1>", "2"},
                         {"<Video Sec>", "05"},
                     });
    Config().renameIncnrZeropadding = false;
    item.SetId3Year({});
    // Without a resolution no length can be worked out, and <Img Width:0:cm> gives the pixels.
    item.DPI = 0;
    // Track 0 counts as no track and gives empty text.
    item.SetTrack(0);
    // Now the image and video date tags that were empty in the first table have a value.
    item.MediaDate = dateOf(2018, 3, 4, 5, 6, 7);
    checkCases(item, {
                         {"<Id3 Disc>", "1"},
                         {"<Id3 Track>", ""},
                         {"<Id3 Year>", "0"},
                         {"<Img Width:0:cm>", "3000"},
                         {"<Img Year>", "2018"},
                         {"<Video Date Month:xxx>", "mar"},
                         {"<Img Hour:+1>", "06"},
                         {"<Video Date:yyyymmdd>", "20180304"},
                         {"<Video Time>", "05-06-07"},
                     });

    struct TDurationCase
    {
        std::string_view seconds, unit, expected;
    };
    // Halves go to the even number: 1.5 minutes give 2, 2.5 also give 2, and 3.5 give 4. Rounding
    // halves up would give 3 for 150 seconds. A duration of 0 gives empty text.
    constexpr TDurationCase kRounding[] = {
        {"90", "m", "2"}, {"150", "m", "2"}, {"210", "M", "4"}, {"5400", "h", "2"}, {"0", "", ""}};
    for (const TDurationCase& c : kRounding) {
        SCOPED_TRACE(std::string(c.seconds) + std::string(c.unit));
        auto durationMeta = std::make_unique<TMetaData>();
        durationMeta->AddValue("Duration", c.seconds);
        item.SetMetaFile(std::move(durationMeta));
        EXPECT_EQ(TPreparedTags::ReplaceTags("<Duration:" + std::string(c.unit) + ">", item, 0),
                  c.expected);
    }
}

TEST_F(BuiltinTags, Gps_AlwaysWritesAPointAndMarksItemsWithoutGps)
{
    // If a tag used the regional separator, the seconds would read 12,35.
    FormatSettings().decimalSeparator = ',';
    TRenInfo item(dir_.file("gps.jpg"), true);
    item.SetErrorCode(kErrOk);
    item.GpsExists = true;
    item.SetGpsLatitudeDegrees(48);
    item.SetGpsLatitudeMinutes(51);
    item.SetGpsLatitudeSeconds(12.346);
    item.SetGpsLatitudeDirection("N");
    item.SetGpsLongitudeDegrees(2);
    item.SetGpsLongitudeMinutes(17);
    item.SetGpsLongitudeSeconds(40.2);
    item.SetGpsLongitudeDirection("W");
    item.SetGpsAltitude(35.6);
    item.SetGpsCity("Paris");
    item.GpsLocationFetched = true;
    // The longitude is 2 + 17 / 60 + 40.2 / 3600 = 2.2945, negative because it is west. Seconds
    // keep two decimals, and the altitude is rounded from 35.6 to 36.
    checkCases(item, {
                         {"<GPS Lat Sec>", "12.35"},
                         {"<GPS Lat Deg>", "48"},
                         {"<GPS Lat Min:000>", "051"},
                         {"<GPS Lat Dir>", "N"},
                         {"<GPS Lng>", "-2.2945"},
                         {"<GPS Lng Dir>", "W"},
                         {"<GPS Alt>", "36"},
                         {"<GPS City>", "Paris"},
                         {"<GPS Country>", ""},
                     });
    EXPECT_EQ(item.ErrorCode, kErrOk);

    TRenInfo none(dir_.file("none.jpg"), true);
    none.SetErrorCode(kErrOk);
    // Without GPS data numbers become zero and texts empty, and the item's status changes from ok
    // to kErrNoGps.
    checkCases(none, {{"<GPS Lat Sec>", "0.00"}, {"<GPS Alt>", "0"}, {"<GPS City>", ""}});
    EXPECT_EQ(none.ErrorCode, kErrNoGps);
    // An error that is already there must not be replaced by the missing GPS data.
    none.SetErrorCode(kErrInvalidTag);
    checkCases(none, {{"<GPS Lat Dir>", ""}});
    EXPECT_EQ(none.ErrorCode, kErrInvalidTag);
}

TEST_F(BuiltinTags, Mail_ReadsMailItemsOnly)
{
    // Both items get the same metadata, so the .eml or .txt extension alone decides the outcome.
    const auto mailMeta = [] {
        auto meta = std::make_unique<TMetaData>();
        // The comma inside the quotes must not split the list: there are two recipients here, not
        // three.
        meta->AddValue("To", "\"Doe, John\" <john@example.com>, jane@example.com");
        meta->AddValue("ToEmail", "john@example.com, jane@example.com");
        meta->AddValue("FromName", "Ann");
        return meta;
    };
    TRenInfo mail(dir_.file("letter.eml"), true);
    mail.SetMetaFile(mailMeta());
    // Without a number the first entry is used, and -1 counts from the end. An entry with no
    // display name gives its address.
    checkCases(mail, {
                         {"<To:1>", "Doe, John"},
                         {"<To:-1>", " jane@example.com"}, // entries are not trimmed
                         {"<To:3>", ""},
                         {"<To>", "Doe, John"},
                         {"<ToEmail:2>", " jane@example.com"},
                         {"<ToEmail:5>", ""},
                         {"<FromName>", "Ann"},
                         {"<Cc>", ""},
                     });
    TRenInfo text(dir_.file("letter.txt"), true);
    text.SetMetaFile(mailMeta());
    checkCases(text, {{"<FromName>", ""}, {"<To:1>", ""}});
}

TEST_F(BuiltinTags, ExifTool_ErrorBecomesStatus125OverOkOnly)
{
    TRenInfo item(dir_.file("e.jpg"), true);
    TRenInfoHooks hooks;
    // The hook takes the place of a real exiftool run, so the failure does not depend on what is
    // installed.
    hooks.OnExifToolRead = [](TRenInfo&) { throw EExifToolError("exiftool failed"); };
    item.Hooks = &hooks;
    item.SetErrorCode(kErrOk);
    EXPECT_EQ(TPreparedTags::ReplaceTags("<ExifTool:Model>", item, 0), "");
    EXPECT_EQ(item.ErrorCode, kErrExifTool);
    EXPECT_EQ(item.ErrorMessage, "exiftool failed");
    // The same failure now meets an item with an error, which has to keep the code it has.
    item.SetErrorCode(kErrInvalidTag);
    EXPECT_EQ(TPreparedTags::ReplaceTags("<ExifTool:Model>", item, 0), "");
    EXPECT_EQ(item.ErrorCode, kErrInvalidTag);

    // The item points to hooks, so a new function takes effect without setting Hooks again.
    hooks.OnExifToolRead = [](TRenInfo& read) {
        read.ExifToolData().AddValue("model", "X100");
        read.ExifToolRead = true;
    };
    // The failed reads did not mark the data as read, so the hook is called once more. The key
    // "model" is found under MODEL, without regard to case.
    EXPECT_EQ(TPreparedTags::ReplaceTags("<ExifTool:MODEL>", item, 0), "X100");
}

} // namespace
} // namespace nmw
