/*
 * Sizes and stores CUDA arrays, and keeps what a texture reference is bound to until a launch
 * reads it. An Array works out its byte count once, then owns or borrows its texels, while
 * TexRef's binding methods turn an array or a linear address into the same TextureState form.
 * Methods that can refuse a call do so before touching that state, so a refused call leaves the
 * old binding whole. Snapshot copies the state under the same mutex and turns the weak link to a
 * bound array into a strong one.
 */
#include "Arrays.h"

#include "Contexts.h"
#include "Memory.h"

namespace KorrinCuda {

// Zero doubles as the validity test: SetFormat, BindLinear and cuArray3DCreate refuse a format
// that yields it, signed integer formats included.
size_t ChannelBytes(CUarray_format inFormat)
{
    switch (inFormat) {
    case CU_AD_FORMAT_UNSIGNED_INT8:
        return 1;
    case CU_AD_FORMAT_UNSIGNED_INT16:
    case CU_AD_FORMAT_HALF:
        return 2;
    case CU_AD_FORMAT_UNSIGNED_INT32:
    case CU_AD_FORMAT_FLOAT:
        return 4;
    }
    return 0;
}

bool ArrayBytes(CUDA_ARRAY3D_DESCRIPTOR const& inDescriptor, size_t& outBytes)
{
    // Zero marks an absent dimension and counts as one: width 64, height 0, depth 0 in one-channel
    // float gives 64 * 4 * 1 * 1 = 256 bytes.
    size_t const rows = inDescriptor.Height == 0 ? 1 : inDescriptor.Height;
    size_t const slices = inDescriptor.Depth == 0 ? 1 : inDescriptor.Depth;
    return !__builtin_mul_overflow(inDescriptor.Width, ChannelBytes(inDescriptor.Format) * inDescriptor.NumChannels,
                                   &outBytes) &&
           !__builtin_mul_overflow(outBytes, rows, &outBytes) && !__builtin_mul_overflow(outBytes, slices, &outBytes);
}

Array::Array(CUDA_ARRAY3D_DESCRIPTOR const& inDescriptor) : mDescriptor{inDescriptor}
{
    size_t bytes = 0;
    if (!ArrayBytes(mDescriptor, bytes))
        throw std::bad_alloc();
    mData.resize(bytes);
    // Points into mData, which must therefore keep its size from here on.
    mStorage = mData.data();
    mPitch = RowBytes();
}

// mData stays empty here, so the texels live only as long as the other owner keeps them.
Array::Array(CUDA_ARRAY3D_DESCRIPTOR const& inDescriptor, std::byte* inStorage, size_t inPitch)
    : mDescriptor{inDescriptor}, mStorage(inStorage), mPitch(inPitch)
{
}

std::string Array::Describe() const
{
    return "array " + std::to_string(mDescriptor.Width) + "x" + std::to_string(mDescriptor.Height) + "x" +
           std::to_string(mDescriptor.Depth) + " format " + std::to_string(unsigned(mDescriptor.Format)) + " x" +
           std::to_string(mDescriptor.NumChannels);
}

size_t Array::RowBytes() const
{
    return mDescriptor.Width * ChannelBytes(mDescriptor.Format) * mDescriptor.NumChannels;
}

TexRef::TexRef(std::string inName, uintptr_t inContext)
{
    mState.mName = std::move(inName);
    mContext = inContext;
}

std::string TexRef::Describe() const { return "texture reference " + mState.mName; }

TextureState TexRef::Snapshot() const
{
    std::lock_guard lock(mMutex);
    TextureState state = mState;
    if (mBoundToArray) {
        // The reference holds its array weakly, so a binding does not keep a destroyed array
        // alive. The lock either pins the array for the holder of this copy or fails, and then the
        // copy reads as unbound.
        state.mArray = mBoundArray.lock();
        if (state.mArray == nullptr)
            state.mData = nullptr; // the bound array was destroyed
    }
    return state;
}

CUresult TexRef::BindArray(ArrayPtr inArray, unsigned inFlags)
{
    if (inFlags != CU_TRSA_OVERRIDE_FORMAT)
        return CUDA_ERROR_INVALID_VALUE;
    CUDA_ARRAY3D_DESCRIPTOR const& descriptor = inArray->Descriptor();
    std::lock_guard lock(mMutex);
    mState.mData = inArray->Data();
    mState.mWidth = descriptor.Width;
    mState.mHeight = inArray->Rows();
    mState.mDepth = inArray->Slices();
    mState.mRowPitch = inArray->Pitch();
    mState.mSlicePitch = mState.mRowPitch * mState.mHeight;
    // The array's own format replaces whatever SetFormat stored before.
    mState.mFormat = descriptor.Format;
    mState.mChannels = descriptor.NumChannels;
    mState.mBegin = mState.mData;
    // With a pitch of 256, 32 rows and 4 slices, the slice pitch is 8192 and the end lies 32768
    // bytes after the start.
    mState.mEnd = mState.mData + mState.mSlicePitch * mState.mDepth;
    mBoundArray = inArray;
    mBoundToArray = true;
    return CUDA_SUCCESS;
}

CUresult TexRef::BindLinear(CUdeviceptr inAddress, CUDA_ARRAY_DESCRIPTOR const& inDescriptor, size_t inPitch)
{
    size_t texel = ChannelBytes(inDescriptor.Format) * inDescriptor.NumChannels;
    bool channelsValid =
        inDescriptor.NumChannels == 1 || inDescriptor.NumChannels == 2 || inDescriptor.NumChannels == 4;
    if (texel == 0 || !channelsValid || inDescriptor.Width == 0 || inDescriptor.Height == 0 ||
        inAddress % kTextureAlignment != 0)
        return CUDA_ERROR_INVALID_VALUE;
    // A single row never steps by its pitch, so the 1-D binding may pass any byte count here.
    if (inDescriptor.Height > 1 && (inPitch == 0 || inPitch % 32 != 0)) // the texture pitch alignment
        return CUDA_ERROR_INVALID_VALUE;
    Range range;
    // A base rounded down to the alignment may lie before memory that starts unaligned (registered host memory).
    if (!Memory::Get().FindRange(uintptr_t(inAddress), range) &&
        !Memory::Get().FindRangeFrom(uintptr_t(inAddress), kTextureAlignment, range))
        return CUDA_ERROR_INVALID_VALUE;
    std::lock_guard lock(mMutex);
    // The limits are those of the whole allocation, not of the bound rows; after the second lookup
    // mData may lie below mBegin.
    mState.mBegin = reinterpret_cast<std::byte const*>(range.mBase);
    mState.mEnd = reinterpret_cast<std::byte const*>(range.mBase + range.mSize);
    mState.mData = reinterpret_cast<std::byte const*>(uintptr_t(inAddress));
    mState.mWidth = inDescriptor.Width;
    mState.mHeight = inDescriptor.Height;
    mState.mDepth = 1;
    mState.mRowPitch = inPitch;
    mState.mSlicePitch = inPitch * inDescriptor.Height;
    mState.mFormat = inDescriptor.Format;
    mState.mChannels = inDescriptor.NumChannels;
    // Without dropping the old array, Snapshot would still consult it and could null this linear
    // address.
    mBoundArray.reset();
    mBoundToArray = false;
    return CUDA_SUCCESS;
}

CUresult TexRef::SetFormat(CUarray_format inFormat, int inChannels)
{
    if (ChannelBytes(inFormat) == 0 || (inChannels != 1 && inChannels != 2 && inChannels != 4))
        return CUDA_ERROR_INVALID_VALUE;
    std::lock_guard lock(mMutex);
    mState.mFormat = inFormat;
    mState.mChannels = unsigned(inChannels);
    return CUDA_SUCCESS;
}

CUresult TexRef::SetAddressMode(int inDimension, CUaddress_mode inMode)
{
    // The unsigned cast makes a negative mode a huge number, so one comparison refuses both ends.
    if (inDimension < 0 || inDimension > 2 || unsigned(inMode) > CU_TR_ADDRESS_MODE_BORDER)
        return CUDA_ERROR_INVALID_VALUE;
    std::lock_guard lock(mMutex);
    mState.mAddressModes[size_t(inDimension)] = inMode;
    return CUDA_SUCCESS;
}

CUresult TexRef::SetFilterMode(CUfilter_mode inMode)
{
    if (unsigned(inMode) > CU_TR_FILTER_MODE_LINEAR)
        return CUDA_ERROR_INVALID_VALUE;
    std::lock_guard lock(mMutex);
    mState.mFilter = inMode;
    return CUDA_SUCCESS;
}

CUresult TexRef::SetFlags(unsigned inFlags)
{
    std::lock_guard lock(mMutex);
    mState.mFlags = inFlags;
    return CUDA_SUCCESS;
}

} // namespace KorrinCuda
