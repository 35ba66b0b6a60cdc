// Modules, kernels and launches.
#include "Contexts.h"
#include "Modules.h"

#include <cstdio>

using namespace KorrinCuda;

namespace {

// Runs inBody on the kernel behind the handle, or answers CUDA_ERROR_INVALID_HANDLE without
// running it. The shared pointer keeps the kernel alive until the body returns, even if another
// thread unloads the module meanwhile. The kernel's context is not compared here; Launch does that
// for the launch calls.
template <class Body>
CUresult WithFunction(CUfunction inFunction, Body&& inBody)
{
    std::shared_ptr<Function> function = Find<Function>(inFunction);
    return function == nullptr ? CUDA_ERROR_INVALID_HANDLE : inBody(*function);
}

// A module of the current context, for the call inEntry.
std::shared_ptr<Module> FindModule(char const* inEntry, CUmodule inModule, CUresult& outResult)
{
    // A null return means that outResult holds the reason, so callers test the pointer and pass
    // outResult on.
    ContextPtr context;
    if ((outResult = CurrentContext(context)) != CUDA_SUCCESS)
        return nullptr;
    std::shared_ptr<Module> module = Find<Module>(inModule);
    // The comma stores the error in outResult and returns the null pointer in one statement; the
    // refusal below does the same.
    if (module == nullptr)
        return outResult = CUDA_ERROR_INVALID_HANDLE, nullptr;
    // A handle can resolve and still name a module that was loaded in another context.
    if (module->mContext != context->Handle())
        return outResult = RefuseOtherContext(inEntry, module->Describe() + " " + Hex(uintptr_t(inModule)),
                                              module->mContext, "the current context", context->Handle()),
               nullptr;
    return module;
}

// The handle is checked before the name, so an unknown module with a null name answers
// CUDA_ERROR_INVALID_HANDLE.
template <class Body>
CUresult WithModule(char const* inEntry, CUmodule inModule, char const* inName, Body&& inBody)
{
    CUresult result = CUDA_SUCCESS;
    std::shared_ptr<Module> module = FindModule(inEntry, inModule, result);
    if (module == nullptr)
        return result;
    // The bodies compare inName with strings or build a std::string from it, neither of which
    // allows null.
    return inName == nullptr ? CUDA_ERROR_INVALID_VALUE : inBody(*module);
}

// Queues a planned launch; a fault while it runs fails the stream and shows at the next synchronisation.
// The kernel, the stream and the memory of the buffer arguments must all be of the current context.
CUresult Launch(Function const& inKernel, LaunchPlan inPlan, CUstream inStream)
{
    // Every refusal below comes before Enqueue, so a refused launch adds nothing to the stream.
    ContextPtr context;
    if (CUresult result = CurrentContext(context))
        return result;
    StreamPtr stream;
    if (CUresult result = ResolveStream(inStream, stream))
        return result;
    std::string const call = "launch of kernel " + inPlan.mKernel;
    if (inKernel.mContext != context->Handle())
        return RefuseOtherContext(call, "the kernel", inKernel.mContext, "the current context", context->Handle());
    // A null inStream has resolved to the current context's own null stream, so this concerns
    // streams named by handle.
    if (stream->mContext != context->Handle())
        return RefuseOtherContext(call, "stream " + Hex(stream->Handle()), stream->mContext, "the current context",
                                  context->Handle());
    // Only y and z have an upper limit: a grid of 70000 x 1 x 1 passes here, 1 x 70000 x 1 does
    // not.
    KorrinCudaDim3 const& grid = inPlan.mGrid;
    if (grid.x == 0 || grid.y == 0 || grid.z == 0 || grid.y > 65535 || grid.z > 65535)
        return CUDA_ERROR_INVALID_VALUE;
    // Binding happens on the calling thread, so a buffer argument that cannot be addressed is this
    // call's own result and not a later stream failure. It writes to the plan and must therefore
    // precede the move below.
    if (CUresult result = inKernel.BindBuffers(inPlan))
        return result;
    if (BlockThreads() == 0) // a launch that no thread would run is refused now, not failed later
        return CUDA_ERROR_OUT_OF_MEMORY;
    inPlan.mOrder = Driver::Get().GetItemOrder();
    // The closure owns the plan, and with it the mImage reference that keeps the kernel's code
    // loaded after cuModuleUnload.
    Enqueue(stream, [plan = std::move(inPlan)](CUresult) { return RunGrid(plan); });
    return CUDA_SUCCESS;
}

} // namespace

// *outModule is written last, so a failed load leaves the caller's variable as it was.
KORRIN_CUDA_API CUresult cuModuleLoadData(CUmodule* outModule, void const* inImage)
{
    return Call("cuModuleLoadData", [&] {
        ContextPtr context;
        if (CUresult result = CurrentContext(context))
            return result;
        if (outModule == nullptr || inImage == nullptr)
            return CUDA_ERROR_INVALID_VALUE;
        ModuleImagePtr image;
        std::string error;
        // The result code cannot carry the reason, so the text goes to stderr.
        if (CUresult result = LoadModuleImage(static_cast<char const*>(inImage), context->Handle(), image, error)) {
            std::fprintf(stderr, "korrin-cuda: cuModuleLoadData: %s\n", error.c_str());
            return result;
        }
        auto module = std::make_shared<Module>(image);
        // Set before Add makes the module reachable, because FindModule compares it on every use.
        module->mContext = context->Handle();
        // Texture references go in first and in image order, so that mHandles[i] belongs to
        // TexRefs()[i]; cuModuleGetTexRef relies on this. With two of them, they hold entries 0
        // and 1 and the first kernel requested gets entry 2.
        for (TexRefPtr const& texRef : image->TexRefs())
            module->mHandles.push_back(Driver::Get().Add(texRef));
        *outModule = ToHandle<CUmodule>(Driver::Get().Add(module));
        return CUDA_SUCCESS;
    });
}

// Launches in flight keep the module's CPU build loaded until they finish.
KORRIN_CUDA_API CUresult cuModuleUnload(CUmodule inModule)
{
    return Call("cuModuleUnload", [&] {
        CUresult result = CUDA_SUCCESS;
        std::shared_ptr<Module> module = FindModule("cuModuleUnload", inModule, result);
        if (module == nullptr)
            return result;
        // Keeps cuModuleGetFunction from appending to mHandles during the loop. The local module
        // pointer is declared before the lock and so released after it: the mutex still exists
        // when it is unlocked, although the module's handle is gone by then.
        std::lock_guard lock(module->mMutex);
        for (uintptr_t handle : module->mHandles)
            Driver::Get().Remove(handle);
        Driver::Get().Remove(reinterpret_cast<uintptr_t>(inModule));
        return CUDA_SUCCESS;
    });
}

// A kernel object is made at the first request for its name. Later requests return the same
// handle, so everyone who asks for that name shares one set of launch settings.
KORRIN_CUDA_API CUresult cuModuleGetFunction(CUfunction* outFunction, CUmodule inModule, char const* inName)
{
    return Call("cuModuleGetFunction", [&] {
        return WithModule("cuModuleGetFunction", inModule, inName, [&](Module& inOwner) {
            if (outFunction == nullptr)
                return CUDA_ERROR_INVALID_VALUE;
            // Held from the lookup to the insertion, so two threads asking for the same name
            // cannot create two kernels.
            std::lock_guard lock(inOwner.mMutex);
            if (auto known = inOwner.mFunctions.find(inName); known != inOwner.mFunctions.end())
                return *outFunction = ToHandle<CUfunction>(known->second), CUDA_SUCCESS;
            for (PtxEntry const& entry : inOwner.Image()->Ptx().mEntries)
                if (entry.mName == inName) {
                    // The kernel keeps a reference to entry, not a copy. It also holds the image,
                    // whose PTX is const, so the entry stays in place for as long as the kernel
                    // exists.
                    uintptr_t handle =
                        Driver::Get().Add(std::make_shared<Function>(inOwner.Image(), entry, inOwner.mContext));
                    // Listed here so that cuModuleUnload releases the kernel with its module.
                    inOwner.mHandles.push_back(handle);
                    inOwner.mFunctions[inName] = handle;
                    return *outFunction = ToHandle<CUfunction>(handle), CUDA_SUCCESS;
                }
            return CUDA_ERROR_NOT_FOUND;
        });
    });
}

KORRIN_CUDA_API CUresult cuModuleGetGlobal_v2(CUdeviceptr* outAddress, size_t* outBytes, CUmodule inModule,
                                              char const* inName)
{
    return Call("cuModuleGetGlobal", [&] {
        return WithModule("cuModuleGetGlobal", inModule, inName, [&](Module& inOwner) {
            size_t bytes = 0;
            void* address = inOwner.Image()->Variable(inName, &bytes);
            if (address == nullptr)
                return CUDA_ERROR_NOT_FOUND;
            // Either output may be null, so a caller can ask for the address or the size alone.
            if (outAddress != nullptr)
                *outAddress = CUdeviceptr(reinterpret_cast<uintptr_t>(address));
            if (outBytes != nullptr)
                *outBytes = bytes;
            return CUDA_SUCCESS;
        });
    });
}

KORRIN_CUDA_API CUresult cuModuleGetTexRef(CUtexref* outTexRef, CUmodule inModule, char const* inName)
{
    return Call("cuModuleGetTexRef", [&] {
        return WithModule("cuModuleGetTexRef", inModule, inName, [&](Module& inOwner) {
            if (outTexRef == nullptr)
                return CUDA_ERROR_INVALID_VALUE;
            std::vector<TexRefPtr> const& texRefs = inOwner.Image()->TexRefs();
            for (size_t i = 0; i < texRefs.size(); ++i)
                if (inOwner.Image()->Ptx().mTexRefs[i] == inName)
                    return *outTexRef = ToHandle<CUtexref>(inOwner.mHandles[i]), CUDA_SUCCESS;
            return CUDA_ERROR_NOT_FOUND;
        });
    });
}

KORRIN_CUDA_API CUresult cuFuncSetBlockShape(CUfunction inFunction, int inX, int inY, int inZ)
{
    return Call("cuFuncSetBlockShape", [&] {
        return WithFunction(inFunction, [&](Function& inKernel) { return inKernel.SetBlockShape(inX, inY, inZ); });
    });
}

KORRIN_CUDA_API CUresult cuFuncSetSharedSize(CUfunction inFunction, unsigned inBytes)
{
    return Call("cuFuncSetSharedSize", [&] {
        return WithFunction(inFunction, [&](Function& inKernel) { return inKernel.SetSharedSize(inBytes); });
    });
}

KORRIN_CUDA_API CUresult cuFuncSetCacheConfig(CUfunction inFunction, CUfunc_cache inConfig)
{
    return Call("cuFuncSetCacheConfig", [&] {
        return WithFunction(inFunction, [&](Function&) {
            // The cast turns a negative value into a large one, so one comparison covers both ends
            // of the range. A valid setting is accepted and not stored.
            return unsigned(inConfig) > CU_FUNC_CACHE_PREFER_EQUAL ? CUDA_ERROR_INVALID_VALUE : CUDA_SUCCESS;
        });
    });
}

KORRIN_CUDA_API CUresult cuParamSetSize(CUfunction inFunction, unsigned inBytes)
{
    return Call("cuParamSetSize", [&] {
        return WithFunction(inFunction, [&](Function& inKernel) { return inKernel.SetParameterSize(inBytes); });
    });
}

KORRIN_CUDA_API CUresult cuParamSetv(CUfunction inFunction, int inOffset, void* inData, unsigned inBytes)
{
    return Call("cuParamSetv", [&] {
        return WithFunction(inFunction,
                            [&](Function& inKernel) { return inKernel.SetParameters(inOffset, inData, inBytes); });
    });
}

KORRIN_CUDA_API CUresult cuLaunchGridAsync(CUfunction inFunction, int inWidth, int inHeight, CUstream inStream)
{
    return Call("cuLaunchGridAsync", [&] {
        return WithFunction(inFunction, [&](Function& inKernel) {
            // Tested while still signed: converted first, a width of -1 would become 4294967295.
            // The grid's depth is 1 in this call.
            if (inWidth <= 0 || inHeight <= 0)
                return CUDA_ERROR_INVALID_VALUE;
            LaunchPlan plan;
            if (CUresult result = inKernel.PlanLegacy({unsigned(inWidth), unsigned(inHeight), 1}, plan))
                return result;
            return Launch(inKernel, std::move(plan), inStream);
        });
    });
}

KORRIN_CUDA_API CUresult cuLaunchKernel(CUfunction inFunction, unsigned inGridX, unsigned inGridY, unsigned inGridZ,
                                        unsigned inBlockX, unsigned inBlockY, unsigned inBlockZ, unsigned inShared,
                                        CUstream inStream, void** inParameters, void** inExtra)
{
    return Call("cuLaunchKernel", [&] {
        return WithFunction(inFunction, [&](Function& inKernel) {
            bool blockValid = inBlockX > 0 && inBlockY > 0 && inBlockZ > 0 && inBlockZ <= 64 &&
                              size_t(inBlockX) * inBlockY * inBlockZ <= 1024;
            // Parameters arrive through inParameters or through inExtra, and giving both is
            // refused. Exactly 49152 shared bytes still pass.
            if (!blockValid || inShared > 48 * 1024 || (inParameters != nullptr && inExtra != nullptr))
                return CUDA_ERROR_INVALID_VALUE;
            LaunchPlan plan;
            // Block shape and shared size come from this call's arguments, whereas
            // cuLaunchGridAsync leaves both to the kernel's settings.
            if (CUresult result = inKernel.Plan({inGridX, inGridY, inGridZ}, {inBlockX, inBlockY, inBlockZ}, inShared,
                                                inParameters, inExtra, plan))
                return result;
            return Launch(inKernel, std::move(plan), inStream);
        });
    });
}
