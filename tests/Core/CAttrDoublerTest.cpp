// The attribute doubler: targets resolved at init, its "value" passed on as text.

#include "CSchemeTestSupport.h"
#include "ObjectTestSupport.h"

#include "Core/CAttrDoubler.h"
#include "Core/CObject.h"

#include <gtest/gtest.h>

#include <string>

using namespace zek;
using namespace zek::test;

namespace {

// root: panel { a, b (recorders), c (plain), frozen (read-only) }
class AttrDoubler : public ObjectTreeTest
{
protected:
    // Builds the tree afresh for each test. The base SetUp runs first because root and shared are
    // used here, and the classes are registered before any object is added.
    void SetUp() override
    {
        ObjectTreeTest::SetUp();
        registerSchemeClasses();
        panel = add(root, "panel");
        a = add(panel, "a", "test:recorder");
        b = add(panel, "b", "test:recorder");
        c = add(panel, "c");
        // frozen is added and initialised while no shared object is set, and the shared object is
        // put back afterwards for the tests. This and the initChilds call are all that set frozen
        // apart from c, and ReadOnlyTargetIsLeftAlone depends on that difference.
        CObject::setSharedObject(nullptr);
        frozen = add(panel, "frozen");
        EXPECT_EQ(takeMessage(frozen->initChilds()), "");
        CObject::setSharedObject(shared);
        // Tests compare the whole log, so anything recorded during setup has to go.
        objectLog().clear();
    }

    // A doubler made as markup makes it: attributes set first (handlers queued), then
    // the passes. A null text leaves the attribute out.
    CAttrDoubler* makeDoubler(const char* target, const char* attr, const char* value, std::string& message)
    {
        // Leaving an attribute out differs from giving it blank text, and InitResolvesTargets
        // covers both for target.
        CVariantMap early;
        if (target)
            early.get("target")->value.setFromString(target);
        if (attr)
            early.get("attr")->value.setFromString(attr);
        if (value)
            early.get("value")->value.setFromString(value);
        CAttrDoubler* doubler = nullptr;
        // The pointer and the message come back separately: a failed init still yields a doubler,
        // which the caller can inspect.
        message = takeMessage(panel->createChild(doubler, "core:attr-doubler", "dbl", false, nullptr, &early));
        return doubler;
    }
    // For tests that expect init to succeed. An error message is recorded as a failure, but the
    // doubler is still returned.
    CAttrDoubler* makeDoubler(const char* target, const char* attr, const char* value = nullptr)
    {
        std::string message;
        CAttrDoubler* doubler = makeDoubler(target, attr, value, message);
        EXPECT_EQ(message, "");
        return doubler;
    }
    // Returns the error text of the whole pass, empty on success, so a target's error shows up
    // here.
    std::string setValue(CObject* doubler, const char* text)
    {
        return takeMessage(doubler->setAttribute("value", CString(text), true));
    }
    // Keeps the order and repeats of the resolved list, so a target named twice appears twice.
    static std::string targetNames(const CAttrDoubler* doubler)
    {
        std::string out;
        for (int i = 0; i < doubler->targets().count(); ++i)
            out += (out.empty() ? "" : " ") + utf8(doubler->targets()[i]->getName());
        return out;
    }
    // Joins the lines without clearing the log, so later calls in the same test include the
    // earlier entries.
    static std::string logText()
    {
        std::string out;
        for (const std::string& line : objectLog())
            out += (out.empty() ? "" : "; ") + line;
        return out;
    }

    CObject* panel = nullptr;
    CObject* a = nullptr;
    CObject* b = nullptr;
    CObject* c = nullptr;
    CObject* frozen = nullptr;
};

} // namespace

TEST_F(AttrDoubler, InitResolvesTargets)
{
    struct Case
    {
        const char* name;
        const char* target;
        const char* message;
        const char* targets;
    };
    // The doubler is a child of panel, so ^a names its sibling, while panel.b and /panel.c spell
    // out the way through panel. In the last row a was resolved before the missing path and stays
    // in the list, and ^b is never reached.
    const Case cases[] = {
        {"no target attribute", nullptr,             "No target objects specified.",     ""},
        {"blank target",        "   ",               "No target objects specified.",     ""},
        {"one relative path",   "^a",                "",                                 "a"},
        {"blank runs",          "  ^a   panel.b  ",  "",                                 "a b"},
        {"leading slash",       "/panel.c",          "",                                 "c"},
        {"same object twice",   "^a ^a",             "",                                 "a a"},
        {"missing path stops",  "^a ^gone ^b",       "Target object '^gone' not found.", "a"},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        std::string message;
        CAttrDoubler* doubler = makeDoubler(t.target, "value", nullptr, message);
        EXPECT_EQ(message, t.message);
        // Expected even in the rows with an error message; fatal because targetNames reads through
        // the pointer.
        ASSERT_NE(doubler, nullptr);
        EXPECT_EQ(targetNames(doubler), t.targets);
        // Each row creates a child named dbl under panel, so the previous one is removed first.
        CObject::destroy(doubler);
    }
}

TEST_F(AttrDoubler, MarkupValueReachesTheTargetsAtStart)
{
    CAttrDoubler* doubler = makeDoubler("^a ^b", "value", "7");
    ASSERT_NE(doubler, nullptr);
    // No setValue call is needed: the value given at creation has already been passed on when
    // createChild returns, in target order.
    EXPECT_EQ(logText(), "a value=7; b value=7");
    EXPECT_EQ(utf8(b->getAttrString("value")), "7");
}

TEST_F(AttrDoubler, LaterValuePassesAtOnceToEveryNamedTarget)
{
    CAttrDoubler* doubler = makeDoubler("^a ^b ^a", "value");
    // Without a value at creation nothing is passed, so the log below comes from setValue alone.
    EXPECT_EQ(logText(), "");
    EXPECT_EQ(setValue(doubler, "x"), "");
    // Targets are not merged: a is named twice and receives the value twice, in the order written.
    EXPECT_EQ(logText(), "a value=x; b value=x; a value=x");
}

TEST_F(AttrDoubler, ValuePassesAsText)
{
    struct Case
    {
        const char* name;
        // Captureless lambdas convert to this plain function pointer, so a row can store either
        // text or a typed value.
        void (*store)(CObject* doubler);
        const char* text;
        // The type found on the target after the pass, not the type stored on the doubler.
        CVariant::Type type;
    };
    // The target works out the type again from the text it gets. A stored double of 0.5 arrives as
    // 0.5000 and stays a string, since fractions are not turned into numbers, while the integer -3
    // becomes text and then an integer again.
    const Case cases[] = {
        {"integer text",     [](CObject* d) { EXPECT_EQ(d->setAttribute("value", CString("12"), true), nullptr); },   "12",     CVariant::kTypeInt},
        {"fraction text",    [](CObject* d) { EXPECT_EQ(d->setAttribute("value", CString("0.5"), true), nullptr); },  "0.5",    CVariant::kTypeString},
        {"boolean text",     [](CObject* d) { EXPECT_EQ(d->setAttribute("value", CString("true"), true), nullptr); }, "true",   CVariant::kTypeBool},
        {"stored double",    [](CObject* d) { EXPECT_EQ(d->setAttrChecked("value", 0.5, true), nullptr); },           "0.5000", CVariant::kTypeString},
        {"stored integer",   [](CObject* d) { EXPECT_EQ(d->setAttrChecked("value", int32_t(-3), true), nullptr); },   "-3",     CVariant::kTypeInt},
    };
    // One doubler serves all rows, so each pass must replace the value and type left in level by
    // the row before.
    CAttrDoubler* doubler = makeDoubler("^c", "level");
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        t.store(doubler);
        CVariant* level = c->attributes().findValue("level");
        ASSERT_NE(level, nullptr);
        EXPECT_EQ(utf8(c->getAttrString("level")), t.text);
        EXPECT_EQ(level->type(), t.type);
    }
}

TEST_F(AttrDoubler, AttrIsReadAtEveryPass)
{
    CAttrDoubler* doubler = makeDoubler("^c", "level");
    EXPECT_EQ(setValue(doubler, "1"), "");
    // Redirects later passes only: level keeps the 1 it already received, and the 2 goes to gain.
    EXPECT_EQ(takeMessage(doubler->setAttribute("attr", CString("gain"), true)), "");
    EXPECT_EQ(setValue(doubler, "2"), "");
    EXPECT_EQ(utf8(c->getAttrString("level")), "1");
    EXPECT_EQ(utf8(c->getAttrString("gain")), "2");
}

TEST_F(AttrDoubler, AttrSetOnlyAfterInitIsNeverSeen)
{
    CAttrDoubler* doubler = makeDoubler("^c", nullptr, "5");
    // Taken after creation, so it covers only the two calls below. An unchanged count also rules
    // out a value stored under some other name, which the lookup of level would miss.
    const int before = c->attributes().count();
    EXPECT_EQ(takeMessage(doubler->setAttribute("attr", CString("level"), true)), "");
    EXPECT_EQ(setValue(doubler, "6"), "");
    EXPECT_EQ(c->attributes().count(), before);
    EXPECT_EQ(c->attributes().findValue("level"), nullptr);
}

TEST_F(AttrDoubler, FirstTargetErrorStopsThePass)
{
    CAttrDoubler* doubler = makeDoubler("^a ^b", "value", "ok");
    // Creation has already passed ok to both targets; those entries would hide what the failing
    // pass does.
    objectLog().clear();
    EXPECT_EQ(setValue(doubler, "fail"), "Handler failed.");
    EXPECT_EQ(logText(), "a value=fail");
    // The target keeps the new value although its handler failed. Nothing is rolled back, and b
    // still holds the value from creation.
    EXPECT_EQ(utf8(a->getAttrString("value")), "fail");
    EXPECT_EQ(utf8(b->getAttrString("value")), "ok");
}

TEST_F(AttrDoubler, ReadOnlyTargetIsLeftAlone)
{
    // frozen comes first, so c can only get the value if the pass goes on after skipping it. The
    // skip is not reported as an error.
    CAttrDoubler* doubler = makeDoubler("^frozen ^c", "level");
    EXPECT_EQ(setValue(doubler, "3"), "");
    EXPECT_EQ(frozen->attributes().findValue("level"), nullptr);
    EXPECT_EQ(utf8(c->getAttrString("level")), "3");
}

TEST_F(AttrDoubler, ValueComingBackDuringAPassIsNotPassedAgain)
{
    // The doubler is its own first target: the value it sets on itself is stored, and the
    // pass goes on to the next target instead of starting over without end.
    CAttrDoubler* doubler = makeDoubler(". ^a", "value");
    EXPECT_EQ(setValue(doubler, "x"), "");
    EXPECT_EQ(logText(), "a value=x");
    EXPECT_EQ(utf8(doubler->getAttrString("value")), "x");
    // A second value must still get through, so the block on re-entry has to end with the pass
    // that set it.
    EXPECT_EQ(setValue(doubler, "y"), "");
    EXPECT_EQ(logText(), "a value=x; a value=y");
}
