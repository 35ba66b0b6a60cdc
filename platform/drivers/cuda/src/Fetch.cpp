// Texture fetches: address modes, filtering and format conversion of a texture reference's binding.
#include "Block.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <Imath/half.h>

namespace KorrinCuda {
namespace {

// A height or depth of 1 counts as absent, so its coordinate is ignored; a texture with depth
// above 1 is three-dimensional even when its height is 1.
unsigned Dimensions(TextureState const& inTexture) { return inTexture.mDepth > 1 ? 3 : inTexture.mHeight > 1 ? 2 : 1; }

// The texel index for an address mode, or false for a border texel.
bool Address(long inIndex, size_t inSize, CUaddress_mode inMode, long& outIndex)
{
    long const size = long(inSize);
    switch (inMode) {
    case CU_TR_ADDRESS_MODE_WRAP:
        // The remainder takes the sign of the index, so size is added before the second one: with
        // size 4, index -1 gives -1, then 3.
        outIndex = ((inIndex % size) + size) % size;
        return true;
    case CU_TR_ADDRESS_MODE_MIRROR: {
        // The pattern repeats every 2 * size texels, the second half running backwards, so edge
        // texels appear twice: with size 4, index 4 gives 3, and index -1 gives period 7 and texel
        // 0.
        long period = ((inIndex % (2 * size)) + 2 * size) % (2 * size);
        outIndex = period < size ? period : 2 * size - 1 - period;
        return true;
    }
    case CU_TR_ADDRESS_MODE_BORDER:
        outIndex = inIndex;
        return inIndex >= 0 && inIndex < size;
    case CU_TR_ADDRESS_MODE_CLAMP:
        // Leaves the switch for the clamp below, which also serves a mode value that no case
        // names.
        break;
    }
    outIndex = std::clamp(inIndex, 0L, size - 1);
    return true;
}

// Reads one channel as a float. 8- and 16-bit integers are scaled to 0..1 unless inAsInteger is
// set, so a byte of 255 gives 1.0 or 255.0; the other formats ignore the flag.
float Channel(std::byte const* inTexel, CUarray_format inFormat, unsigned inChannel, bool inAsInteger)
{
    switch (inFormat) {
    case CU_AD_FORMAT_UNSIGNED_INT8: {
        float value = float(std::to_integer<uint8_t>(inTexel[inChannel]));
        return inAsInteger ? value : value / 255.0f;
    }
    case CU_AD_FORMAT_UNSIGNED_INT16: {
        uint16_t value;
        // Copying the bytes avoids any demand on the texel's alignment.
        std::memcpy(&value, inTexel + 2 * inChannel, 2);
        return inAsInteger ? float(value) : float(value) / 65535.0f;
    }
    case CU_AD_FORMAT_UNSIGNED_INT32: {
        uint32_t value;
        std::memcpy(&value, inTexel + 4 * inChannel, 4);
        // Floats hold every integer only up to 2^24, so 16777217 becomes 16777216.
        return float(value);
    }
    case CU_AD_FORMAT_HALF: {
        uint16_t bits;
        std::memcpy(&bits, inTexel + 2 * inChannel, 2);
        Imath::half value;
        value.setBits(bits);
        return float(value);
    }
    case CU_AD_FORMAT_FLOAT: {
        float value;
        std::memcpy(&value, inTexel + 4 * inChannel, 4);
        return value;
    }
    }
    return 0.0f;
}

struct Sampler {
    TextureState const& mTexture;
    BlockState& mBlock;

    KorrinCudaFloat4 Texel(long const (&inIndex)[3]) const
    {
        size_t const sizes[3] = {mTexture.mWidth, mTexture.mHeight, mTexture.mDepth};
        // Unused dimensions stay 0, so their pitch terms drop out of the address.
        long index[3] = {0, 0, 0};
        for (unsigned d = 0; d < Dimensions(mTexture); ++d)
            if (!Address(inIndex[d], sizes[d], mTexture.mAddressModes[d], index[d]))
                return {0, 0, 0, 0};
        size_t texelBytes = ChannelBytes(mTexture.mFormat) * mTexture.mChannels;
        std::byte const* texel = mTexture.mData + size_t(index[2]) * mTexture.mSlicePitch +
                                 size_t(index[1]) * mTexture.mRowPitch + size_t(index[0]) * texelBytes;
        // The whole texel must lie within mBegin..mEnd; one that ends exactly at mEnd is accepted.
        if (texel < mTexture.mBegin || texel + texelBytes > mTexture.mEnd) {
            mBlock.Fault(CUDA_ERROR_ILLEGAL_ADDRESS, "texture " + mTexture.mName + " read outside its memory");
            return {0, 0, 0, 0};
        }
        // Channels the texture lacks read as 0, w included.
        float values[4] = {0, 0, 0, 0};
        bool asInteger = (mTexture.mFlags & CU_TRSF_READ_AS_INTEGER) != 0;
        for (unsigned c = 0; c < mTexture.mChannels; ++c)
            values[c] = Channel(texel, mTexture.mFormat, c, asInteger);
        return {values[0], values[1], values[2], values[3]};
    }

    // Point sampling reads the texel under the coordinate; linear sampling blends the 2, 4 or 8 nearest.
    KorrinCudaFloat4 Sample(float const (&inCoordinates)[3]) const
    {
        unsigned const dimensions = Dimensions(mTexture);
        size_t const sizes[3] = {mTexture.mWidth, mTexture.mHeight, mTexture.mDepth};
        bool const linear = mTexture.mFilter == CU_TR_FILTER_MODE_LINEAR;
        long first[3] = {0, 0, 0};
        float weight[3] = {0, 0, 0};
        for (unsigned d = 0; d < dimensions; ++d) {
            float u = inCoordinates[d];
            if (mTexture.mFlags & CU_TRSF_NORMALIZED_COORDINATES)
                u *= float(sizes[d]);
            // Texel centres lie at half coordinates: linear sampling at 2.5 gives texel 2 alone,
            // at 2.0 an even blend of texels 1 and 2.
            u -= linear ? 0.5f : 0.0f;
            // Rounding down rather than towards zero sends -0.25 to texel -1, which the address
            // mode then resolves.
            first[d] = long(std::floor(u));
            weight[d] = linear ? u - std::floor(u) : 0.0f;
        }
        KorrinCudaFloat4 sum{0, 0, 0, 0};
        // Bit d of the corner number selects the upper neighbour along dimension d.
        unsigned const corners = linear ? 1u << dimensions : 1u;
        for (unsigned corner = 0; corner < corners; ++corner) {
            long index[3];
            float w = 1.0f;
            for (unsigned d = 0; d < 3; ++d) {
                bool upper = (corner >> d) & 1u;
                index[d] = first[d] + (upper ? 1 : 0);
                // The corner weights sum to 1: in 2-D with weights 0.25 and 0.5, corner 1 gets
                // 0.25 * 0.5 = 0.125.
                w *= linear && d < dimensions ? (upper ? weight[d] : 1.0f - weight[d]) : 1.0f;
            }
            KorrinCudaFloat4 texel = Texel(index);
            sum = {sum.x + w * texel.x, sum.y + w * texel.y, sum.z + w * texel.z, sum.w + w * texel.w};
        }
        return sum;
    }
};

} // namespace

// Searches the textures of the running block's plan by name; a failure is recorded on the block
// and the fetch returns zeros.
KorrinCudaFloat4 FetchTexture(char const* inName, float inX, float inY, float inZ)
{
    BlockState& block = CurrentBlock();
    for (TextureState const& texture : block.mPlan->mTextures)
        if (texture.mName == inName) {
            if (texture.mData == nullptr) {
                block.Fault(CUDA_ERROR_LAUNCH_FAILED, "texture " + texture.mName + " is not bound");
                return {0, 0, 0, 0};
            }
            return Sampler{texture, block}.Sample({inX, inY, inZ});
        }
    block.Fault(CUDA_ERROR_LAUNCH_FAILED, std::string("the module has no texture reference ") + inName);
    return {0, 0, 0, 0};
}

} // namespace KorrinCuda
