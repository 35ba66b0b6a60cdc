#include <R3DSDK.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#define R3DSDK_EXPORT __attribute__((visibility("default")))

namespace R3DSDK {
namespace {
std::mutex sMutex;
bool sInitialized = false;

bool IsPresent()
{
    char const* const value = std::getenv("KORRIN_SOFTWARE_RAW");
    return value && std::strcmp(value, "1") == 0;
}
} // namespace

R3DSDK_EXPORT InitializeStatus InitializeSdk(char const* inPath, unsigned)
{
    std::lock_guard lock(sMutex);
    if (!inPath || !IsPresent())
        return kStatus_NotFound;
    if (sInitialized)
        return kStatus_AlreadyInitialized;
    sInitialized = true;
    return kStatus_Ok;
}

R3DSDK_EXPORT void FinalizeSdk()
{
    std::lock_guard lock(sMutex);
    sInitialized = false;
}

R3DSDK_EXPORT bool IsSdkInitialized()
{
    std::lock_guard lock(sMutex);
    return sInitialized;
}

} // namespace R3DSDK
