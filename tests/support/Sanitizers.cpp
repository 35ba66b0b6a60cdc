// What the leak checker of the address-sanitizer builds leaves to others: allocations that the OpenCL
// runtime, its compiler and the CPU Vulkan runtime keep for the life of the process, the dynamic
// loader's records of loaded libraries, of its last error and of the names it copies, and the C library's
// lists of thread-local destructors (found through thread-local storage, which the checker does not scan
// here: see ./test). The same list as tests/checks/lsan-suppressions.txt. The sanitizer looks the function
// up in the program's exported symbols.

extern "C" __attribute__((visibility("default"))) char const* __lsan_default_suppressions()
{
    return "leak:libpocl.so\nleak:libLLVM\nleak:libvulkan_lvp.so\nleak:_dl_map_object_deps\nleak:add_name_to_object\n"
           "leak:_dlerror_run\nleak:_dl_exception_create\nleak:__strdup\nleak:__cxa_thread_atexit_impl\n";
}
