/*
 * Gives kernels one set of names for reading and writing 8- and 16-bit elements, with one of two
 * bodies chosen by dialect. Under HLSL the buffer is an array of 32-bit words, so elements are
 * shifted and masked out of them; elsewhere the buffer is cast to a byte or short type and indexed
 * directly. Both bodies take the same indices and put x in the lowest bits or at the lowest
 * address, so on little-endian devices a change to one layout needs the same change in the other.
 */
#pragma once
// Integer buffers, passed as int buffers and read at the element type: bytes, byte pairs and quads,
// 16-bit values and their quads. Indices count elements; writes keep the low bits of each value.

#include <Korrin/KernelSupport/KernelCore.h>
#include <Tamsel/KernelSupport/KernelMemory.h>

#if defined(KR_DIALECT_HLSL)

KR_FUNC uint ReadUCharIndex(RWStructuredBuffer<uint> inBuffer, int inIndex)
{
    // Four bytes share a word: index 6 is in word 1 at shift 16, bits 16 to 23.
    return (inBuffer[inIndex >> 2] >> (uint)((inIndex & 3) * 8)) & 0xFFu;
}

KR_FUNC void WriteUCharIndex(RWStructuredBuffer<uint> outBuffer, int inIndex, uint inValue)
{
    // The word also holds three neighbouring bytes, so the store goes through KrStoreBits with a
    // shift and a mask instead of a plain assignment.
    KrStoreBits(outBuffer, (uint)inIndex >> 2, (uint)(inIndex & 3) * 8u, 0xFFu, inValue);
}

KR_FUNC uint2 ReadUChar2Index(RWStructuredBuffer<uint> inBuffer, int inIndex)
{
    const uint pair = (inBuffer[inIndex >> 1] >> (uint)((inIndex & 1) * 16)) & 0xFFFFu;
    return uint2(pair & 0xFFu, pair >> 8);
}

KR_FUNC void WriteUChar2Index(RWStructuredBuffer<uint> outBuffer, int inIndex, uint2 inValue)
{
    // Both components are masked before they are joined; otherwise an x of 0x1FF would set the
    // lowest bit of y.
    const uint pair = (inValue.x & 0xFFu) | ((inValue.y & 0xFFu) << 8);
    KrStoreBits(outBuffer, (uint)inIndex >> 1, (uint)(inIndex & 1) * 16u, 0xFFFFu, pair);
}

KR_FUNC uint4 ReadUChar4Index(RWStructuredBuffer<uint> inBuffer, int inIndex)
{
    const uint quad = inBuffer[inIndex];
    // The last component needs no mask, since shifting an unsigned word right by 24 brings in
    // zeros.
    return uint4(quad & 0xFFu, (quad >> 8) & 0xFFu, (quad >> 16) & 0xFFu, quad >> 24);
}

KR_FUNC void WriteUChar4Index(RWStructuredBuffer<uint> outBuffer, int inIndex, uint4 inValue)
{
    // A quad fills its word exactly, so plain assignment disturbs no neighbour.
    outBuffer[inIndex] =
        (inValue.x & 0xFFu) | ((inValue.y & 0xFFu) << 8) | ((inValue.z & 0xFFu) << 16) | ((inValue.w & 0xFFu) << 24);
}

KR_FUNC uint ReadUShortIndex(RWStructuredBuffer<uint> inBuffer, int inIndex)
{
    return (inBuffer[inIndex >> 1] >> (uint)((inIndex & 1) * 16)) & 0xFFFFu;
}

KR_FUNC void WriteUShortIndex(RWStructuredBuffer<uint> outBuffer, int inIndex, uint inValue)
{
    KrStoreBits(outBuffer, (uint)inIndex >> 1, (uint)(inIndex & 1) * 16u, 0xFFFFu, inValue);
}

KR_FUNC uint4 ReadUShort4Index(RWStructuredBuffer<uint> inBuffer, int inIndex)
{
    // A quad spans two words: index 3 reads words 6 and 7.
    const uint low = inBuffer[2 * inIndex];
    const uint high = inBuffer[2 * inIndex + 1];
    return uint4(low & 0xFFFFu, low >> 16, high & 0xFFFFu, high >> 16);
}

KR_FUNC void WriteUShort4Index(RWStructuredBuffer<uint> outBuffer, int inIndex, uint4 inValue)
{
    outBuffer[2 * inIndex] = (inValue.x & 0xFFFFu) | ((inValue.y & 0xFFFFu) << 16);
    outBuffer[2 * inIndex + 1] = (inValue.z & 0xFFFFu) | ((inValue.w & 0xFFFFu) << 16);
}

#else

#if defined(KR_DIALECT_OPENCL)
// OpenCL pointers carry their address space, so the cast types must name __global too.
typedef __global uchar* KrBytes;
typedef __global ushort* KrShorts;
#elif defined(KR_DIALECT_CUDA_CPU)
typedef KrCpuBufferView<unsigned char> KrBytes;
typedef KrCpuBufferView<unsigned short> KrShorts;
#else
typedef unsigned char* KrBytes;
typedef unsigned short* KrShorts;
#endif

KR_FUNC uint ReadUCharIndex(KR_GLOBAL_PTR(int) inBuffer, int inIndex) { return ((KrBytes)inBuffer)[inIndex]; }

KR_FUNC void WriteUCharIndex(KR_GLOBAL_PTR(int) outBuffer, int inIndex, uint inValue)
{
    ((KrBytes)outBuffer)[inIndex] = (unsigned char)inValue;
}

KR_FUNC uint2 ReadUChar2Index(KR_GLOBAL_PTR(int) inBuffer, int inIndex)
{
    // The cast binds before the addition, so the offset counts bytes; added to the int pointer
    // first, it would reach four times as far.
    const KrBytes bytes = (KrBytes)inBuffer + 2 * inIndex;
    return make_uint2(bytes[0], bytes[1]);
}

KR_FUNC void WriteUChar2Index(KR_GLOBAL_PTR(int) outBuffer, int inIndex, uint2 inValue)
{
    const KrBytes bytes = (KrBytes)outBuffer + 2 * inIndex;
    bytes[0] = (unsigned char)inValue.x;
    bytes[1] = (unsigned char)inValue.y;
}

KR_FUNC uint4 ReadUChar4Index(KR_GLOBAL_PTR(int) inBuffer, int inIndex)
{
    const KrBytes bytes = (KrBytes)inBuffer + 4 * inIndex;
    return make_uint4(bytes[0], bytes[1], bytes[2], bytes[3]);
}

KR_FUNC void WriteUChar4Index(KR_GLOBAL_PTR(int) outBuffer, int inIndex, uint4 inValue)
{
    const KrBytes bytes = (KrBytes)outBuffer + 4 * inIndex;
    bytes[0] = (unsigned char)inValue.x;
    bytes[1] = (unsigned char)inValue.y;
    bytes[2] = (unsigned char)inValue.z;
    bytes[3] = (unsigned char)inValue.w;
}

KR_FUNC uint ReadUShortIndex(KR_GLOBAL_PTR(int) inBuffer, int inIndex) { return ((KrShorts)inBuffer)[inIndex]; }

KR_FUNC void WriteUShortIndex(KR_GLOBAL_PTR(int) outBuffer, int inIndex, uint inValue)
{
    ((KrShorts)outBuffer)[inIndex] = (unsigned short)inValue;
}

KR_FUNC uint4 ReadUShort4Index(KR_GLOBAL_PTR(int) inBuffer, int inIndex)
{
    // Index 3 starts at short 12, byte 24, the same place as word 6 in the HLSL body.
    const KrShorts shorts = (KrShorts)inBuffer + 4 * inIndex;
    return make_uint4(shorts[0], shorts[1], shorts[2], shorts[3]);
}

KR_FUNC void WriteUShort4Index(KR_GLOBAL_PTR(int) outBuffer, int inIndex, uint4 inValue)
{
    const KrShorts shorts = (KrShorts)outBuffer + 4 * inIndex;
    // The narrowing casts stand in for the HLSL masks: 65537 is stored as 1, not clamped to 65535.
    shorts[0] = (unsigned short)inValue.x;
    shorts[1] = (unsigned short)inValue.y;
    shorts[2] = (unsigned short)inValue.z;
    shorts[3] = (unsigned short)inValue.w;
}

#endif
