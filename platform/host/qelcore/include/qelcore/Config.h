#pragma once
// Named initializers that the host runs, in the order of their dependencies, once the libraries that
// registered them are loaded.

#include <qelcore/Export.h>

#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>

namespace qelcore::config {

class QEL_EXPORT qel_exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class QEL_EXPORT InitializerRegistrar {
public:
    using Function = std::function<bool()>;
    using Dependencies = std::array<char const*, 16>;

    // Registers at construction; the record stays until the process ends.
    InitializerRegistrar(char const* inName, std::uint32_t inContextFlags, Function inInitialize, Function inSecond,
                         Function inThird, Dependencies const& inDependencies);
};

// Runs every registered initializer whose context flags share a bit with inContextFlags and that has
// not run yet, each after its dependencies; an initializer whose dependency was never registered does
// not run. Returns false when one of them returned false.
QEL_EXPORT bool RunInitializers(std::uint32_t inContextFlags);
// Whether the named initializer has run.
QEL_EXPORT bool HasRun(char const* inName);

} // namespace qelcore::config
