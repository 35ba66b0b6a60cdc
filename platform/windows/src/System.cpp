/*
 * Provides the thread's last-error slot, a performance counter, the drive list, the thread id and
 * sleeping on top of the C++ library and Linux. The calls share no state but the error code, and
 * each thread has its own copy of that.
 */
#include "Objects.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <thread>

using namespace WindowsStandIn;

namespace {

constexpr long long kCountsPerSecond = 10'000'000; // one count is 100 ns
using Counts = std::chrono::duration<long long, std::ratio<1, kCountsPerSecond>>;

// One drive, "C:\"; on this system the library maps a drive root to a folder of the user's data.
wchar_t const kDriveStrings[] = L"C:\\\0";
// Five characters: 'C', ':', '\', the written null and the null the compiler appends to the
// literal.
constexpr DWORD kDriveStringsLength = sizeof(kDriveStrings) / sizeof(wchar_t); // with both nulls

thread_local DWORD tLastError = ERROR_SUCCESS;

} // namespace

DWORD WINAPI GetLastError(void) { return tLastError; }

void WINAPI SetLastError(DWORD dwErrCode) { tLastError = dwErrCode; }

BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount)
{
    if (!lpPerformanceCount)
        return Fail(FALSE, __func__, ERROR_INVALID_PARAMETER, "no place for the count");
    // The steady clock never runs backwards, so a later count is never smaller. Casting drops the
    // remainder: 1,250 ns gives 12 counts.
    auto const now = std::chrono::steady_clock::now().time_since_epoch();
    lpPerformanceCount->QuadPart = std::chrono::duration_cast<Counts>(now).count();
    return TRUE;
}

BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency)
{
    if (!lpFrequency)
        return Fail(FALSE, __func__, ERROR_INVALID_PARAMETER, "no place for the frequency");
    lpFrequency->QuadPart = kCountsPerSecond;
    return TRUE;
}

DWORD WINAPI GetLogicalDriveStringsW(DWORD nBufferLength, LPWSTR lpBuffer)
{
    // Tested before the pointer, so a sizing call with length 0 and a null buffer gets 5 back.
    if (nBufferLength < kDriveStringsLength)
        return kDriveStringsLength;
    if (!lpBuffer)
        return Fail<DWORD>(0, __func__, ERROR_INVALID_PARAMETER, "no buffer for the drive strings");
    std::copy(kDriveStrings, kDriveStrings + kDriveStringsLength, lpBuffer);
    // Success returns 4, leaving out the final null.
    return kDriveStringsLength - 1;
}

DWORD WINAPI GetCurrentThreadId(void) { return static_cast<DWORD>(syscall(SYS_gettid)); }

void WINAPI Sleep(DWORD dwMilliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds)); }
