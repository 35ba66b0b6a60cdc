#include "Contexts.h"

#include "Memory.h"

#include <algorithm>

namespace KorrinCuda {
namespace {

thread_local std::vector<uintptr_t> sCurrent; // the calling thread's context stack, top at the back

uintptr_t Top() { return sCurrent.empty() ? 0 : sCurrent.back(); }

} // namespace

Context::Context(CUdevice inDevice, unsigned inFlags) : mDevice{inDevice}, mFlags{inFlags} {}

std::string Context::Describe() const
{
    return "context on device " + std::to_string(mDevice) + " (flags " + std::to_string(mFlags) + ")";
}

void Context::Start(uintptr_t inHandle)
{
    mHandle = inHandle;
    mNullStream = std::make_shared<Stream>(inHandle, 0, true);
}

CUresult Context::Synchronize() const
{
    CUresult first = mNullStream->Synchronize();
    for (std::shared_ptr<Object> const& object : Driver::Get().Owned(mHandle))
        if (auto stream = std::dynamic_pointer_cast<Stream>(object))
            if (CUresult result = stream->Synchronize(); first == CUDA_SUCCESS)
                first = result;
    return first;
}

CUresult CurrentContext(ContextPtr& outContext)
{
    outContext = Find<Context>(ToHandle<CUcontext>(Top()));
    return outContext == nullptr ? CUDA_ERROR_INVALID_CONTEXT : CUDA_SUCCESS;
}

} // namespace KorrinCuda

using namespace KorrinCuda;

KORRIN_CUDA_API CUresult cuCtxCreate_v2(CUcontext* outContext, unsigned inFlags, CUdevice inDevice)
{
    return Call("cuCtxCreate", [&] {
        if (outContext == nullptr)
            return CUDA_ERROR_INVALID_VALUE;
        if (CUresult result = Driver::Get().CheckDevice(inDevice))
            return result;
        auto context = std::make_shared<Context>(inDevice, inFlags);
        uintptr_t handle = Driver::Get().Add(context);
        try {
            context->Start(handle);
        } catch (std::bad_alloc const&) { // no null stream: no context
            Driver::Get().Remove(handle);
            throw;
        }
        sCurrent.push_back(handle);
        *outContext = ToHandle<CUcontext>(handle);
        return CUDA_SUCCESS;
    });
}

// Everything the context owns goes with it, after its work has finished.
KORRIN_CUDA_API CUresult cuCtxDestroy_v2(CUcontext inContext)
{
    return Call("cuCtxDestroy", [&] {
        ContextPtr context = Find<Context>(inContext);
        if (context == nullptr)
            return CUDA_ERROR_INVALID_CONTEXT;
        uintptr_t handle = reinterpret_cast<uintptr_t>(inContext);
        context->Synchronize();
        Driver::Get().Remove(handle);
        Driver::Get().RemoveOwnedBy(handle);
        Memory::Get().ReleaseContext(handle);
        std::erase(sCurrent, handle);
        return CUDA_SUCCESS;
    });
}

KORRIN_CUDA_API CUresult cuCtxDestroy(CUcontext inContext) { return cuCtxDestroy_v2(inContext); }

KORRIN_CUDA_API CUresult cuCtxGetCurrent(CUcontext* outContext)
{
    return Call("cuCtxGetCurrent", [&] {
        if (outContext == nullptr)
            return CUDA_ERROR_INVALID_VALUE;
        *outContext = ToHandle<CUcontext>(Top());
        return CUDA_SUCCESS;
    });
}

KORRIN_CUDA_API CUresult cuCtxSetCurrent(CUcontext inContext)
{
    return Call("cuCtxSetCurrent", [&] {
        if (inContext != nullptr && Find<Context>(inContext) == nullptr)
            return CUDA_ERROR_INVALID_CONTEXT;
        uintptr_t handle = reinterpret_cast<uintptr_t>(inContext);
        if (handle == 0)
            sCurrent.clear();
        else if (sCurrent.empty())
            sCurrent.push_back(handle);
        else
            sCurrent.back() = handle;
        return CUDA_SUCCESS;
    });
}

KORRIN_CUDA_API CUresult cuCtxPushCurrent_v2(CUcontext inContext)
{
    return Call("cuCtxPushCurrent", [&] {
        if (Find<Context>(inContext) == nullptr)
            return CUDA_ERROR_INVALID_CONTEXT;
        sCurrent.push_back(reinterpret_cast<uintptr_t>(inContext));
        return CUDA_SUCCESS;
    });
}

KORRIN_CUDA_API CUresult cuCtxPushCurrent(CUcontext inContext) { return cuCtxPushCurrent_v2(inContext); }

KORRIN_CUDA_API CUresult cuCtxPopCurrent_v2(CUcontext* outContext)
{
    return Call("cuCtxPopCurrent", [&] {
        if (sCurrent.empty())
            return CUDA_ERROR_INVALID_CONTEXT;
        if (outContext != nullptr)
            *outContext = ToHandle<CUcontext>(sCurrent.back());
        sCurrent.pop_back();
        return CUDA_SUCCESS;
    });
}

KORRIN_CUDA_API CUresult cuCtxPopCurrent(CUcontext* outContext) { return cuCtxPopCurrent_v2(outContext); }

KORRIN_CUDA_API CUresult cuCtxGetDevice(CUdevice* outDevice)
{
    return Call("cuCtxGetDevice", [&] {
        ContextPtr context;
        if (CUresult result = CurrentContext(context))
            return result;
        if (outDevice == nullptr)
            return CUDA_ERROR_INVALID_VALUE;
        *outDevice = context->Device();
        return CUDA_SUCCESS;
    });
}

KORRIN_CUDA_API CUresult cuCtxSynchronize()
{
    return Call("cuCtxSynchronize", [&] {
        ContextPtr context;
        if (CUresult result = CurrentContext(context))
            return result;
        return context->Synchronize();
    });
}
