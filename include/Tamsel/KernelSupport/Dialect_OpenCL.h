#pragma once
// The dialect in OpenCL C. The build preprocesses a module into self-contained text; the runtime compiles
// it with its own options, among them KR_OPENCL_SUPPORTS_16F (see KernelHalf.h).

#define KR_FUNC static __inline__
#define KR_CONSTANT __constant
#define KR_GLOBAL_PTR(T) __global T*
#define KR_LOCAL_PTR(T) __local T*

#define make_float2(x, y) ((float2)((x), (y)))
#define make_float4(x, y, z, w) ((float4)((x), (y), (z), (w)))
#define make_int2(x, y) ((int2)((x), (y)))
#define make_int4(x, y, z, w) ((int4)((x), (y), (z), (w)))
#define make_uint2(x, y) ((uint2)((x), (y)))
#define make_uint4(x, y, z, w) ((uint4)((x), (y), (z), (w)))

#define AsFloat(v) as_float(v)
#define AsUInt(v) as_uint(v)
#define AsInt(v) as_int(v)
#define Mul24(a, b) mul24((a), (b))

KR_FUNC float saturate(float inValue) { return clamp(inValue, 0.0f, 1.0f); }

KR_FUNC uint2 KernelXYUnsigned() { return make_uint2((uint)get_global_id(0), (uint)get_global_id(1)); }

KR_FUNC uint2 ThreadIDUnsigned() { return make_uint2((uint)get_local_id(0), (uint)get_local_id(1)); }

KR_FUNC uint2 BlockIDUnsigned() { return make_uint2((uint)get_group_id(0), (uint)get_group_id(1)); }

KR_FUNC uint2 BlockSizeUnsigned() { return make_uint2((uint)get_local_size(0), (uint)get_local_size(1)); }

KR_FUNC void SyncThreads() { barrier(CLK_LOCAL_MEM_FENCE); }
