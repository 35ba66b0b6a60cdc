#pragma once
// The values that cross between scripts and native objects: argument lists, named result values, the
// descriptors that convert them, and the errors of the scripting library.

#include <qelcore/Allocator.h>
#include <qelcore/Config.h>
#include <qelcore/String.h>

#include <boost/any.hpp>
#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace qelscripting {

class NativeObject;

using ScriptString = std::basic_string<char, std::char_traits<char>, qelcore::allocator::STLAllocator<char>>;
using ScriptValue = boost::shared_ptr<boost::any>;
// The named values that a call produces: its result, a promise or an error text.
using ScriptValueMap = std::map<ScriptString, ScriptValue, std::less<ScriptString>,
                                qelcore::allocator::STLAllocator<std::pair<ScriptString const, ScriptValue>>>;
// The arguments of a script call by position.
using ScriptArgumentList = std::vector<ScriptValue, qelcore::allocator::STLAllocator<ScriptValue>>;

// The name under which a descriptor stores the value it converts.
inline constexpr char kResultValueName[] = "value";

class QEL_EXPORT ScriptException : public qelcore::config::qel_exception {
public:
    using qelcore::config::qel_exception::qel_exception;
    ~ScriptException() override;
};

// A call that could not be handed to the thread that was to run it.
class QEL_EXPORT InternalErrorException : public ScriptException {
public:
    using ScriptException::ScriptException;
    ~InternalErrorException() override;
};

// How a call's result crosses to the script: the native type of the value stored under kResultValueName,
// none for a call without result.
struct ScriptTransferTypeInfo {
    std::type_info const* mType = nullptr;

    friend bool operator==(ScriptTransferTypeInfo const& inA, ScriptTransferTypeInfo const& inB)
    {
        return inA.mType == inB.mType || (inA.mType && inB.mType && *inA.mType == *inB.mType);
    }
};

// The text by which scripts know a native type.
template <class T>
struct ScriptTypeName;
template <>
struct ScriptTypeName<unsigned int> {
    static constexpr char kText[] = "unsigned";
};
template <>
struct ScriptTypeName<int> {
    static constexpr char kText[] = "int";
};
template <>
struct ScriptTypeName<double> {
    static constexpr char kText[] = "double";
};
template <>
struct ScriptTypeName<qelcore::UTF8String> {
    static constexpr char kText[] = "string";
};
template <>
struct ScriptTypeName<std::shared_ptr<NativeObject>> {
    static constexpr char kText[] = "object";
};

class PropertyType_Base {
public:
    PropertyType_Base(std::string inText, ScriptTransferTypeInfo inTransferType)
        : mText(std::move(inText)), mTransferType(inTransferType)
    {
    }
    std::string const& GetText() const { return mText; }
    ScriptTransferTypeInfo const& GetTransferType() const { return mTransferType; }

private:
    std::string mText;
    ScriptTransferTypeInfo mTransferType;
};

// The result type of a call: stores a value of T into a value map.
template <class T>
class PropertyType : public PropertyType_Base {
public:
    PropertyType() : PropertyType_Base(ScriptTypeName<T>::kText, {&typeid(T)}) {}

    ScriptValueMap* Validate(T const& inValue, ScriptValueMap* ioValues) const
    {
        if (!ioValues)
            throw ScriptException("no value map to store a " + GetText() + " into");
        (*ioValues)[kResultValueName] = boost::make_shared<boost::any>(inValue);
        return ioValues;
    }
};

class ParameterType_Base {
public:
    ParameterType_Base(std::string inName, std::string inTypeText, ScriptTransferTypeInfo inTransferType)
        : mName(std::move(inName)), mTypeText(std::move(inTypeText)), mTransferType(inTransferType)
    {
    }
    std::string const& GetName() const { return mName; }
    std::string const& GetTypeText() const { return mTypeText; }
    ScriptTransferTypeInfo const& GetTransferType() const { return mTransferType; }

private:
    std::string mName;
    std::string mTypeText;
    ScriptTransferTypeInfo mTransferType;
};

template <class T>
class ParameterType;

// An integer parameter. A script's number arrives as an int, an unsigned or a double; a double must hold a
// whole number. Anything else, a value out of range or a missing argument throws ScriptException.
template <>
class QEL_EXPORT ParameterType<int> : public ParameterType_Base {
public:
    explicit ParameterType(char const* inName);
    int Validate(unsigned inPosition, ScriptArgumentList const* inArguments) const;
};

// Checks that the result stored in a value map that crossed threads is of the transfer type; throws
// ScriptException when it holds another.
QEL_EXPORT void ReValidatePropertyValue(ScriptTransferTypeInfo const& inTransferType, ScriptValueMap const* inValues);

class QEL_EXPORT NativeObject {
public:
    virtual ~NativeObject();
};

// A promise of a script context, settled once: a second Resolve or Reject is ignored.
class QEL_EXPORT NativePromise : public NativeObject, public std::enable_shared_from_this<NativePromise> {
public:
    enum class State { kPending, kResolved, kRejected };

    explicit NativePromise(int inContextHandle);
    ~NativePromise() override;

    void Resolve(ScriptValueMap const& inValues, ScriptTransferTypeInfo const& inTransferType);
    void Reject(ScriptValueMap const& inValues, ScriptTransferTypeInfo const& inTransferType);

    int GetContextHandle() const { return mContextHandle; }
    State GetState() const;
    // Waits until the promise is settled or inMilliseconds have passed; returns the state then.
    State Wait(int inMilliseconds) const;
    ScriptValueMap GetValues() const;
    ScriptTransferTypeInfo GetTransferType() const;

private:
    void Settle(State inState, ScriptValueMap const& inValues, ScriptTransferTypeInfo const& inTransferType);

    struct Settlement;
    int const mContextHandle;
    std::unique_ptr<Settlement> mSettlement;
};

} // namespace qelscripting
