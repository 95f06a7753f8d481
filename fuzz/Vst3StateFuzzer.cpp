// The state blob exactly as a VST3 host hands it to the component's setState: through the
// framework's VST3 client (stream reading, the 60-byte private-data trailer, the bypass
// flag) into the processor. The client is linked in-process and called through its
// factory, as a host calls the bundle's.
//
// Every input goes through: the client's restore is patched in the build to read only
// inside the blob (cmake/patches/), and fuzz/known-faults/ holds blobs that broke it.

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// libFuzzer's entry points.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);

extern "C" Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory();

namespace
{
using namespace Steinberg;

/** A host's state stream over bytes it holds: readable, seekable and sizeable. */
class BlobStream final : public IBStream,
                         public ISizeableStream
{
public:
    BlobStream (const uint8_t* bytes, size_t numBytes) : data (bytes, bytes + numBytes) {}
    virtual ~BlobStream() = default;

    const std::vector<uint8_t>& content() const { return data; }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, IBStream::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            addRef();
            *obj = static_cast<IBStream*> (this);
            return kResultOk;
        }

        if (FUnknownPrivate::iidEqual (iid, ISizeableStream::iid))
        {
            addRef();
            *obj = static_cast<ISizeableStream*> (this);
            return kResultOk;
        }

        *obj = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return ++refCount; }

    uint32 PLUGIN_API release() override
    {
        const auto count = --refCount;

        if (count == 0)
            delete this;

        return count;
    }

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        const auto available = (int64) data.size() - position;
        const auto count = (int32) juce::jlimit ((int64) 0, available, (int64) juce::jmax (0, numBytes));

        if (count > 0)
            std::memcpy (buffer, data.data() + position, (size_t) count);

        position += count;

        if (numBytesRead != nullptr)
            *numBytesRead = count;

        return kResultOk;
    }

    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        if (numBytes < 0)
            return kInvalidArgument;

        const auto end = (size_t) position + (size_t) numBytes;

        if (end > data.size())
            data.resize (end);

        std::memcpy (data.data() + position, buffer, (size_t) numBytes);
        position = (int64) end;

        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;

        return kResultOk;
    }

    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        const auto base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : (int64) data.size();
        const auto target = base + pos;

        if (target < 0)
            return kInvalidArgument;

        position = target;

        if (result != nullptr)
            *result = position;

        return kResultTrue;
    }

    tresult PLUGIN_API tell (int64* pos) override
    {
        if (pos == nullptr)
            return kInvalidArgument;

        *pos = position;
        return kResultOk;
    }

    tresult PLUGIN_API getStreamSize (int64& size) override
    {
        size = (int64) data.size();
        return kResultOk;
    }

    tresult PLUGIN_API setStreamSize (int64 size) override
    {
        data.resize ((size_t) juce::jmax ((int64) 0, size));
        return kResultOk;
    }

private:
    std::vector<uint8_t> data;
    int64 position = 0;
    std::atomic<uint32> refCount { 1 };
};

[[noreturn]] void fail (const char* what)
{
    std::fprintf (stderr, "\n*** Morvane fuzz check failed: %s\n", what);
    std::fflush (stderr);
    std::abort();
}

Vst::IComponent* component = nullptr;

/** The host's user-interface thread is the framework's message thread here, as in a
    real host; setState and getState run there. */
template <typename Function>
void onMessageThread (Function&& function)
{
    auto* manager = juce::MessageManager::getInstance();

    if (manager->isThisTheMessageThread())
    {
        function();
        return;
    }

    manager->callFunctionOnMessageThread ([] (void* context) -> void*
                                          {
                                              (*static_cast<Function*> (context))();
                                              return nullptr;
                                          },
                                          &function);
}

std::vector<uint8_t> getState()
{
    auto* stream = new BlobStream (nullptr, 0);
    std::vector<uint8_t> result;

    onMessageThread ([&]
                     {
                         if (component->getState (stream) != kResultOk)
                             fail ("getState failed");
                     });

    result = stream->content();
    stream->release();
    return result;
}

void setState (const uint8_t* data, size_t size)
{
    auto* stream = new BlobStream (data, size);
    onMessageThread ([&] { component->setState (stream); });
    stream->release();
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    auto* factory = GetPluginFactory();

    for (int32 i = 0; i < factory->countClasses(); ++i)
    {
        PClassInfo info;

        if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
        {
            void* object = nullptr;

            if (factory->createInstance (info.cid, Vst::IComponent::iid, &object) == kResultOk)
                component = static_cast<Vst::IComponent*> (object);
        }
    }

    if (component == nullptr || component->initialize (nullptr) != kResultOk)
        fail ("the factory did not give an audio component");

    // A fresh instance's blob is the processor's state and the 60-byte trailer.
    if (getState().size() < 60)
        fail ("a fresh instance's state has no trailer");

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    setState (data, size);

    // Whatever was restored, the component saves a blob with its trailer, and after one
    // round (a stored parameter without a value restores to its default) a saved blob
    // restores to itself.
    const auto first = getState();

    if (first.size() < 60 || std::memcmp (first.data() + first.size() - 15, "JUCEPrivateData", 15) != 0)
        fail ("the saved state has no private-data trailer");

    setState (first.data(), first.size());
    const auto second = getState();
    setState (second.data(), second.size());

    if (getState() != second)
        fail ("restoring a saved blob and saving again gave different bytes");

    return 0;
}
