#include "Buffers.h"

#include "Memory.h"

#include <cstring>

namespace KorrinCuda {
namespace {

std::string Named(BufferArgument const& inArgument)
{
    if (inArgument.mIndex == BufferArgument::kVariable)
        return "module variable " + inArgument.mName;
    return "argument " + std::to_string(inArgument.mIndex) + " (" + inArgument.mName + ")";
}

// Why a kernel of inContext cannot address inRange, or empty when it can. Page-locked host memory is
// mapped into every context under unified addressing, and so is a portable registration; other memory
// only into its own context.
std::string Unaddressable(Range const& inRange, uintptr_t inContext)
{
    if (inRange.mContext == inContext || inRange.mKind == RangeKind::Host ||
        (inRange.mKind == RangeKind::Registered && inRange.mPortable))
        return {};
    switch (inRange.mKind) {
    case RangeKind::Device:
        return "device memory of another context";
    case RangeKind::Registered:
        return "host memory registered in another context";
    default:
        return "a module variable of another context";
    }
}

BufferArgument const* Holder(std::vector<BufferArgument> const& inBuffers, uintptr_t inAddress)
{
    for (BufferArgument const& buffer : inBuffers)
        if (buffer.mAddress == inAddress)
            return &buffer;
    for (BufferArgument const& buffer : inBuffers)
        if (buffer.mAddress != 0 && inAddress >= buffer.mBase && inAddress < buffer.mBase + buffer.mSize)
            return &buffer;
    return nullptr;
}

} // namespace

bool ParseParameters(char const* inText, std::vector<KernelParameter>& outParameters, std::string& outError)
{
    outParameters.clear();
    for (char const* at = inText; *at != '\0';) {
        char const* end = std::strchr(at, ';');
        if (end == nullptr || end - at < 2 || std::strchr("BVT", *at) == nullptr)
            return outError = std::string("malformed parameter description \"") + inText + "\"", false;
        ParameterKind kind =
            *at == 'B' ? ParameterKind::Buffer : (*at == 'V' ? ParameterKind::Value : ParameterKind::Texture);
        outParameters.push_back({kind, std::string(at + 1, end)});
        at = end + 1;
    }
    return true;
}

bool BindBuffers(std::string const& inKernel, std::vector<KernelParameter> const& inParameters,
                 std::vector<size_t> const& inOffsets, std::byte const* inBlock, uintptr_t inContext,
                 std::vector<BufferArgument>& outBuffers, std::string& outError)
{
    outBuffers.clear();
    for (size_t i = 0; i < inParameters.size(); ++i) {
        if (inParameters[i].mKind != ParameterKind::Buffer)
            continue;
        BufferArgument argument{i, inParameters[i].mName};
        std::uint64_t value = 0;
        std::memcpy(&value, inBlock + inOffsets[i], sizeof value);
        argument.mAddress = uintptr_t(value);
        if (argument.mAddress != 0) {
            Range range;
            std::string problem = !Memory::Get().FindRange(argument.mAddress, range)
                                      ? "no memory that the device may address (pageable host memory?)"
                                      : Unaddressable(range, inContext);
            if (!problem.empty())
                return outError = "launch of kernel " + inKernel + ": " + Named(argument) + " " +
                                  Hex(argument.mAddress) + " is " + problem,
                       false;
            argument.mBase = range.mBase;
            argument.mSize = range.mSize;
        }
        outBuffers.push_back(std::move(argument));
    }
    return true;
}

std::string AccessFault(std::vector<BufferArgument> const& inBuffers, void const* inBuffer, long long inFirstByte,
                        size_t inBytes)
{
    auto const address = reinterpret_cast<uintptr_t>(inBuffer);
    BufferArgument const* argument = Holder(inBuffers, address);
    if (argument == nullptr)
        return "through " + Hex(address) + ", which no buffer argument or module variable points into";
    if (argument->mAddress == 0)
        return "through " + Named(*argument) + ", which is null";
    long long const offset = inFirstByte + static_cast<long long>(address - argument->mAddress);
    if (Holds(*argument, offset, inBytes))
        return {};
    std::string text = Named(*argument) + " at byte offset " + std::to_string(offset) +
                       " is outside its allocation of " + std::to_string(argument->mSize) + " bytes";
    if (argument->mAddress != argument->mBase)
        text += ", which starts " + std::to_string(argument->mAddress - argument->mBase) + " bytes before it";
    return text;
}

} // namespace KorrinCuda
