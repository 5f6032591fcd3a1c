#pragma once

// The program's place in the desktop, as per-user freedesktop files: the association of method
// lists (".nmwr") with the program, and the "Add to Namewright" entry of the file managers' menus,
// which runs the helper nmwrcm on the selection. Every file we write carries a marker line; only
// marked files are ever replaced or removed, so a file of the same name that someone else wrote
// stays. "Registered" means our files exist and name the program that asks.
//
// Paths, with the usual defaults for unset variables:
//   $XDG_DATA_HOME/applications/namewright.desktop     the program's entry (MimeType, Exec)
//   $XDG_DATA_HOME/mime/packages/namewright.xml        the type application/x-namewright (*.nmwr)
//   $XDG_CONFIG_HOME/mimeapps.list                     its default application
//   $XDG_DATA_HOME/kio/servicemenus/namewright.desktop Dolphin and other KDE file managers
//   $XDG_DATA_HOME/nemo/actions/namewright.nemo_action Nemo
//   $XDG_DATA_HOME/nautilus/scripts/Add to Namewright  Nautilus (its Scripts menu)
//   $XDG_CONFIG_HOME/caja/scripts/Add to Namewright    Caja (its Scripts menu)

#include <string>
#include <string_view>
#include <vector>

namespace nmw {

// The program and the helper the files name: ProgramFolder() + "namewright" / "nmwrcm".
std::string ProgramPath();
std::string ContextMenuHelperPath();

// The per-user folders of the base-directory rules, with a trailing "/": the variable when it
// holds an absolute path, else the default below $HOME. Empty when neither is known.
std::string XdgDataHome();
std::string XdgConfigHome();

// The marker line every file of ours carries (behind a comment sign where the format needs one).
inline constexpr std::string_view kShellFileMarker = "X-Namewright-Generated=true";

// An argument of an Exec key, quoted as the Desktop Entry rules say: in double quotes, with '"',
// '`', '$' and '\' escaped by a backslash and '%' doubled. Still to be escaped as a string value
// (DesktopStringValue) before it goes into a file.
std::string DesktopExecArgument(std::string_view argument);
// The escapes of a string value in a desktop or key file: '\' as "\\", line breaks, tabs and CR
// as "\n", "\t" and "\r".
std::string DesktopStringValue(std::string_view text);
// A text in POSIX single quotes ("'" written as '\''), safe as one word for sh.
std::string ShellQuote(std::string_view text);

// The file association of method lists.
class TFileAssociation
{
public:
    // Writes the program's entry, the type and its default, then NotifyShell. A foreign file in
    // the way is kept and reported: throws std::runtime_error naming every file that could not be
    // written, after writing the others.
    static void Add();
    // Removes our files and our default (a default naming another program stays), then
    // NotifyShell. Nothing registered is no error. Throws like Add for files that could not go.
    static void Remove();
    // True when our entry exists and its Exec line names this program (letter case aside).
    static bool IsAssociated();
    // Refreshes the desktop's caches of types and entries with update-mime-database and
    // update-desktop-database when they are installed; their failures are not ours to report.
    static void NotifyShell();

    // The Exec line the entry holds for this program.
    static std::string ExpectedExecLine();
};

// The file managers' "Add to Namewright" entry.
class TContextMenu
{
public:
    // Writes every file manager's file; throws like TFileAssociation::Add.
    static void Register();
    static void Unregister();
    // True when every file of ours exists and names this program's helper.
    static bool IsRegistered();

    // Full paths of the files, in the order of the table above.
    static std::vector<std::string> Files();
};

} // namespace nmw
