#pragma once
// Registration of native classes: a library hands an initiator to a registrar when it is loaded; the
// engine runs the initiators' definition functions when it defines its classes.

#include <qelscripting/RefCounted.h>

#include <boost/intrusive_ptr.hpp>

#include <cstddef>
#include <functional>
#include <typeinfo>

namespace qelscripting::factory {

class QEL_EXPORT ScriptObjectDefinitionInitiatorBase : public RefCountedObject {
public:
    ~ScriptObjectDefinitionInitiatorBase() override;
    // Defines the class and adds its definition to the registry when run.
    virtual std::function<void()> GetDefinitionFunction() = 0;
    virtual std::type_info const& GetObjectType() = 0;
};

// Keeps its initiator registered until it is destroyed.
class QEL_EXPORT ScriptObjectDefinitionRegistrar {
public:
    explicit ScriptObjectDefinitionRegistrar(boost::intrusive_ptr<ScriptObjectDefinitionInitiatorBase> inInitiator);
    ~ScriptObjectDefinitionRegistrar();
    ScriptObjectDefinitionRegistrar(ScriptObjectDefinitionRegistrar const&) = delete;
    ScriptObjectDefinitionRegistrar& operator=(ScriptObjectDefinitionRegistrar const&) = delete;

private:
    boost::intrusive_ptr<ScriptObjectDefinitionInitiatorBase> const mInitiator;
};

// Runs the definition function of every registered initiator that has not run yet, in registration
// order, and returns how many ran. An exception of a definition function leaves the call; that
// initiator counts as run.
QEL_EXPORT std::size_t DefineRegisteredObjects();

} // namespace qelscripting::factory
