#include <qelscripting/Definitions.h>

#include <algorithm>

namespace qelscripting::definition {
namespace {

std::string Text(char const* inText) { return inText ? inText : ""; }

} // namespace

ScriptItemDefinitionBase::ScriptItemDefinitionBase(unsigned int inFlags, char const* inName, char const* inSecondText,
                                                   PropertyType_Base const& inResultType, char const* inDescription)
    : mTransferType(inResultType.GetTransferType()), mFlags(inFlags), mName(Text(inName)),
      mSecondText(Text(inSecondText)), mDescription(Text(inDescription)), mResultType(inResultType)
{
}

ScriptItemDefinitionBase::ScriptItemDefinitionBase(unsigned int inFlags, char const* inName,
                                                   PropertyType_Base const& inResultType, char const* inDescription)
    : ScriptItemDefinitionBase(inFlags, inName, nullptr, inResultType, inDescription)
{
}

ScriptItemDefinitionBase::ScriptItemDefinitionBase(unsigned int inFlags, char const* inName,
                                                   PropertyType_Base const& inResultType,
                                                   std::vector<ParameterType_Base> inParameters,
                                                   char const* inDescription)
    : mTransferType(inResultType.GetTransferType()), mFlags(inFlags), mName(Text(inName)),
      mDescription(Text(inDescription)), mResultType(inResultType), mParameters(std::move(inParameters))
{
}

ScriptItemDefinitionBase::~ScriptItemDefinitionBase() = default;

ScriptObjectDefinitionBase* ScriptObjectDefinitionBase::sCurrent = nullptr;

ScriptObjectDefinitionBase::ScriptObjectDefinitionBase(char const* inName, char const* inDescription)
    : mName(Text(inName)), mDescription(Text(inDescription))
{
}

ScriptObjectDefinitionBase::~ScriptObjectDefinitionBase() = default;

boost::intrusive_ptr<ScriptObject>
ScriptObjectDefinitionBase::CreateFactoryInstance(boost::intrusive_ptr<ScriptContext>)
{
    return {};
}

void ScriptObjectDefinitionBase::AddOrModifyNamespace(std::string const& inName, unsigned int inFlags)
{
    auto const known = std::find_if(mNamespaces.begin(), mNamespaces.end(),
                                    [&inName](Namespace const& inNamespace) { return inNamespace.mName == inName; });
    if (known != mNamespaces.end())
        known->mFlags = inFlags;
    else
        mNamespaces.push_back({inName, inFlags});
}

void ScriptObjectDefinitionBase::AddProperty(ScriptItemDefinitionPtr const& inItem)
{
    if (inItem)
        mItems.push_back(inItem);
}

void ScriptObjectDefinitionBase::AddComponent(boost::intrusive_ptr<ScriptObjectDefinitionBase> const& inComponent)
{
    if (inComponent)
        mComponents.push_back(inComponent);
}

unsigned int ScriptObjectDefinitionBase::GetObjectFlags(bool inWithComponents) const
{
    unsigned int flags = mObjectFlags;
    if (inWithComponents)
        for (auto const& component : mComponents)
            flags |= component->GetObjectFlags(true);
    return flags;
}

ScriptItemDefinitionPtr ScriptObjectDefinitionBase::FindItem(std::string_view inName) const
{
    auto const item = std::find_if(mItems.begin(), mItems.end(), [inName](ScriptItemDefinitionPtr const& inItem) {
        return inItem->GetName() == inName;
    });
    return item != mItems.end() ? *item : ScriptItemDefinitionPtr();
}

ScriptDefinitionContext::ScriptDefinitionContext(ScriptObjectDefinitionBase* inDefinition)
    : mPrevious(ScriptObjectDefinitionBase::sCurrent)
{
    ScriptObjectDefinitionBase::sCurrent = inDefinition;
}

ScriptDefinitionContext::~ScriptDefinitionContext() { ScriptObjectDefinitionBase::sCurrent = mPrevious; }

ScriptDefinitions& ScriptDefinitions::GetInstance()
{
    static ScriptDefinitions* const sInstance = new ScriptDefinitions;
    return *sInstance;
}

void ScriptDefinitions::AddScriptComponentGroupDefinition(std::string const& inTypeName,
                                                          ScriptObjectDefinitionPtr const& inComponent)
{
    std::lock_guard lock(mMutex);
    mComponentGroups[inTypeName].push_back(inComponent);
}

std::vector<ScriptObjectDefinitionPtr>
ScriptDefinitions::GetScriptComponentGroupDefinitions(std::string const& inTypeName) const
{
    std::lock_guard lock(mMutex);
    auto const group = mComponentGroups.find(inTypeName);
    return group != mComponentGroups.end() ? group->second : std::vector<ScriptObjectDefinitionPtr>();
}

void ScriptDefinitions::AddObjectDefinition(std::string const& inName, ScriptObjectDefinitionPtr const& inDefinition)
{
    std::lock_guard lock(mMutex);
    mDefinitions[inName] = inDefinition;
}

ScriptObjectDefinitionPtr ScriptDefinitions::FindObjectDefinition(std::string const& inName) const
{
    std::lock_guard lock(mMutex);
    auto const definition = mDefinitions.find(inName);
    return definition != mDefinitions.end() ? definition->second : ScriptObjectDefinitionPtr();
}

} // namespace qelscripting::definition
