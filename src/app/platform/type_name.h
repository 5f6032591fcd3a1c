#pragma once

#include <string>
#include <typeinfo>

namespace nmw {

// The class name of a type without its namespaces ("TExif" for nmw::TExif), as the compiler's
// run-time type information spells it.
std::string UnqualifiedTypeName(const std::type_info& type);

} // namespace nmw
