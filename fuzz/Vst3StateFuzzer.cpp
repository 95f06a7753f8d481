// The state blob exactly as a VST3 host hands it to the component's setState: through the
// framework's VST3 client (stream reading, the 60-byte private-data trailer, the bypass
// flag) into the processor. The client is linked in-process and called through its
// factory, as a host calls the bundle's.
//
// JUCE 7.0.5's client has two faults of its own here, both before the plug-in sees any
// byte (juce_VST3_Wrapper.cpp, JuceVST3Component::setStateInformation):
// - it reads outside the blob when the trailer's size field is larger than the blob
//   allows;
// - it reads the private data with juce::ValueTree::readFromData, which trusts every
//   count in it: a child count near 2^31 overflows an int (undefined behaviour) and one
//   near 10^9 reserves gigabytes; property and array counts loop that many times, a
//   binary value allocates its claimed size, a name repeated with two empty binary
//   values hands memcmp null pointers, and text that is not UTF-8 makes strings that
//   read past their own buffers.
// Such inputs are skipped so that the run looks for other faults;
// MORVANE_FUZZ_KNOWN_FAULTS=1 lets them through to show them (fuzz/known-faults/).

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include "processor/Utf8Text.h"

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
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

/** A stream that stops the framework's own value-tree reader where it would go wrong:
    at the first count or size larger than the bytes left (which it trusts), and at an
    empty binary value (a repeated name holding two hands memcmp null pointers). */
class FaultCheckingStream final : public juce::MemoryInputStream
{
public:
    struct Fault {};

    using juce::MemoryInputStream::MemoryInputStream;

    int readCompressedInt() override
    {
        const auto value = juce::MemoryInputStream::readCompressedInt();

        if (value > getNumBytesRemaining())
            throw Fault {};

        // A value's length; a one-byte value is its marker alone.
        markerOfEmptyValueNext = value == 1;
        return value;
    }

    char readByte() override
    {
        const auto byte = juce::MemoryInputStream::readByte();

        if (std::exchange (markerOfEmptyValueNext, false) && byte == binaryMarker)
            throw Fault {};

        return byte;
    }

    juce::String readString() override
    {
        markerOfEmptyValueNext = false;
        return juce::MemoryInputStream::readString();
    }

private:
    static constexpr char binaryMarker = 8;
    bool markerOfEmptyValueNext = false;
};

bool readingFaults (const void* tree, size_t size)
{
    FaultCheckingStream stream (tree, size, false);

    try
    {
        juce::ValueTree::readFromStream (stream);
        return false;
    }
    catch (const FaultCheckingStream::Fault&)
    {
        return true;
    }
}

/** Whether the client would go wrong on these bytes before the plug-in sees them: a
    trailer whose size field leaves no room for the 31 bytes around the private tree, or
    a private tree that the client's reader would go wrong on. */
bool hitsFrameworkFault (const uint8_t* data, size_t size)
{
    static constexpr char marker[] = "JUCEPrivateData";
    constexpr size_t markerSize = sizeof (marker) - 1;

    if (size < markerSize + 8 || std::memcmp (data + size - markerSize, marker, markerSize) != 0)
        return false;

    uint64_t privateSize = 0;
    std::memcpy (&privateSize, data + size - markerSize - 8, 8);
    privateSize = juce::ByteOrder::swapIfBigEndian (privateSize);

    if (size < 31 || privateSize > size - 31)
        return true;

    if (privateSize == 0)
        return false;

    // Its strings are built before any check; bytes that are not UTF-8 anywhere in the
    // tree (numbers included, to be sure) may make one that reads past its buffer.
    const auto* tree = data + size - markerSize - 8 - privateSize;
    return ! Utf8Text::isStrict (reinterpret_cast<const char*> (tree), (size_t) privateSize)
           || readingFaults (tree, (size_t) privateSize);
}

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
    static const bool letKnownFaultsThrough = juce::SystemStats::getEnvironmentVariable ("MORVANE_FUZZ_KNOWN_FAULTS", "0") == "1";

    if (! letKnownFaultsThrough && hitsFrameworkFault (data, size))
        return -1;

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
