#pragma once

#include <juce_core/juce_core.h>

#include <pluginterfaces/base/ibstream.h>

#include <atomic>

namespace morvane::test
{
/** The stream a host hands to getState and setState: growable, seekable and sizeable,
    as the memory streams of real hosts are. Reference counted; create it on the heap
    and hold it with Steinberg::owned. */
class Vst3MemoryStream final : public Steinberg::IBStream,
                               public Steinberg::ISizeableStream
{
public:
    Vst3MemoryStream() = default;
    explicit Vst3MemoryStream (const juce::MemoryBlock& initialContent);
    virtual ~Vst3MemoryStream() = default;

    /** Everything written so far (or the initial content), whatever the position. */
    juce::MemoryBlock getContent() const;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queried, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override;
    Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesWritten) override;
    Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override;
    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override;

    Steinberg::tresult PLUGIN_API getStreamSize (Steinberg::int64& size) override;
    Steinberg::tresult PLUGIN_API setStreamSize (Steinberg::int64 size) override;

private:
    juce::MemoryBlock data;
    Steinberg::int64 position = 0;
    std::atomic<Steinberg::uint32> refCount { 1 };
};
} // namespace morvane::test
