/*
 * Turns a C++ class into an entry of the script registry and, later, into live objects. The
 * initiator hands out a function that, when run, builds the definition and has it run T's table;
 * the table's calls name no target but find the definition through the current-definition pointer,
 * which is set only for that time. The filled definition is then stored under T's script name.
 * Both ways of making an instance go through Create, and script calls reach T through the function
 * stored in each method item.
 */
#pragma once
// The definition of a native script class T: its registration at load, the definition functions that
// T's definition table calls, and the making of instances.
//
// T derives from qelscripting::ScriptObject, is default-constructible, and gives its script name and
// description (kScriptName, kScriptDescription) and its definition table (static void DefineScriptItems()).

#include "diagnostics/script/ScriptInvocation.h"

#include <qelscripting/Factory.h>

#include <functional>
#include <typeinfo>

namespace qelscripting::definition {

// Item flags as the definition functions compose them.
inline constexpr unsigned int kItemFlag_WithoutParameters = 0x1;
// Set in place of kItemFlag_WithoutParameters; each DefineMethod overload adds exactly one of the
// two.
inline constexpr unsigned int kItemFlag_WithParameters = 0x4;
inline constexpr unsigned int kItemFlag_Exposed = 0x40; // a method whose boolean argument is true
inline constexpr unsigned int kItemFlag_Constructor = 0x80;
// Masks for flags that callers pass in: bits outside them are dropped silently, so a table cannot
// set the composed flags above by hand.
inline constexpr unsigned int kItemFlags_KeptFromExtraFlags = 0x60000;
inline constexpr unsigned int kItemFlags_KeptFromMethodFlags = 0x580000;

// The layer that ties a definition to T. CurrentDefinition casts to it, which is how a definition
// of another class is told apart.
template <class T>
class ScriptObjectDefinitionBaseT : public ScriptObjectDefinitionBase {
public:
    ScriptObjectDefinitionBaseT(char const* inName, char const* inDescription)
        : ScriptObjectDefinitionBase(inName, inDescription), mObjectType(&typeid(T))
    {
    }

    std::type_info const* const mObjectType;
};

template <class T>
class ScriptObjectDefinition : public ScriptObjectDefinitionBaseT<T> {
public:
    ScriptObjectDefinition() : ScriptObjectDefinitionBaseT<T>(T::kScriptName, T::kScriptDescription) {}

    // A call of the table that throws a std::exception ends the table there; the definition keeps what
    // was added before it.
    void Define() override
    {
        // Makes this the current definition until Define returns. It stands outside the try block,
        // so it also covers the handler.
        ScriptDefinitionContext const context(this);
        try {
            T::DefineScriptItems();
        } catch (std::exception const&) {
        }
    }

    // The function is ignored: the items carry their own call functions.
    void SetCallable(std::function<void()>) override {}

    boost::intrusive_ptr<ScriptObjectBase> CreateInstance(boost::intrusive_ptr<ScriptContext> inContext) override
    {
        return Create(inContext, false);
    }

    boost::intrusive_ptr<ScriptObject> CreateFactoryInstance(boost::intrusive_ptr<ScriptContext> inContext) override
    {
        return Create(inContext, true);
    }

private:
    // Prepares an object in a fixed order: context and definition first, then role and components,
    // and finalising last. The pointer owns the object from the start, so an exception in a later
    // step releases it. Without a context there is no object, only an empty pointer.
    boost::intrusive_ptr<T> Create(boost::intrusive_ptr<ScriptContext> const& inContext, bool inFactory)
    {
        if (!inContext)
            return {};
        boost::intrusive_ptr<T> const object(new T);
        object->SetContext(inContext);
        object->SetDefinition(this);
        if (inFactory)
            object->SetFactoryObject();
        if (this->GetObjectFlags(false) & kObjectFlag_EventTarget)
            object->SetEventTarget();
        for (auto component = this->ComponentsBegin(); component != this->ComponentsEnd(); ++component)
            object->AddComponent(*component);
        // The qualified name calls ScriptObject's own Finalize even if T overrides it. It follows
        // the loop so that the components are already attached.
        object->ScriptObject::Finalize();
        // The adapter is requested for the effect of the call; its result is dropped.
        if (inFactory && object->IsPending())
            object->GetAdapter();
        return object;
    }
};

// The table runs before the definition is added, so the registry receives it already filled.
// Components are looked up by the compiler's name for T, not by the script name under which the
// definition is stored.
template <class T>
void ScriptDefinitions::RegisterObjectDefinition()
{
    boost::intrusive_ptr<ScriptObjectDefinition<T>> const definition(new ScriptObjectDefinition<T>);
    definition->Define();
    for (ScriptObjectDefinitionPtr const& component : GetScriptComponentGroupDefinitions(typeid(T).name()))
        definition->AddComponent(component);
    AddObjectDefinition(T::kScriptName, definition);
    mDefinitionsChanged = true;
}

// The definition that T's table is adding to; null outside its Define.
template <class T>
ScriptObjectDefinitionBaseT<T>* CurrentDefinition()
{
    // Gives null both when no table is running and when the running one belongs to another class.
    // The Define functions then add nothing, without an error.
    return dynamic_cast<ScriptObjectDefinitionBaseT<T>*>(ScriptObjectDefinitionBase::sCurrent);
}

// The result type of constructors: no value.
inline PropertyType_Base const& ConstructorResultType()
{
    static PropertyType_Base const sType("", {});
    return sType;
}

template <class T>
void DefineNamespace(char const* inName, unsigned int inFlags)
{
    if (ScriptObjectDefinitionBaseT<T>* const definition = CurrentDefinition<T>())
        definition->AddOrModifyNamespace(inName ? inName : "", inFlags);
}

// The constructor is named after the object; it has no call function, since the engine makes instances
// through CreateInstance.
template <class T>
void DefineConstructor(char const* inDescription, unsigned int inFlags)
{
    ScriptObjectDefinitionBaseT<T>* const definition = CurrentDefinition<T>();
    if (!definition)
        return;
    // Only the extra-flags mask applies here, so an argument of 0 leaves just 0x80.
    unsigned int const flags = (inFlags & kItemFlags_KeptFromExtraFlags) | kItemFlag_Constructor;
    definition->AddProperty(new ScriptItemDefinition<T>(flags, definition->GetName().c_str(), nullptr,
                                                        ConstructorResultType(), inDescription));
}

// With exposure on, method flags 0x80000 and no extra flags this gives 0x80040; the overloads then
// make it 0x80041 without a parameter and 0x80044 with one.
inline unsigned int MethodFlags(bool inExposed, unsigned int inFlags, unsigned int inExtraFlags)
{
    return (inExposed ? kItemFlag_Exposed : 0) | (inFlags & kItemFlags_KeptFromMethodFlags) |
           (inExtraFlags & kItemFlags_KeptFromExtraFlags);
}

template <class T, class R, class Member>
void DefineMethod(char const* inName, PropertyType<R> inResultType, Member inMember, bool inExposed,
                  unsigned int inFlags, char const* inDescription, unsigned int inExtraFlags)
{
    ScriptObjectDefinitionBaseT<T>* const definition = CurrentDefinition<T>();
    if (!definition)
        return;
    boost::intrusive_ptr<ScriptItemDefinition<T>> const item(
        new ScriptItemDefinition<T>(MethodFlags(inExposed, inFlags, inExtraFlags) | kItemFlag_WithoutParameters, inName,
                                    inResultType, inDescription));
    // Captures by value, because the item keeps the function long after this call has returned.
    // The object comes in with each call, so one item serves every instance.
    item->mPrimary = [inResultType, inMember](ScriptArgumentList const&, ScriptValueMap& ioValues, T* inObject) {
        inResultType.Validate(std::invoke(inMember, inObject), &ioValues);
    };
    definition->AddProperty(item);
}

template <class T, class P, class R, class Member>
void DefineMethod(char const* inName, ParameterType<P> inParameter, PropertyType<R> inResultType, Member inMember,
                  bool inExposed, unsigned int inFlags, char const* inDescription, unsigned int inExtraFlags)
{
    ScriptObjectDefinitionBaseT<T>* const definition = CurrentDefinition<T>();
    if (!definition)
        return;
    boost::intrusive_ptr<ScriptItemDefinition<T>> const item(
        new ScriptItemDefinition<T>(MethodFlags(inExposed, inFlags, inExtraFlags) | kItemFlag_WithParameters, inName,
                                    inResultType, std::vector<ParameterType_Base>{inParameter}, inDescription));
    // Takes the argument at position 0 and converts it before the member runs, so an exception
    // from that step leaves the object untouched.
    item->mPrimary = [inParameter, inResultType, inMember](ScriptArgumentList const& inArguments,
                                                           ScriptValueMap& ioValues, T* inObject) {
        P const argument = inParameter.Validate(0, &inArguments);
        inResultType.Validate(std::invoke(inMember, inObject, argument), &ioValues);
    };
    definition->AddProperty(item);
}

} // namespace qelscripting::definition

namespace qelscripting::factory {

// Created at load but does no defining itself: GetDefinitionFunction only binds the registry, and
// T's table runs when the returned function is called.
template <class T>
class ScriptObjectDefinitionInitiator : public ScriptObjectDefinitionInitiatorBase {
public:
    std::function<void()> GetDefinitionFunction() override
    {
        definition::ScriptDefinitions* const registry = &definition::ScriptDefinitions::GetInstance();
        return [registry] { registry->template RegisterObjectDefinition<T>(); };
    }

    std::type_info const& GetObjectType() override { return typeid(T); }
};

} // namespace qelscripting::factory
