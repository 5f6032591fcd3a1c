#include "support/tree_snapshot.h"

#include "support/temp_dir.h"

namespace nmw::test {

namespace fs = std::filesystem;

TSnapshot snapshot(const fs::path& root)
{
    TSnapshot result;
    if (!fs::exists(root))
        return result;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        // Lexically: fs::relative would resolve a link to a folder and file it under the folder.
        const std::string relative = it->path().lexically_relative(root).string();
        if (it->is_symlink())
            result[relative] = "->" + fs::read_symlink(it->path()).string();
        else if (it->is_directory())
            result[relative] = "/";
        else
            result[relative] = readFile(it->path());
    }
    return result;
}

} // namespace nmw::test
