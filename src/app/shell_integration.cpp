/*
 * Writes, checks and removes the per-user files that tie the program to the desktop. Path helpers
 * turn the environment into absolute paths, ownerOf decides from the marker line whether a file
 * may be touched, and writeOurFile and removeOurFile act on that answer. TFileAssociation and
 * TContextMenu build the file texts and pass them through these helpers, gathering failures in a
 * TErrors that is thrown at the end. The registration checks look for the same Exec or script line
 * that was written, so builder and check must share one string.
 */
#include "app/shell_integration.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <utility>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QStandardPaths>

#include "app/app_paths.h"
#include "app/ini_file.h"
#include "app/path_parts.h"
#include "app/platform/app_location.h"
#include "app/platform/file_store.h"
#include "app/platform/process_runner.h"
#include "app/platform/whole_file.h"

namespace nmw {

namespace {

// Appears in the entry's MimeType key, in the type file and as the key in mimeapps.list; the three
// must agree or the desktop cannot connect them.
constexpr std::string_view kMimeType = "application/x-namewright";
// Serves both as the entry's file name and as the value stored in mimeapps.list, which refers to
// entries by file name.
constexpr std::string_view kDesktopFileName = "namewright.desktop";
constexpr std::string_view kDefaultsSection = "Default Applications";
constexpr std::int64_t kMaxShellFileBytes = 1024 * 1024;
// Applies to each cache tool by itself, not to both together.
constexpr auto kCacheToolTimeout = std::chrono::seconds(20);

// HOME counts only when absolute; otherwise the password database is asked. The folder comes back
// with a trailing slash, or empty when neither source knows it.
std::string homeFolder()
{
    if (const char* env = std::getenv("HOME"); env != nullptr && env[0] == '/')
        return withTrailingSlash(env);
    // getpwuid returns a pointer into static storage, so the folder is turned into a string of our
    // own at once.
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir)
        return withTrailingSlash(entry->pw_dir);
    return {};
}

// The fallback is appended directly to the home folder, so it must not start with a slash and
// should end with one: "/home/u/" and ".config/" give "/home/u/.config/".
std::string xdgFolder(const char* variable, std::string_view fallbackBelowHome)
{
    // A relative value is invalid by the base-directory rules and is ignored.
    if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/')
        return withTrailingSlash(value);
    const std::string home = homeFolder();
    return home.empty() ? std::string() : home + std::string(fallbackBelowHome);
}

// Turns an unknown folder into an exception. Without it an empty folder would leave a relative
// path such as "applications/namewright.desktop", and files would land below the current
// directory.
std::string requireFolder(std::string folder, const char* variable)
{
    if (folder.empty())
        throw std::runtime_error(std::string("Neither ") + variable + " nor HOME is set");
    return folder;
}

std::string associationEntryPath()
{
    return requireFolder(XdgDataHome(), "XDG_DATA_HOME") + "applications/" +
           std::string(kDesktopFileName);
}

// The package lies in "mime/packages/", while NotifyShell hands update-mime-database the parent
// folder "mime", which is what that tool expects.
std::string mimePackagePath()
{
    return requireFolder(XdgDataHome(), "XDG_DATA_HOME") + "mime/packages/namewright.xml";
}

std::string mimeAppsListPath()
{
    return requireFolder(XdgConfigHome(), "XDG_CONFIG_HOME") + "mimeapps.list";
}

// What lies at a path we want to write: nothing, a file of ours, or something else.
enum class TFileOwner { None, Ours, Foreign };

std::optional<std::string> readSmallFile(const std::string& path)
{
    try {
        return readRegularFileAtMost(path, kMaxShellFileBytes);
    } catch (const std::exception&) {
        return std::nullopt; // a folder, a FIFO or an unreadable file: not ours either way
    }
}

// Compares whole lines, so a marker or Exec line inside a longer line does not count. A CR before
// the line break is ignored, which lets a file saved with CRLF still match.
bool holdsLine(std::string_view text, std::string_view wanted)
{
    std::size_t start = 0;
    // With "a\nb" (size 3) the lines start at 0 and 2, and then start becomes 4 and the loop ends.
    // Setting end to the size when no break is left is what guarantees this.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (line == wanted)
            return true;
        start = end + 1;
    }
    return false;
}

// Accepts the marker in the three forms the files here use: bare in key files, behind "# " in
// shell scripts and inside an XML comment in the type file. A new format with another comment sign
// needs its form added here, or its files would be taken for foreign ones.
bool isMarked(std::string_view text)
{
    const std::string marker(kShellFileMarker);
    return holdsLine(text, marker) || holdsLine(text, "# " + marker) ||
           holdsLine(text, "<!-- " + marker + " -->");
}

// The owner of what lies at path; text receives the contents of a file of ours.
TFileOwner ownerOf(const std::string& path, std::string* text = nullptr)
{
    struct stat st
    {
    };
    // lstat looks at the link itself, so a symbolic link is Foreign below even when it points to a
    // marked file.
    if (::lstat(path.c_str(), &st) != 0)
        return TFileOwner::None;
    auto contents = readSmallFile(path);
    if (!contents || !S_ISREG(st.st_mode) || !isMarked(*contents))
        return TFileOwner::Foreign;
    // Filled only for Ours; in the other cases the caller's string keeps what it held.
    if (text != nullptr)
        *text = std::move(*contents);
    return TFileOwner::Ours;
}

// Failures are collected, so one file in the way does not stop the others.
class TErrors
{
public:
    // Catches what derives from std::exception and files it under path, so the caller simply goes
    // on with its next step.
    void run(const std::string& path, const auto& action)
    {
        try {
            action();
        } catch (const std::exception& e) {
            add(path, e.what());
        }
    }
    void add(const std::string& path, const std::string& reason)
    {
        // One "path: reason" per line, with the line break placed before every entry but the
        // first.
        text_ += (text_.empty() ? "" : "\n") + path + ": " + reason;
    }
    // Must be called last: failures that were gathered but not thrown here would go unnoticed.
    void throwAny() const
    {
        if (!text_.empty())
            throw std::runtime_error(text_);
    }

private:
    std::string text_;
};

// The steps depend on each other: ownership is checked before anything changes, the folder must
// exist before the write, and the mode is set on the finished file. If only chmod fails, the new
// text stays in place and the failure is reported.
void writeOurFile(const std::string& path, const std::string& text, bool executable,
                  TErrors& errors)
{
    errors.run(path, [&] {
        if (ownerOf(path) == TFileOwner::Foreign)
            throw std::runtime_error("a file that Namewright did not write is in the way; it "
                                     "was left as it is");
        createFolderPath(std::filesystem::path(path).parent_path().string());
        writeWholeFileReplacing(path, text);
        if (executable && ::chmod(path.c_str(), 0755) != 0)
            throw std::runtime_error("cannot be made executable");
    });
}

void removeOurFile(const std::string& path, TErrors& errors)
{
    if (ownerOf(path) != TFileOwner::Ours)
        return; // nothing there, or someone else's
    // ENOENT means the file vanished after the ownership check, which is the result wanted anyway.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        errors.add(path, "cannot be removed");
}

bool ourFileHoldsLine(const std::string& path, std::string_view line)
{
    std::string text;
    // ownerOf must run first, since it fills text; the && guarantees that order.
    return ownerOf(path, &text) == TFileOwner::Ours && holdsLine(text, line);
}

// --- the file managers' files --------------------------------------------------------------------

struct TMenuFile
{
    std::string path;
    std::string text;
    // The line that names the helper: "registered" means our file holds it.
    std::string helperLine;
    // Scripts are started directly through their "#!/bin/sh" line, which needs the execute bit;
    // the Nemo action is only read and goes without it.
    bool executable;
};

// Two layers of escaping, argument first and string value second. A "$" in the path becomes "\$"
// by the first and "\\$" by the second. The %F stays outside the quotes so that the file manager
// replaces it with the selected files.
std::string helperExecLine()
{
    return "Exec=" + DesktopStringValue(DesktopExecArgument(ContextMenuHelperPath())) + " %F";
}

// Builds every path and text before anything is written, so an unknown data or config folder
// throws while the disk is still untouched. Each helperLine is the same string that goes into the
// text; a separate copy could drift apart and make IsRegistered answer false for a fresh file.
std::vector<TMenuFile> menuFiles()
{
    const std::string marker(kShellFileMarker);
    const std::string data = requireFolder(XdgDataHome(), "XDG_DATA_HOME");
    const std::string config = requireFolder(XdgConfigHome(), "XDG_CONFIG_HOME");
    const std::string exec = helperExecLine();
    // "$@" hands each selected path on as one word, spaces included, and exec lets the helper take
    // the place of the shell.
    const std::string scriptExec = "exec " + ShellQuote(ContextMenuHelperPath()) + " \"$@\"";
    const std::string script = "#!/bin/sh\n# " + marker +
                               "\n# Adds the selected files and folders to Namewright.\n" +
                               scriptExec + "\n";
    return {
        {data + "kio/servicemenus/namewright.desktop",
         "[Desktop Entry]\n"
         "Type=Service\n"
         "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\n"
         "MimeType=all/all;\n"
         "Actions=addToNamewright;\n" +
             marker +
             "\n\n"
             "[Desktop Action addToNamewright]\n"
             "Name=Add to Namewright\n"
             "Icon=edit-rename\n" +
             exec + "\n",
         exec, true},
        {data + "nemo/actions/namewright.nemo_action",
         "[Nemo Action]\n"
         "Name=Add to Namewright\n"
         "Comment=Add selected items to Namewright\n"
         "Icon-Name=edit-rename\n" +
             exec +
             "\n"
             "Selection=notnone\n"
             "Extensions=any;\n" +
             marker + "\n",
         exec, false},
        {data + "nautilus/scripts/Add to Namewright", script, scriptExec, true},
        {config + "caja/scripts/Add to Namewright", script, scriptExec, true},
    };
}

// Does nothing when the tool is not found on the search path or the folder does not exist, as when
// nothing was ever written there.
void runIfInstalled(const char* tool, const std::string& folder)
{
    const QString program = QStandardPaths::findExecutable(QString::fromLatin1(tool));
    if (program.isEmpty() || !folderExists(folder))
        return;
    // The caches only speed the desktop up; it rebuilds them itself when a tool fails.
    (void)TFileLauncher::RunWithTimeout(QFile::encodeName(program).toStdString(), {folder},
                                        kCacheToolTimeout, true);
}

} // namespace

std::string ProgramPath()
{
    return ProgramFolder() + "namewright";
}

std::string ContextMenuHelperPath()
{
    return ProgramFolder() + "nmwrcm";
}

std::string XdgDataHome()
{
    return userDataHome();
}

std::string XdgConfigHome()
{
    return xdgFolder("XDG_CONFIG_HOME", ".config/");
}

// Example: 50%$ becomes "50%%\$", quotes included. The percent sign is doubled because a single
// one starts a field code such as %f.
std::string DesktopExecArgument(std::string_view argument)
{
    std::string quoted = "\"";
    for (const char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    return quoted + "\"";
}

std::string DesktopStringValue(std::string_view text)
{
    std::string value;
    for (const char c : text) {
        switch (c) {
        case '\\':
            value += "\\\\";
            break;
        case '\n':
            value += "\\n";
            break;
        case '\t':
            value += "\\t";
            break;
        case '\r':
            value += "\\r";
            break;
        default:
            value += c;
        }
    }
    return value;
}

// A single quote cannot be escaped inside single quotes, so the text is closed, an escaped quote
// added and the text reopened: it's becomes 'it'\''s'. An empty text gives '', still one word.
std::string ShellQuote(std::string_view text)
{
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

// --- TFileAssociation ----------------------------------------------------------------------------

// The line of our type file that gives method lists their type.
constexpr std::string_view kTypeGlobLine = "    <glob pattern=\"*.nmwr\"/>";

// Both Add and IsAssociated use this line, so an entry written for a program in another folder no
// longer counts as ours. %f passes a single file, unlike the helper's %F.
std::string TFileAssociation::ExpectedExecLine()
{
    return "Exec=" + DesktopStringValue(DesktopExecArgument(ProgramPath())) + " %f";
}

// The paths are worked out outside errors.run, so an unknown folder throws at once instead of
// being collected.
void TFileAssociation::Add()
{
    TErrors errors;
    const std::string marker(kShellFileMarker);
    writeOurFile(associationEntryPath(),
                 "[Desktop Entry]\n"
                 "Type=Application\n"
                 "Name=Namewright\n"
                 "GenericName=Batch renamer\n"
                 "Comment=Rename files and folders in batches\n" +
                     ExpectedExecLine() +
                     "\n"
                     "Icon=edit-rename\n"
                     "Terminal=false\n"
                     "Categories=Utility;FileTools;\n"
                     "MimeType=" +
                     std::string(kMimeType) + ";\n" + marker + "\n",
                 false, errors);
    writeOurFile(mimePackagePath(),
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<!-- " +
                     marker +
                     " -->\n"
                     "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                     "  <mime-type type=\"" +
                     std::string(kMimeType) +
                     "\">\n"
                     "    <comment>Namewright file</comment>\n"
                     "    <sub-class-of type=\"text/plain\"/>\n" +
                     std::string(kTypeGlobLine) +
                     "\n"
                     "  </mime-type>\n"
                     "</mime-info>\n",
                 false, errors);
    // This list is shared with other programs and carries no marker. It is therefore loaded,
    // changed in one key and saved, never replaced by a text of ours.
    const std::string list = mimeAppsListPath();
    errors.run(list, [&] {
        TIniFile ini = TIniFile::load(list);
        ini.writeString(kDefaultsSection, kMimeType, std::string(kDesktopFileName) + ";");
        createFolderPath(XdgConfigHome());
        ini.save(list);
    });
    // Comes before throwAny, so the files that did succeed reach the caches even when another one
    // failed.
    NotifyShell();
    errors.throwAny();
}

void TFileAssociation::Remove()
{
    TErrors errors;
    removeOurFile(associationEntryPath(), errors);
    removeOurFile(mimePackagePath(), errors);
    const std::string list = mimeAppsListPath();
    errors.run(list, [&] {
        if (!fileExists(list))
            return;
        TIniFile ini = TIniFile::load(list);
        // Only our own default goes: the user may have chosen another program since.
        if (ini.readString(kDefaultsSection, kMimeType, "") != std::string(kDesktopFileName) + ";")
            return;
        ini.deleteKey(kDefaultsSection, kMimeType);
        ini.save(list);
    });
    NotifyShell();
    errors.throwAny();
}

// Looks at the two marked files only. mimeapps.list is not consulted, so the answer stays true
// after the user picks another default program.
bool TFileAssociation::IsAssociated()
{
    try {
        // Exact: on Linux two paths that differ in letter case are two programs. Without the
        // type the entry opens nothing, so both must be there.
        return ourFileHoldsLine(associationEntryPath(), ExpectedExecLine()) &&
               ourFileHoldsLine(mimePackagePath(), kTypeGlobLine);
    } catch (const std::exception&) {
        return false; // no home folder: nothing can be registered
    }
}

void TFileAssociation::NotifyShell()
{
    const std::string data = XdgDataHome();
    if (data.empty())
        return;
    runIfInstalled("update-mime-database", data + "mime");
    runIfInstalled("update-desktop-database", data + "applications");
}

// --- TContextMenu --------------------------------------------------------------------------------

std::vector<std::string> TContextMenu::Files()
{
    std::vector<std::string> paths;
    for (const TMenuFile& file : menuFiles())
        paths.push_back(file.path);
    return paths;
}

// Files in the way are reported together at the end, after the remaining file managers have been
// served.
void TContextMenu::Register()
{
    TErrors errors;
    for (const TMenuFile& file : menuFiles())
        writeOurFile(file.path, file.text, file.executable, errors);
    errors.throwAny();
}

void TContextMenu::Unregister()
{
    TErrors errors;
    for (const TMenuFile& file : menuFiles())
        removeOurFile(file.path, errors);
    errors.throwAny();
}

// One missing, foreign or outdated file makes the answer false; calling Register again rewrites
// the files that are ours.
bool TContextMenu::IsRegistered()
{
    try {
        for (const TMenuFile& file : menuFiles())
            if (!ourFileHoldsLine(file.path, file.helperLine))
                return false;
        return true;
    } catch (const std::exception&) {
        return false; // no home folder: nothing can be registered
    }
}

} // namespace nmw
