#include "metadata/formats/pdf_reader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <span>

#include "app/trim.h"
#include "metadata/formats/pdf_lexer.h"
#include "metadata/xmp_reader.h"

namespace nmw {

using namespace pdf;

namespace {

constexpr std::size_t npos = std::string_view::npos;

constexpr std::array<std::string_view, 8> kInfoKeys = {
    "Title", "Author", "Subject", "Keywords", "Creator", "Producer", "CreationDate", "ModDate"};

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::int32_t runValue(std::string_view digits)
{
    std::int32_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return ec == std::errc() && end == digits.data() + digits.size() ? value : -1;
}

std::uint64_t objectKey(std::int32_t number, std::int32_t generation)
{
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(number)) << 32 |
           static_cast<std::uint32_t>(generation);
}

} // namespace

void TPdfMeta::ReadFromStream(TByteReader& stream)
{
    const TClearOnExit clear{*this};
    std::size_t versionStart = 0;
    std::size_t versionEnd = 0;
    if (!LoadDocument(stream, versionStart, versionEnd))
        return;
    AddValue("PDFVersion",
             std::string_view(DocumentText).substr(versionStart, versionEnd - versionStart));
    ReadInfoDictionary();
    ReadPageCount();
    ReadMetadataStreams();
}

void TPdfMeta::ClearDocument()
{
    Objects.clear();
    Objects.shrink_to_fit();
    std::string().swap(DocumentText);
    objectStreams_.clear();
    index_.clear();
    visitedNodes_.clear();
    fontCache_.clear();
    inflateBudget_ = 0;
}

bool TPdfMeta::LoadDocument(TByteReader& stream, std::size_t& versionStart, std::size_t& versionEnd)
{
    ClearDocument();
    versionStart = versionEnd = 0;
    const std::uint64_t length = stream.remaining();
    if (length == 0)
        return false;
    if (length > kMaxPdfBytes)
        throw TCorruptData("PDF: document too large to hold in memory");
    // A piece at a time: a large file takes a while, and the caller may give up meanwhile.
    constexpr std::uint64_t kPieceBytes = std::uint64_t{1} << 20;
    DocumentText.reserve(static_cast<std::size_t>(length));
    for (std::uint64_t done = 0; done < length; done += kPieceBytes) {
        if (done > 0)
            poll();
        const std::uint64_t piece = std::min(kPieceBytes, length - done);
        DocumentText.resize(static_cast<std::size_t>(done + piece));
        stream.read(std::span<std::uint8_t>(
            reinterpret_cast<std::uint8_t*>(DocumentText.data() + done), piece));
    }
    const std::size_t marker = std::string_view(DocumentText).substr(0, 1024).find("%PDF-");
    if (marker == npos)
        return false;
    versionStart = marker + 5;
    versionEnd = versionStart;
    while (versionEnd < DocumentText.size() &&
           !IsWhite(static_cast<unsigned char>(DocumentText[versionEnd])))
        ++versionEnd;
    inflateBudget_ = static_cast<std::size_t>(
        TOutputBudget(length, kPdfInflatedPerFileByte, kPdfInflatedFloor, kMaxPdfInflatedTotal)
            .left());
    ScanObjects();
    ExpandObjectStreams();
    return true;
}

void TPdfMeta::AddObject(std::int32_t number, std::int32_t generation, std::string_view text,
                         bool fromObjectStream, std::uint64_t offset)
{
    text = trimSpacesAndControls(text);
    const std::uint64_t key = objectKey(number, generation);
    const auto it = index_.find(key);
    if (it != index_.end()) {
        TPdfIndirectObject& existing = Objects[it->second];
        if (!fromObjectStream && !existing.FromObjectStream) {
            // A later definition in the file text: an incremental update replaced the object.
            existing.Text = text;
            existing.Offset = offset;
            return;
        }
        // Read before push_back, which may move the table.
        const bool newer = offset >= existing.Offset;
        Objects.push_back({number, generation, text, fromObjectStream, offset});
        if (newer)
            it->second = Objects.size() - 1;
        return;
    }
    Objects.push_back({number, generation, text, fromObjectStream, offset});
    index_.emplace(key, Objects.size() - 1);
}

const TPdfIndirectObject* TPdfMeta::FindObject(std::int32_t number, std::int32_t generation) const
{
    const auto it = index_.find(objectKey(number, generation));
    return it == index_.end() ? nullptr : &Objects[it->second];
}

const TPdfIndirectObject* TPdfMeta::FindReferenced(std::string_view dict,
                                                   std::string_view name) const
{
    std::int32_t number, generation;
    return ReadReference(dict, name, number, generation) ? FindObject(number, generation) : nullptr;
}

const TPdfIndirectObject* TPdfMeta::FindTrailerObject(std::string_view name) const
{
    std::int32_t number, generation;
    return ReadLastReference(DocumentText, name, number, generation)
               ? FindObject(number, generation)
               : nullptr;
}

void TPdfMeta::ScanObjects()
{
    const std::string_view text = DocumentText;
    std::size_t from = 0;
    // The first "endobj" at or after some earlier position: reused while it still lies ahead, so
    // many "obj" without an "endobj" cost one search, not one each.
    std::size_t endobj = 0;
    bool endobjKnown = false;
    TKeepGoingCounter counter(keepGoing_, 256);
    for (;;) {
        counter.tick();
        const std::size_t p = text.find(" obj", from);
        if (p == npos)
            break;
        from = p + 4;
        std::size_t i = p;
        while (i > 0 && IsWhite(static_cast<unsigned char>(text[i - 1])))
            --i;
        const std::size_t generationEnd = i;
        while (i > 0 && isDigit(text[i - 1]))
            --i;
        const std::string_view generationRun = text.substr(i, generationEnd - i);
        while (i > 0 && IsWhite(static_cast<unsigned char>(text[i - 1])))
            --i;
        const std::size_t numberEnd = i;
        while (i > 0 && isDigit(text[i - 1]))
            --i;
        const std::string_view numberRun = text.substr(i, numberEnd - i);
        if (generationRun.empty() || numberRun.empty())
            continue;
        const std::int32_t number = runValue(numberRun);
        const std::int32_t generation = runValue(generationRun);
        if (!endobjKnown || endobj < p + 4) {
            endobj = text.find("endobj", p + 4);
            endobjKnown = true;
            if (endobj == npos)
                break; // no object after this one can end either
        }
        if (number < 0 || generation < 0 || endobj <= p + 4)
            continue;
        AddObject(number, generation, text.substr(p + 4, endobj - (p + 4)), false, i);
        from = endobj + 6;
    }
}

void TPdfMeta::ExpandObjectStreams()
{
    const std::size_t count = Objects.size();
    TKeepGoingCounter counter(keepGoing_, 256);
    for (std::size_t e = 0; e < count; ++e) {
        counter.tick();
        const TPdfIndirectObject entry = Objects[e];
        const std::string_view dict = ExtractDictionary(entry.Text);
        // Flate-compressed object streams, and those stored without any filter (WeasyPrint
        // writes them so); another filter would need a decoder we do not have.
        const bool flate = FindKey(dict, "FlateDecode") != npos;
        if (FindKey(dict, "ObjStm") == npos || (!flate && FindKey(dict, "Filter") != npos))
            continue;
        poll();
        std::string inflated = ReadStreamData(entry.Text, dict);
        if (inflated.empty())
            continue;
        const std::int32_t n = ReadDictInt(dict, "N");
        const std::int32_t first = ReadDictInt(dict, "First");
        if (n < 1 || first < 1 || static_cast<std::size_t>(first) >= inflated.size())
            continue;
        const std::string_view data = objectStreams_.emplace_back(std::move(inflated));
        // Only pairs really present are kept: the declared count may be absurd.
        std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
        std::size_t pos = 0;
        while (pairs.size() < static_cast<std::size_t>(n)) {
            counter.tick();
            std::int32_t number, offset;
            if (!ReadUInt(data, pos, number) || !ReadUInt(data, pos, offset))
                break;
            pairs.emplace_back(number, offset);
        }
        const std::string_view body = data.substr(static_cast<std::size_t>(first));
        // Objects follow each other in the stream: one that starts before the end of the last
        // one taken would overlap it, and offsets going back and forth would have the same
        // bytes parsed as the text of thousands of objects.
        std::int64_t taken = 0;
        for (std::size_t k = 0; k < pairs.size(); ++k) {
            counter.tick();
            if (pairs[k].first == 0)
                continue;
            std::int64_t end;
            if (k + 1 < static_cast<std::size_t>(n))
                end = k + 1 < pairs.size() ? pairs[k + 1].second : 0;
            else
                end = static_cast<std::int64_t>(body.size());
            const std::int64_t start = pairs[k].second;
            if (start < taken || start >= end)
                continue;
            taken = end;
            const std::string_view text = static_cast<std::size_t>(start) < body.size()
                                              ? body.substr(static_cast<std::size_t>(start),
                                                            static_cast<std::size_t>(end - start))
                                              : std::string_view();
            // A few inflated bytes make an object: what the table keeps for it is paid from
            // the inflate budget, so a small stream of many tiny objects cannot grow it
            // without bound.
            if (inflateBudget_ < kPdfPackedObjectCost)
                return;
            inflateBudget_ -= kPdfPackedObjectCost;
            AddObject(pairs[k].first, 0, text, true, entry.Offset);
        }
    }
}

std::string TPdfMeta::Inflate(std::string_view data)
{
    if (inflateBudget_ == 0)
        return {};
    // A stream that inflates past the limit gives nothing, but the work it cost is paid: many
    // such streams would otherwise each inflate up to the limit again.
    std::size_t inflated = 0;
    std::string out = InflateData(data, std::min(kMaxInflatedBytes, inflateBudget_), &inflated);
    inflateBudget_ -= std::min(inflateBudget_, inflated);
    return out;
}

std::string TPdfMeta::ReadObjectStreamData(const TPdfIndirectObject& object)
{
    return ReadStreamData(object.Text, ExtractDictionary(object.Text));
}

std::string_view TPdfMeta::StreamBytes(const TPdfIndirectObject& object, std::string& holder)
{
    const std::string_view dict = ExtractDictionary(object.Text);
    const std::string_view data = GetStreamData(object.Text);
    if (!data.empty() && FindKey(dict, "FlateDecode") != npos) {
        holder = Inflate(data);
        return holder;
    }
    return data;
}

std::string TPdfMeta::ReadStreamData(std::string_view objectText, std::string_view dict)
{
    const std::string_view data = GetStreamData(objectText);
    if (!data.empty() && FindKey(dict, "FlateDecode") != npos)
        return Inflate(data);
    return std::string(data);
}

void TPdfMeta::ReadInfoDictionary()
{
    const bool encrypted = IsEncrypted();
    if (encrypted)
        AddValue("Encrypted", "Yes");
    const TPdfIndirectObject* info = FindTrailerObject("Info");
    if (info == nullptr)
        return;
    const std::string_view dict = ExtractDictionary(info->Text);
    // The strings of an encrypted file are encrypted as well; without decrypting them they
    // would be stored as binary garbage, so none is stored.
    if (!encrypted) {
        for (const std::string_view key : kInfoKeys) {
            std::string value = ValueToText(ReadInfoValue(dict, key));
            if (key == "CreationDate" || key == "ModDate")
                value = ParsePdfDate(value);
            AddValue(key, value);
        }
    }
    AddValue("Trapped", ValueToText(ReadInfoValue(dict, "Trapped")));
}

bool TPdfMeta::IsEncrypted() const
{
    // Only the trailer's /Encrypt entry, or that of a cross-reference stream (which stands for
    // the trailer in newer files), says so: the bytes elsewhere may begin a longer name
    // (/EncryptMetadata, /EncryptedPayload) or stand inside a string, in files that are not
    // encrypted at all.
    const std::string_view text = DocumentText;
    constexpr std::string_view kTrailer = "trailer";
    for (std::size_t p = text.find(kTrailer); p != npos; p = text.find(kTrailer, p)) {
        p += kTrailer.size();
        SkipWhite(text, p);
        if (!text.substr(p).starts_with("<<"))
            continue;
        const std::string_view dict = ExtractDictionary(text.substr(p));
        // A dictionary that never closes ran to the end of the file: the search ends with it, so
        // many open trailers cannot cost one scan of the rest of the file each.
        if (dict.empty())
            break;
        if (FindKey(dict, "Encrypt") != npos)
            return true;
        p += dict.size();
    }
    return std::any_of(Objects.begin(), Objects.end(), [](const TPdfIndirectObject& object) {
        const std::string_view dict = ExtractDictionary(object.Text);
        return FindKey(dict, "XRef") != npos && FindKey(dict, "Encrypt") != npos;
    });
}

std::string_view TPdfMeta::ReadInfoValue(std::string_view dict, std::string_view key) const
{
    // An entry may be an indirect reference ("32 0 R") to an object holding the value; one to
    // an object the file lacks has none.
    std::int32_t number, generation;
    if (ReadReference(dict, key, number, generation)) {
        const TPdfIndirectObject* object = FindObject(number, generation);
        return object != nullptr ? ReadValueAt(object->Text, 0) : std::string_view();
    }
    return ReadDictValue(dict, key);
}

void TPdfMeta::ReadPageCount()
{
    std::int32_t count = 0;
    if (const TPdfIndirectObject* root = FindTrailerObject("Root")) {
        const std::string_view catalog = ExtractDictionary(root->Text);
        if (const TPdfIndirectObject* pages = FindReferenced(catalog, "Pages"))
            count = ReadDictInt(ExtractDictionary(pages->Text), "Count");
        if (const TPdfIndirectObject* metadata = FindReferenced(catalog, "Metadata"))
            ReadMetadataStream(*metadata);
    }
    if (count == 0)
        count = CountPageObjects();
    AddIntValue("PageCount", count);
}

std::int32_t TPdfMeta::CountPageObjects() const
{
    std::int32_t count = 0;
    for (const TPdfIndirectObject& object : Objects)
        if (IsPageDictionary(ExtractDictionary(object.Text)))
            ++count;
    return count;
}

void TPdfMeta::ReadMetadataStreams()
{
    for (std::size_t i = 0; i < Objects.size(); ++i) {
        const std::string_view dict = ExtractDictionary(Objects[i].Text);
        if (FindKey(dict, "Metadata") != npos && FindKey(dict, "XML") != npos)
            ReadMetadataStream(Objects[i]);
    }
}

void TPdfMeta::ReadMetadataStream(const TPdfIndirectObject& object)
{
    std::string data = ReadObjectStreamData(object);
    // Writers often start the packet on a new line after "stream"; the XMP reader wants the
    // packet header or the xmpmeta element first.
    const std::size_t start = data.find_first_not_of(" \t\r\n\f");
    if (start == std::string::npos)
        return;
    data.erase(0, start);
    TXmp& child = Children.GetOrAdd<TXmp>(kPriorityXmp);
    const TByteSource source = TByteSource::fromMemory(
        std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
    child.LoadFromStream(source.reader());
}

} // namespace nmw
