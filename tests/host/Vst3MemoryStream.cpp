/*
 * Keeps an in-memory VST3 stream over a juce::MemoryBlock with one shared read/write position.
 * Reads copy from the position and advance it, writes grow the block as needed and advance it, and
 * seek moves the position without touching the block. The position may sit past the end: a read
 * there yields zero bytes, and a write there zero-fills the gap, because setSize is asked to clear
 * new space. Lifetime follows reference counting that starts at one, so the creator holds the
 * first reference.
 */
#include "Vst3MemoryStream.h"

#include <cstring>

namespace morvane::test
{
using namespace Steinberg;

Vst3MemoryStream::Vst3MemoryStream (const juce::MemoryBlock& initialContent)
    : data (initialContent)
{
}

juce::MemoryBlock Vst3MemoryStream::getContent() const
{
    // Returns by value, so later writes to the stream do not change a block already taken.
    return data;
}

tresult PLUGIN_API Vst3MemoryStream::queryInterface (const TUID queried, void** obj)
{
    const auto is = [queried] (const TUID other) { return std::memcmp (queried, other, sizeof (TUID)) == 0; };

    // FUnknown and IBStream both resolve to the IBStream base; with two bases, the cast decides
    // which vtable the caller receives.
    if (is (FUnknown_iid) || is (IBStream_iid))
        *obj = static_cast<IBStream*> (this);
    else if (is (ISizeableStream_iid))
        *obj = static_cast<ISizeableStream*> (this);
    else
    {
        *obj = nullptr;
        return kNoInterface;
    }

    // Each successful query adds a reference that the caller must release.
    addRef();
    return kResultOk;
}

uint32 PLUGIN_API Vst3MemoryStream::addRef()
{
    return ++refCount;
}

uint32 PLUGIN_API Vst3MemoryStream::release()
{
    // Uses the decremented value rather than reading refCount again, since the object may already
    // be deleted below.
    const auto remaining = --refCount;

    if (remaining == 0)
        delete this;

    return remaining;
}

tresult PLUGIN_API Vst3MemoryStream::read (void* buffer, int32 numBytes, int32* numBytesRead)
{
    // Clamped to zero because a seek can leave position past the end; e.g. size 10 and position 12
    // give available 0.
    const auto available = juce::jmax ((int64) 0, (int64) data.getSize() - position);
    // A negative numBytes also clamps to zero, so the call reads nothing and still reports
    // success.
    const auto n = (int32) juce::jlimit ((int64) 0, available, (int64) numBytes);

    if (n > 0)
        std::memcpy (buffer, static_cast<const char*> (data.getData()) + position, (size_t) n);

    position += n;

    if (numBytesRead != nullptr)
        *numBytesRead = n;

    return kResultTrue;
}

tresult PLUGIN_API Vst3MemoryStream::write (void* buffer, int32 numBytes, int32* numBytesWritten)
{
    if (numBytes < 0)
        return kInvalidArgument;

    // E.g. writing 4 bytes at position 12 into a 10-byte block grows it to 16, with bytes 10 and
    // 11 left zero.
    const auto end = (size_t) (position + numBytes);

    if (end > data.getSize())
        data.setSize (end, true);

    if (numBytes > 0)
        std::memcpy (static_cast<char*> (data.getData()) + position, buffer, (size_t) numBytes);

    position += numBytes;

    if (numBytesWritten != nullptr)
        *numBytesWritten = numBytes;

    return kResultTrue;
}

tresult PLUGIN_API Vst3MemoryStream::seek (int64 pos, int32 mode, int64* result)
{
    int64 target = pos;

    // Offsets are taken from the current position or from the end; any mode other than these three
    // is rejected.
    if (mode == kIBSeekCur)
        target += position;
    else if (mode == kIBSeekEnd)
        target += (int64) data.getSize();
    else if (mode != kIBSeekSet)
        return kInvalidArgument;

    // Only negative targets fail; seeking past the end is allowed and leaves the size unchanged.
    if (target < 0)
        return kResultFalse;

    position = target;

    if (result != nullptr)
        *result = position;

    return kResultTrue;
}

tresult PLUGIN_API Vst3MemoryStream::tell (int64* pos)
{
    if (pos == nullptr)
        return kInvalidArgument;

    *pos = position;
    return kResultTrue;
}

tresult PLUGIN_API Vst3MemoryStream::getStreamSize (int64& size)
{
    size = (int64) data.getSize();
    return kResultTrue;
}

tresult PLUGIN_API Vst3MemoryStream::setStreamSize (int64 size)
{
    if (size < 0)
        return kInvalidArgument;

    // Shrinking does not move position, so a later read may find nothing available.
    data.setSize ((size_t) size, true);
    return kResultTrue;
}
} // namespace morvane::test
