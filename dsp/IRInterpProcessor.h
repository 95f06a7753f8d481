#pragma once

#include "BlockLengthRange.h"
#include "InterpolatableConvolution.h"

#include <optional>
#include <vector>

/** A set of impulse responses, each bound to a value on one axis. For a given value the two
    responses on either side of it are weighted by linear interpolation, and each block is
    replaced by the sum of the weighted convolutions (no dry part). Weights ramp over 0.05 s,
    so a change of value crossfades.

    Call order: setIRForValue() for every response; prepare() (again at every host
    preparation); then per block setParamValue() followed by process().

    Blocks: process() takes a block of any length, as a host's announced maximum is only a
    hint, and runs it in slices no longer than what the convolutions were prepared for
    (sliceLengthFor() that maximum). Weights ramp per sample frame, so slicing changes
    nothing in them.

    Audio thread: setParamValue() and process() take no lock and allocate nothing, for any
    sequence of block lengths: the work buffers are sized once by prepare(). prepare() runs
    every load of the set, so no engine arrives while processing and a faded-out
    convolution's reset hands nothing to the shared loader thread: the audio thread does
    not write to the shared queue. Were the framework to write there from process() (a
    late engine), it would only try: finding another writer, it frees the replaced engine
    on the audio thread, or resends a waiting load at the next block.

    Other threads: sets of any instances may be built and prepared on several threads at
    once (see InterpolatableConvolution for the shared queue).
*/
class IRInterpProcessor
{
public:
    /** Adds a response at the given value. The bytes of the complete audio file are read
        later and in place, so they must outlive the set (see InterpolatableConvolution). */
    void setIRForValue (const void* impulseResponseData, int impulseResponseBytes, float value, float gainDecibels);

    /** Sets the weight targets for a value, limited to the range of the added values. The
        value itself is not stored. */
    void setParamValue (float value) noexcept;

    /** Builds each response for the sample rate from its file (unless that rate's response
        is loaded already), loads it and every other waiting request on this thread, builds
        the engines and puts all weights at rest at the targets of startValue, or of value
        0.0 when none is given. A host prepares again at every activation, so an owner
        that passes the value it is about to set keeps the set from sweeping there anew.
        Not for the audio thread. A rate outside SampleRateRange is prepared as the rate
        that SampleRateRange::usable() gives for it; the convolutions are prepared for
        slices of sliceLengthFor() the maximum block length. */
    void prepare (double sampleRate, int maximumBlockSize, int numChannels, std::optional<float> startValue = std::nullopt);

    /** Replaces the block, in place, by the weighted sum of the convolutions. The block may
        have any length, 0 included. Channels beyond the prepared count come out silent,
        and so does every block before the first preparation. */
    void process (juce::AudioBuffer<float>& buffer);

    /** The slice length the convolutions are prepared for, given the host's maximum block
        length. JUCE's zero-latency convolution runs a transform pair of twice that length
        on every call, however short, and multiplies the response's partitions once per
        that length. Measured through the processor (docs/benchmarks.md), 512 is the
        cheapest per second for blocks of 512 and more but costs blocks of 64 three times
        what a preparation for 64 does; 256 costs them twice as much, and long blocks 1.15
        times as much. So a usable maximum (BlockLengthRange, never below its shortest)
        up to 512 is kept, as such a host sends such blocks, and above it, where blocks may
        have any length, 256 is used. */
    static constexpr int sliceLengthFor (int hostMaximumBlockSize) noexcept
    {
        const auto maximum = BlockLengthRange::usable (hostMaximumBlockSize);
        return maximum <= largestSliceAsAnnounced ? maximum : sliceAboveThat;
    }

    static constexpr int largestSliceAsAnnounced = 512;
    static constexpr int sliceAboveThat = 256;

    std::vector<InterpolatableConvolution> convolutions;

    /** Indices into convolutions, nearest to the last value first; each sort starts from
        the order the previous one left. */
    std::vector<size_t> sortedIndices;

    float minValue = 0.0f;
    float maxValue = 0.0f;

private:
    void processSlice (juce::AudioBuffer<float>& buffer, int start, int length, int numChannels);

    // What the convolutions and work buffers were prepared for; 0 before the first prepare().
    int sliceLength = 0;
    int preparedChannels = 0;
};
