// Processes and their parameters: declarations bound to runtime parameters or to
// defaults, bindings by name, the per-block masks, parameter filters with their names
// resolved below the process, and what instantiation creates for the outermost process
// (global parameters, directly and in a group, none for a remapped name, the later of
// two declarations of one index, the slot kept when a filter fails).

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamAllocDef.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioProcessDefBase.h"
#include "Audio/ParamFilters/CAudioParamFilter.h"

#include "AudioGraphTestSupport.h"
#include "ParamFilters/ParamFilterFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace zek;
using namespace zek::test;

namespace {

class AudioProcessParams : public AudioParamCollectorTest
{
protected:
    void SetUp() override
    {
        AudioParamCollectorTest::SetUp();
        registerClassTableOnce(audioParamFilterClassTable());
        tree = std::make_unique<CDefinitionTree>();
        context.env = instance->env;
        context.pools = &pools;
        context.collector = collector;
    }
    void TearDown() override
    {
        delete slot;
        slot = nullptr;
        tree.reset();
        AudioParamCollectorTest::TearDown();
    }

    // A float parameter definition over 0..10 (the linear test converter).
    CAudioParamDef* paramDef(CObject* owner, const char* name, bool global, const char* defaults = "1")
    {
        Attributes attributes = {{"element-size", "1"}, {"converter", "cvt.linear"}, {"min-values", "0"},
                                 {"max-values", "10"}, {"def-values", defaults}};
        if (global)
            attributes.push_back({"is-global", "true"});
        CObject* def = tree->bare(owner, "audio:param", name, attributes);
        EXPECT_EQ(tree->complete(def), "");
        return dynamic_cast<CAudioParamDef*>(def);
    }
    CAudioParamAllocDef* alloc(CObject* owner, const char* paramName, const char* index, const Attributes& more = {})
    {
        Attributes attributes = {{"param-name", paramName}, {"index", index}};
        attributes.insert(attributes.end(), more.begin(), more.end());
        CObject* def = tree->bare(owner, "audio:param-alloc", "alloc", attributes);
        EXPECT_EQ(tree->complete(def), "");
        return dynamic_cast<CAudioParamAllocDef*>(def);
    }
    CObject* child(CObject* owner, const char* tag, const Attributes& attributes)
    {
        CObject* object = tree->bare(owner, tag, "child", attributes);
        EXPECT_EQ(tree->complete(object), "");
        return object;
    }

    std::string instantiate(CAudioProcessDefBase* def, uint32_t group = 0, int32_t elementBase = 0)
    {
        return takeMessage(CAudioProcessDefBase::instantiate(def, slot, fullName, &context, group, elementBase,
                                                             &pools.pool(0), false, false));
    }
    CTestDefLeaf* process() const { return static_cast<CTestDefLeaf*>(slot); }

    // The user record of param whose mask is mask, or null.
    static CAudioParamProcessUser* userOf(CAudioParam* param, const uint32_t* mask)
    {
        for (CAudioParamProcessUser* user = param->firstUser(); user; user = user->next) {
            if (user->groupMask == mask)
                return user;
        }
        return nullptr;
    }

    CAudioBufferPoolTable pools;
    CAudioProcessContext context;
    std::unique_ptr<CDefinitionTree> tree;
    const CString fullName{"plugin.modMain.x"};
    CAudioProcessBase* slot = nullptr;
};

} // namespace

// A declaration reads the runtime parameter when its name is remapped or the definition
// holds a global definition of it (its group and element, or -1 with use-all), the
// defaults of a definition that is not global, or the shared empty store.
TEST_F(AudioProcessParams, DeclarationsBindRuntimeParametersOrDefaults)
{
    CTestLeafDef* def = tree->definition<CTestLeafDef>(tree->root, "test:leaf-def", "def");
    CAudioParamDef* gain = paramDef(def, "gain", true);
    CAudioParamDef* local = paramDef(def, "local", false, "3");
    CObject* group = tree->bare(def, "core:object", "grp");
    paramDef(group, "inner", true);
    child(def, "audio:param-remap", {{"orig", "moved"}, {"new", "^target"}});
    alloc(def, "gain", "0");
    alloc(def, "local", "1");
    alloc(def, "missing", "2");
    alloc(def, "grp.inner", "3");
    alloc(def, "moved", "4");
    alloc(def, "gain", "5", {{"use-all-groups", "true"}});
    alloc(def, "gain", "6", {{"use-all-elements", "true"}});
    ASSERT_EQ(tree->finish(def), "");
    ASSERT_EQ(instantiate(def, 2, 1), "");

    enum Kind { kRuntime, kDefaults, kEmpty };
    struct Case { const char* name; int32_t index; Kind kind; const char* param; int32_t group; int32_t element; };
    const Case cases[] = {
        {"global definition",        0, kRuntime,  "plugin.modMain.x.gain",      2,  1},
        {"definition not global",    1, kDefaults, nullptr,                      0,  0},
        {"no definition",            2, kEmpty,    nullptr,                      0,  0},
        {"global, inside a group",   3, kRuntime,  "plugin.modMain.x.grp.inner", 2,  1},
        {"remapped name",            4, kRuntime,  "plugin.modMain.target",      2,  1},
        {"every group",              5, kRuntime,  "plugin.modMain.x.gain",      -1, 1},
        {"every element",            6, kRuntime,  "plugin.modMain.x.gain",      2,  -1},
    };
    const CAudioParamStorage* views[7] = {};
    uint32_t masks[7] = {};
    for (const Case& c : cases)
        process()->bindParamByIndex(c.index, views[c.index], &masks[c.index]);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        switch (c.kind) {
        case kRuntime: {
            CAudioParam* param = collector->getParam(c.param);
            EXPECT_EQ(views[c.index], &param->processValues());
            CAudioParamProcessUser* user = userOf(param, &masks[c.index]);
            ASSERT_NE(user, nullptr);
            EXPECT_EQ(user->changed, process()->paramsChangedFlag());
            EXPECT_EQ(user->group, c.group);
            EXPECT_EQ(user->element, c.element);
            break;
        }
        case kDefaults:
            EXPECT_EQ(views[c.index], &local->info().defaultValues());
            break;
        case kEmpty:
            EXPECT_EQ(views[c.index], &CAudioParamStorage::sharedEmpty());
            break;
        }
    }
    EXPECT_EQ(collector->getParam("plugin.modMain.x.gain")->info(), &gain->info());

    // An index without declaration leaves the slots alone.
    const CAudioParamStorage* untouched = &local->info().defaultValues();
    uint32_t mask = 77;
    process()->bindParamByIndex(9, untouched, &mask);
    EXPECT_EQ(untouched, &local->info().defaultValues());
    EXPECT_EQ(mask, 77u);

    // The process gives its registrations back when it dies.
    delete slot;
    slot = nullptr;
    EXPECT_EQ(collector->getParam("plugin.modMain.x.gain")->firstUser(), nullptr);
    EXPECT_EQ(collector->getParam("plugin.modMain.target")->firstUser(), nullptr);
}

// The block after a rebuild shows update() every mask full (bound and unbound); a change
// of a bound parameter's audio-side values raises the process's flag and the group's
// bit for the next block only.
TEST_F(AudioProcessParams, MasksAreFullAfterARebuildAndFollowChanges)
{
    CTestLeafDef* def = tree->definition<CTestLeafDef>(tree->root, "test:leaf-def", "def");
    paramDef(def, "gain", true, "1;2;3");
    alloc(def, "gain", "0");
    alloc(def, "unbound", "1");
    ASSERT_EQ(tree->finish(def), "");
    ASSERT_EQ(instantiate(def, 1), "");
    const CAudioParamStorage* views[2] = {};
    uint32_t masks[2] = {};
    process()->bindParamByIndex(0, views[0], &masks[0]);
    process()->bindParamByIndex(1, views[1], &masks[1]);
    EXPECT_EQ(masks[0], CAudioParam::groupBit(1)) << "the initial mask of an existing group";

    std::vector<std::pair<uint32_t, uint32_t>> seen;
    process()->onUpdate = [&](CTestDefLeaf&) { seen.push_back({masks[0], masks[1]}); };
    const CString sourceName("plugin.source");
    CTestLeaf source;
    source.setIdentity(&sourceName, nullptr, &context, 0, false, 0, &pools.pool(0));
    source.setOutputs({{0, 0, 0}}, 48000.0);
    source.signal = [](int32_t, int64_t) { return 0.0; };
    source.addInput(process(), 0, 0);
    auto block = [&] {
        source.process();
        process()->process();
    };

    block();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], std::make_pair(~0u, ~0u));
    EXPECT_EQ(masks[0], 0u);
    EXPECT_EQ(masks[1], 0u);
    block();
    EXPECT_EQ(seen.size(), 1u) << "nothing changed";

    collector->getParam("plugin.modMain.x.gain")->setValue(1, nullptr, nullptr, 7.0);
    collector->applyAudioChanges(std::unique_ptr<CAudioParamChangeList>(collector->takeAudioChanges()).get());
    EXPECT_TRUE(process()->paramsChanged());
    block();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], std::make_pair(CAudioParam::groupBit(1), 0u));
    EXPECT_EQ(views[0]->value(1, 0), 7.0);
    EXPECT_FALSE(process()->paramsChanged());
    source.resetLinks();
}

// A binding by name follows remappings, creates a record for a new name, and takes
// every group or element when asked.
TEST_F(AudioProcessParams, BindingByName)
{
    CTestLeafDef* def = tree->definition<CTestLeafDef>(tree->root, "test:leaf-def", "def");
    child(def, "audio:param-remap", {{"orig", "state"}, {"new", "^link-state"}});
    ASSERT_EQ(tree->finish(def), "");
    ASSERT_EQ(instantiate(def, 4, 2), "");
    struct Case { const char* name; const char* bound; const char* record; int32_t allGroups; bool allElements;
                  int32_t group; int32_t element; };
    const Case cases[] = {
        {"own group and element", "plugin.new-one", "plugin.new-one", 0, false, 4, 2},
        {"every group",           "plugin.new-one", "plugin.new-one", 1, false, -1, 2},
        {"every element",         "plugin.new-one", "plugin.new-one", 0, true, 4, -1},
        {"remapped",              "plugin.modMain.x.state", "plugin.modMain.link-state", 1, true, -1, -1},
    };
    const int32_t recordsBefore = collector->recordCount();
    const CAudioParamStorage* views[4] = {};
    uint32_t masks[4] = {};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        process()->bindParamByName(c.bound, views[i], &masks[i], c.allGroups, c.allElements);
        CAudioParam* param = collector->getParam(c.record);
        EXPECT_EQ(views[i], &param->processValues());
        CAudioParamProcessUser* user = userOf(param, &masks[i]);
        ASSERT_NE(user, nullptr);
        EXPECT_EQ(user->group, c.group);
        EXPECT_EQ(user->element, c.element);
    }
    EXPECT_EQ(collector->recordCount(), recordsBefore + 2) << "plugin.new-one and the remapping's target";
}

// Filters are made per process, their names resolved against the process's name and
// the entry's group path; a failing init comes back with the frame of the process base
// and leaves nothing attached; the process deletes its filters.
TEST_F(AudioProcessParams, FiltersResolveTheirNamesBelowTheProcess)
{
    CTestLeafDef* def = tree->definition<CTestLeafDef>(tree->root, "test:leaf-def", "def");
    child(def, "audio:param-filter-invert", {{"src", "a"}, {"dst", "^b"}});
    CObject* group = tree->bare(def, "core:object", "grp");
    child(group, "audio:param-filter-invert", {{"src", "c"}, {"dst", "/plugin.d"}});
    ASSERT_EQ(tree->finish(def), "");
    ASSERT_EQ(def->filterDefs().count(), 2);
    EXPECT_EQ(utf8(def->filterDefs()[0]->path), "");
    EXPECT_EQ(utf8(def->filterDefs()[1]->path), ".grp");
    ASSERT_EQ(instantiate(def), "");
    ASSERT_EQ(process()->paramFilters().count(), 2);
    const CAudioParamFilter* first = process()->paramFilters()[0];
    const CAudioParamFilter* second = process()->paramFilters()[1];
    EXPECT_TRUE(first->isAttached());
    EXPECT_EQ(first->sources()[0], collector->getParam("plugin.modMain.x.a"));
    EXPECT_EQ(first->destinations()[0], collector->getParam("plugin.modMain.b"));
    EXPECT_EQ(second->sources()[0], collector->getParam("plugin.modMain.x.grp.c"));
    EXPECT_EQ(second->destinations()[0], collector->getParam("plugin.d"));
    EXPECT_EQ(collector->getParam("plugin.modMain.x.a")->filters().count(), 1);

    CObject* mult = child(def, "audio:param-filter-mult", {{"src", "a"}, {"dst", "e"}});
    CErrorList* error = process()->addParamFilter(dynamic_cast<CAudioParamFilterDef*>(mult), CString());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(utf8(error->line(0)), "Not enough source parameters 1 defined in the param filter (required 2).");
    EXPECT_EQ(utf8(error->line(error->lineCount() - 1)), "Sources/Audio/CAudioProcessBase( 302 ) // plugin.modMain.x");
    CErrorList::release(error);
    EXPECT_EQ(process()->paramFilters().count(), 2);
    EXPECT_EQ(collector->getParam("plugin.modMain.x.a")->filters().count(), 1);

    delete slot;
    slot = nullptr;
    EXPECT_EQ(collector->getParam("plugin.modMain.x.a")->filters().count(), 0);
}

// The outermost process creates the global parameters of its definition, directly and in
// a group (not in a nested group), none for a name a remapping takes; the map of
// declarations keeps the later of two equal indices; a failing filter leaves the slot's
// process as it was.
TEST_F(AudioProcessParams, InstantiationCreatesTheGlobalParameters)
{
    CTestLeafDef* def = tree->definition<CTestLeafDef>(tree->root, "test:leaf-def", "def");
    CAudioParamDef* direct = paramDef(def, "gain", true);
    paramDef(def, "plain", false);
    paramDef(def, "mode", true);
    child(def, "audio:param-remap", {{"orig", "mode"}, {"new", "^mode"}});
    CObject* group = tree->bare(def, "core:object", "grp");
    CAudioParamDef* grouped = paramDef(group, "gain", true);
    CObject* nested = tree->bare(group, "core:object", "deeper");
    paramDef(nested, "gain", true);
    alloc(def, "gain", "3");
    CAudioParamAllocDef* later = alloc(def, "plain", "3");
    ASSERT_EQ(tree->finish(def), "");
    EXPECT_EQ(def->allocDef(3), later);
    EXPECT_EQ(def->allocDefs().count(), 1);

    ASSERT_EQ(instantiate(def), "");
    struct Case { const char* name; const CAudioParamInfo* info; };
    const Case cases[] = {
        {"plugin.modMain.x.gain",            &direct->info()},
        {"plugin.modMain.x.grp.gain",        &grouped->info()},
        {"plugin.modMain.x.plain",           nullptr},
        {"plugin.modMain.x.mode",            nullptr},
        {"plugin.modMain.x.grp.deeper.gain", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(collector->getParam(c.name)->info(), c.info);
    }
    EXPECT_EQ(shown(collector->getParam("plugin.modMain.x.gain")->processValues()), "1") << "defaults at once";

    CTestLeafDef* failing = tree->definition<CTestLeafDef>(tree->root, "test:leaf-def", "failing");
    child(failing, "audio:param-filter-mult", {{"src", "a"}, {"dst", "b"}});
    ASSERT_EQ(tree->finish(failing), "");
    CAudioProcessBase* before = slot;
    const int32_t live = CTestDefLeaf::live;
    CErrorList* error = CAudioProcessDefBase::instantiate(failing, slot, fullName, &context, 0, 0, &pools.pool(0),
                                                          false, false);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(utf8(error->line(0)), "Not enough source parameters 1 defined in the param filter (required 2).");
    EXPECT_NE(utf8(error->line(error->lineCount() - 1)).find("// failing"), std::string::npos);
    CErrorList::release(error);
    EXPECT_EQ(slot, before);
    EXPECT_EQ(CTestDefLeaf::live, live);
}
