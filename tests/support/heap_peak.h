#pragma once

// The heap a piece of code takes at its most, for tests of memory bounds.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>

#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
// From the address sanitizer's runtime (its header comes with clang only).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace nmw::test {

// The bytes of the heap in use now (without memory freed and kept back by the sanitizer or the C
// library; large blocks the C library maps of their own included).
inline std::int64_t HeapBytesInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return static_cast<std::int64_t>(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = mallinfo2();
    return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
#endif
}

// The most the heap held beyond its level at the start while Run ran, looked at every 50
// microseconds by a second thread: growth that lasts less than that may go unseen, so a bound
// checked with it catches what is held while a large input is read, not a brief spike.
inline std::int64_t PeakHeapDuring(const std::function<void()>& run)
{
    const std::int64_t base = HeapBytesInUse();
    std::atomic<bool> done = false;
    std::atomic<std::int64_t> peak = 0;
    std::thread watcher([&] {
        while (!done.load()) {
            peak.store(std::max(peak.load(), HeapBytesInUse() - base));
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    try {
        run();
    } catch (...) {
        done = true;
        watcher.join();
        throw;
    }
    done = true;
    watcher.join();
    return std::max(peak.load(), HeapBytesInUse() - base);
}

} // namespace nmw::test
