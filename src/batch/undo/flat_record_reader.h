#pragma once

// A sound record of an undo file read without a JSON tree, the way nearly every record of a large
// file is read.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "batch/undo/undo_record.h"

namespace nmw {

// Reads a record that is a plain sound one without a JSON tree: its members, as long as each
// is a text or a whole number, go to buffers used again for every record, and the TUndoItem is
// made from there. Building a tree of each record and dropping it again took most of the time
// of loading millions of them. Anything else (a nested value, another type, a member that is no
// record's, a name that is refused) is left to recordFrom, which reads it as a tree.
class TFlatRecordReader
{
public:
    using TJson = nlohmann::ordered_json;

    std::optional<TUndoItem> read(const std::string& raw);

    // The SAX interface.
    bool null() { return false; }
    bool boolean(bool) { return false; }
    bool number_integer(TJson::number_integer_t value);
    bool number_unsigned(TJson::number_unsigned_t value);
    bool number_float(TJson::number_float_t, const TJson::string_t&) { return false; }
    bool string(TJson::string_t& value);
    bool binary(TJson::binary_t&) { return false; }
    bool key(TJson::string_t& name);
    bool start_object(std::size_t) { return depth_++ == 0; }
    bool end_object() { return true; }
    bool start_array(std::size_t) { return false; }
    bool end_array() { return false; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&);

private:
    enum TSlot {
        oldName,
        oldHex,
        newName,
        newHex,
        device,
        inode,
        volume,
        ino,
        size,
        mtime,
        btime,
        folderMtime,
        kSlots
    };
    enum class TFlatKind : std::uint8_t { text, signedNumber, unsignedNumber };
    struct TFlatMember
    {
        std::string key;
        TFlatKind kind = TFlatKind::text;
        std::string text;
        std::int64_t signedNumber = 0;
        std::uint64_t unsignedNumber = 0;

        std::uint64_t asUnsigned() const
        {
            return kind == TFlatKind::unsignedNumber ? unsignedNumber
                                                     : static_cast<std::uint64_t>(signedNumber);
        }
        std::int64_t asSigned() const
        {
            return kind == TFlatKind::unsignedNumber ? static_cast<std::int64_t>(unsignedNumber)
                                                     : signedNumber;
        }
    };

    // The member whose value comes now (its key was read); nothing for a value without one.
    TFlatMember* valueOf();

    // The record, when it is a plain sound one: its names as texts (in the readable or the
    // exact form), its identity as whole numbers, no other member and none twice.
    std::optional<TUndoItem> soundRecord() const;

    TFlatMember flat_[kSlots];
    std::size_t count_ = 0;
    int depth_ = 0;
    bool keyPending_ = false;
};

} // namespace nmw
