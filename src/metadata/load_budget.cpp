/*
 * Keeps one pointer per thread to the budget in force: a scope installs its budget and later puts
 * the earlier one back, and charges in between draw on it, or cost nothing when none is set.
 */
#include "metadata/load_budget.h"

#include <algorithm>
#include <string>

#include "metadata/byte_reader.h"

namespace nmw {

namespace {

thread_local TMetaLoadBudget* currentBudget = nullptr;

} // namespace

std::uint64_t TextHeapCost(std::uint64_t length)
{
    if (length <= 15)
        return 0;
    // One byte for the terminator and 8 for the header, rounded up: length 23 gives 32, length 24
    // gives 48.
    const std::uint64_t block = (length + 1 + 8 + 15) / 16 * 16;
    return std::max<std::uint64_t>(32, block);
}

TMetaLoadBudget::TMetaLoadBudget(std::uint64_t inputSize, std::uint64_t perInputByte,
                                 std::uint64_t floor, std::uint64_t ceiling)
    : left_(TOutputBudget(inputSize, perInputByte, floor, ceiling).left())
{
}

bool TMetaLoadBudget::tryTake(std::uint64_t bytes)
{
    // A refusal leaves both counters unchanged, so taken_ holds granted bytes only.
    if (spent_ || bytes > left_) {
        spent_ = true;
        return false;
    }
    left_ -= bytes;
    taken_ += bytes;
    return true;
}

void TMetaLoadBudget::take(std::uint64_t bytes)
{
    if (!tryTake(bytes))
        throw TCorruptData(std::string(kLoadBudgetSpent));
}

TMetaLoadScope::TMetaLoadScope(TMetaLoadBudget& budget) : previous_(currentBudget)
{
    currentBudget = &budget;
}

TMetaLoadScope::~TMetaLoadScope()
{
    // Scopes must end in reverse order on their own thread, or a stale pointer returns.
    currentBudget = previous_;
}

TMetaLoadBudget* CurrentLoadBudget()
{
    return currentBudget;
}

void ChargeLoadMemory(std::uint64_t bytes)
{
    if (currentBudget != nullptr)
        currentBudget->take(bytes);
}

} // namespace nmw
