#include <qelscripting/Definitions.h>
#include <qelscripting/Objects.h>

#include <atomic>

namespace qelscripting {
namespace {

int NextContextHandle()
{
    static std::atomic<int> sLastHandle{0};
    return ++sLastHandle;
}

} // namespace

ScriptContext::ScriptContext(unsigned int inFlags) : mFlags(inFlags), mHandle(NextContextHandle()) {}

ScriptContext::~ScriptContext() = default;

ScriptAdapter::ScriptAdapter(std::string inObjectName) : mObjectName(std::move(inObjectName)) {}

ScriptAdapter::~ScriptAdapter() = default;

ScriptObjectBase::ScriptObjectBase() = default;

ScriptObjectBase::~ScriptObjectBase() = default;

void ScriptObjectBase::SetDefinition(DefinitionPtr const& inDefinition) { mDefinition = inDefinition; }

ScriptObjectBase::DefinitionPtr ScriptObjectBase::GetDefinition() const { return mDefinition; }

void ScriptObjectBase::AddComponent(DefinitionPtr const& inComponent)
{
    if (inComponent)
        mComponents.push_back(inComponent);
}

void ScriptObjectBase::SetFactoryObject() { mFactoryObject = true; }

bool ScriptObjectBase::IsFactoryObject() const { return mFactoryObject; }

void ScriptObjectBase::SetEventTarget() { mEventTarget = true; }

bool ScriptObjectBase::IsEventTarget() const { return mEventTarget; }

boost::intrusive_ptr<ScriptAdapter> ScriptObjectBase::GetAdapter()
{
    if (!mAdapter)
        mAdapter = new ScriptAdapter(GetObjectName());
    return mAdapter;
}

bool ScriptObjectBase::HasAdapter() const { return static_cast<bool>(mAdapter); }

void ScriptObjectBase::SetContext(boost::intrusive_ptr<ScriptContext> const& inContext) { mContext = inContext; }

boost::intrusive_ptr<ScriptContext> ScriptObjectBase::GetContext() const { return mContext; }

int ScriptObjectBase::GetContextHdl() const { return mContext ? mContext->GetHandle() : 0; }

ScriptObject::ScriptObject(char const* inName) : mName(inName ? inName : "") {}

ScriptObject::~ScriptObject() = default;

void ScriptObject::Finalize() { mFinalized = true; }

bool ScriptObject::IsPending() const { return mFinalized && IsFactoryObject() && !HasAdapter(); }

} // namespace qelscripting
