#include "support/FakeDevice.h"

#include "core/device/DeviceRegistry.h"
#include "diagnostics/script/KorrinScriptObject.h"
#include "diagnostics/script/ScriptDefinition.h"

#include <qelscripting/Factory.h>

#include <gtest/gtest.h>

#include <climits>

namespace KR::Testing {
namespace {

using namespace qelscripting;
using KR::scripting::KorrinScriptObject;

definition::ScriptObjectDefinitionPtr RegisteredKorrinDefinition()
{
    factory::DefineRegisteredObjects();
    return definition::ScriptDefinitions::GetInstance().FindObjectDefinition("Korrin");
}

ScriptArgumentList Arguments(std::vector<boost::any> const& inValues)
{
    ScriptArgumentList arguments;
    for (boost::any const& value : inValues)
        arguments.push_back(boost::make_shared<boost::any>(value));
    return arguments;
}

// Calls the method on a new instance through the definition, as the engine does; returns the stored result.
template <class R>
R Call(definition::ScriptObjectDefinitionBase& inDefinition, std::string const& inMethod,
       std::vector<boost::any> const& inArguments = {})
{
    auto const object = inDefinition.CreateInstance(new ScriptContext);
    ScriptArgumentList arguments = Arguments(inArguments);
    ScriptValueMap values;
    inDefinition.FindItem(inMethod)->InvokePrimary(&arguments, &values, object.get());
    return boost::any_cast<R>(*values.at(kResultValueName));
}

TEST(KorrinScriptObject, DefinitionAsTheScriptsSeeIt)
{
    auto const definition = RegisteredKorrinDefinition();
    ASSERT_TRUE(definition);
    EXPECT_EQ(definition->GetName(), "Korrin");
    EXPECT_EQ(definition->GetDescription(), "Provide information about available devices");
    EXPECT_TRUE(definition::ScriptDefinitions::GetInstance().mDefinitionsChanged);

    ASSERT_EQ(definition->GetNamespaces().size(), 2u);
    EXPECT_EQ(definition->GetNamespaces()[0].mName, "velquor");
    EXPECT_EQ(definition->GetNamespaces()[0].mFlags, 0u);
    EXPECT_EQ(definition->GetNamespaces()[1].mName, "Korrin");
    EXPECT_EQ(definition->GetNamespaces()[1].mFlags, 0x10000u);

    struct Item {
        char const* mName;
        unsigned int mFlags;
        char const* mDescription;
        char const* mResultType;
        std::vector<std::string> mParameters;
    };
    Item const expected[] = {
        {"Korrin", 0x80, "Construct a Korrin script object", "", {}},
        {"getDeviceCount", 0x80041, "Return number of available devices", "unsigned", {}},
        {"getComputeCapability", 0x80044, "Return Compute Capability", "double", {"index"}},
    };
    ASSERT_EQ(definition->GetItems().size(), std::size(expected));
    for (std::size_t index = 0; index < std::size(expected); ++index) {
        auto const& item = *definition->GetItems()[index];
        SCOPED_TRACE(expected[index].mName);
        EXPECT_EQ(item.GetName(), expected[index].mName);
        EXPECT_EQ(item.GetFlags(), expected[index].mFlags);
        EXPECT_EQ(item.GetDescription(), expected[index].mDescription);
        EXPECT_EQ(item.GetResultType().GetText(), expected[index].mResultType);
        std::vector<std::string> parameters;
        for (ParameterType_Base const& parameter : item.GetParameters())
            parameters.push_back(parameter.GetName());
        EXPECT_EQ(parameters, expected[index].mParameters);
    }
}

// Three devices in the registry: two with compute capabilities, one whose backend set none.
class KorrinScriptObjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        double const capabilities[] = {7.5, 1.2};
        for (u32 index = 0; index < 3; ++index) {
            mDevices.push_back(MakeFakeDevice(index, index));
            mDevices.back()->mComputeCapability = index < 2 ? capabilities[index] : -1.0;
            DeviceVector().push_back(mDevices.back());
        }
        mDefinition = RegisteredKorrinDefinition();
        ASSERT_TRUE(mDefinition);
    }

    void TearDown() override
    {
        DeviceVector().clear();
        for (auto const& device : mDevices) {
            device->ReleaseExclusiveAccess();
            device->ReleaseReservation(true);
        }
    }

    std::vector<boost::shared_ptr<FakeDevice>> mDevices;
    definition::ScriptObjectDefinitionPtr mDefinition;
};

TEST_F(KorrinScriptObjectTest, MethodsAnswerFromTheRegistry)
{
    EXPECT_EQ(Call<unsigned int>(*mDefinition, "getDeviceCount"), 3u);
    struct Case {
        boost::any mIndex;
        double mCapability;
    };
    Case const cases[] = {
        {0, 7.5}, {1, 1.2}, {2.0, -1.0}, {3, 0.0}, {-1, 0.0}, {INT_MIN, 0.0}, {5u, 0.0},
    };
    for (Case const& test : cases) {
        SCOPED_TRACE(::testing::Message() << "case " << (&test - cases));
        EXPECT_EQ(Call<double>(*mDefinition, "getComputeCapability", {test.mIndex}), test.mCapability);
    }
}

TEST_F(KorrinScriptObjectTest, WithoutDevicesNoneIsReported)
{
    TearDown();
    mDevices.clear();
    EXPECT_EQ(Call<unsigned int>(*mDefinition, "getDeviceCount"), 0u);
    EXPECT_EQ(Call<double>(*mDefinition, "getComputeCapability", {0}), 0.0);
}

TEST_F(KorrinScriptObjectTest, AnArgumentThatIsNoIntegerFailsBeforeTheCall)
{
    auto const object = mDefinition->CreateInstance(new ScriptContext);
    auto const item = mDefinition->FindItem("getComputeCapability");
    for (auto const& values : {std::vector<boost::any>{}, {1.5}, {std::string("1")}, {4294967296.0}}) {
        ScriptArgumentList arguments = Arguments(values);
        ScriptValueMap results;
        EXPECT_THROW(item->InvokePrimary(&arguments, &results, object.get()), ScriptException);
        EXPECT_TRUE(results.empty());
    }
}

TEST_F(KorrinScriptObjectTest, InvocationsThatCallNothing)
{
    auto const object = mDefinition->CreateInstance(new ScriptContext);
    auto const count = mDefinition->FindItem("getDeviceCount");
    ScriptArgumentList arguments;
    ScriptValueMap values;
    ScriptTransferTypeInfo const unsignedType{&typeid(unsigned int)};
    EXPECT_EQ(count->InvokePrimary(&arguments, nullptr, object.get()), unsignedType);
    EXPECT_EQ(count->InvokePrimary(nullptr, &values, object.get()), unsignedType);
    EXPECT_EQ(count->InvokePrimary(&arguments, &values, nullptr), unsignedType);
    EXPECT_EQ(count->InvokeSecondary(&arguments, &values, object.get()), unsignedType);
    // The constructor has no call function; instances come from CreateInstance.
    EXPECT_EQ(mDefinition->FindItem("Korrin")->InvokePrimary(&arguments, &values, object.get()),
              ScriptTransferTypeInfo{});
    EXPECT_TRUE(values.empty());
}

// Each way a call can run answers the same: directly, synchronously on the UI thread, and as a promise
// task on an executor or the UI thread. The engine adds the flags that choose the thread.
TEST_F(KorrinScriptObjectTest, EveryWayOfCallingAnswers)
{
    struct Case {
        char const* mName;
        unsigned int mContextFlags;
        unsigned int mAddedItemFlags;
        bool mPromise;
    };
    Case const cases[] = {
        {"direct", 0, 0, false},
        {"synchronous on the UI thread", 0, kItemFlag_OnUIThread, false},
        {"promise on an executor", kContextFlag_Promises, kItemFlag_OnExecutor, true},
        {"promise on the UI thread", kContextFlag_Promises, kItemFlag_OnUIThread, true},
    };
    for (Case const& test : cases) {
        SCOPED_TRACE(test.mName);
        // A definition of its own, so that the added flags stay with this case.
        boost::intrusive_ptr<definition::ScriptObjectDefinition<KorrinScriptObject>> const definition(
            new definition::ScriptObjectDefinition<KorrinScriptObject>);
        definition->Define();
        auto const item = definition->FindItem("getComputeCapability");
        item->AddFlags(test.mAddedItemFlags);
        auto const object = definition->CreateInstance(new ScriptContext(test.mContextFlags));
        ScriptArgumentList arguments = Arguments({1});
        ScriptValueMap values;
        ScriptTransferTypeInfo const type = item->InvokePrimary(&arguments, &values, object.get());
        ASSERT_EQ(values.count(kResultValueName), 1u);
        boost::any const& value = *values.at(kResultValueName);
        if (!test.mPromise) {
            EXPECT_EQ(type, ScriptTransferTypeInfo{&typeid(double)});
            EXPECT_EQ(boost::any_cast<double>(value), 1.2);
            continue;
        }
        EXPECT_EQ(type, ScriptTransferTypeInfo{&typeid(std::shared_ptr<NativeObject>)});
        auto const promise =
            std::dynamic_pointer_cast<NativePromise>(boost::any_cast<std::shared_ptr<NativeObject>>(value));
        ASSERT_TRUE(promise);
        EXPECT_EQ(promise->GetContextHandle(), object->GetContextHdl());
        ASSERT_EQ(promise->Wait(10000), NativePromise::State::kResolved);
        EXPECT_EQ(promise->GetTransferType(), ScriptTransferTypeInfo{&typeid(double)});
        EXPECT_EQ(boost::any_cast<double>(*promise->GetValues().at(kResultValueName)), 1.2);
    }
}

} // namespace
} // namespace KR::Testing
