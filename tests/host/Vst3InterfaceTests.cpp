// The built bundle as a VST3 host sees it through the plain VST3 interfaces: no JUCE
// hosting in between, so these pin what every host reads, byte for byte.

#include "HostTestSupport.h"
#include "OpenedBundleTest.h"
#include "Vst3HostApplication.h"
#include "Vst3MemoryStream.h"
#include "Vst3Module.h"

#include "processor/PluginProcessor.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace morvane::test
{
namespace
{
using namespace Steinberg;

using ClassId = std::array<unsigned char, 16>;

// The last eight bytes spell the manufacturer code "Manu" and the plug-in code "Morv".
constexpr ClassId componentClassId { 0xAB, 0xCD, 0xEF, 0x01, 0x91, 0x82, 0xFA, 0xEB, 'M', 'a', 'n', 'u', 'M', 'o', 'r', 'v' };
// This ID differs from the component's only in bytes 4 to 7. SetUp checks that the component
// reports this ID for its controller.
constexpr ClassId controllerClassId { 0xAB, 0xCD, 0xEF, 0x01, 0x12, 0x34, 0xAB, 0xCD, 'M', 'a', 'n', 'u', 'M', 'o', 'r', 'v' };

constexpr Vst::ParamID bypassId = 0x62797073; // "byps"
constexpr Vst::ProgramListID programListId = 0x70727374; // "prst"
// A fresh processor state is 359 bytes and the wrapper's trailer 60, so a fresh saved blob is 419
// bytes.
constexpr size_t processorStateSize = 359;
constexpr size_t trailerSize = 60;

// Copies exactly 16 bytes, so the source must hold at least that many; it is used for TUIDs and
// for class-info IDs.
ClassId toClassId (const char* bytes)
{
    ClassId id {};
    std::memcpy (id.data(), bytes, id.size());
    return id;
}

// Reads a zero-terminated UTF-16 string, the form of the VST3 String128 and wide class-info
// fields.
juce::String toJuce (const Vst::TChar* text)
{
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
}

std::vector<unsigned char> toBytes (const juce::MemoryBlock& block)
{
    const auto* begin = static_cast<const unsigned char*> (block.getData());
    return { begin, begin + block.getSize() };
}

/** The 60 bytes the plug-in's wrapper puts after the processor's own state, spelt out
    byte by byte. */
std::vector<unsigned char> makeTrailer (bool bypassed)
{
    // The bytes add up as follows: 8 zeros, 16 for the marker with its zero, 2, 7 for "Bypass"
    // with its zero, 4, the 8-byte size field, and 15 for the marker without its zero, 60 in all.
    juce::MemoryOutputStream out;
    const auto bytes = [&out] (std::initializer_list<int> values)
    {
        for (auto v : values)
            out.writeByte ((char) v);
    };
    const auto text = [&out] (const char* s, bool withZero) { out.write (s, std::strlen (s) + (withZero ? 1 : 0)); };

    bytes ({ 0, 0, 0, 0, 0, 0, 0, 0 });
    text ("JUCEPrivateData", true);
    bytes ({ 0x01, 0x01 });
    text ("Bypass", true);
    // The third byte here is 0x02 when bypassed and 0x03 otherwise. It is the only byte that
    // depends on the argument.
    bytes ({ 0x01, 0x01, bypassed ? 0x02 : 0x03, 0x00 });
    // 0x1D is 29, the number of bytes from the first marker through the bypass bytes, written as
    // an eight-byte little-endian number.
    bytes ({ 0x1D, 0, 0, 0, 0, 0, 0, 0 });
    text ("JUCEPrivateData", false);
    return toBytes (out.getMemoryBlock());
}

// A processor made in this process with nothing set, so its state is the default the bundle should
// save too.
juce::MemoryBlock freshProcessorState()
{
    GuipluginAudioProcessor processor (getTestPresetsFolder());
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

/** A processor state with one parameter's stored value replaced. */
juce::MemoryBlock withStoredValue (const juce::MemoryBlock& state, const juce::String& parameterId, double value)
{
    // The value is stored in the parameter's own units (for example -12 for postgain), not
    // normalised.
    auto tree = juce::ValueTree::readFromData (state.getData(), state.getSize());
    tree.getChildWithProperty ("id", parameterId).setProperty ("value", value, nullptr);
    return morvane::test::treeBytes (tree);
}

juce::MemoryBlock concatenate (const juce::MemoryBlock& processorState, const std::vector<unsigned char>& trailer)
{
    auto blob = processorState;
    blob.append (trailer.data(), trailer.size());
    return blob;
}

/** The blob with its trailer's size field (the eight bytes before the marker) replaced. */
juce::MemoryBlock withTrailerSizeField (juce::MemoryBlock blob, juce::uint64 size)
{
    // The field is little-endian in the blob, so on a big-endian machine the value is swapped
    // before it is copied.
    const auto littleEndian = juce::ByteOrder::swapIfBigEndian (size);
    // The field sits just before the 15-byte marker at the end, so for a 419-byte blob it starts
    // at byte 396.
    blob.copyFrom (&littleEndian, (int) (blob.getSize() - std::strlen ("JUCEPrivateData") - sizeof (littleEndian)), sizeof (littleEndian));
    return blob;
}

std::vector<unsigned char> firstBytes (const std::vector<unsigned char>& bytes, size_t count)
{
    // count is clamped to the vector's size, so a shorter state yields all its bytes and nothing
    // past its end.
    return { bytes.begin(), bytes.begin() + (long) juce::jmin (count, bytes.size()) };
}

// Each test gets a component and a controller made from the suite's shared module, initialised
// with their own host context and connected to each other both ways. TearDown undoes this in
// reverse order.
class Vst3Interfaces : public OpenedBundleTest
{
protected:
    /** A fresh instance, created and connected the way a host does it. */
    void SetUp() override
    {
        ASSERT_NE (module, nullptr);
        auto& factory = module->getFactory();
        // owned adopts the reference count of one that the object starts with, so this IPtr holds
        // the only reference.
        host = owned (new Vst3HostApplication());

        void* object = nullptr;
        ASSERT_EQ (factory.createInstance (reinterpret_cast<FIDString> (componentClassId.data()), Vst::IComponent_iid, &object), kResultOk);
        component = owned (static_cast<Vst::IComponent*> (object));
        ASSERT_EQ (component->initialize (host), kResultOk);

        TUID controllerId {};
        ASSERT_EQ (component->getControllerClassId (controllerId), kResultOk);
        EXPECT_EQ (toClassId (controllerId), controllerClassId);

        object = nullptr;
        // The controller is created from the ID the component reports, as a host does, rather than
        // from the constant.
        ASSERT_EQ (factory.createInstance (controllerId, Vst::IEditController_iid, &object), kResultOk);
        controller = owned (static_cast<Vst::IEditController*> (object));
        ASSERT_EQ (controller->initialize (host), kResultOk);

        processor = queryVst3<Vst::IAudioProcessor> (component, Vst::IAudioProcessor_iid);
        ASSERT_NE (processor, nullptr);

        componentConnection = queryVst3<Vst::IConnectionPoint> (component, Vst::IConnectionPoint_iid);
        controllerConnection = queryVst3<Vst::IConnectionPoint> (controller, Vst::IConnectionPoint_iid);
        ASSERT_NE (componentConnection, nullptr);
        ASSERT_NE (controllerConnection, nullptr);
        // Each side is connected to the other, so component and controller can exchange messages
        // in both directions.
        componentConnection->connect (controllerConnection);
        controllerConnection->connect (componentConnection);

        // Brings the new controller's values in line with the component's default state before the
        // test body runs.
        syncController();
    }

    void TearDown() override
    {
        // Disconnects first, then terminates the controller before the component: the reverse of
        // SetUp.
        if (componentConnection != nullptr && controllerConnection != nullptr)
        {
            componentConnection->disconnect (controllerConnection);
            controllerConnection->disconnect (componentConnection);
        }

        if (controller != nullptr)
            controller->terminate();

        if (component != nullptr)
            component->terminate();

        // Clearing the pointers drops each reference, and the host context is released last.
        componentConnection = nullptr;
        controllerConnection = nullptr;
        processor = nullptr;
        controller = nullptr;
        component = nullptr;
        host = nullptr;
    }

    /** What a host does after loading the component's state: the controller follows. */
    void syncController()
    {
        auto stream = owned (new Vst3MemoryStream());
        ASSERT_EQ (component->getState (stream), kResultOk);
        // Rewinds the stream so the controller reads the state from its first byte.
        stream->seek (0, IBStream::kIBSeekSet, nullptr);
        // The controller reads the processor directly and may answer "not implemented".
        const auto result = controller->setComponentState (stream);
        EXPECT_TRUE (result == kResultOk || result == kNotImplemented) << result;
    }

    juce::MemoryBlock getState()
    {
        auto stream = owned (new Vst3MemoryStream());
        EXPECT_EQ (component->getState (stream), kResultOk);
        return stream->getContent();
    }

    // Returns the component's own result but syncs the controller either way, so valueOf shows
    // what the component kept even after a blob it refused.
    tresult setState (const juce::MemoryBlock& blob)
    {
        auto stream = owned (new Vst3MemoryStream (blob));
        const auto result = component->setState (stream);
        syncController();
        return result;
    }

    // Values are read from the controller, so they show the component's state only after
    // syncController has run.
    double valueOf (Vst::ParamID id) const { return controller->getParamNormalized (id); }

    IPtr<Vst::IHostApplication> host;
    IPtr<Vst::IComponent> component;
    IPtr<Vst::IAudioProcessor> processor;
    IPtr<Vst::IEditController> controller;
    IPtr<Vst::IConnectionPoint> componentConnection;
    IPtr<Vst::IConnectionPoint> controllerConnection;
};

//==============================================================================
TEST_F (Vst3Interfaces, FactoryInformationNamesHollowmere)
{
    PFactoryInfo info {};
    ASSERT_EQ (module->getFactory().getFactoryInfo (&info), kResultOk);

    EXPECT_STREQ (info.vendor, "Hollowmere");
    EXPECT_GT (std::strlen (info.url), 0u);
    // The vendor e-mail must be empty; the URL only needs to be present.
    EXPECT_STREQ (info.email, "");
    EXPECT_EQ (info.flags, 16);
}

TEST_F (Vst3Interfaces, FactoryHoldsTheComponentThenTheController)
{
    auto& factory = module->getFactory();
    // Exactly two classes, in the order the expected table below uses: the component at index 0
    // and the controller at index 1.
    ASSERT_EQ (factory.countClasses(), 2);

    auto factory2 = queryVst3<IPluginFactory2> (&factory, IPluginFactory2_iid);
    auto factory3 = queryVst3<IPluginFactory3> (&factory, IPluginFactory3_iid);
    ASSERT_NE (factory2, nullptr);
    ASSERT_NE (factory3, nullptr);

    const struct
    {
        ClassId id;
        const char* category;
    } expected[] = { { componentClassId, "Audio Module Class" }, { controllerClassId, "Component Controller Class" } };

    for (int32 i = 0; i < 2; ++i)
    {
        SCOPED_TRACE (expected[i].category);

        // The same index is read through the plain, the version 2 and the Unicode class-info
        // calls, and all three must agree on ID and name.
        PClassInfo plain {};
        ASSERT_EQ (factory.getClassInfo (i, &plain), kResultOk);
        EXPECT_EQ (toClassId (plain.cid), expected[i].id);
        EXPECT_EQ (plain.cardinality, 0x7FFFFFFF);
        EXPECT_STREQ (plain.category, expected[i].category);
        EXPECT_STREQ (plain.name, "Morvane");

        PClassInfo2 info {};
        ASSERT_EQ (factory2->getClassInfo2 (i, &info), kResultOk);
        EXPECT_EQ (toClassId (info.cid), expected[i].id);
        EXPECT_EQ (info.cardinality, 0x7FFFFFFF);
        EXPECT_STREQ (info.category, expected[i].category);
        EXPECT_STREQ (info.name, "Morvane");
        EXPECT_EQ (info.classFlags, 0u);
        EXPECT_STREQ (info.subCategories, "Fx");
        EXPECT_STREQ (info.vendor, "Hollowmere");
        EXPECT_STREQ (info.version, "1.01");
        EXPECT_STREQ (info.sdkVersion, "VST 3.7.2");

        PClassInfoW wide {};
        ASSERT_EQ (factory3->getClassInfoUnicode (i, &wide), kResultOk);
        EXPECT_EQ (toClassId (wide.cid), expected[i].id);
        EXPECT_EQ (toJuce (wide.name), "Morvane");
        EXPECT_EQ (toJuce (wide.vendor), "Hollowmere");
        EXPECT_EQ (toJuce (wide.version), "1.01");
        EXPECT_STREQ (wide.subCategories, "Fx");
    }
}

TEST_F (Vst3Interfaces, ListsTheSevenParametersThenBypassWithTheirHostIds)
{
    // The expected host IDs are given as plain numbers, and short titles are cut to eight
    // characters. Step counts are 0 for continuous parameters, 1 for the two switches and 3 for
    // oversampling's four values.
    const struct
    {
        Vst::ParamID id;
        const char* title;
        const char* shortTitle;
        const char* units;
        int32 stepCount;
        int32 flags;
        double defaultValue;
    } expected[] = {
        { 462635735, "HiBand", "HiBand", "HighBand", 0, 1, 0.5 },
        { 356900745, "LoBand", "LoBand", "LowBand", 0, 1, 0.5 },
        { 857347271, "PreAmp", "PreAmp", "PreDrive", 0, 1, 1.0 },
        { 757568543, "Post Gain", "Post Gai", "PostGain", 0, 1, 1.0 },
        { 781276100, "Drive Switch", "Drive Sw", "DriveType", 0, 1, 0.0 },
        { 642065930, "Main Power", "Main Pow", "poweR Power", 1, 1, 0.0 },
        { 3556, "OverSampling", "OverSamp", "Oversampling Factor", 3, 1, 0.0 },
        { bypassId, "Bypass", "Bypass", "", 1, 65537, 0.0 },
    };

    ASSERT_EQ (controller->getParameterCount(), 8);

    for (int32 i = 0; i < 8; ++i)
    {
        SCOPED_TRACE (expected[i].title);
        Vst::ParameterInfo info {};
        ASSERT_EQ (controller->getParameterInfo (i, info), kResultOk);

        EXPECT_EQ (info.id, expected[i].id);
        EXPECT_EQ (toJuce (info.title), expected[i].title);
        EXPECT_EQ (toJuce (info.shortTitle), expected[i].shortTitle);
        EXPECT_EQ (toJuce (info.units), expected[i].units);
        EXPECT_EQ (info.stepCount, expected[i].stepCount);
        EXPECT_EQ (info.flags, expected[i].flags);
        EXPECT_EQ (info.unitId, Vst::kRootUnitId);
        // The band knobs' defaults land a hair off 0.5 through single-precision snapping.
        EXPECT_NEAR (info.defaultNormalizedValue, expected[i].defaultValue, 1.0e-7);
        // The controller's current value after SetUp's sync must equal the default, so a new
        // instance starts at its defaults.
        EXPECT_NEAR (valueOf (info.id), expected[i].defaultValue, 1.0e-7);
    }
}

TEST_F (Vst3Interfaces, EveryShownValueReadsBackAsTheSameValue)
{
    // A host shows a value as text and lets the user type it back: the two must agree,
    // and discrete parameters must land on their steps.
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        ASSERT_EQ (controller->getParameterInfo (i, info), kResultOk);
        SCOPED_TRACE (toJuce (info.title));

        // The values include steps and points between them (0.1, 0.7), so continuous parameters
        // round-trip through their printed precision and discrete ones have to snap.
        for (const auto value : { 0.0, 0.1, 0.25, 0.5, 0.7, 1.0 })
        {
            Vst::String128 shown {};
            ASSERT_EQ (controller->getParamStringByValue (info.id, value, shown), kResultOk);

            Vst::ParamValue readBack = -1.0;
            ASSERT_EQ (controller->getParamValueByString (info.id, shown, readBack), kResultOk);
            ASSERT_GE (readBack, 0.0);
            ASSERT_LE (readBack, 1.0);

            Vst::String128 shownAgain {};
            controller->getParamStringByValue (info.id, readBack, shownAgain);
            // Comparing text rather than numbers allows a continuous value to shift within its
            // printed precision as long as it reads back the same.
            EXPECT_EQ (toJuce (shownAgain), toJuce (shown)) << "from " << value;

            if (info.stepCount > 0)
            {
                // For oversampling's 3 steps, readBack must be 0, 1/3, 2/3 or 1 within 1e-6.
                EXPECT_NEAR (readBack * info.stepCount, std::round (readBack * info.stepCount), 1.0e-6) << toJuce (shown);
            }
        }
    }
}

TEST_F (Vst3Interfaces, OneRootUnitAndOneProgramListWithANamedProgram)
{
    auto units = queryVst3<Vst::IUnitInfo> (controller, Vst::IUnitInfo_iid);
    ASSERT_NE (units, nullptr);

    ASSERT_EQ (units->getUnitCount(), 1);
    Vst::UnitInfo unit {};
    ASSERT_EQ (units->getUnitInfo (0, unit), kResultOk);
    EXPECT_EQ (unit.id, Vst::kRootUnitId);
    EXPECT_EQ (unit.parentUnitId, Vst::kNoParentUnitId);
    EXPECT_EQ (toJuce (unit.name), "Root Unit");
    // The framework points the root unit at the program list whenever it has programs,
    // so hosts show the list's names: none of them may be empty.
    EXPECT_EQ (unit.programListId, programListId);

    ASSERT_EQ (units->getProgramListCount(), 1);
    Vst::ProgramListInfo list {};
    ASSERT_EQ (units->getProgramListInfo (0, list), kResultOk);
    EXPECT_EQ (list.id, programListId);
    EXPECT_EQ (toJuce (list.name), "Factory Presets");
    ASSERT_EQ (list.programCount, 1);

    Vst::String128 name {};
    ASSERT_EQ (units->getProgramName (programListId, 0, name), kResultOk);
    EXPECT_EQ (toJuce (name), "Default");

    // A single program: no program-change parameter among the eight.
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        controller->getParameterInfo (i, info);
        // kIsProgramChange must be clear on every parameter, bypass included.
        EXPECT_EQ (info.flags & Vst::ParameterInfo::kIsProgramChange, 0);
    }
}

TEST_F (Vst3Interfaces, OneStereoMainBusEachWayAndNoEventBuses)
{
    // No event buses in either direction, matching the bundle's refusal of MIDI in and out.
    EXPECT_EQ (component->getBusCount (Vst::kEvent, Vst::kInput), 0);
    EXPECT_EQ (component->getBusCount (Vst::kEvent, Vst::kOutput), 0);
    ASSERT_EQ (component->getBusCount (Vst::kAudio, Vst::kInput), 1);
    ASSERT_EQ (component->getBusCount (Vst::kAudio, Vst::kOutput), 1);

    for (const auto direction : { Vst::kInput, Vst::kOutput })
    {
        Vst::BusInfo info {};
        ASSERT_EQ (component->getBusInfo (Vst::kAudio, direction, 0, info), kResultOk);
        // The names depend on direction. Both buses must be main buses, active by default and two
        // channels wide, and they report stereo before any setBusArrangements call.
        EXPECT_EQ (toJuce (info.name), direction == Vst::kInput ? "Input" : "Output");
        EXPECT_EQ (info.busType, Vst::kMain);
        EXPECT_NE (info.flags & Vst::BusInfo::kDefaultActive, 0u);
        EXPECT_EQ (info.channelCount, 2);

        Vst::SpeakerArrangement arrangement = 0;
        ASSERT_EQ (processor->getBusArrangement (direction, 0, arrangement), kResultOk);
        EXPECT_EQ (arrangement, Vst::SpeakerArr::kStereo);
    }
}

TEST_F (Vst3Interfaces, AcceptsMonoOrStereoOnBothBusesOnly)
{
    const struct
    {
        Vst::SpeakerArrangement in, out;
        bool accepted;
    } cases[] = {
        { Vst::SpeakerArr::kMono, Vst::SpeakerArr::kMono, true },
        { Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kStereo, true },
        { Vst::SpeakerArr::kMono, Vst::SpeakerArr::kStereo, false },
        { Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kMono, false },
        { Vst::SpeakerArr::k51, Vst::SpeakerArr::k51, false },
    };

    for (const auto& c : cases)
    {
        // The hex value of each speaker-arrangement bit mask names the case in failure output.
        SCOPED_TRACE (juce::String::toHexString ((juce::int64) c.in) + " -> " + juce::String::toHexString ((juce::int64) c.out));
        auto in = c.in;
        auto out = c.out;
        // Only matching mono or stereo pairs are accepted; 5.1 is refused even when input and
        // output match.
        EXPECT_EQ (processor->setBusArrangements (&in, 1, &out, 1), c.accepted ? kResultTrue : kResultFalse);

        // An accepted arrangement must then be reported back exactly for both directions.
        if (c.accepted)
        {
            Vst::SpeakerArrangement inNow = 0, outNow = 0;
            processor->getBusArrangement (Vst::kInput, 0, inNow);
            processor->getBusArrangement (Vst::kOutput, 0, outNow);
            EXPECT_EQ (inNow, c.in);
            EXPECT_EQ (outNow, c.out);
        }
    }
}

TEST_F (Vst3Interfaces, NoLatencyNoTailAndSingleSamplePrecisionOnly)
{
    EXPECT_EQ (processor->canProcessSampleSize (Vst::kSample32), kResultTrue);
    EXPECT_EQ (processor->canProcessSampleSize (Vst::kSample64), kResultFalse);

    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample64, 512, 48000.0 };
    // A 64-bit setup is refused outright, consistent with canProcessSampleSize, before the 32-bit
    // setup is accepted.
    EXPECT_EQ (processor->setupProcessing (setup), kResultFalse);

    setup.symbolicSampleSize = Vst::kSample32;
    ASSERT_EQ (processor->setupProcessing (setup), kResultOk);
    ASSERT_EQ (component->setActive (true), kResultOk);
    EXPECT_EQ (processor->getLatencySamples(), 0u);
    EXPECT_EQ (processor->getTailSamples(), Vst::kNoTail);
    // The component is deactivated again so TearDown terminates an inactive component.
    component->setActive (false);
}

//==============================================================================
TEST_F (Vst3Interfaces, FreshStateIsTheProcessorsBytesThenTheTrailer)
{
    // The first 359 bytes must equal what an in-process processor saves, and the remaining bytes
    // the trailer with bypass off.
    const auto blob = toBytes (getState());
    ASSERT_EQ (blob.size(), processorStateSize + trailerSize);

    const auto expectedProcessorPart = toBytes (freshProcessorState());
    ASSERT_EQ (expectedProcessorPart.size(), processorStateSize);
    EXPECT_EQ (std::vector<unsigned char> (blob.begin(), blob.begin() + (long) processorStateSize), expectedProcessorPart);

    EXPECT_EQ (std::vector<unsigned char> (blob.begin() + (long) processorStateSize, blob.end()), makeTrailer (false));
}

TEST_F (Vst3Interfaces, BlobWithBypassOnRestoresBypassAndTheProcessorPartAlone)
{
    // os 2.0 and postgain -12 are stored in their own units and read back below as 2/3 and 0.75
    // normalised; both edits keep the state at 359 bytes.
    auto processorState = withStoredValue (freshProcessorState(), "os", 2.0);
    processorState = withStoredValue (processorState, "postgain", -12.0);
    ASSERT_EQ (processorState.getSize(), processorStateSize);

    const auto blob = concatenate (processorState, makeTrailer (true));
    ASSERT_EQ (setState (blob), kResultTrue);

    EXPECT_DOUBLE_EQ (valueOf (bypassId), 1.0);
    EXPECT_NEAR (valueOf (3556), 2.0 / 3.0, 1.0e-6);
    EXPECT_NEAR (valueOf (757568543), 0.75, 1.0e-6);

    // Saved again, the blob comes back byte for byte: the processor was given exactly
    // its own part, and the trailer now records the bypass.
    EXPECT_EQ (toBytes (getState()), toBytes (blob));
}

TEST_F (Vst3Interfaces, BlobWithoutTrailerGoesWholeToTheProcessorAndKeepsBypass)
{
    // Bypass is switched on first through a full blob, so the next restore shows whether a blob
    // without a trailer leaves it alone.
    ASSERT_EQ (setState (concatenate (freshProcessorState(), makeTrailer (true))), kResultTrue);
    ASSERT_DOUBLE_EQ (valueOf (bypassId), 1.0);

    // -15 is the bottom of highband's range, so it reads back as 0.
    const auto processorState = withStoredValue (freshProcessorState(), "highband", -15.0);
    ASSERT_EQ (setState (processorState), kResultTrue);

    EXPECT_DOUBLE_EQ (valueOf (bypassId), 1.0);
    EXPECT_NEAR (valueOf (462635735), 0.0, 1.0e-7);
    // The saved blob gets a trailer again, and that trailer still records bypass on.
    EXPECT_EQ (toBytes (getState()), toBytes (concatenate (processorState, makeTrailer (true))));
}

TEST_F (Vst3Interfaces, BlobsWithoutAProcessorTreeLeaveTheProcessorAlone)
{
    // Neither an empty blob nor a single zero byte holds a processor tree, so each restore must
    // leave the saved blob exactly as before.
    const auto before = getState();
    const juce::MemoryBlock empty;
    const juce::MemoryBlock zeroByte (1, true);
    // A processor part of zero bytes followed by the 60-byte trailer.
    const auto trailerOnly = concatenate ({}, makeTrailer (true));

    setState (empty);
    EXPECT_EQ (toBytes (getState()), toBytes (before));

    setState (zeroByte);
    EXPECT_EQ (toBytes (getState()), toBytes (before));

    // A trailer alone still carries the bypass.
    setState (trailerOnly);
    EXPECT_DOUBLE_EQ (valueOf (bypassId), 1.0);
    const auto after = toBytes (getState());
    // Only the processor part is compared, because the trailer now records bypass on and the whole
    // blob differs from before.
    EXPECT_EQ (std::vector<unsigned char> (after.begin(), after.begin() + (long) processorStateSize),
               std::vector<unsigned char> (static_cast<const unsigned char*> (before.getData()),
                                           static_cast<const unsigned char*> (before.getData()) + processorStateSize));
}

TEST_F (Vst3Interfaces, TrailerSizeFieldsThatDoNotFitLeaveTheTrailerAside)
{
    // A stored value that a fresh state lacks shows whether the processor part arrived.
    const auto fresh = toBytes (freshProcessorState());
    const auto processorState = withStoredValue (freshProcessorState(), "os", 2.0);
    // 359 processor bytes plus the 60-byte trailer make 419, so limit below is 388.
    const auto blob = concatenate (processorState, makeTrailer (false));
    // The largest size field that leaves room for the 31 bytes around the private tree.
    const auto limit = (juce::uint64) blob.getSize() - 31;

    // Each case rewrites only the eight-byte size field of an otherwise valid blob. 29 describes
    // the trailer exactly, and 388 is the largest value that still fits. Any larger value cannot
    // fit, so the processor receives the whole blob and still restores the changed os value.
    const struct
    {
        const char* name;
        juce::uint64 sizeField;
        bool processorPartRestored;
        bool bypassed;
    } cases[] = {
        { "the private tree's own size", 29, true, false },
        // The private tree would begin at byte 8 and leave the processor nothing; a tree
        // read from the processor's bytes holds no bypass flag.
        { "at the limit", limit, false, false },
        // Not a trailer: the whole blob goes to the processor, the bypass stays as it was.
        { "one past the limit", limit + 1, true, true },
        { "100000", 100000, true, true },
        { "2^31 - 1", 0x7fffffff, true, true },
        { "2^64 - 1", ~(juce::uint64) 0, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts from bypass on, so a bypass of 0 afterwards shows that a private tree
        // was taken from the blob.
        ASSERT_EQ (setState (concatenate (freshProcessorState(), makeTrailer (true))), kResultTrue);
        ASSERT_DOUBLE_EQ (valueOf (bypassId), 1.0);

        EXPECT_EQ (setState (withTrailerSizeField (blob, c.sizeField)), kResultTrue);

        EXPECT_DOUBLE_EQ (valueOf (bypassId), c.bypassed ? 1.0 : 0.0);
        EXPECT_NEAR (valueOf (3556), c.processorPartRestored ? 2.0 / 3.0 : 0.0, 1.0e-6);
        // When the processor part is left out, the saved processor bytes must still be a fresh
        // state's, since each case begins from a fresh one.
        EXPECT_EQ (firstBytes (toBytes (getState()), processorStateSize), c.processorPartRestored ? toBytes (processorState) : fresh);
    }

    // Shorter than the trailer's fixed bytes yet ending in the marker: the framework made a
    // negative processor size of it. Whole, it has no processor tree (its first byte is 0).
    juce::MemoryBlock tooShort (8, true);
    // 23 bytes in all: eight zeros followed by the 15-byte marker.
    tooShort.append ("JUCEPrivateData", 15);
    const auto before = toBytes (getState());
    EXPECT_EQ (setState (tooShort), kResultTrue);
    EXPECT_EQ (toBytes (getState()), before);
}

TEST_F (Vst3Interfaces, FuzzFindingsRestoreTheirProcessorPart)
{
    // Damaged blobs that once crashed or misled the client: each holds an intact
    // processor state in its first bytes, then a damaged trailer.
    const auto files = juce::File (MORVANE_FUZZ_KNOWN_FAULTS).findChildFiles (juce::File::findFiles, false, "vst3-*");
    ASSERT_FALSE (files.isEmpty());
    const auto changed = concatenate (withStoredValue (freshProcessorState(), "os", 2.0), makeTrailer (false));

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName());
        juce::MemoryBlock blob;
        ASSERT_TRUE (file.loadFileAsData (blob));
        // Each file must be longer than the 359-byte processor part, so bytes remain after it.
        ASSERT_GT (blob.getSize(), processorStateSize);

        // What the processor part restores to alone.
        ASSERT_EQ (setState (juce::MemoryBlock (blob.getData(), processorStateSize)), kResultTrue);
        const auto expected = firstBytes (toBytes (getState()), processorStateSize);

        // Restoring the changed state in between means a restore that skipped the file's processor
        // part would leave os at 2 and fail the comparison.
        ASSERT_EQ (setState (changed), kResultTrue);
        EXPECT_EQ (setState (blob), kResultTrue);

        const auto saved = getState();
        EXPECT_EQ (firstBytes (toBytes (saved), processorStateSize), expected);
        // Whatever the file's blob left behind, saving and restoring it again must be stable byte
        // for byte.
        setState (saved);
        EXPECT_EQ (toBytes (getState()), toBytes (saved));
    }
}

TEST_F (Vst3Interfaces, BypassedProcessingCopiesInputToSeparateOutput)
{
    // Bypass is switched on through a full blob with a trailer before processing starts.
    ASSERT_EQ (setState (concatenate (freshProcessorState(), makeTrailer (true))), kResultTrue);

    constexpr int32 blockSize = 256;
    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, 48000.0 };
    ASSERT_EQ (processor->setupProcessing (setup), kResultOk);
    // Hosts switch on the buses they connect; an inactive output bus is left untouched.
    ASSERT_EQ (component->activateBus (Vst::kAudio, Vst::kInput, 0, true), kResultOk);
    ASSERT_EQ (component->activateBus (Vst::kAudio, Vst::kOutput, 0, true), kResultOk);
    ASSERT_EQ (component->setActive (true), kResultOk);
    ASSERT_EQ (processor->setProcessing (true), kResultOk);

    // Four blocks of 256 stereo samples, each processed on its own with the output cleared first,
    // so any output sample left untouched shows up as a zero that differs from the input.
    const auto input = makeTestSignal (2, blockSize * 4, 48000.0);
    juce::AudioBuffer<float> output (2, blockSize);

    for (int start = 0; start < input.getNumSamples(); start += blockSize)
    {
        // AudioBusBuffers takes float**, so the input pointers lose their const. Input and output
        // are separate buffers, so bypass has to copy samples rather than leave them in place.
        float* in[2] = { const_cast<float*> (input.getReadPointer (0, start)), const_cast<float*> (input.getReadPointer (1, start)) };
        output.clear();
        float* out[2] = { output.getWritePointer (0), output.getWritePointer (1) };

        Vst::AudioBusBuffers inBus {};
        inBus.numChannels = 2;
        inBus.channelBuffers32 = in;
        Vst::AudioBusBuffers outBus {};
        outBus.numChannels = 2;
        outBus.channelBuffers32 = out;

        // A zero-initialised ProcessData carries no parameter changes, events or context; only
        // mode, sample size, length and buses are filled in.
        Vst::ProcessData data {};
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = blockSize;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;

        ASSERT_EQ (processor->process (data), kResultOk);

        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (std::memcmp (output.getReadPointer (ch), input.getReadPointer (ch, start), sizeof (float) * blockSize), 0)
                << "channel " << ch << ", block at " << start;
    }

    // Processing stops before deactivation, the reverse of the order used to start it.
    processor->setProcessing (false);
    component->setActive (false);
}
} // namespace
} // namespace morvane::test
