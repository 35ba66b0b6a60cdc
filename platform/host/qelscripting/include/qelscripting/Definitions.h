#pragma once
// Definitions: how a native class appears to scripts. A definition names the class, its namespaces and
// its items (constructor and methods); the process-wide registry holds the definitions by name.

#include <qelscripting/Objects.h>
#include <qelscripting/Values.h>

#include <boost/intrusive_ptr.hpp>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qelscripting {

// Item flags that choose the thread of a call: a promise task on a CPU-bound executor, or the UI thread
// (synchronously, or as a promise task when the context settles promises).
inline constexpr unsigned int kItemFlag_OnExecutor = 0x100000;
inline constexpr unsigned int kItemFlag_OnUIThread = 0x200000;
// Object flag: new instances are event targets.
inline constexpr unsigned int kObjectFlag_EventTarget = 0x400;
// The milliseconds a synchronous UI-thread call waits for the UI thread to take it, unless the item says.
inline constexpr int kDefaultSynchronousTimeout = 10000;

namespace definition {

// A constructor or a method. Its call functions belong to the definition that made it.
class QEL_EXPORT ScriptItemDefinitionBase : public RefCountedObject {
public:
    ScriptItemDefinitionBase(unsigned int inFlags, char const* inName, char const* inSecondText,
                             PropertyType_Base const& inResultType, char const* inDescription);
    ScriptItemDefinitionBase(unsigned int inFlags, char const* inName, PropertyType_Base const& inResultType,
                             char const* inDescription);
    ScriptItemDefinitionBase(unsigned int inFlags, char const* inName, PropertyType_Base const& inResultType,
                             std::vector<ParameterType_Base> inParameters, char const* inDescription);
    ~ScriptItemDefinitionBase() override;

    // Run the item's call for a script; the result tells how the values stored into ioValues cross back.
    virtual ScriptTransferTypeInfo InvokePrimary(ScriptArgumentList* inArguments, ScriptValueMap* ioValues,
                                                 ScriptObjectBase* inObject) = 0;
    virtual ScriptTransferTypeInfo InvokeSecondary(ScriptArgumentList* inArguments, ScriptValueMap* ioValues,
                                                   ScriptObjectBase* inObject) = 0;

    // The flags the item was made with and those the engine added (AddFlags).
    unsigned int GetFlags() const { return mFlags | mAddedFlags.load(); }
    void AddFlags(unsigned int inFlags) { mAddedFlags.fetch_or(inFlags); }
    int GetSynchronousTimeout() const { return mSynchronousTimeout.load(); }
    void SetSynchronousTimeout(int inMilliseconds) { mSynchronousTimeout.store(inMilliseconds); }

    std::string const& GetName() const { return mName; }
    std::string const& GetSecondText() const { return mSecondText; }
    std::string const& GetDescription() const { return mDescription; }
    PropertyType_Base const& GetResultType() const { return mResultType; }
    std::vector<ParameterType_Base> const& GetParameters() const { return mParameters; }

protected:
    ScriptTransferTypeInfo mTransferType; // that of the result type

private:
    unsigned int const mFlags;
    std::atomic<unsigned int> mAddedFlags{0};
    std::atomic<int> mSynchronousTimeout{kDefaultSynchronousTimeout};
    std::string const mName;
    std::string const mSecondText;
    std::string const mDescription;
    PropertyType_Base const mResultType;
    std::vector<ParameterType_Base> const mParameters;
};

using ScriptItemDefinitionPtr = boost::intrusive_ptr<ScriptItemDefinitionBase>;

class QEL_EXPORT ScriptObjectDefinitionBase : public RefCountedObject {
public:
    using Components = std::vector<boost::intrusive_ptr<ScriptObjectDefinitionBase>>;
    struct Namespace {
        std::string mName;
        unsigned int mFlags;
    };

    ScriptObjectDefinitionBase(char const* inName, char const* inDescription);
    ~ScriptObjectDefinitionBase() override;

    // Adds the namespaces and items through the definition functions.
    virtual void Define() = 0;
    virtual void SetCallable(std::function<void()> inCallable) = 0;
    virtual boost::intrusive_ptr<ScriptObjectBase> CreateInstance(boost::intrusive_ptr<ScriptContext> inContext) = 0;
    // An instance that a script made itself; this definition makes none.
    virtual boost::intrusive_ptr<ScriptObject> CreateFactoryInstance(boost::intrusive_ptr<ScriptContext> inContext);

    // A namespace already present keeps its place and takes the new flags.
    void AddOrModifyNamespace(std::string const& inName, unsigned int inFlags);
    void AddProperty(ScriptItemDefinitionPtr const& inItem);
    void AddComponent(boost::intrusive_ptr<ScriptObjectDefinitionBase> const& inComponent);

    std::string const& GetName() const { return mName; }
    std::string const& GetDescription() const { return mDescription; }
    // With inWithComponents, the flags of the components too.
    unsigned int GetObjectFlags(bool inWithComponents) const;
    void SetObjectFlags(unsigned int inFlags) { mObjectFlags = inFlags; }
    Components::const_iterator ComponentsBegin() const { return mComponents.begin(); }
    Components::const_iterator ComponentsEnd() const { return mComponents.end(); }
    std::vector<Namespace> const& GetNamespaces() const { return mNamespaces; }
    std::vector<ScriptItemDefinitionPtr> const& GetItems() const { return mItems; }
    // The first item of the name, or null.
    ScriptItemDefinitionPtr FindItem(std::string_view inName) const;

    // The definition whose Define is running, set by ScriptDefinitionContext.
    static ScriptObjectDefinitionBase* sCurrent;

private:
    std::string const mName;
    std::string const mDescription;
    unsigned int mObjectFlags = 0;
    std::vector<Namespace> mNamespaces;
    std::vector<ScriptItemDefinitionPtr> mItems;
    Components mComponents;
};

using ScriptObjectDefinitionPtr = boost::intrusive_ptr<ScriptObjectDefinitionBase>;

// Makes a definition the current one for its lifetime, and restores the one before.
class QEL_EXPORT ScriptDefinitionContext {
public:
    explicit ScriptDefinitionContext(ScriptObjectDefinitionBase* inDefinition);
    ~ScriptDefinitionContext();
    ScriptDefinitionContext(ScriptDefinitionContext const&) = delete;
    ScriptDefinitionContext& operator=(ScriptDefinitionContext const&) = delete;

private:
    ScriptObjectDefinitionBase* const mPrevious;
};

// The process-wide registry of definitions.
class QEL_EXPORT ScriptDefinitions {
public:
    static ScriptDefinitions& GetInstance();

    // Defines the class T and adds its definition; written by the library that defines T.
    template <class T>
    void RegisterObjectDefinition();

    // Components of a class are registered under the run-time type name of the class.
    void AddScriptComponentGroupDefinition(std::string const& inTypeName, ScriptObjectDefinitionPtr const& inComponent);
    std::vector<ScriptObjectDefinitionPtr> GetScriptComponentGroupDefinitions(std::string const& inTypeName) const;
    // A definition of a name already held replaces it.
    void AddObjectDefinition(std::string const& inName, ScriptObjectDefinitionPtr const& inDefinition);
    ScriptObjectDefinitionPtr FindObjectDefinition(std::string const& inName) const;

    // Set when an object definition was registered since the engine last looked.
    std::atomic<bool> mDefinitionsChanged{false};

private:
    ScriptDefinitions() = default;

    mutable std::mutex mMutex; // guards the maps
    std::map<std::string, ScriptObjectDefinitionPtr> mDefinitions;
    std::map<std::string, std::vector<ScriptObjectDefinitionPtr>> mComponentGroups;
};

} // namespace definition
} // namespace qelscripting
