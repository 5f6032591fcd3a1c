// The audio and video readers, with the item fillers over them, against exiftool (and ffprobe
// where exiftool reports something else than the container's duration): small files made by
// ffmpeg at test time, and the audio, video and HEIF samples of the shared corpus. Each fact the
// program renames by (duration, picture size, frame rate, sample rate, channels, dates, track,
// disc, year, title, artist, album) must equal what the reference tools report for the same file.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/date_time.h"
#include "items/ren_info.h"
#include "items/item_values.h"
#include "metadata/meta_data.h"
#include "metadata/support/exiftool_json.h"
#include "support/temp_dir.h"

namespace nmw {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::haveProgram;
using test::quoted;
using test::runCommand;

// Brings a reference value to the text our readers are expected to give, whatever JSON type it
// arrives as. exiftool writes values that look like numbers without quotes, so a title of "1984"
// may come as a number and still has to compare as text.
std::string jsonText(const json& value)
{
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_number_integer())
        return std::to_string(value.get<std::int64_t>());
    // A whole number held as a float prints like an integer: 3.0 gives "3", where std::to_string
    // would give "3.000000". Below 1e15 the cast stays well inside 64 bits and is exact. A
    // fraction keeps six decimals, so 2.5 gives "2.500000".
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (d == std::floor(d) && std::fabs(d) < 1e15)
            return std::to_string(static_cast<std::int64_t>(d));
        return std::to_string(d);
    }
    // Booleans, lists, objects and null come out as JSON source, so a list keeps its brackets and
    // quotes.
    return value.dump();
}

// The first of several exiftool tags that the file has.
const json* firstOf(const json& report, std::initializer_list<const char*> keys)
{
    // The order of the keys is their priority, and a tag that is present but null counts as
    // absent. The pointer returned points into the report, so the report must outlive it.
    for (const char* key : keys)
        if (const auto it = report.find(key); it != report.end() && !it->is_null())
            return &*it;
    return nullptr;
}

// Seconds from a number or from Matroska's "00:00:02.003000000".
std::optional<double> seconds(const json& value)
{
    if (value.is_number())
        return value.get<double>();
    const std::string text = jsonText(value);
    int h = 0, m = 0;
    double s = 0;
    // This form has to be tried before strtod, which would read "00:01:02.5" only up to the first
    // colon and give 0. Here it gives 0 * 3600 + 1 * 60 + 2.5 = 62.5.
    if (std::sscanf(text.c_str(), "%d:%d:%lf", &h, &m, &s) == 3)
        return h * 3600 + m * 60 + s;
    char* end = nullptr;
    const double d = std::strtod(text.c_str(), &end);
    // A leading number is enough, so "12.5 s" gives 12.5. If strtod consumed nothing, the text
    // holds no duration.
    if (end != text.c_str())
        return d;
    return std::nullopt;
}

// "3/12", "3 of 12" or 3 as number and count.
std::pair<int, int> numberAndCount(const json& value)
{
    // Zero stands for a part that is not given: "3" gives {3, 0}, and text without a number gives
    // {0, 0}.
    int number = 0, count = 0;
    const std::string text = jsonText(value);
    // On "3/12" the first pattern stops at the slash after one number, so the second reads both
    // again. On "3 of 12" the first already returns 2 and the second is not tried.
    if (std::sscanf(text.c_str(), "%d of %d", &number, &count) < 2)
        std::sscanf(text.c_str(), "%d/%d", &number, &count);
    return {number, count};
}

// An MPEG audio header's sample rate, which exiftool -n gives as its table index.
int mpegSampleRate(const json& report)
{
    const json* version = firstOf(report, {"MPEGAudioVersion"});
    const json* index = firstOf(report, {"SampleRate"});
    // 0 means that no rate could be derived; run() then compares the general sample rate tags
    // instead.
    if (version == nullptr || index == nullptr)
        return 0;
    static const int rates[4][3] = {
        {11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};
    // Both are the header's raw bits.
    const int bits = version->get<int>(), i = index->get<int>();
    // The version bits pick the row and the index picks the column: 3 and 0 give 44100, 2 and 1
    // give 24000, 0 and 2 give 8000. Row 1 is the reserved version and holds zeros. An index of 3
    // has no column, so the range check must come before the lookup.
    return bits >= 0 && bits < 4 && i >= 0 && i < 3 ? rates[bits][i] : 0;
}

std::string extensionOf(const std::string& path)
{
    std::string ext = fs::path(path).extension().string();
    // The extension sets and comparisons below are all in lower case with the dot, so "A.MP3" has
    // to become ".mp3". The cast matters because std::tolower is undefined for a negative char.
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// Facts our readers do not give for a format, by design: MP3 and Ogg carry no duration of their
// own (the reference tools estimate one from the bit rate or the last page).
bool noDurationByDesign(const std::string& ext)
{
    // A member of this set makes compareDuration return before it counts a fact, so a duration
    // that the reference tool does report is ignored.
    static const std::set<std::string> kNone{".mp3", ".ogg", ".opus", ".ogv",  ".mpg",  ".mpeg",
                                             ".m2v", ".ivf", ".webp", ".heic", ".heif", ".avif"};
    return kNone.count(ext) != 0;
}

// Corpus files where our readers differ from exiftool by design, and the facts concerned.
struct TKnownDifference
{
    // Matched against the end of the full path, so the corpus may lie anywhere. The folder in
    // front of the name keeps an entry from covering files of the same name elsewhere.
    std::string_view file;  // the path's end
    // The names must be spelled exactly as they are passed to the compare methods of TComparison,
    // such as "sample rate" or "disc"; any other spelling excuses nothing.
    std::string_view facts; // space-separated fact names
    std::string_view reason;
};

constexpr TKnownDifference kKnownDifferences[] = {
    {"mediafile/full.wav", "track artist album title", "ID3 chunks of WAVE files are not read"},
    {"tinytag/id3_header_with_a_zero_byte.wav", "track title", "ID3 chunks of WAVE files"},
    {"tinytag/test-tagged.wav", "track year album", "ID3 chunks of WAVE files"},
    {"tinytag/id3v1-latin1.mp3", "track year artist album title", "ID3v1 tags are not read"},
    {"tinytag/mpeg25_id3v2.mp3", "title", "ID3v1 tags are not read"},
    {"tinytag/with_padded_id3_header.flac", "sample rate channels track year artist album title",
     "a FLAC file must start with its signature"},
    {"androidx-media/bear_with_id3.flac", "duration sample rate channels artist album title",
     "a FLAC file must start with its signature"},
    {"tinytag/UTF16.mp3", "sample rate",
     "the ID3 tag runs past the end of the cut file, so no frame header follows it"},
    {"tinytag/test2.wma", "artist title", "the ASF content description is not read"},
    {"beets/pure.wma", "artist title", "the ASF content description is not read"},
    {"beets/full.wma", "artist title", "the ASF content description is not read"},
    {"androidx-media/sample_rf64.wav", "sample rate channels", "RF64 is no RIFF form"},
    {"photoprism/quicktime-jpeg.mov", "duration width height date",
     "the first atom is neither moov, ftyp nor pnot"},
    {"androidx-media/sample_sef_slow_motion.mp4", "frame rate",
     "the frame rate comes from the first 11 time-to-sample entries"},
    {"libheif/clap-overflow-divide-zero.heic", "width height",
     "the meta box runs past the end of the file"},
    {"exiftool-t-images/RIFF.avi", "date", "AVI dates are read from INFO only"},
    {"exiftool-t-images/Pentax.avi", "date", "AVI dates are read from INFO only"},
    {"exiftool-t-images/FLAC.ogg", "sample rate channels", "Ogg FLAC streams are not read"},
};

// Tells whether a mismatch of this fact is expected for this file. The search goes on after an
// entry whose file matches but whose facts do not, so several entries may name one file.
bool knownDifference(const std::string& path, const std::string& fact)
{
    for (const TKnownDifference& known : kKnownDifferences) {
        if (!path.ends_with(known.file))
            continue;
        // The blanks added at both ends let the first and last names match like those in the
        // middle, and only as whole names: " title " is found in " track title ", while a mere
        // part of a word is not.
        std::string facts = " " + std::string(known.facts) + " ";
        if (facts.find(" " + fact + " ") != std::string::npos)
            return true;
    }
    return false;
}

struct TCompared
{
    // Counts each comparison made, whether it agreed, differed or was excused as a known
    // difference. It shows that an empty mismatch list comes from real comparisons and not from
    // having had nothing to compare.
    int facts = 0;
    std::vector<std::string> mismatches;
};

// Compares one file. The constructor analyses it with our readers, then run() sets each fact
// beside the reference report. Call run() once per object, since the counts and mismatches gather
// in result_ and a second call would add them again. The report is held by reference and must
// outlive the object.
class TComparison
{
public:
    TComparison(const std::string& path, const json& report, std::optional<double> ffprobeDuration)
        : path_(path), report_(report), ext_(extensionOf(path)), item_(path, true)
    {
        item_.AnalyzeFile();
        ffprobeDuration_ = ffprobeDuration;
    }

    TCompared run()
    {
        const TMetaData* meta = item_.MetaFile();
        // A file for which we have no metadata adds no facts and no mismatch, so it shows only in
        // the totals.
        if (meta == nullptr)
            return result_;
        compareDuration();
        if (item_.IsVideo || item_.IsImage) {
            compareInt("width", item_.Width, firstOf(report_, {"ImageWidth"}));
            compareInt("height", item_.Height, firstOf(report_, {"ImageHeight"}));
        }
        if (item_.IsVideo) {
            // Compared only when both sides give a rate. The tolerance of 0.01 absorbs our rounded
            // text: 30000/1001 is 29.97003, which we give as 29.97. AVI files are allowed half a
            // frame per second.
            if (const json* rate = firstOf(report_, {"VideoFrameRate", "FrameRate"});
                rate != nullptr && rate->is_number() && !item_.VideoFrameRate().empty())
                compareNear("frame rate", std::strtod(item_.VideoFrameRate().c_str(), nullptr),
                            rate->get<double>(), ext_ == ".avi" ? 0.5 : 0.01);
            compareDate();
        }
        // The ASF reader notes only that a file has audio.
        if (ext_ == ".wma" || ext_ == ".wmv" || ext_ == ".asf")
            return finishText(*meta);
        // Only MP3 needs the conversion from table index to Hz; for other formats the 0 leads to
        // the reported rate being compared as it stands.
        const int sampleRate = ext_ == ".mp3" ? mpegSampleRate(report_) : 0;
        if (sampleRate != 0)
            compareInt("sample rate", item_.GetMetaInteger("SampleRate"), sampleRate);
        else
            compareInt("sample rate", item_.GetMetaInteger("SampleRate"),
                       firstOf(report_, {"SampleRate", "AudioSampleRate"}));
        compareInt("channels", item_.GetMetaInteger("Channels"),
                   firstOf(report_, {"AudioChannels", "Channels", "NumChannels"}));
        return finishText(*meta);
    }

private:
    // The last step of both ways out of run(): ASF files come here without the sample rate and
    // channel checks. Track, disc, year, artist and album are compared for audio items only, the
    // title for every kind of item.
    TCompared finishText(const TMetaData& meta)
    {
        if (item_.IsAudio) {
            // Matroska's "TrackNumber" numbers the track entries, not the tune.
            const bool matroska = ext_ == ".mkv" || ext_ == ".mka" || ext_ == ".webm";
            // For Matroska only PartNumber may be used: with TrackNumber in the list, the number
            // of a stream entry would be compared with the tune's track.
            compareNumbers("track", item_.Track(), item_.TrackCount(),
                           matroska ? firstOf(report_, {"PartNumber"})
                                    : firstOf(report_, {"Track", "TrackNumber", "PartNumber"}));
            compareNumbers("disc", item_.Disc(), item_.DiscCount(),
                           firstOf(report_, {"PartOfSet", "DiskNumber", "Discnumber", "Disc"}));
            // A year, or a date starting with one ("Oct 3, 1995" is no year).
            if (const json* year =
                    firstOf(report_, {"Year", "RecordingTime", "Date", "ContentCreateDate"});
                year != nullptr && jsonText(*year).size() >= 4 &&
                std::all_of(jsonText(*year).begin(), jsonText(*year).begin() + 4, ::isdigit))
                compareText("year", YearText(item_.id3Year()), jsonText(*year).substr(0, 4));
            compareText("artist", item_.GetMetaValue("Artist"),
                        firstOf(report_, {"Artist", "Author"}));
            compareText("album", item_.GetMetaValue("Album"),
                        firstOf(report_, {"Album", "AlbumTitle"}));
        }
        compareText("title", meta.GetValue("Title"), firstOf(report_, {"Title"}));
        return result_;
    }

    void mismatch(const std::string& fact, const std::string& ours, const std::string& theirs)
    {
        // Every difference passes through here, so this is the one place where known differences
        // are dropped. The callers have counted the fact by then, so an excused one still appears
        // in the total.
        if (knownDifference(path_, fact))
            return;
        result_.mismatches.push_back(path_ + ": " + fact + " is \"" + ours + "\", expected \"" +
                                     theirs + "\"");
    }

    void compareDuration()
    {
        if (noDurationByDesign(ext_))
            return;
        std::optional<double> expected;
        const json* d = firstOf(report_, {"Duration"});
        if (d != nullptr)
            expected = seconds(*d);
        // ASF's play duration includes the preroll, which exiftool keeps and ffprobe removes;
        // ffprobe fails on some files, whose preroll is then taken off exiftool's figure.
        if (ext_ == ".wma" || ext_ == ".wmv" || ext_ == ".asf") {
            // The preroll is in milliseconds and the duration in seconds: 5.1 seconds with a
            // preroll of 3100 gives 5.1 - 3.1 = 2.0.
            const json* preroll = firstOf(report_, {"Preroll"});
            // An ffprobe figure of 0.01 seconds or less is taken as no answer, and the preroll is
            // then subtracted from exiftool's duration instead.
            if (ffprobeDuration_ && *ffprobeDuration_ > 0.01)
                expected = ffprobeDuration_;
            else if (expected && preroll != nullptr && preroll->is_number())
                expected = *expected - preroll->get<double>() / 1000;
        }
        // Without a usable reference there is nothing to compare, and no fact is counted.
        if (!expected)
            return;
        ++result_.facts;
        // Ours is an integer, so a reference of 12.5 accepts 12 and 13, while 13.2 rejects 12.
        const int ours = item_.GetMetaInteger("Duration");
        // Whole seconds, rounded: within a second of the reference.
        if (std::fabs(ours - *expected) > 1.0)
            mismatch("duration", std::to_string(ours), std::to_string(*expected));
    }

    void compareDate()
    {
        const json* date = firstOf(report_, {"CreateDate", "DateTimeOriginal"});
        // A date starting with "0000" is a zero placeholder rather than a time, so it is skipped
        // like a missing one.
        if (date == nullptr || !date->is_string() || date->get<std::string>().starts_with("0000"))
            return;
        ++result_.facts;
        // Matroska and ASF give UTC with a zone suffix; QuickTime's dates are UTC without one
        // (exiftool shows them as stored). Our dates are local times, so both are converted.
        static const std::set<std::string> quickTime{".mp4", ".mov", ".m4v",  ".m4a",
                                                     ".3gp", ".3g2", ".heic", ".avif"};
        // Works on a copy, so that a mismatch shows the date as exiftool gave it. For the listed
        // extensions "2021:03:04 05:06:07" becomes "2021:03:04 05:06:07Z" and is parsed as UTC;
        // without the suffix, the comparison would be off by the machine's distance from UTC.
        std::string text = date->get<std::string>();
        if (!text.ends_with('Z') && quickTime.count(ext_) != 0)
            text += 'Z';
        const TDateTime expected = TMetaData::ParseExifDateTime(text);
        // The dates differ in days, so 1.5 / 86400 is one and a half seconds, enough to absorb a
        // rounding step of one second.
        if (std::fabs(item_.MediaDate - expected) > 1.5 / 86400)
            mismatch("date", item_.GetMetaValue("DateTaken"), date->get<std::string>());
    }

    void compareInt(const std::string& fact, int ours, const json* theirs)
    {
        // A tag that is missing or not numeric is skipped without counting a fact.
        if (theirs == nullptr || !theirs->is_number())
            return;
        // Rounded rather than cut, so a reference of 2.9999 is compared as 3.
        compareInt(fact, ours, static_cast<int>(std::lround(theirs->get<double>())));
    }

    void compareInt(const std::string& fact, int ours, int theirs)
    {
        // A reference of 0 is taken as not known, which also covers a reported picture size of 0.
        if (theirs == 0)
            return;
        ++result_.facts;
        if (ours != theirs)
            mismatch(fact, std::to_string(ours), std::to_string(theirs));
    }

    // Unlike the other compare methods this one never skips, so the caller has to make sure that
    // both values exist.
    void compareNear(const std::string& fact, double ours, double theirs, double tolerance)
    {
        ++result_.facts;
        if (std::fabs(ours - theirs) > tolerance)
            mismatch(fact, std::to_string(ours), std::to_string(theirs));
    }

    void compareNumbers(const std::string& fact, int number, int count, const json* theirs)
    {
        if (theirs == nullptr)
            return;
        // The count has to agree too: a reference of "3" gives a count of 0, so our 3/12 would be
        // a mismatch.
        const auto [n, c] = numberAndCount(*theirs);
        ++result_.facts;
        if (n != number || c != count)
            mismatch(fact, std::to_string(number) + "/" + std::to_string(count), jsonText(*theirs));
    }

    void compareText(const std::string& fact, const std::string& ours, const json* theirs)
    {
        if (theirs != nullptr)
            compareText(fact, ours, jsonText(*theirs));
    }

    void compareText(const std::string& fact, const std::string& ours, const std::string& theirs)
    {
        std::string expected = theirs;
        // Strips trailing blanks and control characters, which all lie below 33, from the
        // reference only; ours must be equal as it stands. Without the cast, bytes of UTF-8
        // letters could be negative where char is signed and would be stripped as well.
        while (!expected.empty() && static_cast<unsigned char>(expected.back()) < 33)
            expected.pop_back();
        // An empty or blank reference text counts as no tag, so whatever we read for it is not
        // judged.
        if (expected.empty())
            return;
        ++result_.facts;
        if (ours != expected)
            mismatch(fact, ours, expected);
    }

    std::string path_;
    // Refers to the entry in compareAll's report map, not to a copy.
    const json& report_;
    std::string ext_;
    TRenInfo item_;
    // Filled for ASF files only; for the others compareDuration relies on exiftool's figure.
    std::optional<double> ffprobeDuration_;
    TCompared result_;
};

std::optional<double> ffprobeDuration(const std::string& path)
{
    // The csv=p=0 option leaves out the section name, so the output starts with the number that
    // strtod reads. Error messages are discarded, and output such as "N/A" ends as no value.
    const auto output = runCommand("ffprobe -v error -show_entries format=duration -of csv=p=0 " +
                                   quoted(path) + " 2>/dev/null");
    if (!output)
        return std::nullopt;
    char* end = nullptr;
    const double d = std::strtod(output->c_str(), &end);
    return end != output->c_str() ? std::optional<double>(d) : std::nullopt;
}

TCompared compareAll(const std::vector<std::string>& files)
{
    // The -n option makes exiftool give plain numbers instead of display text, for example seconds
    // rather than "0:00:12". The is_number() checks above depend on it, and so does the MP3 rate
    // table.
    const auto reports = test::runExifTool(files, "-n");
    TCompared total;
    for (const std::string& file : files) {
        const auto it = reports.find(file);
        // A file without a reference report is passed over and adds no facts.
        if (it == reports.end())
            continue;
        const std::string ext = extensionOf(file);
        std::optional<double> probed;
        // ffprobe is run only for the extensions whose duration compareDuration takes from it,
        // which spares one process for each of the other files.
        if (ext == ".wma" || ext == ".wmv" || ext == ".asf")
            probed = ffprobeDuration(file);
        const TCompared one = TComparison(file, it->second, probed).run();
        total.facts += one.facts;
        total.mismatches.insert(total.mismatches.end(), one.mismatches.begin(),
                                one.mismatches.end());
    }
    return total;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

TEST(MediaComparison, ReadersAndFillersEqualExifTool_OnFfmpegFixtures)
{
    if (!haveProgram("exiftool") || !haveProgram("ffmpeg") || !haveProgram("ffprobe"))
        GTEST_SKIP() << "exiftool, ffmpeg or ffprobe is not installed";
    const test::TTempDir dir;
    const std::string tags =
        " -metadata title=Holiday -metadata artist=Art -metadata album=Alb -metadata track=3/12"
        " -metadata disc=1/2 -metadata date=2019 -metadata genre=Rock";
    // The source is endless, so -t is needed to stop it. When this follows the video options, the
    // -t given there stands before this input and limits it, while the last -t limits the output;
    // either way the result lasts one second.
    const std::string audio = " -f lavfi -i anullsrc=r=44100:cl=stereo -t 1";
    const std::string video = " -f lavfi -i testsrc=size=16x16:rate=25 -t 1";
    // Given in UTC. The MP4 and MOV fixtures cover dates that are reported without a zone and the
    // Matroska one a date with a zone, so both branches of compareDate are used.
    const std::string when = " -metadata creation_time=2021-03-04T05:06:07Z";
    struct TFixture
    {
        const char* name;
        std::string options;
    };
    // ffmpeg picks the container by the extension of the name. The two MP3 files differ in the
    // version of their ID3v2 tag, and AIFF needs its own option because ffmpeg writes no ID3 tag
    // there by default.
    const std::vector<TFixture> fixtures{
        {"id3v24.mp3", audio + tags},
        {"id3v23.mp3", audio + tags + " -id3v2_version 3"},
        {"tags.flac", audio + tags},
        {"vorbis.ogg", audio + tags + " -c:a libvorbis"},
        {"opus.opus", " -f lavfi -i anullsrc=r=48000:cl=mono -t 1" + tags + " -c:a libopus"},
        {"aac.m4a", audio + tags},
        {"pcm.wav", audio + tags},
        {"id3.aiff", audio + tags + " -write_id3v2 1"},
        {"wma.wma", audio + tags},
        {"h264.mp4", video + audio + tags + when},
        {"located.mov", video + audio + tags + when},
        {"h264.mkv", video + audio + tags + when},
        {"vp8.webm", video + tags + " -c:v libvpx"},
        {"mpeg4.avi", video + audio + tags},
        {"wmv.wmv", video + audio + tags},
        {"mpeg2.m2v", video + " -c:v mpeg2video -f mpeg2video"},
        {"theora.ogv", video + " -c:v libtheora"},
    };
    std::vector<std::string> files;
    for (const TFixture& f : fixtures) {
        const std::string path = dir.file(f.name);
        // The -nostdin option keeps ffmpeg from reading the test's input. A fixture that cannot be
        // made ends the test here with its name, rather than being left out of the comparison.
        ASSERT_TRUE(runCommand("ffmpeg -nostdin -loglevel error -y" + f.options + " " +
                               quoted(path) + " 2>&1"))
            << f.name;
        files.push_back(path);
    }
    const TCompared result = compareAll(files);
    // An empty list would also result if nothing had been compared, hence the count after it: with
    // 17 fixtures the total must exceed 85 facts.
    EXPECT_TRUE(result.mismatches.empty()) << joined(result.mismatches);
    // Every fixture gave several facts to compare.
    EXPECT_GT(result.facts, 5 * static_cast<int>(files.size())) << result.facts;
}

TEST(MediaComparison, ReadersAndFillersEqualExifTool_OnTheCorpus)
{
    // The environment may point elsewhere (a worktree whose parent holds no corpus).
    const char* fromEnvironment = std::getenv("NMW_CORPUS_DIR");
    // The environment variable wins over the path compiled in.
    const fs::path corpus = fromEnvironment != nullptr ? fromEnvironment : NMW_CORPUS_DIR;
    if (!fs::is_directory(corpus))
        GTEST_SKIP() << "no corpus at " << corpus;
    // ffprobe is not required here: without its figure, ASF durations are checked against
    // exiftool's value less the preroll.
    if (!haveProgram("exiftool"))
        GTEST_SKIP() << "exiftool is not installed";
    static const std::set<std::string> kMedia{
        ".mp3",  ".flac", ".ogg", ".opus", ".m4a",  ".mp4", ".mov", ".wav",  ".aif",  ".aiff",
        ".aifc", ".wma",  ".wmv", ".mkv",  ".webm", ".mka", ".avi", ".heic", ".avif", ".webp"};
    std::vector<std::string> files;
    for (const char* folder : {"audio", "video", "heif", "exiftool-t-images"}) {
        // With the error code, a folder that is missing from the corpus gives an empty range
        // instead of an exception, so a partial corpus can still be used.
        std::error_code ec;
        for (const auto& entry : fs::recursive_directory_iterator(corpus / folder, ec))
            if (entry.is_regular_file() && kMedia.count(extensionOf(entry.path().string())))
                files.push_back(entry.path().string());
    }
    // A missing corpus skips the test, but one that exists and holds no media file in these
    // folders fails it.
    ASSERT_FALSE(files.empty());
    const TCompared result = compareAll(files);
    // Printed on success too, so that a drop in the number of files or facts can be noticed even
    // when nothing differs.
    std::cout << files.size() << " corpus files, " << result.facts << " facts compared, "
              << result.mismatches.size() << " differ\n";
    EXPECT_TRUE(result.mismatches.empty()) << joined(result.mismatches);
}

} // namespace
} // namespace nmw
