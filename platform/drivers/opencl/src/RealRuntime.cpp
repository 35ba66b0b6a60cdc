#include "Layer.h"

#include <dlfcn.h>

#include <cstdio>

namespace KorrinOpenCLLayer {
namespace {

// The installed runtime is found under the same file name as the layer's own; the layer's own name
// differs, so the system loads the runtime and not the layer again.
constexpr char kRuntimeName[] = "libOpenCL.so.1";

RealRuntime Load()
{
    RealRuntime runtime;
    void* const library = dlopen(kRuntimeName, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        Report(std::string("the installed OpenCL runtime cannot be loaded: ") + dlerror());
        return runtime;
    }
    // The runtime stays loaded for the rest of the process.
#define KRL_BIND(inName) runtime.inName = reinterpret_cast<decltype(runtime.inName)>(dlsym(library, #inName));
#define KRL_BIND_FORWARDED(inName, inArity) KRL_BIND(inName)
    KRL_OWN_ENTRY_POINTS(KRL_BIND)
    KRL_FORWARDED_ENTRY_POINTS(KRL_BIND_FORWARDED)
#undef KRL_BIND
#undef KRL_BIND_FORWARDED
    return runtime;
}

} // namespace

RealRuntime const& Real()
{
    static RealRuntime const sRuntime = Load();
    return sRuntime;
}

void Report(std::string const& inText) { std::fprintf(stderr, "[opencl layer] %s\n", inText.c_str()); }

cl_int AnswerBytes(void const* inData, size_t inBytes, size_t inSize, void* outValue, size_t* outSize)
{
    if (outValue && inSize < inBytes)
        return CL_INVALID_VALUE;
    if (outValue)
        std::memcpy(outValue, inData, inBytes);
    if (outSize)
        *outSize = inBytes;
    return CL_SUCCESS;
}

cl_int AnswerText(std::string const& inText, size_t inSize, void* outValue, size_t* outSize)
{
    return AnswerBytes(inText.c_str(), inText.size() + 1, inSize, outValue, outSize);
}

} // namespace KorrinOpenCLLayer
