// CReadOut on the real audio side, the view events raised directly: the text it shows
// (value text, "default-value", the default bridge), typed text submitted in one change
// or refused, the element, and the gestures with drag switched off.

#include "KnobTestSupport.h"

#include "Core/CVariantMap.h"
#include "UI/Controls/CReadOut.h"
#include "UI/Parameters/CUIParam.h"

#include <gtest/gtest.h>

#include <string>

namespace zek::test {
namespace {

// The run-time templates the read-out makes its children from, and a read-out on
// "ui.editor.<bridge>" in group 1 that edits on a single click.
const char* const kReadOutTemplates =
    "<template name='ui:ui-param' class='ui:ui-param'/>"
    "<template name='ui:ui-param-controller' class='ui:ui-param-controller' sensitivity='1'"
    " interface-client='ui.editor.client'/>"
    "<template name='test:readout' class='ui:readout' placement='top' width='74' height='16'"
    " ui-param-tag='ui:ui-param' ui-param-controller-tag='ui:ui-param-controller'"
    " is-vertical-controller='true' group-selector='1' is-read-only='true'"
    " is-editbox-on-singleclick='true'/>";

class ReadOut : public KnobTest
{
protected:
    void buildReadOutWindow(std::initializer_list<const char*> bridges)
    {
        buildKnobWindow(bridges, kReadOutTemplates);
    }

    // A read-out under the main view with the attributes given (markup drops "false",
    // so flags are given as 0 or 1).
    CReadOut* readOut(const char* name, Attributes more)
    {
        CVariantMap late;
        for (const auto& [key, value] : more)
            late.get(key.c_str())->value.setFromString(value.c_str());
        CReadOut* made = nullptr;
        EXPECT_EQ(takeMessage(mainView->createChild(made, CString("test:readout"), CString(name), true, &late,
                                                    nullptr)),
                  "");
        tick();
        commands();
        return made;
    }

    static std::string title(CReadOut* r) { return utf8(r->getAttrString("title")); }
    static std::string shown(CReadOut* r)
    {
        return r->wrapper() && r->wrapper()->paragraphCount() > 0 ? utf8(r->wrapper()->paragraph(0).displayText)
                                                                   : std::string();
    }
    // What the edit box reports when the user leaves it with this text.
    static std::string type(CReadOut* r, const char* text)
    {
        CVariantMap map;
        map.get("text")->value.setFromString(CString(text));
        map.get("paragraph-index")->value.setInt(0);
        return takeMessage(r->runEvent(CString("editbox-text-changed"), map));
    }
    static CVariantMap args(std::initializer_list<std::pair<const char*, double>> values)
    {
        CVariantMap map;
        for (const auto& [name, value] : values)
            map.get(name)->value.setDouble(value);
        return map;
    }
    static std::string send(CReadOut* r, const char* event, CVariantMap map)
    {
        return takeMessage(r->runEvent(CString(event), map));
    }
};

TEST_F(ReadOut, ShowsTheValueTextOrItsFallbacks)
{
    buildReadOutWindow({"width", "bands"});
    bridge("absent", modMain("ui-test.no-such-param"));
    struct Case
    {
        const char* name;
        Attributes attributes;
        const char* shown;
        bool disabled;
    };
    const Case cases[] = {
        {"value", {{"bridge", "ui.editor.width"}, {"element", "0"}}, "50.00", false},
        {"second element", {{"bridge", "ui.editor.bands"}, {"element", "1"}, {"group-selector", "0"}}, "2.00", false},
        // A negative element shows "default-value" and is disabled.
        {"negative element", {{"bridge", "ui.editor.width"}, {"element", "-1"}, {"default-value", "--"}}, "--", true},
        // No UI parameter: a plain text field, "default-value" while it is empty.
        {"no bridge", {{"default-value", "n/a"}}, "n/a", false},
        // A parameter that is not there has no value text: "default-value" first ...
        {"absent, default value", {{"bridge", "ui.editor.absent"}, {"default-value", "off"}}, "off", true},
        // ... else the default bridge's text of the same element.
        {"absent, default bridge", {{"bridge", "ui.editor.absent"}, {"bridge-def", "ui.editor.width"}}, "50.00", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CReadOut* r = readOut(c.name, c.attributes);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(title(r), c.shown);
        EXPECT_EQ(shown(r), c.shown);
        EXPECT_EQ(r->isDisabled(), c.disabled);
    }
}

TEST_F(ReadOut, TheTextFollowsTheParameterAndTheElement)
{
    buildReadOutWindow({"width", "bands"});
    CReadOut* r = readOut("r", {{"bridge", "ui.editor.bands"}, {"group-selector", "0"}, {"default-value", "--"}});
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(title(r), "1.00");
    struct Case
    {
        const char* element;
        const char* shown;
        bool disabled;
    };
    const Case cases[] = {{"2", "3.00", false}, {"2", "3.00", false}, {"-1", "--", true}, {"0", "1.00", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        ASSERT_EQ(takeMessage(r->setAttribute(CString("element"), CString(c.element), true)), "");
        EXPECT_EQ(title(r), c.shown);
        EXPECT_EQ(r->isDisabled(), c.disabled);
    }
    // A change from the audio side shows in the converter's format.
    CUIParamValue value;
    value[0] = 42.5;
    r->valueParam()->setValue(0, 0, value);
    tick();
    EXPECT_EQ(title(r), "42.50");
}

TEST_F(ReadOut, TypedTextIsSubmittedInOneChangeOrRefused)
{
    buildReadOutWindow({"width"});
    struct Case
    {
        const char* name;
        const char* defaultValue;
        const char* typed;
        double audio;       // width of group 1 afterwards
        size_t undoSteps;
        const char* shown;
    };
    const Case cases[] = {
        {"a number", "", "120", 120.0, 1, "120.00"},
        {"clamped by the converter", "", "2000", 1000.0, 1, "1000.00"},
        // Text the converter cannot parse: nothing sent, the value's text back.
        {"not a number", "", "abc", 50.0, 0, "50.00"},
        // Empty text submits "default-value" ...
        {"empty", "7", "", 7.0, 1, "7.00"},
        // ... and nothing when that is the text shown.
        {"empty, default shown", "50.00", "", 50.0, 0, "50.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CReadOut* r = readOut(c.name, {{"bridge", "ui.editor.width"}, {"default-value", c.defaultValue}});
        ASSERT_NE(r, nullptr);
        CUIParamValue start;
        start[0] = 50.0;
        r->valueParam()->setValue(0, 1, start);
        tick();
        commands();
        ASSERT_EQ(title(r), "50.00");
        const size_t before = history().size();
        EXPECT_EQ(type(r, c.typed), "");
        tick();
        EXPECT_NEAR(audioValue("width", 1), c.audio, 1e-9);
        EXPECT_EQ(history().size(), before + c.undoSteps);
        EXPECT_EQ(title(r), c.shown);
        EXPECT_EQ(shown(r), c.shown);
    }
}

TEST_F(ReadOut, WithoutAParameterTheTypedTextStays)
{
    buildReadOutWindow({});
    CReadOut* plain = readOut("plain", {});
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(type(plain, "hello"), "");
    EXPECT_EQ(title(plain), "hello");
    EXPECT_EQ(shown(plain), "hello");
}

TEST_F(ReadOut, DragSwitchedOffLeavesTheWheel)
{
    buildReadOutWindow({"width"});
    struct Case
    {
        const char* dragDisabled;
        double afterDrag;   // width of group 1 after a 10-pixel drag up from 50
    };
    // A drag of 10 pixels up at 0.001 per pixel and sensitivity 1: +0.01 of 0 .. 1000.
    const Case cases[] = {{"1", 50.0}, {"0", 60.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dragDisabled);
        CReadOut* r = readOut(c.dragDisabled[0] == '1' ? "off" : "on",
                              {{"bridge", "ui.editor.width"},
                               {"needs-ui-param-controller", "true"},
                               {"is-ui-param-controller-drag-disabled", c.dragDisabled}});
        ASSERT_NE(r, nullptr);
        ASSERT_NE(r->controller(), nullptr);
        CUIParamValue start;
        start[0] = 50.0;
        r->valueParam()->setValue(0, 1, start);
        tick();
        pointAt(20, 50);
        EXPECT_EQ(send(r, "mouse-press", args({{"x", 20}, {"y", 8}})), "");
        pointAt(20, 40);
        EXPECT_EQ(send(r, "mouse-move", args({{"x", 20}, {"y", -2}})), "");
        EXPECT_EQ(send(r, "mouse-release", args({{"x", 20}, {"y", -2}})), "");
        tick();
        EXPECT_NEAR(audioValue("width", 1), c.afterDrag, 1e-9);
        // The wheel steps whatever the switch: 1 x wheel factor 0.1 of 0 .. 1000.
        EXPECT_EQ(send(r, "mouse-wheel", args({{"delta", 1}})), "");
        tick();
        EXPECT_NEAR(audioValue("width", 1), c.afterDrag + 100.0, 1e-9);
    }
}

TEST_F(ReadOut, AMissingTemplateFailsInit)
{
    buildReadOutWindow({"width"});
    CVariantMap late;
    late.get("bridge")->value.setFromString(CString("ui.editor.width"));
    late.get("ui-param-tag")->value.setFromString(CString("test:no-such-template"));
    CReadOut* made = nullptr;
    EXPECT_NE(takeMessage(mainView->createChild(made, CString("test:readout"), CString("bad"), true, &late, nullptr))
                  .find("Run-time template 'test:no-such-template' does not exist."),
              std::string::npos);
}

} // namespace
} // namespace zek::test
