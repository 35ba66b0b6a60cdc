#pragma once
// Kernel declarations. A kernel's parameter list is written once and its entry points are generated from
// it for every language of the dialect:
//
//   KR_KERNEL(FillWithColorKernel_32,
//             KR_BUFFER(float4, outImage) KR_INT(inPitch) KR_FORMAT(inDeviceFormat) KR_FLOAT4(inColor),
//             KR_XY(inXY))
//   {
//       ... the kernel's body, which sees the parameters and inXY ...
//   }
//
// The body becomes the function <Name>_Delegate, taking the parameters, then the work-group arrays, then
// the index values; the entry point <Name> takes the parameters and calls it. Parameters, in the order
// the host binds them:
//   KR_BUFFER(T, name)             a device buffer of T (a structured buffer of 32-bit words in HLSL)
//   KR_INT, KR_UINT, KR_FLOAT, KR_FORMAT (a DevicePixelFormat), KR_FLOAT2, KR_INT2, KR_UINT2, KR_FLOAT4,
//   KR_INT4, KR_UINT4 (name)       values; KR_VALUE(T, name) for another type of those sizes
//   KR_TEXTURE(name)               a texture read through KrFetch (on CUDA the module's texture reference
//                                  of the same name, its parameter an unused 8-byte value)
//   KR_LOCAL_BUFFER(T, name, max)  work-group memory that the host sizes (OpenCL, CUDA) or that holds max
//                                  elements (HLSL); CUDA passes no parameter for it
// Index values, in the order the body takes them: KR_XY (the global id), KR_THREAD (the local id),
// KR_BLOCK (the group id), KR_BLOCKSIZE (the local size), each a uint2 of the given name.
//
// KR_KERNEL_GROUP(Name, Params, Indices, X, Y) fixes the work group at X x Y where a language needs it
// fixed (HLSL's numthreads); plain kernels take 1 x 1 there, the size the host launches on Direct3D.
// KR_KERNEL_SHARED(Name, Params, Indices, Shared, X, Y) also declares fixed work-group arrays,
// KR_SHARED(T, name, count) each: declared by the entry point and passed to the body, except in HLSL,
// where they live at file scope and the body reaches them by name, so their names are unique in a module.

#include <Tamsel/KernelSupport/KernelCore.h>

#include <boost/preprocessor/arithmetic/add.hpp>
#include <boost/preprocessor/arithmetic/dec.hpp>
#include <boost/preprocessor/arithmetic/div.hpp>
#include <boost/preprocessor/arithmetic/inc.hpp>
#include <boost/preprocessor/arithmetic/mod.hpp>
#include <boost/preprocessor/arithmetic/mul.hpp>
#include <boost/preprocessor/cat.hpp>
#include <boost/preprocessor/control/iif.hpp>
#include <boost/preprocessor/logical/bool.hpp>
#include <boost/preprocessor/punctuation/comma_if.hpp>
#include <boost/preprocessor/seq/filter.hpp>
#include <boost/preprocessor/seq/first_n.hpp>
#include <boost/preprocessor/seq/fold_left.hpp>
#include <boost/preprocessor/seq/for_each.hpp>
#include <boost/preprocessor/seq/for_each_i.hpp>
#include <boost/preprocessor/seq/size.hpp>
#include <boost/preprocessor/stringize.hpp>
#include <boost/preprocessor/tuple/eat.hpp>
#include <boost/preprocessor/tuple/elem.hpp>

// Parameters are (kind, type, name, extra) tuples.
#define KR_BUFFER(T, N) ((BUF, T, N, 0))
#define KR_VALUE(T, N) ((VAL, T, N, 0))
#define KR_TEXTURE(N) ((TEX, float4, N, 0))
#define KR_LOCAL_BUFFER(T, N, MAX) ((LOC, T, N, MAX))
#define KR_INT(N) KR_VALUE(int, N)
#define KR_UINT(N) KR_VALUE(uint, N)
#define KR_FLOAT(N) KR_VALUE(float, N)
#define KR_FORMAT(N) KR_VALUE(DevicePixelFormat, N)
#define KR_FLOAT2(N) KR_VALUE(float2, N)
#define KR_INT2(N) KR_VALUE(int2, N)
#define KR_UINT2(N) KR_VALUE(uint2, N)
#define KR_FLOAT4(N) KR_VALUE(float4, N)
#define KR_INT4(N) KR_VALUE(int4, N)
#define KR_UINT4(N) KR_VALUE(uint4, N)

#define KR_XY(N) ((KernelXYUnsigned, N))
#define KR_THREAD(N) ((ThreadIDUnsigned, N))
#define KR_BLOCK(N) ((BlockIDUnsigned, N))
#define KR_BLOCKSIZE(N) ((BlockSizeUnsigned, N))

#define KR_SHARED(T, N, COUNT) ((1, T, N, COUNT))
#define KR_NO_SHARED ((0, int, kr_none, 1))

#define KR_KERNEL(Name, Params, Indices) KR_KERNEL_IMPL(Name, Params, Indices, KR_NO_SHARED, 1, 1)
#define KR_KERNEL_GROUP(Name, Params, Indices, X, Y) KR_KERNEL_IMPL(Name, Params, Indices, KR_NO_SHARED, X, Y)
#define KR_KERNEL_SHARED(Name, Params, Indices, Shared, X, Y) KR_KERNEL_IMPL(Name, Params, Indices, Shared, X, Y)

// ---- parameter access ----
#define KR_P_KIND(p) BOOST_PP_TUPLE_ELEM(4, 0, p)
#define KR_P_TYPE(p) BOOST_PP_TUPLE_ELEM(4, 1, p)
#define KR_P_NAME(p) BOOST_PP_TUPLE_ELEM(4, 2, p)
#define KR_P_EXTRA(p) BOOST_PP_TUPLE_ELEM(4, 3, p)
#define KR_P_APPLY(prefix, p) BOOST_PP_CAT(prefix, KR_P_KIND(p))(KR_P_TYPE(p), KR_P_NAME(p), KR_P_EXTRA(p))

// A comma-separated list: prefix##KIND(type, name, extra) for every parameter.
#define KR_LIST_ELEMENT(r, prefix, i, p) BOOST_PP_COMMA_IF(i) KR_P_APPLY(prefix, p)
#define KR_LIST(prefix, Params) BOOST_PP_SEQ_FOR_EACH_I(KR_LIST_ELEMENT, prefix, Params)
// The same without separators.
#define KR_EACH_ELEMENT(r, prefix, p) KR_P_APPLY(prefix, p)
#define KR_EACH(prefix, Params) BOOST_PP_SEQ_FOR_EACH(KR_EACH_ELEMENT, prefix, Params)

// The parameters that the language passes (without the work-group buffer where it takes none).
#define KR_IS_PASSED_BUF 1
#define KR_IS_PASSED_VAL 1
#define KR_IS_PASSED_TEX 1
#define KR_IS_PASSED_LOC 0
#define KR_IS_PASSED(s, data, p) BOOST_PP_CAT(KR_IS_PASSED_, KR_P_KIND(p))
#define KR_PASSED(Params) BOOST_PP_SEQ_FILTER(KR_IS_PASSED, ~, Params)

// Index values: ", uint2 name" for the body's signature, ", Function()" for the call.
#define KR_INDEX_PARAMETER(r, data, i) , uint2 BOOST_PP_TUPLE_ELEM(2, 1, i)
#define KR_INDEX_ARGUMENT(r, data, i) , BOOST_PP_TUPLE_ELEM(2, 0, i)()
#define KR_INDEX_PARAMETERS(Indices) BOOST_PP_SEQ_FOR_EACH(KR_INDEX_PARAMETER, ~, Indices)
#define KR_INDEX_ARGUMENTS(Indices) BOOST_PP_SEQ_FOR_EACH(KR_INDEX_ARGUMENT, ~, Indices)

// Fixed work-group arrays: (present, type, name, count).
#define KR_S_PRESENT(s) BOOST_PP_TUPLE_ELEM(4, 0, s)
#define KR_S_APPLY(macro, s)                                                                                           \
    BOOST_PP_IIF(KR_S_PRESENT(s), macro, BOOST_PP_TUPLE_EAT(3))                                                        \
    (BOOST_PP_TUPLE_ELEM(4, 1, s), BOOST_PP_TUPLE_ELEM(4, 2, s), BOOST_PP_TUPLE_ELEM(4, 3, s))
#define KR_SHARED_ELEMENT(r, macro, s) KR_S_APPLY(macro, s)
#define KR_SHARED_EACH(macro, Shared) BOOST_PP_SEQ_FOR_EACH(KR_SHARED_ELEMENT, macro, Shared)
#define KR_SHARED_POINTER(T, N, COUNT) , KR_LOCAL_PTR(T) N
#define KR_SHARED_NAME(T, N, COUNT) , N

// Every language but HLSL: the body's prototype, and the body's signature that the kernel's code follows.
#define KR_BODY_PARAMETER_BUF(T, N, X) KR_GLOBAL_PTR(T) N
#define KR_BODY_PARAMETER_VAL(T, N, X) T N
#define KR_BODY_PARAMETER_TEX(T, N, X) KrTexture N
#define KR_BODY_PARAMETER_LOC(T, N, X) KR_LOCAL_PTR(T) N
#define KR_BODY_SIGNATURE(Name, Params, Indices, Shared)                                                               \
    KR_FUNC void Name##_Delegate(KR_LIST(KR_BODY_PARAMETER_, Params) KR_SHARED_EACH(KR_SHARED_POINTER, Shared)         \
                                     KR_INDEX_PARAMETERS(Indices))

#if defined(KR_DIALECT_OPENCL)

#define KrTexture __read_only image2d_t
#define KR_SHARED_DECLARATION(T, N, COUNT) __local T N[COUNT];
#define KR_ENTRY_ARGUMENT_BUF(T, N, X) N
#define KR_ENTRY_ARGUMENT_VAL(T, N, X) N
#define KR_ENTRY_ARGUMENT_TEX(T, N, X) N
#define KR_ENTRY_ARGUMENT_LOC(T, N, X) N

#define KR_KERNEL_IMPL(Name, Params, Indices, Shared, X, Y)                                                            \
    KR_BODY_SIGNATURE(Name, Params, Indices, Shared);                                                                  \
    __kernel void Name(KR_LIST(KR_BODY_PARAMETER_, Params))                                                            \
    {                                                                                                                  \
        KR_SHARED_EACH(KR_SHARED_DECLARATION, Shared)                                                                  \
        Name##_Delegate(KR_LIST(KR_ENTRY_ARGUMENT_, Params) KR_SHARED_EACH(KR_SHARED_NAME, Shared)                     \
                            KR_INDEX_ARGUMENTS(Indices));                                                              \
    }                                                                                                                  \
    KR_BODY_SIGNATURE(Name, Params, Indices, Shared)

#elif defined(KR_DIALECT_CUDA) && !defined(KR_DIALECT_CUDA_CPU)

// nvcc: unmangled entries with the OpenCL parameter order; a texture parameter is an unused 8-byte value
// and its reads go through a fetcher of the module's texture reference; work-group memory that the host
// sizes is the launch's dynamic shared memory and takes no parameter.
#define KR_SHARED_DECLARATION(T, N, COUNT) __shared__ T N[COUNT];
#define KR_ENTRY_PARAMETER_BUF(T, N, X) T* N
#define KR_ENTRY_PARAMETER_VAL(T, N, X) T N
#define KR_ENTRY_PARAMETER_TEX(T, N, X) unsigned long long N
#define KR_DYNAMIC_BUF(T, N, X)
#define KR_DYNAMIC_VAL(T, N, X)
#define KR_DYNAMIC_TEX(T, N, X)
#define KR_DYNAMIC_LOC(T, N, X) extern __shared__ float4 kr_DynamicShared[];

// Lists that also know the kernel's name, which the texture fetchers carry.
#define KR_NAMED_APPLY(prefix, Name, p) BOOST_PP_CAT(prefix, KR_P_KIND(p))(Name, KR_P_TYPE(p), KR_P_NAME(p))
#define KR_NAMED_EACH_ELEMENT(r, data, p)                                                                              \
    KR_NAMED_APPLY(BOOST_PP_TUPLE_ELEM(2, 0, data), BOOST_PP_TUPLE_ELEM(2, 1, data), p)
#define KR_NAMED_EACH(prefix, Name, Params) BOOST_PP_SEQ_FOR_EACH(KR_NAMED_EACH_ELEMENT, (prefix, Name), Params)
#define KR_NAMED_LIST_ELEMENT(r, data, i, p)                                                                           \
    BOOST_PP_COMMA_IF(i) KR_NAMED_APPLY(BOOST_PP_TUPLE_ELEM(2, 0, data), BOOST_PP_TUPLE_ELEM(2, 1, data), p)
#define KR_NAMED_LIST(prefix, Name, Params) BOOST_PP_SEQ_FOR_EACH_I(KR_NAMED_LIST_ELEMENT, (prefix, Name), Params)
#define KR_FETCHER_BUF(K, T, N)
#define KR_FETCHER_VAL(K, T, N)
#define KR_FETCHER_TEX(K, T, N) KR_TEXTURE_FETCHER(K, N)
#define KR_FETCHER_LOC(K, T, N)
#define KR_ENTRY_ARGUMENT_BUF(K, T, N) N
#define KR_ENTRY_ARGUMENT_VAL(K, T, N) N
#define KR_ENTRY_ARGUMENT_TEX(K, T, N) KR_TEXTURE_VALUE(K, N)
#define KR_ENTRY_ARGUMENT_LOC(K, T, N) reinterpret_cast<T*>(kr_DynamicShared)

#define KR_KERNEL_IMPL(Name, Params, Indices, Shared, X, Y)                                                            \
    KR_BODY_SIGNATURE(Name, Params, Indices, Shared);                                                                  \
    KR_NAMED_EACH(KR_FETCHER_, Name, Params)                                                                           \
    extern "C" __global__ void Name(KR_LIST(KR_ENTRY_PARAMETER_, KR_PASSED(Params)))                                   \
    {                                                                                                                  \
        KR_SHARED_EACH(KR_SHARED_DECLARATION, Shared)                                                                  \
        KR_EACH(KR_DYNAMIC_, Params)                                                                                   \
        Name##_Delegate(KR_NAMED_LIST(KR_ENTRY_ARGUMENT_, Name, Params) KR_SHARED_EACH(KR_SHARED_NAME, Shared)         \
                            KR_INDEX_ARGUMENTS(Indices));                                                              \
    }                                                                                                                  \
    KR_BODY_SIGNATURE(Name, Params, Indices, Shared)

#elif defined(KR_DIALECT_CUDA_CPU)

// The CPU build: the entry unpacks the parameter block, laid out as the PTX parameter list (each value
// at its own alignment, in order), and registers itself with the module.
#define KR_SHARED_DECLARATION_CPU(T, N, COUNT)                                                                         \
    T* const N = static_cast<T*>(KrCpuStaticShared(BOOST_PP_STRINGIZE(N), sizeof(T) * (COUNT)));
#define KR_MEMBER_BUF(T, N, X) T* N;
#define KR_MEMBER_VAL(T, N, X) T N;
#define KR_MEMBER_TEX(T, N, X) unsigned long long N;
#define KR_MEMBER_LOC(T, N, X)
#define KR_CPU_ARGUMENT_BUF(T, N, X) kr_Parameters.N
#define KR_CPU_ARGUMENT_VAL(T, N, X) kr_Parameters.N
#define KR_CPU_ARGUMENT_TEX(T, N, X)                                                                                   \
    KrTexture { BOOST_PP_STRINGIZE(N) }
#define KR_CPU_ARGUMENT_LOC(T, N, X) static_cast<T*>(KrCpuDynamicShared())
// The parameters as the driver checks them: "B<name>;" a buffer, "V<name>;" a value, "T<name>;" a texture.
#define KR_CPU_DESCRIPTION_BUF(T, N, X) "B" BOOST_PP_STRINGIZE(N) ";"
#define KR_CPU_DESCRIPTION_VAL(T, N, X) "V" BOOST_PP_STRINGIZE(N) ";"
#define KR_CPU_DESCRIPTION_TEX(T, N, X) "T" BOOST_PP_STRINGIZE(N) ";"
#define KR_CPU_DESCRIPTION_LOC(T, N, X)

#define KR_KERNEL_IMPL(Name, Params, Indices, Shared, X, Y)                                                            \
    KR_BODY_SIGNATURE(Name, Params, Indices, Shared);                                                                  \
    namespace {                                                                                                        \
    struct Name##_KrParameters {                                                                                       \
        KR_EACH(KR_MEMBER_, Params)                                                                                    \
    };                                                                                                                 \
    void Name##_KrEntry(void const* inParameters)                                                                      \
    {                                                                                                                  \
        Name##_KrParameters const& kr_Parameters = *static_cast<Name##_KrParameters const*>(inParameters);             \
        KR_SHARED_EACH(KR_SHARED_DECLARATION_CPU, Shared)                                                              \
        Name##_Delegate(KR_LIST(KR_CPU_ARGUMENT_, Params) KR_SHARED_EACH(KR_SHARED_NAME, Shared)                       \
                            KR_INDEX_ARGUMENTS(Indices));                                                              \
    }                                                                                                                  \
    KrCpuKernelRegistration const Name##_KrRegistration{#Name, &Name##_KrEntry,                                        \
                                                        "" KR_EACH(KR_CPU_DESCRIPTION_, Params)};                      \
    }                                                                                                                  \
    KR_BODY_SIGNATURE(Name, Params, Indices, Shared)

#elif defined(KR_DIALECT_HLSL)

// Resources take the register of their argument's position, so that sorting the descriptor ranges by
// register keeps the argument order; the constant buffer comes last, its values at the offsets the host
// writes them (each at the next multiple of its own size).
#define KR_HLSL_PARAMETER_BUF(T, N, X) RWStructuredBuffer<uint> N
#define KR_HLSL_PARAMETER_VAL(T, N, X) T N
#define KR_HLSL_PARAMETER_TEX(T, N, X) KrTexture N
#define KR_HLSL_ARGUMENT_BUF(T, N, X) BOOST_PP_CAT(kr_, N)
#define KR_HLSL_ARGUMENT_VAL(T, N, X) BOOST_PP_CAT(kr_, N)
#define KR_HLSL_ARGUMENT_TEX(T, N, X) BOOST_PP_CAT(kr_, N)
#define KR_HLSL_SHARED_DECLARATION(T, N, COUNT) groupshared T N[COUNT];
#define KR_HLSL_LOCAL_BUF(T, N, X)
#define KR_HLSL_LOCAL_VAL(T, N, X)
#define KR_HLSL_LOCAL_TEX(T, N, X)
#define KR_HLSL_LOCAL_LOC(T, N, X) groupshared T N[X];

#define KR_WORDS_int 1
#define KR_WORDS_uint 1
#define KR_WORDS_float 1
#define KR_WORDS_DevicePixelFormat 1
#define KR_WORDS_float2 2
#define KR_WORDS_int2 2
#define KR_WORDS_uint2 2
#define KR_WORDS_float4 4
#define KR_WORDS_int4 4
#define KR_WORDS_uint4 4
#define KR_WORDS(T) BOOST_PP_CAT(KR_WORDS_, T)
#define KR_ALIGN_UP(off, n) BOOST_PP_MUL(BOOST_PP_DIV(BOOST_PP_ADD(off, BOOST_PP_DEC(n)), n), n)

// The end, in 32-bit words, of the values among the first i parameters.
#define KR_END_BUF(off, T) off
#define KR_END_TEX(off, T) off
#define KR_END_LOC(off, T) off
#define KR_END_VAL(off, T) BOOST_PP_ADD(KR_ALIGN_UP(off, KR_WORDS(T)), KR_WORDS(T))
#define KR_END_STEP(s, off, p) BOOST_PP_CAT(KR_END_, KR_P_KIND(p))(off, KR_P_TYPE(p))
#define KR_END_FIRST(Params, i) BOOST_PP_SEQ_FOLD_LEFT(KR_END_STEP, 0, BOOST_PP_SEQ_FIRST_N(i, Params))
#define KR_END_BEFORE(Params, i) BOOST_PP_IIF(BOOST_PP_BOOL(i), KR_END_FIRST, 0 BOOST_PP_TUPLE_EAT(2))(Params, i)
#define KR_COMPONENT_0 x
#define KR_COMPONENT_1 y
#define KR_COMPONENT_2 z
#define KR_COMPONENT_3 w
#define KR_PACKOFFSET(w) packoffset(BOOST_PP_CAT(c, BOOST_PP_DIV(w, 4)).BOOST_PP_CAT(KR_COMPONENT_, BOOST_PP_MOD(w, 4)))

#define KR_HLSL_DECLARATION(r, Params, i, p) BOOST_PP_CAT(KR_HLSL_DECLARATION_, KR_P_KIND(p))(Params, i, p)
#define KR_HLSL_DECLARATION_BUF(Params, i, p)                                                                          \
    RWStructuredBuffer<uint> BOOST_PP_CAT(kr_, KR_P_NAME(p)) : register(BOOST_PP_CAT(u, i));
#define KR_HLSL_DECLARATION_TEX(Params, i, p) KrTexture BOOST_PP_CAT(kr_, KR_P_NAME(p)) : register(BOOST_PP_CAT(t, i));
#define KR_HLSL_DECLARATION_VAL(Params, i, p)
#define KR_HLSL_DECLARATION_LOC(Params, i, p)
#define KR_HLSL_CONSTANT(r, Params, i, p) BOOST_PP_CAT(KR_HLSL_CONSTANT_, KR_P_KIND(p))(Params, i, p)
#define KR_HLSL_CONSTANT_BUF(Params, i, p)
#define KR_HLSL_CONSTANT_TEX(Params, i, p)
#define KR_HLSL_CONSTANT_LOC(Params, i, p)
#define KR_HLSL_CONSTANT_VAL(Params, i, p)                                                                             \
    KR_P_TYPE(p)                                                                                                       \
    BOOST_PP_CAT(kr_, KR_P_NAME(p)) : KR_PACKOFFSET(KR_ALIGN_UP(KR_END_BEFORE(Params, i), KR_WORDS(KR_P_TYPE(p))));

#define KR_COUNT_VAL 1
#define KR_COUNT_BUF 0
#define KR_COUNT_TEX 0
#define KR_COUNT_LOC 0
#define KR_COUNT_STEP(s, n, p) BOOST_PP_ADD(n, BOOST_PP_CAT(KR_COUNT_, KR_P_KIND(p)))
#define KR_VALUE_COUNT(Params) BOOST_PP_SEQ_FOLD_LEFT(KR_COUNT_STEP, 0, Params)
#define KR_HLSL_CONSTANT_BUFFER(Params)                                                                                \
    cbuffer kr_Constants : register(BOOST_PP_CAT(b, BOOST_PP_SEQ_SIZE(Params))){                                       \
                               BOOST_PP_SEQ_FOR_EACH_I(KR_HLSL_CONSTANT, Params, Params)};
#define KR_HLSL_CONSTANTS(Params)                                                                                      \
    BOOST_PP_IIF(BOOST_PP_BOOL(KR_VALUE_COUNT(Params)), KR_HLSL_CONSTANT_BUFFER, BOOST_PP_TUPLE_EAT(1))(Params)

#define KR_KERNEL_IMPL(Name, Params, Indices, Shared, X, Y)                                                            \
    KR_SHARED_EACH(KR_HLSL_SHARED_DECLARATION, Shared)                                                                 \
    KR_EACH(KR_HLSL_LOCAL_, Params)                                                                                    \
    void Name##_Delegate(KR_LIST(KR_HLSL_PARAMETER_, KR_PASSED(Params)) KR_INDEX_PARAMETERS(Indices));                 \
    __KR_DIRECTIVE__(ifdef KR_ENTRY_##Name)                                                                            \
    BOOST_PP_SEQ_FOR_EACH_I(KR_HLSL_DECLARATION, Params, Params)                                                       \
    KR_HLSL_CONSTANTS(Params)                                                                                          \
    [numthreads(X, Y, 1)] void Name(uint3 kr_Global                                                                    \
                                    : SV_DispatchThreadID, uint3 kr_Local                                              \
                                    : SV_GroupThreadID, uint3 kr_Group                                                 \
                                    : SV_GroupID) {                                                                    \
        kr_GlobalID = kr_Global;                                                                                       \
        kr_LocalID = kr_Local;                                                                                         \
        kr_GroupID = kr_Group;                                                                                         \
        kr_GroupSize = uint3(X, Y, 1);                                                                                 \
        Name##_Delegate(KR_LIST(KR_HLSL_ARGUMENT_, KR_PASSED(Params)) KR_INDEX_ARGUMENTS(Indices));                    \
    } __KR_DIRECTIVE__(endif) void Name##_Delegate(KR_LIST(KR_HLSL_PARAMETER_, KR_PASSED(Params))                      \
                                                       KR_INDEX_PARAMETERS(Indices))

#endif
