#pragma once
// Control calls of the software CUDA driver, for tests. A process that loads the driver by file name
// resolves them with dlsym like the driver's other entries.
//
// Configuration is read from the environment at the first cuInit:
//   KORRIN_CUDA_DEVICES  devices separated by ';', each "name,major.minor,MiB[,vgpu]" (the name must not
//                        contain ',' or ';'); default one device "Korrin CUDA (software)", 7.5, 4096 MiB.
//   KORRIN_CUDA_FAIL     "<entry>:<n>[;<entry>:<n>...]": the n-th call (from 1) of that entry fails.
//                        The entry "thread" is each start of a thread of the driver (a stream's worker, the
//                        callback thread, a thread that runs blocks): the call that wanted it fails with
//                        CUDA_ERROR_OUT_OF_MEMORY, as when the system can start no thread.
//   KORRIN_CUDA_MODULES  the folder of the CPU builds of modules (see KorrinCudaCpu.h).
//   KORRIN_CUDA_ITEM_ORDER  the order in which the work items of a block run, one after another, from one
//                        barrier to the next: "forward" (by thread index, the default), "reverse", or
//                        "shuffle:<seed>" (a new order every time, drawn from the decimal seed and the
//                        block's index, so that a run repeats). A race on shared memory that one order hides
//                        shows in another.
// Every device's name ends with " (software)" unless the configured name already says so; a virtual GPU's
// name starts with "GRID " unless it holds "GRID" already, as the names of virtual GPUs do.
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// Replaces the device list (same form as KORRIN_CUDA_DEVICES); only while no context exists.
// Returns 0, or 1 for a malformed list or while contexts exist.
int KorrinCudaSetDevices(char const* inDevices);

// Sets the order of the work items (same form as KORRIN_CUDA_ITEM_ORDER) for the launches queued from now.
// Returns 0, or 1 for a malformed order, which changes nothing.
int KorrinCudaSetItemOrder(char const* inOrder);

// Makes the inCall-th call from now (1 = the next) of inEntry fail with a code fitting the entry
// (allocation and creation: out of memory; module load: no binary; launch: out of resources; others:
// unknown error). inCall 0 clears the entry. The entry name may be given with or without "_v2".
void KorrinCudaFailCall(char const* inEntry, unsigned inCall);

// Writes one line per entry called so far in this process, "<entry> <calls>" (without "_v2", failed calls
// included, in the order of the names), into outText (as below) and returns the number of entries: the
// k-th call counted here is the one that KorrinCudaFailCall(entry, k) fails when given before the first.
size_t KorrinCudaCallCounts(char* outText, size_t inCapacity);

// Writes one line per object still alive (contexts, streams, events, modules, arrays, allocations,
// registrations) into outText (NUL-terminated, cut at inCapacity; null for none) and returns their count.
// The driver prints the same report to stderr at process exit when anything is left alive.
size_t KorrinCudaReportLiveObjects(char* outText, size_t inCapacity);

// The text of the last launch fault (a barrier mismatch, say) into outText; returns its length, 0 for none.
size_t KorrinCudaLastFault(char* outText, size_t inCapacity);

#ifdef __cplusplus
}
#endif
