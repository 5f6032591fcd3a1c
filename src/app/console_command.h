#pragma once

// The command line of the separate console renamer (nmwrc beside the program; not part of this
// project), composed from the choices of the command-line dialog. Every value the user typed or
// chose is put in POSIX single quotes, so a path or a mask holding ";", "$(...)", "*", "|" or a
// quote reaches the console program as that one argument and runs or expands nothing.

#include <string>
#include <utility>
#include <vector>

namespace nmw {

enum class TConsoleItemSource { None, FromPath, List, File };
enum class TConsoleBatchMode { Rename, Move, Copy };

struct TConsoleCommandChoices
{
    std::string methodListFile;
    bool folders = false;
    TConsoleItemSource source = TConsoleItemSource::None;
    std::string path;
    bool subfolders = false;
    std::string itemMask;
    std::string regexItemMask;
    // As typed: one path per line.
    std::string items;
    std::string fileContainingItems;
    // Empty: none chosen.
    std::string itemOrder;
    bool reverse = false;
    TConsoleBatchMode batchMode = TConsoleBatchMode::Rename;
    std::string destinationFolder;
    std::string logFile;
};

// Ordered name=value entries; an empty value removes the entry, so empty fields give no option.
class TConsoleOptions
{
public:
    void Set(const std::string& name, const std::string& value);
    const std::vector<std::pair<std::string, std::string>>& Entries() const { return entries_; }
    // Each entry's name, and its value unless it equals the name ("-s", "-od"), with blanks
    // between.
    std::string ArgumentsText() const;

private:
    std::vector<std::pair<std::string, std::string>> entries_;
};

TConsoleOptions ConsoleOptions(const TConsoleCommandChoices& choices);
// The console program's path (quoted) and the arguments.
std::string ConsoleCommand(const std::string& consoleProgram,
                           const TConsoleCommandChoices& choices);
// The console renamer beside the program.
std::string ConsoleProgramPath();

} // namespace nmw
