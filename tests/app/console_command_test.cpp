/*
 * Checks the command line built from a set of console choices in two ways. One test compares the
 * whole text for a table of choices, so the order of options, the quoting and what gets left out
 * are all fixed. The other hands the text to a real shell and looks at the arguments that come
 * out, which proves the quoting itself rather than its spelling.
 */
#include "app/console_command.h"

#include <gtest/gtest.h>

#include "app/platform/process_runner.h"

namespace nmw {
namespace {

TEST(ConsoleCommand, UpdateCommandTable)
{
    const std::string program = "/opt/nw/nmwrc";
    TConsoleCommandChoices fromPath;
    fromPath.source = TConsoleItemSource::FromPath;
    fromPath.path = "/home/me/My Photos";
    fromPath.subfolders = true;
    fromPath.itemMask = "*.jpg";
    TConsoleCommandChoices list;
    list.source = TConsoleItemSource::List;
    list.items = "a.txt\nb.txt\n";
    // A path left over from another source must not leak into the command: with List as the source
    // no -p is expected, and the line breaks in the items become semicolons.
    list.path = "/ignored";
    TConsoleCommandChoices copy;
    copy.batchMode = TConsoleBatchMode::Copy;
    copy.destinationFolder = "/out";
    // Copied from the case above so that the destination folder stays set; rename mode must then
    // leave out -d.
    TConsoleCommandChoices renameKeepsField = copy;
    renameKeepsField.batchMode = TConsoleBatchMode::Rename;
    TConsoleCommandChoices full;
    full.methodListFile = "/m/a.nmwr";
    full.folders = true;
    full.source = TConsoleItemSource::File;
    full.fileContainingItems = "/l.txt";
    full.itemOrder = "modifieddate";
    full.reverse = true;
    full.batchMode = TConsoleBatchMode::Move;
    full.logFile = "/log";

    const struct
    {
        const char* name;
        TConsoleCommandChoices choices;
        const char* command;
    } cases[] = {
        {"empty", {}, "'/opt/nw/nmwrc' -t files -m rename"},
        {"from path", fromPath,
         "'/opt/nw/nmwrc' -t files -p '/home/me/My Photos' -s -msk '*.jpg' -m rename"},
        {"list", list, "'/opt/nw/nmwrc' -t files -f 'a.txt;b.txt;' -m rename"},
        {"copy", copy, "'/opt/nw/nmwrc' -t files -m copy -d '/out'"},
        {"rename drops -d", renameKeepsField, "'/opt/nw/nmwrc' -t files -m rename"},
        {"everything", full,
         "'/opt/nw/nmwrc' -e '/m/a.nmwr' -t folders -i '/l.txt' -o 'modifieddate' -od -m move "
         "-l '/log'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConsoleCommand(program, c.choices), c.command) << c.name;
}

// What sh makes of the command is exactly what the user typed, whatever it holds.
TEST(ConsoleCommand, ValuesComeBackFromTheShellUnchanged)
{
    TConsoleCommandChoices choices;
    choices.source = TConsoleItemSource::FromPath;
    // Spaces, a semicolon, both command substitutions, both kinds of quote and a pipe: each would
    // split the argument or run something if it reached sh unquoted.
    choices.path = "/tmp/a;b $(echo run) `id` 'q' \"d\" |c";
    choices.itemMask = "*";
    choices.regexItemMask = "^a$|b\nline";
    choices.itemOrder = "it's";
    choices.batchMode = TConsoleBatchMode::Move;
    choices.destinationFolder = "$HOME";
    // The program's place holds printf: sh prints every argument on a line of its own.
    const std::string command = ConsoleCommand("printf", choices);
    // Cutting after the first space drops only the program word, as "printf" holds no space
    // itself. printf reuses its format for each argument, so a value that was split would show up
    // as extra lines.
    const std::string script = "printf '%s\\n' " + command.substr(command.find(' ') + 1);
    std::string out;
    std::string err;
    int exitCode = -1;
    ASSERT_TRUE(
        RunCommandTimeout("/bin/sh", {"-c", script}, out, err, exitCode, std::chrono::seconds(10)))
        << err;
    EXPECT_EQ(out, "-t\nfiles\n-p\n" + choices.path + "\n-msk\n*\n-r\n" + choices.regexItemMask +
                       "\n-o\nit's\n-m\nmove\n-d\n$HOME\n");
}

} // namespace
} // namespace nmw
