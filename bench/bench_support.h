#pragma once

// Helpers shared by the benchmark programs.

#include <cstdio>
#include <string>

namespace nmw::bench {

// Runs a command line; its output goes to output when given. True when it ran and succeeded.
inline bool run(const std::string& commandLine, std::string* output = nullptr)
{
    FILE* pipe = ::popen(commandLine.c_str(), "r");
    if (pipe == nullptr)
        return false;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        if (output != nullptr)
            output->append(buffer, n);
    return ::pclose(pipe) == 0;
}

} // namespace nmw::bench
