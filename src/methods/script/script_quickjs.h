#pragma once

// One evaluation of the Script method over a list of items, in a fresh QuickJS runtime, and the
// run state that outlives it for the script console and the method's editor frame.
//
// A run evaluates four texts as global code of one context: a fixed prelude (the log function,
// the item proxies, the app object), the user's pre-batch script, the user's per-item function and
// a fixed loop over all items. The scripts reach items and the rest of the program only through
// the native functions registered here; the engine's std and os modules are never linked, so
// files are read only through the file-content store, with its guards.
//
// GUI thread only: the run state is process-wide and only one run is active at a time. A run
// keeps to its time limit whatever the script calls: a watchdog thread asks the patched engine to
// call the interrupt handler at the limit (and every progress interval), and the engine then
// calls it at its next step, from inside long built-in calls too (their loops, bulk copies and
// regular-expression matches check for the request). The handler itself always runs on the
// calling thread. A run's engine is never freed value by value: once the run ends (or is
// interrupted) it is abandoned, and its whole heap is released on a thread of its own, which
// neither the window nor the next run waits for.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "methods/batch_method.h"

namespace nmw {

class TRenInfo;

// What the last run left behind, until the next run starts.
struct TScriptRunState
{
    // The error of the current or last run; empty when it had none.
    std::string ErrorText;
    // The "stack" property of the last engine exception.
    std::string StackText;
    class TBatchMethod_Script_QuickJS* CurrentRun = nullptr;
    // Every line the current or last run logged; absent until the first run.
    std::optional<std::vector<std::string>> LogLines;
    // Bytes the current run has logged.
    std::size_t LogBytes = 0;
    std::chrono::steady_clock::time_point StartTick;
    std::int64_t TimeLimitMs = 0;
    // Set once the run was ended (its time limit passed, or cancelled): the engine stays
    // interrupted until it is released.
    bool Stopped = false;
    // When the progress callback last ran.
    std::chrono::steady_clock::time_point LastProgressTick;
    // The longest time the current or last run went without asking whether it may go on (the
    // engine's polls and the natives' long work ask), from its first evaluation to its end (the
    // unwinding after a stop and reading what was thrown included), in wall time
    // and in the running thread's CPU time (which a loaded machine does not stretch). A step
    // of the engine that never asks shows here, however the run ended.
    std::int64_t LongestPollGapUs = 0;
    std::int64_t LongestPollGapCpuUs = 0;
    // Where and when the run last asked.
    std::chrono::steady_clock::time_point LastPollTick;
    std::int64_t LastPollCpuUs = 0;
    // The log line that says why the run was ended, and its index in LogLines; the line is
    // written again with the whole running time once the run has ended.
    std::string StopReason;
    std::size_t StopLineIndex = 0;
};

TScriptRunState& ScriptRunState();

class TBatchMethod_Script_QuickJS
{
public:
    // The list handed to the method; not owned.
    TRenInfoList* Items = nullptr;
    std::string PreScript;
    std::string Script;
    TApplyTo ApplyTo = TApplyTo::name;

    // The engine's heap per run, counted as it costs in memory (every block with its overhead):
    // a script that allocates without end fails with "out of memory" (every item then gets 124)
    // instead of taking the program's memory. The engine stops at the first allocation that
    // fails, wherever it was: the script cannot catch that error and go on. The item proxies of a
    // million items take about 0.9 GiB of it, and leave the script room.
    static constexpr std::size_t kDefaultMemoryLimit = std::size_t{3} << 29;
    // The engine's own recursion guard, measured on the calling thread's stack (8 MiB on Linux's
    // main thread); deep enough for recursive scripts, far from the end of the stack.
    static constexpr std::size_t kStackLimit = std::size_t{1} << 20;
    // Tests lower it to reach the limit quickly.
    static inline std::size_t MemoryLimit = kDefaultMemoryLimit;
    // The time a run may take besides 10 ms per item; tests lower it to reach the limit quickly.
    static constexpr std::int64_t kDefaultTimeAllowanceMs = 3000;
    static inline std::int64_t TimeAllowanceMs = kDefaultTimeAllowanceMs;
    // How often a run calls Progress, and how often the engine is asked to call its interrupt
    // handler at all.
    static constexpr std::chrono::milliseconds kProgressInterval{100};
    // Tests shorten it, so that a step of the engine that never asks stands out among the gaps
    // between the engine's answers.
    static inline std::chrono::milliseconds ProgressInterval = kProgressInterval;
    // Called on the running thread, from inside the engine, about every kProgressInterval while
    // a run lasts, with the time it ran and its limit: the window keeps answering here. It must
    // not start another run or change the items. False ends the run as cancelled.
    using TProgress = std::function<bool(std::int64_t elapsedMs, std::int64_t limitMs)>;
    static inline TProgress Progress;

    // One complete evaluation over Items: resets the run state, evaluates the four texts (the first
    // failure ends the run with ErrorText set) and frees the engine.
    void Run();

    // Waits until the heaps of the runs before are released. No run waits for that (the release
    // goes on beside the running thread); tests and figures do.
    static void WaitForReleasedHeaps();
    // Called on the releasing thread before it releases a heap; tests hold the release here.
    static inline std::function<void()> HeapReleaseHook;

    // The item of the current run at that index; nullptr when there is none.
    static TRenInfo* ItemByIndex(std::int64_t index);

    // The natives every run registers on the global object, in the order of registration.
    static std::vector<std::string_view> NativeNames();
    // The item property names RenInfoProperty reads (any other name reads metadata), and those
    // SetRenInfoProperty writes (any other name is ignored).
    static std::vector<std::string_view> ItemPropertyNames();
    static std::vector<std::string_view> ItemSetterNames();

    // The generated texts, exactly as evaluated.
    static std::string Prelude(std::size_t itemCount);
    static std::string ItemFunction(std::string_view script);
    static std::string ItemLoop(TApplyTo applyTo);

    // The completion entries for the word before the dot being typed ("app", "item", "" ...).
    static void GetCompletionList(std::string_view word, std::vector<std::string>& list);
    // Empty, or an ASCII letter followed by ASCII letters, digits and "_".
    static bool IsJsIdentifier(std::string_view text);
};

} // namespace nmw
