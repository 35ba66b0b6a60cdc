#pragma once
// Loaded modules: the parsed PTX, the CPU build that runs it, its variables and texture references, and
// the kernels with the launch settings the deprecated launch calls gather.
#include "Arrays.h"
#include "Buffers.h"
#include "KorrinCudaCpu.h"
#include "Ptx.h"

namespace KorrinCuda {

// Parameter storage aligned for any parameter a kernel reads.
struct alignas(16) ParameterChunk {
    std::byte mBytes[16];
};

class ModuleImage {
public:
    ModuleImage(PtxModule inPtx, void* inLibrary, std::map<std::string, CpuKernel> inKernels, uintptr_t inContext);
    ~ModuleImage(); // unloads the CPU build and frees the variables
    PtxModule const& Ptx() const { return mPtx; }
    CpuKernel const* Kernel(std::string const& inName) const;
    void* Variable(std::string const& inName, size_t* outBytes = nullptr) const;
    // The variables, as buffers that a kernel's memory helpers may read.
    void AddVariables(std::vector<BufferArgument>& ioBuffers) const;
    std::vector<TexRefPtr> const& TexRefs() const { return mTexRefs; }

private:
    PtxModule const mPtx;
    void* const mLibrary;
    std::map<std::string, CpuKernel> mKernels;
    std::map<std::string, std::pair<void*, size_t>> mVariables; // address, bytes
    std::vector<TexRefPtr> mTexRefs;
};

using ModuleImagePtr = std::shared_ptr<ModuleImage>;

// Loads a module: CUDA_SUCCESS, or the load's failure with a reason in outError.
CUresult LoadModuleImage(char const* inText, uintptr_t inContext, ModuleImagePtr& outImage, std::string& outError);

class Module : public Object {
public:
    explicit Module(ModuleImagePtr inImage) : mImage(std::move(inImage)) {}
    std::string Describe() const override;
    ModuleImagePtr const& Image() const { return mImage; }
    std::vector<uintptr_t> mHandles;             // the module's kernels and texture references, released with it
    std::map<std::string, uintptr_t> mFunctions; // by name
    std::mutex mMutex;                           // guards the two members above

private:
    ModuleImagePtr const mImage;
};

// What a launch needs, gathered from a kernel's settings when the launch is queued.
struct LaunchPlan {
    ModuleImagePtr mImage;
    std::string mKernel;
    void (*mEntry)(void const*) = nullptr;
    KorrinCudaDim3 mGrid{1, 1, 1}, mBlock{1, 1, 1};
    size_t mShared = 0; // dynamic bytes
    std::vector<ParameterChunk> mParameters;
    std::vector<TextureState> mTextures;
    bool mChecked = false; // the kernel describes its parameters: its accesses are checked against mBuffers
    std::vector<BufferArgument> mBuffers;
    ItemOrder mOrder; // as the driver was set when the launch was queued
};

class Function : public Object {
public:
    Function(ModuleImagePtr inImage, PtxEntry const& inEntry, uintptr_t inContext);
    std::string Describe() const override;
    CUresult SetBlockShape(int inX, int inY, int inZ);
    CUresult SetSharedSize(unsigned inBytes);
    CUresult SetParameterSize(unsigned inBytes);
    CUresult SetParameters(int inOffset, void const* inData, unsigned inBytes);
    // The plan of a launch through the deprecated calls, or CUDA_ERROR_INVALID_VALUE when the parameter
    // block does not fit the kernel.
    CUresult PlanLegacy(KorrinCudaDim3 inGrid, LaunchPlan& outPlan) const;
    CUresult Plan(KorrinCudaDim3 inGrid, KorrinCudaDim3 inBlock, size_t inShared, void** inParameters, void** inExtra,
                  LaunchPlan& outPlan) const;
    // Binds the plan's buffer arguments to the memory they point into; CUDA_ERROR_INVALID_VALUE, with the
    // reason reported as the last fault, when one points at memory that the kernel's context cannot address.
    CUresult BindBuffers(LaunchPlan& ioPlan) const;

private:
    LaunchPlan BasePlan() const;

    ModuleImagePtr const mImage;
    PtxEntry const& mEntry;
    mutable std::mutex mMutex; // guards the settings below
    KorrinCudaDim3 mBlock{1, 1, 1};
    size_t mShared = 0;
    std::vector<std::byte> mParameters; // as set by cuParamSetv
    size_t mParameterSize = 0;          // as set by cuParamSetSize
};

// The runtime table handed to every CPU build.
KorrinCudaRuntime const& Runtime();

// Runs a grid on the block pool; CUDA_SUCCESS, or the fault that failed it (reported to stderr).
CUresult RunGrid(LaunchPlan const& inPlan);
// The threads of the block pool, started now where they are missing: 0 while the system can start none.
size_t BlockThreads();

} // namespace KorrinCuda
