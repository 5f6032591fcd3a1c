// Budget: reading the duration and title of 2,000 audio and video files (warm cache) takes under
// 0.5 s in the Release build, and our readers stay at least 10 times faster than `exiftool -fast`
// asked for the same two fields over the same files in the same run.
//
// The files are copies of one-second clips ffmpeg makes at the start (MP3, FLAC, Ogg, M4A, MP4,
// MOV, MKV, WebM, AVI, WAV, AIFF, WMA), each with a title; without ffmpeg a built-in WAVE file
// with a title is copied instead. `--smoke` copies the built-in file a handful of times.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "bench_support.h"
#include "metadata/meta_data.h"

namespace {

namespace fs = std::filesystem;
using nmw::bench::run;

std::string le(std::uint32_t value, int bytes)
{
    std::string s;
    for (int i = 0; i < bytes; ++i)
        s += static_cast<char>((value >> (8 * i)) & 0xFF);
    return s;
}

// One second of 8 kHz 8-bit mono silence with an INFO title.
std::string builtInWave()
{
    const std::string format =
        "fmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(8000, 4) + le(8000, 4) + le(1, 2) + le(8, 2);
    const std::string info = "LIST" + le(4 + 8 + 8, 4) + "INFO" + "INAM" + le(8, 4) + "Silence";
    const std::string data = "data" + le(8000, 4) + std::string(8000, '\x80');
    const std::string body = "WAVE" + format + info + '\0' + data;
    return "RIFF" + le(static_cast<std::uint32_t>(body.size()), 4) + body;
}

struct TResult
{
    nmw::bench::TTimes times;
    int withDuration = 0;
    int withTitle = 0;
};

TResult timeOurReaders(const std::vector<std::string>& files)
{
    TResult result;
    result.times = nmw::bench::timeReaders(files, [&](const nmw::TMetaData& reader) {
        if (reader.GetIntValue("Duration") > 0)
            ++result.withDuration;
        if (!reader.GetValue("Title").empty())
            ++result.withTitle;
    });
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    const bool smoke = argc > 1 && std::string_view(argv[1]) == "--smoke";
    const int fileCount = smoke ? 8 : 2000;

    const fs::path dir =
        fs::temp_directory_path() / ("nmw-media-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir / "clips");
    fs::create_directories(dir / "files");

    std::vector<fs::path> sources;
    if (!smoke && run("command -v ffmpeg >/dev/null")) {
        const std::string audio = " -f lavfi -i anullsrc=r=44100:cl=stereo -t 1";
        const std::string video = " -f lavfi -i testsrc=size=16x16:rate=25 -t 1" + audio;
        for (const auto& [name, input] :
             {std::pair{"a.mp3", audio}, std::pair{"a.flac", audio}, std::pair{"a.ogg", audio},
              std::pair{"a.m4a", audio}, std::pair{"a.wav", audio},
              std::pair{"a.aiff", audio + " -write_id3v2 1"}, std::pair{"a.wma", audio},
              std::pair{"v.mp4", video}, std::pair{"v.mov", video}, std::pair{"v.mkv", video},
              std::pair{"v.webm", video}, std::pair{"v.avi", video}}) {
            const fs::path clip = dir / "clips" / name;
            if (run("ffmpeg -nostdin -loglevel error" + input +
                    " -metadata title=Clip -metadata artist=Bench '" + clip.string() +
                    "' >/dev/null 2>&1"))
                sources.push_back(clip);
        }
    }
    if (sources.empty()) {
        const fs::path builtIn = dir / "clips" / "builtin.wav";
        std::ofstream(builtIn, std::ios::binary) << builtInWave();
        sources.push_back(builtIn);
    }

    const std::vector<std::string> files =
        nmw::bench::copyFiles(sources, dir / "files", fileCount, "CLIP");

    timeOurReaders(files); // warms the page cache for both sides
    const TResult ours = timeOurReaders(files);
    std::printf("namewright media readers: %d files (%zu kinds), %d with duration, %d with title, "
                "%s, %.0f files/s\n",
                fileCount, sources.size(), ours.withDuration, ours.withTitle,
                nmw::bench::describe(ours.times).c_str(), fileCount / ours.times.wall);

    // MP3 and Ogg files carry no duration of their own; every other file has both.
    int status = ours.withTitle > 0 && ours.withDuration > 0 ? 0 : 1;
    if (!nmw::bench::compareWithExifTool(run("command -v exiftool >/dev/null"),
                                         "exiftool not installed: only our readers were timed",
                                         "-Duration -Title", dir / "files", ours.times, fileCount))
        status = 1;
    fs::remove_all(dir);
    return status;
}
