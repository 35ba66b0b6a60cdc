#pragma once
// Images over buffers: what the layer keeps of each, and the copies that keep image and buffer alike.

#include "Layer.h"

#include <optional>

namespace KorrinOpenCLLayer {

struct Shadow {
    cl_mem mBuffer = nullptr; // one reference held; of a sub-buffer, its parent
    size_t mOrigin = 0;       // of a sub-buffer, its first byte in the parent
    cl_mem mTight = nullptr;  // the rows packed, when the buffer's pitch is wider than a row; one reference
    size_t mWidth = 0;
    size_t mHeight = 0;
    size_t mRowBytes = 0;
    size_t mPitch = 0;
};

// An image over a buffer that a command uses: filled before it, copied back after it when mBack.
struct Sync {
    cl_mem mImage;
    Shadow mShadow;
    bool mBack;
};

std::optional<Shadow> FindShadow(cl_mem inImage);
// The images over buffers that are arguments of the kernel now; read-only ones are not copied back.
std::vector<Sync> KernelSyncs(cl_kernel inKernel);
void RecordArgument(cl_kernel inKernel, cl_uint inIndex, size_t inSize, void const* inValue);
// A kernel handle the runtime made anew, or destroyed: it has no arguments.
void ForgetKernel(cl_kernel inKernel);

} // namespace KorrinOpenCLLayer
