// The main window's commands: every menu item and button registered by name for the command
// palette and the keyboard shortcuts. Each command runs by its shortcut through one QAction, so a
// key never runs a command twice: the item grid's commands only while the grid has the focus,
// the others anywhere in the window.

#include "ui/main/main_window.h"

#include <algorithm>

#include <QAbstractButton>
#include <QAction>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

#include "app/command_palette.h"
#include "app/config.h"
#include "app/platform/qt_text.h"
#include "app/resource_strings.h"
#include "app/shortcut_keys.h"
#include "ui/dialogs/keyboard_shortcut.h"
#include "ui/dialogs/settings.h"
#include "ui/form_translation.h"
#include "ui/gui_helper.h"
#include "ui/main/command_palette_box.h"
#include "ui/shortcut_text.h"

namespace nmw {

namespace {

// Ctrl+P and F9, as stored codes.
constexpr std::uint16_t kPaletteShortcut = kShortcutCtrl | 0x50;
constexpr std::uint16_t kStartBatchShortcut = 0x78;
// The recent method lists are numbered from 0, so these are commands 0 to 9.
constexpr int kRecentMethodListCommands = 10;
// The tool tip a button had before it showed a shortcut.
const char* const kBaseToolTip = "nmwBaseToolTip";

// The caption used in command names. A button without text gives its object name, so that its
// command does not end up nameless.
std::string captionOf(const QAbstractButton& button)
{
    const QString text = button.text();
    return fromQString(text.isEmpty() ? button.objectName() : text);
}

// Returns the stored code of the action's key, with 0 for none. Of a sequence of several key
// strokes only the first counts, as a code holds one combination.
std::uint16_t shortcutOf(const QAction& action)
{
    const QKeySequence sequence = action.shortcut();
    return sequence.isEmpty() ? 0 : keyCombinationToShortcut(sequence[0]);
}

// A menu as the palette walks it. Submenus still empty (filled when they open) give nothing.
std::vector<TCommandSource> menuSources(const QMenu& menu)
{
    std::vector<TCommandSource> items;
    for (QAction* action : menu.actions()) {
        if (action->isSeparator())
            continue;
        TCommandSource item;
        item.Caption = fromQString(action->text());
        item.Control = action;
        // A submenu becomes a group named after the menu object, without a click or shortcut of
        // its own; its entries are collected by the recursive call. Any other action becomes a
        // command that triggers it.
        if (const QMenu* submenu = action->menu()) {
            item.ObjectName = fromQString(submenu->objectName());
            item.Children = menuSources(*submenu);
            if (item.Children.empty())
                continue;
        } else {
            item.ObjectName = fromQString(action->objectName());
            item.Shortcut = shortcutOf(*action);
            item.OnClick = [action] { action->trigger(); };
        }
        items.push_back(std::move(item));
    }
    return items;
}

} // namespace

// Registers the commands in a local palette, then sorts them and loads the recent names and the
// user's shortcuts, and only then hands the palette to the window. ApplyCommandShortcuts comes
// last because it reads the finished commands from the CommandPalette member. Captions are read
// from the widgets here, so the command names follow the texts the widgets have at this moment.
void TNmwrMain::BuildCommandPalette()
{
    auto palette = std::make_unique<TCommandPalette>();
    palette->MoreCaption = ResourceString("lang.txtmore");
    // Items that stand for other commands: the list popup's "Load List...", "Export..." and
    // "Clear List" are the compact list menu's "Load", "Export" and "Clear", and the toggles have
    // commands of their own.
    palette->SkippedItemNames = {"mniMoveSelected", "Add1", "LoadList1", "mniExportList",
                                 "ClearList1", "mniListLoad", "mniListSave", "mniListClear"};
    palette->SkippedCaptions = {fromQString(mniPairRenaming->text()),
                                fromQString(AutoRefresh->text())};

    // The window's own defaults become the commands' defaults.
    if (auto* selectAll = PopupList->findChild<QAction*>(QStringLiteral("mniSelectAll")))
        selectAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));

    // Registers one button as a command that clicks it. The shortcut is set as the current and the
    // default one; ApplyShortcuts further down gets the user's settings, while the settings dialog
    // is still given the default.
    const auto addButton = [&palette](std::string_view prefix, QAbstractButton* button,
                                      std::uint16_t shortcut) {
        TControlCommand* command =
            palette->AddControl(prefix, captionOf(*button), [button] { button->click(); });
        // AddControl may give no command, and then there is nothing to fill in.
        if (command == nullptr)
            return;
        // ApplyCommandShortcuts finds the button through Control, to show the key in its tool tip.
        command->Control = button;
        command->Shortcut = shortcut;
        command->DefaultShortcut = shortcut;
    };
    // A button with a menu adds the menu's entries under its caption instead of a command for
    // itself. The list menu's entries get the item grid as their target, which limits their
    // shortcuts to it.
    const auto addToolButton = [this, &palette, &addButton](std::string_view prefix,
                                                             QToolButton* button) {
        if (QMenu* menu = button->menu()) {
            palette->AddMenu(JoinCommandName(prefix, captionOf(*button)), menuSources(*menu),
                             menu == PopupSmallMenuList ? lstItems : nullptr);
            return;
        }
        addButton(prefix, button, 0);
    };

    // 1. The compact menu's buttons (their popups mirror the menu groups).
    for (QToolButton* button :
         pnlSmallMenuToolbar->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) {
        // Tests isHidden rather than isVisible, which would also be false for every button as long
        // as the window around them is not shown.
        if (!button->text().isEmpty() && !button->isHidden())
            addToolButton("", button);
    }
    // 2. The item list's popup, limited to the grid.
    palette->AddMenu(fromQString(lblToolbarList->text()), menuSources(*PopupList), lstItems);
    // 3. The side panels' buttons.
    const std::string show = ResourceString("lang.txtshow");
    for (const char* bar : {"pnlLeftButtons", "pnlRightButtons"}) {
        if (QWidget* buttons = findChild<QWidget*>(QString::fromLatin1(bar))) {
            for (QAbstractButton* button :
                 buttons->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly)) {
                // A name that is already registered is passed over, so two panel buttons with the
                // same caption do not give two commands of one name.
                if (!button->isHidden() && palette->FindCommand(JoinCommandName(
                                               show, captionOf(*button))) == nullptr)
                    addButton(show, button, 0);
            }
        }
    }
    // 4.-7. Start, the method stack and the method-list files.
    addButton("", btnStartBatch, kStartBatchShortcut);
    addToolButton("", btnAddMethod);
    const std::string methods = ResourceString("lang.txtmethods");
    for (QToolButton* button : {btnRemoveMethod, btnClearMethods, btnMethodTop, btnMethodUp,
                                btnMethodDown, btnMethodBottom})
        addToolButton(methods, button);
    addToolButton("", mniBatchMethodsLoad);
    addToolButton("", mniBatchMethodsSave);
    // 8. The recent method lists, named after their files while there are such files.
    const std::string loadCaption = captionOf(*mniBatchMethodsLoad);
    for (int i = 0; i < kRecentMethodListCommands; ++i) {
        auto command = std::make_unique<TRecentMethodListCommand>();
        command->Index = i;
        // The name is joined from the load caption, the word for recent and the number, so slot 3
        // ends in 3 whatever file it holds.
        command->Name = JoinCommandName(
            JoinCommandName(loadCaption, ResourceString("lang.txtrecent")), std::to_string(i));
        command->LoadCaption = loadCaption;
        // Points at the configuration's own list, not a copy: a file opened later shows up without
        // building the palette again. The list must therefore outlive the command.
        command->RecentFiles = &Config().methodsRecent;
        // The file is looked up when the command runs, and a slot without a file does nothing.
        command->OnExecute = [this](TRecentMethodListCommand& c) {
            const std::string path = c.FileName();
            if (!path.empty())
                LoadRecent(path);
        };
        palette->AddCommand(std::move(command));
    }
    // 9. The two toggles.
    const std::string options = fromQString(lblToolbarOptions->text());
    const std::string toggle = ResourceString("lang.txttoggle");
    for (QToolButton* button : {mniPairRenaming, AutoRefresh}) {
        // Named as the word for toggle and the button's caption in lower case: "Toggle" with "Auto
        // Refresh" gives "Toggle auto refresh". SkippedCaptions above holds these captions.
        TControlCommand* command = palette->AddControl(
            options, toggle + " " + fromQString(button->text().toLower()),
            [button] { button->click(); });
        if (command != nullptr)
            command->Control = button;
    }
    // The palette itself (Ctrl+P).
    const QString paletteCaption = QStringLiteral("Command palette");
    // Takes the translated caption when there is one, else the English text, and the command below
    // gets the same name.
    actCommandPalette->setText(
        FindFormText(QStringLiteral("TNmwrMain"), paletteCaption).value_or(paletteCaption));
    if (TControlCommand* command = palette->AddControl(
            "", fromQString(actCommandPalette->text()), [this] { ShowCommandPalette(); })) {
        // With the action as its Control, the command's key is set on this very action and no
        // second one is made for it.
        command->Control = actCommandPalette;
        command->Shortcut = kPaletteShortcut;
        command->DefaultShortcut = kPaletteShortcut;
    }

    // What the window made window-wide itself (Find) stays so.
    for (const auto& command : palette->Commands()) {
        const auto* control = dynamic_cast<const TControlCommand*>(command.get());
        auto* action = control != nullptr ? qobject_cast<QAction*>(control->Control) : nullptr;
        // A null target makes the shortcut window-wide. This has to be checked before
        // ApplyCommandShortcuts, which adds further actions to the window.
        if (action != nullptr && actions().contains(action))
            command->Target = nullptr;
    }

    palette->SortByName();
    palette->LoadRecent(Config().commandPaletteRecent);
    // A null pointer says that the configuration holds no shortcuts of the user's.
    palette->ApplyShortcuts(Config().keyboardShortcuts ? &*Config().keyboardShortcuts : nullptr);
    CommandPalette = std::move(palette);

    CommandPaletteBox->OnFill = [this](const QString& text) { return CommandPaletteLines(text); };
    CommandPaletteBox->OnChoose = [this](const QString& line) -> std::function<void()> {
        TCommand* command = CommandPalette->FindCommand(fromQString(line));
        if (command == nullptr)
            return {};
        // Recorded before the command runs: the box calls the returned function last, after it has
        // moved the focus and closed. The function keeps a plain pointer to the command, which the
        // palette owns.
        CommandPalette->AddToRecent(*command);
        return [command] { command->Execute(); };
    };
    ApplyCommandShortcuts();
}

// Puts each command's current key on an action and into the tool tip of its button. It runs after
// building and again whenever the settings store new shortcuts, so every step must bear repeating.
void TNmwrMain::ApplyCommandShortcuts()
{
    if (CommandPalette == nullptr)
        return;
    for (const auto& command : CommandPalette->Commands()) {
        const auto* control = dynamic_cast<const TControlCommand*>(command.get());
        auto* action = control != nullptr ? qobject_cast<QAction*>(control->Control) : nullptr;
        if (action == nullptr) {
            // An action made by an earlier call is used again; a second one with the same key
            // would make the shortcut ambiguous, and Qt then runs neither.
            const auto known = std::find_if(commandActions_.begin(), commandActions_.end(),
                                            [&](const auto& e) { return e.first == command.get(); });
            if (known != commandActions_.end()) {
                action = known->second;
            } else if (command->Shortcut != 0) {
                // A button or a recent list: an action of its own carries the shortcut.
                action = new QAction(this);
                TCommand* target = command.get();
                connect(action, &QAction::triggered, this, [target] { target->Execute(); });
                commandActions_.emplace_back(target, action);
            }
        }
        const auto keys = shortcutToKeyCombination(command->Shortcut);
        if (action != nullptr) {
            // A command whose key was taken away gets an empty sequence, which also clears the old
            // key from an action made earlier.
            action->setShortcut(keys ? QKeySequence(*keys) : QKeySequence());
            // A target that is a widget limits the key to it and its children; without one the
            // action goes to the window and works throughout it. Adding an action that the widget
            // already has does not double it.
            auto* scope = qobject_cast<QWidget*>(command->Target);
            action->setShortcutContext(scope != nullptr ? Qt::WidgetWithChildrenShortcut
                                                        : Qt::WindowShortcut);
            (scope != nullptr ? scope : static_cast<QWidget*>(this))->addAction(action);
        }
        // A button names its shortcut in its tool tip (the captions are translated by now).
        if (auto* button = control != nullptr ? qobject_cast<QAbstractButton*>(control->Control)
                                              : nullptr) {
            // The original tool tip is saved once, before a key is first added. Otherwise a change
            // from F9 to F10 would turn "Start (F9)" into "Start (F9) (F10)" instead of "Start
            // (F10)".
            if (!button->property(kBaseToolTip).isValid())
                button->setProperty(kBaseToolTip, button->toolTip());
            QString base = button->property(kBaseToolTip).toString();
            const QString keysText = ShortcutText(command->Shortcut);
            // Without a key the saved tool tip is put back as it was, even if it is empty.
            if (keysText.isEmpty()) {
                button->setToolTip(base);
                continue;
            }
            // A button without a tool tip shows its caption before the key, so that the key does
            // not stand alone.
            if (base.isEmpty())
                base = button->text();
            button->setToolTip(base + QStringLiteral(" (") + keysText + QLatin1Char(')'));
        }
    }
}

// The lines the palette box lists for a text; none as long as the palette has not been built.
QStringList TNmwrMain::CommandPaletteLines(const QString& text) const
{
    QStringList lines;
    if (CommandPalette == nullptr)
        return lines;
    for (const std::string& line : CommandPalette->PaletteLines(fromQString(text)))
        lines << toQString(line);
    return lines;
}

void TNmwrMain::prepareShortcutPage(TSettings& dialog)
{
    if (CommandPalette == nullptr)
        return;
    for (const auto& command : CommandPalette->Commands()) {
        TCommand* target = command.get();
        // The setter changes only the command's Shortcut field. The key itself starts to work when
        // StoreShortcuts below applies it. The setter keeps a plain pointer, so the palette must
        // not be rebuilt while the dialog can still call it.
        dialog.Commands.push_back({command->Name, command->Shortcut, command->DefaultShortcut,
                                   [target](std::uint16_t value) { target->Shortcut = value; }});
    }
    dialog.EditShortcut = [](QWidget* parent, const std::string& description,
                             std::uint16_t current,
                             std::uint16_t defaultValue) -> std::optional<std::uint16_t> {
        TfrmKeyboardShortcut editor(parent);
        editor.SetDescription(toQString(description));
        editor.DefaultShortcut = defaultValue;
        editor.SetShortcut(current);
        // Cancelling needs an answer of its own, since the code 0 already means no shortcut.
        if (ExecDialog(editor) != QDialog::Accepted)
            return std::nullopt;
        return editor.Shortcut;
    };
    // Writes the commands' current shortcuts to the configuration the dialog passes in, then moves
    // the actions and tool tips to the new keys, so they work without a restart.
    dialog.StoreShortcuts = [this](TConfig& config) {
        CommandPalette->StoreShortcuts(config.keyboardShortcuts);
        ApplyCommandShortcuts();
    };
}

void TNmwrMain::ShowCommandPalette()
{
    if (CommandPaletteBox != nullptr)
        CommandPaletteBox->Open();
}

} // namespace nmw
