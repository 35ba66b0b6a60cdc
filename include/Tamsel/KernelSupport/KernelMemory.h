/*
 * Gives kernel bodies the same six read and write helpers, plus KR_AS_BUFFER, in each of the three
 * dialects, so a kernel never touches the storage format itself. OpenCL casts the buffer pointer
 * and uses the half built-ins, CUDA loads and stores whole pixels through casts, and HLSL works
 * out word indices in a structured buffer. CUDA and HLSL convert through the functions of
 * KernelHalf.h. Element i of a given type and width lies at the same byte offset in all three, so
 * a change to one layout must be made in the others. The helpers don't clamp: the index must
 * already be in range.
 */
#pragma once
// Float buffers: pixels of four, two or one channel, stored as 32-bit floats or, when is16Bit is set and
// the language has half floats, as halves (widened exactly, narrowed toward zero). Indices count elements
// of the type read, never bytes. A buffer of another declared type is passed through KR_AS_BUFFER.

#include <Tamsel/KernelSupport/KernelHalf.h>

#if defined(KR_DIALECT_OPENCL)

#define KR_AS_BUFFER(T, inBuffer) ((__global T*)(inBuffer))

KR_FUNC float4 ReadFloat4(__global float4 const* inImage, int inIndex, bool inIs16Bit)
{
    // The guard survives into the runtime's text as an #if. Where the device lacks half support
    // this branch is gone, inIs16Bit has no effect and the buffer is read as 32-bit floats.
    KR_IF_16F
    if (inIs16Bit)
        return vload_half4(inIndex, (__global half const*)inImage);
    KR_ENDIF_16F
    return inImage[inIndex];
}

KR_FUNC void WriteFloat4(float4 inPixel, __global float4* outImage, int inIndex, bool inIs16Bit)
{
    KR_IF_16F
    if (inIs16Bit) {
        // The offset counts groups of four halves, so index 3 writes bytes 24 to 31. The vstorea
        // form requires that address to be aligned to 8 bytes, which vload_half4 does not; rtz
        // gives the rounding toward zero.
        vstorea_half4_rtz(inPixel, inIndex, (__global half*)outImage);
        return;
    }
    KR_ENDIF_16F
    outImage[inIndex] = inPixel;
}

KR_FUNC float2 ReadFloat2(__global float2 const* inImage, int inIndex, bool inIs16Bit)
{
    KR_IF_16F
    if (inIs16Bit)
        return vload_half2(inIndex, (__global half const*)inImage);
    KR_ENDIF_16F
    return inImage[inIndex];
}

KR_FUNC void WriteFloat2(float2 inValue, __global float2* outImage, int inIndex, bool inIs16Bit)
{
    KR_IF_16F
    if (inIs16Bit) {
        // Here the aligned form needs a 4-byte boundary, the size of a pair of halves.
        vstorea_half2_rtz(inValue, inIndex, (__global half*)outImage);
        return;
    }
    KR_ENDIF_16F
    outImage[inIndex] = inValue;
}

KR_FUNC float ReadFloat(__global float const* inImage, int inIndex, bool inIs16Bit)
{
    KR_IF_16F
    if (inIs16Bit)
        return vload_half(inIndex, (__global half const*)inImage);
    KR_ENDIF_16F
    return inImage[inIndex];
}

KR_FUNC void WriteFloat(float inValue, __global float* outImage, int inIndex, bool inIs16Bit)
{
    KR_IF_16F
    if (inIs16Bit) {
        // A single half: index 5 goes to byte 10, and the half beside it is untouched.
        vstore_half_rtz(inValue, inIndex, (__global half*)outImage);
        return;
    }
    KR_ENDIF_16F
    outImage[inIndex] = inValue;
}

#elif defined(KR_DIALECT_CUDA)

#define KR_AS_BUFFER(T, inBuffer) reinterpret_cast<T*>(inBuffer)

// Two halves in a word, the first in its low bits; a pixel of halves is read and written whole.
KR_FUNC uint KrPackHalves(float inLow, float inHigh)
{
    // The conversion returns no bits above the low 16, so the two can be joined without a mask:
    // (1.0, -2.0) gives 0x3C00 and 0xC000, packed as 0xC0003C00.
    return KrFloatToHalfTowardZero(inLow) | (KrFloatToHalfTowardZero(inHigh) << 16);
}

KR_FUNC float4 ReadFloat4(float4 const* inImage, int inIndex, bool inIs16Bit)
{
    if (inIs16Bit) {
        // The ll factor makes the byte offset 64-bit; with 16-byte pixels, index 200000000 is
        // already past the range of int. The check has to come before the access it covers.
        KR_CHECK_ACCESS(inImage, 8ll * inIndex, 8, false);
        const uint2 words = reinterpret_cast<uint2 const*>(inImage)[inIndex];
        return make_float4(KrHalfToFloat(words.x & 0xFFFFu), KrHalfToFloat(words.x >> 16),
                           KrHalfToFloat(words.y & 0xFFFFu), KrHalfToFloat(words.y >> 16));
    }
    KR_CHECK_ACCESS(inImage, 16ll * inIndex, 16, false);
    return inImage[inIndex];
}

KR_FUNC void WriteFloat4(float4 inPixel, float4* outImage, int inIndex, bool inIs16Bit)
{
    if (inIs16Bit) {
        KR_CHECK_ACCESS(outImage, 8ll * inIndex, 8, true);
        reinterpret_cast<uint2*>(outImage)[inIndex] =
            make_uint2(KrPackHalves(inPixel.x, inPixel.y), KrPackHalves(inPixel.z, inPixel.w));
        return;
    }
    KR_CHECK_ACCESS(outImage, 16ll * inIndex, 16, true);
    outImage[inIndex] = inPixel;
}

KR_FUNC float2 ReadFloat2(float2 const* inImage, int inIndex, bool inIs16Bit)
{
    if (inIs16Bit) {
        KR_CHECK_ACCESS(inImage, 4ll * inIndex, 4, false);
        const uint word = reinterpret_cast<uint const*>(inImage)[inIndex];
        return make_float2(KrHalfToFloat(word & 0xFFFFu), KrHalfToFloat(word >> 16));
    }
    KR_CHECK_ACCESS(inImage, 8ll * inIndex, 8, false);
    return inImage[inIndex];
}

KR_FUNC void WriteFloat2(float2 inValue, float2* outImage, int inIndex, bool inIs16Bit)
{
    if (inIs16Bit) {
        KR_CHECK_ACCESS(outImage, 4ll * inIndex, 4, true);
        reinterpret_cast<uint*>(outImage)[inIndex] = KrPackHalves(inValue.x, inValue.y);
        return;
    }
    KR_CHECK_ACCESS(outImage, 8ll * inIndex, 8, true);
    outImage[inIndex] = inValue;
}

KR_FUNC float ReadFloat(float const* inImage, int inIndex, bool inIs16Bit)
{
    // Element size depends on the flag, so one check ahead of the branch serves both widths.
    KR_CHECK_ACCESS(inImage, (inIs16Bit ? 2ll : 4ll) * inIndex, inIs16Bit ? 2 : 4, false);
    if (inIs16Bit)
        return KrHalfToFloat(reinterpret_cast<unsigned short const*>(inImage)[inIndex]);
    return inImage[inIndex];
}

KR_FUNC void WriteFloat(float inValue, float* outImage, int inIndex, bool inIs16Bit)
{
    KR_CHECK_ACCESS(outImage, (inIs16Bit ? 2ll : 4ll) * inIndex, inIs16Bit ? 2 : 4, true);
    if (inIs16Bit) {
        // A 16-bit store leaves the other half of the word alone, so no atomic merge is needed
        // here, unlike in HLSL.
        reinterpret_cast<unsigned short*>(outImage)[inIndex] = (unsigned short)KrFloatToHalfTowardZero(inValue);
        return;
    }
    outImage[inIndex] = inValue;
}

#elif defined(KR_DIALECT_HLSL)

// The type is dropped because every HLSL buffer is an array of uint; the helper that is called
// decides how the words are read.
#define KR_AS_BUFFER(T, inBuffer) (inBuffer)

// Stores narrower than a word change their part of it atomically, so that neighbours stored by other
// work items survive.
KR_FUNC void KrStoreBits(RWStructuredBuffer<uint> ioBuffer, uint inWord, uint inShift, uint inMask, uint inValue)
{
    // Clearing and setting are two separate atomic steps. Other fields of the word keep their
    // values, but two work items storing to the same field could leave the OR of both values, so
    // each field needs a single writer.
    InterlockedAnd(ioBuffer[inWord], ~(inMask << inShift));
    InterlockedOr(ioBuffer[inWord], (inValue & inMask) << inShift);
}

KR_FUNC uint KrPackHalves(float inLow, float inHigh)
{
    return KrFloatToHalfTowardZero(inLow) | (KrFloatToHalfTowardZero(inHigh) << 16);
}

KR_FUNC float4 ReadFloat4(RWStructuredBuffer<uint> inImage, int inIndex, bool inIs16Bit)
{
    if (inIs16Bit) {
        // Two words per pixel of halves: index 3 reads words 6 and 7, red and green in the first.
        const uint low = inImage[2 * inIndex];
        const uint high = inImage[2 * inIndex + 1];
        return float4(KrHalfToFloat(low & 0xFFFFu), KrHalfToFloat(low >> 16), KrHalfToFloat(high & 0xFFFFu),
                      KrHalfToFloat(high >> 16));
    }
    return asfloat(
        uint4(inImage[4 * inIndex], inImage[4 * inIndex + 1], inImage[4 * inIndex + 2], inImage[4 * inIndex + 3]));
}

KR_FUNC void WriteFloat4(float4 inPixel, RWStructuredBuffer<uint> outImage, int inIndex, bool inIs16Bit)
{
    if (inIs16Bit) {
        // The pixel fills both words completely, so plain stores cannot disturb a neighbour.
        outImage[2 * inIndex] = KrPackHalves(inPixel.x, inPixel.y);
        outImage[2 * inIndex + 1] = KrPackHalves(inPixel.z, inPixel.w);
        return;
    }
    outImage[4 * inIndex] = asuint(inPixel.x);
    outImage[4 * inIndex + 1] = asuint(inPixel.y);
    outImage[4 * inIndex + 2] = asuint(inPixel.z);
    outImage[4 * inIndex + 3] = asuint(inPixel.w);
}

KR_FUNC float2 ReadFloat2(RWStructuredBuffer<uint> inImage, int inIndex, bool inIs16Bit)
{
    if (inIs16Bit) {
        const uint word = inImage[inIndex];
        return float2(KrHalfToFloat(word & 0xFFFFu), KrHalfToFloat(word >> 16));
    }
    return asfloat(uint2(inImage[2 * inIndex], inImage[2 * inIndex + 1]));
}

KR_FUNC void WriteFloat2(float2 inValue, RWStructuredBuffer<uint> outImage, int inIndex, bool inIs16Bit)
{
    if (inIs16Bit) {
        outImage[inIndex] = KrPackHalves(inValue.x, inValue.y);
        return;
    }
    outImage[2 * inIndex] = asuint(inValue.x);
    outImage[2 * inIndex + 1] = asuint(inValue.y);
}

KR_FUNC float ReadFloat(RWStructuredBuffer<uint> inImage, int inIndex, bool inIs16Bit)
{
    // Two elements share a word: index 5 is word 2, shifted down by 16 to take its upper half.
    if (inIs16Bit)
        return KrHalfToFloat((inImage[inIndex >> 1] >> (uint)((inIndex & 1) * 16)) & 0xFFFFu);
    return asfloat(inImage[inIndex]);
}

KR_FUNC void WriteFloat(float inValue, RWStructuredBuffer<uint> outImage, int inIndex, bool inIs16Bit)
{
    if (inIs16Bit) {
        // The neighbouring element may belong to another work item, so only this half is replaced:
        // index 5 changes bits 16 to 31 of word 2.
        KrStoreBits(outImage, (uint)inIndex >> 1, (uint)(inIndex & 1) * 16u, 0xFFFFu, KrFloatToHalfTowardZero(inValue));
        return;
    }
    outImage[inIndex] = asuint(inValue);
}

#endif
