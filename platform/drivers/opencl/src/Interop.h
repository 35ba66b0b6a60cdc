#pragma once
// Sharing with OpenGL and Direct3D 11, as the vendors' platforms offer it, and the entry points of the
// vendors' extensions.

#include "Layer.h"

namespace KorrinOpenCLLayer {

// The properties of a context up to their 0, and the platform they name; a name that is not a
// property, or a name given twice, is refused.
cl_int ReadContextProperties(cl_context_properties const* inProperties, std::vector<cl_context_properties>& outList,
                             LayerPlatform const** outPlatform);
// The sharing properties must name live objects of the Windows stand-in, and the platform must offer
// the sharing they ask for.
cl_int CheckInteropProperties(LayerPlatform const& inPlatform, std::vector<cl_context_properties> const& inList);

// The SSG entry point of that name, else null.
void* FindSSGFunction(char const* inName);

} // namespace KorrinOpenCLLayer
