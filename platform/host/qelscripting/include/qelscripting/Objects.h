#pragma once
// Script contexts and the native objects that scripts hold.

#include <qelscripting/RefCounted.h>

#include <boost/intrusive_ptr.hpp>

#include <string>
#include <vector>

namespace qelscripting {

namespace definition {
class ScriptObjectDefinitionBase;
}

// A context that can settle promises: calls marked to run elsewhere then answer with a promise.
inline constexpr unsigned int kContextFlag_Promises = 0x4;

// The script engine's context of a script. Each context has a handle of its own, never 0.
class QEL_EXPORT ScriptContext : public RefCountedObject {
public:
    explicit ScriptContext(unsigned int inFlags = 0);
    ~ScriptContext() override;
    unsigned int GetFlags() const { return mFlags; }
    int GetHandle() const { return mHandle; }

private:
    unsigned int const mFlags;
    int const mHandle;
};

// The script side of a native object, made when a script first needs it.
class QEL_EXPORT ScriptAdapter : public RefCountedObject {
public:
    explicit ScriptAdapter(std::string inObjectName);
    ~ScriptAdapter() override;
    std::string const& GetObjectName() const { return mObjectName; }

private:
    std::string const mObjectName;
};

class QEL_EXPORT ScriptObjectBase : public RefCountedObject {
public:
    using DefinitionPtr = boost::intrusive_ptr<definition::ScriptObjectDefinitionBase>;

    ~ScriptObjectBase() override;

    virtual void SetDefinition(DefinitionPtr const& inDefinition);
    virtual DefinitionPtr GetDefinition() const;
    // Adds a component definition whose items the object answers too.
    virtual void AddComponent(DefinitionPtr const& inComponent);
    // A factory object is one a script made itself; its adapter stays pending until first asked for.
    virtual void SetFactoryObject();
    virtual bool IsFactoryObject() const;
    virtual void SetEventTarget();
    virtual bool IsEventTarget() const;
    // The adapter, made on the first call.
    virtual boost::intrusive_ptr<ScriptAdapter> GetAdapter();
    virtual bool HasAdapter() const;

    void SetContext(boost::intrusive_ptr<ScriptContext> const& inContext);
    boost::intrusive_ptr<ScriptContext> GetContext() const;
    // The context's handle; 0 without a context.
    int GetContextHdl() const;
    std::vector<DefinitionPtr> const& GetComponents() const { return mComponents; }
    virtual std::string GetObjectName() const = 0;

protected:
    ScriptObjectBase();

private:
    boost::intrusive_ptr<ScriptContext> mContext;
    DefinitionPtr mDefinition;
    std::vector<DefinitionPtr> mComponents;
    boost::intrusive_ptr<ScriptAdapter> mAdapter;
    bool mFactoryObject = false;
    bool mEventTarget = false;
};

// A native object that scripts know by its name.
class QEL_EXPORT ScriptObject : public ScriptObjectBase {
public:
    explicit ScriptObject(char const* inName);
    ~ScriptObject() override;

    std::string GetObjectName() const override { return mName; }
    // Ends the object's construction; a factory object is then pending until its adapter is made.
    void Finalize();
    bool IsFinalized() const { return mFinalized; }
    bool IsPending() const;

private:
    std::string const mName;
    bool mFinalized = false;
};

} // namespace qelscripting
