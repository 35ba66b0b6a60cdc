#include <qelcore/Utility.h>

#include <xxhash.h>

#include <cstring>
#include <new>

namespace qelcore::utility {
namespace {

XXH3_state_t* StateOf(void* inState) { return static_cast<XXH3_state_t*>(inState); }

} // namespace

HashValueMixerState::HashValueMixerState() : mState(XXH3_createState())
{
    if (!mState)
        throw std::bad_alloc();
    XXH3_128bits_reset(StateOf(mState));
}

HashValueMixerState::~HashValueMixerState() { XXH3_freeState(StateOf(mState)); }

void HashValueMixerState::Update(void const* inData, std::size_t inBytes)
{
    XXH3_128bits_update(StateOf(mState), inData, inBytes);
}

Guid HashValueMixerState::Result() const
{
    XXH128_canonical_t canonical;
    XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(StateOf(mState)));
    Guid result;
    static_assert(sizeof canonical.digest == sizeof result.mBytes);
    std::memcpy(result.mBytes.data(), canonical.digest, sizeof canonical.digest);
    return result;
}

void UpdateHashState(HashValueMixerState& ioState, void const* inData, std::size_t inBytes)
{
    ioState.Update(inData, inBytes);
}

Guid GetHashResult(HashValueMixerState const& inState) { return inState.Result(); }

} // namespace qelcore::utility
