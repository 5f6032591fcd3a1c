/*
 * Checks the bounded reader that binary metadata is parsed with, and the small guards used beside
 * it. A TByteSource holds bytes from memory or a file, and the readers it hands out keep a cursor
 * of their own and can be narrowed to windows. Input that asks for more than there is must raise
 * TCorruptData with the cursor unmoved, while a file that cannot be opened raises TReadError. Many
 * cases use numbers that would wrap around in 64 bits, because a check written as a plain sum or
 * product would let them through.
 */
#include "metadata/byte_reader.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.h"

namespace nmw {
namespace {

constexpr std::uint64_t kHuge = std::numeric_limits<std::uint64_t>::max();

// The i / 251 term stops the pattern from repeating every 256 bytes, as i * 7 alone would. Bytes
// 64 KiB apart then differ as well, so data taken from the wrong block shows up.
std::vector<std::uint8_t> sequence(std::size_t n)
{
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return bytes;
}

TEST(ByteReader, ReadsIntegers_InTheNamedByteOrder)
{
    const std::vector<std::uint8_t> bytes = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    const TByteSource source = TByteSource::fromMemory(bytes);

    TByteReader r = source.reader();
    EXPECT_EQ(r.u16le(), 0x0201);
    EXPECT_EQ(r.u16be(), 0x0304);
    // The three reads take 2 + 2 + 4 bytes, exactly the eight there are, so the cursor ends at the
    // end.
    EXPECT_EQ(r.u32(TByteOrder::littleEndian), 0x08070605u);
    EXPECT_TRUE(r.atEnd());

    r = source.reader();
    EXPECT_EQ(r.u64be(), 0x0102030405060708ull);
    r.seek(0);
    EXPECT_EQ(r.u64le(), 0x0807060504030201ull);
    r.seek(1);
    EXPECT_EQ(r.u24be(), 0x020304u);
    EXPECT_EQ(r.u24le(), 0x070605u);

    const std::vector<std::uint8_t> negative = {0xFF, 0xFE};
    const TByteSource neg = TByteSource::fromMemory(negative);
    TByteReader n = neg.reader();
    EXPECT_EQ(n.i16be(), -2);
    n.seek(0);
    // The same two bytes read the other way round are 0xFEFF, which is 65279 - 65536 = -257.
    EXPECT_EQ(n.i16le(), -257);
}

TEST(ByteReader, LeavesCursorAlone_WhenReadFails)
{
    const std::vector<std::uint8_t> bytes = {1, 2, 3};
    const TByteSource source = TByteSource::fromMemory(bytes);
    TByteReader r = source.reader();
    // Moves off the start first, so a failed read that reset the cursor to 0 would be noticed. Two
    // bytes are left, too few for each of the calls that follow.
    r.skip(1);
    EXPECT_THROW(r.u32le(), TCorruptData);
    EXPECT_EQ(r.position(), 1u);
    EXPECT_THROW(r.skip(3), TCorruptData);
    EXPECT_THROW(r.seek(4), TCorruptData);
    EXPECT_THROW(r.bytes(3), TCorruptData);
    EXPECT_THROW(r.sub(3), TCorruptData);
    EXPECT_EQ(r.position(), 1u);
    EXPECT_EQ(r.u16be(), 0x0203);
    EXPECT_TRUE(r.atEnd());
    EXPECT_THROW(r.u8(), TCorruptData);
}

TEST(ByteReader, RefusesAbsurdSizes_BeforeAnyAllocation)
{
    // Under AddressSanitizer an attempt to allocate any of these sizes aborts the test, so
    // passing proves the refusal came first.
    const std::vector<std::uint8_t> bytes(100, 0xAB);
    const TByteSource source = TByteSource::fromMemory(bytes);
    TByteReader r = source.reader();
    EXPECT_THROW(r.bytes(kHuge), TCorruptData);
    EXPECT_THROW(r.bytes(1ull << 62), TCorruptData);
    EXPECT_THROW(r.string(0xFFFFFFFFull), TCorruptData);
    // Within the data but above the caller's own limit.
    EXPECT_THROW(r.bytes(50, 10), TCorruptData);
    EXPECT_EQ(r.position(), 0u);
    // After all the refusals the full 100 bytes can still be read, so the limits do not reject an
    // honest size.
    EXPECT_EQ(r.bytes(100).size(), 100u);
}

TEST(ByteReader, RequireItems_ChecksCountWithoutOverflow)
{
    const std::vector<std::uint8_t> bytes(24);
    const TByteSource source = TByteSource::fromMemory(bytes);
    const TByteReader r = source.reader();
    // Two items of 12 bytes fill the 24 exactly; the third one asked for below would need 36.
    EXPECT_NO_THROW(r.requireItems(2, 12));
    EXPECT_NO_THROW(r.requireItems(0, 12));
    // An item said to take no bytes counts as one: a count of them cannot exceed what is left.
    EXPECT_NO_THROW(r.requireItems(24, 0));
    EXPECT_THROW(r.requireItems(25, 0), TCorruptData);
    EXPECT_THROW(r.requireItems(65535ull * 65535, 0), TCorruptData);
    EXPECT_THROW(r.requireItems(3, 12), TCorruptData);
    // count * size wraps to a small number in 64 bits: 2^62 * 4 == 0.
    EXPECT_THROW(r.requireItems(1ull << 62, 4), TCorruptData);
    EXPECT_THROW(r.requireItems(kHuge, kHuge), TCorruptData);
}

// The budget is input times perByte, held between floor and ceiling: 100 * 8 = 800 is raised to
// 1000, 1000 * 8 = 8000 stays, and 2^20 * 8 is cut to 2^20.
TEST(ByteReader, OutputBudget_ScalesWithTheInputBetweenFloorAndCeiling)
{
    struct TCase
    {
        std::uint64_t input, perByte, floor, ceiling, expected;
    };
    for (const TCase& c : std::vector<TCase>{
             {100, 8, 1000, 1 << 20, 1000},
             {1000, 8, 1000, 1 << 20, 8000},
             {1 << 20, 8, 1000, 1 << 20, 1 << 20},
             // input * perByte would wrap around in 64 bits
             {UINT64_MAX / 2, 16, 0, UINT64_MAX - 1, UINT64_MAX - 1},
         }) {
        TOutputBudget budget(c.input, c.perByte, c.floor, c.ceiling);
        EXPECT_EQ(budget.left(), c.expected);
        // A refused request must take nothing, otherwise the full amount could not be granted on
        // the next line. In the last case the sum reaches UINT64_MAX without wrapping, because the
        // ceiling is one less.
        EXPECT_FALSE(budget.take(c.expected + 1));
        EXPECT_TRUE(budget.take(c.expected));
        EXPECT_EQ(budget.left(), 0u);
    }
}

TEST(ByteReader, SubAndWindow_CannotReachOutside)
{
    const std::vector<std::uint8_t> bytes = sequence(32);
    const TByteSource source = TByteSource::fromMemory(bytes);
    TByteReader r = source.reader();
    r.skip(4);
    TByteReader entry = r.sub(12);
    // Taking a sub-reader moves the parent past the whole part, from 4 to 16, however much of it
    // is read later.
    EXPECT_EQ(r.position(), 16u);
    EXPECT_EQ(entry.size(), 12u);
    EXPECT_EQ(entry.windowOffset(), 4u);
    EXPECT_EQ(entry.u8(), bytes[4]);
    // Counted from the start of the source: the window begins at 4 and one byte has been read.
    EXPECT_EQ(entry.sourceOffset(), 5u);
    EXPECT_THROW(entry.skip(12), TCorruptData);
    entry.skip(11);
    EXPECT_THROW(entry.u8(), TCorruptData); // the parent's next byte is out of reach

    // Window offsets count from the start of the entry, not from its cursor, which is already at
    // the end. Offset 2 in a window at 4 therefore lies at 6.
    const TByteReader w = entry.window(2, 4);
    EXPECT_EQ(w.windowOffset(), 6u);
    EXPECT_THROW(entry.window(10, 3), TCorruptData);
    // An offset past the end is refused even for zero bytes, whereas an empty window exactly at
    // the end, at 12, is allowed below.
    EXPECT_THROW(entry.window(13, 0), TCorruptData);
    // offset + length wraps around in 64 bits.
    EXPECT_THROW(entry.window(2, kHuge), TCorruptData);
    EXPECT_THROW(entry.window(kHuge, 2), TCorruptData);
    EXPECT_EQ(entry.window(12, 0).size(), 0u);

    TByteReader rest = r.rest();
    EXPECT_EQ(rest.size(), 16u);
    // Unlike sub(), rest() leaves the parent's cursor where it was.
    EXPECT_EQ(r.position(), 16u);
}

TEST(ByteReader, PeekAndStartsWith_DoNotMove)
{
    const std::string text = "RIFF1234";
    const TByteSource source =
        TByteSource::fromMemory({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    TByteReader r = source.reader();
    EXPECT_TRUE(r.startsWith("RIFF"));
    EXPECT_FALSE(r.startsWith("RIFX"));
    // A prefix longer than the data is a plain mismatch and not an error.
    EXPECT_FALSE(r.startsWith("RIFF12345"));
    EXPECT_EQ(r.position(), 0u);
    EXPECT_EQ(r.string(4), "RIFF");
}

TEST(ByteSource, ReadsFiles_AcrossItsReadAheadBlocks)
{
    test::TTempDir dir;
    // Three full 64 KiB blocks and part of a fourth, so the last read meets an incomplete block.
    const std::vector<std::uint8_t> bytes = sequence(200 * 1024 + 3);
    const std::string path = dir.write(
        "big.bin", std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    const TByteSource source = TByteSource::openFile(path);
    EXPECT_TRUE(source.isFile());
    ASSERT_EQ(source.size(), bytes.size());

    TByteReader r = source.reader();
    // Straddles the first block boundary at 64 KiB.
    r.seek(64 * 1024 - 2);
    EXPECT_EQ(r.u32be(), (std::uint32_t{bytes[65534]} << 24) | (std::uint32_t{bytes[65535]} << 16) |
                             (std::uint32_t{bytes[65536]} << 8) | bytes[65537]);
    // Backwards, then a read larger than a block.
    r.seek(10);
    EXPECT_EQ(r.u8(), bytes[10]);
    const std::vector<std::uint8_t> all = source.reader().bytes(bytes.size());
    EXPECT_EQ(all, bytes);
    r.seek(bytes.size() - 1);
    EXPECT_EQ(r.u8(), bytes.back());
    EXPECT_THROW(r.u8(), TCorruptData);
}

TEST(ByteSource, OpensOnlyRegularFiles)
{
    test::TTempDir dir;
    const std::string fifo = dir.file("x.mp3");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Without a writer a plain open() would wait forever.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(TByteSource::openFile(fifo), TReadError);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

    // A folder, a missing file and a device all end in the same exception as the pipe, so callers
    // have one case to handle.
    EXPECT_THROW(TByteSource::openFile(dir.path().string()), TReadError);
    EXPECT_THROW(TByteSource::openFile(dir.file("missing.jpg")), TReadError);
    EXPECT_THROW(TByteSource::openFile("/dev/zero"), TReadError);
}

TEST(ByteSource, KeepsItsBytes_WhenMoved)
{
    TByteSource source = TByteSource::fromBytes({9, 8, 7});
    TByteSource moved = std::move(source);
    // Moving must carry the bytes along, because readers made from the new source depend on them.
    EXPECT_EQ(moved.size(), 3u);
    EXPECT_EQ(moved.reader().u8(), 9);
}

TEST(CheckedArithmetic, Throws_InsteadOfWrapping)
{
    EXPECT_EQ(checkedAdd(1, 2), 3u);
    EXPECT_THROW(checkedAdd(kHuge, 1), TCorruptData);
    EXPECT_EQ(checkedMul(1ull << 31, 4), 1ull << 33);
    // 2^32 * 2^32 is 2^64, which would wrap to 0 and pass a later size check.
    EXPECT_THROW(checkedMul(1ull << 32, 1ull << 32), TCorruptData);
    EXPECT_EQ(checkedCast<std::uint32_t>(std::uint64_t{5}), 5u);
    EXPECT_THROW(checkedCast<std::uint32_t>(std::uint64_t{1} << 32), TCorruptData);
    // 0x80000000 is one more than the largest int32 and would turn negative in a plain cast.
    EXPECT_THROW(checkedCast<std::int32_t>(std::uint32_t{0x80000000}), TCorruptData);
}

TEST(NestingGuard, StopsAtTheLimit_AndUnwinds)
{
    int depth = 0;
    // A std::function, because a lambda cannot name itself. It has no end of its own: the guard's
    // exception is what stops the recursion.
    std::function<int(int)> descend = [&](int level) -> int {
        TNestingGuard guard(depth, kMaxNestingDepth);
        return descend(level + 1);
    };
    EXPECT_THROW(descend(0), TCorruptData);
    // Each guard gives its level back as the exception unwinds, the one that threw included;
    // otherwise the counter would be too high for the next use.
    EXPECT_EQ(depth, 0);
}

TEST(VisitedOffsets, EndsLoopingChains)
{
    // A chain of next-offsets where 30 points back to 10.
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> next = {
        {10, 20}, {20, 30}, {30, 10}};
    TVisitedOffsets visited;
    std::uint64_t offset = 10;
    int steps = 0;
    // insert() returns false for an offset it has seen, which ends the walk 10, 20, 30, 10 after
    // three steps. The search inside finds an entry each time because the chain is closed.
    while (visited.insert(offset)) {
        offset = std::find_if(next.begin(), next.end(), [&](auto& p) {
                     return p.first == offset;
                 })->second;
        ++steps;
    }
    EXPECT_EQ(steps, 3);

    TVisitedOffsets small(2);
    EXPECT_TRUE(small.insert(1));
    EXPECT_TRUE(small.insert(2));
    // With the set full, a known offset still answers false; a new one throws, which bounds chains
    // that never repeat.
    EXPECT_FALSE(small.insert(2));
    EXPECT_THROW((void)small.insert(3), TCorruptData);
}

} // namespace
} // namespace nmw
