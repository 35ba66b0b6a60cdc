#pragma once
// Control calls of the software Direct3D 12 driver, for tests. A process that loads the driver by file
// name resolves them with dlsym like the driver's other entries.
//
// Configuration is read from the environment when the driver is first used:
//   KORRIN_D3D12_ADAPTERS  adapters in order of GPU preference, separated by ';', each
//                          "name,MiB[,option...]" with the options software (DXGI_ADAPTER_FLAG_SOFTWARE),
//                          uma (unified, cache-coherent memory), fl=11_0|11_1|12_0|12_1|12_2 (highest
//                          feature level, default 12_1), sm=5_1|6_0..6_6 (highest shader model, default
//                          6_5) and known=5_1|6_0..6_6 (highest model the runtime knows: higher requests
//                          fail with E_INVALIDARG; default 6_6); default one adapter
//                          "Korrin Direct3D 12 (software),4096". The name must not hold ',' or ';'.
//   KORRIN_D3D12_FAIL      "<entry>:<n>[;<entry>:<n>...]": the n-th call (from 1) of that entry fails.
//                          Entries: CreateDXGIFactory2, EnumAdapterByGpuPreference, GetDesc1,
//                          D3D12CreateDevice, D3D12GetDebugInterface, D3D12SerializeRootSignature,
//                          D3D12CreateRootSignatureDeserializer, D3DReadFileToBlob, CheckFeatureSupport,
//                          CreateCommandQueue, CreateCommandAllocator, CreateCommandList, CreateDescriptorHeap,
//                          CreateCommittedResource, CreateFence, CreateRootSignature,
//                          CreateComputePipelineState, Map, Close, Signal (of fences and queues), Wait,
//                          SetEventOnCompletion, and thread (each thread the driver starts, a queue's say:
//                          the creation that wanted it fails with E_OUTOFMEMORY, as when the system has none).
//   KORRIN_D3D12_NO_DEBUG_LAYER  set to 1: the runtime has no debug layer (D3D12GetDebugInterface fails).
//
// The driver checks what a debug layer checks: a resource used in a state it is not in, a resource,
// heap or pipeline released while a list that names it runs or waits to, a descriptor table that does
// not match the root signature, and misuse of recording calls that return nothing. It also reports what a
// GPU would punish with wrong results: a dispatch or copy that uses what an earlier command of the same
// ExecuteCommandLists call wrote with no UAV barrier or transition of it between (copies into one resource
// are taken to write apart); a queue that uses what another queue wrote, or overwrites or transitions what
// it read, before waiting for a fence value that queue signalled after that (a wait of the processor does
// not count); and a shader's access to a structured buffer's element or a texture's texel outside its view
// (which reads zero and writes nothing). Each such message goes to stderr and is kept. At process exit,
// messages that no test took, and every object still alive, are printed and the process exits with
// status 3.
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// Replaces the adapter list (same form as KORRIN_D3D12_ADAPTERS; null restores the default); only while
// no factory or device is alive. Returns 0, or 1 for a malformed list or while objects are alive.
__attribute__((visibility("default"))) int KorrinD3D12SetAdapters(char const* inAdapters);

// Makes the inCall-th call from now (1 = the next) of inEntry fail: creations with E_OUTOFMEMORY, others
// with E_FAIL. inCall 0 clears the entry.
__attribute__((visibility("default"))) void KorrinD3D12FailCall(char const* inEntry, unsigned inCall);

// Whether the runtime offers the debug layer (default: yes, unless KORRIN_D3D12_NO_DEBUG_LAYER is 1).
__attribute__((visibility("default"))) void KorrinD3D12SetDebugLayerAvailable(int inAvailable);

// Moves the messages kept so far into outText, one a line (NUL-terminated, cut at inCapacity; null for
// none), and returns their count. Taken messages no longer fail the process at exit.
__attribute__((visibility("default"))) size_t KorrinD3D12TakeMessages(char* outText, size_t inCapacity);

// Writes one line per entry of KORRIN_D3D12_FAIL called so far in this process, "<entry> <calls>" (failed
// calls included, in the order of the names), into outText (as above) and returns the number of entries:
// the k-th call counted here is the one that KorrinD3D12FailCall(entry, k) fails when given before the first.
__attribute__((visibility("default"))) size_t KorrinD3D12CallCounts(char* outText, size_t inCapacity);

// Writes one line per object still alive into outText (as above) and returns their count.
__attribute__((visibility("default"))) size_t KorrinD3D12ReportLiveObjects(char* outText, size_t inCapacity);

// Waits until every queue has run all the work executed on it so far.
__attribute__((visibility("default"))) void KorrinD3D12WaitForIdle(void);

#ifdef __cplusplus
}
#endif
