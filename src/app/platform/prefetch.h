#pragma once

// A hint that memory at an address will soon be read. Walks over a long item list read items
// that lie scattered over far more memory than the caches hold; asking for the next items' memory
// a few steps ahead lets the waits for it overlap instead of adding up. Does nothing where the
// compiler offers no such hint.
//
// Always inlined: g++ finds that a call of a function holding only the hint has no effect and
// drops the call, hint and all. Callers that wrap it must be always inlined for the same reason.

namespace nmw {

[[gnu::always_inline]] inline void PrefetchForRead(const void* address)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address, 0, 3);
#else
    (void)address;
#endif
}

} // namespace nmw
