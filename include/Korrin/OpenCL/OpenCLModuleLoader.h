#pragma once
// Registration of OpenCL program sources. The library builds its OpenCL programs from source text that
// is registered at run time; no OpenCL source is read from disk. Whoever holds source text registers a
// callback by constructing an OpenCLModuleLoader and keeps the loader alive as long as the texts should
// be offered:
//
//   void FillMyModules(KR::OpenCLModuleSources& ioSources)
//   {
//       ioSources.AddKernel("MyModule");            // the module key, and the module "MyModule"
//       ioSources.AddKernelString(kMyModulePart1);  // the text, in pieces joined without separator
//       ioSources.AddKernelString(kMyModulePart2);
//   }
//   static KR::OpenCLModuleLoader sLoader{&FillMyModules};
//
// Every OpenCL device calls every live callback whenever it discovers its modules, on whatever thread
// discovers (a host thread or a worker thread of the host), with the library's module lock held. A key
// "Name_<Vendor>" ("_AMD", "_Intel", "_NVIDIA", ...) is the vendor's own version of the module "Name"
// and is offered to devices of that vendor only; where the same key is added twice, the first text wins.
// A loader registered after devices have discovered their modules makes every initialised OpenCL device
// discover again, in the background: modules already built stay as they are, new ones become available.

#include <Korrin/Export.h>
#include <Korrin/Types.h>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <vector>

namespace KR {

// What one callback adds: module entries in the order of their AddKernel calls. The collector keeps the
// pointers, not the characters: texts must stay valid until the callback has returned (static text, or
// text owned as long as the loader lives). Only discovery makes collectors.
class KR_EXPORT OpenCLModuleSources {
public:
    // Element 0 is the key, elements 1 to n the text pieces in the order added.
    using Module = std::vector<char const*>;

    OpenCLModuleSources(OpenCLModuleSources const&) = delete;
    OpenCLModuleSources& operator=(OpenCLModuleSources const&) = delete;

    // Begins a module entry; the pieces that follow belong to it.
    void AddKernel(char const* inKey);
    // Appends a piece to the module begun last. Before any AddKernel it reports an assertion and adds
    // nothing.
    void AddKernelString(char const* inText);
    // Appends inCount pieces in array order; 0 adds nothing. A negative count, or a call before any
    // AddKernel, reports an assertion and adds nothing.
    void AddKernelStrings(char const* const* inTexts, i32 inCount);

    std::vector<Module> const& GetModules() const { return mModules; }

private:
    friend class OpenCLModuleSourcesAccess;
    OpenCLModuleSources() = default;

    bool HasCurrentModule();

    std::vector<Module> mModules;
};

// Registers its callback for as long as it lives. The callback must not be empty (an empty one makes
// every discovery throw boost::bad_function_call while the loader lives), and must not construct or
// destroy a loader itself. Destroying a loader withdraws the callback: later discoveries no longer see
// its modules, and modules already built from them stay loaded. A loader may be destroyed while a
// discovery calls it: the destructor waits for that call to end.
class KR_EXPORT OpenCLModuleLoader {
public:
    using FillFunction = boost::function<void(OpenCLModuleSources&)>;

    explicit OpenCLModuleLoader(FillFunction inFill);
    ~OpenCLModuleLoader();
    OpenCLModuleLoader(OpenCLModuleLoader const&) = delete;
    OpenCLModuleLoader& operator=(OpenCLModuleLoader const&) = delete;

private:
    boost::shared_ptr<FillFunction> mFill;
};

} // namespace KR
