#pragma once

// Long work done for a caller that must stay responsive (a script's read of a 100 MB file, say)
// asks the caller between its pieces whether to go on. The caller answers from its own clock and
// window; the work itself knows nothing of either.

#include <exception>
#include <functional>

namespace nmw {

// True: go on. An empty function never stops the work.
using TKeepGoing = std::function<bool()>;

// Thrown by the work when its caller answered false; nothing of the half-done work is kept.
class TWorkStopped : public std::exception
{
public:
    const char* what() const noexcept override { return "Work stopped"; }
};

// Throws TWorkStopped when keepGoing is set and answers false.
inline void CheckKeepGoing(const TKeepGoing& keepGoing)
{
    if (keepGoing && !keepGoing())
        throw TWorkStopped();
}

// For loops whose single turns are short: asks keepGoing once every so many turns.
class TKeepGoingCounter
{
public:
    explicit TKeepGoingCounter(const TKeepGoing& keepGoing, unsigned every = 1u << 16)
        : keepGoing_(keepGoing), every_(every)
    {
    }
    // One turn; throws TWorkStopped as CheckKeepGoing does.
    void tick()
    {
        if (++count_ >= every_) {
            count_ = 0;
            CheckKeepGoing(keepGoing_);
        }
    }

private:
    const TKeepGoing& keepGoing_;
    unsigned every_;
    unsigned count_ = 0;
};

} // namespace nmw
