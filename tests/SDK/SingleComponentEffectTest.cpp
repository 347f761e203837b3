/*
 * Checks the buses, the parameters and the processing setup of an effect that is component and
 * controller in one object. A small subclass adds its buses and parameters in initialize; the
 * fixture calls initialize before each test, and terminate and then release after it. A bus is
 * addressed by media type, direction and index, and the index follows the order in which buses of
 * that type and direction were added.
 */
#include "SDK/SingleComponentEffect.h"

#include <gtest/gtest.h>

#include <string>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// An effect with a stereo input and output, a mono side input, a MIDI input and two
// parameters, added at initialize as real effects do.
class BusEffect : public SingleComponentEffect
{
public:
    // The base class goes first, and its failure is passed on before anything is added, so a
    // failed initialize leaves no buses or parameters from this class.
    tresult initialize(FUnknown* context) override
    {
        const tresult result = SingleComponentEffect::initialize(context);
        if (result != kResultOk)
            return result;
        addAudioInput(u"Audio In", SpeakerArr::kStereo);
        // The flags of 0 leave out kDefaultActive. The other buses rely on the default arguments,
        // which make them main buses that are active by default.
        addAudioInput(u"Sidechain", SpeakerArr::kMono, kAux, 0);
        addAudioOutput(u"Audio Out", SpeakerArr::kStereo);
        addEventInput(u"MIDI In", 1);
        // The container takes over the creation reference, so the effect doesn't release its
        // parameters itself.
        parameters.addParameter(new Parameter(u"A", 0));
        parameters.addParameter(new Parameter(u"B", 1));
        return kResultOk;
    }
};

struct EffectBuses : ::testing::Test
{
    void SetUp() override { ASSERT_EQ(effect->initialize(nullptr), kResultOk); }
    void TearDown() override
    {
        // Must come before release, while the object still exists. The test that calls terminate
        // itself initializes the effect again, so this call finds it initialized.
        effect->terminate();
        effect->release();
    }
    BusEffect* effect = new BusEffect;
};

} // namespace

// An arrangement is a set of bits with one speaker per bit, so the channel count is the number of
// bits set.
TEST(SpeakerArrangement, ChannelCountIsTheNumberOfSpeakers)
{
    struct Case
    {
        const char* name;
        SpeakerArrangement arrangement;
        int32 channels;
    };
    // 0x103 has bits 0, 1 and 8, which makes 3. 0x3F has six bits, and 0x63F adds bits 9 and 10 to
    // make 8. The last row needs all 64 bits of the type to be counted.
    const Case cases[] = {
        {"empty", SpeakerArr::kEmpty, 0},
        {"mono (M alone)", SpeakerArr::kMono, 1},
        {"stereo", SpeakerArr::kStereo, 2},
        {"L R S", 0x103, 3},
        {"5.1", 0x3F, 6},
        {"7.1 with side speakers", 0x63F, 8},
        {"every bit", ~SpeakerArrangement(0), 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SpeakerArr::getChannelCount(c.arrangement), c.channels);
        // The bus has to report the same count as the helper, since hosts read it from the bus
        // information.
        AudioBus bus(u"Bus", kMain, 0, c.arrangement);
        BusInfo info{};
        bus.getInfo(info);
        EXPECT_EQ(info.channelCount, c.channels);
    }
}

TEST_F(EffectBuses, BusInfoDescribesEachBus)
{
    struct Case
    {
        const char* name;
        MediaType type;
        BusDirection direction;
        int32 index;
        const char16_t* busName;
        int32 channels;
        BusType busType;
        uint32 flags;
    };
    // Indexes start again at 0 for each media type and direction. The event bus has its channel
    // count from addEventInput, not from a speaker arrangement.
    const Case cases[] = {
        {"main input", kAudio, kInput, 0, u"Audio In", 2, kMain, BusInfo::kDefaultActive},
        {"side input", kAudio, kInput, 1, u"Sidechain", 1, kAux, 0},
        {"main output", kAudio, kOutput, 0, u"Audio Out", 2, kMain, BusInfo::kDefaultActive},
        {"event input", kEvent, kInput, 0, u"MIDI In", 1, kMain, BusInfo::kDefaultActive},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BusInfo info{};
        ASSERT_EQ(effect->getBusInfo(c.type, c.direction, c.index, info), kResultTrue);
        EXPECT_EQ(info.mediaType, c.type);
        EXPECT_EQ(info.direction, c.direction);
        EXPECT_EQ(info.channelCount, c.channels);
        EXPECT_EQ(std::u16string(info.name), c.busName);
        EXPECT_EQ(info.busType, c.busType);
        EXPECT_EQ(info.flags, c.flags);
    }
    EXPECT_EQ(effect->getBusCount(kAudio, kInput), 2);
    EXPECT_EQ(effect->getBusCount(kAudio, kOutput), 1);
    EXPECT_EQ(effect->getBusCount(kEvent, kInput), 1);
    EXPECT_EQ(effect->getBusCount(kEvent, kOutput), 0);
    // An unknown media type counts as having no buses; a count has no way to report an error.
    EXPECT_EQ(effect->getBusCount(7, kInput), 0);
}

TEST_F(EffectBuses, BusCallsOutOfRangeAreInvalidArguments)
{
    struct Case
    {
        const char* name;
        MediaType type;
        BusDirection direction;
        int32 index;
    };
    const Case cases[] = {
        {"index -1", kAudio, kInput, -1},
        {"index = count", kAudio, kInput, 2},
        {"no event outputs", kEvent, kOutput, 0},
        {"unknown media type", 7, kInput, 0},
        {"unknown direction", kAudio, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BusInfo info{};
        EXPECT_EQ(effect->getBusInfo(c.type, c.direction, c.index, info), kInvalidArgument);
        EXPECT_EQ(effect->activateBus(c.type, c.direction, c.index, true), kInvalidArgument);
        // getBusArrangement takes no media type. For the row with type 7 it would see input 0,
        // which is a real audio bus, and succeed.
        if (c.type == kAudio) {
            SpeakerArrangement arrangement = 99;
            EXPECT_EQ(effect->getBusArrangement(c.direction, c.index, arrangement), kInvalidArgument);
            // A refused call must leave the caller's value as it was.
            EXPECT_EQ(arrangement, 99u);
        }
    }
}

TEST_F(EffectBuses, ActivateBusSwitchesTheBus)
{
    // Points to the bus that the effect owns, so it must not be used after terminate removes the
    // buses.
    Bus* side = effect->getBusList(kAudio, kInput)->at(1);
    EXPECT_FALSE(side->isActive());
    EXPECT_EQ(effect->activateBus(kAudio, kInput, 1, true), kResultTrue);
    EXPECT_TRUE(side->isActive());
    EXPECT_EQ(effect->activateBus(kAudio, kInput, 1, false), kResultTrue);
    EXPECT_FALSE(side->isActive());
}

TEST_F(EffectBuses, SetBusArrangementsChangesExistingBusesOnly)
{
    SpeakerArrangement inputs[] = {SpeakerArr::kMono, SpeakerArr::kStereo};
    SpeakerArrangement outputs[] = {SpeakerArr::kMono, SpeakerArr::kMono};
    // More outputs than buses: refused, nothing changes.
    EXPECT_EQ(effect->setBusArrangements(inputs, 2, outputs, 2), kResultFalse);
    SpeakerArrangement arrangement = 0;
    EXPECT_EQ(effect->getBusArrangement(kInput, 0, arrangement), kResultTrue);
    EXPECT_EQ(arrangement, SpeakerArr::kStereo);

    // The counts now match the two inputs and one output, so the arrangements are taken over by
    // position: input 0 becomes mono and input 1 stereo.
    EXPECT_EQ(effect->setBusArrangements(inputs, 2, outputs, 1), kResultTrue);
    EXPECT_EQ(effect->getBusArrangement(kInput, 0, arrangement), kResultTrue);
    EXPECT_EQ(arrangement, SpeakerArr::kMono);
    EXPECT_EQ(effect->getBusArrangement(kInput, 1, arrangement), kResultTrue);
    EXPECT_EQ(arrangement, SpeakerArr::kStereo);
    BusInfo info{};
    effect->getBusInfo(kAudio, kOutput, 0, info);
    // The channel count follows the new arrangement: the output was stereo with 2 channels and is
    // now mono.
    EXPECT_EQ(info.channelCount, 1);

    // A negative count, or a null array with a count above 0, is an invalid argument. A
    // well-formed request that doesn't fit the buses gets kResultFalse instead, as above.
    EXPECT_EQ(effect->setBusArrangements(inputs, -1, outputs, 1), kInvalidArgument);
    EXPECT_EQ(effect->setBusArrangements(nullptr, 1, outputs, 1), kInvalidArgument);
}

// If terminate kept the buses, the second initialize would leave 2 + 2 = 4 audio inputs, and the
// parameters with tags 0 and 1 would be refused as duplicates.
TEST_F(EffectBuses, TerminateRemovesBusesAndParametersAndInitializeAddsThemAgain)
{
    EXPECT_EQ(effect->getParameterCount(), 2);
    EXPECT_EQ(effect->terminate(), kResultOk);
    EXPECT_EQ(effect->getBusCount(kAudio, kInput), 0);
    EXPECT_EQ(effect->getBusCount(kAudio, kOutput), 0);
    EXPECT_EQ(effect->getBusCount(kEvent, kInput), 0);
    EXPECT_EQ(effect->getParameterCount(), 0);

    ASSERT_EQ(effect->initialize(nullptr), kResultOk);
    EXPECT_EQ(effect->getBusCount(kAudio, kInput), 2);
    EXPECT_EQ(effect->getParameterCount(), 2);
}

// The refusal of 64-bit samples is kResultFalse, not an error code, and the effect accepts a
// 32-bit setup right after it.
TEST_F(EffectBuses, SetupProcessingRefusesASampleSizeItCannotProcess)
{
    ProcessSetup wide{kRealtime, kSample64, 512, 48000.0};
    EXPECT_EQ(effect->setupProcessing(wide), kResultFalse);
    ProcessSetup setup{kOffline, kSample32, 256, 96000.0};
    EXPECT_EQ(effect->setupProcessing(setup), kResultOk);
}
