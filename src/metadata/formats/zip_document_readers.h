#pragma once

// Documents that are ZIP archives of XML parts: Office Open XML (ECMA-376 core, extended and
// custom properties), OpenDocument (meta.xml) and EPUB (the package document's metadata). Each
// reader asks the archive for its members (a fixed list; for EPUB the package document the
// container names), parses each one found and stores element texts as values. The archive is
// read through the byte source the file was opened as.
//
// Members are inflated into bounded buffers (kMaxZipMemberBytes each; per archive
// kZipBytesPerArchiveByte times the archive's size, at least kZipBytesFloor and at most
// kMaxZipTotalBytes; enforced while reading since a ZIP header can lie about sizes), and the XML
// may nest at most kMaxXmlDepth levels. The members read are small beside their archive; the
// bound keeps a deflate bomb, or many directory entries naming one member's data, from
// inflating a thousand times the file.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "metadata/meta_data.h"

namespace pugi {
class xml_node;
}

struct zip;

namespace nmw {

inline constexpr std::uint64_t kMaxZipMemberBytes = 32ull * 1024 * 1024;
inline constexpr std::uint64_t kMaxZipTotalBytes = 64ull * 1024 * 1024;
inline constexpr std::uint64_t kZipBytesPerArchiveByte = 8;
inline constexpr std::uint64_t kZipBytesFloor = 1024 * 1024;

// The common part: opens the archive and hands each wanted member, in the archive's directory
// order, to ReadMember. A file that is not a ZIP archive, a damaged archive or member, and a
// member that is not well-formed XML throw TCorruptData out of LoadFromFile (values stored
// before stay); a missing file throws TReadError. Loading from a stream stores nothing: these
// formats are read from the whole file.
class TZipDocumentMeta : public TMetaData
{
public:
    // Loads an archive held in memory, as LoadFromOpenFile loads a file.
    void LoadFromZipBytes(std::span<const std::uint8_t> bytes);

protected:
    void ReadFromOpenFile(const TByteSource& source, const std::string& fileName) override;
    virtual std::vector<std::string_view> MemberNames() const = 0;
    virtual void ReadMember(std::string_view text, std::string_view memberName) = 0;
    // Hands each member MemberNames lists to ReadMember, in the archive's directory order.
    virtual void ReadArchive(zip* archive);
    // What the next member may inflate to: its own cap, or what is left of the archive's.
    std::uint64_t memberLimit() const;
    // Bytes inflated from the archive so far, and what all members together may inflate to.
    std::uint64_t extractedBytes_ = 0;
    std::uint64_t totalLimit_ = kMaxZipTotalBytes;
};

class TOOXmlMeta : public TZipDocumentMeta
{
protected:
    std::vector<std::string_view> MemberNames() const override;
    void ReadMember(std::string_view text, std::string_view memberName) override;

private:
    void ReadCoreProperties(const pugi::xml_node& node);
    void ReadCustomProperties(const pugi::xml_node& node);
};

class TOdfMeta : public TZipDocumentMeta
{
protected:
    std::vector<std::string_view> MemberNames() const override;
    void ReadMember(std::string_view text, std::string_view memberName) override;

private:
    void ReadOfficeMeta(const pugi::xml_node& node);
    void ReadDocumentStatistic(const pugi::xml_node& node);
};

class TEPubMeta : public TZipDocumentMeta
{
protected:
    std::vector<std::string_view> MemberNames() const override;
    void ReadMember(std::string_view text, std::string_view memberName) override;
    // The package document META-INF/container.xml names, else the usual places.
    void ReadArchive(zip* archive) override;

private:
    void ReadPackageMetadata(const pugi::xml_node& node);
};

} // namespace nmw
