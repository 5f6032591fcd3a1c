// Every function a script reaches besides the engine's own built-ins, called with hostile
// arguments at their caps: each call must end quickly, since a native is one step the engine
// cannot interrupt and the window repaints only between steps. The list of what a run registers
// is taken from the run itself (the natives it installs, the functions the prelude defines on the
// global object and its objects, the item properties read and written), so a function added
// later without rows here fails the test.

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <time.h>

#include <gtest/gtest.h>

#include "items/batch_file_store.h"
#include "items/ren_info.h"
#include "metadata/formats/pdf_reader.h"
#include "methods/script/script.h"
#include "methods/script/script_quickjs.h"
#include "support/method_items.h"
#include "support/temp_dir.h"
#include "tags/prepared_tags.h"

namespace nmw {
namespace {

// The arguments: the longest text a native takes (1 Mi UTF-16 units), the same of two-byte
// characters, numbers far outside any index, an object whose text is the longest text.
constexpr const char* kSetup =
    "var N = 1 << 20; var big = 'x'.repeat(N); var wide = '\\u00e9'.repeat(N);"
    " var huge = 2 ** 53; var odd = {toString: function() { return big; }};";

// Every registered function's hostile calls. Each call runs on its own in a fresh run; "FILE"
// stands for a text file of the test folder (PATH for its path inside a text), "LARGE" for a text
// file of the largest size a script may read (100 MB), "TOOLARGE" for one byte more, "LARGEPDF"
// for a PDF of the largest size, "PROPERTIES" and "SETTERS" for the item property names read and
// written.
const std::map<std::string, std::vector<std::string>>& rows()
{
    static const std::map<std::string, std::vector<std::string>> table{
        {"appLog",
         {"appLog(0, big)", "appLog(0, wide)", "appLog(0, odd, odd, odd)",
          "appLog.apply(null, [0].concat(new Array(300).fill(big)))", "appLog(huge, big)",
          "appLog(-1, Symbol())"}},
        {"parseTags",
         {"parseTags(0, '<Date:' + 'hx'.repeat(N / 2 - 4) + '>')",
          "parseTags(0, '<Date:' + 'ha'.repeat(N / 2 - 4) + '>')",
          "parseTags(0, '<Date:' + 'c '.repeat(N / 2 - 4) + '>')",
          "parseTags(0, '<Name>'.repeat(N / 6))",
          "parseTags(0, '<Name:pad:1024>'.repeat(N / 15))",
          "parseTags(0, '<Name' + ':trim'.repeat(N / 5 - 2) + '>')",
          "parseTags(0, '<Name:append:' + big.slice(0, N / 2) + ':trim'.repeat(N / 10 - 4) + '>')",
          "parseTags(0, '<Name:replace:a:' + 'a'.repeat(4000) + ':replace:a:' + 'a'.repeat(4000)"
          " + ':replace:a:' + 'a'.repeat(4000) + '>')",
          "parseTags(0, '<Name:append:' + 'a'.repeat(N / 2) + ':replace:' + 'a'.repeat(N / 4)"
          " + 'b:x>')",
          "parseTags(0, '<Name:append:' + 'a'.repeat(N / 2) + ':substr:' + 'a'.repeat(N / 4)"
          " + 'b:2>')",
          "parseTags(0, '<Name:append:' + 'a'.repeat(N / 2) + ':rsubstr:' + 'a'.repeat(N / 4)"
          " + 'b:2>')",
          "parseTags(0, '<Name:append:' + wide.slice(0, N / 2) + ':upper:lower:titlecase>')",
          "parseTags(0, '<Name:alt:' + 'Name:'.repeat(N / 5 - 2) + '>')",
          "parseTags(0, '<Inc Nr:' + '0'.repeat(N - 10) + '>')",
          "parseTags(0, '<' + big.slice(0, N - 2) + '>')",
          "parseTags(0, '<Name|' + '|a'.repeat(N / 2 - 4) + '>')",
          "parseTags(0, '?<'.repeat(N / 2))",
          "parseTags(0, '<File Content:0:100000000:PATH>'.repeat(1000))",
          "parseTags(huge, big)",
          "parseTags(0, odd)",
          "parseTags(0, big + 'x')"}},
        {"exifToolValue",
         {"exifToolValue(0, big)", "exifToolValue(0, wide)", "exifToolValue(huge)"}},
        {"_Nmwr_metadata", {"_Nmwr_metadata(0, big)", "_Nmwr_metadata(0, wide)"}},
        {"_Nmwr_csv", {"_Nmwr_csv(0, big)", "_Nmwr_csv(0, '9'.repeat(N))", "_Nmwr_csv(0, huge)"}},
        {"RenInfoProperty",
         {"RenInfoProperty(0, big)", "RenInfoProperty(0, wide)", "RenInfoProperty(huge, big)",
          "PROPERTIES.forEach(function(p) { RenInfoProperty(0, p); })"}},
        {"SetRenInfoProperty",
         {"SETTERS.forEach(function(p) { SetRenInfoProperty(0, p, big); })",
          "SETTERS.forEach(function(p) { SetRenInfoProperty(0, p, wide); })",
          "SETTERS.forEach(function(p) { SetRenInfoProperty(0, p, odd); })",
          "SETTERS.forEach(function(p) {"
          " SetRenInfoProperty(0, p, '2020-01-01 00:00:00Z' + big.slice(20)); })",
          "SetRenInfoProperty(0, big, big)"}},
        {"_Nmwr_readFileText",
         {"_Nmwr_readFileText(FILE)", "_Nmwr_readFileText(FILE, '1', '100000000')",
          "_Nmwr_readFileText(FILE, big, big)", "_Nmwr_readFileText(big)",
          "_Nmwr_readFileText('/' + 'a/'.repeat(N / 2 - 1))",
          "_Nmwr_readFileText(FILE, '9'.repeat(N), '9'.repeat(N))", "_Nmwr_readFileText(LARGE)",
          "_Nmwr_readFileText(LARGE, '1', '104857600')", "_Nmwr_readFileText(TOOLARGE)"}},
        {"_Nmwr_readFilePdf",
         {"_Nmwr_readFilePdf(FILE, huge)", "_Nmwr_readFilePdf(big, big)",
          "_Nmwr_readFilePdf('/' + 'a/'.repeat(N / 2 - 1), '2147483647')",
          "_Nmwr_readFilePdf(LARGEPDF)", "_Nmwr_readFilePdf(LARGEPDF, '1')"}},
        {"_Nmwr_formatDate",
         {"_Nmwr_formatDate(1e12, 'hx'.repeat(N / 2))",
          "_Nmwr_formatDate(1e12, 'ha'.repeat(N / 2))",
          "_Nmwr_formatDate(1e12, 'h'.repeat(N - 5) + 'am/pm')",
          "_Nmwr_formatDate(1e12, 'c '.repeat(N / 2))",
          "_Nmwr_formatDate(1e12, 'dddddd '.repeat(N / 7))",
          "_Nmwr_formatDate(1e12, 'tt '.repeat(N / 3))",
          "_Nmwr_formatDate(1e12, 'mmmm '.repeat(N / 5))",
          "_Nmwr_formatDate(1e12, '\\'x'.repeat(N / 2))",
          "_Nmwr_formatDate(1e12, '//:'.repeat(N / 3))", "_Nmwr_formatDate(huge * 1e300, big)",
          "_Nmwr_formatDate(1e12, wide)"}},
        // The prelude's functions: they hand their arguments to the natives above.
        {"log", {"log(big)", "log(big, big, big)", "log(new Array(20000).fill(big.slice(0, 64)))"}},
        {"app.log", {"app.log(wide)"}},
        {"console.log", {"console.log(odd)"}},
        {"app.parseTags", {"app.parseTags('<Date:' + 'hx'.repeat(N / 2 - 4) + '>')"}},
        {"app.exifToolValue", {"app.exifToolValue(big)"}},
        {"app.getItem", {"app.getItem(huge)", "app.getItem(big)"}},
        {"app.metadata", {"app.metadata(big)"}},
        {"app.readFileText", {"app.readFileText(FILE, 0, 0)", "app.readFileText(big, big, big)"}},
        {"app.readFileLines",
         {"app.readFileLines(FILE)", "app.readFileLines(big)", "app.readFileLines(LARGE)"}},
        {"app.readFilePdf", {"app.readFilePdf(FILE, '1')", "app.readFilePdf(big, huge)"}},
        {"app.formatDate",
         {"app.formatDate(new Date(), 'hx'.repeat(N / 2))",
          "app.formatDate('2021-03-04T05:06:07', 'c '.repeat(N / 2))", "app.formatDate(big, big)"}},
        {"item.metadata", {"item.metadata(big)", "item.metadata(wide)"}},
        {"item.csv", {"item.csv(big)", "item.csv('9'.repeat(N))"}},
        {"RenInfo", {"new RenInfo(huge).metadata(big)", "new RenInfo(big).csv(big)"}},
        {"renInfoHandler.get",
         {"item[big]", "item[wide]", "PROPERTIES.forEach(function(p) { item[p]; })"}},
        {"renInfoHandler.set",
         {"SETTERS.forEach(function(p) { item[p] = big; })",
          "SETTERS.forEach(function(p) { item[p] = new Date(8.64e15); })", "item[big] = big"}},
    };
    return table;
}

// What a run registers beyond the engine's built-ins: the natives, and every function of our own
// that the prelude leaves on the global object or on one of its objects (the item wrapper's
// members included), found by walking them. Functions of the engine say "[native code]".
std::set<std::string> registeredFunctions()
{
    std::set<std::string> names;
    for (const std::string_view native : TBatchMethod_Script_QuickJS::NativeNames())
        names.emplace(native);
    test::TTestItems items{"a.txt"};
    TBatchMethodScript method;
    method.Script = R"js(
        var own = function(f) {
            return typeof f == 'function' &&
                !/\[native code\]/.test(Function.prototype.toString.call(f));
        };
        var found = [], seen = [];
        var scan = function(prefix, o) {
            if (seen.indexOf(o) >= 0) return;
            seen.push(o);
            Object.getOwnPropertyNames(o).forEach(function(k) {
                if (own(o[k])) found.push(prefix + k);
            });
        };
        Object.getOwnPropertyNames(globalThis).forEach(function(k) {
            var v = globalThis[k];
            if (k == '_itemFunc' || v === globalThis) return;
            if (own(v)) found.push(k);
            else if (v && typeof v == 'object' && !Array.isArray(v)) scan(k + '.', v);
        });
        scan('item.', new RenInfo(0));
        log(JSON.stringify(found));
        return;)js";
    method.Execute(items.list(), false);
    const auto& lines = ScriptRunState().LogLines;
    EXPECT_TRUE(lines && lines->size() == 1) << ScriptRunState().ErrorText;
    if (!lines || lines->empty())
        return names;
    // A JSON array of plain names: ["a","b.c"].
    const std::string& text = lines->front();
    for (std::size_t at = text.find('"'); at != std::string::npos;) {
        const std::size_t end = text.find('"', at + 1);
        names.insert(text.substr(at + 1, end - at - 1));
        at = text.find('"', end + 1);
    }
    return names;
}

// Sets the time a run may take for one scope.
struct TAllowance
{
    std::int64_t saved = TBatchMethod_Script_QuickJS::TimeAllowanceMs;
    explicit TAllowance(std::int64_t ms) { TBatchMethod_Script_QuickJS::TimeAllowanceMs = ms; }
    ~TAllowance() { TBatchMethod_Script_QuickJS::TimeAllowanceMs = saved; }
    TAllowance(const TAllowance&) = delete;
    TAllowance& operator=(const TAllowance&) = delete;
};

// Lets the file store read through the real PDF reader for one scope.
struct TPdfReader
{
    TPdfReader() { TBatchFileStore::SetPdfPagesReader(&ReadPdfPagesText); }
    ~TPdfReader()
    {
        TBatchFileStore::SetPdfPagesReader(nullptr);
        TBatchFileStore::Clear();
    }
    TPdfReader(const TPdfReader&) = delete;
    TPdfReader& operator=(const TPdfReader&) = delete;
};

// A text file of exactly size bytes: text where the binary test looks, zero bytes (sparse) after.
std::string sparseText(const test::TTempDir& dir, std::string_view name, std::int64_t size)
{
    const std::string path =
        dir.write(name, std::string(TBatchFileStore::kBinaryProbeBytes, 'x') + "\n");
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(size));
    return path;
}

// A PDF of exactly the largest size: a page that shows "large page", then zero bytes (sparse).
std::string largestPdf(const test::TTempDir& dir)
{
    const std::string path = dir.write(
        "large.pdf", "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
                     "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
                     "3 0 obj\n<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>\nendobj\n"
                     "4 0 obj\n<< /Length 22 >>\nstream\nBT (large page) Tj ET\nendstream\nendobj\n"
                     "trailer\n<< /Root 1 0 R >>\n");
    std::filesystem::resize_file(path, TBatchFileStore::kMaxFileBytes);
    return path;
}

std::string jsList(const std::vector<std::string_view>& names)
{
    std::string list = "[";
    for (const std::string_view name : names)
        list += (list.size() > 1 ? ",'" : "'") + std::string(name) + "'";
    return list + "]";
}

std::string replaced(std::string text, std::string_view what, const std::string& with)
{
    for (std::size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

TEST(ScriptNatives, EveryRegisteredFunctionHasHostileRows)
{
    const std::set<std::string> registered = registeredFunctions();
    // The walk finds what the prelude defines; a handful is certain.
    for (const char* name : {"appLog", "log", "app.formatDate", "item.csv", "renInfoHandler.get"})
        EXPECT_TRUE(registered.contains(name)) << name;
    for (const std::string& name : registered)
        EXPECT_TRUE(rows().contains(name)) << name << " has no row of hostile calls";
}

// The running thread's CPU time in milliseconds: what a loaded machine does not stretch.
std::int64_t threadCpuMs()
{
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return static_cast<std::int64_t>(time.tv_sec) * 1000 + time.tv_nsec / 1000000;
}

// A sanitizer build is many times slower than a release build, where every call here ends
// within 100 ms (bench/script_native_bench); work that grows with the square of the argument
// takes minutes at these sizes. Each call is measured in the thread's CPU time, against a run
// of the same set-up without it.
TEST(ScriptNatives, EveryCallEndsQuicklyAtTheCaps)
{
    constexpr std::int64_t kBoundMs = 4000;
    test::TTempDir dir;
    // Text of a thousand lines, large enough that a copy per tag would show.
    std::string content;
    for (int i = 0; i < 1000; ++i)
        content += std::string(1000, static_cast<char>('a' + i % 26)) + "\n";
    const std::string path = dir.write("text.txt", content);
    const std::string file = "'" + path + "'";
    const std::string large =
        "'" + sparseText(dir, "large.txt", TBatchFileStore::kMaxFileBytes) + "'";
    const std::string tooLarge =
        "'" + sparseText(dir, "toolarge.txt", TBatchFileStore::kMaxFileBytes + 1) + "'";
    const std::string largePdf = "'" + largestPdf(dir) + "'";
    const TPdfReader pdfReader;
    const std::string properties = jsList(TBatchMethod_Script_QuickJS::ItemPropertyNames());
    const std::string setters = jsList(TBatchMethod_Script_QuickJS::ItemSetterNames());
    const TAllowance allowance(120000);
    const auto runCpuMs = [](const std::string& call, test::TTestItems& items) {
        TBatchMethodScript method;
        method.ApplyTo = TApplyTo::nameandextension;
        method.PreScript = kSetup;
        method.Script = "try { " + call + "; } catch (e) {} return 'done';";
        const std::int64_t start = threadCpuMs();
        method.Execute(items.list(), false);
        return threadCpuMs() - start;
    };
    test::TTestItems baseItems{"a.txt"};
    const std::int64_t baseMs = runCpuMs("0", baseItems);
    for (const auto& [name, calls] : rows()) {
        for (const std::string& raw : calls) {
            std::string call = replaced(raw, "TOOLARGE", tooLarge);
            call = replaced(call, "LARGEPDF", largePdf);
            call = replaced(call, "LARGE", large);
            call = replaced(call, "FILE", file);
            call = replaced(call, "PATH", path);
            call = replaced(call, "PROPERTIES", properties);
            call = replaced(call, "SETTERS", setters);
            SCOPED_TRACE(name + ": " + call.substr(0, 300));
            // Every read is a real one, and the cache holds at most one large text at a time.
            TBatchFileStore::Clear();
            test::TTestItems items{"a.txt"};
            const std::int64_t ms = runCpuMs(call, items);
            EXPECT_EQ(ScriptRunState().ErrorText, "");
            EXPECT_EQ(items[0].NewName, "done");
            EXPECT_LT(ms - baseMs, kBoundMs);
        }
    }
}

// A read of the largest file asks the run between its pieces, as the engine's own steps do: the
// time limit and Cancel end it half way, the script cannot catch that, and nothing of the read is
// cached. Pieces of 64 bytes make the read take seconds, far longer than the limit here.
TEST(ScriptNatives, ALongReadEndsAtTheLimitAndOnCancel)
{
    test::TTempDir dir;
    const std::string large = sparseText(dir, "large.txt", TBatchFileStore::kMaxFileBytes);
    struct TPieces
    {
        TPieces() { TBatchFileStore::ReadPieceBytes = 64; }
        ~TPieces()
        {
            TBatchFileStore::ReadPieceBytes = TBatchFileStore::kReadPieceBytes;
            TBatchMethod_Script_QuickJS::Progress = nullptr;
            TBatchFileStore::Clear();
        }
        TPieces(const TPieces&) = delete;
        TPieces& operator=(const TPieces&) = delete;
    } pieces;
    struct TCase
    {
        const char* name;
        std::int64_t allowanceMs;
        bool cancel;
        std::string_view logLine;
    };
    const TCase cases[] = {
        {"time limit", 200, false, "Script timeout: Running time: "},
        {"cancel", 60000, true, "Script cancelled: Running time: "},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TBatchFileStore::Clear();
        int progressCalls = 0;
        TBatchMethod_Script_QuickJS::Progress = [&](std::int64_t, std::int64_t) {
            ++progressCalls;
            return !c.cancel;
        };
        const TAllowance allowance(c.allowanceMs);
        test::TTestItems items{"a.txt"};
        TBatchMethodScript method;
        method.ApplyTo = TApplyTo::nameandextension;
        method.Script = "try { app.readFileText('" + large + "'); } catch (e) {} return 'read';";
        method.Execute(items.list(), false);
        // The read asks between its pieces: no step of the run was long (in its thread's CPU
        // time, which a loaded machine does not stretch).
        EXPECT_LT(ScriptRunState().LongestPollGapCpuUs, 1000000);
        EXPECT_EQ(items[0].ErrorCode, kErrInvalidScript);
        EXPECT_EQ(items[0].NewName, "a.txt");
        const auto& lines = ScriptRunState().LogLines;
        ASSERT_TRUE(lines && !lines->empty());
        EXPECT_TRUE(lines->back().starts_with(c.logLine)) << lines->back();
        EXPECT_GE(progressCalls, c.cancel ? 1 : 0);
        EXPECT_EQ(TBatchFileStore::EntryCount(), 0u);
        EXPECT_EQ(TBatchFileStore::StoreTotalBytes(), 0);
    }

    // Left to run, the same read gives the whole file, and a PDF of that size is read too; one
    // byte more is refused.
    TBatchMethod_Script_QuickJS::Progress = nullptr;
    TBatchFileStore::ReadPieceBytes = TBatchFileStore::kReadPieceBytes;
    const std::string tooLarge =
        sparseText(dir, "toolarge.txt", TBatchFileStore::kMaxFileBytes + 1);
    const std::string pdf = largestPdf(dir);
    const TPdfReader pdfReader;
    const TAllowance allowance(120000);
    test::TTestItems items{"a.txt"};
    TBatchMethodScript method;
    method.ApplyTo = TApplyTo::nameandextension;
    method.Script = "return [app.readFileText('" + large + "').length, app.readFilePdf('" + pdf +
                    "'), app.readFileText('" + tooLarge + "')].join(' ');";
    method.Execute(items.list(), false);
    EXPECT_EQ(ScriptRunState().ErrorText, "");
    EXPECT_EQ(items[0].NewName, "104857600 large page ");
    const auto& lines = ScriptRunState().LogLines;
    ASSERT_TRUE(lines && lines->size() == 1u);
    EXPECT_EQ(lines->front(), "readFileText: File size exceeds limit (100mb): " + tooLarge);
    EXPECT_EQ(TBatchFileStore::StoreTotalBytes(), TBatchFileStore::kMaxFileBytes + 10);
}

// Distinct large tag texts, as a script looping over them hands over, are held only within the
// cache's limit; a text the cache drops stays usable for whoever holds it.
TEST(ScriptNatives, TheTagCacheIsBoundedInBytes)
{
    PreparedTagsCache().ClearCache();
    const auto held = TPreparedTags::GetPreparedTags("<Name>held");
    test::TTestItems items{"a.txt"};
    TBatchMethodScript method;
    method.ApplyTo = TApplyTo::nameandextension;
    method.Script = "for (var k = 0; k < 40; k++)"
                    " app.parseTags('<Name>' + 'x'.repeat((1 << 20) - 40) + k);"
                    " return app.parseTags('<Name>' + 'z'.repeat(1000));";
    {
        const TAllowance allowance(120000);
        method.Execute(items.list(), false);
    }
    EXPECT_EQ(ScriptRunState().ErrorText, "");
    EXPECT_EQ(items[0].NewName, "a" + std::string(1000, 'z'));
    EXPECT_LE(PreparedTagsCache().Bytes(), TPreparedTagsCache::kMaxBytes);
    // Texts of about 2 MiB each (the text and its parsed form), the latest of them.
    EXPECT_GT(PreparedTagsCache().Count(), 10u);
    EXPECT_GT(PreparedTagsCache().Bytes(), TPreparedTagsCache::kMaxBytes / 2);
    // The first text was dropped long ago and still evaluates.
    EXPECT_EQ(held->Execute(items[0], 0), "aheld");
    EXPECT_NE(TPreparedTags::GetPreparedTags("<Name>held"), held);
}

} // namespace
} // namespace nmw
