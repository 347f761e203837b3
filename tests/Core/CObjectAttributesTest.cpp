// Attributes: expansion of references, deferred handlers, live references.

#include "ObjectTestSupport.h"

#include "Core/CObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

// root: panel { knob { hp1 } }; shared: project
class ObjectAttributes : public ObjectTreeTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to come first, since root and shared are used right below.
        ObjectTreeTest::SetUp();
        panel = add(root, "panel", "test:recorder");
        knob = add(panel, "knob", "test:recorder");
        hp1 = add(knob, "hp1", "test:recorder");
        project = add(shared, "project");
        set(panel, "width", "10");
        set(panel, "caption", "Panel-Cap");
        set(panel, "is-show-real-range", "true");
        set(panel, "target-path", "panel");
        set(panel, "brightness", "0.5");
        set(project, "app-version", "1.4.2");
        // Starts each test with an empty log, whatever building the tree has recorded, so that
        // tests can compare the whole log.
        objectLog().clear();
    }

    void set(CObject* object, const char* name, const char* text, bool callNow = true)
    {
        // An empty message means success, so every call through this helper also asserts that the
        // set raised no error.
        EXPECT_EQ(takeMessage(object->setAttribute(name, CString(text), callNow)), "") << name;
    }
    std::string get(CObject* object, const char* name) { return utf8(object->getAttrString(name)); }

    CObject* panel = nullptr;
    CObject* knob = nullptr;
    CObject* hp1 = nullptr;
    CObject* project = nullptr;
};

} // namespace

TEST_F(ObjectAttributes, Expansion)
{
    struct Case
    {
        const char* name;
        const char* attribute;
        const char* text;
        const char* expected;
    };
    // Replacement starts at the last "{". In the nested row "{target-path}" becomes "panel",
    // leaving "{/panel caption}", which gives "Panel-Cap". In the last row "{b}" is replaced by
    // nothing, and the remaining "{nothing?a" has no closing brace, so it stays as text.
    const Case cases[] = {
        {"no reference",              "a",       "plain",                           "plain"},
        {"brace at the end",          "a",       "text{",                           "text{"},
        {"no closing brace",          "a",       "{abc",                            "{abc"},
        {"closing brace before",      "a",       "}x{y",                            "}x{y"},
        {"same name from the owner",  "width",   "{?-1}",                           "10"},
        {"same name, default",        "height",  "{?-1}",                           "-1"},
        {"same name, empty default",  "depth",   "{?}",                             ""},
        {"named, from the owner",     "a",       "{caption}",                       "Panel-Cap"},
        {"path and name",             "a",       "{/^ is-show-real-range?false}",   "true"},
        {"path and name, default",    "a",       "{/^ nothing?false}",              "false"},
        {"path, same name",           "caption", "{/^?Panel}",                      "Panel-Cap"},
        {"path, same name, default",  "nothing", "{/^?Panel}",                      "Panel"},
        {"path, empty default",       "nothing", "{/^}",                            ""},
        {"missing object, default",   "a",       "{/^gone caption?none}",           "none"},
        {"missing, text after",       "a",       "{nothing}tail",                   "tail"},
        {"full name",                 "a",       "{full-name}.cmods",               "panel.knob.cmods"},
        {"shared object",             "a",       "{/shared::project app-version}",  "1.4.2"},
        {"own only misses owners",    "a",       "{@target-path?none}",             "none"},
        {"own only at a path",        "a",       "{@/^ width}",                     "10"},
        {"path searches upwards",     "a",       "{/.hp1 target-path}",             "panel"},
        {"absolute path",             "a",       "{/panel.knob.hp1 target-path}",   "panel"},
        {"nested, innermost first",   "a",       "{/{target-path} caption}",        "Panel-Cap"},
        {"several, last first",       "a",       "{width}x{caption}",               "10xPanel-Cap"},
        {"inner reference first",     "a",       "{nothing?a{b}",                   "{nothing?a"},
    };
    // All rows write to the same knob, so their order matters. One row leaves "nothing" as "Panel"
    // and the next sets it to empty; without that second row, "{nothing}tail" would find the
    // knob's own "Panel" and not give "tail".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set(knob, c.attribute, c.text);
        EXPECT_EQ(get(knob, c.attribute), c.expected);
    }
}

TEST_F(ObjectAttributes, ExpansionClassifiesTheResult)
{
    set(knob, "a", "{width}");
    // The type is taken from the expanded text: "10" becomes an integer, "true" a boolean, and a
    // missing attribute without a default an empty value.
    EXPECT_EQ(knob->attributes().findValue("a")->type(), CVariant::kTypeInt);
    set(knob, "b", "{is-show-real-range}");
    EXPECT_EQ(knob->attributes().findValue("b")->type(), CVariant::kTypeBool);
    set(knob, "c", "{nothing}");
    EXPECT_EQ(knob->attributes().findValue("c")->type(), CVariant::kTypeEmpty);

    // A variant that is not text is copied as it is; text with no reference too.
    CVariant number;
    number.setDouble(0.25);
    EXPECT_EQ(takeMessage(knob->setAttribute("d", number, true)), "");
    EXPECT_EQ(knob->attributes().findValue("d")->type(), CVariant::kTypeDouble);
    CVariant text;
    // A variant that holds text goes through the same expansion as a plain string.
    text.setFromString("x{caption}");
    EXPECT_EQ(takeMessage(knob->setAttribute("e", text, true)), "");
    EXPECT_EQ(get(knob, "e"), "xPanel-Cap");
}

TEST_F(ObjectAttributes, InsertedReferenceIsExpandedAgain)
{
    // "{width" is stored as it is (no closing brace); a closing brace after the
    // replacement completes it.
    set(panel, "partial", "{width");
    EXPECT_EQ(get(panel, "partial"), "{width");
    set(knob, "a", "{partial}}");
    // "{partial}}" turns into "{width" plus the spare "}", so the next pass sees "{width}" and
    // gets "10" from the panel.
    EXPECT_EQ(get(knob, "a"), "10");
}

TEST_F(ObjectAttributes, SelfReproducingExpansionStops)
{
    // "{z}}" -> "{z{y}{x}" -> "{z{y}" -> "{z}}" -> ... : each value is stored as it is
    // (its last "{" is never closed), but together they reproduce the text.
    set(panel, "z", "{z{y}{x");
    set(panel, "y", "}}");
    EXPECT_EQ(get(panel, "z"), "{z{y}{x");
    CErrorList* error = knob->setAttribute("out", CString("{z}}"), true);
    EXPECT_EQ(takeMessage(error), "Value of attribute 'out' still holds references after 256 replacements.");
    // The limit is hit before anything is stored, so a failed expansion does not leave a
    // half-expanded value behind.
    EXPECT_EQ(knob->attributes().findValue("out"), nullptr);
}

TEST_F(ObjectAttributes, EmptyNameChangesNothing)
{
    EXPECT_EQ(takeMessage(knob->setAttribute("", CString("x"), true)), "");
    EXPECT_EQ(takeMessage(knob->setAttrChecked("", 3, true)), "");
    // An empty name is no error, but neither call may add an entry.
    EXPECT_EQ(knob->attributes().count(), 1); // full-name
}

// ---- handlers -------------------------------------------------------------------------

TEST_F(ObjectAttributes, DeferredHandlersRunOnceWithTheLatestValue)
{
    set(knob, "value", "1", false);
    set(knob, "other", "a", false);
    set(knob, "value", "2", false);
    set(knob, "unhandled", "u", false);
    // With callNow false the value is stored but its handler only queued, so nothing is logged
    // yet.
    EXPECT_TRUE(objectLog().empty());
    EXPECT_EQ(get(knob, "value"), "2"); // stored at once
    EXPECT_EQ(takeMessage(knob->runPendingAttrHandlers()), "");
    // Most recently queued first; "value" stays where it was first queued.
    const std::vector<std::string> expected = {"knob other=a", "knob value=2"};
    EXPECT_EQ(objectLog(), expected);
    // The first run emptied the queue, so a second run calls nothing and the log keeps its two
    // entries.
    EXPECT_EQ(takeMessage(knob->runPendingAttrHandlers()), "");
    EXPECT_EQ(objectLog().size(), 2u);
}

TEST_F(ObjectAttributes, HandlersRunAtOnceWhenAsked)
{
    set(knob, "value", "now");
    EXPECT_EQ(takeMessage(knob->setAttrChecked("other", 7, true)), "");
    EXPECT_EQ(takeMessage(knob->setAttrChecked("value", 0.5, true)), "");
    // Numbers reach the handler too; the log shows the integer as "7" and the double with four
    // decimals.
    const std::vector<std::string> expected = {"knob value=now", "knob other=7", "knob value=0.5000"};
    EXPECT_EQ(objectLog(), expected);
}

TEST_F(ObjectAttributes, DerivedClassHandlerReplacesTheBase)
{
    CObject* derived = add(panel, "d", "test:derived");
    set(derived, "value", "v");
    set(derived, "other", "o");
    // For "value" only the derived handler runs, not both; "other" has no replacement and still
    // reaches the inherited one.
    const std::vector<std::string> expected = {"d derived-value=v", "d other=o"};
    EXPECT_EQ(objectLog(), expected);
}

TEST_F(ObjectAttributes, HandlerErrorStopsAndDroppedHandlersQueueAgain)
{
    set(knob, "value", "v1", false);
    set(knob, "other", "fail", false);
    // "other" was queued last, so it runs first and fails; "value" is then never called and loses
    // its place in the queue.
    CErrorList* error = knob->runPendingAttrHandlers();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(utf8(error->line(0)), "Handler failed.");
    // The returned list belongs to the caller, and its line must be read before the release.
    CErrorList::release(error);
    EXPECT_EQ(objectLog(), std::vector<std::string>{"knob other=fail"});

    // "value" was dropped from the queue; setting it again queues it again.
    set(knob, "value", "v2", false);
    EXPECT_EQ(takeMessage(knob->runPendingAttrHandlers()), "");
    const std::vector<std::string> expected = {"knob other=fail", "knob value=v2"};
    EXPECT_EQ(objectLog(), expected);
}

TEST_F(ObjectAttributes, HandlerErrorKeepsTheValueAndTellsNobody)
{
    set(hp1, "value", "{*/^ value}");
    // Binding hp1 may itself have logged, so the log is cleared before the failing change.
    objectLog().clear();
    EXPECT_EQ(takeMessage(knob->setAttribute("value", CString("fail"), true)), "Handler failed.");
    EXPECT_EQ(get(knob, "value"), "fail");
    // The knob had no "value" when hp1 bound to it, so hp1 began empty. The handler fails after
    // the value is stored but before subscribers are told, so hp1 does not see "fail".
    EXPECT_EQ(get(hp1, "value"), "");
}

// ---- live references ------------------------------------------------------------------

TEST_F(ObjectAttributes, LiveReferenceFollowsTheSource)
{
    set(knob, "glow", "x{*/^ brightness}y");
    EXPECT_EQ(get(knob, "glow"), "x0.5y");
    set(panel, "brightness", "0.9");
    EXPECT_EQ(get(knob, "glow"), "0.9"); // the new value whole
    // Passed on to the subscriber's own subscribers, handler at once.
    set(hp1, "value", "{*/^ glow}");
    set(panel, "brightness", "0.2");
    // One set on the panel travels two steps: panel brightness to knob glow, then knob glow to hp1
    // value.
    EXPECT_EQ(get(hp1, "value"), "0.2");
    EXPECT_EQ(objectLog().back(), "hp1 value=0.2");
}

TEST_F(ObjectAttributes, LiveReferenceForms)
{
    struct Case
    {
        const char* name;
        const char* text;
        const char* expected;
        bool bound;
    };
    // The probe sits under the knob, so "/^" is the knob and "/^^" the panel. The hp1 row binds
    // but reads empty although the panel has a brightness: a live reference looks at the source
    // alone, not at its owners.
    const Case cases[] = {
        {"one word binds nothing",   "{*/^}",              "",    false},
        {"empty reference",          "{*}",                "",    false},
        {"missing source",           "{*/^gone brightness}", "",  false},
        {"source is this object",    "{*/. brightness}",   "",    false},
        {"child name source",        "{*hp1 brightness}",  "",    true},
        {"extra words ignored",      "{*/^^ brightness x}", "0.5", true},
        {"scheme reads as empty",    "{*/^^ scheme}",      "",    true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh probe for each row keeps the subscription of one row out of the count of the
        // next.
        CObject* probe = add(knob, "probe");
        set(probe, "a", c.text);
        EXPECT_EQ(get(probe, "a"), c.expected);
        EXPECT_EQ(probe->subscriptions().count(), c.bound ? 1 : 0);
        CObject::destroy(probe);
    }
    // Destroyed subscribers left every source.
    EXPECT_TRUE(panel->attrSubscribers().isEmpty());
    EXPECT_TRUE(hp1->attrSubscribers().isEmpty());
}

TEST_F(ObjectAttributes, LiveReferenceToAMissingAttributeWaitsForIt)
{
    set(knob, "tint", "{*/^ tint}");
    // The binding is made although the panel has no "tint" yet; creating the attribute later
    // counts as a change and is passed on.
    EXPECT_EQ(get(knob, "tint"), "");
    set(panel, "tint", "red");
    EXPECT_EQ(get(knob, "tint"), "red");
}

TEST_F(ObjectAttributes, SecondBindingOfASourceAttributeWins)
{
    set(knob, "a", "{*/^ brightness}");
    set(knob, "b", "{*/^ brightness}");
    set(panel, "brightness", "0.8");
    // A subscriber keeps one target for each source attribute. Binding "b" takes the place of "a",
    // which keeps the 0.5 it was given when set.
    EXPECT_EQ(get(knob, "a"), "0.5");
    EXPECT_EQ(get(knob, "b"), "0.8");
}

TEST_F(ObjectAttributes, ReadOnlyObjectsAreLeftAlone)
{
    // The child is initialised while no shared object is set, which leaves it read-only. The
    // shared object is put back before the ASSERT, which could leave the test early and skip the
    // restore.
    CObject::setSharedObject(nullptr);
    CObject* frozen = add(panel, "frozen");
    EXPECT_EQ(takeMessage(frozen->initChilds()), "");
    CObject::setSharedObject(shared);
    ASSERT_TRUE(frozen->isReadOnly());
    set(frozen, "glow", "1");
    // The set above reported no error, so writing to a read-only object is ignored without a
    // message.
    EXPECT_EQ(frozen->attributes().findValue("glow"), nullptr);

    // A read-only source gives empty text and no binding.
    set(knob, "a", "{*/^frozen glow}");
    EXPECT_EQ(get(knob, "a"), "");
    EXPECT_TRUE(knob->subscriptions().isEmpty());
    EXPECT_TRUE(frozen->attrSubscribers().isEmpty());
}

TEST_F(ObjectAttributes, DestroyedSourceLeavesItsSubscribers)
{
    CObject* source = add(panel, "source");
    set(source, "level", "1");
    set(knob, "a", "{*/^source level}");
    EXPECT_EQ(knob->subscriptions().count(), 1);
    CObject::destroy(source);
    // Destroying the source also removes the entry on the subscriber's side, so the knob is not
    // left pointing at a dead object.
    EXPECT_TRUE(knob->subscriptions().isEmpty());
}

TEST_F(ObjectAttributes, BindingCycleStopsWithAnError)
{
    CObject* a = add(panel, "a");
    CObject* b = add(panel, "b");
    set(a, "x", "{*/^b x}");
    // Binding back closes the cycle: setting b.x tells a, which tells b, ...
    CErrorList* error = b->setAttribute("x", CString("{*/^a x}"), true);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(utf8(error->line(0)), "Change of attribute 'x' passed on through more than 64 bound objects.");
    CErrorList::release(error);
    // The error ends the passing on but does not undo the bindings; both remain, which is why the
    // next change runs into the limit again.
    EXPECT_EQ(a->subscriptions().count(), 1);
    EXPECT_EQ(b->subscriptions().count(), 1);
    // The next change stops the same way.
    EXPECT_EQ(takeMessage(a->setAttribute("x", CString("go"), true)),
              "Change of attribute 'x' passed on through more than 64 bound objects.");
}
