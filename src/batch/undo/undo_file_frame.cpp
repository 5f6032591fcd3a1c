/*
 * Walks through the outer object of an undo file as a stream, cutting out the text of one value at
 * a time and leaving its decoding to the JSON library. TUndoFileBytes refills one buffer and
 * counts the bytes taken, which gives the offsets in messages. Calls must follow the file: open,
 * then nextMember and its value, and close at the end. A value is read by value or skipValue, or
 * by openArray and then nextElement until it gives false. When openArray gives false it has taken
 * only blanks, so the value can still be read another way.
 */
#include "batch/undo/undo_file_frame.h"

#include <stdexcept>

#include "app/json_text.h"
#include "app/resource_format.h"
#include "app/resource_strings.h"
#include "batch/undo/undo_file_limit.h"

namespace nmw {

namespace {

bool isJsonBlank(int c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

int TUndoFileBytes::peek()
{
    if (next_ == end_ && !fill())
        return kEnd;
    // The cast makes byte 0xFF 255; as a negative char it could be mistaken for kEnd, which is -1.
    return static_cast<unsigned char>(buffer_[next_]);
}

void TUndoFileBytes::take()
{
    // Has to follow a peek() that gave a byte, since nothing is refilled here.
    ++next_;
    ++offset_;
}

std::string_view TUndoFileBytes::ahead()
{
    if (next_ == end_ && !fill())
        return {};
    return {buffer_.data() + next_, end_ - next_};
}

void TUndoFileBytes::skip(std::size_t count)
{
    next_ += count;
    offset_ += count;
}

bool TUndoFileBytes::fill()
{
    // The old bytes are overwritten, so a view from ahead() holds only until the next refill. An
    // end and a read error both give 0 bytes; failed() tells them apart.
    next_ = 0;
    end_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
    return end_ > 0;
}

void TUndoFileFrame::open()
{
    if (bytes_.peek() == 0xEF) { // a UTF-8 byte-order mark
        for (const char c : std::string_view("\xEF\xBB\xBF")) {
            if (bytes_.peek() != static_cast<unsigned char>(c))
                fail(ResourceString("lang.undoread_bom"));
            bytes_.take();
        }
    }
    const int c = next();
    if (c == '{') {
        bytes_.take();
        return;
    }
    // Guessed from the first byte alone, just for the message; the rest of the value is not looked
    // at.
    const char* type = c == '['                             ? "array"
                       : c == '"'                           ? "string"
                       : c == 't' || c == 'f'               ? "boolean"
                       : c == 'n'                           ? "null"
                       : c == '-' || (c >= '0' && c <= '9') ? "number"
                                                            : nullptr;
    if (type == nullptr)
        fail(ResourceString("lang.undoread_nojson"));
    throw std::runtime_error(
        FormatResourceString("lang.undoread_notobject", {file_, std::string_view(type)}));
}

bool TUndoFileFrame::nextMember(std::string& name)
{
    if (!separator('}', firstMember_))
        return false;
    if (next() != '"')
        fail(ResourceString("lang.undoread_membername"));
    const std::uint64_t at = bytes_.offset();
    readValue(raw_, 1, "lang.undoread_longmembername");
    name = parse(raw_, at).get<std::string>();
    if (next() != ':')
        fail(ResourceString("lang.undoread_colon"));
    bytes_.take();
    return true;
}

bool TUndoFileFrame::openArray()
{
    if (next() != '[')
        return false;
    bytes_.take();
    firstElement_ = true;
    return true;
}

bool TUndoFileFrame::nextElement(std::string& raw, std::uint64_t& at)
{
    if (!separator(']', firstElement_))
        return false;
    (void)next();
    // Taken after the blanks are skipped, so that it names the element's own first byte.
    at = bytes_.offset();
    readValue(raw, 2, "lang.undoread_longrecord");
    return true;
}

TUndoFileFrame::TJson TUndoFileFrame::value()
{
    (void)next();
    const std::uint64_t at = bytes_.offset();
    readValue(raw_, 1, "lang.undoread_longvalue");
    return parse(raw_, at);
}

void TUndoFileFrame::close()
{
    if (next() != TUndoFileBytes::kEnd)
        fail(ResourceString("lang.undoread_morefollows"));
    // A failed read also looks like kEnd and must not pass for a complete file.
    if (bytes_.failed())
        throw std::runtime_error(FormatResourceString("lang.undoread_cannotread", {file_}));
}

TUndoFileFrame::TJson TUndoFileFrame::parse(const std::string& raw, std::uint64_t at) const
{
    try {
        return TJson::parse(raw);
    } catch (const TJson::exception& error) {
        fail(error.what(), at);
    }
}

void TUndoFileFrame::fail(const std::string& why, std::uint64_t at) const
{
    // A read error reaches the callers as an early end of the file, so it is reported here in
    // place of a misleading complaint about the JSON.
    if (bytes_.failed())
        throw std::runtime_error(FormatResourceString("lang.undoread_cannotread", {file_}));
    throw std::runtime_error(
        FormatResourceString("lang.undoread_atbyte", {file_, std::to_string(at), why}));
}

std::string TUndoFileFrame::limitText()
{
    return FormatResourceString("lang.undoread_bytes", {std::to_string(kMaxUndoRecordBytes)});
}

int TUndoFileFrame::next()
{
    const std::uint64_t start = bytes_.offset();
    for (;;) {
        const int c = bytes_.peek();
        if (!isJsonBlank(c))
            return c;
        if (bytes_.offset() - start >= kMaxUndoRecordBytes)
            fail(FormatResourceString("lang.undoread_longblanks", {limitText()}), start);
        bytes_.take();
    }
}

bool TUndoFileFrame::separator(char end, bool& first)
{
    const int c = next();
    if (c == end) {
        bytes_.take();
        first = true;
        return false;
    }
    if (!first) {
        if (c != ',')
            fail(FormatResourceString("lang.undoread_separator", {std::string(1, end)}));
        // A value has to follow the comma: for "[1,]" readValue then meets the "]" with nothing
        // collected and fails.
        bytes_.take();
    }
    first = false;
    return true;
}

void TUndoFileFrame::readValue(std::string& out, int depth, const char* tooLong)
{
    out.clear();
    int c = next();
    const std::uint64_t start = bytes_.offset();
    // A bare token such as 12 or true is only cut out here; its spelling is left to the decoding.
    if (c != '"' && c != '{' && c != '[') {
        while (c != TUndoFileBytes::kEnd && !isJsonBlank(c) && c != ',' && c != ':' && c != ']' &&
               c != '}' && c != '{' && c != '[' && c != '"') {
            if (out.size() >= kMaxUndoRecordBytes)
                fail(FormatResourceString(tooLong, {limitText()}), start);
            out += static_cast<char>(c);
            bytes_.take();
            c = bytes_.peek();
        }
        if (out.empty())
            fail(c == TUndoFileBytes::kEnd ? ResourceString("lang.undoread_endsatvalue")
                                           : ResourceString("lang.undoread_valueexpected"));
        return;
    }
    // Taken a block of bytes at a time: this loop reads every byte of every record.
    int level = 0;
    // The state lives outside the block loop because a value may span blocks: a backslash can end
    // one block and the quote it escapes begin the next.
    bool inText = false;
    bool escaped = false;
    for (;;) {
        std::string_view bytes = bytes_.ahead();
        if (bytes.empty())
            fail(ResourceString("lang.undoread_endsinvalue"));
        // One byte past the limit at most, to tell where it was passed.
        bytes = bytes.substr(0, kMaxUndoRecordBytes - out.size() + 1);
        std::size_t i = 0;
        bool done = false;
        while (i < bytes.size() && !done) {
            const char c = bytes[i++];
            if (inText) {
                if (escaped)
                    escaped = false;
                else if (c == '\\')
                    escaped = true;
                else if (c == '"') {
                    inText = false;
                    // A closing quote ends the value only when the value is itself a text; inside
                    // an object or array the scan goes on.
                    done = level == 0;
                }
            } else if (c == '"') {
                inText = true;
            } else if (c == '{' || c == '[') {
                // Depth counts the containers around the value, so the first bracket of an array's
                // element checks 2 + 1 against the limit, before the JSON library sees the text.
                if (depth + ++level > kMaxJsonDepth)
                    throw EJsonTooDeep();
            } else if (c == '}' || c == ']') {
                // Kinds of brackets are not matched: "[1}" is cut out as one value, and refusing
                // it is left to the decoding.
                done = --level == 0;
            }
        }
        // Checked before appending, so out never passes the limit and the subtraction above cannot
        // wrap. With a limit of 10 and 8 bytes held, at most 3 more are scanned; using all 3 makes
        // 11 and fails.
        if (out.size() + i > kMaxUndoRecordBytes)
            fail(FormatResourceString(inText ? "lang.undoread_longtext" : tooLong, {limitText()}),
                 start);
        out.append(bytes.data(), i);
        bytes_.skip(i);
        if (done)
            return;
    }
}

} // namespace nmw
