#pragma once
// Contexts, current per thread as a stack.
#include "Streams.h"

namespace KorrinCuda {

class Context : public Object {
public:
    Context(CUdevice inDevice, unsigned inFlags);
    std::string Describe() const override;
    void Start(uintptr_t inHandle); // makes the null stream once the context has its handle
    CUdevice Device() const { return mDevice; }
    uintptr_t Handle() const { return mHandle; }
    StreamPtr const& NullStream() const { return mNullStream; }
    // Waits for every stream of the context; returns the first sticky error.
    CUresult Synchronize() const;

private:
    CUdevice const mDevice;
    unsigned const mFlags;
    uintptr_t mHandle = 0;
    StreamPtr mNullStream;
};

using ContextPtr = std::shared_ptr<Context>;

// The calling thread's current context, or CUDA_ERROR_INVALID_CONTEXT.
CUresult CurrentContext(ContextPtr& outContext);

} // namespace KorrinCuda
