#pragma once

#include <cstdint>
#include <string_view>

namespace nmw {

// The program's name and version as shown in window captions, written as "program" into the JSON
// files and sent as the user agent of web requests.
inline constexpr std::string_view kAppTitle = "Namewright";
inline constexpr std::string_view kAppTitleWithVersion = "Namewright 4.24";

// major * 1000000 + minor * 10000 + patch * 100; written as "version" into the JSON files.
inline constexpr std::uint32_t kAppVersion = 4240000;

} // namespace nmw
