// Restoring host state blobs through the built bundle's VST3 component, as a host's
// setState does: a fresh blob next to damaged ones (the fuzz findings in
// fuzz/known-faults/ and megabyte-sized blobs made to be slow), so that a damaged project
// is seen to cost no more than a moment of the host's user-interface thread.

#include "tests/host/Vst3MemoryStream.h"
#include "tests/host/Vst3Module.h"

#include "RestoreBenchSupport.h"

#include <benchmark/benchmark.h>

#include <pluginterfaces/vst/ivstcomponent.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace Steinberg;
using morvane::test::Vst3MemoryStream;

constexpr char marker[] = "JUCEPrivateData";
constexpr size_t markerSize = sizeof (marker) - 1;

IPtr<Vst::IComponent> component;

juce::MemoryBlock getState()
{
    auto stream = owned (new Vst3MemoryStream());
    component->getState (stream);
    return stream->getContent();
}

void appendTrailer (juce::MemoryBlock& blob, const juce::MemoryBlock& privateTree, juce::uint64 sizeField)
{
    const juce::uint64 zero = 0;
    const auto size = juce::ByteOrder::swapIfBigEndian (sizeField);
    blob.append (&zero, sizeof (zero));
    blob.append (privateTree.getData(), privateTree.getSize());
    blob.append (&size, sizeof (size));
    blob.append (marker, markerSize);
}

/** A private tree of about a megabyte whose "Bypass" is an array claiming 2^31 - 1 bools,
    followed by as many as fit: the most values a blob of that size can make the
    client's reader build. */
juce::MemoryBlock arrayOfBoolsTree (size_t numBytes)
{
    juce::MemoryOutputStream out;
    out.write (marker, markerSize + 1);
    out.writeCompressedInt (1);
    out.write ("Bypass", 7);
    out.writeCompressedInt (0x7fffffff);
    out.writeByte (7); // array
    out.writeCompressedInt (0x7fffffff);

    while (out.getDataSize() < numBytes)
    {
        out.writeCompressedInt (1);
        out.writeByte (2); // true
    }

    return out.getMemoryBlock();
}

void restore (benchmark::State& state, const juce::MemoryBlock& blob)
{
    for (auto _ : state)
    {
        auto stream = owned (new Vst3MemoryStream (blob));
        benchmark::DoNotOptimize (component->setState (stream));
    }

    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) blob.getSize());
}

void registerBlob (const juce::String& name, const juce::MemoryBlock& blob)
{
    benchmark::RegisterBenchmark (("Vst3Restore/" + name).toRawUTF8(), [blob] (benchmark::State& s) { restore (s, blob); })
        ->Unit (benchmark::kMicrosecond);
}

/** The worst state bytes of a kind, state.range (0) MiB in all, whole or as the private
    tree behind the fresh blob's processor part, restored each time over the fresh blob
    (put back untimed). The blob is made here, not at registration, so that only one is
    held at a time; peak_MiB is the memory the first restore adds at its peak, beside
    the blob. */
void restoreWorst (benchmark::State& state, const juce::MemoryBlock& fresh, RestoreBenchSupport::WorstState kind, bool asPrivateTree)
{
    const auto numBytes = (size_t) state.range (0) << 20;
    juce::MemoryBlock blob;

    if (asPrivateTree)
    {
        blob.append (fresh.getData(), fresh.getSize() - 60);
        const auto tree = RestoreBenchSupport::makeWorstState (kind, numBytes - blob.getSize() - 31);
        appendTrailer (blob, tree, tree.getSize());
    }
    else
    {
        blob = RestoreBenchSupport::makeWorstState (kind, numBytes);
    }

    // setState rewinds the stream itself.
    auto worstStream = owned (new Vst3MemoryStream (blob));
    auto freshStream = owned (new Vst3MemoryStream (fresh));
    blob.reset();

    state.counters["peak_MiB"] = RestoreBenchSupport::peakResidentMiBDuring ([&] { component->setState (worstStream); });

    for (auto _ : state)
    {
        state.PauseTiming();
        component->setState (freshStream);
        state.ResumeTiming();

        benchmark::DoNotOptimize (component->setState (worstStream));
    }

    // Nothing of it stays for the next benchmark.
    component->setState (freshStream);

    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) numBytes);
}

void registerWorst (const juce::MemoryBlock& fresh, const RestoreBenchSupport::NamedWorstState& worst, bool asPrivateTree)
{
    const auto name = std::string ("Vst3Restore/worst-") + (asPrivateTree ? "private-tree-" : "") + worst.name;
    benchmark::RegisterBenchmark (name.c_str(), [fresh, kind = worst.kind, asPrivateTree] (benchmark::State& s)
                                  { restoreWorst (s, fresh, kind, asPrivateTree); })
        ->Arg (50)->Arg (100)->Unit (benchmark::kMillisecond);
}
} // namespace

int main (int argc, char** argv)
{
    // Every instance writes a default preset under HOME; the benchmark keeps its own. The
    // framework's message thread needs no display here.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("morvane-bench-home", {}, false);
    home.createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::setenv ("DISPLAY", ":-1", 0);

    benchmark::Initialize (&argc, argv);

    juce::String error;
    auto module = morvane::test::Vst3Module::open (juce::File (MORVANE_VST3_BUNDLE), error);

    if (module == nullptr)
    {
        std::fprintf (stderr, "%s\n", error.toRawUTF8());
        return 1;
    }

    static constexpr unsigned char componentClassId[] { 0xAB, 0xCD, 0xEF, 0x01, 0x91, 0x82, 0xFA, 0xEB, 'M', 'a', 'n', 'u', 'M', 'o', 'r', 'v' };
    void* object = nullptr;

    if (module->getFactory().createInstance (reinterpret_cast<FIDString> (componentClassId), Vst::IComponent_iid, &object) != kResultOk)
        return 1;

    component = owned (static_cast<Vst::IComponent*> (object));
    component->initialize (nullptr);

    const auto fresh = getState();
    registerBlob ("fresh", fresh);

    for (const auto& file : juce::File (MORVANE_FUZZ_KNOWN_FAULTS).findChildFiles (juce::File::findFiles, false, "vst3-*"))
    {
        juce::MemoryBlock blob;
        file.loadFileAsData (blob);
        registerBlob (file.getFileName(), blob);
    }

    constexpr size_t megabyte = 1 << 20;
    juce::MemoryBlock processorPart (fresh.getData(), fresh.getSize() - 60);

    // At two sizes, to show the time grows in proportion.
    for (const auto kibibytes : { 256, 1024 })
    {
        auto bigTree = processorPart;
        const auto tree = arrayOfBoolsTree ((size_t) kibibytes << 10);
        appendTrailer (bigTree, tree, tree.getSize());
        registerBlob (juce::String (kibibytes) + "KiB-private-tree-of-bools", bigTree);
    }

    // A megabyte of noise that ends in the marker and a size field that does not fit: it
    // all goes to the processor's reader.
    juce::MemoryBlock noise (megabyte);
    juce::Random (7).fillBitsRandomly (noise.getData(), noise.getSize());
    auto noiseBlob = processorPart;
    noiseBlob.append (noise.getData(), noise.getSize());
    appendTrailer (noiseBlob, {}, 0x7fffffff);
    registerBlob ("1MiB-noise-size-field-past-blob", noiseBlob);

    // At 100 MiB the client no longer takes the stream's size on trust and reads it in
    // 4 KiB pieces. The private tree goes through the client's own reader.
    for (const auto& worst : RestoreBenchSupport::worstStates)
        registerWorst (fresh, worst, false);

    registerWorst (fresh, RestoreBenchSupport::worstStates.front(), true);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    component->terminate();
    component = nullptr;
    module.reset();
    home.deleteRecursively();
    return 0;
}
