// The entry points whose parameters the layer leaves alone: each goes to the installed runtime, unless
// the configuration fails this call.

#include "Layer.h"

#include <boost/preprocessor/cat.hpp>
#include <boost/preprocessor/punctuation/comma_if.hpp>
#include <boost/preprocessor/repetition/repeat.hpp>

#include <tuple>

namespace KorrinOpenCLLayer {
namespace {

template <class Function>
struct EntryPoint;

// Takes the type of a function pointer apart, so that the macros below can spell a whole
// definition from the declaration in the header: the result as a type, each parameter by its
// index.
template <class Result_, class... Parameters>
struct EntryPoint<Result_ (*)(Parameters...)> {
    using Result = Result_;
    static constexpr std::size_t kArity = sizeof...(Parameters);
    template <std::size_t inIndex>
    using Parameter = std::tuple_element_t<inIndex, std::tuple<Parameters...>>;
};

// Called for each parameter of a refused call. The test is on the exact type at compile time: a
// cl_int* is taken for the error code and set unless null, and any other parameter compiles to
// nothing.
template <class Parameter>
void SetErrorCode(Parameter inParameter, cl_int inError)
{
    if constexpr (std::is_same_v<Parameter, cl_int*>) {
        if (inParameter)
            *inParameter = inError;
    }
}

// What a refused call answers: the error code, or null with the error code where the entry point
// returns a handle; a call that returns nothing is skipped.
template <class Result, class... Parameters>
Result Refused(cl_int inError, Parameters... inParameters)
{
    if constexpr (std::is_same_v<Result, cl_int>) {
        return inError;
    } else if constexpr (!std::is_void_v<Result>) {
        (SetErrorCode(inParameters, inError), ...);
        // For a handle, which is a pointer, this value is null.
        return Result{};
    }
}

// std::type_identity_t keeps the arguments out of deduction, so Parameters comes from inReal alone
// and each argument converts to the declared type.
template <class Result, class... Parameters>
Result Forward(char const* inName, Result (*inReal)(Parameters...), std::type_identity_t<Parameters>... inParameters)
{
    if (Failing(inName))
        return Refused<Result>(CL_OUT_OF_RESOURCES, inParameters...);
    // A null pointer stands for an entry point with no function to call. A failure set in the
    // configuration is answered first, so it shows even then.
    if (!inReal)
        return Refused<Result>(CL_INVALID_OPERATION, inParameters...);
    return inReal(inParameters...);
}

} // namespace
} // namespace KorrinOpenCLLayer

#define KRL_TYPE(inName) KorrinOpenCLLayer::EntryPoint<decltype(&::inName)>
// The comma goes before each parameter but the first, while KRL_ARGUMENT puts one before every
// argument, because the runtime's function already stands ahead of them.
#define KRL_PARAMETER(z, inIndex, inName)                                                                              \
    BOOST_PP_COMMA_IF(inIndex) KRL_TYPE(inName)::Parameter<inIndex> BOOST_PP_CAT(p, inIndex)
#define KRL_ARGUMENT(z, inIndex, inUnused) , BOOST_PP_CAT(p, inIndex)
// With an arity of 2 this defines inName(p0, p1), which calls Forward with the name, the runtime's
// function, p0 and p1. The assertion stops the build when the listed arity differs from the
// declaration's.
#define KRL_FORWARD(inName, inArity)                                                                                   \
    KRL_TYPE(inName)::Result inName(BOOST_PP_REPEAT(inArity, KRL_PARAMETER, inName))                                   \
    {                                                                                                                  \
        static_assert(KRL_TYPE(inName)::kArity == inArity, #inName " takes another number of parameters");             \
        return KorrinOpenCLLayer::Forward(#inName,                                                                     \
                                          KorrinOpenCLLayer::Real().inName BOOST_PP_REPEAT(inArity, KRL_ARGUMENT, ~)); \
    }

extern "C" {
KRL_FORWARDED_ENTRY_POINTS(KRL_FORWARD)
}
