#pragma once
// The software drivers that the host can be asked to use in place of the installed runtimes
// (--software NAME): "opencl-amd" and "opencl-intel", the OpenCL layer presenting the installed
// runtime's device as an AMD or an Intel GPU; both together make two platforms. "cuda", the software
// CUDA driver in place of the installed one; "directx", the software Direct3D 12 driver, which also turns
// "KR.DirectX" on. No two of the OpenCL layer, the CUDA and the Direct3D 12 driver go together: they share
// the one folder that is searched first.

#include <string>
#include <vector>

namespace Host {

// Empty when inName is a software driver whose files are in place; otherwise the reason, in one line.
std::string CheckSoftwareDriver(std::string const& inName);

// Before the library initialises: the drivers' folder is searched first for the runtimes, and the
// OpenCL layer learns the vendors it stands for.
void SelectSoftwareDrivers(std::vector<std::string> const& inNames);

} // namespace Host
