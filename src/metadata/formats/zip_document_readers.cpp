#include "metadata/formats/zip_document_readers.h"

#include <algorithm>
#include <memory>

#include <pugixml.hpp>
#include <zip.h>

#include "metadata/xml_text.h"

namespace nmw {

namespace {

struct TZipCloser
{
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using TZipArchive = std::unique_ptr<zip_t, TZipCloser>;

struct TZipFileCloser
{
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

std::string zipErrorText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// The member's bytes, inflated into a buffer of at most limit bytes.
std::string readMember(zip_t* archive, zip_uint64_t index, std::uint64_t limit)
{
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) != 0 &&
        stat.size > limit)
        throw TCorruptData("ZIP member too large");
    const std::unique_ptr<zip_file_t, TZipFileCloser> file(zip_fopen_index(archive, index, 0));
    if (!file)
        throw TCorruptData(std::string("ZIP member: ") + zip_strerror(archive));
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const zip_int64_t n = zip_fread(file.get(), buffer, sizeof buffer);
        if (n < 0)
            throw TCorruptData(std::string("ZIP member: ") + zip_file_strerror(file.get()));
        if (n == 0)
            break;
        // The declared size may lie; the limit holds for what really comes out.
        if (static_cast<std::uint64_t>(n) > limit - bytes.size())
            throw TCorruptData("ZIP member too large");
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
}

} // namespace

void TZipDocumentMeta::LoadFromOpenFile(const TByteSource& /*source*/, const std::string& fileName)
{
    // The open source has already refused anything but a regular file, so libzip, which opens
    // the file again by name, does not meet a FIFO (it would block).
    int code = 0;
    const TZipArchive archive(zip_open(fileName.c_str(), ZIP_RDONLY, &code));
    if (!archive)
        throw TCorruptData(fileName + ": " + zipErrorText(code));
    ExtractMembers(archive.get());
}

void TZipDocumentMeta::LoadFromZipBytes(std::span<const std::uint8_t> bytes)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source == nullptr) {
        zip_error_fini(&error);
        throw TCorruptData("ZIP: cannot read the buffer");
    }
    const TZipArchive archive(zip_open_from_source(source, ZIP_RDONLY, &error));
    if (!archive) {
        zip_source_free(source);
        const std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw TCorruptData("ZIP: " + text);
    }
    zip_error_fini(&error);
    ExtractMembers(archive.get());
}

void TZipDocumentMeta::ExtractMembers(zip_t* archive)
{
    const std::vector<std::string_view> wanted = MemberNames();
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    std::uint64_t total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        if (name == nullptr || std::find(wanted.begin(), wanted.end(), name) == wanted.end())
            continue;
        const std::uint64_t limit = std::min(kMaxZipMemberBytes, kMaxZipTotalBytes - total);
        const std::string bytes = readMember(archive, static_cast<zip_uint64_t>(i), limit);
        total += bytes.size();
        ReadMember(bytes, name);
    }
}

// ---- Office Open XML ----

std::vector<std::string_view> TOOXmlMeta::MemberNames() const
{
    return {"docProps/core.xml", "docProps/app.xml", "docProps/custom.xml"};
}

void TOOXmlMeta::ReadMember(std::string_view text, std::string_view memberName)
{
    pugi::xml_document doc;
    LoadXmlDocument(doc, text, memberName);
    for (const pugi::xml_node& node : doc.children()) {
        if (memberName == "docProps/custom.xml")
            ReadCustomProperties(node);
        else
            ReadCoreProperties(node);
    }
}

void TOOXmlMeta::ReadCoreProperties(const pugi::xml_node& node)
{
    for (const pugi::xml_node& child : node.children()) {
        const std::string value = XmlTextContent(child);
        if (!value.empty())
            AddValue(NormalizeKey(child.name()), value);
    }
}

void TOOXmlMeta::ReadCustomProperties(const pugi::xml_node& node)
{
    for (const pugi::xml_node& child : node.children()) {
        const pugi::xml_attribute name = child.attribute("name");
        if (!name)
            continue;
        // Custom names are the user's own and stay as written; the value sits in a typed
        // element such as vt:lpwstr.
        AddValue(name.value(), XmlTextContent(child.first_child() ? child.last_child() : child));
    }
}

// ---- OpenDocument ----

std::vector<std::string_view> TOdfMeta::MemberNames() const
{
    return {"meta.xml"};
}

void TOdfMeta::ReadMember(std::string_view text, std::string_view memberName)
{
    pugi::xml_document doc;
    LoadXmlDocument(doc, text, memberName);
    for (const pugi::xml_node& root : doc.children())
        for (const pugi::xml_node& meta : root.children())
            ReadOfficeMeta(meta);
}

void TOdfMeta::ReadOfficeMeta(const pugi::xml_node& node)
{
    for (const pugi::xml_node& child : node.children()) {
        const std::string key = NormalizeKey(child.name());
        if (key == "DocumentStatistic") {
            ReadDocumentStatistic(child);
        } else if (const std::string value = XmlTextContent(child); !value.empty()) {
            AddValue(key, value);
        }
    }
}

void TOdfMeta::ReadDocumentStatistic(const pugi::xml_node& node)
{
    for (const pugi::xml_attribute& attribute : node.attributes())
        if (*attribute.value() != '\0')
            AddValue(NormalizeKey(attribute.name()), attribute.value());
}

// ---- EPUB ----

std::vector<std::string_view> TEPubMeta::MemberNames() const
{
    // The two usual places of the package document; META-INF/container.xml is not consulted.
    return {"OEBPS/content.opf", "epub/content.opf"};
}

void TEPubMeta::ReadMember(std::string_view text, std::string_view memberName)
{
    pugi::xml_document doc;
    LoadXmlDocument(doc, text, memberName);
    const pugi::xml_node package = doc.first_child();
    for (const pugi::xml_node& section : package.children())
        if (std::string_view(section.name()) == "metadata")
            ReadPackageMetadata(section);
}

void TEPubMeta::ReadPackageMetadata(const pugi::xml_node& node)
{
    for (const pugi::xml_node& child : node.children()) {
        const std::string value = XmlTextContent(child);
        if (value.empty())
            continue;
        const std::string key = NormalizeKey(child.name());
        if (key != "Meta")
            AddValue(key, value);
    }
}

} // namespace nmw
