#pragma once
// The dialect in HLSL, compiled to one compute shader per kernel. HLSL has no pointers: a buffer parameter
// is a structured buffer of 32-bit words, read and written through the helpers of KernelMemory.h, and a
// texture is read with Load, the dialect doing any filtering. Work-group memory is declared at file scope
// with a fixed size, and so is the work group (numthreads).

#define KR_FUNC inline
#define KR_CONSTANT static const
#define KR_GLOBAL_PTR(T) RWStructuredBuffer<uint>

#define make_float2(x, y) float2((x), (y))
#define make_float4(x, y, z, w) float4((x), (y), (z), (w))
#define make_int2(x, y) int2((x), (y))
#define make_int4(x, y, z, w) int4((x), (y), (z), (w))
#define make_uint2(x, y) uint2((x), (y))
#define make_uint4(x, y, z, w) uint4((x), (y), (z), (w))

#define AsFloat(v) asfloat(v)
#define AsUInt(v) asuint(v)
#define AsInt(v) asint(v)
#define Mul24(a, b) ((a) * (b))
#define fabs(v) abs(v)

// The system values of the work item, set by the entry point before it calls the kernel's body.
static uint3 kr_GlobalID;
static uint3 kr_LocalID;
static uint3 kr_GroupID;
static uint3 kr_GroupSize;

KR_FUNC uint2 KernelXYUnsigned() { return kr_GlobalID.xy; }

KR_FUNC uint2 ThreadIDUnsigned() { return kr_LocalID.xy; }

KR_FUNC uint2 BlockIDUnsigned() { return kr_GroupID.xy; }

KR_FUNC uint2 BlockSizeUnsigned() { return kr_GroupSize.xy; }

KR_FUNC void SyncThreads() { GroupMemoryBarrierWithGroupSync(); }

// A texture parameter, and the sampler states that the other languages give their samplers.
#define KrTexture Texture2D<float4>
#define KR_TEXTURE_FETCHER(Kernel, Name)
