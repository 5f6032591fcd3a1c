// Budget: reading a file that brings very many distinct key names peaks below 20 times the file's
// size plus 50 MB of resident memory in the Release build, and once its reader is freed the
// process is back within 16 MB of where it was before the load.
//
// Four files (tests/metadata/support/key_flood_files.h), each about 4 to 25 MB: a JPEG 2000 "xml "
// box of 600,000 distinct elements, a DOCX of 500,000 distinct custom properties and an ODT of as
// many user fields (each padded with a stored member), a PNG whose XMP packet has 1.5 million
// distinct properties. Each is read by a fresh process of this program (`--load FILE`), as an
// item is analysed: the reader the factory picks, LoadFromFile, then the reader freed; the
// process reports its peak (getrusage) and its resident memory before and after. `--smoke` uses
// files a twentieth of the size.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../tests/metadata/support/key_flood_files.h"
#include "bench_support.h"
#include "metadata/meta_data.h"
#include "metadata/reader_factory.h"

namespace {

namespace fs = std::filesystem;

constexpr double kMiB = 1024.0 * 1024.0;

std::size_t countValues(const nmw::TMetaData& reader)
{
    std::size_t count = reader.Values.size();
    for (const auto& child : reader.Children)
        count += countValues(*child);
    return count;
}

double peakResidentMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) * 1024.0 / kMiB;
}

// The child's side: loads one file and prints "before peak after values registry".
int loadOne(const std::string& path)
{
    const double before = static_cast<double>(nmw::bench::residentBytes()) / kMiB;
    std::size_t values = 0;
    {
        std::unique_ptr<nmw::TMetaData> reader = nmw::TMetaFileFactory::CreateForFile(path);
        try {
            reader->LoadFromFile(path);
        } catch (const std::exception&) {
            // As the item's analysis does: the reader keeps what it read.
        }
        values = countValues(*reader);
    }
    const double peak = peakResidentMiB();
    const double after = static_cast<double>(nmw::bench::residentBytes()) / kMiB;
    std::printf("%.1f %.1f %.1f %zu %zu\n", before, peak, after, values,
                nmw::MetaKeyRegistry().allKeyNames().size());
    return 0;
}

struct TCase
{
    const char* name;
    const char* fileName;
    std::function<std::string(std::size_t scale)> build;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--load") == 0)
        return loadOne(argv[2]);
    const bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
    const std::size_t divisor = smoke ? 20 : 1;

    std::string pattern = (fs::temp_directory_path() / "nmw-reader-memory-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path folder = pattern;
    const std::vector<TCase> cases = {
        {"K1 JPEG 2000, distinct XML elements", "k1.jp2",
         [](std::size_t d) { return nmw::test::jp2OfDistinctElements(600000 / d); }},
        {"K2 DOCX, distinct custom properties", "k2.docx",
         [](std::size_t d) {
             return nmw::test::docxOfDistinctProperties(500000 / d, 3000000 / d);
         }},
        {"K3 ODT, user fields", "k3.odt",
         [](std::size_t d) { return nmw::test::odtOfUserFields(470000 / d, 2000000 / d); }},
        {"K4 PNG, distinct XMP properties", "k4.png",
         [](std::size_t d) { return nmw::test::pngOfDistinctXmpProperties(1500000 / d); }},
    };
    bool allWithin = true;
    std::printf("%-38s %8s %9s %9s %9s %9s %9s %9s\n", "file", "MB", "peak MB", "limit MB",
                "before", "after", "values", "registry");
    for (const TCase& c : cases) {
        const fs::path path = folder / c.fileName;
        {
            const std::string bytes = c.build(divisor);
            std::ofstream(path, std::ios::binary)
                .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        const double size = static_cast<double>(fs::file_size(path)) / kMiB;
        std::string output;
        const std::string self = fs::read_symlink("/proc/self/exe").string();
        if (!nmw::bench::run("'" + self + "' --load '" + path.string() + "'", &output)) {
            std::printf("%-38s failed\n", c.name);
            allWithin = false;
            continue;
        }
        double before = 0, peak = 0, after = 0;
        std::size_t values = 0, registry = 0;
        if (std::sscanf(output.c_str(), "%lf %lf %lf %zu %zu", &before, &peak, &after, &values,
                        &registry) != 5) {
            std::printf("%-38s unreadable output: %s\n", c.name, output.c_str());
            allWithin = false;
            continue;
        }
        const double limit = 20 * size + 50;
        const bool within = peak < limit && after < before + 16;
        allWithin = allWithin && within;
        std::printf("%-38s %8.1f %9.1f %9.1f %9.1f %9.1f %9zu %9zu%s\n", c.name, size, peak, limit,
                    before, after, values, registry, within ? "" : "  OVER");
        fs::remove(path);
    }
    fs::remove_all(folder);
    // The smoke run only shows that the bench works: at a twentieth of the size the floor of a
    // load's budget and the process's own start-up memory decide the figures, and under the
    // sanitizers their allocator keeps freed memory back.
    return allWithin || smoke ? 0 : 1;
}
