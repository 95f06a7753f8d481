/*
 * Loads a Linux VST3 bundle's shared object and walks it through the module protocol. open
 * resolves the binary path, dlopens it, calls ModuleEntry when it is exported, then takes the
 * factory from GetPluginFactory. The destructor undoes these steps in reverse order.
 */
#include "Vst3Module.h"

#include <dlfcn.h>

namespace morvane::test
{
juce::File Vst3Module::getBinary (const juce::File& bundle)
{
    // For a bundle Foo.vst3 this gives Foo.vst3/Contents/x86_64-linux/Foo.so.
    return bundle.getChildFile ("Contents/x86_64-linux").getChildFile (bundle.getFileNameWithoutExtension() + ".so");
}

std::unique_ptr<Vst3Module> Vst3Module::open (const juce::File& bundle, juce::String& error)
{
    const auto binary = getBinary (bundle);

    // RTLD_NODELETE: unmapping a JUCE plug-in while its background threads still run
    // would crash the process at exit.
    auto* handle = dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);

    if (handle == nullptr)
    {
        error = "dlopen failed: " + juce::String (dlerror());
        return nullptr;
    }

    // Owned before ModuleEntry runs, so each early return below still reaches dlclose through the
    // destructor.
    std::unique_ptr<Vst3Module> module (new Vst3Module());
    module->handle = handle;

    using EntryFunction = bool (*) (void*);
    using FactoryFunction = Steinberg::IPluginFactory* (*) ();

    if (auto* entry = reinterpret_cast<EntryFunction> (dlsym (handle, "ModuleEntry")))
    {
        if (! entry (handle))
        {
            error = "ModuleEntry returned false";
            return nullptr;
        }

        // Looked up only after ModuleEntry succeeds, so ModuleExit is never called for a module
        // that did not enter.
        module->moduleExit = reinterpret_cast<bool (*)()> (dlsym (handle, "ModuleExit"));
    }

    auto* getFactory = reinterpret_cast<FactoryFunction> (dlsym (handle, "GetPluginFactory"));

    if (getFactory == nullptr)
    {
        error = "The binary exports no GetPluginFactory";
        return nullptr;
    }

    // The factory comes with one reference for the caller.
    module->factory = Steinberg::owned (getFactory());

    if (module->factory == nullptr)
    {
        error = "GetPluginFactory returned null";
        return nullptr;
    }

    return module;
}

Vst3Module::~Vst3Module()
{
    // The factory is released first, while the module is still entered and its code still mapped.
    factory = nullptr;

    if (moduleExit != nullptr)
        moduleExit();

    if (handle != nullptr)
        dlclose (handle);
}
} // namespace morvane::test
