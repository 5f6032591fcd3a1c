#pragma once

// The undo file read one value at a time: its bytes in large blocks and the frame of its object,
// so that no more of a file is held than one value, whatever it holds.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace nmw {

// The bytes of an undo file one at a time, read in large blocks, with the count of bytes taken.
class TUndoFileBytes
{
public:
    static constexpr int kEnd = -1;

    explicit TUndoFileBytes(std::FILE* file) : file_(file), buffer_(1 << 16) {}

    // The next byte without taking it; kEnd at the end of the file.
    int peek();
    void take();
    // The bytes read ahead from here on: at least one, or none at the end of the file.
    std::string_view ahead();
    void skip(std::size_t count);
    std::uint64_t offset() const { return offset_; }
    bool failed() const { return std::ferror(file_) != 0; }

private:
    bool fill();

    std::FILE* file_;
    std::vector<char> buffer_;
    std::size_t next_ = 0;
    std::size_t end_ = 0;
    std::uint64_t offset_ = 0;
};

// Reads the frame of an undo file: its object, the object's members and the elements of the
// members that are arrays, one value at a time. Nothing of the file is held but the value in
// hand, at most kMaxUndoRecordBytes long: blanks between values are skipped without being kept,
// and a value, a text or a run of blanks longer than that is refused as a read error as soon as
// it is, so a crafted file costs no more than a record can. Each value in hand is checked and
// decoded by the JSON library on its own (which then holds no more than that value either).
class TUndoFileFrame
{
public:
    using TJson = nlohmann::ordered_json;

    TUndoFileFrame(std::FILE* file, const std::string& fileName) : bytes_(file), file_(fileName) {}

    // Takes the "{" that opens the file's object; throws for a file that holds anything else.
    void open();

    // The name of the object's next member, whose value comes next; false at the object's end.
    bool nextMember(std::string& name);

    // Whether the member's value is an array, which is then open.
    bool openArray();
    // The open array's next element, as its JSON text; false at the array's end. At receives
    // where the element began, for messages.
    bool nextElement(std::string& raw, std::uint64_t& at);
    // The member's value (one that is not read as an array), checked.
    TJson value();
    // The member's value taken without decoding it (only its frame is checked).
    void skipValue() { readValue(raw_, 1, "lang.undoread_longvalue"); }

    // Nothing but blanks may follow the object.
    void close();

    // The JSON value Raw, which began at byte At; a fault is a read error of the file.
    TJson parse(const std::string& raw, std::uint64_t at) const;

    [[noreturn]] void fail(const std::string& why) const { fail(why, bytes_.offset()); }
    [[noreturn]] void fail(const std::string& why, std::uint64_t at) const;

private:
    static std::string limitText();

    // The next byte after any blanks, not taken; kEnd at the end.
    int next();

    // Before an element or member: nothing before the first, a "," before each other one; false
    // (End taken) where the container ends.
    bool separator(char end, bool& first);

    // The text of the value that starts here into Out: a text to its closing quote, an object
    // or array to its closing bracket, anything else to the next blank or separator. Depth is
    // how deep the value stands (the file's object is 1); tooLong names the resource string that
    // tells a value longer than a record may be.
    void readValue(std::string& out, int depth, const char* tooLong);

    TUndoFileBytes bytes_;
    const std::string& file_;
    std::string raw_;
    bool firstMember_ = true;
    bool firstElement_ = true;
};

} // namespace nmw
