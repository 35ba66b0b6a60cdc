/*
 * Gives the plain answers of a device and its frame manager: frame calls and interop queries
 * return false or null, and the setters and hooks do nothing. SetSSGEnabled(true) therefore leaves
 * IsSSGEnabled false, and GetFrameInfo leaves the caller's structure as it was.
 */
#include <Korrin/Device.h>

namespace KR {

DeviceSSGManager::~DeviceSSGManager() = default;
bool DeviceSSGManager::WriteFrame(void*, u64, u64, qelcore::utility::Guid const&) { return false; }
bool DeviceSSGManager::ReadFrame(void*, u64, u64, qelcore::utility::Guid const&) { return false; }
bool DeviceSSGManager::AdoptCachedFrame(qelcore::utility::Guid const&, SSGFrameInfo const&) { return false; }
bool DeviceSSGManager::IsFrameCached(qelcore::utility::Guid const&) { return false; }
void DeviceSSGManager::GetFrameInfo(qelcore::utility::Guid const&, SSGFrameInfo&) {}
void DeviceSSGManager::SetFrameInfo(qelcore::utility::Guid const&, SSGFrameInfo const&) {}

// False only for an AMD device whose instruction width is not 1: AMD with width 4 is refused, AMD
// with width 1 is accepted.
bool Device::Supports16F() { return !(mVendor == kDeviceVendor_AMD && mInstructionWidth != 1); }
bool Device::IsSSGEnabled() { return false; }
bool Device::SupportsSSG() { return false; }
void Device::SetSSGEnabled(bool) {}
bool Device::SupportsTextureAccessMode(AccessMode inMode) { return inMode == kAccessMode_Read; }
void* Device::GetPlatformHandle() { return nullptr; }
void* Device::GetD3D11Device() { return nullptr; }
void* Device::GetD3D11DeviceContext() { return nullptr; }
// The pointer is empty, so a caller must test it before locking.
std::shared_ptr<qelcore::threads::RecursiveMutex> Device::GetD3D11ContextMutex() { return {}; }
bool Device::SupportsIntelSubgroups() { return false; }
bool Device::CreateD3D11Device(ID3D11Device**, ID3D11DeviceContext**) { return false; }
void Device::MakeContextCurrent() {}
void Device::Reserved() {}
void Device::OnTerminate() {}

} // namespace KR
