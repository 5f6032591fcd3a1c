// The bounded byte reader and the text readers under arbitrary sequences of operations. The input
// is both the program and the data: each step takes an operation and its arguments from the front
// of the input and applies it to a cursor over the whole input. Besides memory errors, it checks
// the reader's promises: a failed read leaves the cursor where it was, and no cursor ever moves
// outside its window.

#include <cstdint>
#include <string>
#include <vector>

#include "metadata/byte_reader.h"
#include "metadata/code_pages.h"
#include "metadata/stream_strings.h"

namespace {

using namespace nmw;

// Takes operation codes and arguments from the input without ever failing.
class TProgram
{
public:
    TProgram(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool done() const { return pos_ >= size_; }
    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::uint64_t number()
    {
        // Mostly small numbers, sometimes absurd ones.
        const std::uint8_t kind = byte();
        std::uint64_t value = 0;
        const int width = kind % 4 == 0 ? 8 : kind % 4 == 1 ? 4 : 1;
        for (int i = 0; i < width; ++i)
            value = (value << 8) | byte();
        return value;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void step(TProgram& program, std::vector<TByteReader>& readers)
{
    TByteReader& r = readers.back();
    const std::uint64_t before = r.position();
    const std::uint8_t op = program.byte();
    try {
        switch (op % 22) {
        case 0:
            (void)r.u8();
            break;
        case 1:
            (void)r.u16le();
            break;
        case 2:
            (void)r.u32be();
            break;
        case 3:
            (void)r.u64(program.byte() & 1 ? TByteOrder::bigEndian : TByteOrder::littleEndian);
            break;
        case 4:
            (void)r.u24le();
            break;
        case 5:
            r.skip(program.number());
            break;
        case 6:
            r.seek(program.number());
            break;
        case 7:
            (void)r.bytes(program.number(), 1 << 20);
            break;
        case 8:
            (void)r.string(program.number());
            break;
        case 9:
            r.requireItems(program.number(), program.number());
            break;
        case 10:
            if (readers.size() < 16)
                readers.push_back(r.sub(program.number()));
            break;
        case 11:
            if (readers.size() < 16) {
                const std::uint64_t offset = program.number();
                readers.push_back(r.window(offset, program.number()));
            }
            break;
        case 12:
            if (readers.size() > 1)
                readers.pop_back();
            break;
        case 13:
            (void)ReadUtf16BomString(r, program.number());
            break;
        case 14:
            (void)ReadZUtf8String(r);
            break;
        case 15:
            (void)ReadLegacyString(r, program.number());
            break;
        case 16:
            SkipBytes(r, static_cast<std::int64_t>(program.number()));
            break;
        case 17:
            (void)ReadUtf16BEString(r, program.number());
            break;
        case 18:
            (void)ReadMacRomanString(r, program.number());
            break;
        case 19: {
            static const char* const kNames[] = {"cp932",    "cp936",       "cp949",
                                                 "cp950",    "cp1252",      "utf-16le",
                                                 "us-ascii", "iso-2022-jp", "gb18030"};
            const auto cp = TCodePage::byName(kNames[program.byte() % 9]);
            (void)ReadZString(r, *cp);
            break;
        }
        case 20:
            (void)r.startsWith(r.rest().string(std::min<std::uint64_t>(r.remaining(), 4)));
            break;
        case 21:
            (void)r.rest().f64(TByteOrder::bigEndian);
            break;
        }
    } catch (const TCorruptData&) {
        // Reads that fail leave the cursor alone; the lenient text readers and SkipBytes are the
        // only operations allowed to fail after moving, and they do not.
        check(r.position() == before);
    }
    for (const TByteReader& reader : readers)
        check(reader.position() <= reader.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const TByteSource source = TByteSource::fromMemory({data, size});
    std::vector<TByteReader> readers{source.reader()};
    readers.reserve(16);
    TProgram program(data, size);
    for (int steps = 0; steps < 64 && !program.done(); ++steps)
        step(program, readers);
    return 0;
}
