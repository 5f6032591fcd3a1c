#include "metadata/formats/ogg_reader.h"

#include <algorithm>
#include <array>
#include <optional>

#include "metadata/formats/media_values.h"
#include "metadata/number_text.h"
#include "metadata/stream_strings.h"

namespace nmw {

namespace {

constexpr std::uint8_t kContinued = 0x01;

// The packet starts the reader recognises; a packet that starts otherwise is never looked into.
constexpr std::array<std::string_view, 6> kHeaderStarts{
    std::string_view("\x01vorbis", 7), std::string_view("\x03vorbis", 7),
    std::string_view("\x80theora", 7), std::string_view("\x81theora", 7),
    std::string_view("OpusHead", 8),   std::string_view("OpusTags", 8)};

bool couldBeHeader(const std::vector<std::uint8_t>& packet)
{
    const std::size_t n = std::min<std::size_t>(packet.size(), 8);
    const std::string_view start(reinterpret_cast<const char*>(packet.data()), n);
    return std::any_of(kHeaderStarts.begin(), kHeaderStarts.end(), [&](std::string_view h) {
        return h.substr(0, std::min(h.size(), n)) == start.substr(0, std::min(h.size(), n));
    });
}

// One page: its flags and its body; nothing when the 4 bytes at the cursor are not "OggS" (the
// cursor then stands 4 bytes on, or at the end).
struct TOggPage
{
    std::uint8_t HeaderFlags = 0;
    TByteReader Body;
};

std::optional<TOggPage> readPage(TByteReader& stream)
{
    if (!stream.startsWith("OggS")) {
        SkipBytes(stream, 4);
        return std::nullopt;
    }
    stream.skip(5);
    TOggPage page;
    page.HeaderFlags = stream.u8() & 7;
    stream.skip(8 + 4 + 4 + 4);
    const std::uint8_t segments = stream.u8();
    if (segments == 0)
        return page;
    if (stream.remaining() < segments) {
        stream.seek(stream.size());
        return std::nullopt;
    }
    std::array<std::uint8_t, 255> lacing{};
    stream.read(std::span(lacing.data(), segments));
    std::uint64_t sum = 0;
    for (std::uint8_t i = 0; i < segments; ++i)
        sum += lacing[i];
    // A body longer than the rest of the file is left empty and not stepped over.
    if (sum > 0 && sum <= stream.remaining())
        page.Body = stream.sub(sum);
    return page;
}

} // namespace

std::string TOggMeta::NormalizeOggKey(std::string_view name)
{
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    auto separator = [](char c) { return c == ' ' || c == ':' || c == '_'; };
    std::string key;
    if (name.empty())
        return key;
    key.reserve(name.size());
    key += upper(name[0]);
    for (std::size_t i = 1; i < name.size(); ++i) {
        if (separator(name[i]) && i + 1 < name.size()) {
            key += upper(name[i + 1]);
            ++i;
        } else if (separator(name[i])) {
            key += name[i];
        } else {
            key += lower(name[i]);
        }
    }
    return key;
}

void TOggMeta::ReadFromStream(TByteReader& stream)
{
    // The packet being joined, and whether one is being joined at all.
    std::vector<std::uint8_t> packet;
    bool collecting = false;
    // Whether the packet's start still matches a header.
    bool keep = false;
    std::vector<std::uint8_t> body;
    while (!stream.atEnd()) {
        const std::optional<TOggPage> page = readPage(stream);
        const std::uint8_t flags = page ? page->HeaderFlags : 0;
        if ((flags & kContinued) == 0) {
            if (collecting && keep)
                DispatchPacket(packet);
            packet.clear();
            collecting = true;
            keep = true;
        }
        // A packet whose start matches no header (audio) is passed over without being copied.
        if (!collecting || !keep || !page || page->Body.size() == 0)
            continue;
        if (packet.size() + page->Body.size() > kMaxOggPacketBytes) {
            // Too large for a header: dropped with the pages that continue it.
            packet.clear();
            collecting = false;
            continue;
        }
        TByteReader bodyReader = page->Body;
        body.resize(static_cast<std::size_t>(bodyReader.size()));
        bodyReader.read(body);
        packet.insert(packet.end(), body.begin(), body.end());
        keep = couldBeHeader(packet);
    }
    if (collecting && keep)
        DispatchPacket(packet);
}

void TOggMeta::DispatchPacket(const std::vector<std::uint8_t>& bytes)
{
    if (bytes.size() < 8)
        return;
    const TByteSource source = TByteSource::fromMemory(bytes);
    TByteReader packet = source.reader();
    const std::string_view start(reinterpret_cast<const char*>(bytes.data()), 8);
    if (start.starts_with(kHeaderStarts[0])) {
        packet.skip(7 + 4);
        AddIntValue("AudioChannels", packet.u8());
        AddUnsignedValue(*this, "AudioSampleRate", packet.u32le());
    } else if (start.starts_with(kHeaderStarts[1]) || start.starts_with(kHeaderStarts[3])) {
        packet.skip(7);
        ReadOggComments(packet);
    } else if (start.starts_with(kHeaderStarts[2])) {
        packet.skip(7 + 7);
        AddUnsignedValue(*this, "ImageWidth", packet.u24be());
        AddUnsignedValue(*this, "ImageHeight", packet.u24be());
        packet.skip(2);
        const std::uint32_t numerator = packet.u32be();
        const std::uint32_t denominator = packet.u32be();
        // Without a denominator there is no rate.
        if (denominator != 0)
            AddValue("FrameRate",
                     FormatFloatDecimals(static_cast<double>(numerator) / denominator, 3));
    } else if (start == kHeaderStarts[4]) {
        packet.skip(8 + 1);
        AddIntValue("AudioChannels", packet.u8());
        packet.skip(2);
        AddUnsignedValue(*this, "AudioSampleRate", packet.u32le());
    } else if (start == kHeaderStarts[5]) {
        packet.skip(8);
        ReadOggComments(packet);
    }
}

void TOggMeta::ReadOggComments(TByteReader& packet)
{
    ReadVorbisCommentBlock(packet, [this](std::string_view name, std::string_view value) {
        const std::string key = NormalizeOggKey(name);
        // Cover art (COVERART, COVERARTMIME) is no text.
        if (!key.starts_with("Coverart"))
            AddValue(key, value);
    });
}

} // namespace nmw
