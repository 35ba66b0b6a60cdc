/*
 * Calls one method of a script object through its registered definition and prints the result. The
 * subcommand's callback initialises the library, then CallMethod defines the registered objects,
 * finds the definition and the method's item, creates an instance and invokes the item on it.
 * Arguments go in as a list of boost::any, and the result comes back in a map under
 * kResultValueName.
 */
#include "Script.h"

#include <qelscripting/Definitions.h>
#include <qelscripting/Factory.h>

#include <boost/intrusive_ptr.hpp>

#include <charconv>
#include <cmath>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace Host {
namespace {

struct ScriptOptions {
    std::string mMethod;
    std::vector<double> mArguments; // at most one
};

constexpr char kObjectName[] = "Korrin";

// The method's argument is a number in full: what a double cannot hold, or holds as no finite value, is a
// bad argument.
std::string CheckNumber(std::string const& inText)
{
    double value = 0.0;
    auto const [end, error] = std::from_chars(inText.data(), inText.data() + inText.size(), value);
    // Each test catches a different case: 1e999 gives a range error, 3x stops before the x, and
    // inf and nan parse without error but are not finite.
    return error == std::errc{} && end == inText.data() + inText.size() && std::isfinite(value)
               ? ""
               : "'" + inText + "' is not a finite number";
}

void PrintValue(boost::any const& inValue)
{
    // any_cast on a pointer gives null unless the held type is exactly the one asked for, so an
    // int is not taken for an unsigned and reaches the last branch.
    if (unsigned const* count = boost::any_cast<unsigned>(&inValue))
        std::cout << *count << "\n";
    else if (double const* number = boost::any_cast<double>(&inValue))
        std::cout << *number << "\n";
    else if (std::string const* text = boost::any_cast<std::string>(&inValue))
        std::cout << *text << "\n";
    else
        std::cout << "(a value of type " << inValue.type().name() << ")\n";
}

int CallMethod(ScriptOptions const& inScriptOptions)
{
    // Comes before the lookup, which finds only what has been defined.
    qelscripting::factory::DefineRegisteredObjects();
    auto const definition =
        qelscripting::definition::ScriptDefinitions::GetInstance().FindObjectDefinition(kObjectName);
    // A missing object gives a null item as well, so past the check below both definition and item
    // are set.
    auto const item = definition ? definition->FindItem(inScriptOptions.mMethod) : nullptr;
    if (!item) {
        std::cerr << "korrin-host: the script object \"" << kObjectName << "\" has no method \""
                  << inScriptOptions.mMethod << "\"\n";
        return 1;
    }
    boost::intrusive_ptr<qelscripting::ScriptObjectBase> const object =
        definition->CreateInstance(new qelscripting::ScriptContext);
    qelscripting::ScriptArgumentList arguments;
    // A whole number stays a double too: 1 is passed as 1.0.
    for (double const argument : inScriptOptions.mArguments)
        arguments.push_back(boost::make_shared<boost::any>(argument));
    qelscripting::ScriptValueMap values;
    try {
        item->InvokePrimary(&arguments, &values, object.get());
    } catch (std::exception const& inException) {
        std::cerr << "korrin-host: " << inScriptOptions.mMethod << ": " << inException.what() << "\n";
        return 1;
    }
    auto const result = values.find(qelscripting::kResultValueName);
    // A method that leaves no result prints nothing and still counts as answered.
    if (result != values.end() && result->second)
        PrintValue(*result->second);
    return 0;
}

} // namespace

void AddScriptCommand(CLI::App& ioApp, Options const& inOptions, int& ioResult)
{
    auto const scriptOptions = std::make_shared<ScriptOptions>();
    CLI::App* const script = ioApp.add_subcommand(
        "script", "Initialise, then call a method of the script object \"Korrin\" and print its result");
    script->add_option("METHOD", scriptOptions->mMethod, "getDeviceCount or getComputeCapability")->required();
    script->add_option("ARG", scriptOptions->mArguments, "The method's argument, a number")
        ->expected(0, 1)
        ->check(CheckNumber);
    script->callback([&ioResult, &inOptions, scriptOptions] {
        // Outlives everything CallMethod creates locally, so its reference to the script object is
        // released before the library terminates.
        ScopedLibrary const library(inOptions);
        ioResult = CallMethod(*scriptOptions);
    });
}

} // namespace Host
