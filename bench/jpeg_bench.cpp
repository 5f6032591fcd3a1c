// Budget: reading the capture date and size of 2,000 JPEG files (warm cache) takes under 0.5 s in
// the Release build, and our reader stays at least 10 times faster than `exiftool -fast` asked
// for the same two fields over the same files in the same run.
//
// The files are copies of the exiftool-tagged fixtures of the metadata tests
// (tests/data/metadata/make_fixtures.sh); without ImageMagick and exiftool a built-in JPEG with an
// EXIF date is copied instead and only our side is timed. `--smoke` copies the built-in file a
// handful of times.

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

// A baseline JPEG of 640 by 480 whose EXIF holds DateTimeOriginal, for machines without the tools.
std::string builtInJpeg()
{
    const std::string date = "2024:05:17 08:30:00";
    std::string tiff = std::string("II*\0\x08\0\0\0", 8);
    // IFD0: one entry, the EXIF pointer to offset 26.
    tiff += std::string("\x01\0\x69\x87\x04\0\x01\0\0\0\x1A\0\0\0\0\0\0\0", 18);
    // EXIF IFD at 26: DateTimeOriginal, 20 ASCII bytes at offset 44.
    tiff += std::string("\x01\0\x03\x90\x02\0\x14\0\0\0\x2C\0\0\0\0\0\0\0", 18);
    tiff += date + '\0';
    const std::string payload = std::string("Exif\0\0", 6) + tiff;
    const std::size_t length = payload.size() + 2;
    std::string jpeg = "\xFF\xD8";
    jpeg += std::string{'\xFF', '\xE1', static_cast<char>(length >> 8),
                        static_cast<char>(length & 0xFF)} +
            payload;
    jpeg += std::string("\xFF\xC0\x00\x11\x08\x01\xE0\x02\x80\x03\x01\x22\x00\x02\x11\x01\x03"
                        "\x11\x01",
                        19);
    jpeg += std::string("\xFF\xDA\x00\x02", 4) + std::string(4096, '\x55') + "\xFF\xD9";
    return jpeg;
}

struct TResult
{
    nmw::bench::TTimes times;
    int withDate = 0;
};

TResult timeOurReader(const std::vector<std::string>& files)
{
    TResult result;
    result.times = nmw::bench::timeReaders(files, [&](const nmw::TMetaData& reader) {
        const std::string date = reader.GetValue("DateTimeOriginal");
        if (!date.empty() && reader.GetIntValue("ImageWidth") > 0 &&
            reader.GetIntValue("ImageHeight") > 0)
            ++result.withDate;
    });
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    const bool smoke = argc > 1 && std::string_view(argv[1]) == "--smoke";
    const int fileCount = smoke ? 8 : 2000;

    const fs::path dir =
        fs::temp_directory_path() / ("nmw-jpeg-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir / "fixtures");
    fs::create_directories(dir / "files");

    const bool tools = run("command -v exiftool >/dev/null && command -v convert >/dev/null");
    std::vector<fs::path> sources;
    // The smoke run skips the fixture script (several exiftool runs) and copies the built-in file.
    if (!smoke && tools &&
        run("sh '" NMW_SOURCE_DIR "/tests/data/metadata/make_fixtures.sh' '" +
            (dir / "fixtures").string() + "' >/dev/null 2>&1")) {
        for (const char* name : {"camera.jpg", "camera_mm.jpg", "progressive.jpg", "tagged.jpg"})
            sources.push_back(dir / "fixtures" / name);
    } else {
        const fs::path builtIn = dir / "fixtures" / "builtin.jpg";
        std::ofstream(builtIn, std::ios::binary) << builtInJpeg();
        sources.push_back(builtIn);
    }

    const std::vector<std::string> files =
        nmw::bench::copyFiles(sources, dir / "files", fileCount, "IMG");

    timeOurReader(files); // warms the page cache for both sides
    const TResult ours = timeOurReader(files);
    std::printf("namewright JPEG reader: %d files, %d with date and size, %s, %.0f files/s\n",
                fileCount, ours.withDate, nmw::bench::describe(ours.times).c_str(),
                fileCount / ours.times.wall);

    int status = ours.withDate == fileCount ? 0 : 1;
    if (!nmw::bench::compareWithExifTool(
            tools, "exiftool or ImageMagick not installed: only our reader was timed",
            "-DateTimeOriginal -ImageSize", dir / "files", ours.times, fileCount))
        status = 1;
    fs::remove_all(dir);
    return status;
}
