#pragma once
// The script object "Korrin" in the namespace "velquor": it tells the host's scripts how many devices
// the library has and what each can compute. Every instance answers alike, from the device registry:
// before Initialize and after Terminate it knows no device.

#include <qelscripting/Objects.h>

namespace KR::scripting {

class KorrinScriptObject : public qelscripting::ScriptObject {
public:
    static constexpr char kScriptName[] = "Korrin";
    static constexpr char kScriptDescription[] = "Provide information about available devices";

    KorrinScriptObject();
    ~KorrinScriptObject() override;

    // The number of devices of every framework.
    unsigned int getDeviceCount();
    // The device's CUDA compute capability, OpenCL platform version or Direct3D 12 shader model, -1.0
    // when its backend never set one; 0.0 for an index that names no device.
    double getComputeCapability(int inIndex);

    // The definition table.
    static void DefineScriptItems();
};

} // namespace KR::scripting
