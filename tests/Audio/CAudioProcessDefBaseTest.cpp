// Process definitions and instantiation: the graph flags, paths below a process, the
// identity of an instantiated process, the slot and init, and what the outermost
// process of a definition applies: remappings (one use per instantiation) and shared
// storages (direct and in a group; a nested group contributes nothing).

#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioProcessDefBase.h"

#include "AudioGraphTestSupport.h"
#include "support/CAppDataTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace zek;
using namespace zek::test;

namespace {

class AudioProcessDef : public testing::Test
{
protected:
    // The destructor body runs before the members are destroyed, so a process left in the slot
    // dies while its context, definition and name still exist. A test that deletes the slot itself
    // has to set it to nullptr, or the process would be deleted twice.
    ~AudioProcessDef() override { delete slot; }

    // Instantiates def into slot under fullName; the error's first line, "" on success.
    std::string instantiate(CAudioProcessDefBase* def, int32_t elementBase = 0, bool skipStack = false,
                            bool skipMultiband = false, uint32_t group = 0)
    {
        // The slot is passed by reference and filled in place, so a second call replaces the
        // process of the first. A test that needs more than the first error line calls
        // CAudioProcessDefBase::instantiate directly.
        return takeMessage(CAudioProcessDefBase::instantiate(def, slot, fullName, &graph.context, group, elementBase,
                                                             &graph.pool(), skipStack, skipMultiband));
    }

    // The attributes are already readable on the returned definition, but it is not finished.
    // Tests that instantiate it call tree.finish first, after adding any children.
    CTestLeafDef* leafDef(const Attributes& attributes = {})
    {
        auto* def = tree.definition<CTestLeafDef>(tree.root, "test:leaf-def", "def", attributes);
        return def;
    }

    // The stores of shared parameters outlive the collector.
    CAppDataTestFolders folders;
    CTestGraphInstance graph;
    CDefinitionTree tree;
    // A process keeps a pointer to this string, not a copy, so it has to outlive the processes
    // made with it.
    const CString fullName{"plugin.modMain.x"};
    CAudioProcessBase* slot = nullptr;
};

} // namespace

TEST_F(AudioProcessDef, ReadsTheGraphFlags)
{
    using Flag = bool (CAudioProcessDefBase::*)() const noexcept;
    // The attribute is paired with a pointer to its getter, so one loop can check the flags. A new
    // flag needs only a new row.
    struct Case { const char* attribute; Flag flag; };
    const Case cases[] = {
        {"is-stacked",        &CAudioProcessDefBase::isStacked},
        {"is-smooth-update",  &CAudioProcessDefBase::isSmoothUpdate},
        {"is-multiband",      &CAudioProcessDefBase::isMultiband},
        {"is-channel-stack",  &CAudioProcessDefBase::isChannelStack},
        {"is-terminal-whole", &CAudioProcessDefBase::isTerminalWhole},
        {"is-prototype",      &CAudioProcessDefBase::isPrototype},
        {"is-outoforder",     &CAudioProcessDefBase::isOutOfOrder},
        {"is-comp-input",     &CAudioProcessDefBase::isCompInput},
    };
    // One definition without attributes supplies the defaults, both in the loop and for the names
    // and numbers after it.
    CAudioProcessDefBase* plain = leafDef();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attribute);
        EXPECT_FALSE((plain->*c.flag)());
        // Only one attribute is set on each definition, so a true result can come from no other
        // flag.
        CAudioProcessDefBase* set = tree.definition<CTestLeafDef>(tree.root, "test:leaf-def", "d", {{c.attribute, "true"}});
        EXPECT_TRUE((set->*c.flag)());
    }

    // The parameter names are kept as plain text. A bypass state id may be negative, unlike the
    // stack index shift, which init rejects below 0.
    CAudioProcessDefBase* named = tree.definition<CTestLeafDef>(
        tree.root, "test:leaf-def", "named",
        {{"multiband-freq-param", "xover"}, {"multiband-count-param", "bands"}, {"stack-param", "groups"},
         {"stack-index-shift", "4"}, {"bypass-state-id", "-3"}});
    EXPECT_EQ(named->multibandFreqParam(), "xover");
    EXPECT_EQ(named->multibandCountParam(), "bands");
    EXPECT_EQ(named->stackParam(), "groups");
    EXPECT_EQ(named->stackIndexShift(), 4);
    EXPECT_EQ(named->bypassStateId(), -3);
    EXPECT_TRUE(plain->multibandFreqParam().isEmpty());
    EXPECT_EQ(plain->stackIndexShift(), 0);
    EXPECT_EQ(plain->bypassStateId(), 0);
}

// "input-combo-mode" is compared exactly with "avg", then "max"; anything else sums.
TEST_F(AudioProcessDef, ComboModeByExactText)
{
    struct Case { const char* text; int32_t mode; };
    // The match is case-sensitive, so "Max" and "AVG" fall through to the sum, as does a missing
    // attribute, written here as nullptr. Unknown text is not an error.
    const Case cases[] = {
        {"avg", CAudioProcessBase::kComboAverage},
        {"max", CAudioProcessBase::kComboMaximum},
        {"Max", CAudioProcessBase::kComboSum},
        {"AVG", CAudioProcessBase::kComboSum},
        {"sum", CAudioProcessBase::kComboSum},
        {nullptr, CAudioProcessBase::kComboSum},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(none)");
        CAudioProcessDefBase* def = leafDef(c.text ? Attributes{{"input-combo-mode", c.text}} : Attributes{});
        EXPECT_EQ(def->inputComboMode(), c.mode);
    }
}

TEST_F(AudioProcessDef, NegativeStackIndexShiftFails)
{
    // A bare object has not been initialised yet, so the test can run init itself and look at the
    // error.
    CObject* def = tree.bare(tree.root, "test:leaf-def", "def", {{"stack-index-shift", "-1"}});
    EXPECT_EQ(takeMessage(def->init()), "Invalid stack index shift value '-1' specified.");
    // The shift is stored before it is checked, so a failed init does not put it back to 0.
    EXPECT_EQ(static_cast<CAudioProcessDefBase*>(def)->stackIndexShift(), -1) << "the value stays";
}

TEST(AudioProcessDefPaths, ResolvesAgainstTheFullName)
{
    struct Case { const char* relative; const char* base; const char* resolved; };
    // Each caret drops one name from the end of the base, and the rest is appended: "^gain" on
    // plugin.modMain.x gives plugin.modMain.gain. A dot before the first name changes nothing.
    // Four carets on three names stop at the empty path instead of failing, and a leading slash
    // ignores the base.
    const Case cases[] = {
        {"gain",      "plugin.modMain.x", "plugin.modMain.x.gain"},
        {".gain",     "plugin.modMain.x", "plugin.modMain.x.gain"},
        {"^gain",     "plugin.modMain.x", "plugin.modMain.gain"},
        {"^.gain",    "plugin.modMain.x", "plugin.modMain.gain"},
        {"^^",        "plugin.modMain.x", "plugin"},
        {"^^^^",      "plugin.modMain.x", ""},
        {"",          "plugin.modMain.x", "plugin.modMain.x"},
        {"/plugin.y", "plugin.modMain.x", "plugin.y"},
        {"a.b",       "plugin.modMain.x", "plugin.modMain.x.a.b"},
        {"^io-params.channel-group-solo", "plugin.modMain.bypass", "plugin.modMain.io-params.channel-group-solo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.relative);
        EXPECT_EQ(utf8(CAudioProcessDefBase::resolvePath(c.relative, c.base)), c.resolved);
    }
}

// The process keeps the caller's name, the definition, the context with its pool table,
// the group, the stack-copy flag and element base + "stack-index-shift".
TEST_F(AudioProcessDef, InstantiateSetsTheIdentity)
{
    CTestLeafDef* def = leafDef({{"stack-index-shift", "2"}});
    ASSERT_EQ(tree.finish(def), "");
    struct Case { const char* name; bool skipStack; bool skipMultiband; };
    // The stack-copy flag follows skipStack alone; the band case sets both flags because a band is
    // also expected to report itself as a stack copy.
    const Case cases[] = {
        {"outermost",            false, false},
        {"a copy in a stack",    true,  false},
        {"a band of a multiband", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Base 3 and the definition's shift of 2 give element index 5. Group 7 is passed through
        // unchanged, as no shift applies to it.
        ASSERT_EQ(instantiate(def, 3, c.skipStack, c.skipMultiband, 7), "");
        ASSERT_NE(slot, nullptr);
        // The address is compared, not the text: the process has to refer to the caller's own
        // string.
        EXPECT_EQ(slot->name(), &fullName);
        EXPECT_EQ(slot->definition(), def);
        EXPECT_EQ(slot->context(), &graph.context);
        // The pool table comes from the context, while the buffer pool is the one handed to
        // instantiate; the two are checked separately for that reason.
        EXPECT_EQ(slot->poolTable(), &graph.pools);
        EXPECT_EQ(slot->bufferPool(), &graph.pool());
        EXPECT_EQ(slot->groupIndex(), 7u);
        EXPECT_EQ(slot->elementIndex(), 5);
        EXPECT_EQ(slot->isStackCopy(), c.skipStack);
    }
}

// The slot's old process goes once the new one is in place; attachParams runs before
// init; an init error comes back naming the definition and the process stays.
TEST_F(AudioProcessDef, InstantiateReplacesTheSlotAndRunsInit)
{
    CTestLeafDef* def = leafDef();
    ASSERT_EQ(tree.finish(def), "");
    // The live count is static and shared by the leaf processes, so the test compares against its
    // value at the start and not against fixed numbers.
    const int32_t liveBefore = CTestDefLeaf::live;
    ASSERT_EQ(instantiate(def), "");
    // Only the address is kept, and it is not followed after the next call. It has to differ from
    // the new one because the old process still exists while its successor is created; freeing it
    // first could let the same address be used again.
    CAudioProcessBase* first = slot;
    ASSERT_EQ(instantiate(def), "");
    EXPECT_NE(slot, first);
    EXPECT_EQ(CTestDefLeaf::live, liveBefore + 1) << "the old process was destroyed";
    // The calls are recorded per process, so the list shows just the two made on the second one.
    EXPECT_EQ(static_cast<CTestDefLeaf*>(slot)->calls, (std::vector<std::string>{"attachParams", "init"}));

    CTestLeafDef* failing = tree.definition<CTestLeafDef>(tree.root, "test:leaf-def", "failing", {{"test-fail-init", "true"}});
    ASSERT_EQ(tree.finish(failing), "");
    // The direct call keeps the whole error list: the cause is its first line, and the
    // definition's name is in its last line. The list then belongs to the test, which releases it
    // below.
    CErrorList* error = CAudioProcessDefBase::instantiate(failing, slot, fullName, &graph.context, 0, 0, &graph.pool(),
                                                          false, false);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(utf8(error->line(0)), "Init failed.");
    EXPECT_NE(utf8(error->line(error->lineCount() - 1)).find("// failing"), std::string::npos);
    CErrorList::release(error);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->definition(), failing) << "the process stays in the slot";
    // The failed process took the place of the earlier one, so the count is still one above the
    // start.
    EXPECT_EQ(CTestDefLeaf::live, liveBefore + 1);
}

// Each remapping pair, both names resolved against the full name, counts one use per
// outermost instantiation; the process gives its uses back when it dies.
TEST_F(AudioProcessDef, RemappingsCountOneUsePerInstantiation)
{
    CTestLeafDef* def = leafDef();
    CObject* remap = tree.bare(def, "audio:param-remap", "remap");
    // Pairs are separated by semicolons, with the name to redirect on the left and its target on
    // the right. Against plugin.modMain.x the first pair sends plugin.modMain.x.m.mode to
    // plugin.modMain.mode, and the second sends plugin.modMain.gain to plugin.gain.
    tree.bare(remap, "content", "content", {{"value", "m.mode = ^mode; ^gain = /plugin.gain"}});
    // The content child has to exist before the remap object is completed, and the remap before
    // the definition is finished.
    ASSERT_EQ(tree.complete(remap), "");
    ASSERT_EQ(tree.finish(def), "");
    CAudioParamCollector* collector = graph.instance.collector;
    const CString orig("plugin.modMain.x.m.mode");

    // A second pointer keeps two processes alive at once; using the slot again would destroy the
    // first and leave a single use.
    CAudioProcessBase* second = nullptr;
    ASSERT_EQ(instantiate(def), "");
    ASSERT_EQ(takeMessage(CAudioProcessDefBase::instantiate(def, second, fullName, &graph.context, 0, 0,
                                                            &graph.pool(), false, false)),
              "");
    EXPECT_TRUE(collector->isRemapped(orig));
    // A lookup under the redirected name has to return the very parameter object of the target,
    // not one with equal content.
    EXPECT_EQ(collector->findParam(orig), collector->getParam("plugin.modMain.mode"));
    EXPECT_EQ(collector->findParam("plugin.modMain.gain"), collector->getParam("plugin.gain"));

    // A stacked copy or a band applies none of its own.
    CAudioProcessBase* copy = nullptr;
    ASSERT_EQ(takeMessage(CAudioProcessDefBase::instantiate(def, copy, fullName, &graph.context, 0, 0,
                                                            &graph.pool(), true, false)),
              "");
    // The copy must not give back a use it never took. If it did, the count would go from 2 to 1
    // here and reach 0 with the next delete, and the "one use left" check would fail.
    delete copy;
    EXPECT_TRUE(collector->isRemapped(orig));

    delete second;
    EXPECT_TRUE(collector->isRemapped(orig)) << "one use left";
    // Deleting the last process ends both pairs.
    delete slot;
    slot = nullptr;
    EXPECT_FALSE(collector->isRemapped(orig));
    EXPECT_FALSE(collector->isRemapped("plugin.modMain.gain"));
}

// Shared storages become shared parameters of the outermost process: direct children
// and those of a group object; a group inside a group contributes nothing.
TEST_F(AudioProcessDef, SharedStoragesBecomeSharedParameters)
{
    CTestLeafDef* def = leafDef();
    // Each storage is completed as soon as it is made, with its owner already in the tree, and
    // before the definition is finished. The item is the name in the local store, while the
    // parameter path comes from the storage's place in the tree.
    auto storage = [&](CObject* owner, const char* param, const char* item) {
        CObject* s = tree.bare(owner, "audio:param-shared-storage", "storage",
                               {{"param", param}, {"data-name", item}, {"storage-type", "local"}});
        EXPECT_EQ(tree.complete(s), "");
    };
    storage(def, "meter-rmstime", "integration-time");
    CObject* group = tree.bare(def, "core:object", "uicolor-params");
    storage(group, "palette", "uicolor-palette");
    // The storage below this object completes without error and is still not collected, so the
    // count stays at 2 and nothing is reported.
    CObject* nested = tree.bare(group, "core:object", "deeper");
    storage(nested, "lost", "lost-item");
    ASSERT_EQ(tree.finish(def), "");
    ASSERT_EQ(def->sharedStorages().count(), 2);
    // The path is kept relative, with a leading dot, and is joined to the full name at
    // instantiation: .meter-rmstime becomes plugin.modMain.x.meter-rmstime. The name of a group
    // becomes part of the path.
    EXPECT_EQ(utf8(def->sharedStorages()[0]->path), ".meter-rmstime");
    EXPECT_EQ(utf8(def->sharedStorages()[1]->path), ".uicolor-params.palette");

    ASSERT_EQ(instantiate(def), "");
    CAudioParamCollector* collector = graph.instance.collector;
    CAppData& store = CAppDataLocal::global();
    struct Case { const char* param; const char* item; int listeners; };
    // The last row uses the path the nested storage would have had, and expects that nothing
    // listens on either side.
    const Case cases[] = {
        {"plugin.modMain.x.meter-rmstime",          "integration-time", 1},
        {"plugin.modMain.x.uicolor-params.palette", "uicolor-palette",  1},
        {"plugin.modMain.x.uicolor-params.deeper.lost", "lost-item",    0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.param);
        const CString item(c.item);
        // A shared parameter is tied in both directions, so one listener is expected on the store
        // item and one on the parameter.
        EXPECT_EQ(store.listenerCount(store.getItemId(item)), c.listeners);
        CAudioParam* param = collector->getParam(c.param);
        // The collector's listeners are counted under the parameter's address, passed as a 64-bit
        // integer.
        EXPECT_EQ(collector->listenerCount(int64_t(reinterpret_cast<intptr_t>(param))), c.listeners);
    }
    delete slot;
    slot = nullptr;
}
