// An asset cache of its own, without the library: accounting, lookups with the stored size, erasure, that
// the cache keeps an asset alive exactly while it holds it, and a full purge.

#include "checks/harness/CheckHarness.h"

#include <Korrin/AssetCache.h>

#include <qelcore/ClassRef.h>
#include <qelcore/Utility.h>

#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>

#include <atomic>
#include <memory>

namespace KR::Test {

// The tests tell payloads apart by address and never read the contents; the size the cache
// accounts for is passed to Insert separately.
struct Payload {
    u64 mSize;
};

// Counts its own references from 0 and deletes itself when the last is released. The test below
// owns it through a boost::shared_ptr instead and calls neither AddRef nor Release itself.
class PayloadUnknown : public qelcore::classref::Unknown {
public:
    ~PayloadUnknown() override = default;

    // Returns the count before the increment, so the first call returns 0.
    std::uint32_t AddRef() override { return mCount.fetch_add(1); }
    std::uint32_t Release() override
    {
        // Kept in a local because the member is gone once the object has deleted itself. Reading
        // the old value from the atomic step also means only one thread can see 1 and delete.
        std::uint32_t const before = mCount.fetch_sub(1);
        if (before == 1)
            delete this;
        return before;
    }
    // Offers no interface: whatever is asked for, the output is cleared and the same code
    // returned.
    qelcore::Result QueryInterface(qelcore::utility::Guid const&, void** outInterface) override
    {
        *outInterface = nullptr;
        return static_cast<qelcore::Result>(0xA00A0001u);
    }

private:
    std::atomic<std::uint32_t> mCount{0};
};

class TestAssetCache : public provix::TestBase {};

namespace {

std::unique_ptr<AssetCache> MakeCache()
{
    auto cache = std::make_unique<AssetCache>();
    // The maximum has to be set before the first insert. 2000 is well above the 110 bytes the
    // tests store at most, so size pressure plays no part in the results.
    cache->SetMaximumSize(2000); // a cache of maximum size 0 takes nothing
    return cache;
}

} // namespace

PROVIX_TEST_F("Korrin.AssetCache", Pointer, TestAssetCache)
{
    // The sizes differ so that a total shows which entries are counted: 10, 100 or 110.
    constexpr u64 kSize0 = 10;
    constexpr u64 kSize1 = 100;
    qelcore::utility::Guid const group{};
    std::unique_ptr<AssetCache> const cache = MakeCache();
    ASSERT_TRUE(cache) << "Cache create failed";
    ASSERT_TRUE(!cache->GetCount()) << "New cache has nonzore count";
    ASSERT_TRUE(!cache->GetSize()) << "New cache has nonzero size";

    qelcore::utility::Guid const id0 = qelcore::utility::Guid::CreateUnique();
    auto payload0 = boost::make_shared<Payload>(Payload{kSize0});
    cache->Insert(id0, payload0, kSize0, group);
    ASSERT_TRUE(cache->GetSize() == kSize0) << "Size after one insert incorrect";
    ASSERT_TRUE(cache->GetCount() == 1) << "Count after one insert incorrect";
    qelcore::utility::Guid const id1 = qelcore::utility::Guid::CreateUnique();
    auto payload1 = boost::make_shared<Payload>(Payload{kSize1});
    cache->Insert(id1, payload1, kSize1, group);
    ASSERT_TRUE(cache->GetSize() == kSize0 + kSize1) << "Size after two inserts is incorrect";
    ASSERT_TRUE(cache->GetCount() == 2) << "Count after two inserts is incorrect";
    {
        boost::weak_ptr<Payload> const weak1 = payload1;
        ASSERT_TRUE(payload1 == weak1.lock()) << "Boost weak.lock failed";
        // From here the cache holds the only lasting reference. The pointer that lock() returns in
        // the next check dies with its statement, so it cannot keep the asset alive past the
        // erase.
        payload1.reset();
        ASSERT_TRUE(weak1.lock()) << "Asset freed while still in cache";
        cache->Erase(id1);
        ASSERT_TRUE(!weak1.lock()) << "Asset not freed when erased from cache";
        ASSERT_TRUE(cache->GetSize() == kSize0) << "Incorrect size after erase";
        ASSERT_TRUE(cache->GetCount() == 1) << "Incorrect count after erase";
        // Puts a new payload under the same id, so that later steps again have two entries and a
        // non-null pointer to compare with.
        payload1 = boost::make_shared<Payload>(Payload{kSize1});
        cache->Insert(id1, payload1, kSize1, group);
    }

    u64 foundSize = 0;
    ASSERT_TRUE(!cache->Find(qelcore::utility::Guid::CreateUnique(), foundSize)) << "Found entry for unused GUID";
    ASSERT_TRUE(cache->Find(id0, foundSize) == payload0 && foundSize == kSize0) << "Failed to find first entry";
    // Looking up twice shows that a find leaves the entry in place.
    ASSERT_TRUE(cache->Find(id0, foundSize) == payload0 && foundSize == kSize0)
        << "Failed to find entry on second find";
    // Cleared so that the 100 expected next must come from this lookup.
    foundSize = 0;
    ASSERT_TRUE(cache->Find(id1, foundSize) == payload1 && foundSize == kSize1) << "Failed to find second entry";
    cache->Erase(id0);
    ASSERT_TRUE(!cache->Find(id0, foundSize)) << "Found entry after erasing it";
    // Restores the erased entry, so the purge has two assets to free.
    payload0 = boost::make_shared<Payload>(Payload{kSize0});
    cache->Insert(id0, payload0, kSize0, group);

    // The weak pointers must be taken before the resets. After those only the cache keeps the
    // payloads alive, so a failed lock() after the purge proves that it let them go.
    boost::weak_ptr<Payload> const weak0 = payload0;
    boost::weak_ptr<Payload> const weak1 = payload1;
    payload0.reset();
    payload1.reset();
    cache->Purge(kAllBytes);
    ASSERT_TRUE(!weak0.lock() && !weak1.lock()) << "Assets not freed after full purge";
    ASSERT_TRUE(!cache->GetSize() && !cache->GetCount()) << "Cache not empty after full purge";
}

PROVIX_TEST_F("Korrin.AssetCache", Unknown, TestAssetCache)
{
    constexpr u64 kSize = 42;
    std::unique_ptr<AssetCache> const cache = MakeCache();
    qelcore::utility::Guid const id0 = qelcore::utility::Guid::CreateUnique();
    boost::shared_ptr<PayloadUnknown> const payload0(new PayloadUnknown);
    // The converted pointer shares ownership with payload0 and keeps its deleter, so the object is
    // still destroyed as a PayloadUnknown. The test holds payload0 to the end and so checks
    // accounting and lookup, not lifetime.
    cache->Insert(id0, boost::shared_ptr<void>(payload0), kSize, qelcore::utility::Guid{});
    ASSERT_TRUE(cache->GetCount() == 1) << "Cache count incorrect after insert";
    ASSERT_TRUE(cache->GetSize() == kSize) << "Cache size incorrect after insert";
    u64 foundSize = 0;
    ASSERT_TRUE(cache->Find(id0, foundSize) == payload0 && foundSize == kSize) << "Find of inserted asset failed";
}

} // namespace KR::Test
