/*
 * Gives a plug-in a minimal IHostApplication for its initialize call. It answers queries for
 * FUnknown and itself and counts references atomically, starting from one. It deletes itself on
 * the last release, reports a fixed name and creates no objects.
 */
#include "Vst3HostApplication.h"

#include <cstring>

namespace morvane::test
{
using namespace Steinberg;

tresult PLUGIN_API Vst3HostApplication::queryInterface (const TUID queried, void** obj)
{
    if (std::memcmp (queried, FUnknown_iid, sizeof (TUID)) == 0
        || std::memcmp (queried, Vst::IHostApplication_iid, sizeof (TUID)) == 0)
    {
        *obj = static_cast<Vst::IHostApplication*> (this);
        addRef();
        return kResultOk;
    }

    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API Vst3HostApplication::addRef()
{
    return ++refCount;
}

uint32 PLUGIN_API Vst3HostApplication::release()
{
    const auto remaining = --refCount;

    if (remaining == 0)
        delete this;

    return remaining;
}

tresult PLUGIN_API Vst3HostApplication::getName (Vst::String128 name)
{
    const char text[] = "Morvane test host";

    // Copies the terminating zero as well, widening each ASCII char to a TChar, so the name ends
    // inside the 128-char buffer.
    for (size_t i = 0; i < sizeof (text); ++i)
        name[i] = (Vst::TChar) text[i];

    return kResultTrue;
}

tresult PLUGIN_API Vst3HostApplication::createInstance (TUID, TUID, void** obj)
{
    *obj = nullptr;
    return kResultFalse;
}
} // namespace morvane::test
