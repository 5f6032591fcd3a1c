/*
 * Serves bounds-checked bytes from a file or from memory, and holds the limits that stop runaway
 * parsing. A TByteReader checks each request against its window, adds the window's start and
 * passes it to the TByteSource, which checks it against its own size and then copies from memory
 * or goes through the read-ahead block to pread. Cursors move only after a successful check or
 * read. Readers store the address of their source, so the source must stay where it is while they
 * are used.
 */
#include "metadata/byte_reader.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nmw {

namespace {

// Read-ahead block of a file source; most metadata sits in the first few blocks of a file.
constexpr std::uint64_t kBlockSize = 64 * 1024;

std::string errnoText(int error)
{
    return std::strerror(error);
}

} // namespace

std::uint64_t checkedAdd(std::uint64_t a, std::uint64_t b)
{
    // Compares with the room left above a, which cannot wrap as a + b could.
    if (b > std::numeric_limits<std::uint64_t>::max() - a)
        throw TCorruptData("offset overflow");
    return a + b;
}

std::uint64_t checkedMul(std::uint64_t a, std::uint64_t b)
{
    // The division finds the largest b that still fits; a = 0 is excluded because it would divide
    // by zero and cannot overflow.
    if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a)
        throw TCorruptData("size overflow");
    return a * b;
}

// ---- TByteSource ----

TByteSource TByteSource::openFile(const std::string& path)
{
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer. It has no effect
    // on the regular files we go on to read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        throw TReadError("Cannot open file \"" + path + "\": " + errnoText(errno));
    struct stat st
    {
    };
    // Asks the open descriptor and not the path, so type and size belong to the very file that
    // will be read.
    if (::fstat(fd, &st) != 0) {
        // Saved because close may overwrite errno.
        const int error = errno;
        ::close(fd);
        throw TReadError("Cannot read file \"" + path + "\": " + errnoText(error));
    }
    // Opening a folder read-only succeeds, so it is turned away only here.
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        throw TReadError("Not a regular file: \"" + path + "\"");
    }
    return adoptFile(fd, static_cast<std::uint64_t>(st.st_size));
}

TByteSource TByteSource::adoptFile(int fd, std::uint64_t size)
{
    // From here the source owns the descriptor and closes it when destroyed.
    TByteSource source;
    source.fd_ = fd;
    source.size_ = size;
    return source;
}

TByteSource TByteSource::fromMemory(std::span<const std::uint8_t> bytes)
{
    // fd_ stays -1, which is what makes read take the memory branch.
    TByteSource source;
    source.memory_ = bytes;
    source.size_ = bytes.size();
    return source;
}

TByteSource TByteSource::fromBytes(std::vector<std::uint8_t> bytes)
{
    TByteSource source;
    // The bytes move in first, so that memory_ refers to the buffer the source owns.
    source.owned_ = std::move(bytes);
    source.memory_ = source.owned_;
    source.size_ = source.owned_.size();
    return source;
}

TByteSource::TByteSource(TByteSource&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(std::exchange(other.size_, 0)),
      memory_(std::exchange(other.memory_, {})), owned_(std::move(other.owned_)),
      block_(std::move(other.block_)), blockOffset_(other.blockOffset_)
{
    // A moved vector keeps its buffer, so memory_ still points at the right bytes.
}

TByteSource& TByteSource::operator=(TByteSource&& other) noexcept
{
    if (this != &other) {
        // The old descriptor would leak if it were overwritten unclosed; the self check above
        // keeps an assignment to itself from closing its own file.
        closeFile();
        fd_ = std::exchange(other.fd_, -1);
        size_ = std::exchange(other.size_, 0);
        memory_ = std::exchange(other.memory_, {});
        owned_ = std::move(other.owned_);
        block_ = std::move(other.block_);
        blockOffset_ = other.blockOffset_;
    }
    return *this;
}

TByteSource::~TByteSource()
{
    closeFile();
}

void TByteSource::closeFile() noexcept
{
    if (fd_ >= 0)
        ::close(fd_);
    // Makes a second call do nothing, so a descriptor number reused elsewhere is not closed by
    // mistake.
    fd_ = -1;
}

TByteReader TByteSource::reader() const
{
    return TByteReader(this, 0, size_);
}

void TByteSource::read(std::uint64_t offset, std::span<std::uint8_t> out) const
{
    // The first test keeps size_ - offset from wrapping. With size 100 and offset 90, 10 bytes
    // pass and 11 throw.
    if (offset > size_ || out.size() > size_ - offset)
        throw TCorruptData("read past the end of the data");
    if (out.empty())
        return;
    if (fd_ < 0) {
        std::memcpy(out.data(), memory_.data() + offset, out.size());
        return;
    }
    readFile(offset, out);
}

void TByteSource::readFile(std::uint64_t offset, std::span<std::uint8_t> out) const
{
    // A block or more goes straight into the caller's buffer and leaves the cached block alone.
    if (out.size() >= kBlockSize) {
        preadExactly(offset, out);
        return;
    }
    while (!out.empty()) {
        if (block_.empty() || offset < blockOffset_ || offset - blockOffset_ >= block_.size()) {
            // Offset 70000 loads the block at 65536. The last block is cut to the file's size.
            const std::uint64_t start = offset - offset % kBlockSize;
            const std::uint64_t length = std::min(kBlockSize, size_ - start);
            // Filled separately, so a failed read leaves block_ and blockOffset_ still matching
            // each other.
            std::vector<std::uint8_t> block(static_cast<std::size_t>(length));
            preadExactly(start, block);
            block_ = std::move(block);
            blockOffset_ = start;
        }
        const std::uint64_t inBlock = offset - blockOffset_;
        // A read may cross a block's end: 10 bytes at 65530 take 6 from the first block and 4 from
        // the next round.
        const std::size_t count =
            static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), block_.size() - inBlock));
        std::memcpy(out.data(), block_.data() + inBlock, count);
        out = out.subspan(count);
        offset += count;
    }
}

void TByteSource::preadExactly(std::uint64_t offset, std::span<std::uint8_t> out) const
{
    while (!out.empty()) {
        // pread may deliver less than asked, so the loop continues from wherever it got to. The
        // explicit offset leaves the descriptor's own position unused.
        const std::size_t chunk = std::min<std::size_t>(out.size(), 1u << 30);
        const ssize_t got = ::pread(fd_, out.data(), chunk, static_cast<off_t>(offset));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw TReadError("Cannot read file: " + errnoText(errno));
        }
        if (got == 0)
            // The file shrank after it was opened: its data ends early.
            throw TCorruptData("file ends early");
        out = out.subspan(static_cast<std::size_t>(got));
        offset += static_cast<std::uint64_t>(got);
    }
}

// ---- TByteReader ----

void TByteReader::need(std::uint64_t count) const
{
    if (count > remaining())
        throw TCorruptData("data ends early");
}

void TByteReader::seek(std::uint64_t position)
{
    // A position equal to size_ is allowed and means the end. Keeping pos_ at or below size_ is
    // what stops remaining() from wrapping.
    if (position > size_)
        throw TCorruptData("position outside the data");
    pos_ = position;
}

void TByteReader::skip(std::uint64_t count)
{
    need(count);
    pos_ += count;
}

std::uint8_t TByteReader::u8()
{
    std::uint8_t value = 0;
    read(std::span<std::uint8_t>(&value, 1));
    return value;
}

std::uint32_t TByteReader::u24be()
{
    std::uint8_t b[3];
    read(b);
    // The bytes 01 02 03 give 0x010203 here and 0x030201 in u24le.
    return (std::uint32_t{b[0]} << 16) | (std::uint32_t{b[1]} << 8) | b[2];
}

std::uint32_t TByteReader::u24le()
{
    std::uint8_t b[3];
    read(b);
    return (std::uint32_t{b[2]} << 16) | (std::uint32_t{b[1]} << 8) | b[0];
}

float TByteReader::f32(TByteOrder order)
{
    // Byte order is settled on the integer, then the bits are reinterpreted: 0x3F800000 becomes
    // 1.0.
    return std::bit_cast<float>(u32(order));
}

double TByteReader::f64(TByteOrder order)
{
    return std::bit_cast<double>(u64(order));
}

void TByteReader::read(std::span<std::uint8_t> out)
{
    // peek throws before pos_ changes, so a failed read can be retried or abandoned from the same
    // place.
    peek(out);
    pos_ += out.size();
}

void TByteReader::peek(std::span<std::uint8_t> out) const
{
    need(out.size());
    // A default-constructed reader has no source; an empty read on it must not reach the pointer.
    if (!out.empty())
        source_->read(start_ + pos_, out);
}

bool TByteReader::startsWith(std::string_view magic) const
{
    if (magic.size() > remaining())
        return false;
    std::vector<std::uint8_t> head(magic.size());
    try {
        peek(head);
    } catch (const TCorruptData&) {
        // A file that shrank under us simply does not start with the magic.
        return false;
    }
    return std::equal(head.begin(), head.end(), magic.begin(),
                      [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); });
}

std::vector<std::uint8_t> TByteReader::bytes(std::uint64_t count, std::uint64_t limit)
{
    // Both checks come before the allocation: a declared size of 4 GB in a 100-byte file costs
    // nothing.
    need(count);
    if (count > limit)
        throw TCorruptData("block too large");
    std::vector<std::uint8_t> out(static_cast<std::size_t>(count));
    read(out);
    return out;
}

std::string TByteReader::string(std::uint64_t count, std::uint64_t limit)
{
    need(count);
    if (count > limit)
        throw TCorruptData("text too large");
    // Zero bytes in the data are kept, so the length is count and not that of a C string.
    std::string out(static_cast<std::size_t>(count), '\0');
    read(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(out.data()), out.size()));
    return out;
}

void TByteReader::requireItems(std::uint64_t count, std::uint64_t itemSize) const
{
    // Dividing avoids the overflow of count * itemSize: with 100 bytes left and items of 12, 8
    // pass and 9 throw.
    if (count > remaining() / std::max<std::uint64_t>(itemSize, 1))
        throw TCorruptData("count exceeds the data");
}

TByteReader TByteReader::sub(std::uint64_t count)
{
    need(count);
    // The parent moves on at once, however much the child reads. With start_ 100 and pos_ 20,
    // sub(30) covers source bytes 120 to 149 and leaves pos_ at 50.
    TByteReader child(source_, start_ + pos_, count);
    pos_ += count;
    return child;
}

TByteReader TByteReader::window(std::uint64_t offset, std::uint64_t length) const
{
    // offset counts from the window's start, not from the cursor.
    if (offset > size_ || length > size_ - offset)
        throw TCorruptData("range outside the data");
    return TByteReader(source_, start_ + offset, length);
}

// ---- guards ----

TNestingGuard::TNestingGuard(int& depth, int maxDepth) : depth_(depth)
{
    // Throws before counting: the destructor does not run for a guard whose constructor threw, so
    // the depth stays balanced.
    if (depth_ >= maxDepth)
        throw TCorruptData("nesting too deep");
    ++depth_;
}

TOutputBudget::TOutputBudget(std::uint64_t inputSize, std::uint64_t perInputByte,
                             std::uint64_t floor, std::uint64_t ceiling)
{
    // The division tests whether the product would pass the ceiling, before multiplying could
    // wrap.
    const std::uint64_t scaled = perInputByte != 0 && inputSize > ceiling / perInputByte
                                     ? ceiling
                                     : inputSize * perInputByte;
    // 1000 input bytes at 10 each give 10000, which a floor of 65536 raises to 65536. The ceiling
    // wins over a larger floor.
    left_ = std::min(ceiling, std::max(floor, scaled));
}

bool TOutputBudget::take(std::uint64_t bytes)
{
    // A refusal leaves the budget usable: with 10 left, take(11) fails and take(10) still
    // succeeds.
    if (bytes > left_)
        return false;
    left_ -= bytes;
    return true;
}

bool TVisitedOffsets::insert(std::uint64_t offset)
{
    // Tested before the limit, so a loop is reported as false even when the set is full; only a
    // new offset beyond maxCount_ throws.
    if (seen_.contains(offset))
        return false;
    if (seen_.size() >= maxCount_)
        throw TCorruptData("too many links");
    seen_.insert(offset);
    return true;
}

} // namespace nmw
