#pragma once

// PDF documents (ISO 32000-1): the document information dictionary, the page count, the version
// from the header, an encryption marker and the XMP metadata streams, plus the text of the pages
// for scripts (pdf_page_text.cpp).
//
// The cross-reference table is not followed: the whole file is held in memory and every indirect
// object is found by scanning the text for "obj" ... "endobj", then the objects packed in
// Flate-compressed object streams are added. An incrementally updated file (ISO 32000-1, 7.5.6)
// appends new definitions of changed objects and a new trailer after the original; the newest
// definition of an object and the last trailer reference are the ones in force, so that is what
// lookups answer with.

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/keep_going.h"
#include "metadata/formats/pdf_page_text.h"
#include "metadata/meta_data.h"

namespace nmw {

struct TPdfIndirectObject
{
    std::int32_t Number = 0;
    std::int32_t Generation = 0;
    // The body between "obj" and "endobj", trimmed; points into the reader's DocumentText or into
    // an inflated object stream the reader keeps for the same load.
    std::string_view Text;
    bool FromObjectStream = false;
    // Where the definition stands in the file (for a packed object, its object stream's place):
    // of two definitions, the later one is the newer.
    std::uint64_t Offset = 0;
};

// A document larger than this is not read (it is held in memory whole).
inline constexpr std::uint64_t kMaxPdfBytes = 1024ull * 1024 * 1024;
// All the Flate streams one load inflates together stay below this, so a file of many small
// bombs cannot add up what one stream may not; and below kPdfInflatedPerFileByte times the
// file's size (documents inflate to under four times their size), with kPdfInflatedFloor for
// any file. Each object unpacked from an object stream counts kPdfPackedObjectCost against the
// same budget, for what is kept for it.
inline constexpr std::size_t kMaxPdfInflatedTotal = 256u * 1024 * 1024;
inline constexpr std::uint64_t kPdfInflatedPerFileByte = 16;
inline constexpr std::uint64_t kPdfInflatedFloor = 1024 * 1024;
inline constexpr std::uint64_t kPdfPackedObjectCost = 64;
// The work of reading the pages' text (see TPdfMeta::pageWork_): kPdfPageWorkPerFileByte times
// the file's size, at least kPdfPageWorkFloor, at most kMaxPdfPageWork.
inline constexpr std::uint64_t kPdfPageWorkPerFileByte = 32;
inline constexpr std::uint64_t kPdfPageWorkFloor = 1024 * 1024;
inline constexpr std::uint64_t kMaxPdfPageWork = 4ull * 1024 * 1024 * 1024;

class TPdfMeta : public TMetaData
{
public:
    // The text of each page, in page order (an empty entry for a page without text); nothing for
    // a stream without a PDF header. Stores no values. Throws TCorruptData when the stream
    // cannot be read. keepGoing is asked between the pieces of the work (reading the file, each
    // run of objects, stream and page); when it answers false this throws TWorkStopped.
    std::vector<std::string> GetPagesText(TByteReader& stream, const TKeepGoing& keepGoing = {});

protected:
    void ReadFromStream(TByteReader& stream) override;

private:
    bool LoadDocument(TByteReader& stream, std::size_t& versionStart, std::size_t& versionEnd);
    void ClearDocument();
    void AddObject(std::int32_t number, std::int32_t generation, std::string_view text,
                   bool fromObjectStream, std::uint64_t offset);
    const TPdfIndirectObject* FindObject(std::int32_t number, std::int32_t generation) const;
    // The object the first reference under name in dict points to; nullptr when none.
    const TPdfIndirectObject* FindReferenced(std::string_view dict, std::string_view name) const;
    // The object the document's last trailer names under name ("Root", "Info").
    const TPdfIndirectObject* FindTrailerObject(std::string_view name) const;
    void ScanObjects();
    void ExpandObjectStreams();
    void ReadInfoDictionary();
    // The trailer or a cross-reference stream names an encryption dictionary.
    bool IsEncrypted() const;
    // The value of an Info entry, an indirect reference followed to its object.
    std::string_view ReadInfoValue(std::string_view dict, std::string_view key) const;
    void ReadPageCount();
    void ReadMetadataStreams();
    void ReadMetadataStream(const TPdfIndirectObject& object);
    std::int32_t CountPageObjects() const;
    // The bytes of a stream object, inflated when its dictionary names FlateDecode.
    std::string ReadObjectStreamData(const TPdfIndirectObject& object);
    // The same without copying a stream stored plain: the view points into the document, or into
    // holder for an inflated stream.
    std::string_view StreamBytes(const TPdfIndirectObject& object, std::string& holder);
    std::string ReadStreamData(std::string_view objectText, std::string_view dict);
    // Inflates within what is left of this load's budget.
    std::string Inflate(std::string_view data);

    // Page text (pdf_page_text.cpp).
    void GetPages(std::vector<std::string>& pages);
    void WalkPageTree(const TPdfIndirectObject& node, std::vector<std::string>& pages, int depth);
    void CollectPageObjects(std::vector<std::string>& pages);
    void AppendPage(const TPdfIndirectObject& page, std::vector<std::string>& pages);
    std::string ExtractPageText(const TPdfIndirectObject& page);
    std::string_view GetPageResources(std::string_view pageDict) const;
    std::string_view ReadResolvedValue(std::string_view dict, std::string_view name) const;
    std::vector<TPdfFontInfo> LoadPageFonts(std::string_view resources);
    void AddFontInfo(std::string_view resourceName, const TPdfIndirectObject& fontObject,
                     std::vector<TPdfFontInfo>& fonts);
    std::string PageContentText(std::string_view contents, const std::vector<TPdfFontInfo>& fonts);

    // Throws TWorkStopped when the caller of GetPagesText no longer wants the pages.
    void poll() const { CheckKeepGoing(keepGoing_); }

    // Empties the document when a load ends, also by an exception.
    struct TClearOnExit
    {
        TPdfMeta& meta;
        ~TClearOnExit()
        {
            meta.ClearDocument();
            meta.keepGoing_ = nullptr;
        }
    };

    std::vector<TPdfIndirectObject> Objects;
    std::string DocumentText;
    // Inflated object streams the packed objects' texts point into; a deque never moves them.
    std::deque<std::string> objectStreams_;
    // (number, generation) to the index in Objects of its newest definition.
    std::unordered_map<std::uint64_t, std::size_t> index_;
    std::size_t inflateBudget_ = 0;
    // Page text: page-tree nodes and pages already met; a tree whose kids lead back to an
    // ancestor, or list one page many times, is walked once.
    std::unordered_set<const TPdfIndirectObject*> visitedNodes_;
    // Fonts already read, by font object: pages share their fonts, and a font's CMap is inflated
    // and parsed once per document rather than once per page.
    std::unordered_map<const TPdfIndirectObject*, TPdfFontInfo> fontCache_;
    // Set while GetPagesText runs.
    TKeepGoing keepGoing_;
    // The text the pages read so far may still add (see kMaxPdfTextBytes).
    std::size_t textLeft_ = 0;
    // What reading the pages may still do, in bytes: content streams interpreted and font maps
    // built or copied for a page. Pages may share one content stream or font, fonts one CMap,
    // and a font dictionary may name one font a thousand times: a multiple of the file's size
    // bounds the work however often the file names the same bytes.
    TOutputBudget pageWork_{0, 0, 0, 0};
};

// The page texts of the PDF file at path, for the script file store: a reader made for this one
// call. Throws TReadError when the file cannot be read, TCorruptData when it is cut short, and
// TWorkStopped when keepGoing answers false.
std::vector<std::string> ReadPdfPagesText(const std::string& path,
                                          const TKeepGoing& keepGoing = {});

} // namespace nmw
