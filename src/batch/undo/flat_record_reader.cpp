/*
 * Reads one undo record through the JSON library's SAX callbacks into a fixed array of members,
 * then checks those together and builds a TUndoItem. The parser calls key and then a value
 * callback, which gets its member from valueOf; a callback that returns false ends the parse, and
 * read gives nothing. soundRecord runs only after a complete parse and sorts the members into
 * slots by name. The buffers belong to the reader and serve every record, so one reader cannot
 * serve two threads at once.
 */
#include "batch/undo/flat_record_reader.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

#include "batch/undo/undo_record_format.h"

namespace nmw {

std::optional<TUndoItem> TFlatRecordReader::read(const std::string& raw)
{
    // Only the counters are reset. The members keep their old strings, whose capacity is used
    // again, so entries from count_ on are stale.
    count_ = 0;
    depth_ = 0;
    keyPending_ = false;
    if (!TJson::sax_parse(raw, this))
        return std::nullopt;
    return soundRecord();
}

bool TFlatRecordReader::number_integer(TJson::number_integer_t value)
{
    TFlatMember* member = valueOf();
    if (member == nullptr)
        return false;
    // Only the value that kind names is set; the others may still hold an earlier record's data,
    // so kind has to be looked at first.
    member->kind = TFlatKind::signedNumber;
    member->signedNumber = value;
    return true;
}

bool TFlatRecordReader::number_unsigned(TJson::number_unsigned_t value)
{
    TFlatMember* member = valueOf();
    if (member == nullptr)
        return false;
    member->kind = TFlatKind::unsignedNumber;
    member->unsignedNumber = value;
    return true;
}

bool TFlatRecordReader::string(TJson::string_t& value)
{
    TFlatMember* member = valueOf();
    if (member == nullptr)
        return false;
    member->kind = TFlatKind::text;
    member->text.assign(value);
    return true;
}

bool TFlatRecordReader::key(TJson::string_t& name)
{
    // A sound record has at most one member of each slot.
    if (count_ == kSlots)
        return false;
    // The name is stored but not counted yet; valueOf counts the member when its value arrives.
    flat_[count_].key.assign(name);
    keyPending_ = true;
    return true;
}

bool TFlatRecordReader::parse_error(std::size_t, const std::string&,
                                    const nlohmann::detail::exception&)
{
    return false; // the tree reading reports it
}

TFlatRecordReader::TFlatMember* TFlatRecordReader::valueOf()
{
    // A bare top-level value such as 5 is refused here: no key came before it and depth_ is still
    // 0.
    if (!keyPending_ || depth_ != 1)
        return nullptr;
    keyPending_ = false;
    return &flat_[count_++];
}

std::optional<TUndoItem> TFlatRecordReader::soundRecord() const
{
    // Must stay in the order of TSlot, because the position found here is used as the slot number.
    static constexpr std::string_view kKeys[kSlots] = {
        "oldfilename", "oldfilenamehex", "newfilename", "newfilenamehex",
        "device",      "inode",          "volume",      "ino",
        "size",        "mtime",          "btime",       "foldermtime"};
    if (depth_ != 1)
        return std::nullopt;
    const TFlatMember* slots[kSlots] = {};
    for (std::size_t i = 0; i < count_; ++i) {
        const TFlatMember& member = flat_[i];
        const auto* key = std::find(std::begin(kKeys), std::end(kKeys), member.key);
        if (key == std::end(kKeys))
            return std::nullopt;
        const auto slot = static_cast<std::size_t>(key - std::begin(kKeys));
        // Slots before device hold texts, the others numbers, so both comparisons must agree.
        // "size":"5" falls into slot 8, which is not below 4, yet its kind is text: refused. So is
        // a second member of the same name.
        if (slots[slot] != nullptr || (slot < device) != (member.kind == TFlatKind::text))
            return std::nullopt;
        slots[slot] = &member;
    }
    try {
        const auto name = [&](TSlot plain, TSlot hex) -> std::string {
            // The hex form wins when both are there, and the plain one is then not even checked.
            if (slots[hex] != nullptr) {
                std::string path = fromHex(slots[hex]->text);
                if (!path.empty())
                    checkRecordPath(path, true);
                return path;
            }
            if (slots[plain] == nullptr)
                return {};
            if (!slots[plain]->text.empty())
                checkRecordPath(slots[plain]->text, false);
            return slots[plain]->text;
        };
        std::string oldPath = name(oldName, oldHex);
        std::string newPath = name(newName, newHex);
        if (oldPath.empty() || newPath.empty())
            return std::nullopt;
        // Also true for a record without any identity, where it goes unused because hasDevice is
        // false.
        const bool legacy = slots[volume] == nullptr && slots[ino] == nullptr;
        if (!legacy && (slots[device] != nullptr || slots[inode] != nullptr))
            return std::nullopt; // both forms in one record: read the slow way
        const TSlot deviceSlot = legacy ? device : volume;
        const TSlot inodeSlot = legacy ? inode : ino;
        const bool hasDevice = slots[deviceSlot] != nullptr || slots[inodeSlot] != nullptr;
        const bool hasSize = slots[size] != nullptr || slots[mtime] != nullptr;
        const bool hasFolderTimes = slots[btime] != nullptr || slots[folderMtime] != nullptr;
        // Device and inode come as a pair; so do size and mtime, which also need the first pair.
        // Folder times need that pair too, exclude a size and must include foldermtime:
        // foldermtime alone passes, btime alone does not.
        if ((hasDevice && (slots[deviceSlot] == nullptr || slots[inodeSlot] == nullptr)) ||
            (hasSize && (!hasDevice || slots[size] == nullptr || slots[mtime] == nullptr)) ||
            (hasFolderTimes && (!hasDevice || hasSize || slots[folderMtime] == nullptr)))
            return std::nullopt;
        TUndoItem item(std::move(oldPath), std::move(newPath));
        if (hasDevice) {
            TUndoIdentity identity;
            identity.Device = slots[deviceSlot]->asUnsigned();
            identity.Inode = slots[inodeSlot]->asUnsigned();
            identity.Legacy = legacy;
            // An identity without a size is taken as a folder's, with or without folder times.
            identity.Folder = !hasSize;
            if (hasSize) {
                identity.Size = slots[size]->asSigned();
                identity.ModifiedNs = slots[mtime]->asSigned();
            } else if (hasFolderTimes) {
                identity.Dated = true;
                identity.ModifiedNs = slots[folderMtime]->asSigned();
                if (slots[btime] != nullptr)
                    identity.BirthNs = slots[btime]->asSigned();
            }
            item.Identity = identity;
        }
        return item;
    } catch (const TUndoRecordRefused&) {
        return std::nullopt;
    }
}

} // namespace nmw
