#pragma once

#include <juce_core/juce_core.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/base/smartpointer.h>

#include <memory>

namespace morvane::test
{
/** A VST3 bundle's binary opened the way a Linux host opens it, with nothing of JUCE's
    hosting in between: dlopen, ModuleEntry when exported, then GetPluginFactory.
    ModuleExit runs when this object goes; the binary itself stays mapped for the rest of
    the process, since the plug-in's framework may still have threads of its own. */
class Vst3Module
{
public:
    /** Null, with error filled, when the binary or its factory cannot be reached. */
    static std::unique_ptr<Vst3Module> open (const juce::File& bundle, juce::String& error);

    ~Vst3Module();

    Steinberg::IPluginFactory& getFactory() const noexcept { return *factory; }

    /** The binary inside a bundle: Contents/x86_64-linux/<name>.so. */
    static juce::File getBinary (const juce::File& bundle);

private:
    Vst3Module() = default;

    void* handle = nullptr;
    bool (*moduleExit)() = nullptr;
    Steinberg::IPtr<Steinberg::IPluginFactory> factory;

    JUCE_DECLARE_NON_COPYABLE (Vst3Module)
};

/** Asks an object for one of its interfaces by the interface's TUID; null when it has
    none. */
template <typename Interface>
Steinberg::IPtr<Interface> queryVst3 (Steinberg::FUnknown* object, const Steinberg::TUID iid)
{
    void* result = nullptr;

    if (object != nullptr && object->queryInterface (iid, &result) == Steinberg::kResultOk && result != nullptr)
        return Steinberg::owned (static_cast<Interface*> (result));

    return {};
}
} // namespace morvane::test
