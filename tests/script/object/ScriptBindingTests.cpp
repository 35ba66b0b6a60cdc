#include "diagnostics/script/ScriptDefinition.h"

#include <qelcore/Threads.h>
#include <qelscripting/Threads.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <stdexcept>
#include <thread>

namespace {

using namespace qelscripting;
using namespace qelscripting::definition;

// A script class of the tests' own: it records where its methods ran, and its table is what a test sets.
class ProbeObject : public ScriptObject {
public:
    static constexpr char kScriptName[] = "Probe";
    static constexpr char kScriptDescription[] = "Records its calls";

    ProbeObject() : ScriptObject(kScriptName) {}

    unsigned int record()
    {
        sThread = std::this_thread::get_id();
        return static_cast<unsigned int>(++sCalls);
    }

    double fail(int inKind)
    {
        ++sCalls;
        if (inKind == 0)
            throw std::runtime_error("no device 3");
        throw 7;
    }

    static void DefineScriptItems() { sTable(); }

    static inline std::function<void()> sTable;
    static inline std::atomic<int> sCalls{0};
    static inline std::thread::id sThread;
};

// Its table tries to add to a probe's definition too.
class OtherObject : public ScriptObject {
public:
    static constexpr char kScriptName[] = "Other";
    static constexpr char kScriptDescription[] = "";

    OtherObject() : ScriptObject(kScriptName) {}

    static void DefineScriptItems()
    {
        DefineNamespace<OtherObject>("other", 0);
        DefineNamespace<ProbeObject>("probe", 0);
        DefineConstructor<ProbeObject>("Construct a probe", 0);
    }
};

void DefineProbeMethods()
{
    DefineNamespace<ProbeObject>("probe", 0);
    DefineConstructor<ProbeObject>("Construct a probe", 0x60000 | 0x7);
    DefineMethod<ProbeObject>("record", PropertyType<unsigned int>(), &ProbeObject::record, true, 0x80000,
                              "Record a call", 0);
    DefineMethod<ProbeObject>("masked", PropertyType<unsigned int>(), &ProbeObject::record, false, 0xFFFFFFFF,
                              "Record a call", 0xFFFFFFFF);
    DefineMethod<ProbeObject>("fail", ParameterType<int>("kind"), PropertyType<double>(), &ProbeObject::fail, true, 0,
                              "Throw", 0);
}

class ScriptBindingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ProbeObject::sTable = DefineProbeMethods;
        ProbeObject::sCalls = 0;
        mDefinition = new ScriptObjectDefinition<ProbeObject>;
        mDefinition->Define();
    }

    boost::intrusive_ptr<ProbeObject> MakeObject(unsigned int inContextFlags = 0)
    {
        return boost::static_pointer_cast<ProbeObject>(mDefinition->CreateInstance(new ScriptContext(inContextFlags)));
    }

    // Blocks the UI thread until the returned promise is set.
    static std::shared_ptr<std::promise<void>> BlockUIThread()
    {
        auto const release = std::make_shared<std::promise<void>>();
        auto const started = std::make_shared<std::promise<void>>();
        threads::CallFunctionOnUIThread([release, started] {
            started->set_value();
            release->get_future().wait();
        });
        started->get_future().wait();
        return release;
    }

    // Waits until the UI thread has run everything queued before.
    static void DrainUIThread()
    {
        threads::DirectVoidCallOnUIThread([] {}, -1);
    }

    boost::intrusive_ptr<ScriptObjectDefinition<ProbeObject>> mDefinition;
};

TEST_F(ScriptBindingTest, ItemFlagsKeepOnlyTheirMasks)
{
    EXPECT_EQ(mDefinition->FindItem("Probe")->GetFlags(), 0x60080u) << "the constructor keeps 0x60000";
    EXPECT_EQ(mDefinition->FindItem("record")->GetFlags(), 0x80041u);
    EXPECT_EQ(mDefinition->FindItem("masked")->GetFlags(), 0x5E0001u) << "0x580000 of the flags, 0x60000 of the extra";
    EXPECT_EQ(mDefinition->FindItem("fail")->GetFlags(), 0x44u);
}

TEST_F(ScriptBindingTest, TheContextAndTheItemFlagsChooseTheThread)
{
    enum Where { kCaller, kUIThread, kExecutor };
    struct Case {
        unsigned int mContextFlags;
        unsigned int mItemFlags;
        Where mWhere;
        bool mPromise;
    };
    Case const cases[] = {
        {0, 0, kCaller, false},
        {0, kItemFlag_OnExecutor, kCaller, false}, // a promise needs a context that settles it
        {0, kItemFlag_OnUIThread, kUIThread, false},
        {kContextFlag_Promises, 0, kCaller, false},
        {kContextFlag_Promises, kItemFlag_OnExecutor, kExecutor, true},
        {kContextFlag_Promises, kItemFlag_OnUIThread, kUIThread, true},
        {kContextFlag_Promises, kItemFlag_OnExecutor | kItemFlag_OnUIThread, kExecutor, true},
    };
    for (Case const& test : cases) {
        SCOPED_TRACE(::testing::Message() << "case " << (&test - cases));
        SetUp();
        auto const item = mDefinition->FindItem("record");
        item->AddFlags(test.mItemFlags);
        auto const object = MakeObject(test.mContextFlags);
        ProbeObject::sThread = {};
        ScriptArgumentList arguments;
        ScriptValueMap values;
        item->InvokePrimary(&arguments, &values, object.get());
        boost::any const& value = *values.at(kResultValueName);
        if (test.mPromise) {
            auto const promise =
                std::dynamic_pointer_cast<NativePromise>(boost::any_cast<std::shared_ptr<NativeObject>>(value));
            ASSERT_TRUE(promise);
            ASSERT_EQ(promise->Wait(10000), NativePromise::State::kResolved);
            EXPECT_EQ(boost::any_cast<unsigned int>(*promise->GetValues().at(kResultValueName)), 1u);
        } else {
            EXPECT_EQ(boost::any_cast<unsigned int>(value), 1u);
        }
        EXPECT_EQ(ProbeObject::sCalls, 1);
        bool isUIThread = false;
        threads::DirectVoidCallOnUIThread(
            [&isUIThread] { isUIThread = ProbeObject::sThread == std::this_thread::get_id(); }, -1);
        EXPECT_EQ(ProbeObject::sThread == std::this_thread::get_id(), test.mWhere == kCaller);
        EXPECT_EQ(isUIThread, test.mWhere == kUIThread);
    }
}

TEST_F(ScriptBindingTest, AFailingPromiseTaskRejectsWithTheMessage)
{
    struct Case {
        int mKind;
        char const* mMessage;
    };
    for (Case const test : {Case{0, "no device 3"}, Case{1, "Error"}}) {
        for (unsigned int const where : {kItemFlag_OnExecutor, kItemFlag_OnUIThread}) {
            SetUp();
            auto const item = mDefinition->FindItem("fail");
            item->AddFlags(where);
            auto const object = MakeObject(kContextFlag_Promises);
            ScriptArgumentList arguments{boost::make_shared<boost::any>(test.mKind)};
            ScriptValueMap values;
            EXPECT_NO_THROW(item->InvokePrimary(&arguments, &values, object.get()));
            auto const promise = std::dynamic_pointer_cast<NativePromise>(
                boost::any_cast<std::shared_ptr<NativeObject>>(*values.at(kResultValueName)));
            ASSERT_TRUE(promise);
            ASSERT_EQ(promise->Wait(10000), NativePromise::State::kRejected);
            EXPECT_EQ(boost::any_cast<qelcore::UTF8String>(*promise->GetValues().at(kResultValueName)), test.mMessage);
            EXPECT_EQ(promise->GetTransferType(), ScriptTransferTypeInfo{&typeid(qelcore::UTF8String)});
        }
    }
}

// In a process of its own, where the shared executor is not made yet: a promise call whose executor
// cannot start its threads is refused as a call that could not be handed on, and the next call is taken.
TEST_F(ScriptBindingTest, APromiseCallWhoseExecutorCannotStartIsRefused)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            mDefinition->FindItem("record")->AddFlags(kItemFlag_OnExecutor);
            auto const object = MakeObject(kContextFlag_Promises);
            ScriptArgumentList arguments;
            ScriptValueMap values;
            qelcore::threads::FailThreadStart(1);
            bool refused = false;
            try {
                mDefinition->FindItem("record")->InvokePrimary(&arguments, &values, object.get());
            } catch (InternalErrorException const&) {
                refused = true;
            }
            mDefinition->FindItem("record")->InvokePrimary(&arguments, &values, object.get());
            auto const promise = std::dynamic_pointer_cast<NativePromise>(
                boost::any_cast<std::shared_ptr<NativeObject>>(*values.at(kResultValueName)));
            std::exit(refused && promise && promise->Wait(10000) == NativePromise::State::kResolved ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(ScriptBindingTest, AMethodsExceptionLeavesADirectOrSynchronousCall)
{
    for (unsigned int const flags : {0u, kItemFlag_OnUIThread}) {
        SetUp();
        auto const item = mDefinition->FindItem("fail");
        item->AddFlags(flags);
        auto const object = MakeObject();
        ScriptArgumentList arguments{boost::make_shared<boost::any>(0)};
        ScriptValueMap values;
        EXPECT_THROW(item->InvokePrimary(&arguments, &values, object.get()), std::runtime_error);
        EXPECT_TRUE(values.empty());
    }
}

TEST_F(ScriptBindingTest, ASynchronousCallThatTimesOutReturnsEmptyAndNeverRuns)
{
    auto const item = mDefinition->FindItem("record");
    item->AddFlags(kItemFlag_OnUIThread);
    item->SetSynchronousTimeout(50);
    auto const object = MakeObject();
    auto const release = BlockUIThread();
    ScriptArgumentList arguments;
    ScriptValueMap values;
    item->InvokePrimary(&arguments, &values, object.get());
    EXPECT_TRUE(values.empty());
    release->set_value();
    DrainUIThread();
    EXPECT_EQ(ProbeObject::sCalls, 0);
}

TEST_F(ScriptBindingTest, AUICallTaskCallsOnlyWhileItsCallerWaits)
{
    auto const object = MakeObject();
    ScriptCallFunction<ProbeObject> const call = [](ScriptArgumentList const&, ScriptValueMap& ioValues,
                                                    ProbeObject* inObject) {
        PropertyType<unsigned int>().Validate(inObject->record(), &ioValues);
    };
    auto holder = std::make_shared<ScriptValueMap>();
    UICallTask<ProbeObject> const task{{}, holder, object, call};
    task();
    EXPECT_EQ(boost::any_cast<unsigned int>(*holder->at(kResultValueName)), 1u);
    holder.reset();
    task();
    EXPECT_EQ(ProbeObject::sCalls, 1) << "the caller was gone";
}

TEST_F(ScriptBindingTest, DefineKeepsWhatCameBeforeAFailingCall)
{
    ProbeObject::sTable = [] {
        DefineNamespace<ProbeObject>(nullptr, 3);
        throw std::runtime_error("table broken");
    };
    ScriptDefinitions::GetInstance().RegisterObjectDefinition<ProbeObject>();
    auto const definition = ScriptDefinitions::GetInstance().FindObjectDefinition("Probe");
    ASSERT_TRUE(definition) << "the registration went on";
    ASSERT_EQ(definition->GetNamespaces().size(), 1u);
    EXPECT_EQ(definition->GetNamespaces()[0].mName, "");
    EXPECT_EQ(definition->GetNamespaces()[0].mFlags, 3u);
    EXPECT_TRUE(definition->GetItems().empty());
}

TEST_F(ScriptBindingTest, DefinitionFunctionsAddOnlyToADefinitionOfTheirClass)
{
    DefineNamespace<ProbeObject>("nowhere", 0); // no definition is running
    boost::intrusive_ptr<ScriptObjectDefinition<OtherObject>> const other(new ScriptObjectDefinition<OtherObject>);
    other->Define();
    ASSERT_EQ(other->GetNamespaces().size(), 1u);
    EXPECT_EQ(other->GetNamespaces()[0].mName, "other");
    EXPECT_TRUE(other->GetItems().empty());
    EXPECT_EQ(ScriptObjectDefinitionBase::sCurrent, nullptr) << "Define restores the current definition";
}

TEST_F(ScriptBindingTest, InstancesTakeContextDefinitionAndComponents)
{
    boost::intrusive_ptr<ScriptObjectDefinition<ProbeObject>> const first(new ScriptObjectDefinition<ProbeObject>);
    boost::intrusive_ptr<ScriptObjectDefinition<ProbeObject>> const second(new ScriptObjectDefinition<ProbeObject>);
    mDefinition->AddComponent(first);
    mDefinition->AddComponent(second);
    EXPECT_FALSE(mDefinition->CreateInstance(nullptr));
    EXPECT_FALSE(mDefinition->CreateFactoryInstance(nullptr));

    boost::intrusive_ptr<ScriptContext> const context(new ScriptContext);
    auto const object = mDefinition->CreateInstance(context);
    EXPECT_EQ(object->GetContext(), context);
    EXPECT_EQ(object->GetContextHdl(), context->GetHandle());
    EXPECT_EQ(object->GetDefinition(), mDefinition);
    ASSERT_EQ(object->GetComponents().size(), 2u);
    EXPECT_EQ(object->GetComponents()[0], first);
    EXPECT_EQ(object->GetComponents()[1], second);
    EXPECT_FALSE(object->IsFactoryObject());
    EXPECT_FALSE(object->IsEventTarget());
    EXPECT_TRUE(static_cast<ScriptObject&>(*object).IsFinalized());

    mDefinition->SetObjectFlags(kObjectFlag_EventTarget);
    auto const made = mDefinition->CreateFactoryInstance(context);
    EXPECT_TRUE(made->IsFactoryObject());
    EXPECT_TRUE(made->IsEventTarget());
    EXPECT_TRUE(made->HasAdapter()) << "its pending adapter was made";
    EXPECT_FALSE(made->IsPending());
}

} // namespace
