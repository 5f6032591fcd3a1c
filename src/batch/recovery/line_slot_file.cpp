/*
 * Keeps fixed-size slots in a file that has no name, slot i at byte i * sizeof(TLineSlot), so a
 * slot is found by arithmetic alone. New slots gather in pending_ and reach the file a block at a
 * time; count_ covers only those written, so flush must run before the last ones can be read back.
 * Reads and writes all pass through transfer, which answers a failed write by moving the slots to
 * the temporary folder and writing again. Failures that remain are thrown as runtime_error.
 */
#include "batch/recovery/line_slot_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

#include "app/path_parts.h"
#include "app/platform/whole_file.h"
#include "app/resource_format.h"

namespace nmw {

void TLineSlot::setIdentity(const std::optional<TUndoIdentity>& seen)
{
    // 0 marks the other fields as meaningless: they keep their old values, and Identity() returns
    // before reading them.
    identity = !seen ? 0 : seen->Folder ? 2 : 1;
    if (!seen)
        return;
    device = seen->Device;
    inode = seen->Inode;
    // A folder has no size to keep: its birth time takes the place.
    size = seen->Folder ? seen->BirthNs : seen->Size;
    modifiedNs = seen->ModifiedNs;
}

std::optional<TUndoIdentity> TLineSlot::Identity() const
{
    if (identity == 0)
        return std::nullopt;
    TUndoIdentity seen;
    seen.Device = device;
    seen.Inode = inode;
    seen.Folder = identity == 2;
    seen.ModifiedNs = modifiedNs;
    if (seen.Folder) {
        // Taken from the folder on disk as recovery decided it, so it holds the folder's times.
        seen.BirthNs = size;
        seen.Dated = true;
    } else {
        seen.Size = size;
    }
    return seen;
}

TSlotFile::TSlotFile(const std::string& folder)
{
    // Beside the journal, else in the system's temporary folder (the undo folder may be the
    // one that is full).
    const char* temporary = std::getenv("TMPDIR");
    temporary_ = temporary != nullptr && *temporary != '\0' ? temporary : "/tmp";
    for (const std::string& in : {folder, temporary_}) {
        if (fd_.valid())
            break;
        fd_.reset(unnamedFileIn(in));
        // Also true when the given folder is itself the temporary one, so a failed write does not
        // move the slots to the same place.
        inTemporary_ = fd_.valid() && in == temporary_;
    }
    if (!fd_.valid())
        throw std::runtime_error(
            FormatResourceString("lang.undojournal_noroom", {std::strerror(errno)}));
}

void TSlotFile::append(const TLineSlot& slot)
{
    pending_.push_back(slot);
    if (pending_.size() == kBlockSlots)
        flush();
}

void TSlotFile::flush()
{
    // count_ grows only after the write succeeds, because moveToTemporary copies exactly count_
    // slots and the retry then writes this block behind them.
    transfer(false, count_, pending_.data(), pending_.size());
    count_ += pending_.size();
    pending_.clear();
}

TLineSlot TSlotFile::at(std::uint64_t index)
{
    TLineSlot slot;
    // Index must be below count_: a slot still pending is past the end of the file, and reading
    // there throws.
    transfer(true, index, &slot, 1);
    return slot;
}

int TSlotFile::unnamedFileIn(const std::string& folder)
{
    TFd fd(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    for (int attempt = 0; !fd.valid() && attempt < 10; ++attempt) {
        const std::string name = withTrailingSlash(folder) + ".recovery-" + randomFileNameSuffix();
        fd.reset(::open(name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600));
        // The open descriptor alone keeps the file from here on; only a name already taken is
        // worth another try.
        if (fd.valid())
            ::unlink(name.c_str());
        else if (errno != EEXIST)
            break;
    }
    return fd.release();
}

bool TSlotFile::moveToTemporary()
{
    if (inTemporary_)
        return false;
    // Set before the attempt, so a move is tried once at most, even if it fails.
    inTemporary_ = true;
    TFd moved(unnamedFileIn(temporary_));
    if (!moved.valid())
        return false;
    std::vector<char> buffer(kBlockSlots * sizeof(TLineSlot));
    const auto total = static_cast<off_t>(count_ * sizeof(TLineSlot));
    for (off_t offset = 0; offset < total;) {
        // With 5000 slots of 64 bytes, 320000 in all, the first pass asks for 262144 bytes and the
        // second for 57856.
        const auto size = static_cast<std::size_t>(std::min<off_t>(total - offset, buffer.size()));
        const ssize_t got = ::pread(fd_.get(), buffer.data(), size, offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        for (ssize_t put = 0; put < got;) {
            const ssize_t n = ::pwrite(moved.get(), buffer.data() + put,
                                       static_cast<std::size_t>(got - put), offset + put);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            put += n;
        }
        offset += got;
    }
    // Replaced only after a full copy; on an earlier return fd_ still refers to the old file.
    fd_.reset(moved.release());
    return true;
}

void TSlotFile::transfer(bool read, std::uint64_t first, TLineSlot* slots, std::size_t n)
{
    if (!read) {
        try {
            transferOnce(false, first, slots, n);
            return;
        } catch (const std::runtime_error&) {
            if (!moveToTemporary())
                throw;
        }
    }
    // After a move this repeats the whole range, overwriting whatever part of it was copied
    // half-written.
    transferOnce(read, first, slots, n);
}

void TSlotFile::transferOnce(bool read, std::uint64_t first, TLineSlot* slots, std::size_t n)
{
    auto* bytes = reinterpret_cast<char*>(slots);
    std::size_t left = n * sizeof(TLineSlot);
    auto offset = static_cast<off_t>(first * sizeof(TLineSlot));
    while (left > 0) {
        const ssize_t got = read ? ::pread(fd_.get(), bytes, left, offset)
                                 : ::pwrite(fd_.get(), bytes, left, offset);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero bytes sets no errno, so a read past the end is reported as EIO.
        if (got <= 0)
            throw std::runtime_error(FormatResourceString("lang.undojournal_noroom",
                                                          {std::strerror(got < 0 ? errno : EIO)}));
        bytes += got;
        left -= static_cast<std::size_t>(got);
        offset += got;
    }
}

} // namespace nmw
