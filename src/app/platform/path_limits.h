#pragma once

// The longest path the operating system takes, in bytes with the terminating NUL (PATH_MAX).

#include <climits>
#include <cstddef>

namespace nmw {

inline constexpr std::size_t kMaxPathBytes = PATH_MAX;

} // namespace nmw
