// Initialises the installed library without frameworks and prints what it logged.
#include <Korrin/Korrin.h>

#include <iostream>

int main()
{
    KR::Initialize(false, false, false, false, false, KR::kKernelLoadAction_None);
    bool const initialized = KR::IsInitialized();
    std::cout << KR::GetInitializationLog() << KR::GetDeviceCount() << " devices\n";
    KR::Terminate();
    return initialized && !KR::IsInitialized() ? 0 : 1;
}
