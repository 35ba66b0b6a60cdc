#include <Korrin/PixelFormatConvert_Raw.h>
#include <Korrin/Types.h>

#include <boost/shared_ptr.hpp>

#include <map>
#include <mutex>

namespace KR {
namespace {

constexpr u32 kRedSlots = 8; // four OpenCL devices, then four CUDA devices

// The decoder state of each device slot; the decoding paths fill them.
boost::shared_ptr<void> sRedState[kRedSlots];

std::mutex sProResRawMutex; // guards sProResRawDecoders
std::map<u32, boost::shared_ptr<void>> sProResRawDecoders;

} // namespace

void TerminatePixelFormatConvert_Red()
{
    for (auto& state : sRedState)
        state.reset();
}

void TerminatePixelFormatConvert_ProResRaw()
{
    std::lock_guard lock(sProResRawMutex);
    sProResRawDecoders.clear();
}

} // namespace KR
