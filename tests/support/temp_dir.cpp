/*
 * Gives a test a folder of its own and helpers that write and read files as raw bytes. The
 * constructor creates the folder, file() and write() build paths below it, and the destructor
 * removes the tree and ignores errors.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <unistd.h>

namespace nmw::test {

TTempDir::TTempDir()
{
    // mkdtemp() replaces the six X in place, so it needs a writable string, which then holds the
    // real path.
    std::string pattern = (std::filesystem::temp_directory_path() / "nmw-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
}

TTempDir::~TTempDir()
{
    std::error_code ec;
    // Tests may leave read-only folders behind; give write access back so removal can succeed.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Links are left out because permissions() would follow them and change a folder
        // elsewhere. Access is given before increment() goes down into the folder.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(path_, ec);
}

std::string TTempDir::file(std::string_view name) const
{
    return (path_ / std::filesystem::path(std::string(name))).string();
}

std::string TTempDir::write(std::string_view name, std::string_view bytes) const
{
    const std::filesystem::path target = path_ / std::filesystem::path(std::string(name));
    writeFile(target, bytes);
    return target.string();
}

void writeFile(const std::filesystem::path& path, std::string_view bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Also catches a failed open, which leaves the stream in a failed state.
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

// A file that cannot be opened reads as an empty string.
std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

} // namespace nmw::test
