#pragma once

#include <pluginterfaces/vst/ivsthostapplication.h>

#include <atomic>

namespace morvane::test
{
/** The host context handed to initialize(): a name and no host-created objects, which is
    all a plug-in whose component and controller are connected directly asks of it. */
class Vst3HostApplication final : public Steinberg::Vst::IHostApplication
{
public:
    virtual ~Vst3HostApplication() = default;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queried, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    Steinberg::tresult PLUGIN_API getName (Steinberg::Vst::String128 name) override;
    Steinberg::tresult PLUGIN_API createInstance (Steinberg::TUID cid, Steinberg::TUID iid, void** obj) override;

private:
    std::atomic<Steinberg::uint32> refCount { 1 };
};
} // namespace morvane::test
