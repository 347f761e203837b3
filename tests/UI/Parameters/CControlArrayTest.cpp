// The control array on the real audio side: controls made from a run-time template per
// object, their values mapped through a value list with the "error" state for unknown
// ones, popup results written back as one undo step, and the undo group's entry removed
// when the array goes.

#include "../Controls/ButtonTestSupport.h"

#include "Audio/CAudioParamDef.h"
#include "UI/Parameters/CControlArray.h"
#include "UI/Views/CViewStateData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zek::test {
namespace {

// A control of the array: a plain view, its view states its own.
class CTestCell : public CView
{
public:
    static CObject* create() { return new CTestCell(); }
};

// Writes down the "popup-result" commands it would run, with the argument names.
class CTestControlArray : public CControlArray
{
public:
    static CObject* create() { return new CTestControlArray(); }
    std::vector<std::string> commandRuns;

protected:
    // Overrides the run without calling the base, so nothing the array would execute takes effect;
    // a test sees each run as one line in commandRuns. The value and its string are added when the
    // arguments hold "object-value", for example "popup-result object-value=2
    // object-value-string=High".
    CErrorList* runCommandList(CVariantMap& arguments) override
    {
        std::string line = "popup-result";
        if (arguments.findValue("object-value"))
            line += " object-value=" + utf8(arguments.getString("object-value")) + " object-value-string=" +
                    utf8(arguments.getString("object-value-string"));
        commandRuns.push_back(line);
        return nullptr;
    }
};

// Tests call buildArrayWindow() first, because array() loads into mainView and names the test:cell
// template made there. The bridges and value lists an array refers to are made next, then array()
// itself, which sets made for the checks that follow.
class ControlArray : public ButtonTest
{
protected:
    void SetUp() override
    {
        ButtonTest::SetUp();
        // Static, so the entries outlive the single test whose set-up registers them. The test
        // classes bring their own create functions but reuse the registerClass of CView and
        // CControlArray.
        static const CClassTableEntry table[] = {
            {"test:cell", CTestCell::create, CView::registerClass},
            {"test:control-array", CTestControlArray::create, CControlArray::registerClass},
            {nullptr, nullptr, nullptr},
        };
        registerClassTableOnce(table);
        // "slots": three elements 1, 3, 9 in 1 .. 20.
        CObject* folder = CObject::sharedObject()->findChild("audio")->findChild("modMain")->findChild("ui-test");
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without
        // the "slots" parameter.
        ASSERT_NE(folder, nullptr);
        CAudioParamDef* def = nullptr;
        // createWith reports its errors as a list of strings; an empty list means the parameter
        // was made with each attribute accepted.
        ASSERT_EQ(createWith(folder, def, "audio:param", "slots",
                             {{"element-size", "1"}, {"converter", "cvt.linear"}, {"is-storable", "true"},
                              {"visual-name", "Slots"}, {"min-values", "1"}, {"max-values", "20"},
                              {"def-values", "1,3,9"}}),
                  Strings{});
    }

    void buildArrayWindow()
    {
        buildWindow();
        const CAudioParamDefPrefix remap{"plugin", "audio"};
        // Binds the parameter to its definition through a prefix remap from "plugin" to "audio".
        // This comes before any array is loaded, so a bridge to "slots" finds a definition.
        ASSERT_TRUE(param("ui-test.slots")->findDef(&remap, 1, nullptr, directContext()));
        ASSERT_EQ(load(mainView, "<ui><template name='test:cell' class='test:cell' has-view-states='true'/></ui>"), "");
    }

    // The array "ui.main.array" with the attributes and child markup; the error text.
    std::string array(const std::string& attributes, const std::string& children = "")
    {
        const std::string error = load(mainView, "<ui><test:control-array name='array' object-tag='test:cell' " +
                                                     attributes + ">" + children + "</test:control-array></ui>");
        // Looked up after a failed load too, so made is null when no such array exists or it has
        // another class. Tests therefore check the returned error text first and made second.
        made = dynamic_cast<CTestControlArray*>(mainView->findObject(CString(".array")));
        return error;
    }
    // The child's name "ui-param-values" is what the tests pass to findChild() when they change
    // the values; bridgeName must match a name given to bridge().
    static std::string valuesParam(const char* bridgeName)
    {
        return std::string("<ui:ui-param name='ui-param-values' bridge='ui.editor.") + bridgeName +
               "' group-selector='0'/>";
    }

    // Objects are named by index from "object0" on. The result is null for an index without an
    // object, so text() and shown() need indexes below objectCount().
    CTestCell* cell(int32_t i) { return dynamic_cast<CTestCell*>(made->findChild(CString(("object" + std::to_string(i)).c_str()))); }
    std::string text(int32_t i, const char* name) { return utf8(cell(i)->getAttrString(name)); }
    // Per control: "value title" and "!" when it is in the error state.
    Strings shown()
    {
        // An empty title still leaves its separating space: value 2 without a title gives "2 ",
        // and value -1 without a title but with the error gives "-1  !" with two spaces. The
        // expected strings depend on this.
        Strings out;
        for (int32_t i = 0; i < made->objectCount(); ++i)
            out.push_back(text(i, "object-value") + " " + text(i, "object-value-title") +
                          (cell(i)->isStateActive(CString("error")) ? " !" : ""));
        return out;
    }

    // Not owned: the array lives in the view tree. After CObject::destroy(made) the pointer is
    // stale until the next array() call sets it again.
    CTestControlArray* made = nullptr;
};

TEST_F(ControlArray, TitleListMakesAndRemovesObjects)
{
    buildArrayWindow();
    CValueList* titles = valueList("titles", {"One", "Two", "Three"});
    // No object-count is given, so the number of objects follows the length of the title list.
    ASSERT_EQ(array("object-title-list='ui.main.titles' unknown-value-char='?'"), "");
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(made->objectCount(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(utf8(made->control(i)->getName()), "object" + std::to_string(i));
        // object-index counts from 0 and object-index-incr from 1, so "object0" has 0 and 1.
        EXPECT_EQ(made->control(i)->getAttrInt("object-index"), i);
        EXPECT_EQ(made->control(i)->getAttrInt("object-index-incr"), i + 1);
    }
    EXPECT_EQ(text(1, "object-title"), "Two");
    // The array reacts inside this call: the new count and titles are checked without running the
    // loop.
    setTexts(titles, {"One", "Two", "Three", "Four", "Five"});
    ASSERT_EQ(made->objectCount(), 5);
    EXPECT_EQ(text(4, "object-title"), "Five");
    EXPECT_EQ(text(4, "object-index-incr"), "5");

    setTexts(titles, {"Uno", "Dos"});
    // The count drops to 2 at once while the surplus objects can still be found by name. Until the
    // loop has run, objectCount() and findChild() disagree about objects 2 to 4.
    EXPECT_EQ(made->objectCount(), 2);
    EXPECT_EQ(text(0, "object-title"), "Uno");
    CObject* removed = made->findChild(CString("object4"));
    ASSERT_NE(removed, nullptr) << "released later, hidden at once";
    EXPECT_TRUE(removed->getAttrBool("is-hidden"));
    // Running the loop until idle carries out the delayed release; before it, "object4" is still a
    // hidden child.
    loop.pumpUntilIdle();
    for (const char* name : {"object2", "object3", "object4"})
        EXPECT_EQ(made->findChild(CString(name)), nullptr) << name;
    EXPECT_NE(made->findChild(CString("object1")), nullptr);
}

TEST_F(ControlArray, CountFromAttributeOrCountParameter)
{
    struct Case
    {
        const char* name;
        const char* attributes;
        int32_t count;
    };
    const Case cases[] = {
        {"no count", "", 0},
        {"count -1", "object-count='-1'", 0},
        {"count 4", "object-count='4' unknown-value-char='?'", 4},
    };
    buildArrayWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(array(c.attributes), "");
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->objectCount(), c.count);
        // Object 3 exists just in the case with four objects. With no title list, its title falls
        // back to unknown-value-char.
        if (c.count > 0) {
            EXPECT_EQ(text(3, "object-title"), "?");
        }
        // Each case loads an array of the same name, so the old one goes first; otherwise the
        // lookup by name in array() could meet the previous case's array.
        CObject::destroy(made);
    }
    // A count parameter rules; its value is rounded half away from zero.
    bridge("single");
    ASSERT_EQ(array("object-count='5'",
                    "<ui:ui-param name='ui-param-count' bridge='ui.editor.single' group-selector='0'/>"),
              "");
    // The attribute asks for 5, but the parameter's value 7 wins.
    EXPECT_EQ(made->objectCount(), 7) << "single's default";
    // 2.5 tells the rounding rules apart: half away from zero gives 3, half to even would give 2.
    setPlain(dynamic_cast<CUIParam*>(made->findChild(CString("ui-param-count"))), {2.5});
    EXPECT_EQ(made->objectCount(), 3);
}

// Slots: minimum 1, elements 1, 3, 9: values 0, 2, 8; the list's items stand for 0, 1, 2.
TEST_F(ControlArray, ValuesMapThroughTheListAndUnknownOnesShowTheError)
{
    buildArrayWindow();
    bridge("slots");
    // The items carry a second part after '|', the value-separator-char set below; the title shown
    // is the part before it, so "High|loud" appears as "High".
    valueList("choices", {"Off", "Low|quiet", "High|loud"});
    ASSERT_EQ(array("object-count='3' object-value-list='ui.main.choices' unknown-value-char='?' "
                    "value-separator-char='|'",
                    valuesParam("slots")),
              "");
    ASSERT_NE(made, nullptr);
    // Plain values 1, 3, 9 minus the minimum 1 give 0, 2, 8. The list has no item 8, so the third
    // object gets value -1, the unknown character as its title and the error state.
    EXPECT_EQ(shown(), (Strings{"0 Off", "2 High", "-1 ? !"}));
    CUIParam* values = dynamic_cast<CUIParam*>(made->findChild(CString("ui-param-values")));
    setPlain(values, {1, 3, 2});
    EXPECT_EQ(shown(), (Strings{"0 Off", "2 High", "1 Low"})) << "mapped into the list: error cleared";
    // Plain 5 becomes 4, past the last item 2, so object 0 turns unknown while the other two keep
    // their values.
    setPlain(values, {5, 3, 2});
    EXPECT_EQ(shown(), (Strings{"-1 ? !", "2 High", "1 Low"}));

    // Disabled: empty titles, the error state left as it was.
    EXPECT_EQ(setAttr(made, "is-disabled", "true"), "");
    EXPECT_EQ(shown(), (Strings{"-1  !", "2 ", "1 "}));
    // The value still follows the parameter while disabled, from -1 to 0, but the error state is
    // not worked out again until the array is enabled, which is why "!" stays beside a valid
    // value.
    setPlain(values, {1, 3, 2});
    EXPECT_EQ(shown(), (Strings{"0  !", "2 ", "1 "}));
    EXPECT_EQ(setAttr(made, "is-disabled", "false"), "");
    EXPECT_EQ(shown(), (Strings{"0 Off", "2 High", "1 Low"}));
}

// A control made for an unknown value shows its "error" state at once; a value that
// becomes unknown later brings the state with its transition.
TEST_F(ControlArray, ANewControlShowsItsErrorAtOnce)
{
    buildArrayWindow();
    bridge("slots");
    valueList("choices", {"Off", "Low", "High"});
    // This template gives the error state a visible effect, opacity 0.5 over a duration of 0.5, so
    // a jump and a transition can be told apart. The array is loaded directly because array() has
    // test:cell as its fixed object-tag.
    ASSERT_EQ(load(mainView, "<ui><template name='test:fading-cell' class='test:cell'>"
                             "<ui:view-state state-name='error' state-attrs='opacity' opacity='0.5' duration='0.5'/>"
                             "</template></ui>"),
              "");
    ASSERT_EQ(load(mainView, "<ui><test:control-array name='array' object-tag='test:fading-cell' object-count='3' "
                             "object-value-list='ui.main.choices' unknown-value-char='?'>" +
                                 valuesParam("slots") + "</test:control-array></ui>"),
              "");
    made = dynamic_cast<CTestControlArray*>(mainView->findObject(CString(".array")));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(shown(), (Strings{"0 Off", "2 High", "-1 ? !"}));
    // No loop or tick runs between load and check, so the opacity can be 0.5 here just because the
    // state was applied without a morph.
    EXPECT_NEAR(cell(2)->getAttrDouble("opacity"), 0.5, 1e-9) << "at once";
    EXPECT_FALSE(cell(2)->stateData()->isAttrMorphRunning);

    CUIParam* values = dynamic_cast<CUIParam*>(made->findChild(CString("ui-param-values")));
    // Object 0 goes from a known value to an unknown one (plain 5 is 4, outside the list) after it
    // was made, which is the case that starts the morph.
    setPlain(values, {5, 3, 2});
    EXPECT_EQ(shown(), (Strings{"-1 ? !", "2 High", "1 Low"}));
    EXPECT_TRUE(cell(0)->stateData()->isAttrMorphRunning) << "later: with the transition";
}

TEST_F(ControlArray, PopupResultWritesOneUndoStep)
{
    struct Case
    {
        const char* name;
        const char* attributes;
        Attributes arguments;
        std::vector<double> audio; // slots 0 .. 2 afterwards
        Strings commands;
    };
    // The chosen index is written as a plain value: index 2 plus the minimum 1 gives 3 for the
    // source object's element. In the first case element 1 already holds 3, and the step is
    // written all the same. In the second, element 0 takes 3, so element 1, which held it, is
    // moved off to the minimum.
    const Case cases[] = {
        {"index 2 from object 1", "", {{"index", "2"}, {"source", ".object1"}}, {1, 3, 9},
         {"create-undo-data u1 'Slots change (Main)' m0 k-1", "change-param u1 g0 [1+1] 3", "submit-undo-data u1 ''"}},
        {"unique values: the other holder goes to 0", "is-unique-values-only='true'",
         {{"index", "2"}, {"source", ".object0"}}, {3, 1, 9},
         {"create-undo-data u1 'Slots change (Main)' m0 k-1", "change-param u1 g0 [0+1] 3",
          "change-param u1 g0 [1+1] 1", // 0.0, clamped to the minimum by the bridge
          "submit-undo-data u1 ''"}},
        {"values update disabled", "is-disable-values-update='true'", {{"index", "2"}, {"source", ".object1"}},
         {1, 3, 9}, {}},
    };
    buildArrayWindow();
    bridge("slots");
    valueList("choices", {"Off", "Low", "High"});
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(array(std::string("object-count='3' object-value-list='ui.main.choices' ") + c.attributes,
                        valuesParam("slots")),
                  "");
        ASSERT_NE(made, nullptr);
        // Each case starts from the same values; the unique-values case leaves 3, 1, 9 behind.
        setPlain(dynamic_cast<CUIParam*>(made->findChild(CString("ui-param-values"))), {1, 3, 9});
        // Takes out the commands recorded by loading and by the reset above, so the later call
        // returns just those of the popup result.
        commands();
        EXPECT_EQ(run(made, "popup-result", c.arguments), "");
        tick();
        for (int32_t e = 0; e < 3; ++e)
            EXPECT_EQ(audioValue("slots", 0, e), c.audio[size_t(e)]) << "element " << e;
        // A fresh CCommandLines starts the undo numbers at u1 again, as each case expects. Without
        // it they would go on counting, as u1 to u3 do in the combined test.
        lines = CCommandLines();
        EXPECT_EQ(commands(), c.commands);
        CObject::destroy(made);
        ++index;
    }
}

TEST_F(ControlArray, CombinedPopupResultIsOneMergeableStepOfTheGroup)
{
    buildArrayWindow();
    bridge("slots");
    valueList("choices", {"Off", "Low", "High"});
    ASSERT_EQ(array("object-count='3' object-value-list='ui.main.choices' interface-client='ui.editor.client'",
                    valuesParam("slots")),
              "");
    ASSERT_NE(made, nullptr);
    tick();
    // The entry is opened without a name; the name comes with the submit. Reading the commands
    // here also empties the record for the checks below.
    EXPECT_EQ(commands(), (Strings{"listen-param", "create-undo-data u1 '' m0 k-1"}))
        << "the group's entry, open from init on";
    const size_t before = history().size();
    // Index 1 plus the minimum 1 writes plain 2 to element 2, the one belonging to the source
    // object.
    EXPECT_EQ(run(made, "popup-result", {{"index", "1"}, {"source", ".object2"}, {"combine-changes", "1"}}), "");
    tick();
    EXPECT_EQ(audioValue("slots", 0, 2), 2.0);
    // The idle entry u1 is withdrawn and replaced by u2, whose m1 goes with combine-changes. After
    // its submit a new idle entry u3 is opened, so the group again holds one open entry.
    EXPECT_EQ(commands(), (Strings{"remove-undo-data u1", "create-undo-data u2 '' m1 k-1", "change-param u2 g0 [2+1] 2",
                                   "submit-undo-data u2 'Slots change (Main)'", "create-undo-data u3 '' m0 k-1"}));
    // Three entries were created, but u1 was removed and u3 is still open, so the history grows by
    // the submitted u2 alone.
    EXPECT_EQ(history().size(), before + 1);
    EXPECT_EQ(history().back(), "Slots change (Main)");

    // Going away, the array takes its open entry back.
    CObject::destroy(made);
    tick();
    EXPECT_EQ(commands(), (Strings{"remove-undo-data u3"}));
}

TEST_F(ControlArray, AttributeModeRunsThePopupCommandsTwice)
{
    buildArrayWindow();
    valueList("choices", {"Off", "Low", "High"});
    // No values parameter is given: in this mode the value is kept in the array's own object-value
    // attribute, and each object shows that one value.
    ASSERT_EQ(array("object-count='2' is-attr-mode='true' is-call-popup-result='true' "
                    "object-value-list='ui.main.choices'"),
              "");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(run(made, "popup-result", {{"index", "2"}, {"source", ".object0"}}), "");
    EXPECT_EQ(made->getAttrInt("object-value"), 2);
    EXPECT_EQ(made->commandRuns, (Strings{"popup-result object-value=2 object-value-string=High",
                                          "popup-result object-value=2 object-value-string=High"}));
    // The source was object 0, yet both objects change because they share the array's value.
    EXPECT_EQ(shown(), (Strings{"2 High", "2 High"}));

    // By string: a matching title sets the value, another leaves it; both refresh.
    EXPECT_EQ(run(made, "set-object-value-by-string", {{"string", "Low"}}), "");
    EXPECT_EQ(shown(), (Strings{"1 Low", "1 Low"}));
    // "Medium" matches no title: the command still reports no error, and the value stays 1 from
    // the step before.
    EXPECT_EQ(run(made, "set-object-value-by-string", {{"string", "Medium"}}), "");
    EXPECT_EQ(made->getAttrInt("object-value"), 1);
}

// Slots' defaults are 1, 3, 9.
TEST_F(ControlArray, ToggleDefaultRemembersPerElementKey)
{
    buildArrayWindow();
    bridge("slots");
    ASSERT_EQ(array("object-count='3'", valuesParam("slots")), "");
    ASSERT_NE(made, nullptr);
    CUIParam* values = dynamic_cast<CUIParam*>(made->findChild(CString("ui-param-values")));
    // Element 2 is set to 7, away from its default 9, so the first toggle has a value to remember.
    setPlain(values, {1, 3, 7});
    struct Step
    {
        const char* element;
        double expected;
    };
    // Key "0": 7 is remembered and 9 set, then 7 comes back, then 9 again. Key "1" has nothing
    // remembered and the value is already the default, so 9 stays. Back on key "0", the 7 stored
    // there returns, which shows that the memories are separate.
    for (const Step& s : {Step{"0", 9}, Step{"0", 7}, Step{"0", 9}, Step{"1", 9}, Step{"0", 7}}) {
        SCOPED_TRACE(s.element);
        EXPECT_EQ(setAttr(made, "element", s.element), "");
        EXPECT_EQ(run(made, "toggle-default-value", {{"object-index", "2"}}), "");
        tick();
        EXPECT_EQ(audioValue("slots", 0, 2), s.expected);
    }
}

TEST_F(ControlArray, AnInactiveValuesParameterDisablesTheArray)
{
    buildArrayWindow();
    // SetUp makes no parameter called "missing", so this bridge has nothing behind it; loading the
    // array still succeeds.
    bridge("missing", modMain("ui-test.missing"));
    ASSERT_EQ(array("object-count='2' unknown-value-char='?'", valuesParam("missing")), "");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isDisabled());
    // Setting the attribute reports no error, but isDisabled() also depends on the parameter and
    // stays true.
    EXPECT_EQ(setAttr(made, "is-disabled", "false"), "");
    EXPECT_TRUE(made->isDisabled()) << "the parameter keeps it disabled";
    // An inactive UI parameter reads 0; made while disabled: error state, empty titles.
    EXPECT_EQ(shown(), (Strings{"0  !", "0  !"}));
}

TEST_F(ControlArray, ErrorsOfTagAndTemplate)
{
    buildArrayWindow();
    // The missing tag is reported even though no object-count is given, so the check does not wait
    // for an object to be made.
    EXPECT_EQ(load(mainView, "<ui><ui:control-array name='untagged'/></ui>"), "Object tag not defined.");
    EXPECT_EQ(load(mainView, "<ui><ui:control-array name='wrong' object-tag='test:nothing' object-count='1'/></ui>"),
              "Run-time template 'test:nothing' does not exist.");
}

} // namespace
} // namespace zek::test
