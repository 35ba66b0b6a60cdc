#pragma once
// The library keeps the host's system-compatibility-report module loaded: it loads it from the library's
// own folder, by full path, once per process, and unloads it at process exit. It calls nothing in it; the
// module and the report section it takes are the host's (the section is added by "Korrin::Korrin").

#include <windef.h>

#include <string>

namespace KR {

// The full path of the report module in the folder of inLibrary's file; empty when that file's path
// cannot be had whole in 260 characters.
std::wstring SystemCompatibilityReportModulePath(HMODULE inLibrary);

// Constructed once, at load: loads the module beside the module that holds this code. A path that cannot
// be built, or a module that does not load, is silent and unloads nothing at exit.
class LoadSystemCompatibilityReportModule {
public:
    LoadSystemCompatibilityReportModule();
};

} // namespace KR
