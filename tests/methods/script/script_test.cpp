#include "methods/script/script.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <malloc.h>
#if defined(__SANITIZE_ADDRESS__)
// From the address sanitizer's runtime (its header comes with clang only).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

#include "app/config.h"
#include "app/date_time.h"
#include "app/platform/platform_utils.h"
#include "app/value_format.h"
#include "metadata/exiftool_util.h"
#include "metadata/meta_data.h"
#include "methods/method_index.h"
#include "methods/script/script_quickjs.h"
#include "methods/support/method_runs.h"
#include "support/temp_dir.h"

namespace nmw {
namespace {

using test::TTestItems;

const TScriptRunState& state()
{
    return ScriptRunState();
}

const std::vector<std::string>& logLines()
{
    static const std::vector<std::string> none;
    return state().LogLines ? *state().LogLines : none;
}

// Runs script (and preScript) over items with names.
struct TScriptRun
{
    TTestItems items;
    TBatchMethodScript method;

    TScriptRun(std::initializer_list<std::string_view> names, std::string_view script,
               std::string_view preScript = {}, TApplyTo applyTo = TApplyTo::nameandextension)
        : items(names)
    {
        method.Script = script;
        method.PreScript = preScript;
        method.ApplyTo = applyTo;
        method.Execute(items.list(), false);
    }
    std::string name(std::size_t i) { return items[i].NewName; }
};

// Sets a static knob of the run for one scope.
template <class T> struct TKnob
{
    T& knob;
    T saved;
    TKnob(T& k, T value) : knob(k), saved(k) { knob = value; }
    ~TKnob() { knob = saved; }
};

// The bytes the allocator has handed out and not taken back.
std::int64_t heapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return static_cast<std::int64_t>(__sanitizer_get_current_allocated_bytes());
#else
    return static_cast<std::int64_t>(mallinfo2().uordblks);
#endif
}

// The longest a run may go, in its thread's CPU time, without asking whether it may go on, while
// the engine is asked every kTestPollInterval: it answers within a chunk of work, and a step that
// does not ask takes a second or more in the tables below. Under the sanitizers, allocating or
// growing a block of hundreds of MiB takes up to a few hundred ms in one piece. CPU time is what
// a loaded machine does not stretch.
constexpr std::chrono::milliseconds kTestPollInterval{10};
constexpr std::int64_t kLongestStepCpuMs = 1000;

// Runs script on two items with a limit of 220 ms, the engine asked every kTestPollInterval.
struct THostileRun
{
    TKnob<std::int64_t> allowance;
    TKnob<std::chrono::milliseconds> interval{TBatchMethod_Script_QuickJS::ProgressInterval,
                                              kTestPollInterval};
    TScriptRun run;
    explicit THostileRun(std::string_view script, std::int64_t allowanceMs = 200)
        : allowance(TBatchMethod_Script_QuickJS::TimeAllowanceMs, allowanceMs),
          run({"a", "b"}, script)
    {
    }
};

// The run failed, every item got 124, and no step of the engine went longer than boundMs
// without a poll (the unwinding after a stop included); unless the script failed by itself, the
// log's last line says that the limit ended it.
void expectEndedByItsPolls(const TTestItems& items, std::int64_t boundMs, bool byItself = false)
{
    EXPECT_EQ(items.codes(), std::vector<int>(items.codes().size(), kErrInvalidScript));
    EXPECT_LT(state().LongestPollGapCpuUs / 1000, boundMs)
        << "longest gap between polls " << state().LongestPollGapCpuUs / 1000 << " ms CPU, "
        << state().LongestPollGapUs / 1000 << " ms";
    if (byItself)
        return;
    ASSERT_FALSE(logLines().empty()) << state().ErrorText;
    EXPECT_TRUE(logLines().back().starts_with("Script timeout: Running time: ") ||
                logLines().back().starts_with("Script cancelled: Running time: "))
        << logLines().back();
}

TEST(ScriptMethod, ApplyToTurnsTheResultIntoTheName)
{
    struct Case
    {
        const char* name;
        TApplyTo applyTo;
        const char* script;
        const char* expected;
    };
    const Case cases[] = {
        {"default script keeps the name", TApplyTo::name, TBatchMethodScript::kDefaultScript,
         "photo.png"},
        {"name keeps the old extension", TApplyTo::name, "return 'x';", "x.png"},
        {"nothing returned keeps the name", TApplyTo::name, "return;", "photo.png"},
        {"extension without dot", TApplyTo::extension, "return 'jpg';", "photo.jpg"},
        {"extension with dot", TApplyTo::extension, "return '.jpg';", "photo.jpg"},
        // The runner's name checks drop the trailing dot.
        {"empty extension", TApplyTo::extension, "return '';", "photo."},
        {"zero is a name", TApplyTo::nameandextension, "return 0;", "0"},
        {"null keeps the name", TApplyTo::nameandextension, "return null;", "photo.png"},
        {"this is the item", TApplyTo::nameandextension,
         "return this.name + index + item.newExt;", "photo0.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TScriptRun run({"photo.png"}, c.script, {}, c.applyTo);
        EXPECT_EQ(run.name(0), c.expected);
        EXPECT_EQ(run.items[0].ErrorCode, kErrOk);
    }
}

TEST(ScriptMethod, PropertiesIgnoreCaseAndUnknownNamesReadMetadata)
{
    TScriptRun run({"a.png", "b/"},
                   "item.newName = 'x'; item.NEWNAME += 'y'; item.newname += 'z';"
                   "item.noSuchProperty = 'ignored';"
                   "return [item.NewName, item.EXT, item.Extension, item.noSuchKey, item.isImage,"
                   " item.errorCode, item.size, item.modifiedDate, item.newModifiedDate,"
                   " items.length, items[5], RenInfoProperty(999, 'name')].join('|');");
    EXPECT_EQ(run.name(0), "xyz|.png|.png||true|100|-1|||2||");
    EXPECT_EQ(run.items[0].ErrorCode, kErrOk);
}

TEST(ScriptMethod, SizeIsTheWholeSixtyFourBitSize)
{
    test::TTempDir dir;
    const std::string big = dir.file("big.bin");
    std::filesystem::resize_file(dir.write("big.bin", ""), std::uintmax_t{3} << 30);
    TRenInfo item(big, true);
    item.AnalyzeFile();
    item.NewName = "big.bin";
    item.SetErrorCode(kErrOk);
    TRenInfoList list{&item};
    TBatchMethodScript method;
    method.ApplyTo = TApplyTo::nameandextension;
    method.Script = "return String(item.size);";
    method.Execute(list, false);
    EXPECT_EQ(item.NewName, "3221225472");
}

// The test programs run in Europe/Berlin, and today's offset is not the one of every date.
TEST(ScriptMethod, DatesAreSetByTheRulesOfTheirOwnDay)
{
    TScriptRun run({"a", "b", "c", "d"},
                   "if (index == 0) item.newModifiedDate = new Date(Date.UTC(2020, 6, 2, 3, 4, 5));"
                   "if (index == 1) item.newModifiedDate = '2020-01-02 03:04:05';"
                   "if (index == 2) item.newCreatedDate = '2020-01-02';"
                   "if (index == 3) item.newCreatedDate = '2020-01-02T03:04:05z';");
    const auto text = [](TDateTime date) { return DateTimeToText(date); };
    EXPECT_EQ(text(run.items[0].NewModifiedDate()), "2020-07-02 05:04:05");
    EXPECT_EQ(text(run.items[1].NewModifiedDate()), "2020-01-02 03:04:05");
    EXPECT_EQ(run.items[2].NewCreatedDate(), 0);
    EXPECT_EQ(text(run.items[3].NewCreatedDate()), "2020-01-02 04:04:05");

    TScriptRun bad({"a"}, "item.newModifiedDate = '2020-0x-02 03:04:05';");
    EXPECT_EQ(bad.items[0].ErrorCode, kErrInvalidScript);
    EXPECT_NE(state().ErrorText.find("not a valid date"), std::string::npos);
}

TEST(ScriptMethod, NativesWithTooFewArgumentsGiveUndefined)
{
    TScriptRun run({"a"},
                   "var r = [appLog(0), parseTags(0), exifToolValue(0), _Nmwr_metadata(0),"
                   " _Nmwr_csv(0), RenInfoProperty(0), SetRenInfoProperty(0, 'newname'),"
                   " _Nmwr_readFileText(), _Nmwr_readFilePdf(), _Nmwr_formatDate(5000),"
                   " SetRenInfoProperty(7, 'newname', 'x'), _Nmwr_csv(0, 'x')];"
                   "return r.map(v => v === undefined ? 'u' : JSON.stringify(v)).join('');");
    EXPECT_EQ(run.name(0), "uuuuuuuuuuu\"\"");
    EXPECT_EQ(run.items[0].ErrorCode, kErrOk);
}

TEST(ScriptMethod, FilesAreReadThroughTheGuardedStore)
{
    test::TTempDir dir;
    const std::string file = dir.write("lines.txt", "one\ntwo\nthree");
    TScriptRun run({"a"}, "return JSON.stringify([app.readFileLines('/etc/passwd'),"
                          " app.readFileLines(f), app.readFileText(f, 10, 0),"
                          " app.readFileText(f, 4, 3)]);",
                   "var f = '" + file + "';");
    EXPECT_EQ(run.name(0), R"([[""],["one","two","three"],"one\ntwo\nthree","two"])");
    ASSERT_EQ(logLines().size(), 1u);
    EXPECT_TRUE(logLines()[0].starts_with("readFileText: ")) << logLines()[0];
    EXPECT_TRUE(logLines()[0].ends_with(": /etc/passwd")) << logLines()[0];
}

TEST(ScriptMethod, LogWritesTheRunLogAndTheItemsLog)
{
    TScriptRun run({"a", "b"}, "log({k: 1}, 2); console.log('item ' + index);",
                   "app.log('before');");
    EXPECT_EQ(logLines(), (std::vector<std::string>{"before", "{\n  \"k\": 1\n}, 2", "item 0",
                                                    "{\n  \"k\": 1\n}, 2", "item 1"}));
    EXPECT_EQ(run.items[0].LogText(), "{\n  \"k\": 1\n}, 2\r\nitem 0\r\n");
}

TEST(ScriptMethod, AppHelpersWorkOnTheCurrentItem)
{
    test::registerMethodTestTags();
    TScriptRun run({"a", "b"},
                   "return [first, app.parseTags('<nmwtest index>-x'), app.itemCount,"
                   " app.prevItem == null ? '-' : app.prevItem.name,"
                   " app.formatDate('2021-03-04T05:06:07', 'yyyy'),"
                   " String(app.formatDate(new Date(1970, 0, 1), 'yyyy')),"
                   " app.getItem(1).name, app.metadata('nothing')].join('|');",
                   "var first = app.parseTags('<nmwtest index>');");
    EXPECT_EQ(run.name(0), "1|1-x|2|-|2021|undefined|b|");
    EXPECT_EQ(run.name(1), "1|2-x|2|a|2021|undefined|b|");
}

TEST(ScriptMethod, UnsafeTextNeverBecomesAName)
{
    // The status names the character that is refused, not the list of the usual ones.
    const std::pair<const char*, const char*> cases[] = {
        {"return 'a\\u0000b';", "U+0000"},   {"return 'a\\nb';", "U+000A"},
        {"return 'a\\tb';", "U+0009"},       {"return 'a\\uD800';", "U+D800"},
        {"item.newPath = '/x\\u0001/';", "U+0001"},
    };
    for (const auto& [script, refused] : cases) {
        SCOPED_TRACE(script);
        TScriptRun run({"keep.txt"}, script);
        EXPECT_EQ(run.name(0), "keep.txt");
        EXPECT_EQ(run.items[0].NewPath, "");
        EXPECT_EQ(run.items[0].ErrorCode, kErrInvalidChars);
        EXPECT_EQ(run.items[0].GetStatusText(),
                  std::string(refused) + " is not supported in filenames");
    }
}

// A name longer than the longest path is refused before its text leaves the engine: in UTF-16
// units already, or once it is UTF-8 (2100 "é" are 4200 bytes).
TEST(ScriptMethod, OverlongNamesAreRefused)
{
    for (const char* script : {"return 'x'.repeat(5000);", "return '\\u00e9'.repeat(2100);",
                               "item.newPath = '/' + 'x'.repeat(1 << 20);"}) {
        SCOPED_TRACE(script);
        TScriptRun run({"keep.txt", "also.txt"}, script);
        EXPECT_EQ(run.items.newNames(), (std::vector<std::string>{"keep.txt", "also.txt"}));
        EXPECT_EQ(run.items.codes(), std::vector<int>(2, kErrNameTooLong));
    }
    TScriptRun longest({"keep.txt"}, "return 'x'.repeat(4000);");
    EXPECT_EQ(longest.name(0), std::string(4000, 'x'));
}

// What a run logs is bounded: one call adds at most 1 MiB (a longer line is cut and says so, later
// texts of the call are left out); the line that would pass the run's 64 MiB is left out with a
// note, and later lines are dropped.
TEST(ScriptRun, TheLogIsBounded)
{
    // Copying tens of MiB is slow under the sanitizers; the time limit is not what is tested.
    const TKnob allowance(TBatchMethod_Script_QuickJS::TimeAllowanceMs, std::int64_t{120000});
    TScriptRun run({"a", "b", "c"},
                   "log(big, 'left out'); log('\u00e9' + big); for (var k = 0; k < 70; k++)"
                   " log(line); return 'n' + index;",
                   "var big = 'x'.repeat(40 << 20); var line = 'y'.repeat((1 << 20) - 10);");
    EXPECT_EQ(run.items.codes(), std::vector<int>(3, kErrOk));
    EXPECT_EQ(run.items.newNames(), (std::vector<std::string>{"n0", "n1", "n2"}));
    const std::vector<std::string>& lines = logLines();
    ASSERT_EQ(lines.size(), 65u);
    EXPECT_EQ(lines[0], std::string(1 << 20, 'x') + " [...]");
    // Cut on a whole character.
    EXPECT_EQ(lines[1], "\u00e9" + std::string((1 << 20) - 2, 'x') + " [...]");
    for (std::size_t i = 2; i < 64; ++i)
        EXPECT_EQ(lines[i], std::string((1 << 20) - 10, 'y')) << i;
    EXPECT_EQ(lines[64], "Log limit reached: later lines are left out");
    EXPECT_EQ(run.items[0].LogText().size(),
              (lines[0].size() + 2) * 2 + (lines[2].size() + 2) * 62);
    EXPECT_EQ(run.items[1].LogText(), "");
}

// Symbols name no item property: the engine's own lookups find nothing, as on a plain object,
// and assigning one is ignored like any unknown name.
TEST(ScriptMethod, SymbolsNameNoItemProperty)
{
    TScriptRun run({"a.txt"},
                   "item[Symbol.iterator] = 1;"
                   " return [typeof item[Symbol.toPrimitive], typeof item[Symbol.iterator],"
                   " item.name].join('|');");
    EXPECT_EQ(run.items[0].ErrorCode, kErrOk) << state().ErrorText;
    EXPECT_EQ(run.name(0), "undefined|undefined|a");
    // An item meeting "+" becomes text as a plain object does, through the toString and valueOf
    // every object has (no item property is called so).
    TScriptRun plus({"a.txt"}, "return 'n' + item + '|' + String(item) + '|' + item.Name;");
    EXPECT_EQ(plus.items[0].ErrorCode, kErrOk) << state().ErrorText;
    EXPECT_EQ(plus.name(0), "n[object Object]|[object Object]|a");
}

TEST(ScriptRun, AnEndlessLoopStopsAtTheTimeLimit)
{
    const auto start = std::chrono::steady_clock::now();
    TScriptRun run({"a", "b", "c", "d", "e"}, "while (true) {}");
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    EXPECT_GE(ms, 3050);
    EXPECT_LT(state().LongestPollGapCpuUs / 1000, kLongestStepCpuMs);
    EXPECT_EQ(run.items.codes(), std::vector<int>(5, kErrInvalidScript));
    EXPECT_EQ(run.items[4].ErrorMessage, state().ErrorText);
    ASSERT_EQ(logLines().size(), 1u);
    // The whole running time, up to the end of the run.
    const std::string prefix = "Script timeout: Running time: ";
    ASSERT_TRUE(logLines()[0].starts_with(prefix)) << logLines()[0];
    EXPECT_TRUE(logLines()[0].ends_with("ms"));
    const std::int64_t logged = std::stoll(logLines()[0].substr(prefix.size()));
    EXPECT_GE(logged, 3050);
    EXPECT_LE(logged, ms);
}

// Whatever a script does, the run ends within the limit and a small margin, every item gets
// 124, and the program goes on. The engine asks for the time only every so many of its own
// steps, and a built-in call counts as one step however long it runs: a loop whose body is one
// scan, copy, comparison or match of a large value, a single call that is quadratic in its input,
// a generic loop over an endless array-like or iterator. The sizes are small (the suite runs
// under AddressSanitizer); the loops make every case run far past the limit when the engine is
// not asked in time.
TEST(ScriptRun, HostileScriptsEndAtTheLimit)
{
    const char* const cases[] = {
        // Arrays.
        "var a = new Array(1e5).fill(0); for (;;) a.includes(1);",
        "var a = new Array(1e5).fill(0); for (;;) a.indexOf(1);",
        "var a = new Array(1e5).fill(0); for (;;) a.lastIndexOf(1);",
        "var a = new Array(1e5).fill(0); for (;;) a.reverse();",
        "var a = new Array(1e5).fill(1); for (;;) a.slice();",
        "var a = new Array(1e5).fill(1); for (;;) a.concat(a);",
        "var a = new Array(1e4).fill(1); for (;;) Math.max(...a);",
        "var a = new Array(1e4).fill(1); for (;;) Math.max.apply(null, a);",
        "var a = new Array(1e5).fill('x'); for (;;) a.join('');",
        "var a = new Array(1e5).fill(0); for (;;) a.sort();",
        "var a = new Array(1e5).fill(0); for (;;) a.splice(0, 0, 1);",
        "var a = new Array(1e5).fill([1]); for (;;) a.flat();",
        "return Array(2 ** 32 - 1).indexOf(1);",
        "return Array.prototype.includes.call({length: 2 ** 53 - 1}, 1);",
        "return Array.prototype.fill.call({length: 2 ** 53 - 1}, 0);",
        "return Array.prototype.lastIndexOf.call({length: 2 ** 53 - 1}, 1);",
        "return Array.prototype.join.call({length: 2 ** 32 - 1}, '');",
        // Typed arrays and buffers.
        "var t = new Uint8Array(1e6); for (;;) t.reverse();",
        "var t = new Float64Array(1e6); for (;;) t.indexOf(1);",
        "var t = new Float64Array(1e6); for (;;) t.lastIndexOf(1);",
        "var t = new Int16Array(1e6); for (;;) t.includes(1);",
        "var t = new Uint16Array(1e6); for (;;) t.fill(1);",
        "var u = new Uint8Array(1e6), t = new Uint8Array(1e6); for (;;) u.set(t);",
        "var t = new Uint32Array(1e6); for (;;) t.slice();",
        "var t = new Uint8Array(1e6); for (;;) t.copyWithin(0, 1);",
        "var t = new Uint8Array(1e6); for (;;) new Float64Array(t);",
        "var b = new ArrayBuffer(1e6); for (;;) b.slice(0);",
        "var t = new Float64Array(1 << 20); for (;;) t.sort();",
        "return new Uint8Array(3e7).join(',');",
        // Strings.
        "var a = 'a'.repeat(1e6), b = 'a'.repeat(1e6); for (;;) a < b;",
        "var a = 'a'.repeat(1e6), b = 'a'.repeat(1e6); for (;;) a.localeCompare(b);",
        "var s = 'a'.repeat(1e6); for (;;) s.replace('b', 'c');",
        "var s = 'a'.repeat(1e6); for (;;) s.indexOf('b');",
        "var s = '\\u00e9'.repeat(1e5); for (;;) s.toUpperCase();",
        "var s = ' '.repeat(1e6); for (;;) s.trim();",
        "var s = 'x'.padEnd(1 << 20); for (;;) s.lastIndexOf('y');",
        "var s = 'a'.repeat(1e5); for (;;) s.split('');",
        "var s = 'a'.repeat(1e5); for (;;) encodeURIComponent(s);",
        "var s = '\\u00e9'.repeat(1e5); for (;;) s.normalize('NFD');",
        "return ('a' + '\\u0301\\u0316'.repeat(1e5)).normalize('NFC');",
        "return 'a'.repeat(1e7).indexOf('a'.repeat(1e5) + 'b');",
        "for (;;) 'x'.repeat(1 << 25);",
        "var s = '1'.repeat(1e5); for (;;) parseFloat(s);",
        // Regular expressions.
        "return /(a|aa)+$/.test('a'.repeat(48) + 'b');",
        // Sizes that no build ends within the limit (the matcher is quadratic or worse here).
        "return 'a'.repeat(1e6).split(/(a|aa)+$/);",
        "return /a*$/.exec('a'.repeat(3e5) + 'b');",
        "var s = 'a'.repeat(1e5); for (;;) s.replace(/a/g, 'b');",
        "var s = 'ab'.repeat(1e5); for (;;) s.match(/b/g);",
        "return [...('a'.repeat(3e5) + 'b').matchAll(/a*c/g)];",
        // Collections and generators.
        "var a = new Array(1e5).fill(0).map((v, i) => i); for (;;) new Set(a);",
        "var m = new Map(); for (var i = 0; i < 1e5; i++) m.set(i, i); for (;;) [...m.keys()];",
        "return Array.from((function*() { for (;;) yield 1; })());",
        "return [...(function*() { for (;;) yield 1; })()];",
        "return new Set((function*() { for (var i = 0;; i++) yield i; })());",
        // JSON.
        "var a = new Array(1e5).fill({x: 1}); for (;;) JSON.stringify(a);",
        "var t = JSON.stringify(new Array(1e5).fill(1)); for (;;) JSON.parse(t);",
        "var a = []; for (var i = 0; i < 30000; i++) a = [a]; JSON.stringify(a);",
        // Dates and other natives.
        "var s = ' '.repeat(1e6) + '2020'; for (;;) Date.parse(s);",
        "var ia = new Int32Array(new SharedArrayBuffer(4));"
        " for (;;) try { Atomics.wait(ia, 0, 0, 1e9); } catch (e) {}",
        // Proxies, reflection and getters that call natives.
        "var a = new Array(1e5).fill(0); for (;;) Reflect.ownKeys(a);",
        "var a = new Array(1e5).fill(0); for (;;) Object.keys(a);",
        "return Array.prototype.indexOf.call(new Proxy({length: 2 ** 53 - 1}, {}), 1);",
        "var s = 'a'.repeat(1e6); var o = {get x() { return s.indexOf('b'); }}; for (;;) o.x;",
        "return Array.prototype.indexOf.call({get length() { return 2 ** 53 - 1; }}, 1);",
        // The program's own natives: a huge text argument is refused before it is converted.
        "return app.parseTags('<Name>' + 'x'.repeat(2 ** 21));",
        "var s = 'x'.repeat(2 ** 21); for (;;) try { item.metadata(s); } catch (e) {}",
        "for (;;) log('x'.repeat(1e6));",
        // A caught interruption does not let the script go on.
        "for (;;) { try { for (;;) {} } catch (e) {} }",
    };
    for (const char* script : cases) {
        SCOPED_TRACE(script);
        THostileRun hostile(script);
        // A few fail by themselves (a huge text refused by a native).
        expectEndedByItsPolls(hostile.run.items, kLongestStepCpuMs, true);
        EXPECT_FALSE(state().ErrorText.empty());
    }
}

// Work done after the engine last asked for the time counts too: a name handed over just as
// the limit passes ends the run as a timeout, not as a name that is too long.
TEST(ScriptRun, AResultHandedOverAfterTheLimitIsATimeout)
{
    const TKnob allowance(TBatchMethod_Script_QuickJS::TimeAllowanceMs, std::int64_t{200});
    TScriptRun run({"a"}, "var t = Date.now(); while (Date.now() - t < 209); "
                          "return 'a'.repeat(1 << 26);");
    EXPECT_LT(state().LongestPollGapCpuUs / 1000, kLongestStepCpuMs);
    EXPECT_EQ(run.items[0].ErrorCode, kErrInvalidScript) << state().ErrorText;
    ASSERT_FALSE(logLines().empty());
    EXPECT_TRUE(logLines().back().starts_with("Script timeout: Running time: "));
}

// The progress callback runs while a script runs, also inside a long native call, and ends the
// run when it answers false.
TEST(ScriptRun, ProgressIsCalledWhileTheScriptRunsAndCanCancel)
{
    const TKnob allowance(TBatchMethod_Script_QuickJS::TimeAllowanceMs, std::int64_t{60000});
    int calls = 0;
    std::int64_t lastLimit = 0;
    const TKnob progress(
        TBatchMethod_Script_QuickJS::Progress,
        TBatchMethod_Script_QuickJS::TProgress([&](std::int64_t, std::int64_t limit) {
            lastLimit = limit;
            return ++calls < 5;
        }));
    TScriptRun run({"a", "b"}, "var t = new Float64Array(1e6); for (;;) t.indexOf(1);");
    EXPECT_LT(state().LongestPollGapCpuUs / 1000, kLongestStepCpuMs);
    EXPECT_EQ(calls, 5);
    EXPECT_EQ(lastLimit, 60020);
    EXPECT_EQ(run.items.codes(), std::vector<int>(2, kErrInvalidScript));
    ASSERT_FALSE(logLines().empty());
    EXPECT_TRUE(logLines().back().starts_with("Script cancelled: Running time: "));
}

// An ExifTool read that an item's values start is waited for as an engine step is: the limit and
// Cancel reach it, the window is given its progress calls meanwhile, and the stopped read leaves
// the item unread (asked again next time) instead of keeping "nothing found".
TEST(ScriptRun, AWaitForExifToolEndsAtTheLimitAndOnCancel)
{
    test::TTempDir dir;
    const std::string photo = dir.write("photo.jpg", std::string(64, 'x'));
    // An exiftool that answers nothing for a minute.
    const std::string bin = dir.file("bin");
    std::filesystem::create_directory(bin);
    {
        std::ofstream script(bin + "/exiftool");
        script << "#!/bin/sh\nexec /bin/sleep 60\n";
    }
    std::filesystem::permissions(bin + "/exiftool", std::filesystem::perms::owner_all);

    // What the real exiftool reads is known before the slow one takes its place, as the window
    // learns it at start-up.
    TExifToolUtil().PrepareRead();
    TRenInfoHooks hooks;
    hooks.OnExifToolRead = [](TRenInfo& item) { item.ReadExifToolData(); };
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancel" : "limit");
        TRenInfo item(photo, true);
        item.SetErrorCode(kErrOk);
        item.NewName = "photo.jpg";
        item.Hooks = &hooks;
        TRenInfoList list{&item};
        TBatchMethodScript method;
        method.ApplyTo = TApplyTo::nameandextension;
        method.Script = "return app.exifToolValue('Model');";
        const TKnob allowance(TBatchMethod_Script_QuickJS::TimeAllowanceMs,
                              std::int64_t{cancel ? 60000 : 300});
        int calls = 0;
        const TKnob progress(TBatchMethod_Script_QuickJS::Progress,
                             TBatchMethod_Script_QuickJS::TProgress(
                                 [&](std::int64_t, std::int64_t) { return ++calls < 3 || !cancel; }));
        const std::string savedPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
        setenv("PATH", bin.c_str(), 1);
        method.Execute(list, false);
        setenv("PATH", savedPath.c_str(), 1);
        // The wait asks between its pieces: no long step, however long ExifTool takes.
        EXPECT_LT(state().LongestPollGapCpuUs / 1000, kLongestStepCpuMs);
        EXPECT_EQ(item.ErrorCode, kErrInvalidScript) << state().ErrorText;
        EXPECT_GE(calls, cancel ? 3 : 1);
        EXPECT_FALSE(item.ExifToolRead);
        ASSERT_FALSE(logLines().empty());
        EXPECT_TRUE(logLines().back().starts_with(cancel ? "Script cancelled: Running time: "
                                                         : "Script timeout: Running time: "))
            << logLines().back();
    }
}

TEST(ScriptRun, AFailureKeepsTheNamesWrittenBeforeIt)
{
    TScriptRun run({"a", "b", "c", "d", "e"},
                   "if (index == 2) throw new Error('boom'); return 'n' + index;");
    EXPECT_EQ(run.items.newNames(), (std::vector<std::string>{"n0", "n1", "c", "d", "e"}));
    EXPECT_EQ(run.items.codes(), std::vector<int>(5, kErrInvalidScript));
    EXPECT_EQ(state().ErrorText, "Error: boom");
    EXPECT_EQ(run.items[0].GetStatusText(), "Invalid script: Error: boom");
    EXPECT_NE(state().StackText.find("main"), std::string::npos);
}

TEST(ScriptRun, PreScriptsShareTheGlobalScope)
{
    struct Case
    {
        const char* name;
        bool strict;
        const char* preScript;
        const char* expected;
        int code;
    };
    const Case cases[] = {
        {"undeclared global", false, "x = 5;", "v5", kErrOk},
        {"declared global", true, "var x = 5;", "v5", kErrOk},
        {"undeclared in strict mode", true, "x = 5;", "a", kErrInvalidScript},
        {"syntax error", false, "var = ;", "a", kErrInvalidScript},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Config().scriptStrict = c.strict;
        TScriptRun run({"a"}, "return 'v' + x;", c.preScript);
        EXPECT_EQ(run.name(0), c.expected);
        EXPECT_EQ(run.items[0].ErrorCode, c.code);
    }
    Config().scriptStrict = false;
    EXPECT_TRUE(state().ErrorText.starts_with("SyntaxError")) << state().ErrorText;
}

TEST(ScriptRun, FailuresOfTheProgramEndTheRun)
{
    const std::size_t limit = TBatchMethod_Script_QuickJS::MemoryLimit;
    TBatchMethod_Script_QuickJS::MemoryLimit = std::size_t{32} << 20;
    TScriptRun memory({"a", "b"}, "var a = []; for (;;) a.push(new Array(10000).fill(index));");
    TBatchMethod_Script_QuickJS::MemoryLimit = limit;
    EXPECT_EQ(memory.items.codes(), std::vector<int>(2, kErrInvalidScript));
    EXPECT_NE(state().ErrorText.find("out of memory"), std::string::npos) << state().ErrorText;

    TScriptRun tags({"a", "b"}, "return app.parseTags('<Name');");
    EXPECT_EQ(tags.items.codes(), std::vector<int>(2, kErrInvalidScript));
    EXPECT_EQ(state().ErrorText, "InternalError: Invalid tags");

    // The next run starts clean.
    TScriptRun clean({"a"}, "log('fresh'); return 'ok';");
    EXPECT_EQ(clean.name(0), "ok");
    EXPECT_EQ(state().ErrorText, "");
    EXPECT_EQ(state().StackText, "");
    EXPECT_EQ(logLines(), std::vector<std::string>{"fresh"});
}

// Reaching the engine's memory bound ends the run with "out of memory" on every item, on any
// path: while an object's property table, an array, a string or a map grows, while a shape or
// an atom is made, and when the script catches the error or keeps allocating in a finally block.
// No collection walks a structure that was half changed when its allocation failed, and the
// error is never lost (which left "null" as the run's error).
TEST(ScriptRun, TheMemoryBoundEndsTheRunOnEveryPath)
{
    const char* const cases[] = {
        "if (index == 0) { var o = {}; for (var i = 0; ; i++) o[i] = i; }",
        "Array.prototype.fill.call({length: 2 ** 53 - 1}, 0);",
        "var a = []; for (;;) a.push({x: 1, y: [1]});",
        "var o = {}; for (var i = 0; ; i++) o['k' + i] = i;",
        "var a = []; for (var i = 0; ; i++) a[i] = i;",
        "var a = []; for (var i = 0; ; i++) a.push(Symbol(), function() {});",
        "var o = []; for (var i = 0; ; i++) { var p = {}; p['q' + i] = i; o.push(p); }",
        "var m = new Map(); for (var i = 0; ; i++) m.set(i, [i]);",
        "var s = 'ab'; for (;;) s += s;",
        "'ab'.repeat(2 ** 26);",
        "var a = []; for (;;) a.push('x'.repeat(1000) + a.length);",
        "JSON.stringify(new Array(2 ** 22).fill('x'));",
        "var a = []; for (;;) a.push(new RegExp('a' + a.length + '(b|c)*'));",
        "new ArrayBuffer(2 ** 30);",
        // Caught, or with a finally block that allocates again: the run still ends.
        "for (;;) { try { var a = []; for (;;) a.push([1]); } catch (e) {} }",
        "try { var a = []; for (;;) a.push([1]); } finally { var b = []; for (;;) b.push({}); }",
        "try { new ArrayBuffer(2 ** 30); } catch (e) { return 'caught'; }",
    };
    const TKnob limit(TBatchMethod_Script_QuickJS::MemoryLimit, std::size_t{16} << 20);
    for (const char* script : cases) {
        SCOPED_TRACE(script);
        TScriptRun run({"a", "b", "c"}, script);
        EXPECT_EQ(run.items.codes(), std::vector<int>(3, kErrInvalidScript));
        EXPECT_EQ(state().ErrorText, "InternalError: out of memory");
        EXPECT_EQ(run.items[2].ErrorMessage, state().ErrorText);
    }
}

// An allocation may fail anywhere in a step of the engine: a script that does a bit of
// everything is run at memory limits a little apart, so that its allocations fail at one place
// after another. Each run either ends as it should or ends with "out of memory"; none crashes
// (the sanitizers watch) or gives another error.
TEST(ScriptRun, AnAllocationMayFailAnywhere)
{
    const std::string script = R"js(
        var o = {}, a = [], m = new Map(), s = new Set(), t = '';
        for (var i = 0; i < 1000; i++) {
            o[i] = i; o['k' + i] = [i]; a.push({x: i, y: 'v' + i});
            m.set('m' + i, i); s.add(i * 2); t += String.fromCharCode(65 + i % 26);
        }
        var r = /(\w+)-(\d+)/g, found = ('ab-12 cd-34 '.repeat(500)).match(r).length;
        var j = JSON.parse(JSON.stringify({o: o, a: a.slice(0, 500)}));
        var u = new Float64Array(20000); u.fill(1.5); u.sort();
        var f = new Function('x', 'return x + ' + JSON.stringify(t.slice(0, 100)));
        a.sort(function(p, q) { return q.x - p.x; });
        Object.freeze(Object.assign({}, o));
        var sym = Symbol('s'); o[sym] = Object.keys(o).length;
        class C extends Array {}; new C(100).fill(0).map(function(v, k) { return k; });
        return f(found) + Object.getOwnPropertyNames(j.o).length + t.toLowerCase().length;)js";
    TScriptRun full({"a"}, script);
    ASSERT_EQ(state().ErrorText, "");
    const std::string expected = full.name(0);
    for (std::size_t limit = std::size_t{256} << 10; limit < std::size_t{2} << 20;
         limit += std::size_t{8} << 10) {
        SCOPED_TRACE(limit);
        const TKnob knob(TBatchMethod_Script_QuickJS::MemoryLimit, limit);
        TScriptRun run({"a"}, script);
        if (state().ErrorText.empty())
            EXPECT_EQ(run.name(0), expected);
        else
            EXPECT_EQ(state().ErrorText, "InternalError: out of memory");
    }
}

// A thrown value becomes the run's error text without running any script code: no toString,
// no getter, no proxy trap, whatever the value is. So a run whose thrown value would loop when
// turned into text still ends at once, with 124 on every item; a text thrown by the script is
// cut to a few KiB.
TEST(ScriptRun, ThrownValuesBecomeTextWithoutRunningScriptCode)
{
    struct Case
    {
        const char* script;
        // The error text, or "" when any text will do.
        const char* error;
    };
    const Case cases[] = {
        {"throw {toString: function() { for (;;); }};", "[object Object]"},
        {"throw {toString: function() { var t = Date.now(); while (Date.now() - t < 20000); "
         "return 'late'; }};",
         "[object Object]"},
        {"throw {valueOf() { for (;;); }, [Symbol.toPrimitive]() { for (;;); }};",
         "[object Object]"},
        {"throw new Proxy({}, {get() { for (;;); }, getPrototypeOf() { for (;;); },"
         " getOwnPropertyDescriptor() { for (;;); }});",
         "[object Object]"},
        {"throw new Proxy(new Error('x'), {get() { for (;;); }});", "[object Object]"},
        {"throw new Proxy(function() {}, {get() { for (;;); }});", "[object Function]"},
        {"var e = new Error('x'); Object.defineProperty(e, 'stack', {get() { for (;;); }});"
         " throw e;",
         "Error: x"},
        {"var e = new Error('x'); Object.defineProperty(e, 'message', {get() { for (;;); }});"
         " throw e;",
         "Error"},
        {"var e = new RangeError('x'); Object.defineProperty(RangeError.prototype, 'name',"
         " {get() { for (;;); }}); throw e;",
         "Error: x"},
        {"var e = new Error('x'); Object.setPrototypeOf(e, new Proxy(Error.prototype,"
         " {get() { for (;;); }, getOwnPropertyDescriptor() { for (;;); }})); throw e;",
         "Error: x"},
        {"var e = new TypeError('t'); e.name = {toString() { for (;;); }}; throw e;", "Error: t"},
        {"var e = new TypeError('t'); e.message = {toString() { for (;;); }}; throw e;",
         "TypeError"},
        {"var o = {}; for (var i = 0; i < 1e4; i++) o = Object.create(o);"
         " var e = new Error('deep'); Object.setPrototypeOf(e, o); throw e;",
         "Error: deep"},
        {"class E extends Error { constructor(m) { super(m); this.name = 'E'; } } throw new "
         "E('m');",
         "E: m"},
        {"throw new SyntaxError('');", "SyntaxError"},
        {"throw Symbol('x');", "Script error"},
        {"throw 42;", "42"},
        {"throw undefined;", "undefined"},
        // The interruption cannot be caught, and a finally block does not run after it.
        {"try { for (;;); } finally { throw {toString() { for (;;); }}; }", ""},
        {"for (;;) { try { for (;;); } catch (e) { throw {toString() { for (;;); }}; } }", ""},
    };
    const TKnob allowance(TBatchMethod_Script_QuickJS::TimeAllowanceMs, std::int64_t{200});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        TScriptRun run({"a", "b"}, c.script);
        // Reading what was thrown runs nothing: the run's last step is short.
        EXPECT_LT(state().LongestPollGapCpuUs / 1000, kLongestStepCpuMs);
        EXPECT_EQ(run.items.codes(), std::vector<int>(2, kErrInvalidScript));
        if (*c.error != '\0') {
            EXPECT_EQ(state().ErrorText, c.error);
        }
        EXPECT_EQ(run.items[1].ErrorMessage, state().ErrorText);
    }

    // A huge thrown text is cut, and the same text serves every item.
    TScriptRun text({"a", "b"}, "throw '\u00e9'.repeat(2 ** 20);");
    EXPECT_LE(state().ErrorText.size(), 4096u + 3u);
    EXPECT_GE(state().ErrorText.size(), 4000u);
    EXPECT_TRUE(state().ErrorText.starts_with("\u00e9\u00e9"));
    EXPECT_TRUE(state().ErrorText.ends_with("\u00e9..."));
    EXPECT_EQ(&text.items[0].ErrorMessage.str(), &text.items[1].ErrorMessage.str());
    TScriptRun stack({"a"}, "function f(n) { if (n == 0) throw new Error('" +
                                std::string(100, 'm') + "'); f(n - 1); } f(5000);");
    EXPECT_TRUE(state().ErrorText == "InternalError: stack overflow" ||
                state().ErrorText.starts_with("Error: mmm"))
        << state().ErrorText;
    EXPECT_LE(state().StackText.size(), 16384u + 3u);
}

// The error of a failed run is kept once, whatever the number of items: a thrown text of 64 Mi
// characters on 1, 10 and 40 items costs no more memory after the run than a short one.
TEST(ScriptRun, TheErrorOfARunIsKeptOnceForAllItems)
{
    // Time enough to build the text under the sanitizers.
    const TKnob allowance(TBatchMethod_Script_QuickJS::TimeAllowanceMs, std::int64_t{5000});
    for (const std::size_t count : {1u, 10u, 40u}) {
        SCOPED_TRACE(count);
        std::vector<std::unique_ptr<TRenInfo>> owned;
        TRenInfoList items;
        for (std::size_t i = 0; i < count; ++i) {
            owned.push_back(std::make_unique<TRenInfo>("/items/" + std::to_string(i), true));
            owned.back()->SetErrorCode(kErrOk);
            items.push_back(owned.back().get());
        }
        const auto run = [&](const char* script) {
            TBatchMethodScript method;
            method.Script = script;
            method.Execute(items, false);
        };
        // A first run, so that what the run state keeps between runs exists already.
        run("throw 'x';");
        TScriptRun small({"a"}, "return 'a';");
        const std::int64_t before = heapInUse();
        run("throw 'x'.repeat(2 ** 26);");
        EXPECT_LT(state().LongestPollGapCpuUs / 1000, kLongestStepCpuMs);
        for (const TRenInfo* item : items)
            EXPECT_EQ(item->ErrorCode, kErrInvalidScript);
        TScriptRun again({"a"}, "return 'a';");
        TBatchMethod_Script_QuickJS::WaitForReleasedHeaps();
        const std::int64_t grown = heapInUse() - before;
        EXPECT_LT(grown, std::int64_t{4} << 20) << grown;
        EXPECT_EQ(items.back()->ErrorMessage.size(), 4096u + 3u);
    }
}

// The engine's own long steps (compiling a regular expression or a function, building a string
// of small pieces, checking a proxy's keys, enumerating or freezing a wide object, walking a long
// prototype chain) answer the time limit as its other steps do. Each case repeats one step that
// takes seconds or far longer in any build when it does not answer (so every case is hostile
// whatever the build, and one unanswered step overruns the margin).
TEST(ScriptRun, LongStepsOfTheEngineEndAtTheLimit)
{
    const char* const cases[] = {
        // Compiling regular expressions: many alternatives, a long look-behind, many ranges in a
        // class, named references looked up through the whole pattern, nested quantifiers.
        "var p = []; for (var i = 0; i < 2e5; i++) p.push('w' + i); p = p.join('|');"
        " for (;;) new RegExp(p);",
        "var p = '(?<=' + 'ab'.repeat(5e5) + ')'; for (;;) new RegExp(p);",
        "var s = ''; for (var i = 0; i < 6e4; i++) s += String.fromCharCode(256 + 2 * i);"
        " s = '[' + s + ']'; for (;;) new RegExp(s);",
        "var p = '\\\\k<a>'.repeat(2e5) + '(?<a>x)'; for (;;) new RegExp(p);",
        "var p = '(?:'.repeat(24) + 'a' + '){2,}'.repeat(24); for (;;) new RegExp(p);",
        "var p = '/' + 'a|'.repeat(2e5) + 'a/'; for (;;) eval(p);",
        // Parsing and compiling huge sources.
        "var p = 'x=1;'.repeat(2 ** 22); for (;;) new Function(p);",
        "var p = 'x=1;'.repeat(2 ** 22); for (;;) eval(p);",
        "var p = []; for (var i = 0; i < 6e4; i++) p.push('a' + i);"
        " p = 'var ' + p.join(',') + ';'; for (;;) new Function(p);",
        "var p = '[' + '1,'.repeat(2 ** 24) + '1]'; for (;;) JSON.parse(p);",
        // Strings built of small pieces.
        "for (;;) ''.padEnd(2 ** 29, 'ab');",
        "for (;;) ''.padStart(2 ** 29, 'abc');",
        "for (;;) 'ab'.repeat(2 ** 28);",
        "var s = 'x'.repeat(2 ** 24); for (;;) s.replace(/x/g, '$&$&');",
        "var s = 'x'.repeat(2 ** 24); for (;;) s.replaceAll('x', 'yz');",
        "var a = new Array(2 ** 24).fill('ab'); for (;;) a.join('');",
        // Escaping and encoding: a loop over the whole text that would go on after its text
        // failed.
        "var s = '\\u00e9'.repeat(2 ** 26); for (;;) escape(s);",
        "var s = '\\u00e9'.repeat(2 ** 26); for (;;) encodeURIComponent(s);",
        // A comparator over a huge array.
        "var a = []; for (var i = 0; i < 3e6; i++) a.push(i % 977);"
        " for (;;) a.sort((x, y) => x - y);",
    };
    for (const char* script : cases) {
        SCOPED_TRACE(script);
        THostileRun hostile(script);
        expectEndedByItsPolls(hostile.run.items, kLongestStepCpuMs);
    }
    // Steps over what the script made first: the limit lets the sanitizer build make it. The
    // proxy's checks were quadratic; the other steps are cut half way, which checks their
    // unwinding (the limit bench runs them at full size).
    const char* const madeCases[] = {
        // A proxy's trap result checked for duplicates, and against a frozen target whose keys
        // it returns in reverse order.
        "var k = []; for (var i = 0; i < 1e5; i++) k.push('k' + i);"
        " var p = new Proxy({}, {ownKeys: function() { return k; }}); for (;;) Reflect.ownKeys(p);",
        "var t = Object.freeze(Object.assign({}, new Array(1e5).fill(0)));"
        " var k = Reflect.ownKeys(t).reverse();"
        " var p = new Proxy(t, {ownKeys: function() { return k; }}); for (;;) Reflect.ownKeys(p);",
        // Enumerating, copying, freezing and defining the properties of a wide object; index keys
        // made in reverse order are sorted each time.
        "var o = Object.assign({}, new Array(2e5).fill(0)); for (;;) { Object.keys(o);"
        " for (var k in o) break; Object.assign({}, o); ({...o}); JSON.stringify(o);"
        " Object.isFrozen(Object.freeze(o)); }",
        "var d = Object.assign({}, new Array(1e5).fill({value: 1}));"
        " for (;;) Object.defineProperties({}, d);",
        "var o = {}; for (var i = 1e5; i-- > 0;) o[i] = i; for (;;) Object.getOwnPropertyNames(o);",
        "for (;;) Object.freeze(new Array(1e6).fill(0));",
        "var a = new Array(1e6).fill(1); for (;;) { a.shift(); a.unshift(1); }",
        "var a = new Array(1e5).fill(0).map((v, i) => [i, i]); for (;;) new Map(a).clear();",
        "var t = JSON.stringify(new Array(3e5).fill({})); for (;;) JSON.parse(t);",
        // Typed arrays filled from values of another type.
        "var t = new Uint8Array(1e6), u = new Float64Array(1e6), a = new Array(1e6).fill(1);"
        " for (;;) { u.set(t); new Float64Array(t); new Uint8Array(a); }",
        // Sorting a typed array, without and with a comparator: the sort went on through a
        // partition of hundreds of millions of elements after the stop.
        "var t = new Uint8Array(2 ** 29); for (var i = 0; i < t.length; i += 4099) t[i] = i;"
        " for (;;) t.sort();",
        "var t = new Uint8Array(2 ** 27); for (;;) t.sort((a, b) => b - a);",
        // The duplicate check of a strict parameter list of 65,535 names, once it is parsed.
        "var p = []; for (var i = 0; i < 65535; i++) p.push('a' + i); p = p.join(',');"
        " for (;;) new Function(p, '\"use strict\"');",
        "var p = []; for (var i = 0; i < 65535; i++) p.push('a' + i);"
        " for (;;) eval('(' + p.join(',') + ') => 0');",
        // Back-references as long as half the subject, with and without case folding.
        "var s = 'Ab'.repeat(2 ** 18); for (;;) /(.{0,262144})\\1x/i.test(s);",
        "var s = 'ab'.repeat(2 ** 18); for (;;) /(.{0,262144})\\1x/.test(s);",
        // Long prototype chains, walked by every lookup that misses.
        "var o = {}; for (var i = 0; i < 1e5; i++) o = Object.create(o);"
        " for (;;) { o.y; 'y' in o; Object.create(o).y = 1; o instanceof Array;"
        " Object.setPrototypeOf({}, o); }",
        // A closure capturing many variables of its frame.
        "var n = []; for (var i = 0; i < 3e4; i++) n.push('a' + i);"
        " new Function('var ' + n.join(',') + '; for (;;) (function() { return ' + n.join('+') +"
        " '; });')();",
    };
    for (const char* script : madeCases) {
        SCOPED_TRACE(script);
        THostileRun hostile(script, 1000);
        expectEndedByItsPolls(hostile.run.items, kLongestStepCpuMs);
    }
}

// The interruption is raised once: building its error (its backtrace) polls nothing and copies
// at most a short piece of each function name, so a stack of functions with huge names ends as
// quickly as any other, with one timeout line and a short stack. Hashing and comparing keys and
// strings of 2^26 to 2^28 units answer the limit too (the limit bench has them at the engine's
// memory bound, where one unanswered step takes seconds).
TEST(ScriptRun, TheStopHappensOnceAndKeyStepsAnswer)
{
    const char* const cases[] = {
        // A thrown error's backtrace names a function with a huge name.
        "var f = function() { throw new Error('x'); };"
        " Object.defineProperty(f, 'name', {value: 'n'.repeat(2 ** 24)});"
        " for (;;) { try { f(); } catch (e) {} }",
        "var f = function() { throw new Error('x'); };"
        " Object.defineProperty(f, 'name', {value: 'n'.repeat(2 ** 26)});"
        " for (;;) { try { f(); } catch (e) {} }",
        // Deep, yet within the engine's stack limit also where a sanitizer makes each frame
        // about 5 KB: beyond it the run would end by a stack overflow before its loop starts.
        "var f = function g(n) { return n > 0 ? g(n - 1) : eval('for (;;) {}'); };"
        " Object.defineProperty(f, 'name', {value: '\\u0100'.repeat(2 ** 24)}); f(120);",
        // Map and Set keys.
        "var k = 'x'.repeat(2 ** 28); var m = new Map(); for (;;) m.has(k);",
        "var k = 'x'.repeat(2 ** 27); for (;;) new Set(Array(16).fill(k));",
        "var k = 'x'.repeat(2 ** 27); var m = new Map([[k, 1]]);"
        " for (;;) Array(16).fill(k).map(m.get, m);",
        // Comparisons of huge strings that differ only at their end.
        "var a = '\\u0100'.repeat(2 ** 26), b = a.slice(1) + 'y';"
        " for (;;) Array(32).fill(a).includes(b);",
        "var a = 'x'.repeat(2 ** 26) + '\\u0100', b = 'x'.repeat(2 ** 26) + '\\u0101';"
        " for (;;) Array(16).fill(a).concat([b]).sort();",
    };
    for (const char* script : cases) {
        SCOPED_TRACE(script);
        THostileRun hostile(script);
        expectEndedByItsPolls(hostile.run.items, kLongestStepCpuMs);
        // One interruption, one line, whatever was on the stack.
        EXPECT_EQ(std::count_if(logLines().begin(), logLines().end(),
                                [](const std::string& line) {
                                    return line.starts_with("Script timeout");
                                }),
                  1);
        EXPECT_LT(state().StackText.size(), 16384u + 3u);
    }
}

// A search whose every step compares two long strings that differ only at their end (in the
// fast-array loop, the generic one, a Map's bucket, a sort, a switch) answers the limit and
// Cancel within a chunk of its work, and ends at once once stopped, whatever the array holds:
// strings of 2^24 units, and strings just short of a compared chunk, so that no single
// comparison asks. Each loop ran seconds past its stop.
TEST(ScriptRun, SearchesOfLongStringsEndAtTheLimitAndOnCancel)
{
    const char* const cases[] = {
        "var p = 'x'.repeat(2 ** 24), a = new Array(3e5).fill(p + 'a'), n = p + 'b';"
        " for (;;) a.indexOf(n);",
        "var p = 'x'.repeat(2 ** 24), a = new Array(3e5).fill(p + 'a'), n = p + 'b';"
        " for (;;) a.includes(n);",
        "var p = 'x'.repeat(2 ** 20 - 2), a = new Array(3e5).fill(p + 'a'), n = p + 'b';"
        " for (;;) a.indexOf(n);",
        "var p = '\\u0100'.repeat(2 ** 20 - 2), a = new Array(3e5).fill(p + 'a'), n = p + 'b';"
        " for (;;) a.includes(n);",
        "var p = 'x'.repeat(2 ** 20 - 2), a = new Array(3e5).fill(p + 'a');"
        " for (;;) Array.prototype.indexOf.call({length: a.length, __proto__: a}, p + 'b');",
        "var p = 'x'.repeat(2 ** 20 - 2), a = new Array(3e5).fill(p + 'a'), n = p + 'b';"
        " for (;;) a.lastIndexOf(n);",
        // Two keys of one length and one hash in a Map's bucket.
        "var p = '\\u0100'.repeat(2 ** 24), m = new Map([[p + 'a\\u0200', 1]]),"
        " k = p + 'b\\u00f9'; for (;;) m.has(k);",
        "var p = 'x'.repeat(2 ** 20 - 2), a = p + 'a', n = p + 'b';"
        " for (;;) switch (n) { case a: break; }",
        "var p = 'x'.repeat(2 ** 20 - 2), a = new Array(200).fill(0).map((v, i) => p + i % 7);"
        " for (;;) a.slice().sort();",
        // The first character of a string pattern looked for through a long text.
        "var s = '\\u0100'.repeat(2 ** 28); for (;;) s.split('\\u0101');",
    };
    for (const char* script : cases) {
        SCOPED_TRACE(script);
        {
            THostileRun hostile(script);
            expectEndedByItsPolls(hostile.run.items, kLongestStepCpuMs);
        }
        // Cancel, as the window answers it, long before the limit.
        int calls = 0;
        const TKnob progress(TBatchMethod_Script_QuickJS::Progress,
                             TBatchMethod_Script_QuickJS::TProgress(
                                 [&](std::int64_t, std::int64_t) { return ++calls < 3; }));
        THostileRun cancelled(script, 60000);
        expectEndedByItsPolls(cancelled.run.items, kLongestStepCpuMs);
        EXPECT_TRUE(logLines().back().starts_with("Script cancelled")) << logLines().back();
    }
}

// The heap of a run is released on a thread of its own: the next run neither waits for it nor
// for the release of any heap before it, while what waits for release stays bounded (a run that
// ends with a large heap while one at the limit still waits hands its own over only once that one
// is released). The release is held here until the test lets it go.
TEST(ScriptRun, TheNextRunWaitsForNoReleaseOfAnEarlierHeap)
{
    struct TGate
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
        int held = 0;
        std::chrono::steady_clock::time_point openedAt;
    } gate;
    // Nothing of the tests before is still being released.
    TBatchMethod_Script_QuickJS::WaitForReleasedHeaps();
    const TKnob hook(TBatchMethod_Script_QuickJS::HeapReleaseHook, std::function<void()>([&gate] {
                         std::unique_lock lock(gate.mutex);
                         ++gate.held;
                         gate.changed.notify_all();
                         gate.changed.wait_for(lock, std::chrono::seconds(20),
                                               [&gate] { return gate.open; });
                     }));
    const TKnob limit(TBatchMethod_Script_QuickJS::MemoryLimit, std::size_t{16} << 20);
    const char* const filling = "var a = []; for (;;) a.push({x: 1, y: [1]});";
    TScriptRun first({"a"}, filling);
    EXPECT_EQ(state().ErrorText, "InternalError: out of memory");
    {
        std::unique_lock lock(gate.mutex);
        ASSERT_TRUE(gate.changed.wait_for(lock, std::chrono::seconds(20),
                                          [&gate] { return gate.held == 1; }));
    }
    // While the first heap's release is held: runs go on as if there were none.
    for (int i = 0; i < 3; ++i) {
        TScriptRun next({"a", "b"}, "return item.newBasename + index;");
        EXPECT_EQ(next.name(1), "b1");
    }
    {
        const std::lock_guard lock(gate.mutex);
        EXPECT_FALSE(gate.open);
        EXPECT_EQ(gate.held, 1);
    }
    // Another heap at the limit waits at its end until the first is released.
    std::thread opener([&gate] {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const std::lock_guard lock(gate.mutex);
        gate.open = true;
        gate.openedAt = std::chrono::steady_clock::now();
        gate.changed.notify_all();
    });
    TScriptRun second({"a"}, filling);
    const auto secondEnded = std::chrono::steady_clock::now();
    opener.join();
    EXPECT_EQ(state().ErrorText, "InternalError: out of memory");
    EXPECT_GE(secondEnded, gate.openedAt);
    TBatchMethod_Script_QuickJS::WaitForReleasedHeaps();
    const std::lock_guard lock(gate.mutex);
    EXPECT_EQ(gate.held, 5);
}

// After a run that filled the engine's heap with small values, the program's resident memory is
// back near where it was once the heap is released: it is given back to the system whole.
TEST(ScriptRun, MemoryGoesBackToTheSystemAfterARun)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "resident memory under AddressSanitizer is the sanitizer's allocator's";
#else
    const TKnob allowance(TBatchMethod_Script_QuickJS::TimeAllowanceMs, std::int64_t{1500});
    const std::uint64_t before = TPlatformUtils::ResidentMemoryBytes();
    std::uint64_t peak = before;
    const TKnob progress(TBatchMethod_Script_QuickJS::Progress,
                         TBatchMethod_Script_QuickJS::TProgress([&](std::int64_t, std::int64_t) {
                             peak = std::max(peak, TPlatformUtils::ResidentMemoryBytes());
                             return true;
                         }));
    TScriptRun run({"a", "b"}, "var a = []; for (;;) a.push({x: 1, y: [1]});");
    EXPECT_EQ(run.items.codes(), std::vector<int>(2, kErrInvalidScript));
    TScriptRun small({"a"}, "return 'a';");
    TBatchMethod_Script_QuickJS::WaitForReleasedHeaps();
    const std::uint64_t after = TPlatformUtils::ResidentMemoryBytes();
    // The run took hundreds of MiB; what stays is the allocator's working set.
    EXPECT_GT(peak, before + (std::uint64_t{100} << 20));
    EXPECT_LT(after, before + (std::uint64_t{48} << 20)) << (after - before);
#endif
}

TEST(ScriptMethod, PersistsInBothForms)
{
    TBatchMethodScript method;
    method.Script = "var a = 1;\r\nreturn a;";
    method.PreScript = "log('x')\n";
    method.ApplyTo = TApplyTo::extension;

    auto json = std::make_unique<TBatchMethodScript>();
    json->LoadFromJson(method.SaveToJson());
    TKeyValueSettings values;
    method.SaveToStrings(values);
    EXPECT_EQ(values["script"].find('\n'), std::string::npos);
    auto legacy = std::make_unique<TBatchMethodScript>();
    legacy->LoadFromStrings(values);
    for (const TBatchMethodScript* loaded : {json.get(), legacy.get()}) {
        EXPECT_EQ(loaded->Script, method.Script);
        EXPECT_EQ(loaded->PreScript, method.PreScript);
        EXPECT_EQ(loaded->ApplyTo, TApplyTo::extension);
    }

    TBatchMethodScript empty;
    empty.LoadFromJson({{"methodname", "script"}, {"script", ""}});
    EXPECT_EQ(empty.Script, "return item.newBasename;");
    EXPECT_NE(dynamic_cast<TBatchMethodScript*>(CreateMethod("TRenMethod_Script").get()), nullptr);
}

TEST(ScriptCompletion, ListsMembersForTheWordBeforeTheDot)
{
    std::vector<std::string> list{"stale"};
    TBatchMethod_Script_QuickJS::GetCompletionList("", list);
    EXPECT_EQ(list, (std::vector<std::string>{"app: object", "item: object"}));
    std::vector<std::string> app;
    TBatchMethod_Script_QuickJS::GetCompletionList("app", app);
    EXPECT_EQ(app.size(), 13u);
    for (const char* word : {"document", "window"}) {
        TBatchMethod_Script_QuickJS::GetCompletionList(word, list);
        EXPECT_EQ(list, app);
    }
    for (const char* word : {"App", "items", "x"}) {
        TBatchMethod_Script_QuickJS::GetCompletionList(word, list);
        EXPECT_TRUE(list.empty()) << word;
    }

    MetaKeyRegistry().registerKey("scripttestwidth", "ScriptTestWidth", {TMetaFileType::mftImage});
    MetaKeyRegistry().registerKey("script test key", "Script Test Key", {TMetaFileType::mftImage});
    TBatchMethod_Script_QuickJS::GetCompletionList("item", list);
    EXPECT_EQ(list.front(), "createdDate: string");
    EXPECT_EQ(list[21], "csv(columnIndex): string");
    EXPECT_EQ(list[22], "metadata(fieldName): string");
    EXPECT_NE(std::find(list.begin(), list.end(), "ScriptTestWidth: string"), list.end());
    EXPECT_NE(std::find(list.begin(), list.end(), "metadata('Script Test Key'): string"),
              list.end());
}

TEST(ScriptCompletion, IsJsIdentifier)
{
    for (const char* yes : {"", "a", "ImageWidth", "x_1"})
        EXPECT_TRUE(TBatchMethod_Script_QuickJS::IsJsIdentifier(yes)) << yes;
    for (const char* no : {"1a", "_a", "a b", "a-b", "\xc3\xa9"})
        EXPECT_FALSE(TBatchMethod_Script_QuickJS::IsJsIdentifier(no)) << no;
}

} // namespace
} // namespace nmw
