#pragma once
// The process-wide registry of OpenCL source callbacks and the reload that carries a late registration
// to the devices that have already discovered their modules.
//
// Lock: the registry and the sources-collected flag are touched only with GetModuleManagerMutex held.

#include <Korrin/OpenCL/OpenCLModuleLoader.h>

#include <boost/function.hpp>
#include <boost/weak_ptr.hpp>

#include <vector>

namespace KR {

// Registration order; a withdrawn loader leaves an expired entry that every walk skips.
using OpenCLModuleSourceRegistry = std::vector<boost::weak_ptr<OpenCLModuleLoader::FillFunction>>;
OpenCLModuleSourceRegistry& GetOpenCLModuleSourceRegistry();

// Calls every live callback with a fresh collector and hands each collector to inConsume before it is
// destroyed; then sets the sources-collected flag. The caller holds GetModuleManagerMutex. Exceptions
// of a callback pass through.
void CollectOpenCLModuleSources(boost::function<void(OpenCLModuleSources const&)> const& inConsume);

// Whether a discovery has walked the registry since the last registration that found it set.
bool AreOpenCLModuleSourcesCollected();

// The reload task: every initialised OpenCL device that has discovered its modules discovers again,
// under its exclusive access, and preloads the new ones when it preloads. The devices are read under the
// device registry's lock, so the task never sees the vector in the middle of a change; it waits for each
// device's access without that lock, and skips a device that is shut down (or re-initialised) meanwhile.
void ReloadOpenCLModules();

// The library's own kernel sources (the kernel library); bound into the library's own loader.
void FillOpenCLModuleSources(OpenCLModuleSources& ioSources);

} // namespace KR
