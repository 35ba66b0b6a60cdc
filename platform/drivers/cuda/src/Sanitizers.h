#pragma once
// Which sanitizer the driver is built with: the fibers of the work items tell the address and the thread
// sanitizers of their stack switches, and the thread sanitizer's fibers cost memory enough to limit how many
// blocks run at once.

#if defined(__SANITIZE_THREAD__)
#define KORRIN_CUDA_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KORRIN_CUDA_TSAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KORRIN_CUDA_ASAN 1
#endif
