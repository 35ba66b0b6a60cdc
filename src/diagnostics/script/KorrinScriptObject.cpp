#include "diagnostics/script/KorrinScriptObject.h"

#include "diagnostics/script/ScriptDefinition.h"

#include <Korrin/Korrin.h>

namespace KR::scripting {
namespace {

constexpr unsigned int kObjectNamespaceFlags = 0x10000;
constexpr unsigned int kMethodFlags = 0x80000;

// The registration made at load; the scripting library defines the class when it runs the initiator.
qelscripting::factory::ScriptObjectDefinitionRegistrar const
    sRegistrar(new qelscripting::factory::ScriptObjectDefinitionInitiator<KorrinScriptObject>);

} // namespace

KorrinScriptObject::KorrinScriptObject() : qelscripting::ScriptObject(kScriptName) {}

KorrinScriptObject::~KorrinScriptObject() = default;

unsigned int KorrinScriptObject::getDeviceCount() { return GetDeviceCount(); }

double KorrinScriptObject::getComputeCapability(int inIndex)
{
    // A negative index taken as unsigned is beyond every count.
    if (GetDeviceCount() <= static_cast<unsigned int>(inIndex))
        return 0.0;
    // The registry may have shrunk since the count was read.
    DevicePtr const device = GetDevice(static_cast<unsigned int>(inIndex));
    return device ? device->mComputeCapability : 0.0;
}

void KorrinScriptObject::DefineScriptItems()
{
    using namespace qelscripting::definition;
    using qelscripting::ParameterType;
    using qelscripting::PropertyType;
    DefineNamespace<KorrinScriptObject>("velquor", 0);
    DefineNamespace<KorrinScriptObject>("Korrin", kObjectNamespaceFlags);
    DefineConstructor<KorrinScriptObject>("Construct a Korrin script object", 0);
    DefineMethod<KorrinScriptObject>("getDeviceCount", PropertyType<unsigned int>(),
                                     &KorrinScriptObject::getDeviceCount, true, kMethodFlags,
                                     "Return number of available devices", 0);
    DefineMethod<KorrinScriptObject>("getComputeCapability", ParameterType<int>("index"), PropertyType<double>(),
                                     &KorrinScriptObject::getComputeCapability, true, kMethodFlags,
                                     "Return Compute Capability", 0);
}

} // namespace KR::scripting
