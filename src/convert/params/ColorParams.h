#pragma once
// How a converter puts its colour record on the device: the record is prepared (the caller's, or an
// invalid one when there is none), its module global found on CUDA, and the record uploaded under a key
// that tells the two apart.

#include <Korrin/Device.h>
#include <Korrin/PixelFormatConvert.h>
#include <Korrin/Types.h>

#include <array>

namespace KR {

// The address of a module's global "inColorConvertParams" per device slot, refreshed when the device's
// context generation changes; 0 on every framework but CUDA.
class ColorParamsGlobal {
public:
    explicit constexpr ColorParamsGlobal(char const* inModule) : mModule(inModule) {}

    unsigned long long Find(DevicePtr const& inDevice);

private:
    struct Entry {
        u64 mGeneration = 0;
        unsigned long long mAddress = 0;
    };
    char const* mModule;
    std::array<Entry, kDeviceSlotCount> mEntries{};
};

// Uploads the prepared record. The absent record has a key of its own, since its contents never change;
// a caller's record is keyed by its Guid (a null Guid uploads it afresh).
int UploadColorParams(DevicePtr const& inDevice, unsigned long long inModuleGlobal,
                      boost::shared_ptr<ColorConvertParams> const& inColorConvertParams,
                      qelcore::utility::Guid const& inColorParamsGuid, boost::shared_ptr<void>& outDeviceParams);

} // namespace KR
