#pragma once
// A texture of a module, loaded once per device and context generation. Launches never bind the cached
// texture itself: they bind a copy, which shares the framework object.

#include <Korrin/CommandQueue.h>
#include <Korrin/Device.h>
#include <Korrin/Transfers.h>

#include "core/device/UsableDevice.h"

#include <array>

namespace KR {

struct TextureCacheEntry {
    u64 mGeneration = 0;
    Texture mTexture;
};

// Built on first use (once, also when threads arrive together) and destroyed when the process unloads
// the library. The caller holds the device's exclusive access, which serialises the calls of one slot.
class TextureCache {
public:
    TextureCache(char const* inModule, char const* inTexture, int inAddressMode, int inFilterMode)
        : mModule(inModule), mTexture(inTexture), mAddressMode(inAddressMode), mFilterMode(inFilterMode)
    {
    }

    // A copy of the device's texture; an empty texture for a device without a slot or not usable.
    Texture Copy(DevicePtr const& inDevice)
    {
        if (!IsUsable(inDevice))
            return {};
        u32 const slot = DeviceSlotIndex(*inDevice);
        if (slot >= mEntries.size())
            return {};
        TextureCacheEntry& entry = mEntries[slot];
        if (entry.mGeneration != inDevice->mContextGeneration) {
            entry.mGeneration = inDevice->mContextGeneration;
            entry.mTexture = LoadTexture(inDevice, mModule, mTexture, mAddressMode, mFilterMode);
        }
        return entry.mTexture;
    }

private:
    char const* mModule;
    char const* mTexture;
    int mAddressMode;
    int mFilterMode;
    std::array<TextureCacheEntry, kDeviceSlotCount> mEntries{};
};

// The address and filter modes of LoadTexture.
constexpr int kTextureAddress_Wrap = 0;
constexpr int kTextureAddress_Clamp = 1;
constexpr int kTextureAddress_Border = 3;
constexpr int kTextureFilter_Point = 0;
constexpr int kTextureFilter_Linear = 1;

} // namespace KR
