// Schemes: attaching objects to a scheme's attributes, and the binding that follows.

#include "CSchemeTestSupport.h"
#include "ObjectTestSupport.h"

#include "Core/CObject.h"
#include "Core/CScheme.h"

#include <gtest/gtest.h>

#include <string>

using namespace zek;
using namespace zek::test;

namespace {

// root: panel { frozen (read-only) }; each test adds its scheme and attached objects.
class Scheme : public ObjectTreeTest
{
protected:
    void SetUp() override
    {
        ObjectTreeTest::SetUp();
        panel = add(root, "panel");
        // The shared object is taken away only while frozen is made and initialised. It is put
        // back afterwards, so objects added by the tests are made with it, unlike frozen.
        CObject::setSharedObject(nullptr);
        frozen = add(panel, "frozen");
        EXPECT_EQ(takeMessage(frozen->initChilds()), "");
        CObject::setSharedObject(shared);
    }

    void set(CObject* object, const char* name, const char* text)
    {
        // An error counts as a test failure here, so expected errors have to be provoked through
        // attach or a direct setAttribute.
        EXPECT_EQ(takeMessage(object->setAttribute(name, CString(text), true)), "") << name;
    }
    // A scheme with color=red, size=12 and a scheme of its own.
    CObject* addStyle(const char* name = "style")
    {
        // The style becomes a child of panel, where the attached objects find it by name. Its
        // attribute scheme=base is there to show that a scheme's own scheme is not copied on
        // attaching.
        CObject* style = add(panel, name);
        set(style, "color", "red");
        set(style, "size", "12");
        set(style, "scheme", "base");
        return style;
    }
    std::string attach(CObject* object, const char* value, bool callNow = true)
    {
        // Calls the scheme processing directly and does not set the object's "scheme" attribute,
        // so that attribute shows up only if it came from the scheme. An empty result means
        // success.
        return takeMessage(CScheme::processSchemeAttribute(*object, CString(value), callNow));
    }
    // The present ones among a few attribute names: "color=red size=12".
    static std::string shown(CObject* object, const char* const* names)
    {
        std::string out;
        // The output follows the order of names, not that of the attribute map, and names has to
        // end with nullptr. Absent attributes are left out, while one with an empty text would
        // show as "name=".
        for (; *names; ++names) {
            if (!object->attributes().findValue(*names))
                continue;
            out += (out.empty() ? "" : " ") + std::string(*names) + "=" + utf8(object->getAttrString(*names));
        }
        return out;
    }
    // The binding of object to scheme: "-" none, "*" every attribute, else "left>right ...".
    static std::string binding(CObject* scheme, CObject* object)
    {
        // A binding is kept on both sides: the scheme maps the object to its attribute pairs, and
        // the object lists the scheme among its subscriptions. If only one side is there, the
        // result is a text no case expects, so the test fails.
        const CObject::AttrSubscriberMap::Node* entry = scheme->attrSubscribers().find(object);
        const bool subscribed = object->subscriptions().find(scheme) != nullptr;
        if (!entry)
            return subscribed ? "subscription only" : "-";
        if (!subscribed)
            return "entry only";
        // An entry without pairs means that the whole scheme is bound; it is not the same as
        // having no entry.
        if (entry->value.isEmpty())
            return "*";
        std::string out;
        for (auto* node = entry->value.first(); node; node = CObject::AttrMapping::next(node))
            out += (out.empty() ? "" : " ") + utf8(node->key) + ">" + utf8(node->value);
        return out;
    }

    CObject* panel = nullptr;
    CObject* frozen = nullptr;
};

// Covers what the style has at first, what it gets later (missing) and the renamed target (tint).
// Other attributes of the object do not appear in the expected texts.
const char* const kShownNames[] = {"color", "missing", "scheme", "size", "tint", nullptr};

} // namespace

TEST_F(Scheme, ValueForms)
{
    struct Case
    {
        const char* name;
        const char* value;
        // In the form of binding(): the scheme's attribute on the left, the object's on the right.
        const char* binding;
        const char* attached; // after attaching
        const char* changed;  // after the scheme set color=blue missing=m scheme=s2 size=14
    };
    // The first word names the scheme and each later one an attribute, with an optional new name
    // after "=". In "style color=tint color" the first word copies red to tint; the second
    // replaces the pair by color>color and copies red to color. When the scheme turns blue only
    // color follows, and tint stays red. A word with one side empty uses the other side for both.
    const Case cases[] = {
        {"empty value",             "",                       "-",                     "",                  ""},
        {"blank value",             "   ",                    "-",                     "",                  ""},
        {"unknown scheme",          "nosuch color",           "-",                     "",                  ""},
        {"indexed word",            "style#0 color",          "-",                     "",                  ""},
        {"lone slash",              "/ color",                "-",                     "",                  ""},
        {"one attribute",           "style color",            "color>color",           "color=red",         "color=blue"},
        {"renamed",                 "style color=tint",       "color>tint",            "tint=red",          "tint=blue"},
        {"blank runs",              "  style  color   size ", "color>color size>size", "color=red size=12", "color=blue size=14"},
        {"empty right part",        "style color=",           "color>color",           "color=red",         "color=blue"},
        {"empty left part",         "style =tint",            "tint>tint",             "",                  ""},
        {"equals alone skipped",    "style = color",          "color>color",           "color=red",         "color=blue"},
        {"third part ignored",      "style color=tint=size",  "color>tint",            "tint=red",          "tint=blue"},
        {"missing attribute waits", "style missing",          "missing>missing",       "",                  "missing=m"},
        {"scheme bound, not copied","style scheme",           "scheme>scheme",         "",                  "scheme=s2"},
        {"later word remaps",       "style color=tint color", "color>color",           "color=red tint=red","color=blue tint=red"},
        {"absolute path",           "/panel.style size",      "size>size",             "size=12",           "size=14"},
        {"relative path",           "/^style size",           "size>size",             "size=12",           "size=14"},
        {"whole scheme",            "style",                  "*",                     "color=red size=12", "color=blue missing=m scheme=s2 size=14"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CObject* style = addStyle();
        CObject* probe = add(panel, "probe");
        // Taken before attaching, as binding a whole scheme could otherwise overwrite the name
        // unnoticed.
        const std::string fullName = utf8(probe->getFullName());
        // Forms that find no scheme also return no error; only the missing binding shows that
        // nothing was attached.
        EXPECT_EQ(attach(probe, c.value), "");
        EXPECT_EQ(binding(style, probe), c.binding);
        EXPECT_EQ(shown(probe, kShownNames), c.attached);
        set(style, "color", "blue");
        set(style, "missing", "m");
        set(style, "scheme", "s2");
        set(style, "size", "14");
        EXPECT_EQ(shown(probe, kShownNames), c.changed);
        // The scheme's own name never becomes the object's.
        EXPECT_EQ(utf8(probe->getFullName()), fullName);
        // Both objects go at the end of a case so that the next "style" and "probe" are again the
        // only ones of their name. A style left over would be found first.
        CObject::destroy(probe);
        CObject::destroy(style);
    }
}

TEST_F(Scheme, Errors)
{
    struct Case
    {
        const char* name;
        const char* value;
        const char* message;
        const char* binding;
        const char* attached;
    };
    // A circular or read-only scheme is refused before anything is bound or copied. A failing
    // handler comes later: the value and its binding stay, only the words after it are skipped. So
    // "style value color" leaves value=fail and no color.
    const Case cases[] = {
        {"itself by child name",      "probe color",       "Circular scheme 'probe' reference.",                  "-",           ""},
        {"itself by path",            "/panel.probe",      "Circular scheme '/panel.probe' reference.",           "-",           ""},
        {"itself by relative path",   "/. color",          "Circular scheme '/.' reference.",                     "-",           ""},
        {"read-only scheme",          "frozen color",      "Attaching to read-only scheme 'frozen' is an error.", "-",           ""},
        {"handler error",             "style value",       "Handler failed.",                                     "value>value", "value=fail"},
        {"words after it not done",   "style value color", "Handler failed.",                                     "value>value", "value=fail"},
        {"whole scheme handler error","style",             "Handler failed.",                                     "*",           "color=red size=12 value=fail"},
    };
    const char* const names[] = {"color", "size", "value", nullptr};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CObject* style = addStyle();
        set(style, "value", "fail");
        // This object has a handler that rejects the text "fail". The style was added without that
        // type, so it can hold the text without an error.
        CObject* probe = add(panel, "probe", "test:recorder");
        EXPECT_EQ(attach(probe, c.value), c.message);
        EXPECT_EQ(binding(style, probe), c.binding);
        EXPECT_EQ(shown(probe, names), c.attached);
        // Whatever was bound goes with the object: the scheme tells nobody afterwards.
        CObject::destroy(probe);
        // An entry left here would make the next change of the style reach a destroyed object.
        EXPECT_TRUE(style->attrSubscribers().isEmpty());
        set(style, "color", "green");
        CObject::destroy(style);
    }
}

TEST_F(Scheme, CallNowRunsOrQueuesHandlers)
{
    struct Case
    {
        const char* name;
        bool callNow;
        // The number of handler runs logged by the time attach returns.
        size_t loggedAtAttach;
    };
    const Case cases[] = {
        {"handlers at once", true,  1},
        {"handlers queued",  false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CObject* style = add(panel, "style");
        set(style, "value", "7");
        CObject* probe = add(panel, "probe", "test:recorder");
        // Clears what was logged before, so the counts below begin with the attaching.
        objectLog().clear();
        EXPECT_EQ(attach(probe, "style value", c.callNow), "");
        // The value is copied at once in both cases; callNow decides only when the handler runs.
        EXPECT_EQ(utf8(probe->getAttrString("value")), "7");
        EXPECT_EQ(objectLog().size(), c.loggedAtAttach);
        // Runs the queued handler in the second case. In the first nothing is waiting, so the log
        // has one entry either way and no handler runs twice.
        EXPECT_EQ(takeMessage(probe->runPendingAttrHandlers()), "");
        ASSERT_EQ(objectLog().size(), 1u);
        EXPECT_EQ(objectLog()[0], "probe value=7");
        // Later changes of the scheme run the handler at once either way.
        set(style, "value", "8");
        EXPECT_EQ(objectLog().back(), "probe value=8");
        CObject::destroy(probe);
        CObject::destroy(style);
    }
}

TEST_F(Scheme, ChildNameIsSearchedFromTheObjectUpwards)
{
    // panel { style (red), shade (a), shade#1 (b), knob { style (green), hp1 } }
    CObject* outer = addStyle();
    // Two children of one name get the indexes 0 and 1; the word "shade" has to find the first.
    CObject* shadeA = add(panel, "shade");
    CObject* shadeB = add(panel, "shade");
    set(shadeA, "color", "a");
    set(shadeB, "color", "b");
    CObject* knob = add(panel, "knob");
    CObject* inner = add(knob, "style");
    set(inner, "color", "green");
    CObject* hp1 = add(knob, "hp1");
    CObject* other = add(panel, "other");

    struct Case
    {
        const char* name;
        CObject* object;
        const char* value;
        const char* color;
    };
    // The search looks among the object's own children, then among those of its owner, and so on
    // upwards. For hp1 it finds the style in knob and stops there; other is outside knob and gets
    // the red one in panel. The last case attaches other a second time, and its color changes from
    // red to a.
    const Case cases[] = {
        {"own child first",           knob,  "style color", "green"},
        {"owner's child next",        hp1,   "style color", "green"},
        {"further up",                other, "style color", "red"},
        {"smallest index of a name",  other, "shade color", "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(attach(c.object, c.value), "");
        EXPECT_EQ(utf8(c.object->getAttrString("color")), c.color);
    }
    // The colors show which value arrived, these checks which object was bound: the nearer style
    // hides the outer one completely.
    EXPECT_EQ(binding(inner, knob), "color>color");
    EXPECT_EQ(binding(outer, knob), "-");
    EXPECT_EQ(binding(shadeB, other), "-");
}

TEST_F(Scheme, AttachingAgainAddsWords)
{
    CObject* style = addStyle();
    CObject* probe = add(panel, "probe");
    EXPECT_EQ(attach(probe, "style color=tint"), "");
    EXPECT_EQ(attach(probe, "style size color"), "");
    // The second call adds size and replaces the pair for color, so tint is no longer bound. The
    // earlier pairs are extended and not thrown away.
    EXPECT_EQ(binding(style, probe), "color>color size>size");
    // One entry on each side, however often the same two objects are attached.
    EXPECT_EQ(style->attrSubscribers().count(), 1);
    EXPECT_EQ(probe->subscriptions().count(), 1);
}

TEST_F(Scheme, ChangesPassDownAChain)
{
    // style -> a (whole scheme) -> b (a's color as tint)
    CObject* style = addStyle();
    CObject* a = add(panel, "a");
    CObject* b = add(panel, "b");
    // a has to be attached first: b copies from a, which has a color only after this step.
    EXPECT_EQ(attach(a, "style"), "");
    EXPECT_EQ(attach(b, "a color=tint"), "");
    EXPECT_EQ(utf8(b->getAttrString("tint")), "red");
    set(style, "color", "blue");
    EXPECT_EQ(utf8(a->getAttrString("color")), "blue");
    EXPECT_EQ(utf8(b->getAttrString("tint")), "blue");
    set(style, "size", "14");
    // The size reaches a, which is bound to the whole scheme, but b asked for color alone, so the
    // chain ends at a.
    EXPECT_EQ(b->attributes().findValue("size"), nullptr);
}

TEST_F(Scheme, BindingEndsWithEitherObject)
{
    struct Case
    {
        const char* name;
        bool destroyScheme;
    };
    const Case cases[] = {
        {"scheme destroyed",   true},
        {"attached destroyed", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CObject* style = addStyle();
        CObject* probe = add(panel, "probe");
        EXPECT_EQ(attach(probe, "style"), "");
        if (c.destroyScheme) {
            CObject::destroy(style);
            // The scheme removes itself from the object's list on destruction, so the object does
            // not keep a pointer to it.
            EXPECT_TRUE(probe->subscriptions().isEmpty());
            set(probe, "color", "own");
            CObject::destroy(probe);
        } else {
            CObject::destroy(probe);
            // The other direction: the object takes its entry out of the scheme, and the change
            // after this finds nobody to tell.
            EXPECT_TRUE(style->attrSubscribers().isEmpty());
            set(style, "color", "blue");
            CObject::destroy(style);
        }
    }
}

TEST_F(Scheme, CycleOfSchemesStopsWithAnError)
{
    CObject* a = add(panel, "a");
    CObject* b = add(panel, "b");
    set(b, "color", "red");
    // Only one direction is bound so far, so a simply gets red from b.
    EXPECT_EQ(attach(a, "b color"), "");
    // b attached back to a: the copy travels round the cycle until the depth bound.
    const std::string tooDeep = "Change of attribute 'color' passed on through more than 64 bound objects.";
    // Both objects already hold red, so an equal value does not stop the passing on; only the
    // depth bound ends it.
    EXPECT_EQ(attach(b, "a color"), tooDeep);
    // The failed attach left its binding in place: a later change started from a runs round the
    // same cycle and ends with the same error.
    EXPECT_EQ(takeMessage(a->setAttribute("color", CString("blue"), true)), tooDeep);
}
