#pragma once
// The buffer arguments of a launch: bound to the memory they point into when the launch is queued, and
// every access of a kernel's memory helpers checked against them, as a memory checker would.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace KorrinCuda {

enum class ParameterKind { Buffer, Value, Texture };

struct KernelParameter {
    ParameterKind mKind = ParameterKind::Value;
    std::string mName;
};

// A kernel of a CPU build, with the parameters it describes.
struct CpuKernel {
    void (*mEntry)(void const*) = nullptr;
    bool mDescribed = false; // false: its arguments and accesses go unchecked
    std::vector<KernelParameter> mParameters;
};

// False with the reason for a description that is not one of KorrinCudaCpu.h.
bool ParseParameters(char const* inText, std::vector<KernelParameter>& outParameters, std::string& outError);

// A buffer argument, or a variable of the kernel's module, which the dialect reads as a buffer too.
struct BufferArgument {
    static constexpr size_t kVariable = ~size_t{0};
    size_t mIndex = 0; // in the parameter list, or kVariable
    std::string mName;
    uintptr_t mAddress = 0; // the argument; 0 for a null one, which no access may use
    uintptr_t mBase = 0;    // the allocation it points into
    size_t mSize = 0;       // bytes, as the allocation was asked for
};

// Whether the access of inBytes at inFirstByte from inArgument's own address lies inside its allocation.
inline bool Holds(BufferArgument const& inArgument, long long inFirstByte, size_t inBytes)
{
    long long const start = static_cast<long long>(inArgument.mAddress - inArgument.mBase) + inFirstByte;
    return inArgument.mAddress != 0 && start >= 0 && static_cast<size_t>(start) <= inArgument.mSize &&
           inBytes <= inArgument.mSize - static_cast<size_t>(start);
}

// Binds the buffer arguments in the parameter block inParameters (laid out at inOffsets) to the memory of
// inContext they point into. False with the reason when one points at memory that a kernel of inContext
// cannot address.
bool BindBuffers(std::string const& inKernel, std::vector<KernelParameter> const& inParameters,
                 std::vector<size_t> const& inOffsets, std::byte const* inBlock, uintptr_t inContext,
                 std::vector<BufferArgument>& outBuffers, std::string& outError);

// Empty when the access of inBytes at inFirstByte from inBuffer lies inside the allocation of the buffer
// argument that inBuffer points into; otherwise what is wrong with it, for the fault text: the argument,
// the offset and the allocation it leaves.
std::string AccessFault(std::vector<BufferArgument> const& inBuffers, void const* inBuffer, long long inFirstByte,
                        size_t inBytes);

} // namespace KorrinCuda
