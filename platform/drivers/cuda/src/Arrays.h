#pragma once
// Arrays (texture storage) and texture references.
#include "Driver.h"

#include <array>

namespace KorrinCuda {

// Bytes of one channel of a format, 0 for a format arrays do not take.
size_t ChannelBytes(CUarray_format inFormat);
// The bytes of an array's texels; false when they are more than 64 bits count.
bool ArrayBytes(CUDA_ARRAY3D_DESCRIPTOR const& inDescriptor, size_t& outBytes);

class Array : public Object {
public:
    explicit Array(CUDA_ARRAY3D_DESCRIPTOR const& inDescriptor);
    std::string Describe() const override;
    CUDA_ARRAY3D_DESCRIPTOR const& Descriptor() const { return mDescriptor; }
    size_t RowBytes() const;                // the bytes of a row's texels
    size_t Pitch() const { return mPitch; } // bytes from one row to the next
    size_t Rows() const { return mDescriptor.Height == 0 ? 1 : mDescriptor.Height; }
    size_t Slices() const { return mDescriptor.Depth == 0 ? 1 : mDescriptor.Depth; }
    std::byte* Data() { return mStorage; }

protected:
    // An array over storage of another owner, rows inPitch bytes apart.
    Array(CUDA_ARRAY3D_DESCRIPTOR const& inDescriptor, std::byte* inStorage, size_t inPitch);

private:
    CUDA_ARRAY3D_DESCRIPTOR const mDescriptor;
    std::vector<std::byte> mData;
    std::byte* mStorage;
    size_t mPitch;
};

using ArrayPtr = std::shared_ptr<Array>;

// The array of a mapped graphics resource, over the resource's own storage (which inOwner keeps): valid from
// the map to the unmap, and never the caller's to destroy.
class MappedArray : public Array {
public:
    MappedArray(CUDA_ARRAY3D_DESCRIPTOR const& inDescriptor, std::byte* inStorage, size_t inPitch,
                std::shared_ptr<void const> inOwner)
        : Array(inDescriptor, inStorage, inPitch), mOwner(std::move(inOwner))
    {
    }
    std::string Describe() const override { return "mapped " + Array::Describe(); }

private:
    std::shared_ptr<void const> const mOwner;
};

// What a fetch reads: a snapshot of a texture reference's binding, taken at launch.
struct TextureState {
    std::string mName;
    std::byte const* mData = nullptr;           // null while nothing is bound
    std::byte const* mBegin = nullptr;          // start of the memory the binding may read
    std::byte const* mEnd = nullptr;            // end of the memory the binding may read
    size_t mWidth = 0, mHeight = 1, mDepth = 1; // texels
    size_t mRowPitch = 0, mSlicePitch = 0;      // bytes
    CUarray_format mFormat = CU_AD_FORMAT_FLOAT;
    unsigned mChannels = 1;
    std::array<CUaddress_mode, 3> mAddressModes{CU_TR_ADDRESS_MODE_WRAP, CU_TR_ADDRESS_MODE_WRAP,
                                                CU_TR_ADDRESS_MODE_WRAP};
    CUfilter_mode mFilter = CU_TR_FILTER_MODE_POINT;
    unsigned mFlags = 0;
    ArrayPtr mArray; // keeps a bound array alive while a launch reads it
};

class TexRef : public Object {
public:
    TexRef(std::string inName, uintptr_t inContext);
    std::string Describe() const override;
    TextureState Snapshot() const;
    CUresult BindArray(ArrayPtr inArray, unsigned inFlags);
    CUresult BindLinear(CUdeviceptr inAddress, CUDA_ARRAY_DESCRIPTOR const& inDescriptor, size_t inPitch);
    CUresult SetFormat(CUarray_format inFormat, int inChannels);
    CUresult SetAddressMode(int inDimension, CUaddress_mode inMode);
    CUresult SetFilterMode(CUfilter_mode inMode);
    CUresult SetFlags(unsigned inFlags);

private:
    mutable std::mutex mMutex; // guards the state
    TextureState mState;
    std::weak_ptr<Array> mBoundArray;
    bool mBoundToArray = false;
};

using TexRefPtr = std::shared_ptr<TexRef>;

} // namespace KorrinCuda
