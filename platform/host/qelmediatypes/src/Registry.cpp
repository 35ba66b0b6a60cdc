/*
 * Keeps one process-wide map from code to custom properties, where registration locks exclusively
 * and lookups share the lock.
 */
#include "Registry.h"

#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace qelmediatypes {
namespace {

struct Registry {
    std::shared_mutex mMutex; // guards mProperties
    std::unordered_map<std::uint32_t, PixelFormatProperties> mProperties;
};

Registry& GetRegistry()
{
    // Constructed on first use, so registration also works during the static initialization of
    // another source file.
    static Registry sRegistry;
    return sRegistry;
}

} // namespace

void RegisterCustomPixelFormatProperties(std::uint32_t inCode, PixelFormatProperties inProperties)
{
    Registry& registry = GetRegistry();
    std::unique_lock lock(registry.mMutex);
    registry.mProperties[inCode] = inProperties;
}

std::optional<PixelFormatProperties> detail::FindCustomProperties(std::uint32_t inCode)
{
    Registry& registry = GetRegistry();
    std::shared_lock lock(registry.mMutex);
    auto const found = registry.mProperties.find(inCode);
    if (found == registry.mProperties.end()) {
        // Distinguishes an unregistered code from one registered with properties 0.
        return std::nullopt;
    }
    return found->second;
}

} // namespace qelmediatypes
