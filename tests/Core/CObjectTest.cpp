// Class registry, class information, object creation, the passes, destruction, events.

#include "MarkupTestSupport.h"
#include "ObjectTestSupport.h"

#include "Core/CClassInfo.h"
#include "Core/CClassRegistry.h"
#include "Core/CObject.h"
#include "support/RecordingConsole.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

using ObjectCreation = ObjectTreeTest;
using ObjectPasses = ObjectTreeTest;
using ObjectEvents = ObjectTreeTest;

} // namespace

// ---- registry and class information --------------------------------------------------

namespace {

// Two classes with create functions of their own, so that comparing the stored function pointer
// shows which table entry was kept.
struct CFirst : CObject
{
    static CObject* create() { return new CFirst(); }
};
struct CSecond : CObject
{
    static CObject* create() { return new CSecond(); }
};

} // namespace

TEST(ClassRegistry, DuplicateTagRefusedAndFirstKept)
{
    // The first entry registers, the second is refused for its tag, and the third is there to show
    // that the table is abandoned at the first error. The null entry ends the table.
    const CClassTableEntry table[] = {
        {"test:dup", CFirst::create, CObject::registerClass},
        {"test:dup", CSecond::create, CObject::registerClass},
        {"test:after-dup", CSecond::create, CObject::registerClass},
        {nullptr, nullptr, nullptr},
    };
    // The registry is static and holds classes from elsewhere too, so the count is compared with
    // this starting value: one record for the first entry and one for the refused second make 2.
    const int recordsBefore = CClassRegistry::classInfoCount();
    CErrorList* error = CClassRegistry::registerClassTable(table);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(utf8(error->line(0)), "Creator for 'test:dup' has already been registered.");
    EXPECT_EQ(error->lineCount(), 3); // message, raising frame, the table's frame
    // The caller owns a returned error list and has to release it, after the last line has been
    // read from it.
    CErrorList::release(error);

    // The failing entry's record stays in the list; the rest of the table is skipped.
    EXPECT_EQ(CClassRegistry::classInfoCount(), recordsBefore + 2);
    const CClassRegistry::Entry* entry = CClassRegistry::find("test:dup");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->create, &CFirst::create);
    EXPECT_EQ(CClassRegistry::find("test:after-dup"), nullptr);
}

// Each class has its own class information, filled by its base's register function and then by its
// own. In the other order the base's "value" handler would replace the derived one, and the
// comparison of the two "value" entries would fail.
TEST(ClassRegistry, RegisterFunctionsRunBaseFirst)
{
    // This test has no fixture, so it registers the test classes itself before looking them up.
    registerTestClasses();
    const CClassRegistry::Entry* base = CClassRegistry::find("test:recorder");
    const CClassRegistry::Entry* derived = CClassRegistry::find("test:derived");
    ASSERT_NE(base, nullptr);
    ASSERT_NE(derived, nullptr);
    ASSERT_NE(base->classInfo, derived->classInfo);

    // The derived class keeps the base's entries and replaces "value".
    const CClassInfo::AttrMap& baseAttrs = base->classInfo->attrHandlers();
    const CClassInfo::AttrMap& derivedAttrs = derived->classInfo->attrHandlers();
    // The two are "value" and "other": replacing an inherited entry does not add a second one
    // under the same name.
    EXPECT_EQ(derivedAttrs.count(), 2);
    EXPECT_EQ(derivedAttrs.find("other")->value, baseAttrs.find("other")->value);
    EXPECT_NE(derivedAttrs.find("value")->value, baseAttrs.find("value")->value);
    // The handler belongs to CObject, so finding it in both maps shows that inheritance reaches
    // down from CObject through the recorder to the derived class.
    for (const CClassInfo* info : {base->classInfo, derived->classInfo}) {
        const CClassInfo::EventMap::Node* release = info->eventHandlers().find("release-child-bridged");
        ASSERT_NE(release, nullptr);
        EXPECT_EQ(release->value.handlerWithArgs, &CObject::onReleaseChildBridgedEvent);
        EXPECT_EQ(release->value.takesArguments, 1);
    }
}

// ---- creation -----------------------------------------------------------------------

TEST_F(ObjectCreation, UniqueNamesUnderOneOwner)
{
    struct Case
    {
        const char* name;
        std::vector<const char*> requested; // created in order under one owner
        const char* lastLocalName;
    };
    // A requested index is kept when free; a taken one gives way to the largest index plus one.
    // After x and x#5 a further x asks for 0, which is taken, and gets 5 + 1 = 6, although 1 to 4
    // are free. After x#3 alone, x gets the free index 0. Index 0 is written without a hash, an
    // index that does not parse counts as 0, and a hexadecimal one is rewritten in decimal: 0x10
    // becomes 16.
    const Case cases[] = {
        {"first",                     {"x"},                     "x"},
        {"second",                    {"x", "x"},                "x#1"},
        {"third",                     {"x", "x", "x"},           "x#2"},
        {"free index kept",           {"x", "x#5"},              "x#5"},
        {"taken index 0",             {"x", "x#0"},              "x#1"},
        {"largest plus one",          {"x", "x#5", "x"},         "x#6"},
        {"lowest free not reused",    {"x", "x#1", "x#2", "x#1"}, "x#3"},
        {"index alone",               {"x#3"},                   "x#3"},
        {"index 0 free after others", {"x#3", "x"},              "x"},
        {"unparsed index is 0",       {"x#abc"},                 "x"},
        {"unparsed index taken",      {"x", "x#abc"},            "x#1"},
        {"hex index",                 {"x#0x10"},                "x#16"},
        {"empty name",                {""},                      ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new owner for each row, destroyed at its end, so that no index taken in one row
        // affects the next.
        CObject* owner = add(root, "owner");
        CObject* last = nullptr;
        for (const char* name : c.requested)
            last = add(owner, name);
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(utf8(last->getName()), c.lastLocalName);
        // The name actually given must lead back to the object, also where it differs from the
        // requested one and where it is empty.
        EXPECT_EQ(owner->findChild(last->getName()), last);
        EXPECT_EQ(owner->childCount(), int(c.requested.size()));
        EXPECT_EQ(last->initState(), CObject::kStateCreated);
        CObject::destroy(owner);
    }
}

// The root's full name is empty and adds no leading dot, so its children's full names equal their
// local names. The index belongs to the name and shows up in the full name too.
TEST_F(ObjectCreation, FullNamesJoinTheOwnersFullName)
{
    CObject* plugin = add(root, "plugin");
    CObject* main = add(plugin, "modMain");
    CObject* second = add(main, "hp");
    CObject* third = add(main, "hp");
    EXPECT_EQ(utf8(root->getFullName()), "");
    // For the root the attribute is absent, not present with an empty value.
    EXPECT_EQ(root->attributes().findValue("full-name"), nullptr);
    EXPECT_EQ(utf8(plugin->getFullName()), "plugin");
    EXPECT_EQ(utf8(main->getFullName()), "plugin.modMain");
    EXPECT_EQ(utf8(second->getFullName()), "plugin.modMain.hp");
    EXPECT_EQ(utf8(third->getFullName()), "plugin.modMain.hp#1");
    EXPECT_EQ(utf8(third->getName()), "hp#1");
    EXPECT_EQ(main->owner(), plugin);
    EXPECT_EQ(third->root(), root);
    EXPECT_EQ(third->listenerId(), -1);
}

TEST_F(ObjectCreation, RegisteredTagMakesItsClass)
{
    CObject* child = add(root, "k", "test:derived");
    EXPECT_NE(dynamic_cast<CDerivedRecorder*>(child), nullptr);
    EXPECT_EQ(utf8(child->typeTag()), "test:derived");
    // The addresses are compared, not the contents: the object points at the handler maps of its
    // registered class and has no copy of its own.
    EXPECT_EQ(child->classAttrHandlers(), &CClassRegistry::find("test:derived")->classInfo->attrHandlers());
    EXPECT_EQ(child->classEventHandlers(), &CClassRegistry::find("test:derived")->classInfo->eventHandlers());
    EXPECT_EQ(child->templateObject(), nullptr);
}

// An unregistered tag is not an error: the child becomes a plain CObject that keeps the tag. The
// log line ends with the owner's full name after "//", which is left out under the root, whose
// full name is empty. The tags "template" and "content" also make plain objects but log nothing.
TEST_F(ObjectCreation, UnknownTagMakesPlainObjectAndLogsALine)
{
    struct Case
    {
        const char* name;
        const char* tag;
        bool underNamedOwner;
        const char* line; // null: nothing logged
    };
    const Case cases[] = {
        {"unknown under root",   "test:unknown", false, "Creating CObject 'obj' (tag 'test:unknown')"},
        {"unknown under object", "test:unknown", true,  "Creating CObject 'obj' (tag 'test:unknown') // panel"},
        {"template",             "template",     true,  nullptr},
        {"content",              "content",      true,  nullptr},
    };
    CObject* panel = add(root, "panel");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Created per row, so that it holds the lines of this row alone.
        CRecordingConsole console;
        CObject* owner = c.underNamedOwner ? panel : root;
        CObject* child = nullptr;
        EXPECT_EQ(takeMessage(owner->createChild(child, c.tag, "obj", false)), "");
        ASSERT_NE(child, nullptr);
        // typeid asks for the exact class; a dynamic_cast to CObject would accept a subclass as
        // well.
        EXPECT_EQ(typeid(*child), typeid(CObject));
        EXPECT_EQ(utf8(child->typeTag()), c.tag);
        EXPECT_EQ(child->classEventHandlers(), &CClassInfo::objectClassInfo().eventHandlers());
        std::vector<std::string> expected;
        if (c.line)
            expected.push_back(c.line);
        // Comparing the whole list also catches extra lines, and for the silent tags it demands an
        // empty one.
        EXPECT_EQ(console.lines(), expected);
        CObject::destroy(child);
    }
}

TEST_F(ObjectCreation, RefusedChildrenAreNotCreated)
{
    // Nothing is attached and no name is taken when creation is refused.
    struct Case
    {
        const char* name;
        const char* tag;
        const char* childName;
        const char* message;
    };
    // A registered create function that returns null is an error, unlike an unknown tag, which
    // falls back to a plain CObject. A dot is refused anywhere in the name because it separates
    // the segments of a path.
    const Case cases[] = {
        {"create function gives null", "test:nothing", "n",     "Object of class 'test:nothing' could not be created (child name 'n')."},
        {"dot in the name",            "test:plain",   "a.b",   "Object name 'a.b' must not contain '.'."},
        {"dot after an index",         "test:plain",   "a#1.b", "Object name 'a#1.b' must not contain '.'."},
    };
    CObject* owner = add(root, "owner");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CObject* child = reinterpret_cast<CObject*>(&owner); // any non-null marker
        CObject* const marker = child;
        EXPECT_EQ(takeMessage(owner->createChild(child, c.tag, c.childName, false)), c.message);
        // On refusal this form leaves the out parameter untouched, while the typed form with
        // attribute maps sets it to null when it finds no template or the wrong class.
        EXPECT_EQ(child, marker);
        EXPECT_EQ(owner->childCount(), 0);
        EXPECT_EQ(owner->findChild("n"), nullptr);
        // Looks for "a" because it is the base name of both dotted names: neither may have been
        // entered in the name map before the dot was noticed.
        EXPECT_EQ(owner->findChild("a"), nullptr);
    }
}

TEST_F(ObjectCreation, ReadOnlyObjectRefusesChildrenAndAttributes)
{
    // An object completed while no shared object exists is read-only.
    CObject::setSharedObject(nullptr);
    // The shared object has to be absent when initChilds runs, since that is when the object
    // becomes read-only. Putting it back afterwards does not undo this, as the checks below run
    // with it in place.
    CObject* lonely = add(root, "lonely", "test:recorder");
    EXPECT_EQ(takeMessage(lonely->initChilds()), "");
    CObject::setSharedObject(shared);
    EXPECT_TRUE(lonely->isReadOnly());

    CObject* child = nullptr;
    EXPECT_EQ(takeMessage(lonely->createChild(child, "test:plain", "c", false)),
              "Error adding child to read-only object.");
    EXPECT_EQ(child, nullptr);
    EXPECT_EQ(lonely->childCount(), 0);

    CVariantMap map;
    map.get("value")->value.setFromString("1");
    // Attribute writes are dropped without an error, whereas createChild reports one. The empty
    // message therefore proves nothing by itself, and the missing value is checked as well.
    EXPECT_EQ(takeMessage(lonely->applyAttributes(&map, true)), "");
    EXPECT_EQ(takeMessage(lonely->setAttribute("value", CString("2"), true)), "");
    EXPECT_EQ(lonely->attributes().findValue("value"), nullptr);
    EXPECT_TRUE(objectLog().size() == 1u); // only the pass
}

// ---- typed creation and the passes ----------------------------------------------------

TEST_F(ObjectPasses, RunInOrderAcrossASmallTree)
{
    // As the markup reader does: the parent's first two passes, then each child complete,
    // then the parent's last pass.
    CObject* parent = add(root, "p", "test:recorder");
    // Set before init, the attribute has its handler queued. That is why "p value=v" appears in
    // the log after "initRuntime p" and not before "init p".
    EXPECT_EQ(takeMessage(parent->setAttribute("value", CString("v"), false)), "");
    EXPECT_EQ(takeMessage(parent->init()), "");
    EXPECT_EQ(parent->initState(), CObject::kStateInit);
    EXPECT_EQ(takeMessage(parent->initRuntime()), "");
    EXPECT_EQ(parent->initState(), CObject::kStateInitRuntime);
    CRecorderObject* a = nullptr;
    CRecorderObject* b = nullptr;
    // The typed form takes the child through all three passes before it returns. The last two
    // arguments are the late and the early attributes, here none.
    EXPECT_EQ(takeMessage(parent->createChild(a, "test:recorder", "a", false, nullptr, nullptr)), "");
    EXPECT_EQ(takeMessage(parent->createChild(b, "test:recorder", "b", false, nullptr, nullptr)), "");
    // Runs last so that the parent's final pass sees complete children: it logs 2 children, where
    // init and initRuntime still logged 0.
    EXPECT_EQ(takeMessage(parent->initChilds()), "");
    EXPECT_EQ(parent->initState(), CObject::kStateInitChilds);
    EXPECT_EQ(a->initState(), CObject::kStateInitChilds);
    // The counterpart of the read-only case: here a shared object exists when the last pass runs.
    EXPECT_FALSE(parent->isReadOnly());

    const std::vector<std::string> expected = {
        "init p (0 children)",
        "initRuntime p (0 children)",
        "p value=v", // queued handlers run inside initRuntime
        "init a (0 children)",
        "initRuntime a (0 children)",
        "initChilds a (0 children)",
        "init b (0 children)",
        "initRuntime b (0 children)",
        "initChilds b (0 children)",
        "initChilds p (2 children)",
    };
    EXPECT_EQ(objectLog(), expected);
}

TEST_F(ObjectPasses, FailingChildStaysUntilDestroyed)
{
    struct Case
    {
        const char* name;
        const char* failingPass;
        int stateLeft;
        int passesRun;
    };
    // The state names the last pass that succeeded, while the log also counts the failing one.
    // With initRuntime failing, init has succeeded, so the state is kStateInit, and two passes
    // have been logged.
    const Case cases[] = {
        {"init fails",        "init",        CObject::kStateCreated,     1},
        {"initRuntime fails", "initRuntime", CObject::kStateInit,        2},
        {"initChilds fails",  "initChilds",  CObject::kStateInitRuntime, 3},
    };
    CObject* owner = add(root, "owner");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is shared by all rows and would still hold what creating and destroying the
        // previous child wrote.
        objectLog().clear();
        CVariantMap early;
        // Passed as an early attribute because it has to be on the object before init, the first
        // pass that may be told to fail.
        early.get("fail-pass")->value.setFromString(c.failingPass);
        CRecorderObject* child = nullptr;
        CErrorList* error = owner->createChild(child, "test:recorder", "c", false, nullptr, &early);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(utf8(error->line(0)), "Pass failed.");
        // The last frame names the owner.
        EXPECT_NE(utf8(error->line(error->lineCount() - 1)).find("// owner"), std::string::npos);
        CErrorList::release(error);
        EXPECT_EQ(int(objectLog().size()), c.passesRun);

        CObject* kept = owner->findChild("c");
        ASSERT_NE(kept, nullptr);
        // A failed pass still hands out the child, which stays attached to its owner. Whoever gets
        // the error has to destroy it, or it keeps its place and its name.
        EXPECT_EQ(child, kept);
        EXPECT_EQ(kept->initState(), c.stateLeft);
        CObject::destroy(kept);
        EXPECT_EQ(owner->childCount(), 0);
        EXPECT_EQ(owner->findChild("c"), nullptr);
    }
}

// The class is checked after the child has been attached but before its first pass. The object
// thus stays under its owner in the created state with no pass logged, and since the out parameter
// is null, it can be reached by name alone.
TEST_F(ObjectPasses, WrongClassIsReportedAndStays)
{
    CDerivedRecorder* out = reinterpret_cast<CDerivedRecorder*>(this);
    EXPECT_EQ(takeMessage(root->createChild(out, "test:recorder", "k", false, nullptr, nullptr)),
              "Object of invalid class created (child tag 'test:recorder', child name 'k').");
    EXPECT_EQ(out, nullptr);
    ASSERT_NE(root->findChild("k"), nullptr);
    EXPECT_EQ(root->findChild("k")->initState(), CObject::kStateCreated);
    EXPECT_TRUE(objectLog().empty());

    // A subclass passes the check.
    CRecorderObject* base = nullptr;
    EXPECT_EQ(takeMessage(root->createChild(base, "test:derived", "d", false, nullptr, nullptr)), "");
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->initState(), CObject::kStateInitChilds);
}

// "value" is in both maps and ends as "late"; "caption" is in the early map alone and keeps
// "early".
TEST_F(ObjectPasses, LateAttributesOverrideEarlyOnes)
{
    CVariantMap early;
    early.get("value")->value.setFromString("early");
    early.get("caption")->value.setFromString("early");
    CVariantMap late;
    late.get("value")->value.setFromString("late");
    CRecorderObject* child = nullptr;
    EXPECT_EQ(takeMessage(root->createChild(child, "test:recorder", "k", false, &late, &early)), "");
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(utf8(child->getAttrString("value")), "late");
    EXPECT_EQ(utf8(child->getAttrString("caption")), "early");
    // The handler ran once, in initRuntime, with the latest value.
    const std::vector<std::string> expected = {
        "init k (0 children)",
        "initRuntime k (0 children)",
        "k value=late",
        "initChilds k (0 children)",
    };
    EXPECT_EQ(objectLog(), expected);
}

// ---- run-time templates ----------------------------------------------------------------

namespace {

// Templates come from compiled markup: the shared object holds "knob-tpl" (a recorder
// with two attributes and a child "part"), loaded like the shared document.
class ObjectTemplates : public ObjectTreeTest
{
protected:
    // Loads a document compiled from xml into the object; its template children become
    // templates of that object.
    void load(CObject* object, const char* name, const std::string& xml)
    {
        documents.embed(name, compileXml(xml));
        EXPECT_EQ(takeMessage(object->loadXMLData(name, false)), "");
    }

    // A member of the fixture, so the embedded documents last for the whole test and not just for
    // the call of load.
    CTestDocuments documents;
};

} // namespace

// The search goes from the asking object up through its owners and then to the shared object. From
// inner it meets the panel's own knob-tpl first; from elsewhere no owner has one, so the shared
// template is used.
TEST_F(ObjectTemplates, NearestTemplateWinsAndSharedOnesAreSeenEverywhere)
{
    load(shared, "Shared.xml",
         "<shared><template name='knob-tpl' class='test:recorder' value='template' caption='template'>"
         "<test:plain name='part'/></template></shared>");
    CObject* sharedTemplate = shared->findChild("knob-tpl");
    ASSERT_NE(sharedTemplate, nullptr);
    CObject* panel = add(root, "panel");
    load(panel, "Panel.xml", "<panel><template name='knob-tpl' class='test:derived'/></panel>");
    CObject* nearTemplate = panel->findChild("knob-tpl");
    ASSERT_NE(nearTemplate, nullptr);
    CObject* inner = add(panel, "inner");
    CObject* elsewhere = add(root, "elsewhere");

    EXPECT_TRUE(elsewhere->findTemplate("knob-tpl"));
    EXPECT_TRUE(inner->findTemplate("knob-tpl"));
    // The panel does have a child named inner, but it is not a template, so a matching name is not
    // enough.
    EXPECT_FALSE(inner->findTemplate("inner"));

    // From another branch the shared template is found; early < template < late.
    CVariantMap early;
    early.get("value")->value.setFromString("early");
    early.get("caption")->value.setFromString("early");
    early.get("width")->value.setFromString("5");
    CVariantMap late;
    late.get("caption")->value.setFromString("late");
    CRecorderObject* knob = nullptr;
    // Each attribute shows one step of the order. "value" is set early and by the template, so the
    // template's wins; "caption" is set in all three places and ends as "late"; "width" is set
    // early alone and stays 5.
    EXPECT_EQ(takeMessage(elsewhere->createChild(knob, "knob-tpl", "knob", true, &late, &early)), "");
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(dynamic_cast<CDerivedRecorder*>(knob), nullptr);
    EXPECT_EQ(knob->templateObject(), sharedTemplate);
    // The tag is the class named by the template, not the template name the child was asked for
    // by.
    EXPECT_EQ(utf8(knob->typeTag()), "test:recorder");
    EXPECT_EQ(utf8(knob->getAttrString("value")), "template");
    EXPECT_EQ(utf8(knob->getAttrString("caption")), "late");
    EXPECT_EQ(knob->getAttrInt("width"), 5);
    EXPECT_NE(knob->findChild("part"), nullptr); // the body's children, read in initRuntime
    EXPECT_EQ(knob->initState(), CObject::kStateInitChilds);

    // Under the panel its own template wins.
    CRecorderObject* nearKnob = nullptr;
    EXPECT_EQ(takeMessage(inner->createChild(nearKnob, "knob-tpl", "knob", true, nullptr, nullptr)), "");
    EXPECT_NE(dynamic_cast<CDerivedRecorder*>(nearKnob), nullptr);
    EXPECT_EQ(nearKnob->templateObject(), nearTemplate);

    // Removing a template removes its name.
    CObject::destroy(nearTemplate);
    EXPECT_EQ(inner->findTemplateObject("knob-tpl"), sharedTemplate);
}

// The fourth argument demands a template. "test:recorder" is a registered class, yet creation does
// not fall back to it: nothing is attached and the out parameter is set to null.
TEST_F(ObjectTemplates, RequiredTemplateMissingCreatesNothing)
{
    CObject* owner = add(root, "owner");
    CRecorderObject* out = reinterpret_cast<CRecorderObject*>(this);
    EXPECT_EQ(takeMessage(owner->createChild(out, "test:recorder", "k", true, nullptr, nullptr)),
              "Run-time template 'test:recorder' does not exist.");
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(owner->childCount(), 0);
}

// ---- destruction --------------------------------------------------------------------

TEST_F(ObjectPasses, DestroyTakesTheSubtreeLastChildFirst)
{
    CObject* parent = add(root, "p", "test:recorder");
    add(parent, "a", "test:recorder");
    CObject* b = add(parent, "b", "test:recorder");
    add(b, "b1", "test:recorder");
    add(parent, "c", "test:recorder");
    CObject::destroy(parent);
    // An object is uninitialised before its children, and children go from last to first. So p
    // comes first, then c, then b followed by its own child b1, and a is last.
    const std::vector<std::string> expected = {"uninit p", "uninit c", "uninit b", "uninit b1", "uninit a"};
    EXPECT_EQ(objectLog(), expected);
    EXPECT_EQ(root->childCount(), 0);

    // The freed name starts again at index 0.
    EXPECT_EQ(utf8(add(root, "p")->getName()), "p");
}

TEST_F(ObjectPasses, RemovingOneOfSeveralKeepsTheOthersFindable)
{
    CObject* owner = add(root, "owner");
    CObject* x0 = add(owner, "x");
    CObject* x1 = add(owner, "x");
    CObject* y = add(owner, "y");
    CObject::destroy(x0);
    // With index 0 gone, the plain name leads to the remaining sibling x#1, which is not renamed.
    EXPECT_EQ(owner->findChild("x"), x1);
    EXPECT_EQ(owner->findChild("x#"), x1);
    ASSERT_EQ(owner->childCount(), 2);
    // The remaining children close up and keep their order.
    EXPECT_EQ(owner->childAt(0), x1);
    EXPECT_EQ(owner->childAt(1), y);
    // x#1 is still taken: a new x takes the free index 0.
    EXPECT_EQ(utf8(add(owner, "x")->getName()), "x");
}

// Removal must not rely on the current "full-name" attribute, which anyone can overwrite. Looking
// for "renamed" in the name map would miss the entry "x" and leave it pointing at a destroyed
// object.
TEST_F(ObjectPasses, OverwrittenFullNameStillLeavesTheNameMap)
{
    CObject* owner = add(root, "owner");
    CObject* child = add(owner, "x");
    EXPECT_EQ(takeMessage(child->setAttribute("full-name", CString("owner.renamed"), true)), "");
    CObject::destroy(child);
    EXPECT_EQ(owner->findChild("x"), nullptr);
    EXPECT_EQ(owner->childCount(), 0);
}

// ---- events -------------------------------------------------------------------------

TEST_F(ObjectEvents, RunEventByName)
{
    // Covers both kinds of handler with and without arguments. A handler that takes arguments gets
    // an empty map when none are given, hence count=0, and one that takes none runs as usual when
    // a map is passed.
    CObject* k = add(root, "k", "test:recorder");
    EXPECT_EQ(takeMessage(k->runEvent("ping")), "");
    EXPECT_EQ(takeMessage(k->runEvent("ping-args")), "");
    CVariantMap arguments;
    arguments.get("a")->value.setInt(1);
    EXPECT_EQ(takeMessage(k->runEvent("ping-args", arguments)), "");
    EXPECT_EQ(takeMessage(k->runEvent("ping", arguments)), "");
    const std::vector<std::string> expected = {"ping k", "ping-args k count=0", "ping-args k count=1", "ping k"};
    EXPECT_EQ(objectLog(), expected);
    // Running an event that has no handler is reported as an error, not ignored.
    EXPECT_EQ(takeMessage(k->runEvent("nope")), "Unknown event 'nope'.");
}

TEST_F(ObjectEvents, ReleaseChildDestroysTheSender)
{
    CObject* owner = add(root, "owner", "test:recorder");
    add(owner, "child", "test:recorder");
    CVariantMap arguments;
    // The sender is given as a path, and the event runs on the owner, which finds the child by it
    // and destroys it.
    arguments.get("sender")->value.setFromString("owner.child");
    EXPECT_EQ(takeMessage(owner->runEvent("release-child-bridged", arguments)), "");
    EXPECT_EQ(owner->findChild("child"), nullptr);
    const std::vector<std::string> expected = {"uninit child"};
    EXPECT_EQ(objectLog(), expected);

    // A sender that names nothing, or no sender at all, changes nothing.
    CVariantMap missing;
    missing.get("sender")->value.setFromString("owner.gone");
    EXPECT_EQ(takeMessage(owner->runEvent("release-child-bridged", missing)), "");
    EXPECT_EQ(takeMessage(owner->runEvent("release-child-bridged")), "");
    // Still the one line from the first release: the two calls without a usable sender destroyed
    // nothing and reported no error.
    EXPECT_EQ(objectLog().size(), 1u);
}
