/*
 * Maps and unmaps host-pool buffers through their resource wrappers; the size, event and blocking
 * arguments are ignored.
 */
#include "directx/DirectXBufferManager.h"

#include "core/config/Trace.h"
#include "directx/DirectXResourceWrapper.h"

namespace KR {

void* DirectXDeviceBufferManager::MapData(void* inBuffer, u64, EventPtr*, bool)
{
    KR_ASSERT_AS("inData", inBuffer, "" << TraceEndl);
    DirectXResourceWrapper* const buffer = BufferFromHandle(inBuffer);
    return buffer ? buffer->Map() : nullptr;
}

i32 DirectXDeviceBufferManager::UnmapData(void* inBuffer, void*, EventPtr*, bool)
{
    // A handle that yields no wrapper is skipped and still reported as success.
    if (DirectXResourceWrapper* const buffer = BufferFromHandle(inBuffer))
        buffer->Unmap();
    return kResult_Success;
}

} // namespace KR
