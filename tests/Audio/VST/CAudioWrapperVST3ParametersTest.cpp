// The VST3 parameters, program list and unit of the class in process, on a shared tree of
// the test's own: the host parameter list as VST3 parameters (information, UTF-16 texts,
// host values in both directions), the program parameter over a factory bank of eleven
// presets, the unit "Root" and its list, and the gestures and program changes the host's
// component handler is told of.

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/VST/CAudioWrapperVST3.h"
#include "Audio/VST/CAudioWrapperVST3Parameters.h"
#include "Core/CDataBuffer.h"
#include "Core/CSystem.h"
#include "Other/CParamInterfaceMessages.h"
#include "support/AudioWrapperRig.h"
#include "support/AudioWrapperVST3Instance.h"
#include "support/vst3/ComponentHandler.h"
#include "tools/vst3host/HostApplication.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace zek::test {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

constexpr ParamID kProgram = 999;
constexpr const char* kSmile = "\xF0\x9F\x98\x80";  // U+1F600, a pair in UTF-16

std::u16string units16(const TChar* text)
{
    std::u16string out;
    for (int i = 0; i < 128 && text[i]; ++i)
        out += text[i];
    return out;
}

// One program of the factory bank: its name, and "drive" (not exposed to the host) set
// to value.
Bytes program(const std::string& name, double value)
{
    CBytes drive;
    drive.str("plugin.modMain.drive").i32(1).i32(1).i32(kAudioParamDataFloat).i32(1).i32(1).f64(value);
    CBytes preset;
    preset.str(name).i32(1).str("drive").data(drive.bytes);
    return preset.bytes;
}

// "222l:Default", then "222l:P1" ... up to count programs; program i sets drive to i.
std::string factoryBank(int count)
{
    CBytes bank;
    bank.str("Factory").i32(count);
    for (int i = 0; i < count; ++i) {
        const Bytes one = program(i == 0 ? "222l:Default" : "222l:P" + std::to_string(i), double(i));
        bank.bytes.insert(bank.bytes.end(), one.begin(), one.end());
    }
    return std::string(bank.bytes.begin(), bank.bytes.end());
}

// Host parameters: "Level" (0 to 10 with the label dB and a pair), "Bypass", two elements
// of "pair" (0 to 1), and "Mode" over three named choices, one of them with a pair. They
// are not storable, so programs leave them alone; "drive" is what programs set.
CWrapperMarkup parameterMarkup()
{
    CWrapperMarkup markup;
    markup.extraShared = std::string(R"(<audio:cvt-real name="decibels" label="dB)") + kSmile + R"("/>
        <audio:cvt-real name="long" label=")" + std::string(126, 'a') + kSmile + R"("/>
        <audio:cvt-enum name="modes" state-names="Off;)" + kSmile + R"( Warm;Hot"/>)";
    markup.extraParams = R"(
        <audio:param name="level" element-size="1" converter="decibels" min-values="0" max-values="10"
            def-values="2"/>
        <audio:param name="bypass" element-size="1" converter="long" min-values="0" max-values="1"
            def-values="0"/>
        <audio:param name="pair" element-size="1" converter="real" min-values="0" max-values="1"
            def-values="0.25,0.75"/>
        <audio:param name="mode" element-size="1" converter="modes" min-values="0" max-values="2"
            def-values="1"/>
        <audio:param name="drive" element-size="1" converter="real" min-values="0" max-values="100"
            def-values="0" is-storable="true"/>)";
    markup.hostParams = hostParamMarkup("a", "Level", "level") + hostParamMarkup("b", "Pair", "pair") +
                        hostParamMarkup("c", "Pair 2", "pair", 1) + hostParamMarkup("d", "Bypass", "bypass") +
                        hostParamMarkup("e", "Mode", "mode");
    return markup;
}

class AudioWrapperVST3ParametersTest : public AudioWrapperTreeTest
{
protected:
    void releaseInstance() override { effect.reset(); }
    void TearDown() override
    {
        AudioWrapperTreeTest::TearDown();
        // Whatever a test did, the host saw no edit outside a gesture.
        for (const auto& handler : handlers)
            EXPECT_EQ(handler->editsOutsideGestures(), std::vector<std::string>{});
        handlers.clear();
        EXPECT_EQ(ledger.checkReferences(), std::vector<std::string>{});
    }
    // The markup with a factory bank of that many programs (none: the registry's own
    // single program), an instance on it, initialised.
    void initialized(int programs, const CWrapperMarkup& base = parameterMarkup())
    {
        CWrapperMarkup markup = base;
        if (programs > 0)
            markup.registryAttributes = R"( file="FactoryROM.cbf")";
        load(markup);
        // After the tree: a new tree starts with an empty resource map.
        if (programs > 0) {
            const std::string bank = zlibBlock("abnk", factoryBank(programs));
            mResources.embed("FactoryROM.cbf", std::vector<uint8_t>(bank.begin(), bank.end()));
        }
        effect = std::make_unique<CEffect>();
        ASSERT_EQ(instance().initialize(reinterpret_cast<FUnknown*>(application->context())), kResultOk);
    }
    CAudioWrapperVST3& instance() { return **effect; }
    // A recording handler given to the instance; it offers the host's run loop, which
    // carries what a host call changed (loop->fireTimers()).
    CRecordingComponentHandler& handler(bool offerUnitHandler)
    {
        if (!loop)
            loop = vst3host::makeHostObject<vst3host::CHostRunLoop>(ledger);
        handlers.push_back(
            vst3host::makeHostObject<CRecordingComponentHandler>(ledger, offerUnitHandler, loop.get()));
        instance().setComponentHandler(reinterpret_cast<IComponentHandler*>(handlers.back()->handler()));
        return *handlers.back();
    }
    // A handler that answers a change of the program list as Ardour 7.3 does (its
    // PresetChange): the program parameter read as a float, times the last index,
    // truncated, chosen again through the program parameter, as a float.
    CRecordingComponentHandler& ardourHandler()
    {
        struct CArdour : CRecordingComponentHandler
        {
            CArdour(vst3host::CHostObjectLedger& ledger, vst3host::CHostRunLoop* loop, CAudioWrapperVST3& plugin)
                : CRecordingComponentHandler(ledger, true, loop), mPlugin(plugin)
            {
            }
            void onProgramListChange(int32_t listId, int32_t programIndex) override
            {
                CRecordingComponentHandler::onProgramListChange(listId, programIndex);
                ParameterInfo info{};
                for (int32 i = 0; i < mPlugin.getParameterCount(); ++i) {
                    if (mPlugin.getParameterInfo(i, info) == kResultOk && info.id == kProgram)
                        break;
                }
                const float last = float(info.stepCount);
                const float value = float(mPlugin.getParamNormalized(kProgram));
                const int program = int(value * last);
                mPlugin.setParamNormalized(kProgram, float(program) / last);
            }
            CAudioWrapperVST3& mPlugin;
        };
        if (!loop)
            loop = vst3host::makeHostObject<vst3host::CHostRunLoop>(ledger);
        handlers.push_back(vst3host::CHostRef<CRecordingComponentHandler>::adopt(new CArdour(ledger, loop.get(), instance())));
        instance().setComponentHandler(reinterpret_cast<IComponentHandler*>(handlers.back()->handler()));
        return *handlers.back();
    }
    CAudioParam* param(const char* name)
    {
        return instance().paramCollector()->getParam(CString("plugin.modMain.") + name);
    }
    std::string text(ParamID tag, ParamValue value)
    {
        String128 string{};
        if (instance().getParamStringByValue(tag, value, string) != kResultTrue)
            return "(refused)";
        return utf8(CSystem::fromUTF16(string, 128));
    }
    // A client command run on the instance's interface base.
    void command(const std::function<void(CDataBuffer&)>& write)
    {
        CDataBuffer message;
        write(message);
        auto* connector = dynamic_cast<CRecordingBaseConnector*>(
            instance().root()->findObject(CString("plugin.interface-base-connector")));
        ASSERT_NE(connector, nullptr);
        EXPECT_EQ(takeMessage(connector->processClientData(message.data(), message.size())), "");
    }

    vst3host::CHostObjectLedger ledger;  // before the host objects and the instance
    vst3host::CHostRef<vst3host::CHostApplication> application =
        vst3host::makeHostObject<vst3host::CHostApplication>(ledger, "in-process host");
    vst3host::CHostRef<vst3host::CHostRunLoop> loop;
    std::vector<vst3host::CHostRef<CRecordingComponentHandler>> handlers;
    std::unique_ptr<CEffect> effect;

private:
    CEmbeddedDocuments mResources;
};

// ---- the host parameter list ------------------------------------------------------------------

TEST_F(AudioWrapperVST3ParametersTest, MirrorTheHostParameterListThenTheProgram)
{
    initialized(11);
    struct Case
    {
        const char* name;
        ParamID id;
        std::u16string title;
        int32 steps;
        int32 flags;
        double defaultValue;
        double value;
    };
    const Case cases[] = {
        {"Level",  0,        u"Level",   0,  0x1,     0.2,  0.2},
        {"Pair",   1,        u"Pair",    0,  0x1,     0.25, 0.25},
        {"Pair 2", 2,        u"Pair 2",  0,  0x1,     0.75, 0.75},
        {"Bypass", 3,        u"Bypass",  1,  0x10001, 0.0,  0.0},
        {"Mode",   4,        u"Mode",    0,  0x1,     0.5,  0.5},
        {"Program", kProgram, u"Program", 10, 0x8008,  0.0,  0.0},
    };
    ASSERT_EQ(instance().getParameterCount(), 6);
    for (int32 i = 0; i < 6; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        ParameterInfo info{};
        ASSERT_EQ(instance().getParameterInfo(i, info), kResultTrue);
        EXPECT_EQ(info.id, c.id);
        EXPECT_EQ(units16(info.title), c.title);
        EXPECT_EQ(units16(info.shortTitle), u"");
        EXPECT_EQ(info.stepCount, c.steps);
        EXPECT_EQ(info.flags, c.flags);
        EXPECT_NEAR(info.defaultNormalizedValue, c.defaultValue, 1e-12);
        EXPECT_EQ(info.unitId, 0);
        EXPECT_NEAR(instance().getParamNormalized(c.id), c.value, 1e-12);
    }
    // Units: the converter's label as UTF-16, its character above U+FFFF a pair; a
    // label of 126 units and a pair is cut before the pair, not inside it.
    ParameterInfo level{}, bypass{};
    ASSERT_EQ(instance().getParameterInfo(0, level), kResultTrue);
    ASSERT_EQ(instance().getParameterInfo(3, bypass), kResultTrue);
    EXPECT_EQ(units16(level.units), u"dB\U0001F600");
    EXPECT_EQ(units16(bypass.units), std::u16string(126, u'a'));
    EXPECT_EQ(bypass.units[126], 0);
    EXPECT_EQ(bypass.units[127], 0);

    // Out of range and unknown: kResultFalse, nothing changes.
    ParameterInfo none{};
    EXPECT_EQ(instance().getParameterInfo(6, none), kResultFalse);
    EXPECT_EQ(instance().getParameterInfo(-1, none), kResultFalse);
    EXPECT_EQ(instance().setParamNormalized(5, 0.5), kResultFalse);
    EXPECT_EQ(text(5, 0.5), "(refused)");
    EXPECT_EQ(param("level")->values().value(0, 0), 2.0);
}

TEST_F(AudioWrapperVST3ParametersTest, TextsRoundTripAndPairsAreOneCharacter)
{
    initialized(0);
    for (ParamID tag : {0u, 1u, 2u, 3u, 4u}) {
        for (double value : {0.0, 0.5, 1.0}) {
            SCOPED_TRACE(std::to_string(tag) + " at " + std::to_string(value));
            String128 shown{};
            ASSERT_EQ(instance().getParamStringByValue(tag, value, shown), kResultTrue);
            ParamValue back = -1.0;
            ASSERT_EQ(instance().getParamValueByString(tag, shown, back), kResultTrue);
            EXPECT_EQ(text(tag, back), utf8(CSystem::fromUTF16(shown, 128)));
        }
    }
    // The middle choice's name begins with a pair: shown as UTF-16, read back as one
    // character, so it names the choice.
    EXPECT_EQ(text(4, 0.5), std::string(kSmile) + " Warm");
    std::u16string typed = u"\U0001F600 Warm";
    ParamValue read = 0.0;
    ASSERT_EQ(instance().getParamValueByString(4, typed.data(), read), kResultTrue);
    EXPECT_EQ(read, 0.5);
    // Text no choice and no number matches is refused; the value given stays.
    for (const std::u16string& refused : {std::u16string(u"Lukewarm"), std::u16string(u"")}) {
        read = 0.75;
        std::u16string text = refused;
        EXPECT_EQ(instance().getParamValueByString(4, text.data(), read), kResultFalse);
        EXPECT_EQ(read, 0.75);
    }
    // The program parameter is chosen by index only.
    String128 programText{};
    ASSERT_EQ(instance().getParamStringByValue(kProgram, 0.0, programText), kResultTrue);
    EXPECT_EQ(instance().getParamValueByString(kProgram, programText, read), kResultFalse);
}

TEST_F(AudioWrapperVST3ParametersTest, HostValuesReachTheFrameworkAndNonFiniteOnesAreRefused)
{
    initialized(0);
    CRecordingComponentHandler& host = handler(false);
    EXPECT_EQ(instance().setParamNormalized(0, 0.5), kResultTrue);
    EXPECT_EQ(param("level")->values().value(0, 0), 5.0);
    EXPECT_EQ(instance().setParamNormalized(2, 0.125), kResultTrue);
    EXPECT_EQ(param("pair")->values().value(0, 1), 0.125);
    EXPECT_EQ(param("pair")->values().value(0, 0), 0.25);
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(instance().setParamNormalized(0, bad), kInvalidArgument);
        EXPECT_EQ(instance().getParamNormalized(0), 0.5);
        EXPECT_EQ(param("level")->values().value(0, 0), 5.0);
    }
    // The host's own values do not come back to it.
    EXPECT_EQ(host.calls(), std::vector<std::string>{});
}

TEST_F(AudioWrapperVST3ParametersTest, FrameworkChangesReachTheHostOnlyOnceReady)
{
    // Before initialize the wrapper is not ready: a report shows nothing and sends
    // nothing, also when the host's handler is already there.
    load(parameterMarkup());
    effect = std::make_unique<CEffect>();
    CRecordingComponentHandler& early = handler(true);
    EXPECT_EQ(instance().reportParamChange(0, 0.3), 0.3);
    EXPECT_EQ(early.calls(), std::vector<std::string>{});
    ASSERT_EQ(instance().initialize(reinterpret_cast<FUnknown*>(application->context())), kResultOk);
    // Initialisation's own changes (the first program) are not sent either.
    EXPECT_EQ(early.calls(), std::vector<std::string>{});

    // Outside a gesture: announced, not performed.
    CRecordingComponentHandler& host = handler(false);
    param("level")->setValue(0, nullptr, nullptr, 7.5);
    EXPECT_EQ(host.calls(), std::vector<std::string>{"restartComponent(4)"});
    EXPECT_EQ(instance().getParamNormalized(0), 0.75);
}

// ---- programs, unit and list ------------------------------------------------------------------

TEST_F(AudioWrapperVST3ParametersTest, ElevenPresetsMakeAProgramListOfTenSteps)
{
    initialized(11);
    CRecordingComponentHandler& host = handler(true);
    // The host chooses program 5: the registry switches; the host's choice is not echoed,
    // the new values are announced, after the host's call.
    EXPECT_EQ(instance().setParamNormalized(kProgram, 0.5), kResultTrue);
    EXPECT_EQ(instance().paramRegistry()->getCurrentPresetIndex(), 5);
    EXPECT_EQ(param("drive")->values().value(0, 0), 5.0);
    EXPECT_EQ(host.calls(), std::vector<std::string>{});
    loop->fireTimers();
    EXPECT_EQ(host.calls(), std::vector<std::string>{"restartComponent(4)"});
    // The same program again changes nothing and tells nothing.
    host.clear();
    EXPECT_EQ(instance().setParamNormalized(kProgram, 0.5), kResultTrue);
    loop->fireTimers();
    EXPECT_EQ(host.calls(), std::vector<std::string>{});

    struct Case
    {
        const char* name;
        ProgramListID list;
        int32 index;
        tresult answer;
        std::string text;
    };
    const Case cases[] = {
        {"the first, without its prefix", kProgram, 0,  kResultOk,    "Default"},
        {"the fourth",                    kProgram, 3,  kResultOk,    "P3"},
        {"the last",                      kProgram, 10, kResultOk,    "P10"},
        {"past the last",                 kProgram, 11, kResultFalse, ""},
        {"before the first",              kProgram, -1, kResultFalse, ""},
        {"another list",                  998,      3,  kResultFalse, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        String128 name{};
        EXPECT_EQ(instance().getProgramName(c.list, c.index, name), c.answer);
        EXPECT_EQ(utf8(CSystem::fromUTF16(name, 128)), c.text);
    }
    EXPECT_EQ(text(kProgram, 0.3), "P3");
    EXPECT_EQ(instance().normalizedParamToPlain(kProgram, 0.3), 3.0);
    EXPECT_EQ(instance().plainParamToNormalized(kProgram, 7.0), 0.7);
}

// A client's program commands: a program chosen is a gesture on 999, then the new values
// are announced once, then a host with IUnitHandler hears that the list changed (it shows
// the current program from there); a program renamed is told, by its index, to a host
// with IUnitHandler alone, and nothing else (the values did not change). A host that
// answers a change of the list by choosing the program at the program parameter's value
// again, as Ardour does (truncating its 32-bit copy times the last index), changes
// nothing: neither the program nor an edit made after it.
TEST_F(AudioWrapperVST3ParametersTest, ProgramCommandsOfAClientReachTheHostOnce)
{
    const std::vector<std::string> chosen = {"beginEdit(999)", "performEdit(999, 0.7)", "endEdit(999)",
                                             "restartComponent(4)"};
    std::vector<std::string> chosenWithUnits = chosen;
    chosenWithUnits.push_back("notifyProgramListChange(999, -1)");
    struct Case
    {
        const char* name;
        bool unitHandler;
        bool rename;
        bool answersAsArdour;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"choose, with IUnitHandler",            true,  false, false, chosenWithUnits},
        {"choose, without",                      false, false, false, chosen},
        {"rename, with IUnitHandler",            true,  true,  false, {"notifyProgramListChange(999, 3)"}},
        {"rename, without",                      false, true,  false, {}},
        {"choose, a host that loads it again",   true,  false, true,  chosenWithUnits},
        {"rename, a host that loads the current", true, true,  true,  {"notifyProgramListChange(999, 3)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        initialized(11);
        CRecordingComponentHandler& host = c.answersAsArdour ? ardourHandler() : handler(c.unitHandler);
        const int32_t listener = (1 << 16) + 1;
        command([&](CDataBuffer& out) { CListenRegistryMessage::write(out, CString("plugin.param-registry"), listener); });
        if (c.rename) {
            // A program chosen and edited first: the host's answer must keep the edit.
            command([&](CDataBuffer& out) { CSetCurrentProgramMessage::write(out, listener, 7); });
            param("drive")->setValue(0, nullptr, nullptr, 42.0);
            host.clear();
            command([&](CDataBuffer& out) { CRenamePresetMessage::write(out, listener, 3, CString("Renamed")); });
        } else {
            command([&](CDataBuffer& out) { CSetCurrentProgramMessage::write(out, listener, 7); });
        }
        EXPECT_EQ(host.calls(), c.calls);
        loop->fireTimers();
        EXPECT_EQ(host.calls(), c.calls) << "nothing more";
        EXPECT_EQ(instance().paramRegistry()->getCurrentPresetIndex(), 7);
        EXPECT_NEAR(instance().getParamNormalized(kProgram), 0.7, 1e-7);
        if (c.answersAsArdour) {
            EXPECT_EQ(param("drive")->values().value(0, 0), c.rename ? 42.0 : 7.0);
        }
        EXPECT_EQ(text(kProgram, 0.3), c.rename ? "Renamed" : "P3");
    }
}

TEST_F(AudioWrapperVST3ParametersTest, OneUnitWithOneProgramList)
{
    initialized(11);
    EXPECT_EQ(instance().getUnitCount(), 1);
    UnitInfo unit{};
    ASSERT_EQ(instance().getUnitInfo(0, unit), kResultOk);
    EXPECT_EQ(unit.id, 0);
    EXPECT_EQ(unit.parentUnitId, -1);
    EXPECT_EQ(units16(unit.name), u"Root");
    EXPECT_EQ(unit.programListId, 999);
    EXPECT_EQ(instance().getUnitInfo(1, unit), kResultFalse);

    EXPECT_EQ(instance().getProgramListCount(), 1);
    ProgramListInfo list{};
    ASSERT_EQ(instance().getProgramListInfo(0, list), kResultOk);
    EXPECT_EQ(list.id, 999);
    EXPECT_EQ(units16(list.name), u"Programs");
    EXPECT_EQ(list.programCount, 11);
    EXPECT_EQ(instance().getProgramListInfo(1, list), kResultFalse);

    EXPECT_EQ(instance().selectUnit(1), kResultFalse);
    EXPECT_EQ(instance().getSelectedUnit(), 0);
    EXPECT_EQ(instance().selectUnit(0), kResultOk);
    EXPECT_EQ(instance().getSelectedUnit(), 0);
    UnitID unitOfBus = 5;
    EXPECT_EQ(instance().getUnitByBus(kAudio, kInput, 0, 0, unitOfBus), kResultFalse);
    EXPECT_EQ(instance().hasProgramPitchNames(999, 0), kResultFalse);
}

// A registry of one program: no steps, and no division by zero either way.
TEST_F(AudioWrapperVST3ParametersTest, ASingleProgramIsOneStepAtZero)
{
    initialized(0);
    ParameterInfo info{};
    ASSERT_EQ(instance().getParameterInfo(5, info), kResultTrue);
    EXPECT_EQ(info.id, kProgram);
    EXPECT_EQ(info.stepCount, 0);
    for (double value : {0.0, 0.5, 1.0}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(instance().normalizedParamToPlain(kProgram, value), 0.0);
        EXPECT_EQ(instance().plainParamToNormalized(kProgram, value), 0.0);
        EXPECT_EQ(text(kProgram, value), "Default");
    }
    EXPECT_EQ(instance().setParamNormalized(kProgram, 1.0), kResultTrue);
    EXPECT_EQ(instance().paramRegistry()->getCurrentPresetIndex(), 0);
}

// ---- gestures ----------------------------------------------------------------------------------

// A client's change of both elements of "pair" in one undo step: each element begins and
// ends the edit of its own host parameter.
TEST_F(AudioWrapperVST3ParametersTest, GesturesOnTwoElementsSendTheirOwnTags)
{
    initialized(0);
    CRecordingComponentHandler& host = handler(false);
    const int32_t listener = (1 << 16) + 1;
    const int32_t undoId = (1 << 16) + 1;
    CAudioParam* pair = param("pair");
    command([&](CDataBuffer& out) { CListenParamMessage::write(out, CString("plugin.modMain.pair"), listener); });
    command([&](CDataBuffer& out) { CCreateUndoDataMessage::write(out, undoId, CString("Pair"), false, -1); });
    const double values[2] = {0.5, 1.0};
    CAudioParamChange change;
    change.group = 0;
    change.elementStart = 0;
    change.elementCount = 2;
    change.layout = pair->values().layout();
    change.values = values;
    command([&](CDataBuffer& out) { CChangeParamMessage::write(out, listener, undoId, change); });
    command([&](CDataBuffer& out) { CSubmitUndoDataMessage::write(out, undoId, CString("Pair")); });
    // The values reach the host once the change's lock is released, in no set order.
    std::vector<std::string> gestures, edits;
    for (const std::string& call : host.calls())
        (call.rfind("performEdit", 0) == 0 ? edits : gestures).push_back(call);
    std::sort(edits.begin(), edits.end());
    EXPECT_EQ(gestures, (std::vector<std::string>{"beginEdit(1)", "beginEdit(2)", "endEdit(1)", "endEdit(2)"}));
    EXPECT_EQ(edits, (std::vector<std::string>{"performEdit(1, 0.5)", "performEdit(2, 1)"}));
    // Every edit lies inside its own gesture.
    const std::vector<std::string> calls = host.calls();
    for (ParamID tag : {1u, 2u}) {
        SCOPED_TRACE(tag);
        const auto at = [&](const std::string& call) {
            return std::find(calls.begin(), calls.end(), call) - calls.begin();
        };
        const auto perform = at("performEdit(" + std::to_string(tag) + (tag == 1 ? ", 0.5)" : ", 1)"));
        EXPECT_LT(at("beginEdit(" + std::to_string(tag) + ")"), perform);
        EXPECT_LT(perform, at("endEdit(" + std::to_string(tag) + ")"));
    }

    // A reset without an undo step changes the values outside any gesture: announced
    // once, nothing performed.
    host.clear();
    command([&](CDataBuffer& out) { CResetParamMessage::write(out, listener, 0, -1, -1, false); });
    EXPECT_EQ(pair->values().value(0, 0), 0.25);
    EXPECT_EQ(host.calls(), std::vector<std::string>{"restartComponent(4)"});
    EXPECT_EQ(instance().getParamNormalized(1), 0.25);
}

} // namespace
} // namespace zek::test
