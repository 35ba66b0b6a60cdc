/*
 * Puts a colour record into device memory and gives the caller a shared pointer to it for the
 * kernel launch. UploadColorParams and CopyColorParams both end in LoadColorParams; what differs
 * is the key, made from a fixed text, from a text plus the caller's Guid, or left null. A
 * converter first asks ColorParamsGlobal::Find for its module's global and passes that address in,
 * where 0 means there is none and the pointer goes to LoadDeviceMemory as the caller left it.
 */
#include "convert/params/ColorParams.h"

#include "cuda/CUDAModuleGlobal.h"

#include <Korrin/MemoryLoading.h>
#include <Korrin/SharedMemory.h>

#include <cstring>

namespace KR {
namespace {

constexpr u32 kLoadAllocationFlags = 2;
constexpr char kParamsKeyText[] = "ColorParams";         // hashed before the caller's Guid
constexpr char kAbsentParamsKeyText[] = "NoColorParams"; // the key of the record without parameters

// The text is mixed in before the 16 Guid bytes, so a key made here differs from the bare Guid.
// Without a Guid the text alone decides the key, which is then the same at every call.
qelcore::utility::Guid HashedKey(char const* inText, std::size_t inBytes, qelcore::utility::Guid const* inGuid)
{
    qelcore::utility::HashValueMixerState state;
    qelcore::utility::UpdateHashState(state, inText, inBytes);
    if (inGuid) {
        std::uint8_t bytes[16];
        inGuid->GuidToBytes(bytes);
        qelcore::utility::UpdateHashState(state, bytes, sizeof(bytes));
    }
    return qelcore::utility::GetHashResult(state);
}

// A block of device memory for KR::LoadDeviceMemory (pool flags 2); empty when the pool has none.
boost::shared_ptr<void> AllocateDeviceMemoryForLoad(DevicePtr const& inDevice, unsigned long long inBytes)
{
    return AllocateSharedDeviceMemory(inDevice, inBytes, kLoadAllocationFlags);
}

// The caller's record, or one that is zero but for mValid, kConverterValid_Invalid, when there is none.
ColorConvertParams PrepareColorParams(boost::shared_ptr<ColorConvertParams> const& inColorConvertParams)
{
    if (inColorConvertParams)
        return *inColorConvertParams;
    ColorConvertParams params;
    // The order matters: clearing after mValid is set would wipe the mark that tells the kernel
    // there are no parameters.
    std::memset(&params, 0, sizeof(params));
    params.mValid = kConverterValid_Invalid;
    return params;
}

// The global's memory belongs to the loaded module, so the pointer made for it has a deleter that
// does nothing; a real one would free memory the pool did not hand out. Assigning it also drops
// whatever block ioDeviceParams held before.
int LoadColorParams(DevicePtr const& inDevice, unsigned long long inModuleGlobal, ColorConvertParams const& inParams,
                    qelcore::utility::Guid const& inKey, boost::shared_ptr<void>& ioDeviceParams)
{
    // On CUDA the record goes into the module's own global, rewritten at every call.
    if (inDevice->mFramework == kDeviceFramework_CUDA && inModuleGlobal != 0)
        ioDeviceParams = boost::shared_ptr<void>(reinterpret_cast<void*>(inModuleGlobal), [](void*) {});
    return LoadDeviceMemory(inDevice, ioDeviceParams, &inParams, sizeof(inParams), inKey, AllocateDeviceMemoryForLoad);
}

} // namespace

unsigned long long ColorParamsGlobal::Find(DevicePtr const& inDevice)
{
    u32 const slot = DeviceSlotIndex(*inDevice);
    if (slot >= mEntries.size())
        return 0;
    Entry& entry = mEntries[slot];
    // A new context generation makes the stored address stale, so it is looked up again. A result
    // of 0 is kept too, and is not retried until the generation changes.
    if (entry.mGeneration != inDevice->mContextGeneration) {
        entry.mGeneration = inDevice->mContextGeneration;
        entry.mAddress = GetModuleGlobal(inDevice, mModule, "inColorConvertParams");
    }
    return entry.mAddress;
}

int UploadColorParams(DevicePtr const& inDevice, unsigned long long inModuleGlobal,
                      boost::shared_ptr<ColorConvertParams> const& inColorConvertParams,
                      qelcore::utility::Guid const& inColorParamsGuid, boost::shared_ptr<void>& outDeviceParams)
{
    ColorConvertParams const params = PrepareColorParams(inColorConvertParams);
    if (inColorConvertParams)
        return CopyColorParams(inDevice, inModuleGlobal, params, inColorParamsGuid, outDeviceParams);
    // The caller's Guid plays no part here, since it describes no record. The length leaves out
    // the terminating zero: 13 bytes are hashed.
    qelcore::utility::Guid const key = HashedKey(kAbsentParamsKeyText, sizeof(kAbsentParamsKeyText) - 1, nullptr);
    return LoadColorParams(inDevice, inModuleGlobal, params, key, outDeviceParams);
}

int CopyColorParams(DevicePtr const& inDevice, unsigned long long inModuleGlobal, ColorConvertParams const& inParams,
                    qelcore::utility::Guid const& inColorParamsGuid, boost::shared_ptr<void>& ioDeviceParams)
{
    // A null Guid is passed on as null. Hashed, it would become an ordinary key shared by all
    // records without a Guid, and one could be taken for another.
    qelcore::utility::Guid const key = inColorParamsGuid.IsNull()
                                           ? qelcore::utility::Guid{}
                                           : HashedKey(kParamsKeyText, sizeof(kParamsKeyText) - 1, &inColorParamsGuid);
    return LoadColorParams(inDevice, inModuleGlobal, inParams, key, ioDeviceParams);
}

unsigned long long GetModuleGlobal(DevicePtr const& inDevice, char const* inModuleName, char const* inGlobalName)
{
    return FindCUDAModuleGlobal(inDevice, inModuleName, inGlobalName);
}

} // namespace KR
