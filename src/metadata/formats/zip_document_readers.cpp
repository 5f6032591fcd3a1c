/*
 * Opens a ZIP archive with libzip, inflates the few XML members a format needs and stores their
 * texts as values. ReadFromOpenFile sets the limits, connects libzip to the byte source through
 * readFromSource and calls ReadArchive. That inflates each wanted member with readMember and
 * passes the text to the format's ReadMember, which parses it with pugixml. TEPubMeta puts its own
 * ReadArchive in front, to look up the package document first. Whoever inflates a member must add
 * its size to extractedBytes_, because memberLimit works out the next member's allowance from it.
 */
#include "metadata/formats/zip_document_readers.h"

#include <algorithm>
#include <memory>
#include <optional>

#include <pugixml.hpp>
#include <zip.h>

#include "metadata/load_budget.h"
#include "metadata/xml_text.h"

namespace nmw {

namespace {

// Discarding closes the archive without trying to write anything back, which suits one opened
// read-only.
struct TZipCloser
{
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using TZipArchive = std::unique_ptr<zip_t, TZipCloser>;

// The result of zip_fclose is dropped, as readMember takes its errors from zip_fread. The file has
// to be closed before its archive, and it is, being local to readMember.
struct TZipFileCloser
{
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// The member's bytes, inflated into a buffer of at most limit bytes.
std::string readMember(zip_t* archive, zip_uint64_t index, std::uint64_t limit)
{
    zip_stat_t stat;
    zip_stat_init(&stat);
    // A declared size over the limit is refused before anything is inflated. When the size is not
    // known, the check in the loop below decides alone.
    if (zip_stat_index(archive, index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) != 0 &&
        stat.size > limit)
        throw TCorruptData("ZIP member too large");
    const std::unique_ptr<zip_file_t, TZipFileCloser> file(zip_fopen_index(archive, index, 0));
    if (!file)
        throw TCorruptData(std::string("ZIP member: ") + zip_strerror(archive));
    // The text never grows past limit, so limit - bytes.size() in the loop cannot wrap around. A
    // member of exactly limit bytes still passes.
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
        // The inflated text is part of what the load builds, as the tree made from it is; the
        // buffer grows by doubling, so it holds up to twice what it has.
        ChargeLoadMemory(2 * static_cast<std::uint64_t>(n));
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
}

// libzip reads the archive through our byte source, so the file the caller opened (and checked
// to be a regular file) is the one read, and it is not opened a second time by name.
struct TSourceState
{
    explicit TSourceState(const TByteSource& from) : source(&from) { zip_error_init(&error); }
    ~TSourceState() { zip_error_fini(&error); }
    TSourceState(const TSourceState&) = delete;
    TSourceState& operator=(const TSourceState&) = delete;

    // Borrowed, so the source must outlive the archive that reads through it.
    const TByteSource* source;
    // The offset of the next read: set to 0 by an open, advanced by a read and replaced by a seek.
    std::uint64_t position = 0;
    // The last failure is kept here until libzip asks for it with ZIP_SOURCE_ERROR.
    zip_error_t error;
};

// The callback libzip drives the source with. What data points to depends on the command: a buffer
// to fill, a stat record or the arguments of a seek. A failure is noted in the state's error and
// returned as -1.
zip_int64_t readFromSource(void* userData, void* data, zip_uint64_t length,
                           zip_source_cmd_t command)
{
    auto& state = *static_cast<TSourceState*>(userData);
    const std::uint64_t size = state.source->size();
    switch (command) {
    case ZIP_SOURCE_OPEN:
        state.position = 0;
        return 0;
    // The count is cut to what is left: with size 100 and position 90, a request for 50 gives 10.
    // The inner min keeps the subtraction from wrapping when the position is past the end; the
    // count is then 0, which means end of file.
    case ZIP_SOURCE_READ: {
        const std::uint64_t n =
            std::min<std::uint64_t>(length, size - std::min(size, state.position));
        // An exception must not pass through libzip's C code, so it is turned into a read error
        // here.
        try {
            state.source->read(state.position, std::span(static_cast<std::uint8_t*>(data),
                                                         static_cast<std::size_t>(n)));
        } catch (const std::exception&) {
            zip_error_set(&state.error, ZIP_ER_READ, 0);
            return -1;
        }
        state.position += n;
        return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* stat = static_cast<zip_stat_t*>(data);
        zip_stat_init(stat);
        stat->size = size;
        stat->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&state.error, data, length);
    case ZIP_SOURCE_SEEK: {
        // libzip's helper decodes the offset and its origin from data and refuses a target outside
        // the source.
        const zip_int64_t target =
            zip_source_seek_compute_offset(state.position, size, data, length, &state.error);
        if (target < 0)
            return -1;
        state.position = static_cast<std::uint64_t>(target);
        return 0;
    }
    case ZIP_SOURCE_TELL:
        return static_cast<zip_int64_t>(state.position);
    // There is nothing to free: the state is a local of ReadFromOpenFile, and the source belongs
    // to the caller.
    case ZIP_SOURCE_FREE:
        return 0;
    // The list of commands ends with -1. Seeking has to be among them, because a ZIP directory
    // stands at the end of the file.
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_SEEK,
                                              ZIP_SOURCE_TELL, ZIP_SOURCE_FREE, -1);
    default:
        zip_error_set(&state.error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// The member called name, inflated; nothing when the archive has no such member.
std::optional<std::string> readNamedMember(zip_t* archive, const std::string& name,
                                           std::uint64_t limit)
{
    // The raw flag compares the name's bytes as they are stored, without converting the character
    // set.
    const zip_int64_t index = zip_name_locate(archive, name.c_str(), ZIP_FL_ENC_RAW);
    if (index < 0)
        return std::nullopt;
    return readMember(archive, static_cast<zip_uint64_t>(index), limit);
}

} // namespace

void TZipDocumentMeta::ReadFromOpenFile(const TByteSource& source, const std::string& fileName)
{
    extractedBytes_ = 0;
    // An archive of 4 MiB may inflate to 32 MiB in all; one of 10 MiB stops at 64 MiB instead of
    // 80.
    totalLimit_ =
        TOutputBudget(source.size(), kZipBytesPerArchiveByte, kZipBytesFloor, kMaxZipTotalBytes)
            .left();
    // Declared before the archive so that it is destroyed after it: closing the archive still
    // calls readFromSource with this state.
    TSourceState state(source);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* zipSource = zip_source_function_create(readFromSource, &state, &error);
    if (zipSource == nullptr) {
        zip_error_fini(&error);
        throw TCorruptData(fileName + ": cannot read the archive");
    }
    const TZipArchive archive(zip_open_from_source(zipSource, ZIP_RDONLY, &error));
    if (!archive) {
        // Only a successful open takes over the source, so after a failure it has to be freed
        // here.
        zip_source_free(zipSource);
        // Copied before zip_error_fini, which releases the text the error holds.
        const std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw TCorruptData(fileName + ": " + text);
    }
    zip_error_fini(&error);
    ReadArchive(archive.get());
}

void TZipDocumentMeta::LoadFromZipBytes(std::span<const std::uint8_t> bytes)
{
    const TByteSource source = TByteSource::fromMemory(bytes);
    LoadFromOpenFile(source, "ZIP");
}

void TZipDocumentMeta::ReadArchive(zip_t* archive)
{
    const std::vector<std::string_view> wanted = MemberNames();
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        // An entry whose name cannot be had is passed over. Two entries with the same wanted name
        // are both read, and both count towards the total.
        if (name == nullptr || std::find(wanted.begin(), wanted.end(), name) == wanted.end())
            continue;
        const std::string bytes = readMember(archive, static_cast<zip_uint64_t>(i), memberLimit());
        extractedBytes_ += bytes.size();
        ReadMember(bytes, name);
    }
}

// With 64 MiB allowed and 40 MiB used, the next member may have 24 MiB, less than its own cap of
// 32. The inner min stops the difference at 0, and from then on any member that is not empty makes
// readMember throw.
std::uint64_t TZipDocumentMeta::memberLimit() const
{
    return std::min(kMaxZipMemberBytes, totalLimit_ - std::min(totalLimit_, extractedBytes_));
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
        // Custom properties carry their name in an attribute, while the other two parts use the
        // element's name as the key.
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

// A property without a "name" attribute has no key and is skipped. One without child nodes is read
// from its own element.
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
    // The values are two levels down: the document's root element, then the metadata element
    // inside it, whose children ReadOfficeMeta goes through.
    for (const pugi::xml_node& root : doc.children())
        for (const pugi::xml_node& meta : root.children())
            ReadOfficeMeta(meta);
}

void TOdfMeta::ReadOfficeMeta(const pugi::xml_node& node)
{
    for (const pugi::xml_node& child : node.children()) {
        const std::string key = NormalizeKey(child.name());
        // The statistics element keeps its counts in attributes, so reading its text like that of
        // the others would miss them.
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
    // The two usual places of the package document, read when the container names none.
    return {"OEBPS/content.opf", "epub/content.opf"};
}

// Both the container and the package document count towards the archive's limit. A container that
// cannot be inflated throws, as that happens outside the try; only one that cannot be parsed is
// passed over.
void TEPubMeta::ReadArchive(zip_t* archive)
{
    // META-INF/container.xml names the package document (its first rootfile); books put it in
    // many places ("OPS/package.opf", "EPUB/package.opf", "book.opf").
    if (const std::optional<std::string> container =
            readNamedMember(archive, "META-INF/container.xml", memberLimit())) {
        extractedBytes_ += container->size();
        std::string path;
        try {
            pugi::xml_document doc;
            LoadXmlDocument(doc, *container, "META-INF/container.xml");
            // Matching by local name finds the element whatever namespace prefix it has. When
            // there is no match, pugixml's null handles carry through the chain and the path comes
            // out empty.
            path = doc.select_node("//*[local-name()='rootfile'][@full-path]")
                       .node()
                       .attribute("full-path")
                       .value();
        } catch (const TCorruptData&) {
            // A damaged container leaves the usual places.
        }
        // An empty path, or one the archive has no member for, falls through to the usual places.
        // A package document that is found but damaged throws instead.
        if (!path.empty()) {
            if (const std::optional<std::string> package =
                    readNamedMember(archive, path, memberLimit())) {
                extractedBytes_ += package->size();
                ReadMember(*package, path);
                return;
            }
        }
    }
    TZipDocumentMeta::ReadArchive(archive);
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
        // A "meta" element says in its attributes what it describes, so its text under the key
        // "Meta" would mean nothing.
        if (key != "Meta")
            AddValue(key, value);
    }
}

} // namespace nmw
