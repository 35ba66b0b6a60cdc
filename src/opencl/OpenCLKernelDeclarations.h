#pragma once
// The kernels that a module's OpenCL C text declares, read from its pieces as the compiler reads them
// (comments, string literals and preprocessor lines left out), without joining the pieces.

#include <set>
#include <string>
#include <vector>

namespace KR {

// The names of the kernel functions declared by "__kernel" or "kernel", "void", and the name, with any
// attributes between them. A kernel declared through a macro is not seen.
std::set<std::string> DeclaredOpenCLKernels(std::vector<std::string> const& inPieces);

} // namespace KR
