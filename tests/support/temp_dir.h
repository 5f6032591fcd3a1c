#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace nmw::test {

// A fresh folder under the system's temporary folder, removed with everything in it at the end of
// the test.
class TTempDir
{
public:
    TTempDir();
    ~TTempDir();
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // path() / name as a UTF-8 string.
    std::string file(std::string_view name) const;
    // Writes bytes into path() / name (creating parent folders) and returns the full path.
    std::string write(std::string_view name, std::string_view bytes) const;

private:
    std::filesystem::path path_;
};

std::string readFile(const std::filesystem::path& path);
// Writes bytes to path, creating its parent folders; throws when that fails.
void writeFile(const std::filesystem::path& path, std::string_view bytes);

} // namespace nmw::test
