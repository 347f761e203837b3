// EditController and ComponentBase against host objects of the fake host: parameters as
// the host queries them, edits passed to the component handler, and the references kept
// on the host's objects.

#include "SDK/EditController.h"

#include "support/vst3/FakeHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace zek::test;

namespace {

// A parameter whose plain value is ten times the normalised one.
class TenfoldParameter : public Parameter
{
public:
    // With one digit of precision, 0.25 normalised (2.5 plain) is expected to read as "2.5" in the
    // text test.
    TenfoldParameter(const TChar* title, ParamID tag) : Parameter(title, tag, u"dB", 0.5) { setPrecision(1); }
    // The two conversions must stay inverses of each other: 0.5 becomes 5.0 here and 5.0 becomes
    // 0.5 again below. Neither clamps its result.
    ParamValue toPlain(ParamValue v) const override { return 10.0 * v; }
    ParamValue toNormalized(ParamValue plain) const override { return plain / 10.0; }
};

// Tags 3 and 8 differ from the indices 0 and 1, so code that mixes up index and tag fails the
// tests. Tag 4 must stay unused, because the tests take it as the unknown tag.
class TwoParameterController : public EditController
{
public:
    tresult initialize(FUnknown* context) override
    {
        // The base class goes first, and parameters are added only on kResultOk, so a refused
        // initialize does not add them again.
        const tresult result = EditController::initialize(context);
        if (result == kResultOk) {
            parameters.addParameter(new TenfoldParameter(u"Drive", 3));
            parameters.addParameter(new TenfoldParameter(u"Tone", 8));
        }
        return result;
    }
};

// Each test gets its own host and its own initialised controller. Because TearDown checks the
// ledger, every test on this fixture also checks that no reference to a host object is left over.
struct HostedController : ::testing::Test
{
    void SetUp() override { ASSERT_EQ(controller->initialize(reinterpret_cast<FUnknown*>(host.context())), kResultOk); }
    void TearDown() override
    {
        // The controller has to be gone before the ledger is read, and before the host member is
        // destroyed. A test may already have called terminate itself, so a second call has to be
        // harmless.
        controller->terminate();
        controller->release();
        EXPECT_EQ(host.ledger().checkReferences(), std::vector<std::string>{});
    }
    IEditController* asHost() { return controller; }

    CFakeHost host;
    // A reference-counted object held by a raw pointer: TearDown's release gives up the reference
    // from new, and no destructor here does it.
    TwoParameterController* controller = new TwoParameterController;
};

template <class I, class Table>
I* cpp(Table** travesty)
{
    return reinterpret_cast<I*>(travesty);
}

// Comparisons with NaN are false, so a plain range check could let it through; the tests therefore
// pass it in explicitly.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

TEST_F(HostedController, ParameterInformationByIndex)
{
    IEditController* host = asHost();
    EXPECT_EQ(host->getParameterCount(), 2);
    ParameterInfo info{};
    // Index 1 is the second parameter added, the one with tag 8.
    ASSERT_EQ(host->getParameterInfo(1, info), kResultTrue);
    EXPECT_EQ(info.id, 8u);
    EXPECT_EQ(std::u16string(info.title), u"Tone");
    EXPECT_EQ(std::u16string(info.units), u"dB");
    // With two parameters the valid indices are 0 and 1, so 2 and -1 test the nearest value on
    // each side.
    EXPECT_EQ(host->getParameterInfo(2, info), kResultFalse);
    EXPECT_EQ(host->getParameterInfo(-1, info), kResultFalse);
}

TEST_F(HostedController, ValuesTextsAndConversionsByTag)
{
    IEditController* host = asHost();
    String128 text{};
    EXPECT_EQ(host->getParamStringByValue(3, 0.25, text), kResultTrue);
    EXPECT_EQ(std::u16string(text), u"2.5");
    EXPECT_EQ(host->getParamStringByValue(4, 0.25, text), kResultFalse);
    // A value that is not a number gets a different result from an unknown tag: kInvalidArgument
    // instead of kResultFalse.
    EXPECT_EQ(host->getParamStringByValue(3, kNaN, text), kInvalidArgument);

    TChar good[] = u"7.5";
    TChar bad[] = u"loud";
    double value = -1.0;
    // The text is read as a plain value and then normalised: 7.5 / 10 = 0.75.
    EXPECT_EQ(host->getParamValueByString(3, good, value), kResultTrue);
    EXPECT_EQ(value, 0.75);
    EXPECT_EQ(host->getParamValueByString(3, bad, value), kResultFalse);
    EXPECT_EQ(host->getParamValueByString(4, good, value), kResultFalse);

    EXPECT_EQ(host->normalizedParamToPlain(8, 0.5), 5.0);
    EXPECT_EQ(host->plainParamToNormalized(8, 5.0), 0.5);
    EXPECT_EQ(host->normalizedParamToPlain(4, 0.5), 0.5); // no parameter: unchanged
}

TEST_F(HostedController, SetParamNormalizedRefusesWhatItCannotStore)
{
    IEditController* host = asHost();
    struct Case
    {
        const char* name;
        ParamID tag;
        double value;
        tresult result;
        double after;
    };
    // The rows run in order on the same controller, so each one starts from what the last left
    // behind. After 4.0 is clamped to 1.0, the refused rows must leave that 1.0 alone.
    const Case cases[] = {
        {"inside", 3, 0.125, kResultTrue, 0.125},
        {"clamped", 3, 4.0, kResultTrue, 1.0},
        {"NaN", 3, kNaN, kInvalidArgument, 1.0},
        {"infinity", 3, -std::numeric_limits<double>::infinity(), kInvalidArgument, 1.0},
        {"unknown tag", 4, 0.5, kResultFalse, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(host->setParamNormalized(c.tag, c.value), c.result);
        // Reads tag 3 in every row, so the row for tag 4 also shows that an unknown tag does not
        // change another parameter.
        EXPECT_EQ(host->getParamNormalized(3), c.after);
    }
    EXPECT_EQ(host->getParamNormalized(4), 0.0);
}

TEST_F(HostedController, EditsGoToTheComponentHandlerWhileOneIsSet)
{
    EXPECT_EQ(controller->beginEdit(3), kResultFalse); // no handler yet

    // No run loop is passed here, so the calls are expected at the handler straight away, with no
    // timer to fire.
    auto handler = host.make<CRecordingComponentHandler>(false);
    ASSERT_EQ(asHost()->setComponentHandler(cpp<IComponentHandler>(handler->handler())), kResultTrue);
    EXPECT_EQ(handler->pluginReferences(), 1);
    EXPECT_EQ(controller->beginEdit(3), kResultOk);
    EXPECT_EQ(controller->performEdit(3, 0.25), kResultOk);
    EXPECT_EQ(controller->endEdit(3), kResultOk);
    EXPECT_EQ(handler->calls(), (std::vector<std::string>{"beginEdit(3)", "performEdit(3, 0.25)", "endEdit(3)"}));

    // Setting none drops the reference; terminate drops one still held.
    asHost()->setComponentHandler(nullptr);
    EXPECT_EQ(handler->pluginReferences(), 0);
    EXPECT_EQ(controller->performEdit(3, 0.5), kResultFalse);
    asHost()->setComponentHandler(cpp<IComponentHandler>(handler->handler()));
    // The handler is still set at this point, so terminate has to give up that reference itself;
    // it also empties the parameter list.
    controller->terminate();
    EXPECT_EQ(handler->pluginReferences(), 0);
    EXPECT_EQ(controller->getParameterCount(), 0);
}

TEST_F(HostedController, KnobModeIsKeptAndDialogsAreNotOffered)
{
    IEditController2* host2 = controller;
    EXPECT_EQ(host2->setKnobMode(2), kResultTrue);
    EXPECT_EQ(controller->getKnobMode(), 2);
    EXPECT_EQ(host2->openHelp(true), kResultFalse);
    EXPECT_EQ(host2->openAboutBox(false), kResultFalse);
    EXPECT_EQ(asHost()->createView("editor"), nullptr);
}

TEST(ComponentBase, KeepsTheHostContextUntilTerminate)
{
    CFakeHost host;
    auto* component = new ComponentBase;
    {
        // The context's plug-in references, seen through the ledger.
        EXPECT_EQ(component->initialize(reinterpret_cast<FUnknown*>(host.context())), kResultOk);
        EXPECT_EQ(host.ledger().checkReferences().size(), 1u);
        EXPECT_NE(component->getHostContext(), nullptr);
        // A second initialize is refused while a context is held, and the ledger still showing one
        // entry proves that it took no further reference.
        EXPECT_EQ(component->initialize(reinterpret_cast<FUnknown*>(host.context())), kResultFalse);
        EXPECT_EQ(host.ledger().checkReferences().size(), 1u);
        EXPECT_EQ(component->terminate(), kResultOk);
        EXPECT_EQ(host.ledger().checkReferences(), std::vector<std::string>{});
    }
    // Released without terminate: the context goes with the object.
    component->initialize(reinterpret_cast<FUnknown*>(host.context()));
    component->release();
    EXPECT_EQ(host.ledger().checkReferences(), std::vector<std::string>{});
}

TEST(ComponentBase, ConnectsToOnePeerAtATime)
{
    auto* component = new ComponentBase;
    auto* peer = new ComponentBase;
    auto* other = new ComponentBase;
    IConnectionPoint* point = component;
    EXPECT_EQ(point->connect(nullptr), kInvalidArgument);
    EXPECT_EQ(point->connect(peer), kResultOk);
    // One reference comes from new and one from the connection.
    EXPECT_EQ(peer->getRefCount(), 2u);
    EXPECT_EQ(point->connect(other), kResultFalse);
    // Disconnecting a peer that is not the connected one is refused and leaves the connection in
    // place, as the later disconnect of the real peer shows.
    EXPECT_EQ(point->disconnect(other), kResultFalse);
    EXPECT_EQ(point->notify(nullptr), kInvalidArgument);
    EXPECT_EQ(point->disconnect(peer), kResultOk);
    EXPECT_EQ(peer->getRefCount(), 1u);
    EXPECT_EQ(point->connect(other), kResultOk);
    component->terminate(); // drops the peer
    EXPECT_EQ(other->getRefCount(), 1u);
    component->release();
    peer->release();
    other->release();
}

// With a run loop on offer (here the handler's), what the controller tells the host
// inside a host's call waits for its timer and then goes in one go: the edits in their
// order, one restartComponent with the flags of every request; a change of the program
// list is refused there (the host's own change). Outside a host call a notification goes
// at once, after what waits; off the main thread never. What was kept for a handler goes
// with it.
// (Without a loop: HostNotificationQueueTest.cpp.)
TEST_F(HostedController, WhatAHostCallCausesIsToldFromTheRunLoopAfterIt)
{
    auto loop = host.make<zek::vst3host::CHostRunLoop>(zek::vst3host::CHostRunLoop::COptions{false, false});
    auto handler = host.make<CRecordingComponentHandler>(true, loop.get());
    ASSERT_EQ(asHost()->setComponentHandler(cpp<IComponentHandler>(handler->handler())), kResultTrue);
    ASSERT_EQ(loop->timerCount(), 1u);
    {
        // Marks the time until the closing brace as a call from the host; what the controller
        // reports inside it is held back.
        HostCallScope hostCall(controller->notifications());
        controller->restartComponent(kParamValuesChanged);
        controller->beginEdit(3);
        controller->performEdit(3, 0.25);
        EXPECT_EQ(controller->notifyProgramListChange(999, 2), kResultFalse);
        controller->restartComponent(kLatencyChanged);
        controller->endEdit(3);
        // Joined inside the scope, so the refusal happens while the host call is still open. Its
        // flag must not appear in the combined restart below.
        std::thread([&] { EXPECT_EQ(controller->restartComponent(kIoChanged), kResultFalse); }).join();
    }
    // Leaving the scope sends nothing by itself; only the timer does.
    EXPECT_EQ(handler->calls(), std::vector<std::string>{});
    loop->fireTimers();
    // The restart was requested first but arrives last, after the edits. Its flags are joined:
    // kParamValuesChanged (4) and kLatencyChanged (8) give 12.
    const std::vector<std::string> inOneGo = {"beginEdit(3)", "performEdit(3, 0.25)", "endEdit(3)",
                                              "restartComponent(12)"};
    EXPECT_EQ(handler->calls(), inOneGo);
    // A second tick must not send anything again, since the first emptied the queue.
    loop->fireTimers();
    EXPECT_EQ(handler->calls(), inOneGo);

    handler->clear();
    {
        HostCallScope hostCall(controller->notifications());
        controller->restartComponent(kParamValuesChanged);
    }
    // Made outside a host call, this edit first pushes out the waiting restart and then goes
    // itself, without the timer firing.
    controller->beginEdit(8);
    EXPECT_EQ(handler->calls(), (std::vector<std::string>{"restartComponent(4)", "beginEdit(8)"}));

    handler->clear();
    {
        HostCallScope hostCall(controller->notifications());
        controller->endEdit(8);
        asHost()->setComponentHandler(nullptr);
    }
    // Removing the handler also removes the timer that setting it had registered on its loop.
    EXPECT_EQ(loop->timerCount(), 0u);
    EXPECT_EQ(handler->calls(), std::vector<std::string>{}) << "what was kept for a handler goes with it";
}
