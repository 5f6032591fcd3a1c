#pragma once

// Every action the main window offers, as a command with a name: its groups and its caption
// joined by " > " ("List > Mark all"). The names feed the command palette (a loose search over
// them, the most recently used first) and key the user's own keyboard shortcuts in the settings.
// This part knows no widget: the window hands it captions, click functions and the objects the
// commands stand for, and carries the shortcuts back to its actions.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

class QObject;

namespace nmw {

class TCommand
{
public:
    virtual ~TCommand() = default;

    // Groups and caption joined by " > "; the key of the stored shortcut and recent use.
    std::string Name;
    // A stored shortcut code (app/shortcut_keys.h); 0 = none.
    std::uint16_t Shortcut = 0;
    // The shortcut the command had when it was registered.
    std::uint16_t DefaultShortcut = 0;
    // The control a shortcut is limited to (the item grid for the list menus' commands): the
    // command runs only while that control has the focus. nullptr: the whole window. Not owned.
    QObject* Target = nullptr;

    // The name shown and searched.
    virtual std::string GetName() const { return Name; }
    virtual void Execute() = 0;
};

// A menu item or button.
class TControlCommand : public TCommand
{
public:
    // The menu item or button the command stands for; not owned.
    QObject* Control = nullptr;
    std::function<void()> OnClick;

    void Execute() override;
};

// One of the recent method-list files, by its position in that list.
class TRecentMethodListCommand : public TCommand
{
public:
    std::int32_t Index = 0;
    // The recent files (the settings' list); not owned.
    const std::vector<std::string>* RecentFiles = nullptr;
    // The caption of the "Load Method List" button.
    std::string LoadCaption;
    std::function<void(TRecentMethodListCommand&)> OnExecute;

    // LoadCaption > Recent > the file's name; empty while there is no such recent file.
    std::string GetName() const override;
    void Execute() override;
    // The recent file the command loads; empty when there is none.
    std::string FileName() const;
};

// A menu item as the palette walks it: an item with children is a submenu.
struct TCommandSource
{
    std::string Caption;
    // The item's object name (some items are left out by name).
    std::string ObjectName;
    std::uint16_t Shortcut = 0;
    QObject* Control = nullptr;
    std::function<void()> OnClick;
    std::vector<TCommandSource> Children;
};

// The name of a command, or nothing when the caption gives none: empty, "-", moreCaption (the
// translated "More") or "...". "&" marks, then "..." and ".." are removed from the joined name.
std::optional<std::string> CommandName(std::string_view prefix, std::string_view caption,
                                       std::string_view moreCaption);

// prefix + " > " + caption, or caption alone without a prefix.
std::string JoinCommandName(std::string_view prefix, std::string_view caption);

class TCommandPalette
{
public:
    static constexpr std::size_t kMaxRecent = 5;
    static constexpr std::string_view kSeparatorLine = "--";

    // The translated "More", which names no command.
    std::string MoreCaption = "More";
    // Menu items left out with everything under them: by object name, and by caption.
    std::vector<std::string> SkippedItemNames;
    std::vector<std::string> SkippedCaptions;

    // Appends the command; its shortcut becomes its default.
    TCommand& AddCommand(std::unique_ptr<TCommand> command);
    // A command for a caption and click function; nullptr when the caption names no command or
    // there is nothing to run.
    TControlCommand* AddControl(std::string_view prefix, std::string_view caption,
                                std::function<void()> onClick);
    // Each top-level item in order (see AddMenuItem).
    void AddMenu(std::string_view prefix, const std::vector<TCommandSource>& items,
                 QObject* target);
    // A leaf becomes a command with the item's shortcut as its default; a submenu extends the
    // prefix by its caption and recurses. Skipped items give nothing.
    void AddMenuItem(std::string_view prefix, const TCommandSource& item, QObject* target);
    // Sorts the commands by name without regard to case. Registration ends with it.
    void SortByName();

    const std::vector<std::unique_ptr<TCommand>>& Commands() const { return commands_; }
    std::size_t Count() const { return commands_.size(); }
    // The first command whose shown name is name exactly; nullptr for none (the separator line).
    TCommand* FindCommand(std::string_view name) const;

    // Most recent first, at most kMaxRecent.
    const std::vector<TCommand*>& Recent() const { return recent_; }
    void AddToRecent(TCommand& command);
    // Takes the stored names in their order (most recent first); names of no command are
    // dropped, letter case is not compared.
    void LoadRecent(const std::vector<std::string>& names);
    std::vector<std::string> SaveRecent() const;

    // The lines of the palette list for the typed text: with no text, the recent commands and
    // the separator line first; then every named command whose lower-case name holds the
    // lower-case text's characters in order, in the palette's order.
    std::vector<std::string> PaletteLines(std::string_view text) const;

    // Every command's shortcut from the stored table (its default where the table has no
    // member); nothing changes without a table. A member that names no command stays unused.
    void ApplyShortcuts(const nlohmann::ordered_json* shortcuts);
    // Stores the commands' shortcuts that differ from their defaults (0 for a removed one) and
    // drops the members of those back at their default; other members are kept.
    void StoreShortcuts(std::optional<nlohmann::ordered_json>& shortcuts) const;

private:
    bool isSkipped(const TCommandSource& item) const;

    std::vector<std::unique_ptr<TCommand>> commands_;
    std::vector<TCommand*> recent_;
};

} // namespace nmw
