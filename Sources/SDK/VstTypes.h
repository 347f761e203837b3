/*
 * Gives plug-in code its own names for the types that cross the VST3 binary interface. Constants
 * are defined from travesty's macros, while the records are written out again with their own field
 * names. A host and a plug-in read and write these records as raw memory, so field order, width
 * and padding are part of the contract. The static_asserts at the end compare offsets, sizes and
 * alignment with travesty's structs and stop the build when a record drifts. They don't compare
 * signedness or meaning, which stay the maintainer's task.
 */
#pragma once
// Basic types, result codes and records of the VST3 interfaces, named as plug-in code
// reads them. The binary form is the one of Debian's travesty headers (dpf-source): every
// record below is checked field by field against travesty's struct when this header is
// compiled, and the result codes and enumerations are travesty's values. On Linux the
// interfaces are not COM-compatible: kResultOk is 0, kNoInterface is -1, and an interface
// id's 16 bytes come in the order of its text form.
//
// Plain declarations only: nothing here allocates or locks.

#include <travesty/audio_processor.h>
#include <travesty/base.h>
#include <travesty/component.h>
#include <travesty/edit_controller.h>
#include <travesty/factory.h>
#include <travesty/unit.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Steinberg {

using int8 = int8_t;
using uint8 = uint8_t;
using int16 = int16_t;
using uint16 = uint16_t;
using int32 = int32_t;
using uint32 = uint32_t;
using int64 = int64_t;
using uint64 = uint64_t;

using char8 = char;
using char16 = char16_t; // travesty spells UTF-16 units int16_t; same size and alignment
using TChar = char16;
using TBool = v3_bool;
using tresult = v3_result;
using TUID = v3_tuid; // 16 bytes in text order (see above)

inline constexpr tresult kNoInterface = V3_NO_INTERFACE;
inline constexpr tresult kResultOk = V3_OK;
// The same value as kResultOk, so a caller may test for either name. As success is 0 and
// kResultFalse is not, a result has to be compared with a code and not used as a truth value.
inline constexpr tresult kResultTrue = V3_TRUE;
inline constexpr tresult kResultFalse = V3_FALSE;
inline constexpr tresult kInvalidArgument = V3_INVALID_ARG;
inline constexpr tresult kNotImplemented = V3_NOT_IMPLEMENTED;
inline constexpr tresult kInternalError = V3_INTERNAL_ERR;
inline constexpr tresult kNotInitialized = V3_NOT_INITIALIZED;
inline constexpr tresult kOutOfMemory = V3_NOMEM;

// Both arguments must point to 16 readable bytes; null isn't handled.
inline bool iidEqual(const TUID a, const TUID b)
{
    // An array parameter is really a pointer, so sizeof(a) would give the pointer's size and
    // compare only part of the id. sizeof(TUID) gives all 16 bytes.
    return std::memcmp(a, b, sizeof(TUID)) == 0;
}

// Factory records (IPluginFactory, 2 and 3). Text fields are zero-terminated.
struct PFactoryInfo
{
    // Bits to be joined with |; bit 2 is not used here, so the values run 1, 2, 8, 16.
    // kComponentNonDiscardable | kUnicode is 8 + 16 = 24. The int32 base matches the flags field.
    enum FactoryFlags : int32 {
        kNoFlags = 0,
        kClassesDiscardable = 1 << 0,
        kLicenseCheck = 1 << 1,
        kComponentNonDiscardable = 1 << 3,
        kUnicode = 1 << 4,
    };
    // The sizes include the terminating zero, so vendor holds at most 63 characters, url 255 and
    // email 127.
    char8 vendor[64];
    char8 url[256];
    char8 email[128];
    int32 flags;
};

struct PClassInfo
{
    // The largest int32, used as "no limit" for the cardinality field.
    enum ClassCardinality : int32 { kManyInstances = 0x7FFFFFFF };
    TUID cid;
    int32 cardinality;
    char8 category[32];
    char8 name[64];
};

// Begins with the same four fields as PClassInfo, at the same offsets: cid 0, cardinality 16,
// category 20, name 52. PClassInfo ends at 116, which is where classFlags starts.
struct PClassInfo2
{
    TUID cid;
    int32 cardinality;
    char8 category[32];
    char8 name[64];
    uint32 classFlags;
    char8 subCategories[128];
    char8 vendor[64];
    char8 version[64];
    char8 sdkVersion[64];
};

// category and subCategories stay 8-bit; the other texts are UTF-16 and take two bytes per unit.
// name therefore fills 128 bytes from offset 52 and classFlags sits at 180, not at 116 as in
// PClassInfo2, so the two forms have to be converted field by field.
struct PClassInfoW
{
    TUID cid;
    int32 cardinality;
    char8 category[32];
    char16 name[64];
    uint32 classFlags;
    char8 subCategories[128];
    char16 vendor[64];
    char16 version[64];
    char16 sdkVersion[64];
};

} // namespace Steinberg

namespace Steinberg::Vst {

using ParamID = uint32;
using ParamValue = double;
using SampleRate = double;
using Sample32 = float;
using Sample64 = double;
using TSamples = int64;
using SpeakerArrangement = uint64;
using Speaker = uint64;
using UnitID = int32;
using ProgramListID = int32;
using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using IoMode = int32;
using KnobMode = int32;
using String128 = TChar[128];

// Category of an audio effect class in the factory's class information.
inline constexpr const char* kVstAudioEffectClass = "Audio Module Class";
inline constexpr const char* kVstVersionString = "VST 3.6.5";

inline constexpr UnitID kRootUnitId = 0;
// Must differ from 0, because 0 is the id of the root unit and would name it as the parent.
inline constexpr UnitID kNoParentUnitId = -1;
inline constexpr ProgramListID kNoProgramListId = -1;
// SingleComponentEffect::getTailSamples returns this; an effect that sounds on after its input
// ends overrides that method.
inline constexpr uint32 kNoTail = 0;

// What IComponentHandler::restartComponent asks the host to read again.
enum RestartFlags : int32 {
    // These are bits, so several requests fit in one call: kParamValuesChanged | kLatencyChanged
    // asks for both.
    kReloadComponent = V3_RESTART_RELOAD_COMPONENT,
    kIoChanged = V3_RESTART_IO_CHANGED,
    kParamValuesChanged = V3_RESTART_PARAM_VALUES_CHANGED,
    kLatencyChanged = V3_RESTART_LATENCY_CHANGED,
};

// The interfaces pass these as plain int32 aliases, so a value outside the enumeration can arrive.
// Code that receives one has to test for each value it knows, as SingleComponentEffect::getBusList
// does.
enum MediaTypes : MediaType { kAudio = V3_AUDIO, kEvent = V3_EVENT };
enum BusDirections : BusDirection { kInput = V3_INPUT, kOutput = V3_OUTPUT };
enum BusTypes : BusType { kMain = V3_MAIN, kAux = V3_AUX };
enum IoModes : IoMode { kSimple = V3_SIMPLE, kAdvanced = V3_ADVANCED, kOfflineProcessing = V3_OFFLINE_PROCESSING };
// The value in ProcessSetup and ProcessData that decides which member of the AudioBusBuffers union
// is in use.
enum SymbolicSampleSizes : int32 { kSample32 = V3_SAMPLE_32, kSample64 = V3_SAMPLE_64 };
enum ProcessModes : int32 { kRealtime = V3_REALTIME, kPrefetch = V3_PREFETCH, kOffline = V3_OFFLINE };

// Speakers: one bit each in a 64-bit arrangement, bit 0 first.
inline constexpr Speaker kSpeakerL = V3_SPEAKER_L;
inline constexpr Speaker kSpeakerR = V3_SPEAKER_R;
inline constexpr Speaker kSpeakerC = V3_SPEAKER_C;
inline constexpr Speaker kSpeakerLfe = V3_SPEAKER_LFE;
inline constexpr Speaker kSpeakerLs = V3_SPEAKER_LS;
inline constexpr Speaker kSpeakerRs = V3_SPEAKER_RS;
inline constexpr Speaker kSpeakerLc = V3_SPEAKER_LC;
inline constexpr Speaker kSpeakerRc = V3_SPEAKER_RC;
inline constexpr Speaker kSpeakerS = V3_SPEAKER_S;
inline constexpr Speaker kSpeakerSl = V3_SPEAKER_SL;
inline constexpr Speaker kSpeakerSr = V3_SPEAKER_SR;
// Mono has a speaker bit of its own, so a mono arrangement equals neither the left nor the centre
// speaker alone.
inline constexpr Speaker kSpeakerM = V3_SPEAKER_M;

namespace SpeakerArr {
// No bits set, hence zero channels.
inline constexpr SpeakerArrangement kEmpty = 0;
inline constexpr SpeakerArrangement kMono = kSpeakerM;
inline constexpr SpeakerArrangement kStereo = kSpeakerL | kSpeakerR;

// The number of speakers (set bits) of an arrangement: its channel count.
inline constexpr int32 getChannelCount(SpeakerArrangement arrangement)
{
    // kStereo is bit 0 | bit 1 = 3, which has two bits set and gives 2; kMono gives 1 and kEmpty
    // 0. std::popcount accepts unsigned types only, so SpeakerArrangement has to stay unsigned.
    return std::popcount(arrangement);
}
} // namespace SpeakerArr

// Each String128 takes 256 bytes, which puts title at 4, shortTitle at 260, units at 516 and
// stepCount at 772. defaultNormalizedValue then falls on 776, a multiple of 8, so no padding is
// needed.
struct ParameterInfo
{
    // Bits joined with | into flags. The enumeration is signed to match that field, unlike the
    // unsigned one in BusInfo.
    enum ParameterFlags : int32 {
        kNoFlags = 0,
        kCanAutomate = V3_PARAM_CAN_AUTOMATE,
        kIsReadOnly = V3_PARAM_READ_ONLY,
        kIsWrapAround = V3_PARAM_WRAP_AROUND,
        kIsList = V3_PARAM_IS_LIST,
        kIsHidden = V3_PARAM_IS_HIDDEN,
        kIsProgramChange = V3_PARAM_PROGRAM_CHANGE,
        kIsBypass = V3_PARAM_IS_BYPASS,
    };
    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    // The number of steps, one less than the number of values: 1 is an on/off switch, and 3 gives
    // four values at normalized 0, 1/3, 2/3 and 1.
    int32 stepCount; // 0: continuous
    // On the 0 to 1 scale, not in the parameter's own unit;
    // IEditController::normalizedParamToPlain converts between them.
    ParamValue defaultNormalizedValue;
    UnitID unitId;
    int32 flags;
};

// SingleComponentEffect::getBusInfo sets mediaType and direction from the host's request and then
// lets the bus write its own part.
struct BusInfo
{
    enum BusFlags : uint32 {
        // The default flags argument of SingleComponentEffect's four add methods.
        kDefaultActive = V3_DEFAULT_ACTIVE,
        kIsControlVoltage = V3_IS_CONTROL_VOLTAGE,
    };
    MediaType mediaType;
    BusDirection direction;
    int32 channelCount;
    String128 name;
    BusType busType;
    uint32 flags;
};

struct RoutingInfo
{
    MediaType mediaType;
    int32 busIndex;
    int32 channel;
};

// SingleComponentEffect initializes its copy by position, as {kRealtime, kSample32, 1024,
// 44100.0}, so the field order matters to that code as well as to the host. On a 64-bit build four
// bytes of padding precede sampleRate.
struct ProcessSetup
{
    int32 processMode;
    int32 symbolicSampleSize;
    // The upper bound for numSamples in later process calls, so buffers can be sized from it
    // before processing starts.
    int32 maxSamplesPerBlock;
    SampleRate sampleRate;
};

struct AudioBusBuffers
{
    int32 numChannels;
    // For a stereo bus 3 (bits 0 and 1) means both channels are silent, and 2 only the second.
    uint64 silenceFlags; // bit c set: channel c is silent
    // Both members share one pointer, and nothing in this record tells which applies:
    // symbolicSampleSize does. Each is an array of numChannels pointers, one per channel, so
    // sample i of channel c is channelBuffers32[c][i].
    union {
        Sample32** channelBuffers32;
        Sample64** channelBuffers64;
    };
};

struct Chord
{
    uint8 keyNote;
    uint8 rootNote;
    int16 chordMask;
};

struct FrameRate
{
    uint32 framesPerSecond;
    uint32 flags;
};

// Transport and time information for one block. The fields are in place whether or not the host
// filled them, so test the matching Valid bit in state before reading one.
struct ProcessContext
{
    // kPlaying, kCycleActive and kRecording describe the transport; the Valid bits say which
    // fields below hold data. sampleRate and projectTimeSamples have no such bit.
    enum StatesAndFlags : uint32 {
        kPlaying = V3_PROCESS_CTX_PLAYING,
        kCycleActive = V3_PROCESS_CTX_CYCLE_ACTIVE,
        kRecording = V3_PROCESS_CTX_RECORDING,
        kSystemTimeValid = V3_PROCESS_CTX_SYSTEM_TIME_VALID,
        kProjectTimeMusicValid = V3_PROCESS_CTX_PROJECT_TIME_VALID,
        kTempoValid = V3_PROCESS_CTX_TEMPO_VALID,
        kBarPositionValid = V3_PROCESS_CTX_BAR_POSITION_VALID,
        kCycleValid = V3_PROCESS_CTX_CYCLE_VALID,
        kTimeSigValid = V3_PROCESS_CTX_TIME_SIG_VALID,
        kSmpteValid = V3_PROCESS_CTX_SMPTE_VALID,
        kClockValid = V3_PROCESS_CTX_NEXT_CLOCK_VALID,
        kContTimeValid = V3_PROCESS_CTX_CONT_TIME_VALID,
        kChordValid = V3_PROCESS_CTX_CHORD_VALID,
    };
    uint32 state;
    SampleRate sampleRate;
    TSamples projectTimeSamples;
    // In nanoseconds, as the travesty twin's name system_time_ns says.
    int64 systemTime;
    TSamples continuousTimeSamples;
    // This and the next three positions count quarter notes, not beats of the time signature. At
    // tempo 120 and 48000 Hz a quarter lasts 0.5 s or 24000 samples, so a position of 4.0 is 96000
    // samples from the start at a constant tempo.
    double projectTimeMusic;
    double barPositionMusic;
    double cycleStartMusic;
    double cycleEndMusic;
    double tempo; // beats per minute
    int32 timeSigNumerator;
    int32 timeSigDenominator;
    Chord chord;
    // Covered, together with frameRate, by kSmpteValid.
    int32 smpteOffsetSubframes;
    FrameRate frameRate;
    // MIDI clocks come 24 to a quarter note: at tempo 120 and 48000 Hz they are 24000 / 24 = 1000
    // samples apart.
    int32 samplesToNextClock;
};

// ProcessData holds only pointers to these, so a declaration is enough. VstInterfaces.h defines
// them and itself uses the records of this header.
class IParameterChanges;
class IEventList;

// One call of IAudioProcessor::process. Any pointer may be null; a bus's channel
// buffers are 32- or 64-bit as symbolicSampleSize says.
struct ProcessData
{
    int32 processMode;
    int32 symbolicSampleSize;
    // May be 0, when a host calls process just to deliver parameter changes.
    int32 numSamples;
    // Counts buses, not channels: a single stereo input is numInputs 1 with inputs[0].numChannels
    // 2.
    int32 numInputs;
    int32 numOutputs;
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges;
    IEventList* inputEvents;
    IEventList* outputEvents;
    ProcessContext* processContext;
};

// The units form a tree through parentUnitId: the root is kRootUnitId and its parent is
// kNoParentUnitId.
struct UnitInfo
{
    UnitID id;
    UnitID parentUnitId;
    String128 name;
    // kNoProgramListId when the unit has no program list; otherwise the id of a ProgramListInfo.
    ProgramListID programListId;
};

struct ProgramListInfo
{
    ProgramListID id;
    String128 name;
    // Program indices of this list run from 0 to programCount - 1.
    int32 programCount;
};

using Event = v3_event;

} // namespace Steinberg::Vst

// Each record has exactly the layout of its travesty twin.
#define ZEK_SDK_SAME_FIELD(ours, theirs, ourField, theirField)                                   \
    static_assert(offsetof(ours, ourField) == offsetof(theirs, theirField) &&                    \
                      sizeof(ours::ourField) == sizeof(theirs::theirField),                      \
                  #ours "::" #ourField " differs from " #theirs "::" #theirField)
// The size check catches a field added or left out at the end, which the offset checks can't see.
// The alignment check matters where a record is placed inside another or in an array. A new record
// needs this check and one ZEK_SDK_SAME_FIELD line per field.
#define ZEK_SDK_SAME_SIZE(ours, theirs) \
    static_assert(sizeof(ours) == sizeof(theirs) && alignof(ours) == alignof(theirs), #ours " differs from " #theirs)

namespace Steinberg::abi_check {
using namespace Steinberg::Vst;
ZEK_SDK_SAME_SIZE(PFactoryInfo, v3_factory_info);
ZEK_SDK_SAME_FIELD(PFactoryInfo, v3_factory_info, vendor, vendor);
ZEK_SDK_SAME_FIELD(PFactoryInfo, v3_factory_info, url, url);
ZEK_SDK_SAME_FIELD(PFactoryInfo, v3_factory_info, email, email);
ZEK_SDK_SAME_FIELD(PFactoryInfo, v3_factory_info, flags, flags);

ZEK_SDK_SAME_SIZE(PClassInfo, v3_class_info);
ZEK_SDK_SAME_FIELD(PClassInfo, v3_class_info, cid, class_id);
ZEK_SDK_SAME_FIELD(PClassInfo, v3_class_info, cardinality, cardinality);
ZEK_SDK_SAME_FIELD(PClassInfo, v3_class_info, category, category);
ZEK_SDK_SAME_FIELD(PClassInfo, v3_class_info, name, name);

ZEK_SDK_SAME_SIZE(PClassInfo2, v3_class_info_2);
ZEK_SDK_SAME_FIELD(PClassInfo2, v3_class_info_2, cid, class_id);
ZEK_SDK_SAME_FIELD(PClassInfo2, v3_class_info_2, cardinality, cardinality);
ZEK_SDK_SAME_FIELD(PClassInfo2, v3_class_info_2, category, category);
ZEK_SDK_SAME_FIELD(PClassInfo2, v3_class_info_2, name, name);
ZEK_SDK_SAME_FIELD(PClassInfo2, v3_class_info_2, classFlags, class_flags);
ZEK_SDK_SAME_FIELD(PClassInfo2, v3_class_info_2, subCategories, sub_categories);
ZEK_SDK_SAME_FIELD(PClassInfo2, v3_class_info_2, vendor, vendor);
ZEK_SDK_SAME_FIELD(PClassInfo2, v3_class_info_2, version, version);
ZEK_SDK_SAME_FIELD(PClassInfo2, v3_class_info_2, sdkVersion, sdk_version);

// travesty numbers this form v3_class_info_3.
ZEK_SDK_SAME_SIZE(PClassInfoW, v3_class_info_3);
ZEK_SDK_SAME_FIELD(PClassInfoW, v3_class_info_3, cid, class_id);
ZEK_SDK_SAME_FIELD(PClassInfoW, v3_class_info_3, cardinality, cardinality);
ZEK_SDK_SAME_FIELD(PClassInfoW, v3_class_info_3, category, category);
// The element types differ, char16_t here and int16_t there, but 64 units make 128 bytes on both
// sides, and sizes are all that is compared.
ZEK_SDK_SAME_FIELD(PClassInfoW, v3_class_info_3, name, name);
ZEK_SDK_SAME_FIELD(PClassInfoW, v3_class_info_3, classFlags, class_flags);
ZEK_SDK_SAME_FIELD(PClassInfoW, v3_class_info_3, subCategories, sub_categories);
ZEK_SDK_SAME_FIELD(PClassInfoW, v3_class_info_3, vendor, vendor);
ZEK_SDK_SAME_FIELD(PClassInfoW, v3_class_info_3, version, version);
ZEK_SDK_SAME_FIELD(PClassInfoW, v3_class_info_3, sdkVersion, sdk_version);

ZEK_SDK_SAME_SIZE(ParameterInfo, v3_param_info);
ZEK_SDK_SAME_FIELD(ParameterInfo, v3_param_info, id, param_id);
ZEK_SDK_SAME_FIELD(ParameterInfo, v3_param_info, title, title);
ZEK_SDK_SAME_FIELD(ParameterInfo, v3_param_info, shortTitle, short_title);
ZEK_SDK_SAME_FIELD(ParameterInfo, v3_param_info, units, units);
ZEK_SDK_SAME_FIELD(ParameterInfo, v3_param_info, stepCount, step_count);
ZEK_SDK_SAME_FIELD(ParameterInfo, v3_param_info, defaultNormalizedValue, default_normalised_value);
ZEK_SDK_SAME_FIELD(ParameterInfo, v3_param_info, unitId, unit_id);
ZEK_SDK_SAME_FIELD(ParameterInfo, v3_param_info, flags, flags);

ZEK_SDK_SAME_SIZE(BusInfo, v3_bus_info);
ZEK_SDK_SAME_FIELD(BusInfo, v3_bus_info, mediaType, media_type);
ZEK_SDK_SAME_FIELD(BusInfo, v3_bus_info, direction, direction);
ZEK_SDK_SAME_FIELD(BusInfo, v3_bus_info, channelCount, channel_count);
ZEK_SDK_SAME_FIELD(BusInfo, v3_bus_info, name, bus_name);
ZEK_SDK_SAME_FIELD(BusInfo, v3_bus_info, busType, bus_type);
ZEK_SDK_SAME_FIELD(BusInfo, v3_bus_info, flags, flags);

ZEK_SDK_SAME_SIZE(RoutingInfo, v3_routing_info);
ZEK_SDK_SAME_FIELD(RoutingInfo, v3_routing_info, mediaType, media_type);
ZEK_SDK_SAME_FIELD(RoutingInfo, v3_routing_info, busIndex, bus_idx);
ZEK_SDK_SAME_FIELD(RoutingInfo, v3_routing_info, channel, channel);

ZEK_SDK_SAME_SIZE(ProcessSetup, v3_process_setup);
ZEK_SDK_SAME_FIELD(ProcessSetup, v3_process_setup, processMode, process_mode);
ZEK_SDK_SAME_FIELD(ProcessSetup, v3_process_setup, symbolicSampleSize, symbolic_sample_size);
ZEK_SDK_SAME_FIELD(ProcessSetup, v3_process_setup, maxSamplesPerBlock, max_block_size);
ZEK_SDK_SAME_FIELD(ProcessSetup, v3_process_setup, sampleRate, sample_rate);

ZEK_SDK_SAME_SIZE(AudioBusBuffers, v3_audio_bus_buffers);
ZEK_SDK_SAME_FIELD(AudioBusBuffers, v3_audio_bus_buffers, numChannels, num_channels);
ZEK_SDK_SAME_FIELD(AudioBusBuffers, v3_audio_bus_buffers, silenceFlags, channel_silence_bitset);
// Both union members are compared, and both must lie at the same offset.
ZEK_SDK_SAME_FIELD(AudioBusBuffers, v3_audio_bus_buffers, channelBuffers32, channel_buffers_32);
ZEK_SDK_SAME_FIELD(AudioBusBuffers, v3_audio_bus_buffers, channelBuffers64, channel_buffers_64);

// Chord and FrameRate are compared as wholes; the chord and frameRate checks below then fix their
// places inside ProcessContext.
ZEK_SDK_SAME_SIZE(Chord, v3_chord);
ZEK_SDK_SAME_SIZE(FrameRate, v3_frame_rate);
ZEK_SDK_SAME_SIZE(ProcessContext, v3_process_context);
ZEK_SDK_SAME_FIELD(ProcessContext, v3_process_context, state, state);
ZEK_SDK_SAME_FIELD(ProcessContext, v3_process_context, sampleRate, sample_rate);
ZEK_SDK_SAME_FIELD(ProcessContext, v3_process_context, projectTimeSamples, project_time_in_samples);
ZEK_SDK_SAME_FIELD(ProcessContext, v3_process_context, systemTime, system_time_ns);
ZEK_SDK_SAME_FIELD(ProcessContext, v3_process_context, continuousTimeSamples, continuous_time_in_samples);
// The twin's names give the unit of the four musical positions: quarter notes.
ZEK_SDK_SAME_FIELD(ProcessContext, v3_process_context, projectTimeMusic, project_time_quarters);
ZEK_SDK_SAME_FIELD(ProcessContext, v3_process_context, barPositionMusic, bar_position_quarters);
ZEK_SDK_SAME_FIELD(ProcessContext, v3_process_context, cycleStartMusic, cycle_start_quarters);
ZEK_SDK_SAME_FIELD(ProcessContext, v3_process_context, cycleEndMusic, cycle_end_quarters);
ZEK_SDK_SAME_FIELD(ProcessContext, v3_process_context, tempo, bpm);
ZEK_SDK_SAME_FIELD(ProcessContext, v3_process_context, timeSigNumerator, time_sig_numerator);
ZEK_SDK_SAME_FIELD(ProcessContext, v3_process_context, timeSigDenominator, time_sig_denom);
ZEK_SDK_SAME_FIELD(ProcessContext, v3_process_context, chord, chord);
ZEK_SDK_SAME_FIELD(ProcessContext, v3_process_context, smpteOffsetSubframes, smpte_offset_subframes);
ZEK_SDK_SAME_FIELD(ProcessContext, v3_process_context, frameRate, frame_rate);
ZEK_SDK_SAME_FIELD(ProcessContext, v3_process_context, samplesToNextClock, samples_to_next_clock);

ZEK_SDK_SAME_SIZE(ProcessData, v3_process_data);
ZEK_SDK_SAME_FIELD(ProcessData, v3_process_data, processMode, process_mode);
ZEK_SDK_SAME_FIELD(ProcessData, v3_process_data, symbolicSampleSize, symbolic_sample_size);
ZEK_SDK_SAME_FIELD(ProcessData, v3_process_data, numSamples, nframes);
ZEK_SDK_SAME_FIELD(ProcessData, v3_process_data, numInputs, num_input_buses);
ZEK_SDK_SAME_FIELD(ProcessData, v3_process_data, numOutputs, num_output_buses);
ZEK_SDK_SAME_FIELD(ProcessData, v3_process_data, inputs, inputs);
ZEK_SDK_SAME_FIELD(ProcessData, v3_process_data, outputs, outputs);
// The pointer types on the two sides are unrelated. The check covers the pointer's place and size,
// and what it points to is matched by the interface's method order.
ZEK_SDK_SAME_FIELD(ProcessData, v3_process_data, inputParameterChanges, input_params);
ZEK_SDK_SAME_FIELD(ProcessData, v3_process_data, outputParameterChanges, output_params);
ZEK_SDK_SAME_FIELD(ProcessData, v3_process_data, inputEvents, input_events);
ZEK_SDK_SAME_FIELD(ProcessData, v3_process_data, outputEvents, output_events);
ZEK_SDK_SAME_FIELD(ProcessData, v3_process_data, processContext, ctx);

ZEK_SDK_SAME_SIZE(UnitInfo, v3_unit_info);
ZEK_SDK_SAME_FIELD(UnitInfo, v3_unit_info, id, id);
ZEK_SDK_SAME_FIELD(UnitInfo, v3_unit_info, parentUnitId, parent_unit_id);
ZEK_SDK_SAME_FIELD(UnitInfo, v3_unit_info, name, name);
ZEK_SDK_SAME_FIELD(UnitInfo, v3_unit_info, programListId, program_list_id);

ZEK_SDK_SAME_SIZE(ProgramListInfo, v3_program_list_info);
ZEK_SDK_SAME_FIELD(ProgramListInfo, v3_program_list_info, id, id);
ZEK_SDK_SAME_FIELD(ProgramListInfo, v3_program_list_info, name, name);
ZEK_SDK_SAME_FIELD(ProgramListInfo, v3_program_list_info, programCount, programCount);
} // namespace Steinberg::abi_check

#undef ZEK_SDK_SAME_FIELD
#undef ZEK_SDK_SAME_SIZE
