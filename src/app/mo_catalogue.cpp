#include "app/mo_catalogue.h"

#include <cstdint>
#include <stdexcept>

#include "app/platform/file_store.h"
#include "app/platform/whole_file.h"

namespace nmw {

namespace {

constexpr std::uint32_t kMagic = 0x950412de;
constexpr std::uint32_t kMagicSwapped = 0xde120495;
// The separator gettext puts between a context and the original text.
constexpr char kContextSeparator = '\x04';

class TReader
{
public:
    TReader(std::string_view bytes, bool bigEndian) : bytes_(bytes), bigEndian_(bigEndian) {}

    std::optional<std::uint32_t> word(std::uint64_t offset) const
    {
        if (offset > bytes_.size() || bytes_.size() - offset < 4)
            return std::nullopt;
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const auto byte = static_cast<unsigned char>(bytes_[offset + static_cast<unsigned>(i)]);
            value = bigEndian_ ? (value << 8) | byte
                               : value | (static_cast<std::uint32_t>(byte) << (8 * i));
        }
        return value;
    }

    // The string described by the (length, offset) pair at the given table position.
    std::optional<std::string_view> string(std::uint64_t descriptor) const
    {
        const auto length = word(descriptor);
        const auto offset = word(descriptor + 4);
        if (!length || !offset || *offset > bytes_.size() || bytes_.size() - *offset < *length)
            return std::nullopt;
        return bytes_.substr(*offset, *length);
    }

private:
    std::string_view bytes_;
    bool bigEndian_;
};

} // namespace

std::optional<TMoCatalogue> TMoCatalogue::parse(std::string_view bytes)
{
    if (bytes.size() < 28)
        return std::nullopt;
    const std::optional<std::uint32_t> magic = TReader(bytes, false).word(0);
    if (magic != kMagic && magic != kMagicSwapped)
        return std::nullopt;
    const TReader reader(bytes, magic == kMagicSwapped);
    const auto revision = reader.word(4);
    const auto count = reader.word(8);
    const auto originals = reader.word(12);
    const auto translations = reader.word(16);
    if (!revision || (*revision >> 16) > 1 || !count || !originals || !translations)
        return std::nullopt;
    // Each entry needs 8 bytes in both tables, so a count the file cannot hold is refused before
    // anything is allocated.
    if (*count > bytes.size() / 16)
        return std::nullopt;

    TMoCatalogue catalogue;
    catalogue.entries_.reserve(*count);
    for (std::uint64_t i = 0; i < *count; ++i) {
        const auto original = reader.string(*originals + i * 8);
        const auto translation = reader.string(*translations + i * 8);
        if (!original || !translation)
            return std::nullopt;
        if (original->empty())
            continue; // the header
        // Plural entries hold "singular\0plural" and "form0\0form1..."; the singular keys them.
        const std::string_view key = original->substr(0, original->find('\0'));
        const std::string_view text = translation->substr(0, translation->find('\0'));
        if (!text.empty())
            catalogue.entries_.emplace(key, text);
    }
    return catalogue;
}

std::optional<TMoCatalogue> TMoCatalogue::load(const std::string& path)
{
    if (!fileExists(path))
        return std::nullopt;
    try {
        // A catalogue of every text of the program in one language is a few hundred KiB.
        constexpr std::int64_t kMaxCatalogueBytes = 16 * 1024 * 1024;
        return parse(readWholeFileCapped(path, kMaxCatalogueBytes));
    } catch (const std::runtime_error&) {
        return std::nullopt; // unreadable or far too large: no catalogue, like a missing one
    }
}

std::optional<std::string_view> TMoCatalogue::find(std::string_view context,
                                                   std::string_view original) const
{
    std::string key;
    if (!context.empty()) {
        key.reserve(context.size() + 1 + original.size());
        key.append(context);
        key.push_back(kContextSeparator);
    }
    key.append(original);
    const auto found = entries_.find(key);
    if (found == entries_.end())
        return std::nullopt;
    return std::string_view(found->second);
}

} // namespace nmw
