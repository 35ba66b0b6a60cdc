// The control calls of KorrinCudaDriver.h.
#include "KorrinCudaDriver.h"

#include "Driver.h"
#include "Memory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace KorrinCuda;

namespace {

size_t CopyText(std::string const& inText, char* outText, size_t inCapacity)
{
    if (outText != nullptr && inCapacity > 0) {
        size_t length = std::min(inText.size(), inCapacity - 1);
        std::memcpy(outText, inText.data(), length);
        outText[length] = '\0';
    }
    return inText.size();
}

} // namespace

void KorrinCuda::ReportLiveObjectsAtExit()
{
    std::vector<char> text(1 << 16);
    size_t count = KorrinCudaReportLiveObjects(text.data(), text.size());
    if (count != 0)
        std::fprintf(stderr, "korrin-cuda: %zu objects still alive at exit:\n%s", count, text.data());
}

KORRIN_CUDA_API int KorrinCudaSetDevices(char const* inDevices) { return Driver::Get().SetDevices(inDevices) ? 0 : 1; }

KORRIN_CUDA_API int KorrinCudaSetItemOrder(char const* inOrder) { return Driver::Get().SetItemOrder(inOrder) ? 0 : 1; }

KORRIN_CUDA_API void KorrinCudaFailCall(char const* inEntry, unsigned inCall)
{
    if (inEntry != nullptr)
        Driver::Get().FailCall(inEntry, inCall);
}

KORRIN_CUDA_API size_t KorrinCudaReportLiveObjects(char* outText, size_t inCapacity)
{
    std::vector<std::string> lines = Driver::Get().DescribeLive();
    std::vector<std::string> memory = Memory::Get().DescribeLive();
    lines.insert(lines.end(), memory.begin(), memory.end());
    std::string text;
    for (std::string const& line : lines)
        text += line + "\n";
    CopyText(text, outText, inCapacity);
    return lines.size();
}

KORRIN_CUDA_API size_t KorrinCudaCallCounts(char* outText, size_t inCapacity)
{
    std::vector<std::string> lines = Driver::Get().DescribeCalls();
    std::string text;
    for (std::string const& line : lines)
        text += line + "\n";
    CopyText(text, outText, inCapacity);
    return lines.size();
}

KORRIN_CUDA_API size_t KorrinCudaLastFault(char* outText, size_t inCapacity)
{
    return CopyText(Driver::Get().LastFault(), outText, inCapacity);
}
