// Parameter registries: the product's four configurations binding their parameters,
// prefixes and remappings, the collector's offers and activation, registries leaving,
// the preset-name listener, and the "User" preset names of client edits.

#include "Audio/CAudioParamRegistry.h"

#include "AudioParamRegistryFixture.h"

#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioRoutingInfoProvider.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

using namespace zek;
using namespace zek::test;

namespace {

class AudioParamRegistry : public AudioParamRegistryTest
{
};

class CHeldLock;

class AudioParamRegistryThreads : public AudioParamRegistryTest
{
protected:
    void raceWithDelivery(const std::function<void()>& first, const std::function<void()>& second, const char* what);

    // Built with the instance: a record no registry binds.
    std::unique_ptr<CHeldLock> held;
};

// Listens to one parameter. Once armed, its first update queues a deferred update of
// its own; that delivery lets the other thread go and waits until the thread reports
// that it is inside a registry operation.
class CDeliveryGate : public CUpdateListener, public CAudioParamDeferredListener
{
public:
    CDeliveryGate(CAudioParamCollector* collector, CAudioParam* param) : mCollector(collector)
    {
        setNotifier(collector, int64_t(reinterpret_cast<intptr_t>(param)));
    }
    ~CDeliveryGate() override { setNotifier(nullptr); }

    void update(const CUpdateRecord*) override
    {
        if (armed.exchange(false))
            mCollector->queueUpdate(this, 0, 0.0);
    }
    void onDeferredUpdate(uint32_t, double) override
    {
        go.store(true);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!inside.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    std::atomic<bool> armed{false};
    std::atomic<bool> go{false};
    std::atomic<bool> inside{false};

private:
    CAudioParamCollector* mCollector;
};

// An outermost lock of a parameter that no registry binds, taken on one thread around an
// operation and released on that thread from a hook inside the operation: the updates
// the operation's changes queue before the hook are delivered at that release, unless
// the operation holds the update batch itself.
class CHeldLock
{
public:
    explicit CHeldLock(CAudioParam* param) : mParam(param) {}
    void take()
    {
        mThread = std::this_thread::get_id();
        mLock.lock(mParam, nullptr);
        mHeld.store(true);
    }
    // On the taking thread only; once.
    void releaseHere()
    {
        if (std::this_thread::get_id() == mThread && mHeld.exchange(false))
            mLock.release();
    }

private:
    CAudioParam* mParam;
    CAudioParamLock mLock;
    std::thread::id mThread;
    std::atomic<bool> mHeld{false};
};

// The host wrapper's routing hook as the tests see it: runs a hook of the test.
class CHookedRouting : public CAudioRoutingInfoProvider
{
public:
    void refreshRouting(CAudioParamUndoData*, CAudioParamChangeList*) override
    {
        if (hook)
            hook();
    }
    std::function<void()> hook;
};

// A registry-wide update seen while the gate is open: the other thread is inside a
// registry operation.
class CInsideWatcher : public CUpdateListener
{
public:
    CInsideWatcher(CAudioParamRegistry* registry, CDeliveryGate& gate) : mGate(gate) { setNotifier(registry, 0); }
    ~CInsideWatcher() override { setNotifier(nullptr); }
    void update(const CUpdateRecord*) override
    {
        if (mGate.go.load())
            mGate.inside.store(true);
    }

private:
    CDeliveryGate& mGate;
};

} // namespace

// Under the product's configuration each parameter lands in the registries its name and
// kind give: Koren parameters only in the enumerated "ZKKR", routing in the master and
// "ZKIO", colour-scheme parameters in the master and "ZKUS".
TEST_F(AudioParamRegistry, ProductConfigurationBindsByPrefix)
{
    embedFactoryBank(factoryBank());
    storeKorenList(korenModels(4));
    ASSERT_EQ(build(), Strings{});
    struct Case
    {
        const char* name;
        const char* parameter;
        const char* masterKey;  // "" when the master does not hold it
        const char* registry;
        const char* key;  // in that registry; "" when not there
    };
    const Case cases[] = {
        {"plain storable", "gain", "gain", "param-registry-io", ""},
        {"routing", "io-params.ms-pairs", "io-params.ms-pairs", "param-registry-io", "ms-pairs"},
        {"colour scheme", "uicolor-params.hue", "uicolor-params.hue", "param-registry-uicolor", "hue"},
        {"Koren parameter", "modBrevantis.koren-params.mu", "", "param-registry-koren", "mu"},
        {"Koren name", "modBrevantis.koren-params.mode-name", "", "param-registry-koren", "mode-name"},
        {"Koren selector", "modBrevantis.koren-model", "modBrevantis.koren-model", "param-registry-koren", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAudioParam* expected = param(c.parameter);
        EXPECT_EQ(master->findBoundParam(c.masterKey), *c.masterKey ? expected : nullptr);
        CAudioParamRegistry* other = find(c.registry);
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(other->findBoundParam(c.key), *c.key ? expected : nullptr);
    }
}

// Which registry stores a parameter is its definition's business: the master keeps
// storable and persistent parameters but not the merely global colour-scheme ones,
// which "ZKUS" (storing global parameters) keeps.
TEST_F(AudioParamRegistry, DefinitionFlagsDecideWhatIsStored)
{
    embedFactoryBank(factoryBank());
    storeKorenList(korenModels(4));
    ASSERT_EQ(build(), Strings{});
    auto keys = [](const CAcquired& preset) {
        Strings out;
        for (const auto& [key, bytes] : preset.entries)
            out.push_back(key);
        return out;
    };
    EXPECT_EQ(keys(acquire(master, false, -1, -1)),
              (Strings{"bypass-enable", "drive", "gain", "instance-name", "io-params.group-names", "io-params.ms-pairs",
                       "io-params.sidechain", "io-params.width", "modBrevantis.koren-model", "preset-name"}));
    EXPECT_EQ(keys(acquire(uicolor, false, -1, -1)), (Strings{"hue", "mode-name"}));
    EXPECT_EQ(keys(acquire(koren, false, -1, -1)), (Strings{"mode-name", "mu"}));
    EXPECT_EQ(keys(acquire(io, false, -1, -1)), (Strings{"group-names", "ms-pairs", "sidechain", "width"}));
}

// The prefix is the hierarchy with "." appended ("." alone without the attribute): only
// names longer than it that begin with it are claimed.
TEST_F(AudioParamRegistry, PrefixClaimsLongerNamesOnly)
{
    ASSERT_EQ(build(), Strings{});
    CAudioParamRegistry* bare = nullptr;
    ASSERT_EQ(addRegistry(bare, "bare", {}), Strings{});
    EXPECT_EQ(utf8(bare->hierarchyPrefix()), ".");
    struct Case
    {
        const char* name;
        CAudioParamRegistry* registry;
        const char* fullName;
        bool claimed;
    };
    const Case cases[] = {
        {"no hierarchy, dotted name", bare, ".x", true},
        {"no hierarchy, the prefix itself", bare, ".", false},
        {"no hierarchy, plain name", bare, "x", false},
        {"master, name below", master, "plugin.modMain.x", true},
        {"master, prefix without its dot", master, "plugin.modMain", false},
        {"master, prefix itself", master, "plugin.modMain.", false},
        {"master, longer word", master, "plugin.modMainX.x", false},
    };
    CAudioParam record;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.registry->bindParam(c.fullName, &record), c.claimed);
    }
}

// "def-name-remap": pieces split at blanks, each exactly two names around "=" (a doubled
// "=" counts as one); any other piece fails init quoting the whole text. A remapping
// finds the definition of a parameter that a preset names and no one has bound.
TEST_F(AudioParamRegistry, NameRemappings)
{
    ASSERT_EQ(build(), Strings{});
    struct Case
    {
        const char* name;
        const char* remap;
        const char* error;  // "" for none
        const char* spare;  // the unbound parameter a preset of the registry names
    };
    const Case cases[] = {
        {"one pair", "plugin=audio", "", "spare1"},
        {"doubled sign", "plugin==audio", "", "spare2"},
        {"two pieces", "x=y  plugin=audio", "", "spare3"},
        {"three names", "a=b=c", "Invalid remapping string 'a=b=c' defined.", ""},
        {"nothing before", "=audio", "Invalid remapping string '=audio' defined.", ""},
        {"bad second piece", "plugin=audio lone", "Invalid remapping string 'plugin=audio lone' defined.", ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "remapping" + std::to_string(n++);
        CAudioParamRegistry* registry = nullptr;
        const Strings lines = addRegistry(registry, name, {{"hierarchy", "plugin.modMain"}, {"def-name-remap", c.remap}});
        if (*c.error) {
            ASSERT_GE(lines.size(), 2u);
            EXPECT_EQ(lines[0], c.error);
            EXPECT_TRUE(frameNames(lines[1], "Sources/Audio/CAudioParamRegistry.cpp", "plugin." + name)) << lines[1];
            continue;
        }
        ASSERT_EQ(lines, Strings{});
        CAudioPreset preset;
        ASSERT_EQ(takeMessage(loadFrom(preset, presetForm(":", {{c.spare, floatForm(modMain(c.spare), {{8}})}}))), "");
        EXPECT_EQ(takeMessage(registry->applyPresetData(preset.entries(), false, false, CAudioParamChangeContext(), -1,
                                                        -1, false)),
                  "");
        EXPECT_NE(param(c.spare)->info(), nullptr);
        EXPECT_EQ(value(c.spare), 8.0);
    }
}

// Records made before activation reach no registry; activation offers them all and
// applies the first program; a second activation does neither again.
TEST_F(AudioParamRegistry, ActivationOffersOnce)
{
    embedFactoryBank(factoryBank());
    CSetup setup;
    setup.activate = false;
    ASSERT_EQ(build(setup), Strings{});
    EXPECT_EQ(master->boundParamCount(), 0);
    EXPECT_EQ(value("gain"), 10.0);
    collector->activate();
    EXPECT_GT(master->boundParamCount(), 0);
    EXPECT_EQ(value("gain"), 11.0);

    set("gain", {50});
    const int32_t bound = master->boundParamCount();
    collector->activate();
    EXPECT_EQ(value("gain"), 50.0) << "the first program is not applied again";
    EXPECT_EQ(master->boundParamCount(), bound);
    // From now on a new record is offered at once.
    collector->getParam(modMain("late").c_str());
    EXPECT_NE(master->findBoundParam("late"), nullptr);
}

// With two enumerated registries claiming a name, the one with the shorter prefix is
// asked first and keeps it; the plain ones are asked only when no enumerated one claims.
TEST_F(AudioParamRegistry, EnumeratedRegistriesClaimFirstShorterPrefixFirst)
{
    ASSERT_EQ(build(), Strings{});
    CAudioParamRegistry* longer = nullptr;
    CAudioParamRegistry* shorter = nullptr;
    ASSERT_EQ(addRegistry(longer, "longer", {{"is-enumerated", "true"}, {"hierarchy", "plugin.modMain.deep.er"}}),
              Strings{});
    ASSERT_EQ(addRegistry(shorter, "shorter", {{"is-enumerated", "true"}, {"hierarchy", "plugin.modMain.deep"}}),
              Strings{});
    collector->getParam("plugin.modMain.deep.er.x");
    EXPECT_NE(shorter->findBoundParam("er.x"), nullptr);
    EXPECT_EQ(longer->findBoundParam("x"), nullptr);
    EXPECT_EQ(master->findBoundParam("deep.er.x"), nullptr);
    collector->getParam("plugin.modMain.other");
    EXPECT_NE(master->findBoundParam("other"), nullptr);
}

// Removing a registry twice leaves the others of its prefix length in place; a removed
// registry is no longer offered records nor found by name.
TEST_F(AudioParamRegistry, RemovingTwiceKeepsTheOthers)
{
    ASSERT_EQ(build(), Strings{});
    CAudioParamRegistry* twin = nullptr;
    // The same prefix length as "ZKIO"'s.
    ASSERT_EQ(addRegistry(twin, "twin", {{"hierarchy", "plugin.modMain.xx-params"}}), Strings{});
    ASSERT_EQ(io->hierarchyPrefix().length(), twin->hierarchyPrefix().length());
    collector->removeRegistry(io);
    collector->removeRegistry(io);
    CArray<CAudioParamRegistry*> order;
    collector->getRegistries(order);
    EXPECT_EQ(order.find(io), -1);
    EXPECT_GE(order.find(twin), 0);
    EXPECT_EQ(collector->findRegistry("plugin.twin"), twin);
    EXPECT_EQ(collector->findRegistry("plugin.param-registry-io"), nullptr);
    collector->getParam("plugin.modMain.xx-params.q");
    collector->getParam("plugin.modMain.io-params.q");
    EXPECT_NE(twin->findBoundParam("q"), nullptr);
    EXPECT_EQ(io->findBoundParam("q"), nullptr);
}

// A client's edit of a parameter shows "User" in the preset name of each plain registry
// that stores it, once; the master and registries without a preset-name parameter are
// left alone; after the registry stops, nothing reaches it.
TEST_F(AudioParamRegistry, ClientEditsShowUser)
{
    ASSERT_EQ(build(), Strings{});
    CChangeRecorder modeName(collector, param("uicolor-params.mode-name"));
    CChangeRecorder presetName(collector, param("preset-name"));
    struct Case
    {
        const char* name;
        const char* parameter;
        const char* modeName;
        size_t modeNameChanges;  // since the start
    };
    const Case cases[] = {
        {"stored by the master only", "gain", "Dark", 0},
        {"routing (no preset name)", "io-params.width", "Dark", 0},
        {"global, stored by the colour schemes", "uicolor-params.hue", "User", 1},
        {"reads User already", "uicolor-params.hue", "User", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAudioParamUndoData step(CString("Edit"));
        param(c.parameter)->applyClientChange(nullptr, 0, &step);
        EXPECT_EQ(text("uicolor-params.mode-name"), c.modeName);
        EXPECT_EQ(modeName.changes().size(), c.modeNameChanges);
    }
    EXPECT_TRUE(presetName.changes().empty()) << "the master's name stays";

    EXPECT_TRUE(param("uicolor-params.hue")->isInRegistryList(uicolor));
    CObject::destroy(uicolor);
    registries.erase("param-registry-uicolor");
    EXPECT_FALSE(param("uicolor-params.hue")->isInRegistryList(uicolor));
    EXPECT_EQ(collector->findRegistry("plugin.param-registry-uicolor"), nullptr);
}

// The name listener: a change of group 0 of the preset-name parameter by anyone but the
// registry renames the current program (no undo step); group 1, or the registry's own
// change, does not.
TEST_F(AudioParamRegistry, PresetNameRenamesTheProgram)
{
    embedFactoryBank(factoryBank());
    ASSERT_EQ(build(), Strings{});
    CRegistryWatcher watcher(master);
    setText("preset-name", "Typed");
    EXPECT_EQ(currentName(), "222l:Typed");
    EXPECT_EQ(watcher.senders, std::vector<void*>{master});
    setText("preset-name", "Second group", 1);
    EXPECT_EQ(currentName(), "222l:Typed");
    param("preset-name")->setStringValue(0, 0, "By the registry", master, nullptr, CAudioParamChangeContext());
    EXPECT_EQ(currentName(), "222l:Typed");
    EXPECT_EQ(undo->labels(), Strings{});
}

// The name listener renames under the registry mutex, which program operations hold
// while they lock parameters: it must not wait for it inside the name parameter's lock.
// One thread types names while another switches programs and writes the state.
TEST_F(AudioParamRegistryThreads, NameListenerAndProgramSwitches)
{
    embedFactoryBank(factoryBank());
    ASSERT_EQ(build(), Strings{});
    constexpr int kRounds = 300;
    std::atomic<int> finished{0};
    std::thread typing([&] {
        for (int i = 0; i < kRounds; ++i)
            setText("preset-name", "Typed " + std::to_string(i));
        finished.fetch_add(1);
    });
    std::thread switching([&] {
        for (int i = 0; i < kRounds; ++i) {
            master->setCurrentPreset(i % 3, nullptr);
            CWriteSeqBuffer state;
            CErrorList::release(master->acquirePreset(false, -1, -1, state));
        }
        finished.fetch_add(1);
    });
    waitOrExit(finished, 2, "the name listener and the program switches");
    typing.join();
    switching.join();
    // Whatever the interleaving, the current program is named after the name parameter.
    EXPECT_EQ(currentName(), "222l:" + text("preset-name"));
}

// Runs first on one thread with the gate armed on the change of "drive" and the updates
// held back until the operation's hook releases the held lock; once the gate's delivery
// starts, second runs on another thread. Both must finish, and the program is named
// after its name parameter in the end.
void AudioParamRegistryThreads::raceWithDelivery(const std::function<void()>& first,
                                                 const std::function<void()>& second, const char* what)
{
    held = std::make_unique<CHeldLock>(collector->getParam("plugin.outside.held"));
    CDeliveryGate gate(collector, param("drive"));
    CInsideWatcher inside(master, gate);
    std::atomic<int> finished{0};
    gate.armed.store(true);
    std::thread one([&] {
        held->take();
        first();
        held->releaseHere();
        finished.fetch_add(1);
    });
    std::thread two([&] {
        while (!gate.go.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        second();
        finished.fetch_add(1);
    });
    waitOrExit(finished, 2, what);
    one.join();
    two.join();
    held.reset();
    EXPECT_EQ(currentName(), "222l:" + text("preset-name"));
}

// An undo move holds the history's mutex while it changes parameters. A program rename
// delivered with the move's updates waits for the registry mutex, so the delivery must
// come after the move has released the history's mutex: here a factory preset takes the
// registry mutex during the delivery, and then the history's mutex to submit its step.
TEST_F(AudioParamRegistryThreads, UndoMoveDeliversAfterTheHistory)
{
    embedFactoryBank(factoryBank());
    ASSERT_EQ(build(), Strings{});
    master->activateFactoryPreset(1);
    ASSERT_EQ(undo->labels(), Strings{"ROM preset activate"});
    undo->historyHook = [this] { held->releaseHere(); };
    raceWithDelivery([this] { undo->setHistoryPos(0, true); }, [this] { master->activateFactoryPreset(2); },
                     "an undo move and a factory preset");
    undo->historyHook = nullptr;
}

// A whole-plug-in reset holds the binding mutex while it resets parameters; a rename
// delivered inside it would wait for the registry mutex while a program switch holds
// that and waits for the binding mutex.
TEST_F(AudioParamRegistryThreads, MasterResetDeliversAfterTheBindingMutex)
{
    embedFactoryBank(factoryBank());
    ASSERT_EQ(build(), Strings{});
    CHookedRouting routing;
    routing.hook = [this] { held->releaseHere(); };
    master->setRoutingInfoProvider(&routing);
    raceWithDelivery([this] { master->activateDefaultPreset(); }, [this] { master->setCurrentPreset(1, nullptr); },
                     "a master reset and a program switch");
    master->setRoutingInfoProvider(nullptr);
}
