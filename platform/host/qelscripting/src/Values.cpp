#include <qelscripting/Values.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <mutex>

namespace qelscripting {
namespace {

std::string ArgumentText(unsigned inPosition, std::string const& inName)
{
    return "argument " + std::to_string(inPosition) + " (\"" + inName + "\")";
}

bool IsInIntRange(double inValue) { return inValue >= INT_MIN && inValue <= INT_MAX; }

} // namespace

ScriptException::~ScriptException() = default;

InternalErrorException::~InternalErrorException() = default;

ParameterType<int>::ParameterType(char const* inName)
    : ParameterType_Base(inName ? inName : "", ScriptTypeName<int>::kText, {&typeid(int)})
{
}

int ParameterType<int>::Validate(unsigned inPosition, ScriptArgumentList const* inArguments) const
{
    if (!inArguments || inPosition >= inArguments->size() || !(*inArguments)[inPosition])
        throw ScriptException(ArgumentText(inPosition, GetName()) + " is missing");
    boost::any const& value = *(*inArguments)[inPosition];
    if (int const* number = boost::any_cast<int>(&value))
        return *number;
    if (unsigned const* number = boost::any_cast<unsigned>(&value); number && *number <= INT_MAX)
        return static_cast<int>(*number);
    if (double const* number = boost::any_cast<double>(&value);
        number && std::isfinite(*number) && std::trunc(*number) == *number && IsInIntRange(*number))
        return static_cast<int>(*number);
    throw ScriptException(ArgumentText(inPosition, GetName()) + " is not an integer");
}

void ReValidatePropertyValue(ScriptTransferTypeInfo const& inTransferType, ScriptValueMap const* inValues)
{
    if (!inValues || !inTransferType.mType)
        return;
    auto const result = inValues->find(kResultValueName);
    if (result == inValues->end() || !result->second)
        return;
    if (result->second->type() != *inTransferType.mType)
        throw ScriptException(std::string("the result is a ") + result->second->type().name() + ", not a " +
                              inTransferType.mType->name());
}

NativeObject::~NativeObject() = default;

struct NativePromise::Settlement {
    mutable std::mutex mMutex; // guards the fields below
    mutable std::condition_variable mSettled;
    State mState = State::kPending;
    ScriptValueMap mValues;
    ScriptTransferTypeInfo mTransferType;
};

NativePromise::NativePromise(int inContextHandle)
    : mContextHandle(inContextHandle), mSettlement(std::make_unique<Settlement>())
{
}

NativePromise::~NativePromise() = default;

void NativePromise::Resolve(ScriptValueMap const& inValues, ScriptTransferTypeInfo const& inTransferType)
{
    Settle(State::kResolved, inValues, inTransferType);
}

void NativePromise::Reject(ScriptValueMap const& inValues, ScriptTransferTypeInfo const& inTransferType)
{
    Settle(State::kRejected, inValues, inTransferType);
}

void NativePromise::Settle(State inState, ScriptValueMap const& inValues, ScriptTransferTypeInfo const& inTransferType)
{
    {
        std::lock_guard lock(mSettlement->mMutex);
        if (mSettlement->mState != State::kPending)
            return;
        mSettlement->mState = inState;
        mSettlement->mValues = inValues;
        mSettlement->mTransferType = inTransferType;
    }
    mSettlement->mSettled.notify_all();
}

NativePromise::State NativePromise::GetState() const
{
    std::lock_guard lock(mSettlement->mMutex);
    return mSettlement->mState;
}

NativePromise::State NativePromise::Wait(int inMilliseconds) const
{
    std::unique_lock lock(mSettlement->mMutex);
    mSettlement->mSettled.wait_for(lock, std::chrono::milliseconds(inMilliseconds),
                                   [this] { return mSettlement->mState != State::kPending; });
    return mSettlement->mState;
}

ScriptValueMap NativePromise::GetValues() const
{
    std::lock_guard lock(mSettlement->mMutex);
    return mSettlement->mValues;
}

ScriptTransferTypeInfo NativePromise::GetTransferType() const
{
    std::lock_guard lock(mSettlement->mMutex);
    return mSettlement->mTransferType;
}

} // namespace qelscripting
