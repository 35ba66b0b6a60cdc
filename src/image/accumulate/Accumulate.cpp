#include <Korrin/Accumulate.h>
#include <Korrin/CommandQueue.h>
#include <Korrin/MemoryManager.h>

#include "image/frame/LaunchPerPixel.h"

#include <array>
#include <deque>
#include <utility>
#include <vector>

namespace KR {
namespace {

constexpr size_t kSlots = 10; // the sources of one launch

struct Term {
    void const* mImage;
    float mWeight;
};

struct Layout {
    int mRowBytes;
    int mOffset;
    qelmediatypes::PixelFormat mFormat;
    int mWidth;
    int mHeight;
};

template <size_t... I>
i32 LaunchSlots(DevicePtr const& inDevice, std::array<void const*, kSlots> const& inImages,
                std::array<float, kSlots> const& inWeights, void* outDestination, Layout const& inLayout,
                std::index_sequence<I...>)
{
    static KernelCache sKernel{"..\\..\\Src\\ImageProcessing\\Accumulate", "AccumulateKernel"};
    return LaunchPerPixel(inDevice, sKernel, FloatPixels{inLayout.mFormat}, {inLayout.mWidth, inLayout.mHeight},
                          CheckedBuffer{inImages[I]}..., CheckedBuffer{outDestination}, inWeights[I]...,
                          RowBytes{inLayout.mRowBytes}, Offset16{inLayout.mOffset}, inLayout.mFormat, inLayout.mWidth,
                          inLayout.mHeight);
}

// Up to ten terms in one launch. The slots left over hold the destination at weight 0: the kernel does
// not read them, and Direct3D refuses null buffers.
template <class Terms>
i32 LaunchGroup(DevicePtr const& inDevice, Terms const& inTerms, void* outDestination, Layout const& inLayout)
{
    std::array<void const*, kSlots> images;
    std::array<float, kSlots> weights;
    images.fill(outDestination);
    weights.fill(0.0f);
    for (size_t i = 0; i < inTerms.size(); ++i) {
        images[i] = inTerms[i].mImage;
        weights[i] = inTerms[i].mWeight;
    }
    return LaunchSlots(inDevice, images, weights, outDestination, inLayout, std::make_index_sequence<kSlots>());
}

// Images of the destination's layout from the device pool. The queue may still be using them when the
// operation returns, so they go back to the pool behind an event recorded after its last launch.
class ScratchImages {
public:
    ScratchImages(DevicePtr const& inDevice, Layout const& inLayout) : mDevice(inDevice)
    {
        u64 const rows = static_cast<u64>(inLayout.mHeight - 1) * static_cast<u64>(inLayout.mRowBytes);
        mBytes = static_cast<u64>(inLayout.mOffset) + rows +
                 static_cast<u64>(inLayout.mWidth) * static_cast<u64>(BytesPerPixel(inLayout.mFormat));
    }

    ~ScratchImages()
    {
        if (mImages.empty())
            return;
        CommandQueuePtr const queue = mDevice->mDefaultCommandQueue;
        EventPtr const done = queue ? queue->RecordEvent() : EventPtr();
        for (void* image : mImages)
            mDevice->mDeviceMemoryManager->Release(image, done);
    }

    ScratchImages(ScratchImages const&) = delete;
    ScratchImages& operator=(ScratchImages const&) = delete;

    // A new image, or null when the pool has none.
    void* Allocate()
    {
        void* const image = mDevice->mDeviceMemoryManager->Allocate(mBytes, nullptr, 0);
        if (image)
            mImages.push_back(image);
        return image;
    }

private:
    DevicePtr mDevice;
    u64 mBytes = 0;
    std::vector<void*> mImages;
};

// The kernel sums premultiplied linear terms and writes the sum unpremultiplied, so a partial blend fed
// back at weight 1 gives its sum again: the colour exactly, the alpha clamped to [0, 1], which changes
// nothing, since every term's alpha lies in [0, 1] and the final alpha is clamped too (only a partial of
// alpha 8e-6 or less comes back as transparent black). Groups of ten are blended into partials, queued
// behind the remaining terms, until ten terms are left: up to a hundred sources, each goes through one
// partial, which halves round once more.
i32 AccumulateInGroups(DevicePtr const& inDevice, std::deque<Term> ioTerms, void* outDestination,
                       Layout const& inLayout)
{
    if (!Accepts(inDevice, FloatPixels{inLayout.mFormat}))
        return kResult_Failure;
    ScratchImages scratch(inDevice, inLayout);
    while (ioTerms.size() > kSlots) {
        std::vector<Term> const group(ioTerms.begin(), ioTerms.begin() + kSlots);
        ioTerms.erase(ioTerms.begin(), ioTerms.begin() + kSlots);
        void* const partial = scratch.Allocate();
        if (!partial)
            return kResult_OutOfMemory;
        if (i32 const result = LaunchGroup(inDevice, group, partial, inLayout); result < 0)
            return result;
        ioTerms.push_back({partial, 1.0f});
    }
    return LaunchGroup(inDevice, ioTerms, outDestination, inLayout);
}

// Every source, its weight and the destination, all of the one layout.
i32 CheckTerms(DevicePtr const& inDevice, void const* const* inSources, float const* inWeights, int inCount,
               void* outDestination, Layout const& inLayout)
{
    char const* const operation = "Accumulate";
    OperationFrame const frame{inDevice, operation, inLayout.mFormat, {inLayout.mWidth, inLayout.mHeight}};
    // The kernel reads from the offset's whole 16-byte units; a negative offset is refused as it stands.
    i64 const offset = inLayout.mOffset < 0 ? inLayout.mOffset : inLayout.mOffset / 16 * 16;
    auto const image = [&](char const* inName, void const* inData) {
        return ImageArgument{.mName = inName, .mData = inData, .mRowBytes = inLayout.mRowBytes, .mOffset = offset};
    };
    if (i32 const refused = CheckImages(frame, {image("destination", outDestination)}))
        return refused;
    if (!inSources)
        return CheckImage(frame, image("source array", nullptr));
    if (!inWeights)
        return CheckImage(frame, image("weight array", nullptr));
    for (int i = 0; i < inCount; ++i) {
        if (i32 const refused = CheckImage(frame, image("source", inSources[i])))
            return refused;
        if (i32 const refused = CheckFinite(operation, "weight", inWeights[i]))
            return refused;
    }
    return kResult_Success;
}

} // namespace

int Accumulate(DevicePtr const& inDevice, void const* const* inSources, float const* inWeights, int inCount,
               void* outDestination, int inRowBytes, int inOffset, qelmediatypes::PixelFormat inFormat, int inWidth,
               int inHeight)
{
    if (inWidth < 1 || inHeight < 1 || inCount < 1)
        return kResult_Success;
    Layout const layout{inRowBytes, inOffset, inFormat, inWidth, inHeight};
    if (i32 const refused = CheckTerms(inDevice, inSources, inWeights, inCount, outDestination, layout))
        return refused;
    std::deque<Term> terms;
    for (int i = 0; i < inCount; ++i)
        terms.push_back({inSources[i], inWeights[i]});
    if (terms.size() <= kSlots)
        return LaunchGroup(inDevice, terms, outDestination, layout);
    return AccumulateInGroups(inDevice, std::move(terms), outDestination, layout);
}

} // namespace KR
