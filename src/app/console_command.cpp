/*
 * Turns the choices of a dialog into one shell command line. ConsoleOptions stores them as ordered
 * name and value entries, leaving out what is empty or does not apply, ArgumentsText joins the
 * entries with blanks, and ConsoleCommand puts the quoted program in front. Typed values are
 * quoted before they are stored, so ArgumentsText must write them as they are.
 */
#include "app/console_command.h"

#include <algorithm>

#include "app/app_paths.h"
#include "app/shell_integration.h"
#include "app/text_utils.h"

namespace nmw {

namespace {

// A value the user gave, as one word for sh; nothing for an empty one (no option then).
std::string quoted(const std::string& value)
{
    return value.empty() ? std::string() : ShellQuote(value);
}

// The lines of a multi-line text, each followed by ";" (a last line break adds no empty item).
std::string joinedItems(const std::string& text)
{
    std::string joined;
    // Two lines a and b give a;b; as one text, which the caller quotes whole so that sh does not
    // take the semicolons as command separators.
    for (const std::string& line : SplitTextLines(text))
        joined += line + ";";
    return joined;
}

} // namespace

void TConsoleOptions::Set(const std::string& name, const std::string& value)
{
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [&](const auto& entry) { return entry.first == name; });
    if (value.empty()) {
        if (found != entries_.end())
            entries_.erase(found);
    } else if (found != entries_.end()) {
        found->second = value;
    } else {
        entries_.emplace_back(name, value);
    }
}

std::string TConsoleOptions::ArgumentsText() const
{
    std::string text;
    for (const auto& [name, value] : entries_) {
        text += name + " ";
        // A bare switch is stored with its own name as value and written once. A typed value
        // cannot be mistaken for one, since its quotes make '-l' differ from -l.
        if (value != name)
            text += value + " ";
    }
    if (!text.empty())
        text.pop_back();
    return text;
}

TConsoleOptions ConsoleOptions(const TConsoleCommandChoices& choices)
{
    TConsoleOptions options;
    options.Set("-e", quoted(choices.methodListFile));
    options.Set("-t", choices.folders ? "folders" : "files");
    if (choices.source == TConsoleItemSource::FromPath) {
        options.Set("-p", quoted(choices.path));
        options.Set("-s", choices.subfolders ? "-s" : "");
        options.Set("-msk", quoted(choices.itemMask));
        options.Set("-r", quoted(choices.regexItemMask));
    }
    if (choices.source == TConsoleItemSource::List)
        options.Set("-f", quoted(joinedItems(choices.items)));
    if (choices.source == TConsoleItemSource::File)
        options.Set("-i", quoted(choices.fileContainingItems));
    // Reverse counts only together with an order; alone it adds nothing.
    if (!choices.itemOrder.empty()) {
        options.Set("-o", quoted(choices.itemOrder));
        options.Set("-od", choices.reverse ? "-od" : "");
    }
    const bool moveOrCopy = choices.batchMode != TConsoleBatchMode::Rename;
    options.Set("-m", choices.batchMode == TConsoleBatchMode::Move   ? "move"
                      : choices.batchMode == TConsoleBatchMode::Copy ? "copy"
                                                                     : "rename");
    // A destination left over from another mode is ignored when renaming.
    if (moveOrCopy)
        options.Set("-d", quoted(choices.destinationFolder));
    options.Set("-l", quoted(choices.logFile));
    return options;
}

std::string ConsoleCommand(const std::string& consoleProgram, const TConsoleCommandChoices& choices)
{
    return ShellQuote(consoleProgram) + " " + ConsoleOptions(choices).ArgumentsText();
}

std::string ConsoleProgramPath()
{
    // No separator is added here, so the folder must end in a slash.
    return ProgramFolder() + "nmwrc";
}

} // namespace nmw
