/*
 * Turns PTX text into a loaded module whose kernels are CPU code from a shared library, and builds
 * the plan for launching one. LoadModuleImage parses the text, opens the library it names, matches
 * kernels to PTX entries and hands everything to a ModuleImage, which holds one open of the
 * library and the memory of the module's variables until it is destroyed. A Function gathers block
 * shape, shared size and parameters through its setters for PlanLegacy, whereas Plan takes them as
 * arguments. BindBuffers reads the parameter bytes of a finished plan, so it comes after either.
 */
#include "Modules.h"

#include "Memory.h"

#include <boost/filesystem.hpp>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

namespace KorrinCuda {

namespace {

// The folder of CPU builds: KORRIN_CUDA_MODULES, or "modules" beside the driver library.
boost::filesystem::path ModuleFolder()
{
    // An empty variable counts as unset.
    if (char const* folder = std::getenv("KORRIN_CUDA_MODULES"); folder != nullptr && *folder != '\0')
        return folder;
    Dl_info info{};
    // Looking up an address inside this very function yields the file of the library that contains
    // it, wherever it was installed. If that fails, the folder is taken relative to the working
    // directory.
    if (dladdr(reinterpret_cast<void*>(&ModuleFolder), &info) == 0 || info.dli_fname == nullptr)
        return "modules";
    return boost::filesystem::path(info.dli_fname).parent_path() / "modules";
}

// A module name from the PTX text selects a file only inside the module folder.
bool IsPlainName(std::string const& inName)
{
    // With no slash and no leading dot allowed, "blur-1.2" passes, while "../blur" and "a/blur"
    // are refused.
    if (inName.empty() || inName[0] == '.')
        return false;
    // The cast matters: isalnum is undefined for the negative values a plain char may have.
    for (char c : inName)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.')
            return false;
    return true;
}

// The CPU builds open in the process, each described once while it stays loaded: every context that loads a
// module gets the library the first one opened, whose kernels may be running, and describing it again would
// write the runtime it keeps while they read it.
class CpuBuilds {
public:
    static CpuBuilds& Get()
    {
        static auto* sBuilds = new CpuBuilds; // never destroyed: modules of late callers may still close
        return *sBuilds;
    }

    CUresult Open(std::string const& inPath, void*& outLibrary, KorrinCudaModuleInfo& outInfo)
    {
        std::lock_guard lock(mMutex);
        // Opening a library that is already loaded returns the same handle and raises the loader's
        // own count, so the handle can serve as the key, and each successful Open needs its own
        // Close. RTLD_NOW makes unresolved symbols fail here rather than in a running kernel.
        void* library = dlopen(inPath.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return CUDA_ERROR_NO_BINARY_FOR_GPU;
        auto [entry, added] = mOpen.try_emplace(library, Build{});
        if (added) {
            auto describe =
                reinterpret_cast<KorrinCudaCpuModuleFunction>(dlsym(library, KORRIN_CUDA_CPU_MODULE_SYMBOL));
            // The version is read only after describe has succeeded, since describe fills it in.
            if (describe == nullptr || describe(&Runtime(), &entry->second.mInfo) != 0 ||
                entry->second.mInfo.mVersion != KORRIN_CUDA_CPU_ABI_VERSION) {
                // Only a fresh entry gets here, so no earlier opener loses its description. The
                // dlclose gives back the reference taken above.
                mOpen.erase(entry);
                dlclose(library);
                return CUDA_ERROR_INVALID_IMAGE;
            }
        }
        ++entry->second.mOpens;
        outLibrary = library;
        outInfo = entry->second.mInfo;
        return CUDA_SUCCESS;
    }

    void Close(void* inLibrary)
    {
        std::lock_guard lock(mMutex);
        // The description goes with the last open, so a later Open that receives the same handle
        // value describes the library afresh. The dlclose runs every time, to match each dlopen.
        if (auto found = mOpen.find(inLibrary); found != mOpen.end() && --found->second.mOpens == 0)
            mOpen.erase(found);
        dlclose(inLibrary);
    }

private:
    struct Build {
        KorrinCudaModuleInfo mInfo{};
        size_t mOpens = 0;
    };
    std::mutex mMutex; // guards the builds, and makes each open and close with its bookkeeping one step
    std::map<void*, Build> mOpen;
};

CUresult OpenCpuBuild(std::string const& inName, void*& outLibrary, KorrinCudaModuleInfo& outInfo,
                      std::string& outError)
{
    if (!IsPlainName(inName))
        return outError = "cpu-module name '" + inName + "' is not a plain file name", CUDA_ERROR_INVALID_PTX;
    // The folder puts a slash in the path, so dlopen opens exactly this file and does not search
    // the library paths. The name "blur" becomes libblur.so in that folder.
    std::string path = (ModuleFolder() / ("lib" + inName + ".so")).string();
    CUresult result = CpuBuilds::Get().Open(path, outLibrary, outInfo);
    // Open returns this code only when dlopen failed, so dlerror still has the reason. Its other
    // failure is reported below under the same code but with a different text.
    if (result == CUDA_ERROR_NO_BINARY_FOR_GPU)
        return outError = "no CPU build " + path + ": " + dlerror(), result;
    if (result != CUDA_SUCCESS)
        return outError = path + " is not a CPU build of this driver's version", CUDA_ERROR_NO_BINARY_FOR_GPU;
    return CUDA_SUCCESS;
}

// The kernels of a CPU build, with the parameters they describe; false with the reason for a description
// that is malformed or does not fit the kernel's PTX parameters.
bool ReadKernels(KorrinCudaModuleInfo const& inInfo, PtxModule const& inPtx,
                 std::map<std::string, CpuKernel>& outKernels, std::string& outError)
{
    for (size_t i = 0; i < inInfo.mKernelCount; ++i) {
        CpuKernel& kernel = outKernels[inInfo.mKernels[i].mName];
        kernel.mEntry = inInfo.mKernels[i].mEntry;
        // A kernel without a parameter description is still usable; the checks below and
        // BindBuffers skip it.
        kernel.mDescribed = inInfo.mKernels[i].mParameters != nullptr;
        if (kernel.mDescribed && !ParseParameters(inInfo.mKernels[i].mParameters, kernel.mParameters, outError))
            return outError = "kernel " + std::string(inInfo.mKernels[i].mName) + ": " + outError, false;
    }
    // Every PTX entry needs a kernel in the build, which lets Function use the result of Kernel
    // without a null check. Extra kernels in the build do no harm.
    for (PtxEntry const& entry : inPtx.mEntries) {
        auto found = outKernels.find(entry.mName);
        if (found == outKernels.end())
            return outError = "the CPU build has no kernel " + entry.mName, false;
        CpuKernel const& kernel = found->second;
        if (!kernel.mDescribed)
            continue;
        // BindBuffers later hands over descriptions and PTX offsets as two parallel lists, so
        // their counts must agree.
        if (kernel.mParameters.size() != entry.mParameters.size())
            return outError = "the CPU build of kernel " + entry.mName + " describes " +
                              std::to_string(kernel.mParameters.size()) + " parameters, its PTX " +
                              std::to_string(entry.mParameters.size()),
                   false;
        for (size_t p = 0; p < entry.mParameters.size(); ++p)
            if (kernel.mParameters[p].mKind == ParameterKind::Buffer && entry.mParameters[p].mSize != 8)
                return outError = "buffer " + kernel.mParameters[p].mName + " of kernel " + entry.mName +
                                  " is no 64-bit address in the PTX",
                       false;
    }
    return true;
}

} // namespace

ModuleImage::ModuleImage(PtxModule inPtx, void* inLibrary, std::map<std::string, CpuKernel> inKernels,
                         uintptr_t inContext)
    : mPtx(std::move(inPtx)), mLibrary(inLibrary), mKernels(std::move(inKernels))
{
    for (PtxVariable const& variable : mPtx.mVariables) {
        // aligned_alloc wants a size that is a multiple of the alignment. A variable of 20 bytes
        // aligned to 4 gets alignment 16 and 32 bytes; one of size 0 still gets a byte, so that it
        // has an address.
        size_t align = std::max<size_t>(variable.mAlign, 16);
        size_t bytes = std::max<size_t>(variable.mSize, 1);
        void* memory = std::aligned_alloc(align, (bytes + align - 1) / align * align);
        if (memory == nullptr)
            throw std::bad_alloc();
        // Zeroed first, because the initial data may be shorter than the variable.
        std::memset(memory, 0, bytes);
        if (!variable.mInitial.empty())
            std::memcpy(memory, variable.mInitial.data(), variable.mInitial.size());
        // Keeps the declared size for Variable and AddVariables, while the range table gets at
        // least one byte, so that even an empty variable's address is found.
        mVariables[variable.mName] = {memory, variable.mSize};
        Memory::Get().AddGlobal(memory, bytes, inContext);
    }
    for (std::string const& name : mPtx.mTexRefs)
        mTexRefs.push_back(std::make_shared<TexRef>(name, inContext));
}

ModuleImage::~ModuleImage()
{
    for (auto const& [name, variable] : mVariables) {
        // The range must go before the memory is freed. In the other order another thread could be
        // given the same address, and its new range would be erased here.
        Memory::Get().RemoveGlobal(variable.first);
        std::free(variable.first);
    }
    // Comes last and gives back the open that LoadModuleImage handed over.
    CpuBuilds::Get().Close(mLibrary);
}

CpuKernel const* ModuleImage::Kernel(std::string const& inName) const
{
    auto found = mKernels.find(inName);
    return found == mKernels.end() ? nullptr : &found->second;
}

void* ModuleImage::Variable(std::string const& inName, size_t* outBytes) const
{
    auto found = mVariables.find(inName);
    if (found == mVariables.end())
        return nullptr;
    if (outBytes != nullptr)
        *outBytes = found->second.second;
    return found->second.first;
}

void ModuleImage::AddVariables(std::vector<BufferArgument>& ioBuffers) const
{
    for (auto const& [name, variable] : mVariables) {
        auto const address = reinterpret_cast<uintptr_t>(variable.first);
        ioBuffers.push_back({BufferArgument::kVariable, name, address, address, variable.second});
    }
}

CUresult LoadModuleImage(char const* inText, uintptr_t inContext, ModuleImagePtr& outImage, std::string& outError)
{
    // The literal is split because E is a hexadecimal digit and would otherwise be read as part of
    // the escape. strncmp stops at a terminator, so a text shorter than four characters is not
    // read past its end.
    if (std::strncmp(inText,
                     "\x7f"
                     "ELF",
                     4) == 0)
        return outError = "binary images cannot run on the software device", CUDA_ERROR_NO_BINARY_FOR_GPU;
    PtxModule ptx;
    if (!ParsePtx(inText, ptx, outError))
        return CUDA_ERROR_INVALID_PTX;
    if (ptx.mCpuModule.empty())
        return outError = "the PTX text names no cpu-module", CUDA_ERROR_NO_BINARY_FOR_GPU;
    void* library = nullptr;
    KorrinCudaModuleInfo info{};
    // Opened only after the text has parsed, so the earlier failures have nothing to close.
    if (CUresult result = OpenCpuBuild(ptx.mCpuModule, library, info, outError))
        return result;
    std::map<std::string, CpuKernel> kernels;
    if (!ReadKernels(info, ptx, kernels, outError)) {
        // No image exists yet to close the library, so it is closed here.
        CpuBuilds::Get().Close(library);
        return CUDA_ERROR_NO_BINARY_FOR_GPU;
    }
    outImage = std::make_shared<ModuleImage>(std::move(ptx), library, std::move(kernels), inContext);
    return CUDA_SUCCESS;
}

std::string Module::Describe() const { return "module " + mImage->Ptx().mCpuModule; }

Function::Function(ModuleImagePtr inImage, PtxEntry const& inEntry, uintptr_t inContext)
    : mImage(std::move(inImage)), mEntry(inEntry)
{
    mContext = inContext;
}

std::string Function::Describe() const { return "kernel " + mEntry.mName; }

CUresult Function::SetBlockShape(int inX, int inY, int inZ)
{
    // Each axis is limited before the product is formed, which keeps it within int. 32 x 32 x 1
    // gives 1024 and passes; 32 x 32 x 2 gives 2048 and is refused.
    if (inX <= 0 || inY <= 0 || inZ <= 0 || inX > 1024 || inY > 1024 || inZ > 64 || inX * inY * inZ > 1024)
        return CUDA_ERROR_INVALID_VALUE;
    std::lock_guard lock(mMutex);
    mBlock = {unsigned(inX), unsigned(inY), unsigned(inZ)};
    return CUDA_SUCCESS;
}

CUresult Function::SetSharedSize(unsigned inBytes)
{
    // Exactly 49152 bytes are still allowed.
    if (inBytes > 48 * 1024)
        return CUDA_ERROR_INVALID_VALUE;
    std::lock_guard lock(mMutex);
    mShared = inBytes;
    return CUDA_SUCCESS;
}

CUresult Function::SetParameterSize(unsigned inBytes)
{
    if (inBytes > 4096)
        return CUDA_ERROR_INVALID_VALUE;
    std::lock_guard lock(mMutex);
    mParameterSize = inBytes;
    return CUDA_SUCCESS;
}

CUresult Function::SetParameters(int inOffset, void const* inData, unsigned inBytes)
{
    // The limit applies to the end of the write: 4 bytes at offset 4092 end at 4096 and pass, 8
    // bytes there are refused.
    if (inOffset < 0 || inData == nullptr || size_t(inOffset) + inBytes > 4096)
        return CUDA_ERROR_INVALID_VALUE;
    std::lock_guard lock(mMutex);
    // The buffer only grows, so calls may come in any order. A first write of 4 bytes at offset 8
    // makes it 12 bytes long with the first 8 zero, until another call fills them.
    if (mParameters.size() < size_t(inOffset) + inBytes)
        mParameters.resize(size_t(inOffset) + inBytes);
    std::memcpy(mParameters.data() + inOffset, inData, inBytes);
    return CUDA_SUCCESS;
}

LaunchPlan Function::BasePlan() const
{
    LaunchPlan plan;
    plan.mImage = mImage;
    plan.mKernel = mEntry.mName;
    plan.mEntry = mImage->Kernel(mEntry.mName)->mEntry;
    // Rounds the parameter bytes up to whole chunks and adds one, so that even a kernel without
    // parameters has a block to point to.
    plan.mParameters.resize((mEntry.mSize + sizeof(ParameterChunk) - 1) / sizeof(ParameterChunk) + 1);
    for (TexRefPtr const& texRef : mImage->TexRefs())
        plan.mTextures.push_back(texRef->Snapshot());
    return plan;
}

CUresult Function::PlanLegacy(KorrinCudaDim3 inGrid, LaunchPlan& outPlan) const
{
    LaunchPlan plan = BasePlan();
    std::lock_guard lock(mMutex);
    // The announced size must equal that of the PTX entry, and no write may have gone beyond it.
    // For a 12-byte entry, announcing 16 fails, and so does announcing 12 after a write that ended
    // at 16.
    if (mParameterSize != mEntry.mSize || mParameters.size() > mParameterSize)
        return CUDA_ERROR_INVALID_VALUE;
    if (!mParameters.empty())
        std::memcpy(plan.mParameters.data(), mParameters.data(), mParameters.size());
    plan.mGrid = inGrid;
    plan.mBlock = mBlock;
    plan.mShared = mShared;
    outPlan = std::move(plan);
    return CUDA_SUCCESS;
}

CUresult Function::Plan(KorrinCudaDim3 inGrid, KorrinCudaDim3 inBlock, size_t inShared, void** inParameters,
                        void** inExtra, LaunchPlan& outPlan) const
{
    LaunchPlan plan = BasePlan();
    auto* block = reinterpret_cast<std::byte*>(plan.mParameters.data());
    // Separate parameter pointers win over inExtra when both are given. Each value is copied to
    // its PTX offset now, so the caller may reuse its variables after the call.
    if (inParameters != nullptr) {
        for (size_t i = 0; i < mEntry.mParameters.size(); ++i)
            if (inParameters[i] == nullptr)
                return CUDA_ERROR_INVALID_VALUE;
            else
                std::memcpy(block + mEntry.mParameters[i].mOffset, inParameters[i], mEntry.mParameters[i].mSize);
    } else if (inExtra != nullptr) {
        void const* buffer = nullptr;
        size_t const* size = nullptr;
        // inExtra is a list of key and value pairs closed by CU_LAUNCH_PARAM_END, hence the step
        // of two. The pairs may come in either order, so they are checked only after the loop.
        for (; *inExtra != CU_LAUNCH_PARAM_END; inExtra += 2)
            if (*inExtra == CU_LAUNCH_PARAM_BUFFER_POINTER)
                buffer = inExtra[1];
            else if (*inExtra == CU_LAUNCH_PARAM_BUFFER_SIZE)
                size = static_cast<size_t const*>(inExtra[1]);
            else
                return CUDA_ERROR_INVALID_VALUE;
        if (buffer == nullptr || size == nullptr || *size != mEntry.mSize)
            return CUDA_ERROR_INVALID_VALUE;
        std::memcpy(block, buffer, *size);
    } else if (!mEntry.mParameters.empty()) {
        // Passing neither form is fine only for a kernel without parameters.
        return CUDA_ERROR_INVALID_VALUE;
    }
    plan.mGrid = inGrid;
    plan.mBlock = inBlock;
    plan.mShared = inShared;
    outPlan = std::move(plan);
    return CUDA_SUCCESS;
}

CUresult Function::BindBuffers(LaunchPlan& ioPlan) const
{
    CpuKernel const& kernel = *mImage->Kernel(mEntry.mName);
    // Without a description nobody knows which parameters are buffers, so the plan is marked
    // unchecked and its buffer list is left alone.
    ioPlan.mChecked = kernel.mDescribed;
    if (!kernel.mDescribed)
        return CUDA_SUCCESS;
    std::vector<size_t> offsets;
    for (PtxParameter const& parameter : mEntry.mParameters)
        offsets.push_back(parameter.mOffset);
    std::string error;
    // Qualified with the namespace because this method's own name hides the free function.
    if (!KorrinCuda::BindBuffers(mEntry.mName, kernel.mParameters, offsets,
                                 reinterpret_cast<std::byte const*>(ioPlan.mParameters.data()), mContext,
                                 ioPlan.mBuffers, error)) {
        // The result code cannot say which parameter was wrong, so the text is kept with the
        // driver.
        Driver::Get().SetLastFault(error);
        return CUDA_ERROR_INVALID_VALUE;
    }
    // Module variables are added as well, because a kernel can reach them without receiving them
    // as parameters.
    mImage->AddVariables(ioPlan.mBuffers);
    return CUDA_SUCCESS;
}

} // namespace KorrinCuda
