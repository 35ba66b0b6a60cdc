/*
 * Answers which devices can share with an OpenGL context or a Direct3D 11 object, and checks the
 * properties given for a context. The extension functions are reached by name through the two
 * exported lookups, and only for a platform whose persona lists the extension.
 * ReadContextProperties comes first wherever properties are used: it turns the caller's list into
 * a vector of name and value pairs, which the other checks then walk. Handles of graphics objects
 * are put to WindowsStandIn, which tells whether they are live.
 */
#include "Interop.h"

#include "Personas.h"

#include <WindowsStandIn/DriverQueries.h>

#include <algorithm>

using namespace KorrinOpenCLLayer;

namespace {

// The spaces around both strings make this a search for whole words: cl_khr_gl_sharing is not
// found in a longer name such as cl_khr_gl_sharing_more, while the first and last names in the
// list still match.
bool Offers(LayerPlatform const& inPlatform, char const* inExtension)
{
    std::string const extensions = std::string(" ") + inPlatform.mPersona->mPlatformExtensions + " ";
    return extensions.find(std::string(" ") + inExtension + " ") != std::string::npos;
}

// Null means that the property is absent or that its value is 0; HasProperty tells the two apart.
void* PropertyValue(std::vector<cl_context_properties> const& inList, cl_context_properties inName)
{
    // Names stand at even places, values after them. The bound keeps the closing 0, which has no
    // value, out of the pairs: in a list of three entries only index 0 is looked at.
    for (std::size_t index = 0; index + 1 < inList.size(); index += 2)
        if (inList[index] == inName)
            return reinterpret_cast<void*>(inList[index + 1]);
    return nullptr;
}

bool HasProperty(std::vector<cl_context_properties> const& inList, cl_context_properties inName)
{
    for (std::size_t index = 0; index + 1 < inList.size(); index += 2)
        if (inList[index] == inName)
            return true;
    return false;
}

cl_int CheckGLProperties(std::vector<cl_context_properties> const& inList)
{
    // The device context is optional and checked only when it is named, whereas the OpenGL context
    // is checked in any case.
    bool const hasDeviceContext = HasProperty(inList, CL_WGL_HDC_KHR);
    if (!WindowsStandIn::IsLiveGLContext(PropertyValue(inList, CL_GL_CONTEXT_KHR)) ||
        (hasDeviceContext && !WindowsStandIn::IsLiveDeviceContext(PropertyValue(inList, CL_WGL_HDC_KHR))))
        return CL_INVALID_GL_SHAREGROUP_REFERENCE_KHR;
    return CL_SUCCESS;
}

// The devices that can share with the OpenGL context: every device of the named platform, or of every
// platform when none is named.
cl_int GetGLContextInfo(cl_context_properties const* inProperties, cl_gl_context_info inName, size_t inSize,
                        void* outValue, size_t* outSize)
{
    // The name is written out because the configuration knows the call by its entry point, and
    // __func__ would give GetGLContextInfo.
    if (Failing("clGetGLContextInfoKHR"))
        return CL_OUT_OF_RESOURCES;
    std::vector<cl_context_properties> list;
    // ReadContextProperties writes this only when a platform is named, so null here means that
    // every platform is searched.
    LayerPlatform const* platform = nullptr;
    if (cl_int const error = ReadContextProperties(inProperties, list, &platform); error != CL_SUCCESS)
        return error;
    if (!HasProperty(list, CL_GL_CONTEXT_KHR) || CheckGLProperties(list) != CL_SUCCESS)
        return CL_INVALID_GL_SHAREGROUP_REFERENCE_KHR;
    std::vector<cl_device_id> devices;
    for (LayerPlatform const* const candidate : CurrentPlatforms())
        if ((!platform || candidate == platform) && Offers(*candidate, "cl_khr_gl_sharing"))
            for (LayerDevice* const device : candidate->mDevices)
                devices.push_back(reinterpret_cast<cl_device_id>(device));
    // The current device is the first one found. Taking the smaller of the size and 1 keeps an
    // empty list empty, where a plain resize to 1 would add a null device.
    if (inName == CL_CURRENT_DEVICE_FOR_GL_CONTEXT_KHR)
        devices.resize(std::min<std::size_t>(devices.size(), 1));
    else if (inName != CL_DEVICES_FOR_GL_CONTEXT_KHR)
        return CL_INVALID_VALUE;
    return AnswerBytes(devices.data(), devices.size() * sizeof(cl_device_id), inSize, outValue, outSize);
}

// Shared by the KHR and NV entry points, which differ in the name that can be made to fail and in
// the extension the platform must offer. Both are compared with the KHR constants.
cl_int GetDeviceIDsFromD3D11(char const* inEntryPoint, char const* inExtension, cl_platform_id inPlatform,
                             cl_uint inSource, void* inObject, cl_uint inSet, cl_uint inEntries,
                             cl_device_id* outDevices, cl_uint* outCount)
{
    if (Failing(inEntryPoint))
        return CL_OUT_OF_RESOURCES;
    LayerPlatform const* const platform = FindPlatform(inPlatform);
    if (!platform || !Offers(*platform, inExtension))
        return CL_INVALID_PLATFORM;
    // The source decides what kind of object inObject must be. An unknown source counts as not
    // live and ends in CL_INVALID_VALUE.
    bool const live = inSource == CL_D3D11_DXGI_ADAPTER_KHR ? WindowsStandIn::IsLiveDXGIAdapter(inObject)
                      : inSource == CL_D3D11_DEVICE_KHR     ? WindowsStandIn::IsLiveD3D11Device(inObject)
                                                            : false;
    // Both sets are accepted and get the same answer: all devices of the platform.
    bool const knownSet = inSet == CL_PREFERRED_DEVICES_FOR_D3D11_KHR || inSet == CL_ALL_DEVICES_FOR_D3D11_KHR;
    // Refuses an array with room for no entries, and a call that gives neither an array nor a
    // count to write to.
    if (!live || !knownSet || (inEntries == 0 && outDevices) || (!outDevices && !outCount))
        return CL_INVALID_VALUE;
    // The count is of all devices, not of those written: with three devices and room for two, it
    // is 3 and two handles are stored.
    if (outCount)
        *outCount = static_cast<cl_uint>(platform->mDevices.size());
    for (cl_uint index = 0; outDevices && index < inEntries && index < platform->mDevices.size(); ++index)
        outDevices[index] = reinterpret_cast<cl_device_id>(platform->mDevices[index]);
    return platform->mDevices.empty() ? CL_DEVICE_NOT_FOUND : CL_SUCCESS;
}

cl_int GetDeviceIDsFromD3D11KHR(cl_platform_id inPlatform, cl_uint inSource, void* inObject, cl_uint inSet,
                                cl_uint inEntries, cl_device_id* outDevices, cl_uint* outCount)
{
    return GetDeviceIDsFromD3D11("clGetDeviceIDsFromD3D11KHR", "cl_khr_d3d11_sharing", inPlatform, inSource, inObject,
                                 inSet, inEntries, outDevices, outCount);
}

cl_int GetDeviceIDsFromD3D11NV(cl_platform_id inPlatform, cl_uint inSource, void* inObject, cl_uint inSet,
                               cl_uint inEntries, cl_device_id* outDevices, cl_uint* outCount)
{
    return GetDeviceIDsFromD3D11("clGetDeviceIDsFromD3D11NV", "cl_nv_d3d11_sharing", inPlatform, inSource, inObject,
                                 inSet, inEntries, outDevices, outCount);
}

// The extension entry points of a platform.
void* FindExtensionFunction(LayerPlatform const& inPlatform, std::string const& inName)
{
    // A known name on a platform without its extension passes these tests and ends in the last
    // line, like any other name.
    if (inName == "clGetGLContextInfoKHR" && Offers(inPlatform, "cl_khr_gl_sharing"))
        return reinterpret_cast<void*>(&GetGLContextInfo);
    if (inName == "clGetDeviceIDsFromD3D11KHR" && Offers(inPlatform, "cl_khr_d3d11_sharing"))
        return reinterpret_cast<void*>(&GetDeviceIDsFromD3D11KHR);
    if (inName == "clGetDeviceIDsFromD3D11NV" && Offers(inPlatform, "cl_nv_d3d11_sharing"))
        return reinterpret_cast<void*>(&GetDeviceIDsFromD3D11NV);
    return OffersSSG(&inPlatform) ? FindSSGFunction(inName.c_str()) : nullptr;
}

} // namespace

// Copies the pairs and finds the named platform. On an error outList holds the pairs read until
// then. The caller sets *outPlatform beforehand, as it is left alone when no platform is named.
cl_int KorrinOpenCLLayer::ReadContextProperties(cl_context_properties const* inProperties,
                                                std::vector<cl_context_properties>& outList,
                                                LayerPlatform const** outPlatform)
{
    static constexpr cl_context_properties kKnown[] = {CL_CONTEXT_PLATFORM, CL_GL_CONTEXT_KHR, CL_WGL_HDC_KHR,
                                                       CL_CONTEXT_D3D11_DEVICE_KHR, CL_CONTEXT_INTEROP_USER_SYNC};
    outList.clear();
    // Ends at a null list or at a name of 0; a value of 0 does not end it.
    for (cl_context_properties const* property = inProperties; property && *property; property += 2) {
        // Refuses unknown names and a name given twice. The vector has no closing 0 yet, so
        // HasProperty sees every pair before this one.
        if (std::find(std::begin(kKnown), std::end(kKnown), *property) == std::end(kKnown) ||
            HasProperty(outList, *property))
            return CL_INVALID_PROPERTY;
        outList.insert(outList.end(), {property[0], property[1]});
    }
    // The closing 0 keeps a list that was given but empty apart from no list at all: the first
    // yields one entry, the second none.
    if (inProperties)
        outList.push_back(0);
    if (HasProperty(outList, CL_CONTEXT_PLATFORM)) {
        *outPlatform = FindPlatform(static_cast<cl_platform_id>(PropertyValue(outList, CL_CONTEXT_PLATFORM)));
        if (!*outPlatform)
            return CL_INVALID_PLATFORM;
    }
    return CL_SUCCESS;
}

cl_int KorrinOpenCLLayer::CheckInteropProperties(LayerPlatform const& inPlatform,
                                                 std::vector<cl_context_properties> const& inList)
{
    // A device context alone is enough to have the OpenGL properties checked.
    bool const gl = HasProperty(inList, CL_GL_CONTEXT_KHR) || HasProperty(inList, CL_WGL_HDC_KHR);
    if (gl && (!Offers(inPlatform, "cl_khr_gl_sharing") || CheckGLProperties(inList) != CL_SUCCESS))
        return CL_INVALID_GL_SHAREGROUP_REFERENCE_KHR;
    // Either of the two extensions is enough for a Direct3D 11 device.
    bool const d3d11 = Offers(inPlatform, "cl_khr_d3d11_sharing") || Offers(inPlatform, "cl_nv_d3d11_sharing");
    if (HasProperty(inList, CL_CONTEXT_D3D11_DEVICE_KHR) &&
        (!d3d11 || !WindowsStandIn::IsLiveD3D11Device(PropertyValue(inList, CL_CONTEXT_D3D11_DEVICE_KHR))))
        return CL_INVALID_D3D11_DEVICE_KHR;
    // An absent property reads as null and thus as CL_FALSE, so leaving it out passes; a value
    // other than CL_FALSE and CL_TRUE is refused.
    auto const userSync = reinterpret_cast<cl_context_properties>(PropertyValue(inList, CL_CONTEXT_INTEROP_USER_SYNC));
    return userSync == CL_FALSE || userSync == CL_TRUE ? CL_SUCCESS : CL_INVALID_PROPERTY;
}

extern "C" {

void* clGetExtensionFunctionAddressForPlatform(cl_platform_id platform, char const* func_name)
{
    if (Failing(__func__))
        return nullptr;
    LayerPlatform const* const layerPlatform = FindPlatform(platform);
    // The name is tested for null before the call, which makes a std::string of it, and that must
    // not be done from a null pointer.
    return layerPlatform && func_name ? FindExtensionFunction(*layerPlatform, func_name) : nullptr;
}

// The entry point as the first platform that offers it has it.
void* clGetExtensionFunctionAddress(char const* func_name)
{
    if (Failing(__func__))
        return nullptr;
    // The order of CurrentPlatforms decides when several platforms know the name. A null name
    // matches on none and gives null.
    for (LayerPlatform const* const platform : CurrentPlatforms())
        if (void* const function = func_name ? FindExtensionFunction(*platform, func_name) : nullptr)
            return function;
    return nullptr;
}

} // extern "C"
