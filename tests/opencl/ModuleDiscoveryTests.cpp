#include "opencl/ModuleTestSupport.h"

#include "core/device/DeviceRegistry.h"
#include "opencl/OpenCLModuleSources.h"
#include "support/Assertions.h"

#include <qelcore/Threads.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace KR::Testing {
namespace {

using namespace std::chrono_literals;
using qelcore::threads::RecursiveMutex;
using ModuleData = DeviceModuleManagerCommon::ModuleData;

// The names that discovery lists for this test's keys (every key here is "T" and a capital letter, which
// no module of the library's is).
std::vector<std::string> DiscoveredNames(ModuleTestDevice& ioDevice, DeviceModuleManagerCommon::ModuleDataMap& outData)
{
    DeviceModuleManagerCommon::ModuleList names;
    RecursiveMutex::ScopedLock lock(GetModuleManagerMutex(), "Test");
    ioDevice.Manager().DiscoverModulesImpl(0, outData, names);
    std::erase_if(names, [](std::string const& inName) {
        return inName.size() < 2 || inName[0] != 'T' || !std::isupper(static_cast<unsigned char>(inName[1]));
    });
    return names;
}

// The text a device is served for inName, "" when it has no such module.
std::string ServedText(ModuleTestDevice& ioDevice, char const* inName)
{
    ModuleData data;
    return ioDevice.Manager().GetModuleData(inName, data) ? data.front() : std::string();
}

TEST(OpenCLModuleDiscovery, ServesEachVendorItsOwnVariant)
{
    TestModule const modules[] = {{"TBlur_AMD", "amd"},       {"TBlur_Intel", "intel"}, {"TBlur_NVIDIA", "nvidia"},
                                  {"TDeint", "plain"},        {"TDeint_NVIDIA", "nv"},  {"TWord_AMD_Extra", "extra"},
                                  {"TIntelOnly_Intel", "io"}, {"TDup", "first"},        {"TDup", "second"}};
    struct Case {
        DeviceVendor mVendor;
        char const* mBlur;
        char const* mDeinterlace;
        char const* mWord;
        char const* mIntelOnly;
        std::vector<std::string> mNames;
    };
    // A device of vendor Unknown takes the variant of the lowest vendor value where no plain one exists.
    // "TWord_AMD_Extra" is listed as "TWord" on AMD devices, but looked up under "TWord_AMD" or "TWord".
    // clang-format off
    Case const cases[] = {
        {kDeviceVendor_AMD, "amd", "plain", "", "", {"TBlur", "TDeint", "TWord", "TDup", "TDup"}},
        {kDeviceVendor_NVIDIA, "nvidia", "nv", "", "", {"TBlur", "TDeint", "TDeint", "TDup", "TDup"}},
        {kDeviceVendor_Apple, "", "plain", "", "", {"TDeint", "TDup", "TDup"}},
        {kDeviceVendor_Unknown, "amd", "plain", "extra", "io", {"TDeint", "TDup", "TDup", "TBlur", "TIntelOnly", "TWord"}},
    };
    // clang-format on
    for (Case const& c : cases) {
        auto device = MakeModuleTestDevice(c.mVendor);
        DeviceModuleManagerCommon::ModuleDataMap data;
        EXPECT_EQ(DiscoveredNames(*device, data), c.mNames) << GetVendorName(c.mVendor);
        EXPECT_EQ(ServedText(*device, "TBlur"), c.mBlur) << GetVendorName(c.mVendor);
        EXPECT_EQ(ServedText(*device, "TDeint"), c.mDeinterlace) << GetVendorName(c.mVendor);
        EXPECT_EQ(ServedText(*device, "TWord"), c.mWord) << GetVendorName(c.mVendor);
        EXPECT_EQ(ServedText(*device, "TIntelOnly"), c.mIntelOnly) << GetVendorName(c.mVendor);
        EXPECT_EQ(ServedText(*device, "TDup"), "first") << "the first registered texts win";
    }
}

TEST(OpenCLModuleDiscovery, CollectsWhatTheCallbacksAdd)
{
    static char const* const kPieces[] = {"piece 1 ", "piece 2"};
    OpenCLModuleLoader const loader([](OpenCLModuleSources& ioSources) {
        ioSources.AddKernel("TPieces");
        ioSources.AddKernelStrings(kPieces, 2);
        ioSources.AddKernelStrings(kPieces, 0);
        ioSources.AddKernelString("piece 3");
        ioSources.AddKernel("TKeyOnly");
    });
    auto device = MakeModuleTestDevice();
    DeviceModuleManagerCommon::ModuleDataMap data;
    EXPECT_EQ(DiscoveredNames(*device, data), (std::vector<std::string>{"TPieces", "TKeyOnly"}));
    EXPECT_EQ(data["TPieces"], (ModuleData{"piece 1 ", "piece 2", "piece 3"}));
    EXPECT_TRUE(data.at("TKeyOnly").empty());
    ModuleData found;
    EXPECT_FALSE(device->Manager().GetModuleData("TKeyOnly", found)) << "a key without text is no module";
}

TEST(OpenCLModuleDiscovery, TextBeforeAnyKeyOrANegativeCountIsRefused)
{
    static char const* const kPieces[] = {"piece"};
    OpenCLModuleLoader const loader([](OpenCLModuleSources& ioSources) {
        ioSources.AddKernelString("orphan");
        ioSources.AddKernelStrings(kPieces, 1);
        ioSources.AddKernel("TRefused");
        ioSources.AddKernelStrings(kPieces, -1);
    });
    auto device = MakeModuleTestDevice();
    ExpectAssertions assertions;
    DeviceModuleManagerCommon::ModuleDataMap data;
    EXPECT_EQ(DiscoveredNames(*device, data), std::vector<std::string>{"TRefused"});
    EXPECT_TRUE(data.at("TRefused").empty());
    EXPECT_EQ(assertions.Count(), 3u);
}

TEST(OpenCLModuleDiscovery, AWithdrawnLoaderIsNoLongerCalled)
{
    auto device = MakeModuleTestDevice();
    auto module = std::make_unique<TestModule>("TGone", "text");
    DeviceModuleManagerCommon::ModuleDataMap data;
    EXPECT_EQ(DiscoveredNames(*device, data), std::vector<std::string>{"TGone"});
    module.reset();
    data.clear();
    EXPECT_TRUE(DiscoveredNames(*device, data).empty());
}

TEST(OpenCLModuleDiscovery, AGoneDeviceRunsNoCallback)
{
    int calls = 0;
    OpenCLModuleLoader const loader([&](OpenCLModuleSources&) { ++calls; });
    OpenCLDeviceModuleManager manager{DevicePtr()};
    DeviceModuleManagerCommon::ModuleDataMap data;
    DeviceModuleManagerCommon::ModuleList names;
    RecursiveMutex::ScopedLock lock(GetModuleManagerMutex(), "Test");
    manager.DiscoverModulesImpl(0, data, names);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(data.empty() && names.empty());
}

// Puts a device into the registry for the life of the test.
class RegisteredDevice {
public:
    explicit RegisteredDevice(boost::shared_ptr<ModuleTestDevice> inDevice) : mDevice(std::move(inDevice))
    {
        RecursiveMutex::ScopedLock lock(DeviceRegistryMutex(), "Test");
        mDevice->mInitialized = true;
        DeviceVector().push_back(mDevice);
    }
    ~RegisteredDevice()
    {
        RecursiveMutex::ScopedLock lock(DeviceRegistryMutex(), "Test");
        std::erase(DeviceVector(), mDevice);
    }
    boost::shared_ptr<ModuleTestDevice> const mDevice;
};

bool WaitFor(std::atomic<int> const& inCount, std::chrono::milliseconds inTimeout)
{
    auto const end = std::chrono::steady_clock::now() + inTimeout;
    while (inCount.load() == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(5ms);
    return inCount.load() != 0;
}

TEST(OpenCLModuleDiscovery, ALateLoaderReachesDiscoveredDevicesOnceTheLifecycleLetsGo)
{
    // Held as Initialize and Terminate hold it: a reload must wait for it before it reads the devices. It
    // is taken first, so that a reload that the early loader may post cannot read them before it either.
    auto lifecycle = std::make_unique<RecursiveMutex::ScopedLock>(DeviceRegistryMutex(), "Test");
    TestModule const early("TEarly", "early text");
    RegisteredDevice const registered(MakeModuleTestDevice());
    registered.mDevice->Manager().DiscoverModules();
    ASSERT_TRUE(AreOpenCLModuleSourcesCollected());

    std::atomic<int> calls{0};
    std::atomic<bool> onTestThread{false};
    auto const testThread = std::this_thread::get_id();
    std::unique_ptr<OpenCLModuleLoader> late;
    {
        late = std::make_unique<OpenCLModuleLoader>([&](OpenCLModuleSources& ioSources) {
            onTestThread = std::this_thread::get_id() == testThread;
            ioSources.AddKernel("TLate");
            ioSources.AddKernelString("late text");
            ++calls;
        });
        EXPECT_FALSE(AreOpenCLModuleSourcesCollected());
        EXPECT_FALSE(WaitFor(calls, 200ms)) << "the reload ran while the device registry was held";
        lifecycle.reset();
    }
    ASSERT_TRUE(WaitFor(calls, 10s)) << "no reload after a late registration";
    EXPECT_FALSE(onTestThread);
    EXPECT_EQ(ServedText(*registered.mDevice, "TLate"), "late text");
}

// In a process of its own, where the shared executor is not made yet: a late loader whose reload cannot be
// posted, because the executor's threads cannot start, is made all the same, and its sources are
// collected by the next discovery.
TEST(OpenCLModuleDiscovery, ALateLoaderWhoseReloadCannotBePostedIsCollectedByTheNextDiscovery)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            RegisteredDevice const registered(MakeModuleTestDevice());
            registered.mDevice->Manager().DiscoverModules();
            qelcore::threads::FailThreadStart(1);
            OpenCLModuleLoader const late([](OpenCLModuleSources& ioSources) {
                ioSources.AddKernel("TLate");
                ioSources.AddKernelString("late text");
            });
            bool const pending = !AreOpenCLModuleSourcesCollected();
            registered.mDevice->Manager().ResetModules();
            registered.mDevice->Manager().DiscoverModules();
            std::exit(pending && ServedText(*registered.mDevice, "TLate") == "late text" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace KR::Testing
