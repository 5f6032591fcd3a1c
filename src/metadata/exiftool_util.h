#pragma once

// The bridge to the external ExifTool program: reads every tag of many files in one run, learns
// once which extensions ExifTool reads and writes and which tags it writes (cached in
// "exiftool.json"), and writes one tag into one file.
//
// File names never pass through a shell and never become options: on the command line they follow
// "--", and in an argument file each is one line after "--", in exiftool's C-string form
// ("#[CSTR]") when it holds a line break; a name that form cannot spell goes on a command line. Output blocks are given to items by the directory and
// file name each block names, never by their order, since exiftool reports a missing file on
// standard error only (items/exiftool_items.h gives the blocks to items). The argument and output files live in a private temporary folder made for
// the run and removed with it.

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nmw {

// A failure of the ExifTool bridge; its message is what the item shows with status 125.
class EExifToolError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Above this many characters of arguments (each counted with a CR LF) an argument file replaces
// the command line.
inline constexpr std::size_t kExifToolCommandLineLimit = 32000;

// One file's block of ExifTool's output: the pairs in output order, and the folder and name of
// the file it describes (its -Directory and -FileName values).
struct TExifToolBlock
{
    std::vector<std::pair<std::string, std::string>> Pairs;
    std::string Directory;
    std::string FileName;
};

// A value of ExifTool's C-escaped text output (-args -ec) as the file holds it: "\n", "\r",
// "\t", "\\" and "\xHH" stand for the characters themselves. Without the escapes ExifTool would
// print every control character as "." and drop trailing spaces, and a value copied from one file
// to another would not be the one the first holds. A NUL is dropped, as ExifTool's plain output
// drops it: it ends a text where a file pads one, and no command line could write it back.
std::string ExifToolUnescapedValue(std::string_view value);

class TExifToolUtil
{
public:
    // Finds the program: "ExifTool/exiftool" in the program folder, else "exiftool" on the PATH.
    TExifToolUtil();

    // Reads the capability cache and runs ExifTool once ("-ver", or with the lists when a list
    // is empty or the cache is from another program version); writes the cache back unless it is
    // the shared one. Called once at start-up; the lists live until the process ends.
    void LoadCapabilities();
    // The same with the two cache files named (tests).
    void LoadCapabilities(const std::string& sharedCacheFile, const std::string& userCacheFile);
    // Whether LoadCapabilities has run in this process.
    static bool CapabilitiesLoaded();

    // Whether ExifTool reads files with this lower-case extension.
    static bool CanReadExtension(std::string_view lowerCaseExt);
    static bool CanWriteExtension(std::string_view ext);
    // The tags ExifTool writes, sorted.
    static std::vector<std::string> GetWritableFields();
    // Copies: the lists may be replaced meanwhile (the window loads them on a thread).
    static std::set<std::string> ReadableExtensions();
    static std::set<std::string> WritableExtensions();

    // Throws EExifToolError when ExifTool is not there; loads the capability lists (in memory
    // only) when no window has loaded them.
    void PrepareRead();
    // One ExifTool run over the files, each block of its output as it came; no files run
    // nothing. Sets the time limit by the number of files.
    std::vector<TExifToolBlock> ReadFiles(const std::vector<std::string>& fileNames);
    // Writes one tag into one file; true when ExifTool ran and succeeded within the time limit.
    // Throws EExifToolError when ExifTool is not there.
    bool WriteTag(const std::string& fileName, const std::string& tagName,
                  const std::string& value);

    // The blocks of ExifTool's "-args -ec" output, one per file, with their "-Tag=Value" pairs,
    // each value unescaped.
    static std::vector<TExifToolBlock> ParseBlocks(std::string_view output);
    // The line that names fileName in an argument file; nothing when exiftool cannot be given the
    // name there (a line break together with "$" or "@", which its C-string form cannot spell).
    static std::optional<std::string> ArgumentFileLine(std::string_view fileName);

    // The time limit of the next run.
    std::chrono::milliseconds Timeout{0};
    // The program run; may be replaced before use (tests).
    std::string ExifToolPath;
    // Above this many characters the arguments go into an argument file (tests lower it).
    std::size_t CommandLineLimit = kExifToolCommandLineLimit;
    // The program version the capability lists were made for.
    std::int32_t CacheVersion = 0;

private:
    void RequireExifTool() const;
    std::string runCommandLine(const std::vector<std::string>& fileNames);
    std::string runArgumentFile(const std::vector<std::string>& fileNames);
};

} // namespace nmw
