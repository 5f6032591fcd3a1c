#include "app/shell_integration.h"

#include <filesystem>
#include <stdexcept>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "app/app_paths.h"
#include "app/config.h"
#include "app/ini_file.h"
#include "app/platform/process_runner.h"
#include "support/data_folders.h"

namespace nmw {
namespace {

namespace fs = std::filesystem;

// The program an Exec line starts, read the way a desktop reads it: the string escapes first,
// then the quoting of the first argument, then "%%".
std::string programOfExecLine(const std::string& line)
{
    EXPECT_TRUE(line.starts_with("Exec=")) << line;
    std::string value;
    for (std::size_t i = 5; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
            const char next = line[++i];
            value += next == 'n'   ? '\n'
                     : next == 't' ? '\t'
                     : next == 'r' ? '\r'
                     : next == 's' ? ' '
                                   : next;
        } else {
            value += line[i];
        }
    }
    std::string program;
    if (value.empty() || value[0] != '"')
        return value.substr(0, value.find(' '));
    std::size_t i = 1;
    for (; i < value.size() && value[i] != '"'; ++i) {
        if (value[i] == '\\' && i + 1 < value.size())
            ++i;
        program += value[i];
    }
    EXPECT_LT(i, value.size()) << "unterminated quote: " << value;
    for (std::size_t at = program.find("%%"); at != std::string::npos;
         at = program.find("%%", at + 1))
        program.erase(at, 1);
    return program;
}

std::string execLineOf(const std::string& path)
{
    const std::string text = test::readFile(path);
    const auto start = text.find("\nExec=");
    EXPECT_NE(start, std::string::npos) << path;
    return text.substr(start + 1, text.find('\n', start + 1) - start - 1);
}

bool executable(const std::string& path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IXUSR) != 0;
}

class ShellIntegration : public ::testing::Test
{
protected:
    std::string entry() const { return folders.userHome() + "applications/namewright.desktop"; }
    std::string mimePackage() const { return folders.userHome() + "mime/packages/namewright.xml"; }
    std::string mimeApps() const { return folders.configHome() + "mimeapps.list"; }
    std::string defaultApp() const
    {
        return TIniFile::load(mimeApps())
            .readString("Default Applications", "application/x-namewright", "");
    }
    void useProgramFolder(const std::string& folder)
    {
        fs::create_directories(folder);
        SetProgramFolder(folder);
    }

    test::TDataFolders folders;
};

// Registered means our entry names the program that asks: moving it, or a path that differs only
// in letter case (another program on Linux), needs a new registration.
TEST_F(ShellIntegration, AssociationFollowsTheProgramPath)
{
    EXPECT_FALSE(TConfig::IsFileAssociated());
    TConfig::RegisterFileAssociationElevated(true);
    EXPECT_TRUE(TConfig::IsFileAssociated());
    EXPECT_EQ(programOfExecLine(execLineOf(entry())), ProgramPath());
    EXPECT_NE(test::readFile(entry()).find("MimeType=application/x-namewright;"),
              std::string::npos);
    const std::string package = test::readFile(mimePackage());
    EXPECT_NE(package.find("<glob pattern=\"*.nmwr\"/>"), std::string::npos);
    EXPECT_NE(package.find("<sub-class-of type=\"text/plain\"/>"), std::string::npos);
    EXPECT_EQ(defaultApp(), "namewright.desktop;");

    useProgramFolder(folders.temp.file("moved") + "/");
    EXPECT_FALSE(TConfig::IsFileAssociated());
    TConfig::RegisterFileAssociationElevated(true);
    EXPECT_TRUE(TConfig::IsFileAssociated());
    useProgramFolder(folders.temp.file("MOVED") + "/");
    EXPECT_FALSE(TConfig::IsFileAssociated());
}

// Associated means the entry and the type together: either alone opens no method list.
TEST_F(ShellIntegration, AssociationNeedsTheEntryAndTheType)
{
    struct Case
    {
        const char* label;
        bool entryThere;
        bool typeThere;
    };
    const Case cases[] = {
        {"both", true, true},
        {"entry only", true, false},
        {"type only", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TFileAssociation::Add();
        if (!c.entryThere)
            fs::remove(entry());
        if (!c.typeThere)
            fs::remove(mimePackage());
        EXPECT_EQ(TConfig::IsFileAssociated(), c.entryThere && c.typeThere);
    }
}

// Removing takes only what is ours: our files and our default, not a default the user gave to
// another program, not the user's other defaults, and nothing at all when nothing was there.
TEST_F(ShellIntegration, RemovingTakesOnlyOurs)
{
    TFileAssociation::Remove();
    EXPECT_FALSE(fs::exists(entry()));
    EXPECT_FALSE(fs::exists(mimeApps()));

    test::writeFile(mimeApps(), "[Default Applications]\ntext/plain=editor.desktop;\n");
    TFileAssociation::Add();
    TFileAssociation::Remove();
    EXPECT_FALSE(fs::exists(entry()));
    EXPECT_FALSE(fs::exists(mimePackage()));
    EXPECT_EQ(test::readFile(mimeApps()), "[Default Applications]\ntext/plain=editor.desktop;\n");
    EXPECT_FALSE(TFileAssociation::IsAssociated());

    TFileAssociation::Add();
    test::writeFile(mimeApps(),
                    "[Default Applications]\napplication/x-namewright=other.desktop;\n");
    TFileAssociation::Remove();
    EXPECT_EQ(defaultApp(), "other.desktop;");
}

// Far larger than any list of defaults: refused before it is read (a sparse file, so nothing is
// written to disk), with an error that names the bound, and left exactly as it was.
TEST_F(ShellIntegration, AMimeAppsListFarTooLargeIsRefusedAndKept)
{
    constexpr std::uintmax_t kHuge = std::uintmax_t{1} << 30;
    fs::create_directories(folders.configHome());
    test::writeFile(mimeApps(), "[Default Applications]\n");
    fs::resize_file(mimeApps(), kHuge);
    for (const auto& change : {&TFileAssociation::Add, &TFileAssociation::Remove}) {
        try {
            change();
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("larger than 16 MiB"), std::string::npos)
                << e.what();
        }
        EXPECT_EQ(fs::file_size(mimeApps()), kHuge);
    }
}

// A file of our name that someone else wrote is neither replaced nor removed, and adding says so
// while writing everything else.
TEST_F(ShellIntegration, ForeignFilesOfOurNameStay)
{
    const std::string foreign = "[Desktop Entry]\nType=Application\nExec=/opt/nw/namewright %f\n";
    test::writeFile(entry(), foreign);
    try {
        TFileAssociation::Add();
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(entry()), std::string::npos) << e.what();
    }
    EXPECT_EQ(test::readFile(entry()), foreign);
    EXPECT_TRUE(fs::exists(mimePackage()));
    EXPECT_FALSE(TFileAssociation::IsAssociated());
    TFileAssociation::Remove();
    EXPECT_EQ(test::readFile(entry()), foreign);

    const std::string script = folders.userHome() + "nautilus/scripts/Add to Namewright";
    test::writeFile(script, "#!/bin/sh\necho mine\n");
    EXPECT_THROW(TContextMenu::Register(), std::runtime_error);
    EXPECT_FALSE(TContextMenu::IsRegistered());
    TContextMenu::Unregister();
    EXPECT_EQ(test::readFile(script), "#!/bin/sh\necho mine\n");
    for (const std::string& path : TContextMenu::Files())
        EXPECT_EQ(fs::exists(path), path == script) << path;
}

TEST_F(ShellIntegration, ContextMenuFilesComeAndGo)
{
    EXPECT_FALSE(TConfig::IsContextMenuRegistered());
    TConfig::RegisterContextMenuElevated(true);
    EXPECT_TRUE(TConfig::IsContextMenuRegistered());
    const std::vector<std::string> files = TContextMenu::Files();
    ASSERT_EQ(files.size(), 4u);
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        EXPECT_NE(test::readFile(path).find(kShellFileMarker), std::string::npos);
    }
    EXPECT_EQ(programOfExecLine(execLineOf(files[0])), ContextMenuHelperPath());
    EXPECT_EQ(programOfExecLine(execLineOf(files[1])), ContextMenuHelperPath());
    // KDE runs service menus of the user only when they are executable; scripts must be.
    EXPECT_TRUE(executable(files[0]));
    EXPECT_TRUE(executable(files[2]));
    EXPECT_TRUE(executable(files[3]));

    useProgramFolder(folders.temp.file("elsewhere") + "/");
    EXPECT_FALSE(TConfig::IsContextMenuRegistered());
    TConfig::RegisterContextMenuElevated(false);
    for (const std::string& path : files)
        EXPECT_FALSE(fs::exists(path)) << path;
}

// No folder name can change the command: the program path comes back whole from the Exec lines
// and from the scripts, whatever it holds.
TEST_F(ShellIntegration, ProgramPathsWithShellCharactersStayOneWord)
{
    const std::string folder = folders.temp.file("my \"apps\" $HOME `id` back\\slash 100%") + "/";
    useProgramFolder(folder);
    TFileAssociation::Add();
    TContextMenu::Register();
    EXPECT_EQ(programOfExecLine(execLineOf(entry())), folder + "namewright");
    EXPECT_TRUE(TFileAssociation::IsAssociated());
    const std::vector<std::string> files = TContextMenu::Files();
    EXPECT_EQ(programOfExecLine(execLineOf(files[0])), folder + "nmwrcm");
    EXPECT_EQ(programOfExecLine(execLineOf(files[1])), folder + "nmwrcm");

    // The Nautilus script, run by sh, reaches the helper with its arguments untouched.
    test::writeFile(folder + "nmwrcm", "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\"\n");
    ASSERT_EQ(::chmod((folder + "nmwrcm").c_str(), 0755), 0);
    const std::string output = TFileLauncher::Launch(files[2], "a b;$(id)");
    EXPECT_EQ(output, folder + "nmwrcm\na b;$(id)\n");
}

TEST(DesktopQuoting, Table)
{
    EXPECT_EQ(DesktopExecArgument("/usr/bin/nw"), "\"/usr/bin/nw\"");
    EXPECT_EQ(DesktopExecArgument("a\"b`c$d\\e%f"), "\"a\\\"b\\`c\\$d\\\\e%%f\"");
    EXPECT_EQ(DesktopStringValue("a\\b\nc"), "a\\\\b\\nc");
    EXPECT_EQ(ShellQuote("it's"), "'it'\\''s'");
    EXPECT_EQ(ShellQuote(""), "''");
}

} // namespace
} // namespace nmw
