/*
 * Provides the device images of the benchmark bodies and the wait that protects them.
 * AllocateImageMemory throws when it gets no memory, whereas MakeDeviceImage hands back an empty
 * buffer that its caller has to test.
 */
#include "diagnostics/benchmarks/image/ImageBenchmark.h"

#include "checks/harness/CheckImage.h"

#include <Korrin/SharedMemory.h>

namespace KR::bench {

boost::shared_ptr<void> AllocateImageMemory(DevicePtr const& inDevice, i64 inBytes)
{
    boost::shared_ptr<void> memory = AllocateSharedDeviceMemory(inDevice, static_cast<u64>(inBytes), 0);
    if (!memory)
        throw kResult_OutOfMemory;
    return memory;
}

QueueDrainOnExit::~QueueDrainOnExit()
{
    // A destructor is noexcept by default, so an exception leaving it would end the process, also
    // during unwinding from a failed body.
    try {
        DrainDefaultQueue(mDevice);
    } catch (...) {
        // Nothing can be reported from here; a broken queue fails its next use.
    }
}

DeviceImage MakeDeviceImage(DevicePtr const& inDevice, qelmediatypes::PixelFormat inFormat)
{
    i32 const bytes = qelmediatypes::PixelFormatSize(inFormat, kImageWidth, kImageHeight);
    return {AllocateSharedDeviceMemory(inDevice, static_cast<u64>(bytes), 0),
            static_cast<u32>(Test::GroupInfo(inFormat).BytesPerRow(kImageWidth, 0)), inFormat};
}

} // namespace KR::bench
