// What the leak checker of the address-sanitizer builds leaves to others: allocations that the OpenCL
// runtime and its compiler keep for the life of the process. The sanitizer looks the function up in the
// program's exported symbols.

extern "C" __attribute__((visibility("default"))) char const* __lsan_default_suppressions()
{
    return "leak:libpocl.so\nleak:libLLVM\n";
}
