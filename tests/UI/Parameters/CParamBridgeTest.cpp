// The parameter bridge against the real audio side: what sendValues sends (hole fill,
// clamping, the local update before the drain, records of another shape), the mirror
// without information, undo titles and the reset variants.

#include "UIParamTestSupport.h"

#include "Audio/CAudioParamInfo.h"
#include "Core/CDataBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace zek::test {
namespace {

// Sends values, resets and undo entries through parameter bridges and compares three views of the
// result: the text of the commands sent, the bridge's mirror and the value on the audio side.
// SetUp must run the base fixture first and then build(); the second fixture puts its own
// definition in between. Calling commands() returns what was sent since the last call, so tests
// call it once to discard the setup's traffic and again to check the step itself. UI parameters on
// a recording owner show which updates a change causes and in what order.
class ParamBridgeTest : public UIParamTest
{
protected:
    void SetUp() override
    {
        UIParamTest::SetUp();
        build();
    }
};

// Element 5 of a group holding 3: one record for elements 3 to 5, 3 and 4 carrying the
// defaults (beyond the three default elements: element 0's, 1).
TEST_F(ParamBridgeTest, AWriteBeyondTheEndFillsTheHoleWithDefaults)
{
    CParamBridge* bands = bridge("bands");
    ASSERT_EQ(bands->getElementCount(0), 3);
    commands();
    const double value = 42.0;
    bands->setElementValues(0, 5, &value);
    // A change line reads as undo entry ("u-" for none), group, [first element+element count],
    // then the values. Writing element 5 with 3 held starts at 3 and covers 5 - 3 + 1 = 3
    // elements, hence [3+3].
    EXPECT_EQ(commands(), Strings{"change-param u- g0 [3+3] 1 1 42"});
    EXPECT_EQ(bands->getElementCount(0), 6);
    double read[4] = {};
    for (int32_t e : {3, 4, 5}) {
        SCOPED_TRACE(e);
        bands->getElementValues(0, e, read);
        EXPECT_EQ(read[0], e == 5 ? 42.0 : 1.0);
        // The mirror and the audio side must agree on the filled elements too. This is why the
        // defaults travel in the record and are not only put into the mirror.
        EXPECT_EQ(audioValue("bands", 0, e), read[0]);
    }
    // Within what is held: only the element written.
    const double inside = 9.0;
    bands->setElementValues(0, 1, &inside);
    EXPECT_EQ(commands(), Strings{"change-param u- g0 [1+1] 9"});
}

TEST_F(ParamBridgeTest, ValuesAreClampedIntoTheRangeEitherWayRound)
{
    struct Case
    {
        const char* name;
        const char* param;
        bool normalised;
        double value;
        const char* sent;
    };
    // The range of "width" is 0 to 1000, so a plain 2000 and a normalised 1.5 both end at 1000.
    // "reversed" has minimum 20 and maximum 10: a clamp that took 20 as the lower bound would turn
    // 12 into 20, so the bounds have to be put in order first. Normalised values keep the given
    // direction: 20 + 0.25 * (10 - 20) = 17.5.
    const Case cases[] = {
        {"plain above max", "width", false, 2000.0, "change-param u- g0 [0+1] 1000"},
        {"plain below min", "width", false, -5.0, "change-param u- g0 [0+1] 0"},
        {"plain inside", "width", false, 250.0, "change-param u- g0 [0+1] 250"},
        {"normalised above 1", "width", true, 1.5, "change-param u- g0 [0+1] 1000"},
        {"normalised below 0", "width", true, -0.5, "change-param u- g0 [0+1] 0"},
        {"reversed range, above", "reversed", false, 25.0, "change-param u- g0 [0+1] 20"},
        {"reversed range, below", "reversed", false, 5.0, "change-param u- g0 [0+1] 10"},
        {"reversed range, inside", "reversed", false, 12.0, "change-param u- g0 [0+1] 12"},
        // Normalised 0 is the given minimum (20), 1 the maximum (10).
        {"reversed range, normalised", "reversed", true, 0.25, "change-param u- g0 [0+1] 17.5"},
    };
    CParamBridge* width = bridge("width");
    CParamBridge* reversed = bridge("reversed");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CParamBridge* target = std::string(c.param) == "width" ? width : reversed;
        // Drops what earlier cases left behind, so that the comparison below sees one command
        // only.
        commands();
        if (c.normalised)
            target->setElementNormValues(0, 0, &c.value);
        else
            target->setElementValues(0, 0, &c.value);
        EXPECT_EQ(commands(), Strings{c.sent});
    }
}

// A NaN lies in no range: the change is refused whole, as host input is; nothing is
// sent, the mirror and the audio side keep their value.
TEST_F(ParamBridgeTest, ANaNIsRefusedWhole)
{
    CParamBridge* width = bridge("width");
    // 250 is neither the default (50) nor an end of the range (0 or 1000), so a value that was
    // reset or clamped by mistake would show.
    const double start = 250.0;
    width->setElementValues(0, 0, &start);
    commands();
    // Comparisons with a NaN are false, so a clamp made of "less than" and "greater than" tests
    // can let it through. The refusal needs a check of its own.
    const double nan = std::nan("");
    struct Case
    {
        const char* name;
        // A plain function pointer: the lambdas below capture nothing and get the bridge and the
        // value as arguments.
        void (*send)(CParamBridge* bridge, double value);
    };
    const Case cases[] = {
        {"plain", [](CParamBridge* b, double v) { b->setElementValues(0, 0, &v); }},
        {"normalised", [](CParamBridge* b, double v) { b->setElementNormValues(0, 0, &v); }},
        {"the second of two normalised elements",
         [](CParamBridge* b, double v) {
             // Element 0 is valid and comes first. Were elements checked and stored one at a time,
             // it would already hold the new value when the NaN in element 1 is met; the check of
             // element 0 below rules that out.
             CUIParamValue values[2];
             values[0][0] = 0.5;
             values[1][0] = v;
             b->setNormValues(0, 0, 2, values, false);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.send(width, nan);
        EXPECT_EQ(commands(), Strings{});
        double read[4] = {};
        width->getElementValues(0, 0, read);
        EXPECT_EQ(read[0], 250.0);
        EXPECT_EQ(audioValue("width"), 250.0);
    }
}

// The mirror and the owner see a change before the audio side's own notification of it
// is drained; the drain then runs at once, without a tick.
TEST_F(ParamBridgeTest, TheChangeIsAppliedLocallyBeforeTheDrain)
{
    CParamBridge* width = bridge("width");
    CTestParamOwner* holder = owner("holder");
    bound(holder, "knob", "width", "2");
    // Empties the holder's log, so that updates caused by the binding don't mix with those of the
    // change.
    holder->take();
    const int32_t clientId = editor.client->clientId();
    // The holder calls this while it records an update and adds the result as "q" and a number:
    // the count of messages still waiting for this client at that moment.
    holder->queuedNow = [&] { return baseConnector->getClientDataCount(clientId); };
    const double value = 600.0;
    width->setElementValues(2, 0, &value);
    // First the local update (the audio side's echo still queued), then the echo.
    EXPECT_EQ(holder->take(), (Strings{"update knob 0 1 q1", "update knob 0 1 q0"}));
    double read[4] = {};
    width->getElementValues(2, 0, read);
    EXPECT_EQ(read[0], 600.0);
    // No tick has run since the write, so an empty queue means that setElementValues itself
    // drained the echo.
    EXPECT_EQ(baseConnector->getClientDataCount(clientId), 0);
}

TEST_F(ParamBridgeTest, ARecordOfAnotherShapeIsIgnored)
{
    CParamBridge* width = bridge("width");
    CTestParamOwner* holder = owner("holder");
    bound(holder, "knob", "width", "0", {{"is-update-on-any-group", "true"}});
    holder->take();
    // Two numbers, because the layout below claims two values per element; even code that trusted
    // the layout would stay inside the array.
    const double values[2] = {900.0, 900.0};
    CAudioParamChange change;
    change.group = 0;
    change.elementCount = 1;
    change.layout = CAudioParamLayout{2, kAudioParamDataFloat, false, false};
    change.values = values;
    // Handed straight to the bridge, without the transport, so the bridge's own comparison of
    // layouts is what rejects the record. The default of 50 must survive, and the owner must hear
    // nothing.
    width->updateParam(change);
    double read[4] = {};
    width->getElementValues(0, 0, read);
    EXPECT_EQ(read[0], 50.0);
    EXPECT_EQ(holder->take(), Strings{});
    // The same values in the parameter's shape are taken.
    change.layout = width->info()->layout();
    // With one value per element and one element, only the first 900 counts. This second half
    // shows that the layout alone caused the refusal above, not the group or the way the record
    // was delivered.
    width->updateParam(change);
    width->getElementValues(0, 0, read);
    EXPECT_EQ(read[0], 900.0);
    EXPECT_EQ(holder->take(), Strings{"update knob 0 1"});
}

// Without information (a parameter that does not exist: "update-param-info" with flag 0)
// every reader gives its neutral result and nothing is sent.
TEST_F(ParamBridgeTest, WithoutInformationReadsAreNeutralAndNothingIsSent)
{
    CParamBridge* missing = bridge("missing", modMain("ui-test.no-such-param"));
    EXPECT_FALSE(missing->hasInfo());
    commands();
    EXPECT_EQ(missing->getDefaultValue(0, 0), 0.0);
    // The neutral normalised value is the middle, 0.5, while the plain one is 0. The two are
    // separate fallbacks, not conversions of each other.
    EXPECT_EQ(missing->getDefaultNormValue(0, 0), 0.5);
    EXPECT_EQ(missing->normToPlain(0, 0.5), 0.0);
    EXPECT_EQ(missing->getElementCount(0), 0);
    // Starts with text in it, to show that normToText clears its output instead of leaving it
    // untouched.
    CString text("x");
    missing->normToText(text, 0, 0, 0.5);
    EXPECT_EQ(utf8(text), "");
    const double value = 1.0;
    missing->setElementValues(0, 0, &value);
    // Neither the undo entry nor the reset may be sent, although the reset asks for an entry of
    // its own: without information there is nothing to act on.
    missing->createUndo(0, false, -1, nullptr, false);
    missing->resetWithUndo(-1, 0, -1, true, false);
    EXPECT_EQ(commands(), Strings{});
}

// Information withdrawn (flag 0) drops the mirror: the UI parameters go inactive.
TEST_F(ParamBridgeTest, InformationWithdrawnMakesUIParametersInactive)
{
    CParamBridge* width = bridge("width");
    CTestParamOwner* holder = owner("holder");
    CUIParam* knob = bound(holder, "knob", "width", "0");
    EXPECT_TRUE(knob->isActive());
    holder->take();
    CDataBuffer message;
    // The two null pointers stand where the information would be. The message is addressed by
    // listener id, so it has to be written with the bridge's current one.
    CUpdateParamInfoMessage::write(message, width->listenerId(), nullptr, nullptr);
    deliver(editor.client->clientId(), message);
    tick();
    EXPECT_FALSE(width->hasInfo());
    EXPECT_EQ(width->getElementCount(0), 0);
    EXPECT_FALSE(knob->updateActivity());
    // One entry, although both the withdrawal and the explicit updateActivity() call could report
    // it: the owner is told on the change of state, not on each query.
    EXPECT_EQ(holder->take(), Strings{"inactive knob"});
    EXPECT_EQ(knob->getValue(0, -1)[0], 0.0);
}

TEST_F(ParamBridgeTest, ChangingTheParamUnlistensBeforeListening)
{
    CParamBridge* width = bridge("width");
    const int32_t first = width->listenerId();
    commands();
    // setAttribute hands back an error list, and takeMessage turns it into text; an empty string
    // means success.
    ASSERT_EQ(takeMessage(width->setAttribute("param", modMain("ui-test.bands").c_str(), true)), "");
    EXPECT_EQ(commands(), (Strings{"unlisten-param", "listen-param"}));
    EXPECT_NE(width->listenerId(), first);
    // The old parameter's information is dropped at once, and the new one's arrives with the tick
    // below. Code that runs between the two must cope with a bridge that has none.
    EXPECT_FALSE(width->hasInfo());
    tick();
    EXPECT_EQ(utf8(width->titleName()), "Bands");
    ASSERT_EQ(takeMessage(width->setAttribute("param", "", true)), "");
    EXPECT_EQ(commands(), Strings{"unlisten-param"});
    // An empty path ends the listening and starts no other, which leaves the id at -1.
    EXPECT_EQ(width->listenerId(), -1);
}

TEST_F(ParamBridgeTest, UndoTitlesNameTheGroups)
{
    struct Case
    {
        const char* name;
        const char* param;
        int32_t group;
        std::vector<int32_t> groups;
        const char* title;
    };
    // A list that isn't empty takes the place of the group argument: group 1 with the list {0, 2}
    // names Main and Aux, not Side. An empty list falls back to the group. A parameter with a
    // single group gets no group names, whatever is passed.
    const Case cases[] = {
        {"own group", "width", 1, {}, "Width change (Side)"},
        {"a list of groups", "width", 1, {0, 2}, "Width change (Main, Aux)"},
        {"single-group parameter", "single", 3, {0, 2}, "Single change"},
    };
    CParamBridge* width = bridge("width");
    CParamBridge* single = bridge("single");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CParamBridge* target = std::string(c.param) == "width" ? width : single;
        CArray<int32_t> groups;
        for (int32_t g : c.groups)
            groups.add(g);
        commands();
        // A fresh formatter numbers undo entries from 1 again, so each case can expect "u1"
        // whatever real id the client gave out.
        lines = CCommandLines();
        target->createUndo(c.group, false, -1, &groups, false);
        EXPECT_EQ(commands(), Strings{"create-undo-data u1 '" + std::string(c.title) + "' m0 k-1"});
        // Closes the entry, so that the next case starts without an open one.
        target->submitUndo();
        EXPECT_EQ(commands(), Strings{"submit-undo-data u1 ''"});
    }
}

TEST_F(ParamBridgeTest, ResetVariants)
{
    struct Case
    {
        const char* name;
        bool inGesture;
        int32_t group;
        int32_t undoId;  // -2: a new entry of the test's own
        bool doCreateUndo;
        Strings sent;
    };
    // An entry that is already there wins over doCreateUndo: inside a gesture, or with a given id,
    // the flag is true and still only the reset is sent. A new entry is created and submitted
    // around the reset only when neither exists.
    const std::vector<Case> cases = {
        {"all groups with a new entry", false, -1, -1, true,
         {"create-undo-data u1 'Width reset' m0 k-1", "reset-param u1 g-1 e0 f0", "submit-undo-data u1 ''"}},
        {"one group with a new entry", false, 1, -1, true,
         {"create-undo-data u1 'Width reset (Side)' m0 k-1", "reset-param u1 g1 e0 f0", "submit-undo-data u1 ''"}},
        {"inside a gesture's entry", true, 1, -1, true, {"reset-param u1 g1 e0 f0"}},
        {"without undo", false, 1, -1, false, {"reset-param u- g1 e0 f0"}},
        {"under a given entry", false, 2, -2, true, {"reset-param u1 g2 e0 f0"}},
    };
    CParamBridge* width = bridge("width");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double value = 700.0;
        // Moves all four groups away from the default of 50, so that the check below can tell the
        // groups that were reset from those left alone.
        for (int32_t g = 0; g < 4; ++g)
            width->setElementValues(g, 0, &value);
        int32_t given = -1;
        if (c.undoId == -2)
            given = editor.client->createUndoData(CString("Given"), false, -1);
        if (c.inGesture)
            width->createUndo(1, false, -1, nullptr, false);
        commands();
        lines = CCommandLines();
        // The entry was created before the formatter was replaced, so its id is registered here by
        // hand; that makes it print as "u1".
        if (given != -1)
            lines.undo(given);
        else if (c.inGesture)
            lines.undo(width->undoId());
        // "given" is -1 except in the last case. For the gesture case the bridge therefore has to
        // find its own open entry.
        width->resetWithUndo(c.group, 0, given, c.doCreateUndo, false);
        EXPECT_EQ(commands(), c.sent);
        for (int32_t g = 0; g < 4; ++g) {
            const bool reset = c.group == -1 || c.group == g;
            EXPECT_EQ(audioValue("width", g), reset ? 50.0 : 700.0) << "group " << g;
        }
        if (c.inGesture) {
            // A reset inside a gesture counts as a change of that gesture.
            EXPECT_TRUE(width->changed());
            width->submitUndo();
        }
        // resetWithUndo doesn't submit an entry it was given, as the expected commands show. It
        // stays with the caller, who removes it here.
        if (given != -1)
            editor.client->removeUndoData(given);
        commands();
    }
    // The "reset" event reaches the same operation.
    const double value = 700.0;
    width->setElementValues(3, 0, &value);
    commands();
    lines = CCommandLines();
    CVariantMap arguments;
    arguments.get("group")->value.setInt(3);
    arguments.get("do-create-undo")->value.setInt(1);
    ASSERT_EQ(takeMessage(width->runEvent("reset", arguments)), "");
    EXPECT_EQ(commands(), (Strings{"create-undo-data u1 'Width reset (Extra)' m0 k-1", "reset-param u1 g3 e0 f0",
                                   "submit-undo-data u1 ''"}));
    EXPECT_EQ(audioValue("width", 3), 50.0);
}

TEST_F(ParamBridgeTest, TextsAndStringItems)
{
    CParamBridge* width = bridge("width");
    CParamBridge* label = bridge("label");
    commands();
    width->setValueText(1, 0, 0, CString("125"));
    width->setValueText(1, 0, 0, CString("not a number"));
    width->setValueText(1, 0, 1, CString("5"));
    // Three writes, one command: text that isn't a number is dropped, and so is value index 1,
    // since an element of "width" has one value, at index 0.
    EXPECT_EQ(commands(), Strings{"change-param u- g1 [0+1] 125"});
    CString text;
    width->getValueText(1, 0, 0, text, 0);
    EXPECT_EQ(utf8(text), "125.00");
    width->getValueText(1, 0, 1, text, 0);
    // The variable still held "125.00" from the read before, so an index out of range empties the
    // output.
    EXPECT_EQ(utf8(text), "");
    label->setValueText(0, 0, 0, CString("Lead"));
    EXPECT_EQ(commands(), Strings{"change-param u- g0 [0+1] Lead"});
    EXPECT_EQ(utf8(param("ui-test.label")->getStringValue(0, 0)), "Lead");
    CDataBuffer bytes;
    label->setRawData(0, 0, 0, bytes);
    // An empty buffer written to the string parameter sends nothing, and so cannot replace "Lead"
    // on the audio side.
    EXPECT_EQ(commands(), Strings{});
}

// A parameter of five values per element: a UI parameter's value has four slots, so
// neither of its writes reaches the audio side (it would read past the slots).
class ParamBridgeFiveValuesTest : public UIParamTest
{
protected:
    void SetUp() override
    {
        UIParamTest::SetUp();
        CObject* folder = CObject::sharedObject()->findObject(CString("audio.modMain.ui-test"));
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the test never runs on
        // a half-built fixture.
        ASSERT_NE(folder, nullptr);
        CAudioParamDef* def = nullptr;
        ASSERT_EQ(createWith(folder, def, "audio:param", "quint",
                             {{"element-size", "5"}, {"converter", "cvt.linear"}, {"converter2", "cvt.linear"},
                              {"converter3", "cvt.linear"}, {"converter4", "cvt.linear"},
                              {"converter5", "cvt.linear"}, {"is-storable", "true"}, {"visual-name", "Quint"},
                              {"min-values", "0 0 0 0 0"}, {"max-values", "100 100 100 100 100"},
                              {"def-values", "1 2 3 4 5"}}),
                  Strings{});
        build();
        // The definition was created under "audio", so findDef gets a prefix pair that leads from
        // "plugin" to there.
        const CAudioParamDefPrefix remap{"plugin", "audio"};
        ASSERT_TRUE(param("ui-test.quint")->findDef(&remap, 1, nullptr, directContext()));
    }
};

TEST_F(ParamBridgeFiveValuesTest, OneUIParameterValueIsNotSentForALongerElement)
{
    CParamBridge* quint = bridge("quint");
    ASSERT_EQ(quint->elementSize(), 5);
    CTestParamOwner* holder = owner("holder");
    CUIParam* knob = bound(holder, "knob", "quint", "0");
    // Rules out the other reason for silence: an inactive UI parameter would send nothing either,
    // and the test would pass without reaching the size check.
    ASSERT_TRUE(knob->isActive());
    commands();
    knob->setValue(0, -1, CUIParamValue{{10.0, 20.0, 30.0, 40.0}});
    knob->setNormValue(0, -1, CUIParamValue{{0.1, 0.2, 0.3, 0.4}});
    EXPECT_EQ(commands(), Strings{});
    // The first of the five defaults, "1 2 3 4 5", and not the 10 that was written.
    EXPECT_EQ(audioValue("quint", 0, 0), 1.0);
}

} // namespace
} // namespace zek::test
