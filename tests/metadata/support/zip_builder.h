#pragma once

// Writes ZIP archives for the tests of the document readers, with libzip: each member deflated,
// in the order given.

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <zip.h>

namespace nmw::test {

using TZipMembers = std::vector<std::pair<std::string, std::string>>;

inline void writeZip(const std::string& path, const TZipMembers& members)
{
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr)
        throw std::runtime_error("cannot create " + path);
    for (const auto& [name, bytes] : members) {
        zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        if (source == nullptr ||
            zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            zip_discard(archive);
            throw std::runtime_error("cannot add " + name);
        }
    }
    // The member buffers must live until here: libzip reads them when it writes the archive.
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        throw std::runtime_error("cannot write " + path);
    }
}

} // namespace nmw::test
