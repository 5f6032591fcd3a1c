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

// The product web site (update check, place-name lookup, pages opened in the browser) unless the
// setting "main.website" names another. A reserved name that never resolves until the real address
// is settled, so no request can reach someone else's server.
inline constexpr std::string_view kProductWebsite = "https://namewright.example";

} // namespace nmw
