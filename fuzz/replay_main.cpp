// Replays every file under the folders given on the command line through the fuzz target, so the
// seeds and every recorded crash file run on each build without libFuzzer. Memory is capped, so
// that an input which makes a reader keep far more than it holds fails its test instead of
// exhausting the machine.

#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define NMW_REPLAY_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NMW_REPLAY_ASAN 1
#endif
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

// Far above what any replayed input needs (the largest stay under a few hundred megabytes with
// the sanitizers' shadow memory), far below what a runaway input takes.
#define NMW_REPLAY_MEMORY_LIMIT_MB 2048
#define NMW_REPLAY_TEXT(x) NMW_REPLAY_TEXT_OF(x)
#define NMW_REPLAY_TEXT_OF(x) #x

#ifdef NMW_REPLAY_ASAN
// AddressSanitizer reserves terabytes of address space, so an address-space limit would stop it
// at start-up; its own watch of the resident memory ends the process instead. Options given in
// ASAN_OPTIONS come after these and win.
extern "C" const char* __asan_default_options()
{
    return "hard_rss_limit_mb=" NMW_REPLAY_TEXT(NMW_REPLAY_MEMORY_LIMIT_MB);
}
#endif

int main(int argc, char** argv)
{
#ifndef NMW_REPLAY_ASAN
    // Without the sanitizer an allocation past the limit fails (std::bad_alloc ends the replay).
    constexpr rlim_t kBytes = rlim_t{NMW_REPLAY_MEMORY_LIMIT_MB} << 20;
    const rlimit limit{kBytes, kBytes};
    setrlimit(RLIMIT_AS, &limit);
#endif
    namespace fs = std::filesystem;
    int replayed = 0;
    for (int i = 1; i < argc; ++i) {
        std::error_code ec;
        if (!fs::is_directory(argv[i], ec))
            continue;
        for (const auto& entry : fs::recursive_directory_iterator(argv[i], ec)) {
            if (!entry.is_regular_file(ec))
                continue;
            // Named first, so that a replay the memory cap or the test's timeout ends shows which
            // input it was on.
            std::printf("%s\n", entry.path().c_str());
            std::fflush(stdout);
            std::ifstream in(entry.path(), std::ios::binary);
            std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                            std::istreambuf_iterator<char>());
            LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
            ++replayed;
        }
    }
    std::printf("replayed %d inputs\n", replayed);
    return 0;
}
