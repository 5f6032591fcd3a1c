#include "methods/script/script_quickjs.h"

#include <algorithm>
#include <cmath>
#include <array>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include <sys/mman.h>
#include <time.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// The engine heap's own bookkeeping, in memory that it keeps poisoned for the engine's code.
#define NMW_NO_SANITIZE_ADDRESS __attribute__((no_sanitize_address))
#else
#define NMW_NO_SANITIZE_ADDRESS
#endif

extern "C" {
#include <quickjs.h>
// Added by the engine's patches (cmake/quickjs-patches/01-interrupt-request.patch): from any
// thread, makes the running engine call its interrupt handler at its next step, native loops
// included.
void JS_RequestInterrupt(JSRuntime* rt);
// 03-abandon-runtime.patch: from now on nothing in the runtime is freed or collected; its
// allocator releases all of its memory at once instead.
void JS_AbandonRuntime(JSRuntime* rt);
// 12-thrown-value-readers.patch: a thrown value read without running any script code. The value of
// a plain data property of obj (or of the first object of its prototype chain that has one, up to
// maxDepth objects); undefined where reading it would call a getter or a proxy trap.
JSValue JS_GetDataPropertyNoCall(JSContext* ctx, JSValueConst obj, const char* name, int ownOnly,
                                 int maxDepth);
// At most maxBytes of a string value's UTF-8, cut at a character boundary, into buf: the bytes
// written, or -1 when val is no string.
int JS_GetStringPrefixUTF8(JSValueConst val, char* buf, int maxBytes, int* truncated);
// The engine's own (not in its header): marks an error as one that no catch block sees.
void JS_SetUncatchableError(JSContext* ctx, JSValueConst val, JS_BOOL flag);
}

#include "app/config.h"
#include "app/date_time.h"
#include "app/platform/path_limits.h"
#include "app/platform/platform_utils.h"
#include "app/platform/process_runner.h"
#include "app/platform/unicode_case.h"
#include "app/utf8_text.h"
#include "app/value_format.h"
#include "items/batch_file_store.h"
#include "items/ren_info.h"
#include "metadata/meta_data.h"
#include "methods/text_method_support.h"
#include "tags/prepared_tags.h"
#include "tags/tag_formatting.h"

// Only the engine itself is linked (quickjs.c and its helpers), never quickjs-libc: no std or os
// module and no js_std_add_helpers, so a script can neither write files nor start processes. The
// natives below are everything it reaches.

namespace nmw {

namespace {

constexpr const char* kCrLf = "\r\n";
// The longest error text and stack a run keeps, in bytes. Engine messages, a thrown text with a
// path or a quoted value and a stack of a hundred frames fit with room to spare, and the text
// stays readable in an item's status and the console; a longer one is cut (with "...") instead
// of costing time and memory in proportion to whatever a script threw.
constexpr int kMaxErrorTextBytes = 4096;
constexpr int kMaxStackTextBytes = 16384;
// How far the name of a thrown error is looked for along its prototype chain.
constexpr int kMaxErrorNameDepth = 64;
// Bytes allocated between two runs of the engine's cycle collector.
constexpr std::size_t kGcThreshold = std::size_t{64} << 20;
// 1970-01-01 as a date-time value.
constexpr double kUnixEpochDays = 25569.0;

// The engine's text of any value; empty when it has none (and then no exception stays pending).
std::string JSValueToString(JSContext* ctx, JSValueConst value)
{
    std::size_t length = 0;
    const char* text = JS_ToCStringLen2(ctx, &length, value, 0);
    if (text == nullptr) {
        JS_FreeValue(ctx, JS_GetException(ctx));
        return {};
    }
    std::string result(text, length);
    JS_FreeCString(ctx, text);
    return result;
}

// A value as text; false with the engine's exception pending when it cannot be converted
// (a Symbol, a throwing toString).
bool copyText(JSContext* ctx, JSValueConst value, std::string& out)
{
    std::size_t length = 0;
    const char* text = JS_ToCStringLen2(ctx, &length, value, 0);
    if (text == nullptr)
        return false;
    out.assign(text, length);
    JS_FreeCString(ctx, text);
    return true;
}

// The longest text argument a native takes, in UTF-16 units: tag texts, field and file names,
// formats and dates are far shorter, and converting and working through a huge text would be
// one long step the time limit cannot cut short.
constexpr std::int64_t kMaxTextArgumentUnits = std::int64_t{1} << 20;

// An argument as text; false with the engine's exception pending when it cannot be converted
// or is longer than kMaxTextArgumentUnits (measured before anything is copied).
bool argText(JSContext* ctx, JSValueConst value, std::string& out)
{
    JSValue text = JS_ToString(ctx, value);
    if (JS_IsException(text))
        return false;
    JSValue lengthValue = JS_GetPropertyStr(ctx, text, "length");
    std::int64_t length = 0;
    const bool measured = JS_ToInt64(ctx, &length, lengthValue) == 0;
    JS_FreeValue(ctx, lengthValue);
    bool copied = false;
    if (measured && length > kMaxTextArgumentUnits)
        JS_ThrowRangeError(ctx, "text argument too long");
    else if (measured)
        copied = copyText(ctx, text, out);
    JS_FreeValue(ctx, text);
    return copied;
}

JSValue newString(JSContext* ctx, std::string_view text)
{
    return JS_NewStringLen(ctx, text.data(), text.size());
}

// A text argument read as a decimal integer: 0 when it is not one.
std::int64_t decimalOrZero(std::string_view text)
{
    return ParseWholeNumber<std::int64_t>(text).value_or(0);
}

// A C++ exception must never unwind through the engine's frames: every native runs its body
// here, and a failure becomes a JavaScript error that ends the run with its message.
template <class Body> JSValue guarded(JSContext* ctx, Body&& body)
{
    try {
        return body();
    } catch (const std::exception& e) {
        return JS_ThrowInternalError(ctx, "%s", e.what());
    } catch (...) {
        // Nothing of the program throws other types; this only keeps the engine's frames intact.
        return JS_ThrowInternalError(ctx, "%s", "unknown error");
    }
}

// The item an index argument names; nullptr when it names none (or with an exception pending,
// which the caller tells apart by failed).
TRenInfo* itemArg(JSContext* ctx, JSValueConst value, bool& failed)
{
    std::int32_t index = 0;
    failed = JS_ToInt32(ctx, &index, value) != 0;
    return failed ? nullptr : TBatchMethod_Script_QuickJS::ItemByIndex(index);
}

std::vector<std::string>& logLines()
{
    TScriptRunState& state = ScriptRunState();
    if (!state.LogLines)
        state.LogLines.emplace();
    return *state.LogLines;
}

// --- Item properties ------------------------------------------------------------------------------

using TPropertyGetter = JSValue (*)(JSContext*, TRenInfo&);

JSValue dateValue(JSContext* ctx, TDateTime date)
{
    return date > 0 ? newString(ctx, DateTimeToText(date)) : JS_NULL;
}

const std::unordered_map<std::string_view, TPropertyGetter>& PropertyGetters()
{
    static const std::unordered_map<std::string_view, TPropertyGetter> getters{
        {"name", [](JSContext* c, TRenInfo& i) { return newString(c, i.Name); }},
        {"newname", [](JSContext* c, TRenInfo& i) { return newString(c, i.NewName); }},
        {"path", [](JSContext* c, TRenInfo& i) { return newString(c, i.Path); }},
        {"newpath", [](JSContext* c, TRenInfo& i) { return newString(c, i.NewPath); }},
        {"ext", [](JSContext* c, TRenInfo& i) { return newString(c, i.Ext()); }},
        {"extension", [](JSContext* c, TRenInfo& i) { return newString(c, i.Ext()); }},
        {"newext", [](JSContext* c, TRenInfo& i) { return newString(c, i.NewExt()); }},
        {"newbasename", [](JSContext* c, TRenInfo& i) { return newString(c, i.NewBasename()); }},
        {"filename", [](JSContext* c, TRenInfo& i) { return newString(c, i.Filename); }},
        {"errormessage",
         [](JSContext* c, TRenInfo& i) { return newString(c, i.ErrorMessage.str()); }},
        {"errorcode", [](JSContext* c, TRenInfo& i) { return JS_NewInt32(c, i.ErrorCode); }},
        // The whole 64-bit size (exact up to 2^53): files of 2 GiB and more must not read as
        // negative numbers.
        {"size", [](JSContext* c, TRenInfo& i) { return JS_NewInt64(c, i.Size()); }},
        {"isimage", [](JSContext* c, TRenInfo& i) { return JS_NewBool(c, i.IsImage); }},
        {"isvideo", [](JSContext* c, TRenInfo& i) { return JS_NewBool(c, i.IsVideo); }},
        {"isaudio", [](JSContext* c, TRenInfo& i) { return JS_NewBool(c, i.IsAudio); }},
        {"isdocument", [](JSContext* c, TRenInfo& i) { return JS_NewBool(c, i.IsDocument); }},
        {"gpsexists", [](JSContext* c, TRenInfo& i) { return JS_NewBool(c, i.GpsExists); }},
        {"mediatype", [](JSContext* c, TRenInfo& i) { return newString(c, i.MediaType()); }},
        {"checked", [](JSContext* c, TRenInfo& i) { return JS_NewBool(c, i.Checked); }},
        {"mediadate", [](JSContext* c, TRenInfo& i) { return dateValue(c, i.MediaDate); }},
        {"modifieddate", [](JSContext* c, TRenInfo& i) { return dateValue(c, i.ModifiedDate()); }},
        {"createddate", [](JSContext* c, TRenInfo& i) { return dateValue(c, i.CreatedDate()); }},
    };
    return getters;
}

// "yyyy?mm?dd?hh?nn?ss" at fixed positions (what lies between is not examined); a text holding a
// "Z" is UTC and is converted by the zone's rules at that date, not by today's offset. 0 for a
// text shorter than 19 bytes; throws for fields that are no digits or no valid date.
TDateTime parseScriptDate(std::string_view text)
{
    if (text.size() < 19)
        return 0;
    const auto field = [&](std::size_t pos, std::size_t length) {
        int value = 0;
        for (std::size_t i = pos; i < pos + length; ++i) {
            if (text[i] < '0' || text[i] > '9')
                throw std::invalid_argument("'" + std::string(text) +
                                            "' is not a valid date and time");
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    TDateTimeParts parts;
    parts.year = field(0, 4);
    parts.month = field(5, 2);
    parts.day = field(8, 2);
    parts.hour = field(11, 2);
    parts.minute = field(14, 2);
    parts.second = field(17, 2);
    const std::optional<TDateTime> value = tryEncodeDateTime(parts);
    if (!value)
        throw std::invalid_argument("'" + std::string(text) + "' is not a valid date and time");
    return text.find_first_of("Zz") != std::string_view::npos ? utcToLocal(*value) : *value;
}

// A name a script hands back must be one a file can carry: a NUL, a control byte or a lone
// surrogate (which the engine writes as invalid UTF-8) would otherwise reach the file system.
// Empty when the text is acceptable, else the first refused character as "U+XXXX", for the
// item's message.
std::string refusedNameCharacter(std::string_view text)
{
    const auto codePoint = [](unsigned value) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "U+%04X", value);
        return std::string(buffer);
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20)
            return codePoint(byte);
        if (byte < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        const std::string_view sequence = text.substr(i, length);
        if (length > 1 && sequence.size() == length && isValidUtf8(sequence)) {
            i += length;
            continue;
        }
        // The engine writes a lone surrogate as the three bytes of its code point.
        if (sequence.size() == 3 && byte == 0xED && (text[i + 1] & 0xE0) == 0xA0)
            return codePoint(0xD000u | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6) |
                             (static_cast<unsigned char>(text[i + 2]) & 0x3Fu));
        return codePoint(0xFFFD);
    }
    return {};
}

// The longest name or path a script may hand back: a longer one is refused before its text is
// copied out of the engine, so a script returning huge strings holds memory only inside the
// engine's own limit.
constexpr auto kMaxScriptNameBytes = static_cast<std::int64_t>(kMaxPathBytes);

// What one run may log, in bytes: a script that logs huge texts would otherwise take the
// program's memory, which the engine's own limit does not cover.
constexpr std::size_t kMaxLogBytes = std::size_t{64} << 20;
// What one log call may add: a native call is one step the engine cannot interrupt, and copying
// the whole allowance at once would hold the window for seconds. A longer line is cut here.
constexpr std::size_t kMaxLogLineBytes = std::size_t{1} << 20;
// Ends a line that was cut.
constexpr std::string_view kCutLineMark = " [...]";

// The value's text when it is at most limit bytes of UTF-8, copied into out; false with nothing
// copied when it is longer, or with the engine's exception pending (failed) when it cannot be
// converted. The length is measured inside the engine, before anything is copied.
bool boundedText(JSContext* ctx, JSValueConst value, std::int64_t limit, std::string& out,
                 bool& failed)
{
    failed = false;
    JSValue text = JS_ToString(ctx, value);
    if (JS_IsException(text)) {
        failed = true;
        return false;
    }
    // Every UTF-16 unit gives at least one byte of UTF-8.
    JSValue lengthValue = JS_GetPropertyStr(ctx, text, "length");
    std::int64_t length = 0;
    const bool measured = JS_ToInt64(ctx, &length, lengthValue) == 0;
    JS_FreeValue(ctx, lengthValue);
    if (!measured) {
        JS_FreeValue(ctx, text);
        failed = true;
        return false;
    }
    if (length > limit) {
        JS_FreeValue(ctx, text);
        return false;
    }
    const bool copied = copyText(ctx, text, out);
    JS_FreeValue(ctx, text);
    if (!copied) {
        failed = true;
        return false;
    }
    return static_cast<std::int64_t>(out.size()) <= limit;
}

// The first bytes of the value's text, at most limit of them and ending on a whole UTF-8
// character; false with the engine's exception pending when it cannot be converted. Only as many
// UTF-16 units as can fill limit bytes are copied out of the engine.
bool textPrefix(JSContext* ctx, JSValueConst value, std::size_t limit, std::string& out)
{
    JSValue text = JS_ToString(ctx, value);
    if (JS_IsException(text))
        return false;
    JSValue substring = JS_GetPropertyStr(ctx, text, "substring");
    JSValue range[] = {JS_NewInt32(ctx, 0),
                       JS_NewInt64(ctx, static_cast<std::int64_t>(
                                            std::min<std::size_t>(limit, std::size_t{INT32_MAX})))};
    JSValue head =
        JS_IsException(substring) ? JS_EXCEPTION : JS_Call(ctx, substring, text, 2, range);
    JS_FreeValue(ctx, substring);
    JS_FreeValue(ctx, text);
    if (JS_IsException(head))
        return false;
    const bool copied = copyText(ctx, head, out);
    JS_FreeValue(ctx, head);
    if (!copied)
        return false;
    utf8Truncate(out, limit);
    return true;
}

// --- Natives ----------------------------------------------------------------------------------------

JSValue appLog(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv)
{
    return guarded(ctx, [&]() -> JSValue {
        if (argc < 2)
            return JS_UNDEFINED;
        bool failed = false;
        TRenInfo* item = itemArg(ctx, argv[0], failed);
        if (failed)
            return JS_EXCEPTION;
        TScriptRunState& state = ScriptRunState();
        if (state.LogBytes >= kMaxLogBytes)
            return JS_UNDEFINED;
        std::string line;
        bool cut = false;
        for (int i = 1; i < argc && !cut; ++i) {
            if (i > 1)
                line += ", ";
            std::string text;
            const std::int64_t logRoom = static_cast<std::int64_t>(kMaxLogBytes) -
                                         static_cast<std::int64_t>(state.LogBytes + line.size());
            const std::int64_t lineRoom =
                std::max<std::int64_t>(0, static_cast<std::int64_t>(kMaxLogLineBytes) -
                                              static_cast<std::int64_t>(line.size()));
            if (boundedText(ctx, argv[i], std::min(logRoom, lineRoom), text, failed)) {
                line += text;
                continue;
            }
            if (failed)
                return JS_EXCEPTION;
            if (logRoom <= lineRoom) {
                state.LogBytes = kMaxLogBytes;
                logLines().push_back("Log limit reached: later lines are left out");
                return JS_UNDEFINED;
            }
            // The line keeps what fits of this text; later texts are left out.
            if (!textPrefix(ctx, argv[i], static_cast<std::size_t>(lineRoom), text))
                return JS_EXCEPTION;
            line += text;
            line += kCutLineMark;
            cut = true;
        }
        state.LogBytes += line.size() + 2;
        if (item != nullptr)
            item->AppendLogText(line + kCrLf);
        logLines().push_back(std::move(line));
        return JS_UNDEFINED;
    });
}

// The natives that take an item index and one text: nothing with fewer arguments or for an index
// that names no item.
template <JSValue (*Body)(JSContext*, TRenInfo&, const std::string&, std::int32_t)>
JSValue itemTextNative(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv)
{
    return guarded(ctx, [&]() -> JSValue {
        if (argc < 2)
            return JS_UNDEFINED;
        std::int32_t index = 0;
        if (JS_ToInt32(ctx, &index, argv[0]) != 0)
            return JS_EXCEPTION;
        TRenInfo* item = TBatchMethod_Script_QuickJS::ItemByIndex(index);
        if (item == nullptr)
            return JS_UNDEFINED;
        std::string text;
        if (!argText(ctx, argv[1], text))
            return JS_EXCEPTION;
        return Body(ctx, *item, text, index);
    });
}

JSValue parseTagsBody(JSContext* ctx, TRenInfo& item, const std::string& text, std::int32_t index)
{
    if (text.find('<') == std::string::npos)
        return newString(ctx, text);
    // A malformed text throws here (and ends the run) rather than giving an empty name.
    const std::shared_ptr<const TPreparedTags> tags = PreparedTagsCache().GetOrCreate(text);
    return newString(ctx, tags->Execute(item, index));
}

JSValue exifToolValueBody(JSContext* ctx, TRenInfo& item, const std::string& tag, std::int32_t)
{
    return newString(ctx, item.ExifToolValue(tag));
}

JSValue metadataBody(JSContext* ctx, TRenInfo& item, const std::string& field, std::int32_t)
{
    return newString(ctx, item.GetMetaValue(field));
}

JSValue csvBody(JSContext* ctx, TRenInfo& item, const std::string& column, std::int32_t)
{
    const std::int64_t n = decimalOrZero(column);
    if (n < 0 || n > INT32_MAX)
        return newString(ctx, "");
    return newString(ctx, item.GetCsvValue(static_cast<int>(n)));
}

JSValue renInfoPropertyBody(JSContext* ctx, TRenInfo& item, const std::string& name, std::int32_t)
{
    const std::string key = asciiLower(name);
    const auto& getters = PropertyGetters();
    if (const auto it = getters.find(key); it != getters.end())
        return it->second(ctx, item);
    return newString(ctx, item.GetMetaValue(key));
}

// A symbol names no item property: reading one gives undefined, as on a plain object, so that the
// engine's own lookups (Symbol.toPrimitive when an item meets "+", Symbol.iterator ...) find
// nothing instead of failing on the name's conversion to text.
JSValue renInfoProperty(JSContext* ctx, JSValueConst thisValue, int argc, JSValueConst* argv)
{
    if (argc >= 2 && JS_IsSymbol(argv[1]))
        return JS_UNDEFINED;
    return itemTextNative<&renInfoPropertyBody>(ctx, thisValue, argc, argv);
}

// The names SetRenInfoProperty writes; the checks below name them one by one.
constexpr std::string_view kSetterNames[] = {"newname", "newpath", "newmodifieddate",
                                             "newcreateddate"};

JSValue setRenInfoProperty(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv)
{
    return guarded(ctx, [&]() -> JSValue {
        if (argc < 3)
            return JS_UNDEFINED;
        bool failed = false;
        TRenInfo* item = itemArg(ctx, argv[0], failed);
        if (failed)
            return JS_EXCEPTION;
        if (item == nullptr)
            return JS_UNDEFINED;
        // Like any other name it does not know, a symbol is ignored.
        if (JS_IsSymbol(argv[1]))
            return JS_TRUE;
        std::string name;
        std::string value;
        if (!argText(ctx, argv[1], name))
            return JS_EXCEPTION;
        name = asciiLower(name);
        static_assert(std::size(kSetterNames) == 4);
        if (name == "newname" || name == "newpath") {
            bool failed = false;
            if (!boundedText(ctx, argv[2], kMaxScriptNameBytes, value, failed)) {
                if (failed)
                    return JS_EXCEPTION;
                item->SetErrorCode(kErrNameTooLong);
                return JS_TRUE;
            }
            if (std::string refused = refusedNameCharacter(value); !refused.empty()) {
                item->SetErrorCode(kErrInvalidChars);
                item->ErrorMessage = std::move(refused);
            } else {
                (name == "newname" ? item->NewName : item->NewPath) = std::move(value);
            }
        } else if (name == "newmodifieddate" || name == "newcreateddate") {
            if (!argText(ctx, argv[2], value))
                return JS_EXCEPTION;
            const TDateTime date = parseScriptDate(value);
            if (date > 0) {
                if (name == "newmodifieddate")
                    item->SetNewModifiedDate(date);
                else
                    item->SetNewCreatedDate(date);
            }
        }
        return JS_TRUE;
    });
}

// A line of the program's own in the run's log, within the same limits as a script's lines (it
// may quote a file name of a million characters).
void logProgramLine(std::string line)
{
    TScriptRunState& state = ScriptRunState();
    if (state.LogBytes >= kMaxLogBytes)
        return;
    if (line.size() > kMaxLogLineBytes) {
        utf8Truncate(line, kMaxLogLineBytes);
        line += kCutLineMark;
    }
    state.LogBytes += line.size() + 2;
    logLines().push_back(std::move(line));
}

int interruptHandler(JSRuntime* runtime, void*);

// A read of up to 100 MB, or a wait for ExifTool, is long work inside one native call, which the
// engine cannot cut short: the work asks this between its pieces, and it answers as the engine's
// own steps are answered (the time limit, the window's progress callback and its Cancel). Once
// it says no, the run is ending: a read's native returns interrupted(), and the engine stops the
// script at its next step whatever the native returns.
TKeepGoing runGoesOn(JSRuntime* runtime)
{
    return [runtime] {
        if (interruptHandler(runtime, nullptr) == 0)
            return true;
        // The engine ends the run at its next step, also where the work just returns.
        JS_RequestInterrupt(runtime);
        return false;
    };
}

// What a native returns once its run was ended while it worked: the error the engine raises when
// its interrupt handler ends a run, which no catch block of the script sees.
JSValue interrupted(JSContext* ctx)
{
    JS_ThrowInternalError(ctx, "interrupted");
    JSValue error = JS_GetException(ctx);
    JS_SetUncatchableError(ctx, error, 1);
    return JS_Throw(ctx, error);
}

void logReadFailure(std::string_view what, const std::exception& e, const std::string& file,
                    std::string_view tail = {})
{
    logProgramLine(std::string(what) + ": " + e.what() + ": " + file + std::string(tail));
}

JSValue readFileText(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv)
{
    return guarded(ctx, [&]() -> JSValue {
        if (argc < 1)
            return JS_UNDEFINED;
        std::string file;
        if (!argText(ctx, argv[0], file))
            return JS_EXCEPTION;
        std::int64_t offset = 0;
        std::int64_t count = 0;
        if (argc >= 3) {
            std::string text;
            if (!argText(ctx, argv[1], text))
                return JS_EXCEPTION;
            offset = std::max<std::int64_t>(0, decimalOrZero(text));
            if (!argText(ctx, argv[2], text))
                return JS_EXCEPTION;
            count = std::max<std::int64_t>(0, decimalOrZero(text));
        }
        try {
            return newString(ctx, TBatchFileStore::GetFileText(file, offset, count,
                                                               runGoesOn(JS_GetRuntime(ctx))));
        } catch (const TWorkStopped&) {
            return interrupted(ctx);
        } catch (const std::runtime_error& e) {
            // A refused or unreadable file is the script's to handle: it gets undefined and the
            // reason is logged.
            logReadFailure("readFileText", e, file,
                           count > 0 ? ", " + std::to_string(offset) + ", " + std::to_string(count)
                                     : std::string());
            return JS_UNDEFINED;
        }
    });
}

JSValue readFilePdf(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv)
{
    return guarded(ctx, [&]() -> JSValue {
        if (argc < 1)
            return JS_UNDEFINED;
        std::string file;
        if (!argText(ctx, argv[0], file))
            return JS_EXCEPTION;
        std::int64_t page = 0;
        if (argc >= 2) {
            std::string text;
            if (!argText(ctx, argv[1], text))
                return JS_EXCEPTION;
            page = std::clamp<std::int64_t>(decimalOrZero(text), 0, INT32_MAX);
        }
        try {
            return newString(ctx,
                             TBatchFileStore::GetPdfPages(file, static_cast<std::int32_t>(page),
                                                          runGoesOn(JS_GetRuntime(ctx))));
        } catch (const TWorkStopped&) {
            return interrupted(ctx);
        } catch (const std::runtime_error& e) {
            // As for text files: undefined and the reason in the log.
            logReadFailure("readFilePdf", e, file);
            return JS_UNDEFINED;
        }
    });
}

JSValue formatDate(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv)
{
    return guarded(ctx, [&]() -> JSValue {
        if (argc < 2)
            return JS_UNDEFINED;
        double ms = 0;
        if (JS_ToFloat64(ctx, &ms, argv[0]) != 0)
            return JS_EXCEPTION;
        if (!(ms > 0) || !std::isfinite(ms))
            return JS_UNDEFINED;
        std::string format;
        if (!argText(ctx, argv[1], format))
            return JS_EXCEPTION;
        // Whole seconds, halves to even (the default rounding mode); the milliseconds are local
        // wall-clock time already, so no zone is applied.
        const double seconds = std::nearbyint(ms / 1000.0);
        return newString(ctx, FormatDateByPattern(kUnixEpochDays + seconds / 86400.0, format));
    });
}

struct TNative
{
    const char* name;
    int length;
    JSCFunction* function;
};

const TNative kNatives[] = {
    {"appLog", 1, &appLog},
    {"parseTags", 1, &itemTextNative<&parseTagsBody>},
    {"exifToolValue", 1, &itemTextNative<&exifToolValueBody>},
    {"_Nmwr_metadata", 1, &itemTextNative<&metadataBody>},
    {"_Nmwr_csv", 1, &itemTextNative<&csvBody>},
    {"RenInfoProperty", 1, &renInfoProperty},
    {"SetRenInfoProperty", 1, &setRenInfoProperty},
    {"_Nmwr_readFileText", 3, &readFileText},
    {"_Nmwr_readFilePdf", 2, &readFilePdf},
    {"_Nmwr_formatDate", 2, &formatDate},
};

// --- The run --------------------------------------------------------------------------------------

std::int64_t elapsedMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 ScriptRunState().StartTick)
        .count();
}

// The running thread's CPU time in microseconds.
std::int64_t threadCpuUs()
{
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return static_cast<std::int64_t>(time.tv_sec) * 1000000 + time.tv_nsec / 1000;
}

// The run asks whether it may go on: the time since it last asked is a gap between polls.
void notePoll(TScriptRunState& state, std::chrono::steady_clock::time_point now)
{
    const std::int64_t cpu = threadCpuUs();
    state.LongestPollGapUs = std::max<std::int64_t>(
        state.LongestPollGapUs,
        std::chrono::duration_cast<std::chrono::microseconds>(now - state.LastPollTick).count());
    state.LongestPollGapCpuUs = std::max(state.LongestPollGapCpuUs, cpu - state.LastPollCpuUs);
    state.LastPollTick = now;
    state.LastPollCpuUs = cpu;
}

std::string stopLine(const std::string& why, std::int64_t elapsed)
{
    return why + ": Running time: " + std::to_string(elapsed) + "ms";
}

// Ends the run: the error and the log line that say why. The engine is abandoned: unwinding from
// the interruption then drops what the script built instead of freeing it value by value, which
// takes as long as walking it (its memory is released off the GUI thread once the run ends).
int stopRun(JSRuntime* runtime, const char* why, std::int64_t elapsed)
{
    JS_AbandonRuntime(runtime);
    TScriptRunState& state = ScriptRunState();
    state.Stopped = true;
    state.StopReason = why;
    state.ErrorText = stopLine(state.StopReason, elapsed);
    state.StopLineIndex = logLines().size();
    logLines().push_back(state.ErrorText);
    return 1;
}

int interruptHandler(JSRuntime* runtime, void*)
{
    TScriptRunState& state = ScriptRunState();
    // Once interrupted, the engine raises its interruption once and asks no more; a native's
    // long work may still ask: it stays interrupted, and the log keeps one timeout line.
    if (state.Stopped)
        return 1;
    const auto now = std::chrono::steady_clock::now();
    notePoll(state, now);
    const std::int64_t elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(now - state.StartTick).count();
    if (elapsed >= state.TimeLimitMs)
        return stopRun(runtime, "Script timeout", elapsed);
    // The watchdog's requests come one interval apart, but each is answered a little late: a
    // full interval since the last call would let every other request pass unanswered.
    if (TBatchMethod_Script_QuickJS::Progress &&
        now - state.LastProgressTick >= TBatchMethod_Script_QuickJS::ProgressInterval * 3 / 4) {
        state.LastProgressTick = now;
        if (!TBatchMethod_Script_QuickJS::Progress(elapsed, state.TimeLimitMs))
            return stopRun(runtime, "Script cancelled", elapsedMs());
    }
    return 0;
}

// Ends a thread that waits on wake until stop is set: sets it under the mutex, wakes the thread
// and waits for it to finish.
void stopThread(std::mutex& mutex, std::condition_variable& wake, bool& stop, std::thread& thread)
{
    {
        const std::lock_guard lock(mutex);
        stop = true;
    }
    wake.notify_all();
    if (thread.joinable())
        thread.join();
}

// The engine asks its interrupt handler only after a number of its own steps, and a native call
// (a scan of a large array, a regular-expression match, a long string built a character at a
// time) is one step however long it runs. This thread asks the engine to call the handler at the
// time limit and every progress interval; the patched engine then calls it at its next step,
// inside native loops too, so a run ends at its limit whatever it calls.
class TWatchdog
{
public:
    TWatchdog(JSRuntime* runtime, std::chrono::steady_clock::time_point deadline)
        : thread_([this, runtime, deadline] { watch(runtime, deadline); })
    {
    }
    TWatchdog(const TWatchdog&) = delete;
    TWatchdog& operator=(const TWatchdog&) = delete;
    ~TWatchdog() { stopThread(mutex_, wake_, stop_, thread_); }

private:
    void watch(JSRuntime* runtime, std::chrono::steady_clock::time_point deadline)
    {
        std::unique_lock lock(mutex_);
        auto tick =
            std::chrono::steady_clock::now() + TBatchMethod_Script_QuickJS::ProgressInterval;
        bool deadlinePassed = false;
        while (!stop_) {
            const auto wakeAt = !deadlinePassed && deadline < tick ? deadline : tick;
            if (wake_.wait_until(lock, wakeAt, [this] { return stop_; }))
                break;
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline)
                deadlinePassed = true;
            while (tick <= now)
                tick += TBatchMethod_Script_QuickJS::ProgressInterval;
            JS_RequestInterrupt(runtime);
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    // Last: it starts running once the members above exist.
    std::thread thread_;
};

// The engine's memory, kept apart from the program's: blocks of up to kMaxSmallBytes are carved
// from slabs of kSlabBytes mapped for the heap alone (with a free list per size class), larger
// ones are mapped one by one. So a run's whole heap, the runtime included, is released at once
// by unmapping it, whatever state the engine was left in, without a call of the system allocator:
// releasing a heap of millions of small values takes no lock that the program's own allocations
// wait for, and gives the memory back to the system at once. The engine's limit holds for its
// blocks as they cost in memory (each with its header and the unused end of its size class); what
// the heap maps besides them (free blocks of other sizes, the unused end of a slab) is bounded too,
// to an eighth of the limit more, so that no pattern of allocations and frees takes the program's
// memory. Under AddressSanitizer every byte that is not part of a live block (headers, free blocks,
// what a block has beyond its size) is poisoned, as the sanitizer's own allocator would have it.
class TEngineHeap
{
public:
    TEngineHeap() = default;
    TEngineHeap(const TEngineHeap&) = delete;
    TEngineHeap& operator=(const TEngineHeap&) = delete;
    ~TEngineHeap() { releaseAll(); }

    // What the heap has taken from the system, and the most it takes under a limit.
    std::size_t bytes() const { return taken_; }
    static std::size_t mostBytes(std::size_t limit)
    {
        // The engine has no limit until it is given one.
        if (limit > std::numeric_limits<std::size_t>::max() / 2)
            return std::numeric_limits<std::size_t>::max();
        return limit + limit / 8 + kMaxSlabBytes;
    }

    // The engine's allocator over the heap passed as its opaque pointer.
    static const JSMallocFunctions kFunctions;

private:
    // Before every block: its size class (kLargeClass for a block mapped on its own) and its
    // size, or, while the block is free, the next free block of its class.
    struct alignas(16) THeader
    {
        std::uint32_t sizeClass;
        union {
            std::size_t size;
            THeader* nextFree;
        };
    };
    // Before the header of a block mapped on its own: the list of such blocks.
    struct alignas(16) TLarge
    {
        TLarge* prev;
        TLarge* next;
        std::size_t length;
    };
    struct alignas(16) TSlab
    {
        TSlab* next;
        std::size_t length;
    };
    // Slabs grow with the heap, from kMinSlabBytes to kMaxSlabBytes: a run with a small limit
    // maps little more than it uses.
    static constexpr std::size_t kMinSlabBytes = std::size_t{64} << 10;
    static constexpr std::size_t kMaxSlabBytes = std::size_t{4} << 20;
    static constexpr std::size_t kMaxSmallBytes = std::size_t{256} << 10;
    static constexpr std::uint32_t kLargeClass = 0xffffffffu;
    static constexpr std::size_t kPage = 4096;
    static constexpr std::chrono::microseconds kUnmapPause{200};

    // The capacities of the size classes: steps of 16 bytes up to 128, then four classes to
    // each doubling, up to kMaxSmallBytes (at most a quarter of a block is left unused).
    static constexpr std::size_t kClassCount = 8 + 4 * 11;
    static constexpr std::array<std::size_t, kClassCount> kCapacities = [] {
        std::array<std::size_t, kClassCount> sizes{};
        std::size_t at = 0;
        for (std::size_t size = 16; size <= 128; size += 16)
            sizes[at++] = size;
        for (std::size_t base = 128; base < kMaxSmallBytes; base *= 2)
            for (std::size_t step = 1; step <= 4; ++step)
                sizes[at++] = base + base / 4 * step;
        return sizes;
    }();
    static_assert(kCapacities.back() == kMaxSmallBytes);
    static std::uint32_t sizeClass(std::size_t size)
    {
        return static_cast<std::uint32_t>(
            std::lower_bound(kCapacities.begin(), kCapacities.end(), size) - kCapacities.begin());
    }

    static void poison([[maybe_unused]] const void* at, [[maybe_unused]] std::size_t size)
    {
#if defined(__SANITIZE_ADDRESS__)
        __asan_poison_memory_region(at, size);
#endif
    }
    static void unpoison([[maybe_unused]] const void* at, [[maybe_unused]] std::size_t size)
    {
#if defined(__SANITIZE_ADDRESS__)
        __asan_unpoison_memory_region(at, size);
#endif
    }
    static void* map(std::size_t length)
    {
        void* at =
            mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return at == MAP_FAILED ? nullptr : at;
    }
    // A whole heap is unmapped in pieces of at most kMaxSlabBytes with a pause after each: the
    // system changes a program's mappings one at a time, and back to back they would hold up
    // every page fault of the thread that runs the next script (a first touch of its new
    // memory) for a tenth of a second and more.
    static void unmap(void* at, std::size_t length, bool pause = false)
    {
        // The sanitizer's marks go with the memory: the system may map it again for others.
        unpoison(at, length);
        auto* piece = static_cast<char*>(at);
        for (std::size_t left = length; left > 0;) {
            const std::size_t n = std::min(left, kMaxSlabBytes);
            munmap(piece, n);
            piece += n;
            left -= n;
            if (pause)
                std::this_thread::sleep_for(kUnmapPause);
        }
    }
    static std::size_t pages(std::size_t size)
    {
        return (size + kPage - 1) / kPage * kPage;
    }
    static std::size_t largeLength(std::size_t size)
    {
        return pages(sizeof(TLarge) + sizeof(THeader) + size);
    }
    // What a block costs: its header and its class's capacity, or the pages mapped for it.
    NMW_NO_SANITIZE_ADDRESS static std::size_t costOf(const void* ptr)
    {
        THeader* block = header(ptr);
        return block->sizeClass == kLargeClass ? largeOf(block)->length
                                               : sizeof(THeader) + kCapacities[block->sizeClass];
    }
    // Whether the heap may map length bytes more.
    bool mayMap(const JSMallocState* s, std::size_t length) const
    {
        return taken_ + length <= mostBytes(s->malloc_limit);
    }

    static TEngineHeap& heap(JSMallocState* s) { return *static_cast<TEngineHeap*>(s->opaque); }
    static THeader* header(const void* ptr)
    {
        return static_cast<THeader*>(const_cast<void*>(ptr)) - 1;
    }
    static TLarge* largeOf(THeader* block)
    {
        return reinterpret_cast<TLarge*>(block) - 1;
    }

    // The header is the heap's own: the sanitizer keeps the engine's code off it, not ours.
    NMW_NO_SANITIZE_ADDRESS static std::uint32_t classOf(const void* ptr)
    {
        return header(ptr)->sizeClass;
    }
    NMW_NO_SANITIZE_ADDRESS static std::size_t sizeOf(const void* ptr)
    {
        return header(ptr)->size;
    }
    NMW_NO_SANITIZE_ADDRESS static void* use(THeader* block, std::uint32_t sizeClass,
                                             std::size_t size)
    {
        block->sizeClass = sizeClass;
        block->size = size;
        unpoison(block + 1, size);
        return block + 1;
    }

    // The whole heap back to the system, a piece at a time (see unmap).
    NMW_NO_SANITIZE_ADDRESS void releaseAll()
    {
        while (slabs_ != nullptr) {
            TSlab* slab = slabs_;
            slabs_ = slab->next;
            unmap(slab, slab->length, true);
        }
        while (large_ != nullptr) {
            TLarge* block = large_;
            large_ = block->next;
            unmap(block, block->length, true);
        }
    }

    NMW_NO_SANITIZE_ADDRESS void* allocateSmall(JSMallocState* s, std::uint32_t cls,
                                                std::size_t size)
    {
        THeader* block = free_[cls];
        if (block != nullptr) {
            free_[cls] = block->nextFree;
            return use(block, cls, size);
        }
        const std::size_t stride = sizeof(THeader) + kCapacities[cls];
        if (static_cast<std::size_t>(end_ - next_) < stride) {
            const std::size_t length = pages(std::max(
                sizeof(TSlab) + stride, std::clamp(taken_ / 4, kMinSlabBytes, kMaxSlabBytes)));
            if (!mayMap(s, length))
                return nullptr;
            auto* slab = static_cast<TSlab*>(map(length));
            if (slab == nullptr)
                return nullptr;
            taken_ += length;
            poison(slab, length);
            slab->next = slabs_;
            slab->length = length;
            slabs_ = slab;
            next_ = reinterpret_cast<char*>(slab) + sizeof(TSlab);
            end_ = reinterpret_cast<char*>(slab) + length;
        }
        block = reinterpret_cast<THeader*>(next_);
        next_ += stride;
        return use(block, cls, size);
    }
    NMW_NO_SANITIZE_ADDRESS void releaseSmall(void* ptr)
    {
        THeader* block = header(ptr);
        poison(ptr, kCapacities[block->sizeClass]);
        block->nextFree = free_[block->sizeClass];
        free_[block->sizeClass] = block;
    }
    NMW_NO_SANITIZE_ADDRESS void* allocateLarge(JSMallocState* s, std::size_t size)
    {
        const std::size_t length = largeLength(size);
        if (!mayMap(s, length))
            return nullptr;
        auto* block = static_cast<TLarge*>(map(length));
        if (block == nullptr)
            return nullptr;
        taken_ += length;
        poison(block, length);
        block->length = length;
        linkLarge(block);
        return use(reinterpret_cast<THeader*>(block + 1), kLargeClass, size);
    }
    NMW_NO_SANITIZE_ADDRESS void releaseLarge(void* ptr)
    {
        TLarge* block = largeOf(header(ptr));
        unlinkLarge(block);
        taken_ -= block->length;
        unmap(block, block->length);
    }
    NMW_NO_SANITIZE_ADDRESS void linkLarge(TLarge* block)
    {
        block->prev = nullptr;
        block->next = large_;
        if (large_ != nullptr)
            large_->prev = block;
        large_ = block;
    }
    NMW_NO_SANITIZE_ADDRESS void unlinkLarge(TLarge* block)
    {
        (block->prev != nullptr ? block->prev->next : large_) = block->next;
        if (block->next != nullptr)
            block->next->prev = block->prev;
    }

    static void* allocate(JSMallocState* s, std::size_t size)
    {
        // The class is found once: it gives the block's cost before it is taken.
        const bool small = size <= kMaxSmallBytes;
        const std::uint32_t cls = small ? sizeClass(size) : kLargeClass;
        const std::size_t cost = small ? sizeof(THeader) + kCapacities[cls] : largeLength(size);
        if (s->malloc_size + cost > s->malloc_limit)
            return nullptr;
        TEngineHeap& owner = heap(s);
        void* ptr = small ? owner.allocateSmall(s, cls, size) : owner.allocateLarge(s, size);
        if (ptr == nullptr)
            return nullptr;
        ++s->malloc_count;
        s->malloc_size += cost;
        return ptr;
    }
    static void release(JSMallocState* s, void* ptr)
    {
        if (ptr == nullptr)
            return;
        --s->malloc_count;
        s->malloc_size -= costOf(ptr);
        if (classOf(ptr) == kLargeClass)
            heap(s).releaseLarge(ptr);
        else
            heap(s).releaseSmall(ptr);
    }
    NMW_NO_SANITIZE_ADDRESS static void* reallocate(JSMallocState* s, void* ptr, std::size_t size)
    {
        if (ptr == nullptr)
            return size == 0 ? nullptr : allocate(s, size);
        if (size == 0) {
            release(s, ptr);
            return nullptr;
        }
        THeader* block = header(ptr);
        const std::size_t old = block->size;
        TEngineHeap& owner = heap(s);
        // In place: a small block within its capacity (and not much smaller), or a large one
        // that stays large, which the system moves without copying.
        if (block->sizeClass != kLargeClass && size <= kCapacities[block->sizeClass] &&
            size >= kCapacities[block->sizeClass] / 4) {
            poison(ptr, kCapacities[block->sizeClass]);
            use(block, block->sizeClass, size);
            return ptr;
        }
        if (block->sizeClass == kLargeClass && size > kMaxSmallBytes) {
            TLarge* large = largeOf(block);
            const std::size_t oldLength = large->length;
            const std::size_t length = largeLength(size);
            if (length > oldLength && (s->malloc_size - oldLength + length > s->malloc_limit ||
                                       !owner.mayMap(s, length - oldLength)))
                return nullptr;
            owner.unlinkLarge(large);
            unpoison(large, oldLength);
            void* at = mremap(large, oldLength, length, MREMAP_MAYMOVE);
            if (at == MAP_FAILED) {
                poison(large, oldLength);
                owner.linkLarge(large);
                use(block, kLargeClass, old);
                return nullptr;
            }
            owner.taken_ = owner.taken_ - oldLength + length;
            large = static_cast<TLarge*>(at);
            poison(large, length);
            large->length = length;
            owner.linkLarge(large);
            s->malloc_size = s->malloc_size - oldLength + length;
            return use(reinterpret_cast<THeader*>(large + 1), kLargeClass, size);
        }
        void* moved = allocate(s, size);
        if (moved == nullptr)
            return nullptr;
        std::memcpy(moved, ptr, std::min(old, size));
        release(s, ptr);
        return moved;
    }
    static std::size_t usableSize(const void* ptr)
    {
        return ptr != nullptr ? sizeOf(ptr) : 0;
    }

    THeader* free_[kClassCount] = {};
    char* next_ = nullptr;
    char* end_ = nullptr;
    TSlab* slabs_ = nullptr;
    TLarge* large_ = nullptr;
    std::size_t taken_ = 0;
};

const JSMallocFunctions TEngineHeap::kFunctions{&TEngineHeap::allocate, &TEngineHeap::release,
                                                &TEngineHeap::reallocate, &TEngineHeap::usableSize};

// Releases the heaps of finished runs on a thread of its own: the system takes a few tenths of a
// second to take back a heap at the engine's limit, and neither the window nor the next run
// waits for that. What waits for release is bounded to one heap at the engine's limit and the
// small heaps of ordinary runs after it (a quarter of the limit): a run that ends with a large
// heap while that much waits already (the releases fell a whole heap behind the runs) waits at
// its end until it can hand its heap over. At exit the heaps still waiting are released before
// the program ends, as leak checks want.
class TReleaser
{
public:
    TReleaser() = default;
    TReleaser(const TReleaser&) = delete;
    TReleaser& operator=(const TReleaser&) = delete;
    ~TReleaser() { stopThread(mutex_, wake_, stop_, thread_); }
    void release(std::unique_ptr<TEngineHeap> heap)
    {
        const std::size_t bytes = heap->bytes();
        // A heap that took nothing (no runtime was made in it) has nothing to release, and so
        // no bytes pending means no heap queued or being released.
        if (bytes == 0)
            return;
        std::unique_lock lock(mutex_);
        // A small heap (an ordinary run's) is never held up by a large one still releasing.
        const std::size_t limit = TBatchMethod_Script_QuickJS::MemoryLimit;
        const std::size_t bound = TEngineHeap::mostBytes(limit) + limit / 4;
        released_.wait(lock, [&] { return pendingBytes_ == 0 || pendingBytes_ + bytes <= bound; });
        pendingBytes_ += bytes;
        queue_.push_back(std::move(heap));
        if (!thread_.joinable())
            thread_ = std::thread([this] { work(); });
        wake_.notify_one();
    }
    void wait()
    {
        std::unique_lock lock(mutex_);
        released_.wait(lock, [this] { return pendingBytes_ == 0; });
    }

private:
    void work()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            if (queue_.empty())
                return;
            std::unique_ptr<TEngineHeap> heap = std::move(queue_.front());
            queue_.pop_front();
            const std::size_t bytes = heap->bytes();
            lock.unlock();
            if (TBatchMethod_Script_QuickJS::HeapReleaseHook)
                TBatchMethod_Script_QuickJS::HeapReleaseHook();
            heap.reset();
            lock.lock();
            pendingBytes_ -= bytes;
            released_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable released_;
    std::deque<std::unique_ptr<TEngineHeap>> queue_;
    // The bytes of the heaps queued and of the one being released.
    std::size_t pendingBytes_ = 0;
    bool stop_ = false;
    std::thread thread_;
};

TReleaser& releaser()
{
    static TReleaser instance;
    return instance;
}

// One run's engine. It is never freed value by value: when the run ends it is abandoned and its
// heap, the runtime and the context included, is released whole (nothing of the program lives
// in it, and its built-ins hold no other resources).
struct TEngine
{
    std::unique_ptr<TEngineHeap> heap = std::make_unique<TEngineHeap>();
    JSRuntime* runtime = nullptr;
    JSContext* context = nullptr;
    TEngine() = default;
    TEngine(const TEngine&) = delete;
    TEngine& operator=(const TEngine&) = delete;
    ~TEngine()
    {
        if (runtime != nullptr) {
            JS_SetInterruptHandler(runtime, nullptr, nullptr);
            JS_AbandonRuntime(runtime);
        }
        releaser().release(std::move(heap));
    }
};

// The text of a string, a number, a boolean, null or undefined, at most limit bytes (cut
// with "..."); nullopt for objects and symbols. Nothing here runs script code.
std::optional<std::string> primitiveText(JSContext* ctx, JSValueConst value, int limit)
{
    if (JS_IsString(value)) {
        std::string text(static_cast<std::size_t>(limit), '\0');
        int truncated = 0;
        const int length = JS_GetStringPrefixUTF8(value, text.data(), limit, &truncated);
        text.resize(static_cast<std::size_t>(std::max(length, 0)));
        if (truncated != 0)
            text += "...";
        return text;
    }
    if (JS_IsNumber(value) || JS_IsBool(value) || JS_IsNull(value) || JS_IsUndefined(value)) {
        // Short texts: the engine's number formatting, which calls nothing.
        std::string text = JSValueToString(ctx, value);
        if (static_cast<int>(text.size()) > limit)
            text.resize(static_cast<std::size_t>(limit));
        return text;
    }
    return std::nullopt;
}

// What a thrown value says, read without running any script code (no toString, no getter, no
// proxy trap): a thrown text or number as it is; an Error as "name: message" from its own data
// properties and its prototypes' (as the engine itself renders it when nobody changed them);
// any other object only its kind. So reading an error takes no time however hostile the value,
// and no script code runs after the run's last poll of its time limit.
std::string thrownText(JSContext* ctx, JSValueConst exception)
{
    if (std::optional<std::string> text = primitiveText(ctx, exception, kMaxErrorTextBytes))
        return *text;
    if (!JS_IsObject(exception))
        return {};
    if (!JS_IsError(ctx, exception))
        return JS_IsFunction(ctx, exception) ? "[object Function]" : "[object Object]";
    const auto property = [&](const char* name, bool ownOnly) {
        JSValue value =
            JS_GetDataPropertyNoCall(ctx, exception, name, ownOnly ? 1 : 0, kMaxErrorNameDepth);
        // Missing, or not to be read without running script code: as if undefined.
        std::optional<std::string> text;
        if (!JS_IsUndefined(value))
            text = primitiveText(ctx, value, kMaxErrorTextBytes);
        JS_FreeValue(ctx, value);
        return text;
    };
    std::string name = property("name", false).value_or("Error");
    std::string message = property("message", true).value_or("");
    if (name.empty())
        return message;
    if (message.empty())
        return name;
    return name + ": " + message;
}

std::string stackText(JSContext* ctx, JSValueConst exception)
{
    JSValue stack = JS_GetDataPropertyNoCall(ctx, exception, "stack", 1, 1);
    std::string text;
    if (JS_IsString(stack))
        text = primitiveText(ctx, stack, kMaxStackTextBytes).value_or("");
    JS_FreeValue(ctx, stack);
    return text;
}

// One of the four texts. A failure ends the run: the engine is abandoned (the thrown value may
// be huge; nothing is freed value by value) and the error is read out of it without running
// script code, in a bounded time, so nothing can run past the limit here.
void evaluate(JSContext* ctx, const std::string& text, int flags)
{
    TScriptRunState& state = ScriptRunState();
    JSValue result = JS_Eval(ctx, text.c_str(), text.size(), "main", flags);
    if (!JS_IsException(result)) {
        JS_FreeValue(ctx, result);
        return;
    }
    JSRuntime* runtime = JS_GetRuntime(ctx);
    JS_AbandonRuntime(runtime);
    // Reading the error polls nothing; without a handler even a pending request cannot end it
    // halfway (the run has ended already).
    JS_SetInterruptHandler(runtime, nullptr, nullptr);
    JSValue exception = JS_GetException(ctx);
    // A run that was stopped and lost the engine's error on the way out keeps the line that
    // says why it was stopped.
    if (JS_IsNull(exception) && state.Stopped)
        return;
    std::string error = thrownText(ctx, exception);
    state.StackText = stackText(ctx, exception);
    JS_FreeValue(ctx, exception);
    // An interrupted run keeps the engine's text for the interruption; its timeout line is in
    // the log already.
    state.ErrorText = error.empty() ? "Script error" : std::move(error);
}

std::string joinLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += kCrLf;
    }
    return text;
}

} // namespace

TScriptRunState& ScriptRunState()
{
    static TScriptRunState state;
    return state;
}

TRenInfo* TBatchMethod_Script_QuickJS::ItemByIndex(std::int64_t index)
{
    const TBatchMethod_Script_QuickJS* run = ScriptRunState().CurrentRun;
    if (run == nullptr || run->Items == nullptr || index < 0 ||
        index >= static_cast<std::int64_t>(run->Items->size()))
        return nullptr;
    return (*run->Items)[static_cast<std::size_t>(index)];
}

void TBatchMethod_Script_QuickJS::WaitForReleasedHeaps()
{
    releaser().wait();
}

std::vector<std::string_view> TBatchMethod_Script_QuickJS::NativeNames()
{
    std::vector<std::string_view> names;
    for (const TNative& native : kNatives)
        names.emplace_back(native.name);
    return names;
}

std::vector<std::string_view> TBatchMethod_Script_QuickJS::ItemPropertyNames()
{
    std::vector<std::string_view> names;
    for (const auto& [name, getter] : PropertyGetters())
        names.push_back(name);
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string_view> TBatchMethod_Script_QuickJS::ItemSetterNames()
{
    return {std::begin(kSetterNames), std::end(kSetterNames)};
}

std::string TBatchMethod_Script_QuickJS::Prelude(std::size_t itemCount)
{
    std::string items = "var items = [";
    items.reserve(items.size() + itemCount * 48);
    for (std::size_t i = 0; i < itemCount; ++i) {
        if (i > 0)
            items += ',';
        items += "new Proxy(new RenInfo(";
        items += std::to_string(i);
        items += "), renInfoHandler)";
    }
    items += "];";
    return joinLines({
        R"js(var log = function(val, ...vals) { var prepareForLog = (v) => { return typeof v == "object" ? JSON.stringify(v, null, 2) : String(v); }; appLog(app.currentItem == null ? -1 : app.currentIndex, prepareForLog(val), ...(vals.map(v => prepareForLog(v)))) };)js",
        R"js(function RenInfo(index) { this.index = index; this.metadata = function(field) { return _Nmwr_metadata(index, field); }; this.csv = function(col) { return _Nmwr_csv(index, col); } };)js",
        R"js(var renInfoHandler = {get: function(target, prop, receiver) { if (prop == 'index') { return target.index; } if (prop == 'metadata' || prop == 'csv') { return target[prop].bind(target); } if (prop == 'toString' || prop == 'valueOf') { return target[prop]; } return RenInfoProperty(target.index, prop); }, set: function(target, prop, value) { if (value instanceof Date) value = value.toISOString(); return SetRenInfoProperty(target.index, prop, value); }};)js",
        items,
        R"js(var app = {parseTags: function(tags) { return parseTags(app.currentIndex, tags); }, exifToolValue: function(tags) { return exifToolValue(app.currentIndex, tags); }, log: log, currentIndex: 0, currentItem: null, itemCount: items.length, prevItem: null, getItem: function(index) { return items[index]; }, metadata: function(field) { return _Nmwr_metadata(app.currentIndex, field); }, readFileText: function(filename, index, count) { return _Nmwr_readFileText(filename, index, count); }, readFileLines: function(filename) { var text = _Nmwr_readFileText(filename); return (text == undefined ? '' : text).split('\n'); }, readFilePdf: function(filename, page) { return _Nmwr_readFilePdf(filename, page)}, formatDate: function(date, format) { if (typeof date == 'string') date = new Date(date); return _Nmwr_formatDate(date.getTime() - date.getTimezoneOffset() * 60000, format); }};)js",
        "var console = {log: log};",
        "var document = app;",
        "var window = app;",
    });
}

std::string TBatchMethod_Script_QuickJS::ItemFunction(std::string_view script)
{
    return "var _itemFunc = function(index, item) { " + std::string(script) + "}";
}

std::string TBatchMethod_Script_QuickJS::ItemLoop(TApplyTo applyTo)
{
    std::string_view expression = "newName+item.ext";
    // An empty result leaves "photo." here; the runner's name checks drop the trailing dot.
    if (applyTo == TApplyTo::extension)
        expression = "item.newBasename+((newName!='' && newName[0]=='.')?'':'.')+newName";
    else if (applyTo == TApplyTo::nameandextension)
        expression = "newName";
    return joinLines({
        "for (var index=0; index<app.itemCount; index++ ) {",
        "var item = items[index];",
        "app.currentIndex = index;",
        "app.currentItem = item;",
        "var newName = _itemFunc.call(item, index, item);",
        "item.newName = (newName == undefined) ? item.newName : " + std::string(expression) + ";",
        "app.prevItem = item;",
        "}",
    });
}

void TBatchMethod_Script_QuickJS::Run()
{
    TScriptRunState& state = ScriptRunState();
    state.CurrentRun = this;
    state.ErrorText.clear();
    state.StackText.clear();
    logLines().clear();
    state.LogBytes = 0;
    state.Stopped = false;
    state.StartTick = std::chrono::steady_clock::now();
    state.LastProgressTick = state.StartTick;
    state.LongestPollGapUs = 0;
    state.LongestPollGapCpuUs = 0;
    state.StopReason.clear();
    const std::size_t count = Items != nullptr ? Items->size() : 0;
    state.TimeLimitMs = static_cast<std::int64_t>(count) * 10 + TimeAllowanceMs;
    // The natives serve this run only while it lasts.
    struct TCurrentRunScope
    {
        ~TCurrentRunScope() { ScriptRunState().CurrentRun = nullptr; }
    } currentRunScope;

    const std::string texts[] = {Prelude(count), PreScript, ItemFunction(Script),
                                 ItemLoop(ApplyTo)};

    TEngine engine;
    engine.runtime = JS_NewRuntime2(&TEngineHeap::kFunctions, engine.heap.get());
    if (engine.runtime == nullptr)
        return;
    JS_SetMemoryLimit(engine.runtime, MemoryLimit);
    JS_SetMaxStackSize(engine.runtime, kStackLimit);
    // Reference counting frees almost everything a script drops; the cycle collector would
    // otherwise walk every item proxy again each time the heap grows by half while the prelude
    // builds them.
    JS_SetGCThreshold(engine.runtime, kGcThreshold);
    engine.context = JS_NewContext(engine.runtime);
    if (engine.context == nullptr)
        return;
    JSContext* ctx = engine.context;

    JS_SetInterruptHandler(engine.runtime, &interruptHandler, nullptr);
    // Stopped before the engine is freed (declared after it).
    const TWatchdog watchdog(engine.runtime,
                             state.StartTick + std::chrono::milliseconds(state.TimeLimitMs));
    // ExifTool, which an item's values may have to start, is waited for as the engine's own steps
    // are: the window repaints meanwhile, and the limit or a Cancel stops it.
    const TChildWaitScope childWait(runGoesOn(engine.runtime));
    JSValue global = JS_GetGlobalObject(ctx);
    for (const TNative& native : kNatives)
        JS_SetPropertyStr(ctx, global, native.name,
                          JS_NewCFunction2(ctx, native.function, native.name, native.length,
                                           JS_CFUNC_generic, 0));
    JS_FreeValue(ctx, global);

    const int flags = JS_EVAL_TYPE_GLOBAL | (Config().scriptStrict ? JS_EVAL_FLAG_STRICT : 0);
    // The gaps between polls are the engine's: they are counted from its first evaluation.
    state.LastPollTick = std::chrono::steady_clock::now();
    state.LastPollCpuUs = threadCpuUs();
    for (const std::string& text : texts) {
        if (!state.ErrorText.empty())
            break;
        evaluate(ctx, text, flags);
    }
    // The last steps after the engine's last poll (handing the final name over, reading what
    // was thrown) count too: a run that ended past its limit has timed out, whatever it
    // computed or threw.
    if (!state.Stopped) {
        const std::int64_t elapsed = elapsedMs();
        if (elapsed >= state.TimeLimitMs)
            stopRun(engine.runtime, "Script timeout", elapsed);
    }
    // From the last question to the end of the run (the unwinding from an interruption, reading
    // what was thrown) is a gap too.
    notePoll(state, std::chrono::steady_clock::now());
    // The line tells how long the run really took, not when it was told to stop.
    if (state.Stopped && state.StopLineIndex < logLines().size()) {
        std::string line = stopLine(state.StopReason, elapsedMs());
        if (state.ErrorText == logLines()[state.StopLineIndex])
            state.ErrorText = line;
        logLines()[state.StopLineIndex] = std::move(line);
    }
}

bool TBatchMethod_Script_QuickJS::IsJsIdentifier(std::string_view text)
{
    if (text.empty())
        return true;
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!letter(text.front()))
        return false;
    for (const char c : text.substr(1))
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '_')
            return false;
    return true;
}

void TBatchMethod_Script_QuickJS::GetCompletionList(std::string_view word,
                                                    std::vector<std::string>& list)
{
    static constexpr std::string_view kAppEntries[] = {
        "currentIndex: integer [readonly]",
        "currentItem: object [readonly]",
        "exifToolValue(tag): string",
        "formatDate(date, format): string",
        "getItem(index): object",
        "itemCount: integer [readonly]",
        "log(str)",
        "parseTags(tags): string",
        "prevItem: object [readonly]",
        "readFileLines(filename): array",
        "readFileText(filename): string",
        "readFileText(filename, index, count): string",
        "readFilePdf(filename, page): string",
    };
    list.clear();
    if (word == "app" || word == "document" || word == "window") {
        list.assign(std::begin(kAppEntries), std::end(kAppEntries));
    } else if (word == "item") {
        list.assign(kItemCompletionMembers.begin(), kItemCompletionMembers.end());
        list.emplace_back("csv(columnIndex): string");
        list.emplace_back("metadata(fieldName): string");
        for (const std::string& key : TMetaDataDictionary::GetAllKeyNames())
            list.push_back(IsJsIdentifier(key) ? key + ": string"
                                               : "metadata('" + key + "'): string");
    } else if (word.empty()) {
        list = {"app: object", "item: object"};
    }
}

} // namespace nmw
