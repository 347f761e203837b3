// Object paths: findObject, makeFullPath, findChild, the descendant tests and the
// checked finders.

#include "ObjectTestSupport.h"

#include "Core/CObject.h"

#include <gtest/gtest.h>

#include <string>

using namespace zek;
using namespace zek::test;

namespace {

// The tree of the path cases:
//   root:   plugin { modMain { audio-env, hp1 }, hp1 }, ui, x, x#1
//   shared: project { presets }
class ObjectPaths : public ObjectTreeTest
{
protected:
    // The base SetUp must run first, since root and shared are used right after it. The second "x"
    // becomes "x#1", which the index cases below rely on.
    void SetUp() override
    {
        ObjectTreeTest::SetUp();
        CObject* plugin = add(root, "plugin");
        CObject* main = add(plugin, "modMain");
        add(main, "audio-env");
        add(main, "hp1");
        add(plugin, "hp1");
        add(root, "ui");
        add(root, "x");
        add(root, "x");
        add(add(shared, "project"), "presets");
    }

    // A full name in the root's tree, "<root>" or "<shared>".
    CObject* named(const char* name)
    {
        // The markers stand for objects that a plain lookup cannot give: an empty path finds
        // nothing, and the shared tree is reached through a "shared::" prefix.
        if (std::string(name) == "<root>")
            return root;
        if (std::string(name) == "<shared>")
            return shared;
        // gtest's fatal checks need a void function, so a wrong name is reported here and the null
        // is left for the caller to test.
        CObject* object = root->findObject(name);
        EXPECT_NE(object, nullptr) << name;
        return object;
    }

    std::string describe(CObject* object)
    {
        if (!object)
            return "null";
        if (object == root)
            return "<root>";
        if (object == shared)
            return "<shared>";
        // A full name does not say which tree it belongs to: project under shared is plainly
        // "project". The prefix keeps it apart from a root object of the same name.
        return (object->root() == shared ? "shared:" : "") + utf8(object->getFullName());
    }
};

} // namespace

// Each row states two answers because makeFullPath also gives a name for objects that do not
// exist, where findObject gives null.
TEST_F(ObjectPaths, Grammar)
{
    struct Case
    {
        const char* name;
        const char* from;     // full name of the asking object
        const char* path;
        const char* found;    // describe(findObject): "null", "<root>", "shared:..." or a full name
        // Empty for the root, for the shared object and for a climb above the root, so an empty
        // text alone does not tell these apart.
        const char* fullPath; // makeFullPath
    };
    // A caret climbs one owner. From plugin.modMain.audio-env, "^hp1" climbs to modMain and finds
    // plugin.modMain.hp1, while "^^hp1" climbs on to plugin and finds plugin.hp1. A segment not
    // yet closed by a dot is dropped: ".abc^hp1" from modMain forgets abc, climbs to plugin and
    // ends at plugin.hp1, though no abc exists. In "plugin.modMain.^" the dot has closed modMain,
    // so the caret climbs from there to plugin.
    const Case cases[] = {
        {"empty",                    "plugin.modMain",           "",                      "null",                    ""},
        {"self",                     "plugin.modMain",           ".",                     "plugin.modMain",          "plugin.modMain"},
        {"owner",                    "plugin.modMain",           "^",                     "plugin",                  "plugin"},
        {"owner's owner's child",    "plugin.modMain.audio-env", "^^hp1",                 "plugin.hp1",              "plugin.hp1"},
        {"owner's child",            "plugin.modMain.audio-env", "^hp1",                  "plugin.modMain.hp1",      "plugin.modMain.hp1"},
        {"relative child",           "plugin.modMain",           ".audio-env",            "plugin.modMain.audio-env", "plugin.modMain.audio-env"},
        {"caret drops the segment",  "plugin.modMain",           ".abc^hp1",              "plugin.hp1",              "plugin.hp1"},
        {"absolute",                 "plugin.modMain.hp1",       "plugin.modMain",        "plugin.modMain",          "plugin.modMain"},
        {"absolute with slash",      "plugin.modMain.hp1",       "/plugin.modMain",       "plugin.modMain",          "plugin.modMain"},
        {"absolute from the root",   "<root>",                   "plugin.hp1",            "plugin.hp1",              "plugin.hp1"},
        {"empty segments skipped",   "ui",                       "plugin..modMain.",      "plugin.modMain",          "plugin.modMain"},
        {"dot then caret climbs",    "ui",                       "plugin.modMain.^",      "plugin",                  "plugin"},
        {"trailing dot on self",     "plugin.modMain",           "..",                    "plugin.modMain",          "plugin.modMain"},
        {"slash alone",              "plugin.modMain",           "/",                     "<root>",                  ""},
        {"slash inside a path",      "plugin.modMain",           ".audio-env/ui",         "null",                    "ui"},
        {"shared alone",             "plugin.modMain",           "shared::",              "<shared>",                ""},
        {"shared child",             "plugin.modMain",           "shared::project",       "shared:project",          "project"},
        {"shared grandchild",        "ui",                       "shared::project.presets", "shared:project.presets", "project.presets"},
        {"shared missing",           "ui",                       "shared::nothing.more",  "null",                    "nothing.more"},
        {"one colon is a name",      "plugin.modMain",           "shared:project",        "null",                    "shared:project"},
        {"caret above the root",     "<root>",                   "^",                     "null",                    ""},
        {"caret name above root",    "<root>",                   "^x",                    "null",                    ""},
        {"caret up to the root",     "ui",                       "^",                     "<root>",                  ""},
        {"plain name, index 0",      "ui",                       "x",                     "x",                       "x"},
        {"bare hash, largest",       "ui",                       "x#",                    "x#1",                     "x#1"},
        {"exact index",              "ui",                       "x#1",                   "x#1",                     "x#1"},
        {"missing index",            "ui",                       "x#7",                   "null",                    "x#7"},
        {"unparsed index",           "ui",                       "x#abc",                 "null",                    "x#abc"},
        {"missing second segment",   "ui",                       "plugin.nothing.deeper", "null",                    "plugin.nothing.deeper"},
        {"missing under the root",   "ui",                       "nothing.deeper",        "null",                    "nothing.deeper"},
        {"missing relative",         "plugin.modMain",           ".nothing",              "null",                    "plugin.modMain.nothing"},
        {"attribute is no child",    "ui",                       "plugin.full-name",      "null",                    "plugin.full-name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CObject* from = named(c.from);
        // Fatal, because from is dereferenced next. It ends the whole test, not just this row.
        ASSERT_NE(from, nullptr);
        EXPECT_EQ(describe(from->findObject(c.path)), c.found);
        // The two results can part: in ".audio-env/ui" the slash restarts the full path at "ui",
        // yet the search gives null.
        EXPECT_EQ(utf8(from->makeFullPath(c.path)), c.fullPath);
        CObject* found = from->findObject(c.path);
        // findFullName gives an empty string for a miss and for the root alike, so the expected
        // text is taken from the object itself.
        EXPECT_EQ(utf8(from->findFullName(c.path)), found ? utf8(found->getFullName()) : "");
    }
}

TEST_F(ObjectPaths, SharedPathsWithoutSharedObject)
{
    // The shared object is static state, so it is cleared for this case and put back at the end.
    // Without it "shared::project" has an empty full path, where the Grammar table gets "project".
    CObject::setSharedObject(nullptr);
    CObject* ui = root->findChild("ui");
    EXPECT_EQ(ui->findObject("shared::project"), nullptr);
    EXPECT_EQ(utf8(ui->makeFullPath("shared::project")), "");
    EXPECT_EQ(ui->findObject("shared::"), nullptr);
    CObject::setSharedObject(shared);
}

// findChild takes one local name, not a path: "plugin.modMain" is not split at the dot and finds
// nothing, although both objects exist.
TEST_F(ObjectPaths, FindChildForms)
{
    struct Case
    {
        const char* name;
        const char* child;
        const char* found;
    };
    // With x and x#1 present, "x" and "x#0" name the same child and "x#" picks the largest index,
    // 1. An index that does not parse finds nothing here, whereas creation takes it as 0.
    const Case cases[] = {
        {"plain name",        "x",      "x"},
        {"bare hash",         "x#",     "x#1"},
        {"index 0",           "x#0",    "x"},
        {"index 1",           "x#1",    "x#1"},
        {"hex index",         "x#0x1",  "x#1"},
        {"unparsed",          "x#one",  "null"},
        {"missing base",      "y",      "null"},
        {"missing base hash", "y#",     "null"},
        {"path is no name",   "plugin.modMain", "null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(root->findChild(c.child)), c.found);
    }
}

// A text match has to end at a dot, so "plug" and "plugin.mod" are not owners of plugin.modMain,
// and "^" is not read as a climb to plugin.
TEST_F(ObjectPaths, DescendantTestsCompareText)
{
    struct Case
    {
        const char* name;
        const char* path;
        bool descendant;
        bool selfOrDescendant;
    };
    const Case cases[] = {
        {"empty path",         "",                   true,  true},
        {"owner",              "plugin",             true,  true},
        {"self",               "plugin.modMain",     false, true},
        {"text prefix only",   "plug",               false, false},
        {"sibling prefix",     "plugin.mod",         false, false},
        {"own child",          "plugin.modMain.hp1", false, false},
        {"relative not read",  "^",                  false, false},
    };
    CObject* main = root->findObject("plugin.modMain");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(main->isDescendantOf(c.path), c.descendant);
        EXPECT_EQ(main->isSelfOrDescendantOf(c.path), c.selfOrDescendant);
    }
    // The root's full name equals the empty path, yet the strict test holds, unlike in the self
    // row above: the empty path is a case of its own.
    EXPECT_TRUE(root->isDescendantOf(""));
}

TEST_F(ObjectPaths, CheckedFinders)
{
    CObject* main = root->findObject("plugin.modMain");
    add(root, "rec", "test:recorder");
    // A non-null value to preset the out parameters with, so that "left alone" and "set to null"
    // can be told apart.
    CObject* const marker = root;

    // findObjectChecked
    CObject* any = marker;
    EXPECT_EQ(takeMessage(main->findObjectChecked(any, "^hp1")), "");
    EXPECT_EQ(any, root->findObject("plugin.hp1"));
    any = marker;
    // The message quotes the path as written and then its full path. A miss leaves the out
    // parameter as it was.
    EXPECT_EQ(takeMessage(main->findObjectChecked(any, ".nothing")),
              "Unable to find object '.nothing' ('plugin.modMain.nothing') at plugin.modMain.");
    EXPECT_EQ(any, marker);
    CRecorderObject* recorder = nullptr;
    EXPECT_EQ(takeMessage(main->findObjectChecked(recorder, "rec")), "");
    EXPECT_EQ(recorder, root->findChild("rec"));
    // The cast pointer is only a mark to compare with and must not be dereferenced. Finding an
    // object of the wrong class sets it to null, unlike a miss.
    CDerivedRecorder* derived = reinterpret_cast<CDerivedRecorder*>(marker);
    EXPECT_EQ(takeMessage(main->findObjectChecked(derived, "rec")),
              "Incompatible type of object 'rec' ('rec') at plugin.modMain.");
    EXPECT_EQ(derived, nullptr);

    // findObjectByAttr
    struct Case
    {
        const char* name;
        const char* value; // null: attribute absent
        bool required;
        const char* message;
    };
    // The order matters: "target" stays on the object once set, so the row that needs it absent
    // comes first. "^gone" climbs from plugin.modMain to plugin and is therefore reported as
    // plugin.gone.
    const Case cases[] = {
        {"absent, optional",  nullptr,     false, ""},
        {"empty, required",   "",          true,  "Object name attribute 'target' cannot be empty at plugin.modMain."},
        {"found",             "rec",       true,  ""},
        {"missing",           "^gone",     true,  "Name attribute 'target' refers to a non-existent object '^gone' ('plugin.gone') at plugin.modMain."},
        {"incompatible",      "plugin",    true,  "Name attribute 'target' refers to object 'plugin' ('plugin') of incompatible type at plugin.modMain."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.value) {
            EXPECT_EQ(takeMessage(main->setAttribute("target", CString(c.value), true)), "");
        }
        recorder = reinterpret_cast<CRecorderObject*>(marker);
        EXPECT_EQ(takeMessage(main->findObjectByAttr(recorder, "target", c.required)), c.message);
        if (std::string(c.name) == "found") {
            EXPECT_EQ(recorder, root->findChild("rec"));
        } else if (std::string(c.name) == "missing") {
            EXPECT_EQ(recorder, reinterpret_cast<CRecorderObject*>(marker)); // left unchanged
        } else {
            EXPECT_EQ(recorder, nullptr);
        }
    }
}

TEST_F(ObjectPaths, RemovedOnlyChildFreesItsBaseName)
{
    CObject* ui = root->findChild("ui");
    CObject* only = add(ui, "knob#4");
    EXPECT_EQ(utf8(only->getName()), "knob#4");
    // removeChild detaches the object without deleting it, so the test still has to destroy it
    // below.
    ui->removeChild(only);
    // "knob#" asks for the largest index in use. With the last knob gone there is none, and a
    // leftover 4 must not lead to the removed object.
    EXPECT_EQ(ui->findChild("knob#"), nullptr);
    EXPECT_EQ(ui->childCount(), 0);
    CObject::destroy(only); // no longer in the tree: its owner is not asked again
    EXPECT_EQ(utf8(add(ui, "knob")->getName()), "knob");
}
