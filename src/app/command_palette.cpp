/*
 * Builds a list of named commands from menu items and buttons, sorts it, and turns typed text into
 * the lines of a search list. Menu trees are walked recursively, and the leaves go through
 * AddControl and AddCommand into the owning vector. The recent list holds plain pointers into that
 * vector, so LoadRecent finds nothing until the commands are registered. Shortcuts start at their
 * registered default, are overridden by ApplyShortcuts and go back to the settings through
 * StoreShortcuts, with Name as the key.
 */
#include "app/command_palette.h"

#include <algorithm>
#include <utility>

#include "app/platform/unicode_case.h"
#include "app/resource_strings.h"
#include "app/text_utils.h"

namespace nmw {

namespace {

constexpr std::string_view kNameSeparator = " > ";

// The search resumes at the erase position, so text that closes up into a new match there goes
// too: six dots lose "..." twice and end empty.
void removeAll(std::string& text, std::string_view what)
{
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at))
        text.erase(at, what.size());
}

// Without a slash the whole path is the name; a path ending in a slash gives an empty one.
std::string fileNamePart(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

} // namespace

void TControlCommand::Execute()
{
    // Calling an empty std::function would throw, so a command without a handler does nothing.
    if (OnClick)
        OnClick();
}

std::string TRecentMethodListCommand::FileName() const
{
    // The sign is tested before the cast, since a negative Index would turn into a huge unsigned
    // position. The list is read at call time, so the answer follows its current content.
    if (RecentFiles == nullptr || Index < 0 ||
        static_cast<std::size_t>(Index) >= RecentFiles->size())
        return {};
    return (*RecentFiles)[static_cast<std::size_t>(Index)];
}

std::string TRecentMethodListCommand::GetName() const
{
    const std::string name = fileNamePart(FileName());
    // The empty name makes PaletteLines leave this command out while its position has no file.
    if (name.empty())
        return {};
    return JoinCommandName(JoinCommandName(LoadCaption, ResourceString("lang.txtrecent")), name);
}

void TRecentMethodListCommand::Execute()
{
    if (OnExecute)
        OnExecute(*this);
}

std::string JoinCommandName(std::string_view prefix, std::string_view caption)
{
    if (prefix.empty())
        return std::string(caption);
    std::string name(prefix);
    name += kNameSeparator;
    name += caption;
    return name;
}

std::optional<std::string> CommandName(std::string_view prefix, std::string_view caption,
                                       std::string_view moreCaption)
{
    // The raw caption is compared, before any "&" is removed, so moreCaption must match it
    // character for character.
    if (caption.empty() || caption == "-" || caption == moreCaption || caption == "...")
        return std::nullopt;
    // Cleaning comes after joining, so marks in the group captions go as well: "&List" and "Mark
    // &all..." give "List > Mark all".
    std::string name = JoinCommandName(prefix, caption);
    removeAll(name, "&");
    removeAll(name, "...");
    removeAll(name, "..");
    return name;
}

TCommand& TCommandPalette::AddCommand(std::unique_ptr<TCommand> command)
{
    command->DefaultShortcut = command->Shortcut;
    commands_.push_back(std::move(command));
    return *commands_.back();
}

TControlCommand* TCommandPalette::AddControl(std::string_view prefix, std::string_view caption,
                                             std::function<void()> onClick)
{
    std::optional<std::string> name = CommandName(prefix, caption, MoreCaption);
    // Separators and items without a click function end here, so callers can pass them unfiltered.
    if (!name || !onClick)
        return nullptr;
    auto command = std::make_unique<TControlCommand>();
    command->Name = std::move(*name);
    command->OnClick = std::move(onClick);
    return static_cast<TControlCommand*>(&AddCommand(std::move(command)));
}

bool TCommandPalette::isSkipped(const TCommandSource& item) const
{
    const auto has = [](const std::vector<std::string>& list, const std::string& text) {
        return std::find(list.begin(), list.end(), text) != list.end();
    };
    // An empty object name or caption is not looked up, so an empty entry in a skip list cannot
    // drop unnamed items.
    return (!item.ObjectName.empty() && has(SkippedItemNames, item.ObjectName)) ||
           (!item.Caption.empty() && has(SkippedCaptions, item.Caption));
}

void TCommandPalette::AddMenu(std::string_view prefix, const std::vector<TCommandSource>& items,
                              QObject* target)
{
    for (const TCommandSource& item : items)
        AddMenuItem(prefix, item, target);
}

void TCommandPalette::AddMenuItem(std::string_view prefix, const TCommandSource& item,
                                  QObject* target)
{
    if (isSkipped(item))
        return;
    if (item.Children.empty()) {
        TControlCommand* command = AddControl(prefix, item.Caption, item.OnClick);
        if (command == nullptr)
            return;
        command->Control = item.Control;
        // AddCommand ran while Shortcut was still 0 and stored that as the default, so both fields
        // are set again here.
        command->Shortcut = item.Shortcut;
        command->DefaultShortcut = item.Shortcut;
        command->Target = target;
        return;
    }
    // A submenu without a caption adds no level: its children keep the outer prefix.
    const std::string inner =
        item.Caption.empty() ? std::string(prefix) : JoinCommandName(prefix, item.Caption);
    for (const TCommandSource& child : item.Children)
        AddMenuItem(inner, child, target);
}

void TCommandPalette::SortByName()
{
    // The lower-case keys are computed once per command instead of in each comparison. Only the
    // owning pointers move, so command addresses held elsewhere stay valid.
    std::vector<std::pair<std::string, std::unique_ptr<TCommand>>> keyed;
    keyed.reserve(commands_.size());
    for (auto& command : commands_)
        keyed.emplace_back(utf8Lower(command->Name), std::move(command));
    // Stable sorting keeps commands with equal keys in registration order.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    commands_.clear();
    for (auto& entry : keyed)
        commands_.push_back(std::move(entry.second));
}

TCommand* TCommandPalette::FindCommand(std::string_view name) const
{
    for (const auto& command : commands_) {
        if (command->GetName() == name)
            return command.get();
    }
    return nullptr;
}

void TCommandPalette::AddToRecent(TCommand& command)
{
    // The old entry is removed first, so a command occurs once: with A B C in the list, using C
    // gives C A B. A sixth command pushes out the last one.
    const auto at = std::find(recent_.begin(), recent_.end(), &command);
    if (at != recent_.end())
        recent_.erase(at);
    recent_.insert(recent_.begin(), &command);
    if (recent_.size() > kMaxRecent)
        recent_.resize(kMaxRecent);
}

void TCommandPalette::LoadRecent(const std::vector<std::string>& names)
{
    // The stored order is the order of use, most recent first: it is kept across a restart.
    recent_.clear();
    for (const std::string& stored : names) {
        const std::string wanted = utf8Lower(stored);
        for (const auto& command : commands_) {
            if (utf8Lower(command->Name) != wanted)
                continue;
            // A name stored twice is taken once, at its first place. Names without a command use
            // up none of the five slots.
            if (std::find(recent_.begin(), recent_.end(), command.get()) == recent_.end())
                recent_.push_back(command.get());
            break;
        }
        if (recent_.size() == kMaxRecent)
            break;
    }
}

std::vector<std::string> TCommandPalette::SaveRecent() const
{
    std::vector<std::string> names;
    names.reserve(recent_.size());
    for (const TCommand* command : recent_)
        names.push_back(command->Name);
    return names;
}

std::vector<std::string> TCommandPalette::PaletteLines(std::string_view text) const
{
    const std::string filter = utf8Lower(text);
    std::vector<std::string> lines;
    // Recent commands come above the separator and appear again in the full list below it.
    if (filter.empty() && !recent_.empty()) {
        for (const TCommand* command : recent_)
            lines.push_back(command->GetName());
        lines.emplace_back(kSeparatorLine);
    }
    for (const auto& command : commands_) {
        std::string name = command->GetName();
        // With the text "lma", "List > Mark all" matches, because l, m and a occur in that order.
        if (!name.empty() && MatchesSubsequence(utf8Lower(name), filter))
            lines.push_back(std::move(name));
    }
    return lines;
}

void TCommandPalette::ApplyShortcuts(const nlohmann::ordered_json* shortcuts)
{
    if (shortcuts == nullptr || !shortcuts->is_object())
        return;
    for (const auto& command : commands_) {
        // Starting from the default undoes an override from an earlier call whose member has since
        // gone from the table.
        command->Shortcut = command->DefaultShortcut;
        const auto member = shortcuts->find(command->Name);
        if (member == shortcuts->end() || !member->is_number_integer())
            continue;
        const auto value = member->get<std::int64_t>();
        // A code outside 16 bits is none the settings ever held: the default stays.
        if (value >= 0 && value <= 0xFFFF)
            command->Shortcut = static_cast<std::uint16_t>(value);
    }
}

void TCommandPalette::StoreShortcuts(std::optional<nlohmann::ordered_json>& shortcuts) const
{
    if (!shortcuts || !shortcuts->is_object())
        shortcuts = nlohmann::ordered_json::object();
    for (const auto& command : commands_) {
        // Leaving defaults out of the table lets a later change of a default reach users who never
        // changed that shortcut.
        if (command->Shortcut == command->DefaultShortcut)
            shortcuts->erase(command->Name);
        else
            (*shortcuts)[command->Name] = command->Shortcut;
    }
}

} // namespace nmw
