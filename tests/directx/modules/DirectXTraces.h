/*
 * Swaps a capturing sink into the global trace hook for an object's lifetime, so a test can
 * compare the collected message texts.
 */
#pragma once
// The trace messages of the Direct3D 12 module manager's categories, collected while one lives.

#include <qelcore/Debug.h>

#include <string>
#include <vector>

namespace KR::Testing {

class DirectXTraces {
public:
    DirectXTraces()
    {
        SetLevels(5);
        mPrevious = qelcore::debug::Trace::SetSink(
            [this](std::string_view, int, std::string_view inText) { mMessages.emplace_back(inText); });
    }
    ~DirectXTraces()
    {
        // Nested objects must end in reverse order of creation, or this reinstates a sink whose
        // object is gone.
        qelcore::debug::Trace::SetSink(mPrevious);
        // Earlier levels are not saved; -1 is set whatever they were.
        SetLevels(-1);
    }
    // The sink captures this object's address, and a copy's destructor would restore the previous
    // sink too early.
    DirectXTraces(DirectXTraces const&) = delete;
    DirectXTraces& operator=(DirectXTraces const&) = delete;

    std::vector<std::string> mMessages;

private:
    static void SetLevels(int inLevel)
    {
        for (char const* category :
             {"DirectXRootSignatureUtils", "GPU.DirectXModuleManager", "GPU.LoadModule", "GPU.DirectX.LoadKernel"})
            qelcore::debug::Trace::SetLevel(category, inLevel);
    }

    qelcore::debug::Trace::Sink mPrevious;
};

} // namespace KR::Testing
