/*
 * Checks how TRenInfo turns a path into name, extension and folder, holds the wanted new name,
 * folder and dates beside the current ones, and reports status, place and metadata texts. The
 * early tests use made-up paths and need nothing on disk. Later ones build a small tree in a
 * TTempDir, construct the item and then call AnalyzeFile, which fills size, dates, counts and MIME
 * type. Hooks are plain callbacks reached through a pointer in the item, so the tests count
 * lookups with a captured integer.
 */
#include "items/ren_info.h"

#include "app/file_listing.h"

#include <cmath>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/date_time.h"
#include "items/batch_list.h"
#include "metadata/meta_data.h"
#include "support/temp_dir.h"

namespace nmw {
namespace {

using test::TTempDir;

// The last dot splits a file name, so archive.tar.gz gives archive.tar and .gz, but a dot in first
// place does not: .htaccess is all name. A folder keeps its full text as Name and still reports
// .folder as Extension. A closing slash is dropped before the split, which is why /d/Work/ has the
// folder /d/ and not /d/Work/.
TEST(TRenInfo_Create, SplitsNameAndExtension)
{
    struct Case
    {
        std::string_view path;
        bool isFile;
        std::string_view name, ext, dir;
    };
    const Case cases[] = {
        {"/d/archive.tar.gz", true, "archive.tar", ".gz", "/d/"},
        {"/d/.htaccess", true, ".htaccess", "", "/d/"},
        {"/d/README", true, "README", "", "/d/"},
        {"/d/Photo.JPG", true, "Photo", ".JPG", "/d/"},
        {"/d/my.folder", false, "my.folder", ".folder", "/d/"},
        {"/d/Work/", false, "Work", "", "/d/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        TRenInfo item(c.path, c.isFile);
        EXPECT_EQ(item.Name, c.name);
        EXPECT_EQ(item.Extension, c.ext);
        EXPECT_EQ(item.Ext(), c.ext);
        EXPECT_EQ(item.Path, c.dir);
        // Until a file is analysed its size is -1, which keeps it apart from an empty file, whose
        // size becomes 0.
        EXPECT_EQ(item.Size(), -1);
        EXPECT_EQ(item.IconIndex, -1);
        EXPECT_TRUE(item.Checked);
    }
    TRenInfo item("/d/Photo.JPG", true);
    EXPECT_EQ(item.LowerCaseExt(), ".jpg");
    // The lower-case form covers the whole path with its folder, while Extension keeps the case it
    // was given.
    EXPECT_EQ(item.LowerFilename(), "/d/photo.jpg");
    EXPECT_TRUE(item.IsImage);
    EXPECT_TRUE(item.IsMedia());
    EXPECT_EQ(item.MediaType(), "image");
    EXPECT_FALSE(TRenInfo("/d/a.txt", true).IsMedia());
}

// The new name is split on each call from whatever NewName holds at that moment, so one item can
// serve all cases. A change to the split rule for existing names has to be made for new names as
// well.
TEST(TRenInfo, NewExtAndNewBasenameFollowTheSameRule)
{
    TRenInfo item("/d/x.txt", true);
    struct Case
    {
        std::string_view newName, ext, base;
    };
    for (const Case& c : {Case{"archive.tar.gz", ".gz", "archive.tar"},
                          Case{".profile", "", ".profile"}, Case{"plain", "", "plain"}}) {
        item.NewName = c.newName;
        EXPECT_EQ(item.NewExt(), c.ext) << c.newName;
        EXPECT_EQ(item.NewBasename(), c.base) << c.newName;
    }
}

TEST(TRenInfo_Status, CodesTextsAndMessages)
{
    TRenInfo item("/d/a.txt", true);
    item.SetErrorCode(kErrUnknown);
    item.ErrorMessage = "disk full";
    // Setting the same code again must keep the message, because the status text below is built
    // from both parts. Setting kErrOk is what empties it.
    item.SetErrorCode(kErrUnknown);
    EXPECT_EQ(item.GetStatusText(), "Unknown error: disk full");
    item.SetErrorCode(kErrOk);
    EXPECT_EQ(item.ErrorMessage, "");
    EXPECT_EQ(item.GetStatusText(), "OK");
    item.SetErrorCode(kErrInvalidChars);
    EXPECT_EQ(item.GetStatusText(), "<>:\"/\\|*? is not supported in filenames");
    // Both codes give an empty status although a message is set, so a message alone does not make
    // a status text.
    for (int code : {99, 131}) {
        item.SetErrorCode(code);
        item.ErrorMessage = "x";
        EXPECT_EQ(item.GetStatusText(), "") << code;
    }
    // The message left by the loop survives the change of code. This code has an empty text of its
    // own but still gets the separator, hence ": x" and not an empty string as for 99 and 131.
    item.SetErrorCode(103);
    EXPECT_EQ(item.GetStatusText(), ": x");
}

TEST(TRenInfo, HasChanges_CountsCaseOnlyRenamesAndDateChanges)
{
    TRenInfo item("/d/a.jpg", true);
    item.NewName = "a.jpg";
    item.NewPath = "/d/";
    EXPECT_FALSE(item.HasChanges());
    // The comparison is case-sensitive: a.jpg to A.jpg is a rename that has to be carried out.
    item.NewName = "A.jpg";
    EXPECT_TRUE(item.HasChanges());
    item.NewName = "a.jpg";
    item.SetNewModifiedDate(45000);
    EXPECT_TRUE(item.HasChanges());
    // Takes the date out again, so the next check rests on the folder text alone.
    item.SetNewModifiedDate(0);
    item.NewPath = "/d";
    // The missing slash is added when the full name is joined, so /d and /d/ lead to the same file
    // even though they count as different folder texts.
    EXPECT_EQ(item.GetNewFullName(), "/d/a.jpg");
    EXPECT_TRUE(item.HasChanges()); // the folder text differs
}

TEST(TRenInfo, GetPathPart_CountsFromTheEndOrTheRoot)
{
    TRenInfo item("/Photos/2024/Summer trip/img.jpg", true);
    struct Case
    {
        int index;
        std::string_view part;
    };
    // The folder splits at its slashes into an empty part before the root slash, Photos, 2024 and
    // Summer trip. Positive numbers count from the end, so 1 is Summer trip and 4 the empty part;
    // negative ones count from the root, so -1 is the empty part and -4 Summer trip. Zero and
    // numbers beyond the four parts fall back to the nearest folder.
    for (const Case& c : {Case{1, "Summer trip"}, Case{2, "2024"}, Case{3, "Photos"}, Case{4, ""},
                          Case{9, "Summer trip"}, Case{0, "Summer trip"}, Case{-1, ""},
                          Case{-2, "Photos"}, Case{-4, "Summer trip"}, Case{-9, "Summer trip"}})
        EXPECT_EQ(item.GetPathPart(c.index), c.part) << c.index;
}

TEST(TRenInfo, LatitudeAndLongitudeTexts)
{
    TRenInfo item("/d/a.jpg", true);
    item.SetGpsLatitudeDegrees(48);
    item.SetGpsLatitudeMinutes(51);
    item.SetGpsLatitudeSeconds(30.24);
    item.SetGpsLatitudeDirection("N");
    // 48 + 51/60 + 30.24/3600 is 48.8584. The direction is stored apart from the numbers and sets
    // the sign when the text is made: S and W give a minus.
    EXPECT_EQ(item.LatitudeStr(), "48.8584");
    item.SetGpsLatitudeDirection("S");
    EXPECT_EQ(item.LatitudeStr(), "-48.8584");
    item.SetGpsLongitudeDegrees(122);
    item.SetGpsLongitudeMinutes(25);
    item.SetGpsLongitudeSeconds(9.84);
    item.SetGpsLongitudeDirection("W");
    EXPECT_EQ(item.LongitudeStr(), "-122.4194");
}

// The GPS numbers, track and disc share one block made on the first value other than 0: each
// reads 0 until set and keeps its own value, a -0.0 included.
TEST(TRenInfo, RareNumbersReadZeroUntilSet)
{
    TRenInfo item("/d/a.mp3", true);
    item.SetTrack(0);
    EXPECT_EQ(item.Track(), 0);
    EXPECT_EQ(item.GpsAltitude(), 0);
    item.SetGpsLongitudeSeconds(-0.0);
    // -0.0 compares equal to 0, so an equality check would pass even if the value had been dropped
    // as zero; the sign bit shows it was stored.
    EXPECT_TRUE(std::signbit(item.GpsLongitudeSeconds()));
    item.SetDiscCount(12);
    item.SetTrack(3);
    EXPECT_EQ(item.DiscCount(), 12);
    EXPECT_EQ(item.Track(), 3);
    EXPECT_EQ(item.Disc(), 0);
    EXPECT_EQ(item.TrackCount(), 0);
    EXPECT_EQ(item.GpsLatitudeDegrees(), 0);
    EXPECT_EQ(item.GpsAltitude(), 0);
}

TEST(TRenInfo, GpsPlaceNamesRunTheLookupOnce)
{
    TRenInfo item("/d/a.jpg", true);
    int calls = 0;
    TRenInfoHooks hooks;
    hooks.OnGpsLookup = [&calls](TRenInfo& r) {
        ++calls;
        r.SetGpsCity("Paris");
        // With this flag set, GpsCountry() below returns its empty text without a second call. A
        // place the lookup could not name therefore does not start it again at each read.
        r.GpsLocationFetched = true;
    };
    item.Hooks = &hooks;
    EXPECT_EQ(item.GpsCity(), ""); // no position: no lookup
    // The position flag opens the way to the lookup; without it the earlier read returned an empty
    // text and left the counter at 0.
    item.GpsExists = true;
    EXPECT_EQ(item.GpsCity(), "Paris");
    EXPECT_EQ(item.GpsCountry(), "");
    EXPECT_EQ(calls, 1);
}

// The texts few items hold share one store: each keeps its own value, a text read earlier stays
// valid while others are set, and clearing one leaves the rest.
TEST(TRenInfo, RareTextsKeepTheirValuesAndPlaces)
{
    TRenInfo item("/d/a.jpg", true);
    EXPECT_EQ(item.Subsecond(), "");
    EXPECT_EQ(item.ShortFilename(), "");
    item.SetSubsecond("42");
    // Holds a reference, not a copy, while more texts are added below. If the store moved its
    // strings as it grew, this reference would dangle.
    const std::string& subsecond = item.Subsecond();
    item.SetId3Year("1999");
    item.SetVideoFrameRate("25");
    item.SetNewNameOverride("given.jpg");
    item.CachedFileLine() = "line";
    item.AppendLogText("one\r\n");
    item.AppendLogText("two\r\n");
    const std::string& sizeText = item.SizeText();
    item.SetGpsCity("Paris");
    // Clears a text from the middle of those set, to show that removal neither shifts nor loses
    // its neighbours.
    item.SetId3Year({});
    EXPECT_EQ(subsecond, "42");
    // Comparing addresses proves the string stayed in place; equal values alone could also come
    // from a fresh copy.
    EXPECT_EQ(&subsecond, &item.Subsecond());
    EXPECT_EQ(&sizeText, &item.SizeText());
    EXPECT_EQ(item.id3Year(), "");
    EXPECT_EQ(item.VideoFrameRate(), "25");
    EXPECT_EQ(item.NewNameOverride(), "given.jpg");
    EXPECT_EQ(item.CachedFileLine(), "line");
    EXPECT_EQ(item.CachedFileLineParams(), "");
    EXPECT_EQ(item.LogText(), "one\r\ntwo\r\n");
    EXPECT_EQ(item.GpsLookupMessage(), "");
    EXPECT_EQ(item.GpsLatitudeDirection(), "");
}

TEST(TRenInfo, CsvValuesCountFromOne)
{
    TRenInfo item("/d/a.jpg", true);
    // Without a row every column reads as empty. Once there is one, numbers below 1 or past its
    // end do the same, so callers need no range check.
    EXPECT_EQ(item.GetCsvValue(1), "");
    item.CsvRow = std::make_unique<std::vector<std::string>>(std::vector<std::string>{"a", "b"});
    EXPECT_EQ(item.GetCsvValue(1), "a");
    EXPECT_EQ(item.GetCsvValue(2), "b");
    EXPECT_EQ(item.GetCsvValue(0), "");
    EXPECT_EQ(item.GetCsvValue(3), "");
}

TEST(TRenInfo_Hashes, AreComputedForRegularFilesOnly)
{
    TTempDir dir;
    TRenInfo abc(dir.write("abc.txt", "abc"), true);
    abc.AnalyzeFile(TAnalyzeSettings{});
    // These are the well-known digests of the three bytes "abc". MD5 comes in lower case and SHA-1
    // in upper case, and the comparison is exact.
    EXPECT_EQ(abc.Md5(), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(abc.Sha1(), "A9993E364706816ABA3E25717850C26C9CD0D89D");

    TRenInfo empty(dir.write("empty.txt", ""), true);
    empty.AnalyzeFile(TAnalyzeSettings{});
    EXPECT_EQ(empty.Size(), 0);
    // An empty file gets an empty text, not the digest that MD5 defines for zero bytes.
    EXPECT_EQ(empty.Md5(), "");

    TRenInfo folder(dir.path().string(), false);
    folder.AnalyzeFile(TAnalyzeSettings{});
    EXPECT_EQ(folder.Sha1(), "");

    // A FIFO named like a media file is never opened: reading it would block for ever.
    const std::string fifo = dir.file("song.mp3");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    TRenInfo pipe(fifo, true);
    pipe.AnalyzeFile(TAnalyzeSettings{});
    // Gives the pipe a size above 0, so the empty hash must come from the kind of file and not
    // from the rule for empty files.
    pipe.SetSize(10);
    EXPECT_EQ(pipe.Md5(), "");
}

TEST(TRenInfo_AnalyzeFile, ReadsSizeTimesAndCounts)
{
    TTempDir dir;
    const std::string path = dir.write("sub/photo.txt", "12345");
    dir.write("sub/other.txt", "x");
    dir.write("sub/.hidden", "x");
    std::filesystem::create_directory(dir.path() / "sub" / "inner");
    // A winter time, read while the test may run in summer: the conversion uses the rules of
    // that instant.
    const TDateTime winter = encodeDateTime({2023, 1, 15, 10, 30, 0, 0});
    const double unix = localDateTimeToUnix(winter);
    // The two entries are access and modification time, in the order utimensat expects.
    const timespec times[2] = {{static_cast<time_t>(unix), 0}, {static_cast<time_t>(unix), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

    TRenInfo item(path, true);
    EXPECT_EQ(item.MimeType(), ""); // not analysed yet
    item.AnalyzeFile(TAnalyzeSettings{});
    EXPECT_EQ(item.Size(), 5);
    EXPECT_EQ(item.SizeText(), "5 b");
    // The date has gone through Unix seconds and back in floating point, hence a tolerance here.
    // The new dates below are plain copies and must match exactly.
    EXPECT_NEAR(item.ModifiedDate(), winter, 1e-8);
    EXPECT_EQ(item.ModifiedDateText(), "2023-01-15 10:30:00");
    EXPECT_EQ(item.NewModifiedDate(), item.ModifiedDate());
    EXPECT_EQ(item.NewModifiedDateText(), "2023-01-15 10:30:00");
    EXPECT_EQ(item.NewCreatedDate(), item.CreatedDate());
    EXPECT_EQ(item.NewAccessedDate, item.AccessedDate);
    // Counts the folder that holds the file: photo.txt and other.txt are counted, .hidden is not,
    // and inner is its one subfolder.
    EXPECT_EQ(item.FilesInDir, 2);
    EXPECT_EQ(item.DirsInDir, 1);
    EXPECT_EQ(item.MimeType(), "text/plain");
    EXPECT_FALSE(item.HasChanges() && item.NewPath == item.Path);
    ClearItemCounts();

    std::filesystem::remove(path);
    // Analysing again after the file is gone must clear the old results. The size becomes 0 here,
    // not the -1 of an item that was never analysed.
    item.AnalyzeFile(TAnalyzeSettings{});
    EXPECT_EQ(item.Size(), 0);
    EXPECT_EQ(item.ModifiedDate(), 0);
    EXPECT_EQ(item.NewModifiedDate(), 0);
    EXPECT_EQ(item.AccessedDate, 0);
}

// A file whose metadata is read has its times read through the descriptor the reader uses; one
// that cannot be opened still has them, read by path.
TEST(TRenInfo_AnalyzeFile, ReadsTimesOfFilesWithAReader)
{
    TTempDir dir;
    const TDateTime winter = encodeDateTime({2023, 1, 15, 10, 30, 0, 0});
    const double unix = localDateTimeToUnix(winter);
    const timespec times[2] = {{static_cast<time_t>(unix), 0}, {static_cast<time_t>(unix), 0}};
    for (const bool readable : {true, false}) {
        const std::string path = dir.write(readable ? "a.jpg" : "b.jpg", "12345");
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        if (!readable) {
            ASSERT_EQ(chmod(path.c_str(), 0), 0);
            if (geteuid() == 0)
                continue; // root opens it anyway
        }
        TRenInfo item(path, true);
        // Makes sure the item has a reader; without one the test would not reach the descriptor
        // route it is about.
        ASSERT_NE(item.MetaFile(), nullptr);
        item.AnalyzeFile(TAnalyzeSettings{});
        EXPECT_EQ(item.Size(), 5) << path;
        EXPECT_NEAR(item.ModifiedDate(), winter, 1e-8) << path;
        EXPECT_EQ(item.NewModifiedDate(), item.ModifiedDate()) << path;
    }
    ClearItemCounts();
}

TEST(TRenInfo_Create, FolderTakesTheKindOfItsFirstFile)
{
    TTempDir dir;
    dir.write("album/b10.mp3", "");
    dir.write("album/b9.jpg", "");
    dir.write("album/.a.txt", "");
    std::filesystem::create_directory(dir.path() / "empty");

    TRenInfo album(dir.file("album"), false);
    // Digits compare as numbers, so b9 comes before b10. Plain text order would pick b10.mp3 and
    // make the album an audio item.
    EXPECT_EQ(album.MetaFilename(), dir.file("album/b9.jpg")); // natural order, hidden left out
    EXPECT_TRUE(album.IsImage);
    EXPECT_NE(album.MetaFile(), nullptr);
    EXPECT_EQ(album.Name, "album");
    album.AnalyzeFile(TAnalyzeSettings{});
    // Analysis leaves a folder's size at -1, and its size text stays empty.
    EXPECT_EQ(album.Size(), -1);
    EXPECT_EQ(album.SizeText(), "");
    EXPECT_EQ(album.MimeType(), "inode/directory");
    EXPECT_EQ(album.FileTypeDescription(), "Folder");

    TRenInfo empty(dir.file("empty"), false);
    EXPECT_EQ(empty.MetaFilename(), "");
    EXPECT_EQ(empty.MetaFile(), nullptr);
    EXPECT_FALSE(empty.IsImage || empty.IsAudio || empty.IsVideo || empty.IsDocument);
}

TEST(TRenInfo, SubFoldersAreSortedAndCached)
{
    TTempDir dir;
    for (const char* name : {"b", "A", "c", ".hidden"})
        std::filesystem::create_directory(dir.path() / name);
    const std::string file = dir.write("x.txt", "");
    TRenInfo item(file, true);
    // For a file, these are the folders beside it, without the hidden one.
    EXPECT_EQ(item.SubFolders(), (std::vector<std::string>{"A", "b", "c"}));
    // Created after the first read, so the count of 3 below shows that the list came from the
    // cache.
    std::filesystem::create_directory(dir.path() / "d");
    EXPECT_EQ(item.SubFolders().size(), 3u);
}

TEST(TRenInfo_AnalyzeFile, SkipsTheMetadataOfSwitchedOffKinds)
{
    TTempDir dir;
    const std::string path = dir.write("p.jpg", "not really a jpeg");
    TAnalyzeSettings off;
    off.dontAnalyzeImage = true;
    TRenInfo item(path, true);
    // Puts a value straight into the reader, since the file's own content is no JPEG and loading
    // is switched off.
    item.MetaFile()->AddValue("ImageWidth", "640");
    item.AnalyzeFile(off);
    // The fillers still run on what the reader holds; nothing was loaded from the file.
    EXPECT_EQ(item.Width, 640);
    // No resolution was given, so the filler falls back to 72.
    EXPECT_EQ(item.DPI, 72);
}

TEST(TRenInfo_ExifTool, ReadsTheWholeListOnce_AndMarksFailures)
{
    TTempDir dir;
    TBatchList list;
    // .pcx is read by ExifTool alone.
    TRenInfo& first = list.Add(std::make_unique<TRenInfo>(dir.write("a.pcx", "x"), true));
    TRenInfo& second = list.Add(std::make_unique<TRenInfo>(dir.write("b.pcx", "x"), true));
    first.AnalyzeFile(TAnalyzeSettings{});
    EXPECT_TRUE(first.ExifToolRead);
    // Only the first item was analysed, yet the second is marked too: the read covers the whole
    // list the item belongs to. Without that, each item would need a read of its own.
    EXPECT_TRUE(second.ExifToolRead);
    int calls = 0;
    TRenInfoHooks hooks;
    hooks.OnExifToolRead = [&calls](TRenInfo&) { ++calls; };
    first.Hooks = &hooks;
    // The item already counts as read although it has no values, so asking for one returns an
    // empty text and does not start another read.
    EXPECT_EQ(first.ExifToolValue("Anything"), "");
    EXPECT_EQ(calls, 0);
}

} // namespace
} // namespace nmw
