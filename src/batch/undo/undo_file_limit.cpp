#include "batch/undo/undo_file_limit.h"

namespace nmw {

namespace {

std::int64_t& limitForTests()
{
    static std::int64_t limit = 0;
    return limit;
}

} // namespace

// "2048 MiB", or the bytes of a limit that is no whole number of MiB.
std::string limitText()
{
    const std::int64_t limit = MaxUndoFileBytes();
    return limit % (1 << 20) == 0 ? std::to_string(limit >> 20) + " MiB"
                                  : std::to_string(limit) + " bytes";
}

std::int64_t MaxUndoFileBytes()
{
    return limitForTests() > 0 ? limitForTests() : kMaxUndoFileBytes;
}

TUndoFileLimitForTests::TUndoFileLimitForTests(std::int64_t Bytes) : previous_(limitForTests())
{
    limitForTests() = Bytes;
}

TUndoFileLimitForTests::~TUndoFileLimitForTests()
{
    limitForTests() = previous_;
}

} // namespace nmw
