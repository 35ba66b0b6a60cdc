// The performance counter, the drive list, last errors and threads over the stand-in.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

// Checks the performance counter, the drive list and the values that belong to a single thread.
// Each test calls the Windows functions directly and shares no state with the others.
TEST(WindowsSystem, PerformanceCounterRunsAtTenMegahertzAndNeverGoesBack)
{
    LARGE_INTEGER frequency;
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    EXPECT_EQ(frequency.QuadPart, 10'000'000);

    LARGE_INTEGER start;
    LARGE_INTEGER now;
    ASSERT_TRUE(QueryPerformanceCounter(&start));
    long long last = start.QuadPart;
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(QueryPerformanceCounter(&now));
        ASSERT_GE(now.QuadPart, last);
        last = now.QuadPart;
    }
    Sleep(20);
    ASSERT_TRUE(QueryPerformanceCounter(&now));
    long long const elapsed = now.QuadPart - start.QuadPart;
    // At 10 MHz, 20 ms are 20 * 10,000,000 / 1000 = 200,000 ticks. The upper limit of five seconds
    // leaves room for a busy machine.
    EXPECT_GE(elapsed, 20 * frequency.QuadPart / 1000);
    EXPECT_LT(elapsed, 5 * frequency.QuadPart);
}

TEST(WindowsSystem, DriveStringsFollowTheBufferContract)
{
    EXPECT_EQ(GetLogicalDriveStringsW(0, nullptr), DWORD{5}); // "C:\", its null and the last null
    wchar_t small[4] = {};
    // A buffer that is too small gets the needed size again, including the last null, and no part
    // of the list.
    EXPECT_EQ(GetLogicalDriveStringsW(4, small), DWORD{5});
    EXPECT_EQ(small[0], L'\0');

    wchar_t buffer[105];
    std::fill(std::begin(buffer), std::end(buffer), L'x');
    // On success the count leaves out the last null: three characters and their own null make 4,
    // although five are written.
    ASSERT_EQ(GetLogicalDriveStringsW(105, buffer), DWORD{4});
    EXPECT_EQ(std::wstring(buffer, 5), std::wstring(L"C:\\\0\0", 5));
    EXPECT_EQ(buffer[5], L'x');
}

TEST(WindowsSystem, LastErrorAndThreadIdBelongToTheThread)
{
    SetLastError(ERROR_BUSY);
    // Starts as a value other than ERROR_SUCCESS, so the check below proves that the thread read
    // its own fresh error.
    DWORD otherError = 1;
    DWORD otherId = 0;
    std::thread([&] {
        otherError = GetLastError();
        otherId = GetCurrentThreadId();
    }).join();
    EXPECT_EQ(otherError, DWORD{ERROR_SUCCESS});
    EXPECT_EQ(GetLastError(), DWORD{ERROR_BUSY});
    EXPECT_NE(otherId, 0u);
    EXPECT_NE(GetCurrentThreadId(), 0u);
    EXPECT_NE(otherId, GetCurrentThreadId());
}

} // namespace
