/*
 * Turns the compiler's spelling of a type into a bare class name by demangling it where the ABI
 * header exists, then cutting everything up to the last space and the last "::".
 */
#include "app/platform/type_name.h"

#include <cstdlib>
#include <memory>

#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#endif

namespace nmw {

std::string UnqualifiedTypeName(const std::type_info& type)
{
    std::string name = type.name();
#if __has_include(<cxxabi.h>)
    // The Itanium C++ ABI (g++, clang) gives mangled names.
    int status = 0;
    // The demangler returns a malloc buffer, so free must release it, not delete.
    const std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    // On failure the mangled name stays.
    if (status == 0 && demangled)
        name = demangled.get();
#endif
    // MSVC spells "class nmw::TExif".
    if (const std::size_t space = name.rfind(' '); space != std::string::npos)
        name.erase(0, space + 1);
    // In "nmw::TExif" the last "::" is at 3, so 5 characters go.
    if (const std::size_t colons = name.rfind("::"); colons != std::string::npos)
        name.erase(0, colons + 2);
    return name;
}

} // namespace nmw
