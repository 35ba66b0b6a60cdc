#pragma once
// The items of a native script class T and how their calls run: directly on the calling thread,
// synchronously on the UI thread, or as a promise task on a CPU-bound executor or the UI thread.

#include <qelcore/String.h>
#include <qelcore/Threads.h>
#include <qelscripting/Definitions.h>
#include <qelscripting/Threads.h>

#include <boost/function.hpp>
#include <boost/intrusive_ptr.hpp>

#include <exception>
#include <memory>

namespace qelscripting::definition {

template <class T>
using ScriptCallFunction = boost::function<void(ScriptArgumentList const&, ScriptValueMap&, T*)>;

// The body of a promise task. Nothing escapes it: an exception of the call rejects the promise with the
// exception's message, or with "Error" when it is no std::exception.
template <class T>
struct PromiseCallTask {
    std::shared_ptr<NativePromise> mPromise;
    ScriptArgumentList mArguments;
    ScriptCallFunction<T> mCall;
    boost::intrusive_ptr<T> mObject;
    ScriptTransferTypeInfo mTransferType;

    void operator()() const
    {
        ScriptValueMap values;
        try {
            mCall(mArguments, values, mObject.get());
            mPromise->Resolve(values, mTransferType);
        } catch (std::exception const& inException) {
            Reject(values, qelcore::string::StdToUTF8String(inException.what()));
        } catch (...) {
            Reject(values, "Error");
        }
    }

    void Reject(ScriptValueMap& ioValues, qelcore::UTF8String const& inMessage) const noexcept
    {
        try {
            PropertyType<qelcore::UTF8String> const text;
            text.Validate(inMessage, &ioValues);
            mPromise->Reject(ioValues, text.GetTransferType());
        } catch (...) {
        }
    }
};

// The body of a synchronous UI-thread call. The caller holds the holder only while it waits: a task that
// finds it gone does not call, and a result that comes after it is dropped.
template <class T>
struct UICallTask {
    ScriptArgumentList mArguments;
    std::weak_ptr<ScriptValueMap> mHolder;
    boost::intrusive_ptr<T> mObject;
    ScriptCallFunction<T> mCall;

    void operator()() const
    {
        if (mHolder.expired())
            return;
        ScriptValueMap values;
        mCall(mArguments, values, mObject.get());
        if (std::shared_ptr<ScriptValueMap> const holder = mHolder.lock())
            *holder = values;
    }
};

template <class T>
class ScriptItemDefinition : public ScriptItemDefinitionBase {
public:
    using ScriptItemDefinitionBase::ScriptItemDefinitionBase;

    ScriptTransferTypeInfo InvokePrimary(ScriptArgumentList* inArguments, ScriptValueMap* ioValues,
                                         ScriptObjectBase* inObject) override
    {
        return Invoke(mPrimary, true, inArguments, ioValues, inObject);
    }

    ScriptTransferTypeInfo InvokeSecondary(ScriptArgumentList* inArguments, ScriptValueMap* ioValues,
                                           ScriptObjectBase* inObject) override
    {
        return Invoke(mSecondary, false, inArguments, ioValues, inObject);
    }

    ScriptCallFunction<T> mPrimary;
    ScriptCallFunction<T> mSecondary;

private:
    ScriptTransferTypeInfo Invoke(ScriptCallFunction<T> const& inCall, bool inPrimary, ScriptArgumentList* inArguments,
                                  ScriptValueMap* ioValues, ScriptObjectBase* inObject) const
    {
        ScriptTransferTypeInfo const result = mTransferType;
        if (!inObject || !inArguments || !ioValues)
            return result;
        boost::intrusive_ptr<T> const object(dynamic_cast<T*>(inObject));
        if (!object || inCall.empty())
            return result;
        unsigned int const flags = GetFlags();
        boost::intrusive_ptr<ScriptContext> const context = object->GetContext();
        if (inPrimary && context && (context->GetFlags() & kContextFlag_Promises) &&
            (flags & (kItemFlag_OnExecutor | kItemFlag_OnUIThread)))
            return InvokeAsPromise(inCall, flags, *inArguments, *ioValues, object);
        if (!(flags & kItemFlag_OnUIThread)) {
            inCall(*inArguments, *ioValues, object.get());
            return result;
        }
        auto const holder = std::make_shared<ScriptValueMap>();
        threads::DirectVoidCallOnUIThread(UICallTask<T>{*inArguments, holder, object, inCall}, GetSynchronousTimeout());
        *ioValues = *holder;
        if (inPrimary)
            ReValidatePropertyValue(result, ioValues);
        return result;
    }

    ScriptTransferTypeInfo InvokeAsPromise(ScriptCallFunction<T> const& inCall, unsigned int inFlags,
                                           ScriptArgumentList const& inArguments, ScriptValueMap& ioValues,
                                           boost::intrusive_ptr<T> const& inObject) const
    {
        auto const promise = std::make_shared<NativePromise>(inObject->GetContextHdl());
        PromiseCallTask<T> const task{promise, inArguments, inCall, inObject, mTransferType};
        bool accepted = false;
        if (inFlags & kItemFlag_OnExecutor) {
            // The core library's executors take every task until they are stopped; one whose threads
            // cannot be started takes none.
            try {
                boost::shared_ptr<qelcore::threads::AsyncExecutor> const executor =
                    qelcore::threads::CreateCPUBoundExecutor();
                accepted = executor && !executor->IsStopped();
                if (accepted)
                    executor->Post(task);
            } catch (std::exception const&) {
                accepted = false;
            }
        } else if (inFlags & kItemFlag_OnUIThread) {
            accepted = threads::CallFunctionOnUIThread(task);
        } else {
            throw InternalErrorException("a promise call needs an executor or the UI thread");
        }
        if (!accepted)
            throw InternalErrorException("the promise task of \"" + GetName() + "\" was not accepted");
        PropertyType<std::shared_ptr<NativeObject>> const promiseType;
        promiseType.Validate(promise, &ioValues);
        return promiseType.GetTransferType();
    }
};

} // namespace qelscripting::definition
