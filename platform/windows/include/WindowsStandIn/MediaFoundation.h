#pragma once
// For the tests of this system's stand-in and of the library's Media Foundation users only: how many
// starts of Media Foundation are not yet ended, and calls made to fail. The library never includes this
// header.

namespace WindowsStandIn {

__attribute__((visibility("default"))) int GetMediaFoundationStarts();
// Makes the n-th following call (1: the next) of the named function fail, 0 clears: MFStartup,
// MFCreateMediaType, MFCreateSample, MFCreateDXGISurfaceBuffer and MFCreateDXGIDeviceManager fail with
// E_FAIL, IMFDXGIDeviceManager::ResetDevice with E_INVALIDARG.
__attribute__((visibility("default"))) void FailMediaFoundationCall(char const* inFunction, int inCallNumber);

} // namespace WindowsStandIn
