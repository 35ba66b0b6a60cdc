// Kernels in the kernel dialect, built for the processor as the library's modules are, so that every access
// they make goes through the dialect's memory helpers. DialectTestKernels.ptx declares them.
#include <Korrin/KernelSupport/KernelMemory.h>

// The helpers, in the order of their numbers: each reads or writes one element at inIndex.
enum DialectHelper {
    kReadFloat4,
    kWriteFloat4,
    kReadHalf4,
    kWriteHalf4,
    kReadFloat2,
    kWriteFloat2,
    kReadHalf2,
    kWriteHalf2,
    kReadFloat,
    kWriteFloat,
    kReadHalf,
    kWriteHalf,
    kReadUChar,
    kWriteUChar,
    kReadUChar2,
    kWriteUChar2,
    kReadUChar4,
    kWriteUChar4,
    kReadUShort,
    kWriteUShort,
    kReadUShort4,
    kWriteUShort4
};

KR_FUNC void Access(KR_GLOBAL_PTR(float4) ioData, int inHelper, int inIndex)
{
    float4 const pixel = make_float4(1.0f, 2.0f, 3.0f, 4.0f);
    KR_GLOBAL_PTR(float2) const pairs = KR_AS_BUFFER(float2, ioData);
    KR_GLOBAL_PTR(float) const floats = KR_AS_BUFFER(float, ioData);
    KR_GLOBAL_PTR(int) const ints = KR_AS_BUFFER(int, ioData);
    switch (inHelper) {
    case kReadFloat4:
    case kReadHalf4:
        ReadFloat4(ioData, inIndex, inHelper == kReadHalf4);
        break;
    case kWriteFloat4:
    case kWriteHalf4:
        WriteFloat4(pixel, ioData, inIndex, inHelper == kWriteHalf4);
        break;
    case kReadFloat2:
    case kReadHalf2:
        ReadFloat2(pairs, inIndex, inHelper == kReadHalf2);
        break;
    case kWriteFloat2:
    case kWriteHalf2:
        WriteFloat2(make_float2(1.0f, 2.0f), pairs, inIndex, inHelper == kWriteHalf2);
        break;
    case kReadFloat:
    case kReadHalf:
        ReadFloat(floats, inIndex, inHelper == kReadHalf);
        break;
    case kWriteFloat:
    case kWriteHalf:
        WriteFloat(1.0f, floats, inIndex, inHelper == kWriteHalf);
        break;
    case kReadUChar:
        ReadUCharIndex(ints, inIndex);
        break;
    case kWriteUChar:
        WriteUCharIndex(ints, inIndex, 7u);
        break;
    case kReadUChar2:
        ReadUChar2Index(ints, inIndex);
        break;
    case kWriteUChar2:
        WriteUChar2Index(ints, inIndex, make_uint2(7u, 8u));
        break;
    case kReadUChar4:
        ReadUChar4Index(ints, inIndex);
        break;
    case kWriteUChar4:
        WriteUChar4Index(ints, inIndex, make_uint4(7u, 8u, 9u, 10u));
        break;
    case kReadUShort:
        ReadUShortIndex(ints, inIndex);
        break;
    case kWriteUShort:
        WriteUShortIndex(ints, inIndex, 7u);
        break;
    case kReadUShort4:
        ReadUShort4Index(ints, inIndex);
        break;
    case kWriteUShort4:
        WriteUShort4Index(ints, inIndex, make_uint4(7u, 8u, 9u, 10u));
        break;
    }
}

// One access by the first work item of the grid.
KR_KERNEL(AccessAt, KR_BUFFER(float4, ioData) KR_INT(inHelper) KR_INT(inIndex), KR_XY(inXY))
{
    if (inXY.x == 0 && inXY.y == 0)
        Access(ioData, inHelper, inIndex);
}

// inValue into the first inCount floats, one per work item.
KR_KERNEL(FillFloats, KR_BUFFER(float, outData) KR_INT(inCount) KR_FLOAT(inValue), KR_XY(inXY))
{
    if ((int)inXY.x < inCount)
        WriteFloat(inValue, outData, (int)inXY.x, false);
}
