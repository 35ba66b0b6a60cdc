#pragma once
// What the kernel memory-access and pixel-access checks share: fill a host image, run one check kernel
// over it on the framework's primary device, read the result back and compare it element by element.
//
// A check image has mHeight rows, each of mWidth elements rounded up to a multiple of 64 bytes; the
// padding is never compared. Every check kernel takes (inSrc, outDest, inAdditionalArgs, inSrcPitch,
// inSrcOffset, inDestPitch, inDestOffset, inDeviceFormat, inWidth, inHeight), pitches in elements.

#include "checks/harness/CheckBuffers.h"
#include "checks/harness/CheckHarness.h"
#include "checks/harness/CheckImage.h"

#include "core/modules/KernelLookup.h"
#include "core/queue/LaunchKernel.h"

#include <Korrin/MemoryLoading.h>
#include <Korrin/SharedMemory.h>

#include <qelcore/Utility.h>
#include <qelmediatypes/NamedFormats.h>
#include <qelmediatypes/PixelFormat.h>

#include <cstring>
#include <functional>
#include <tuple>

namespace KR::Test {

using KernelLaunchParam =
    std::tuple<DeviceFramework, std::tuple<unsigned int, unsigned int>, qelmediatypes::PixelFormat>;

struct CommonKernelLaunchParams {
    u32 mWidth;
    u32 mHeight;
    DeviceFramework mFramework;
    qelmediatypes::PixelFormat mPixelFormat;
};

// True when the pair (read back, expected) is bad.
using ElementPredicate = std::function<bool(PairIterator2D::PairPtr const&)>;

bool UCharMismatch(PairIterator2D::PairPtr const& inPair);
bool UShortMismatch(PairIterator2D::PairPtr const& inPair);
bool UInt64Mismatch(PairIterator2D::PairPtr const& inPair);
// Equal floats pass; others only within inTolerance of the larger magnitude. A NaN never passes.
bool FloatRelativeErrorExceeds(PairIterator2D::PairPtr const& inPair, float inTolerance);
// The fourth float only, an absolute difference above 2^-16; a NaN never passes.
bool AlphaDiffers(PairIterator2D::PairPtr const& inPair);

// "Found error at position (x, y)." appended when inFound is set.
::testing::Message& ReportErrorPosition(::testing::Message& ioMessage, bool inFound, u32 inX, u32 inY);

// The case's (framework, pixel format, size) names: framework, "_", width, "_", height.
std::string KernelLaunchName(::testing::TestParamInfo<KernelLaunchParam> const& inInfo);

// Row bytes of a check image of elements of inElementBytes.
inline u32 CheckRowBytes(u32 inWidth, u32 inElementBytes) { return (inWidth * inElementBytes + 63) & ~63u; }

class CommonKernelLaunchParamsBase : public ParamTestBase<KernelLaunchParam> {
public:
    virtual void GetCommonKernelLaunchParams(CommonKernelLaunchParams& outParams)
    {
        auto const& [framework, size, format] = GetParam();
        outParams = {std::get<0>(size), std::get<1>(size), framework, format};
    }

protected:
    // A check image of the case's size, element (x, y) from inElement, the padding zero.
    template <class T>
    void MakeImage(std::function<T(u32, u32)> const& inElement, boost::shared_ptr<void>& outMemory)
    {
        CommonKernelLaunchParams params{};
        GetCommonKernelLaunchParams(params);
        u32 const rowBytes = CheckRowBytes(params.mWidth, sizeof(T));
        outMemory = AllocateCPUBuffer(rowBytes * params.mHeight);
        ASSERT_TRUE(outMemory);
        std::memset(outMemory.get(), 0, rowBytes * params.mHeight);
        for (u32 y = 0; y < params.mHeight; ++y)
            for (u32 x = 0; x < params.mWidth; ++x) {
                T const element = inElement(x, y);
                std::memcpy(static_cast<u8*>(outMemory.get()) + y * rowBytes + x * sizeof(T), &element, sizeof(T));
            }
    }

    template <class T>
    void MakeFilledImage(T const& inValue, boost::shared_ptr<void>& outMemory)
    {
        MakeImage<T>([&inValue](u32, u32) { return inValue; }, outMemory);
    }

    // Runs the kernel once over the case's image, inInput uploaded as its source (or, when empty, a source
    // it does not read), and compares the destination with inExpected.
    template <class T, class A>
    void LaunchKernelTest(char const* inModule, char const* inKernel, boost::shared_ptr<void> const& inInput,
                          boost::shared_ptr<void> const& inExpected, ElementPredicate inPredicate, A inAdditionalArgs)
    {
        CommonKernelLaunchParams params{};
        GetCommonKernelLaunchParams(params);
        u32 const rowBytes = CheckRowBytes(params.mWidth, sizeof(T));
        u32 const total = rowBytes * params.mHeight;
        int const pitch = static_cast<int>(rowBytes / sizeof(T));
        DevicePtr const device = GetPrimaryDevice(params.mFramework);
        if (!device)
            GTEST_SKIP() << "Skipped";
        ScopedExclusiveDeviceAccess const access(device);

        boost::shared_ptr<void> srcDeviceMemoryPtr;
        if (inInput) {
            int const loadRes = LoadDeviceMemory(device, srcDeviceMemoryPtr, inInput.get(), total,
                                                 qelcore::utility::Guid{}, &DeviceBufferAllocator);
            ASSERT_TRUE(qelcore::ResultSucceeded(loadRes));
            WaitForQueue(device);
        } else {
            srcDeviceMemoryPtr = AllocateSharedDeviceMemory(device, total, 0);
        }
        ASSERT_TRUE(srcDeviceMemoryPtr);
        boost::shared_ptr<void> const destDeviceMemoryPtr = AllocateSharedDeviceMemory(device, total, 0);
        ASSERT_TRUE(destDeviceMemoryPtr);
        int const markerRes = FillWithMarker(device, destDeviceMemoryPtr, total);
        ASSERT_TRUE(qelcore::ResultSucceeded(markerRes));

        CheckGrid const grid = GridFor(device, params.mWidth, params.mHeight);
        int launchRes = kResult_Failure;
        if (void* const kernel = GetKernelFromModule(device, inModule, inKernel))
            launchRes =
                LaunchKernel(device, kernel, nullptr, grid.mGroups, grid.mLocal, srcDeviceMemoryPtr.get(),
                             destDeviceMemoryPtr.get(), inAdditionalArgs, pitch, 0, pitch, 0, params.mPixelFormat,
                             static_cast<int>(params.mWidth), static_cast<int>(params.mHeight));
        ASSERT_TRUE(qelcore::ResultSucceeded(launchRes));
        WaitForQueue(device);

        boost::shared_ptr<void> const readbackSystemMemoryPtr =
            ReadbackDeviceBuffer(device, destDeviceMemoryPtr, total);
        ASSERT_TRUE(readbackSystemMemoryPtr);
        PairIterator2D const start(Iterator2D(readbackSystemMemoryPtr.get(), sizeof(T), rowBytes, params.mWidth),
                                   Iterator2D(inExpected.get(), sizeof(T), rowBytes, params.mWidth));
        auto const result = FindFirstErrorPair(start, params.mWidth, params.mHeight, inPredicate);
        bool const foundError = result.has_value();
        ::testing::Message message;
        ASSERT_TRUE(!foundError) << ReportErrorPosition(message, foundError, foundError ? result->mX : 0,
                                                        foundError ? result->mY : 0);
    }
};

} // namespace KR::Test
