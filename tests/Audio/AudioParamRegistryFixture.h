#pragma once
// A plug-in instance in miniature for the registry tests: the product's four registries
// ("222l" master, "ZKIO" routing, "ZKUS" colour schemes, "ZKKR" Koren models) written as
// markup objects of the tests' own, over a small set of parameter definitions, with every
// store pointed at a temp folder:
//  - the shared tree holds the definitions under "audio.modMain" (the test converters
//    under "cvt");
//  - the instance tree holds "plugin" with "env", "param-collector", "interface-base"
//    (an undo history that counts its history changes) and the registries;
//  - parameters are bound to their definitions as instantiation binds them
//    (bindParameters), then the collector is activated;
//  - stored forms, presets and banks are spelt out byte by byte (CBytes), so the tests
//    compare with what they wrote, not with what the code wrote before.

#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamUndo.h"
#include "Audio/CAudioPreset.h"

#include "AudioParamCollectorFixture.h"

#include "Core/CAppData.h"
#include "Core/CClassRegistry.h"
#include "Core/CDataBuffer.h"
#include "Core/CMemoryReader.h"
#include "Core/CStringArray.h"
#include "Core/CWriteSeqBuffer.h"
#include "support/CAppDataTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zek::test {

using Strings = std::vector<std::string>;

// The undo history as the parameter interface's audio end uses it: its collector from
// "param-collector", and a count of history changes.
class CCountingUndo : public CAudioParamUndo
{
public:
    static CObject* create() { return new CCountingUndo(); }

    [[nodiscard]] CErrorList* init() override
    {
        if (CErrorList* error = CAudioParamUndo::init())
            return error;
        CAudioParamCollector* found = nullptr;
        if (CErrorList* error = findObjectByAttr(found, "param-collector", true))
            return error;
        setCollector(found);
        return nullptr;
    }
    void onHistoryChanged() override
    {
        ++historyChanges;
        if (historyHook)
            historyHook();
    }

    // The labels after "Undo history start", and the position.
    Strings labels(int32_t* position = nullptr)
    {
        CStringArray lines;
        int32_t at = 0;
        getHistory(lines, at);
        if (position)
            *position = at;
        Strings out;
        for (int32_t i = 1; i < lines.count(); ++i)
            out.push_back(utf8(lines[i]));
        return out;
    }

    std::atomic<int> historyChanges{0};
    // Runs inside onHistoryChanged (on whatever thread calls it) while set.
    std::function<void()> historyHook;
};

inline void registerRegistryTestClasses()
{
    static const CClassTableEntry table[] = {
        {"test:counting-undo", CCountingUndo::create, CObject::registerClass},
        {nullptr, nullptr, nullptr},
    };
    registerClassTableOnce(table);
}

// Waits until count reaches target; a deadlock ends the test program (the stuck threads
// cannot be joined). The limit only tells a deadlock from slow progress, it measures
// nothing.
inline void waitOrExit(const std::atomic<int>& count, int target, const char* what)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (count.load() < target && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (count.load() < target) {
        ADD_FAILURE() << what << " deadlocked";
        std::fflush(stdout);
        std::_Exit(1);
    }
}

// ---- stored forms spelt out ----------------------------------------------------------------

// One parameter's stored form: its name, then a data set of float groups.
inline Bytes floatForm(const std::string& name, const std::vector<std::vector<double>>& groups)
{
    CBytes bytes;
    bytes.str(name).i32(1).i32(1).i32(kAudioParamDataFloat).i32(int32_t(groups.size()));
    for (const std::vector<double>& group : groups) {
        bytes.i32(int32_t(group.size()));
        for (double value : group)
            bytes.f64(value);
    }
    return bytes.bytes;
}

// The same for string groups: the items (ids 1, 2, ... in element order), then per group
// its count and ids.
inline Bytes stringForm(const std::string& name, const std::vector<Strings>& groups)
{
    CBytes bytes;
    bytes.str(name).i32(1).i32(1).i32(kAudioParamDataString).i32(int32_t(groups.size()));
    int32_t items = 0;
    for (const Strings& group : groups)
        items += int32_t(group.size());
    bytes.i32(items);
    int32_t id = 0;
    for (const Strings& group : groups)
        for (const std::string& text : group)
            bytes.i32(++id).i32(kAudioParamDataString).str(text);
    id = 0;
    for (const Strings& group : groups) {
        bytes.i32(int32_t(group.size()));
        for (size_t i = 0; i < group.size(); ++i)
            bytes.i32(++id);
    }
    return bytes.bytes;
}

struct CEntry
{
    std::string key;
    Bytes form;
};

inline Bytes presetForm(const std::string& name, const std::vector<CEntry>& entries)
{
    CBytes bytes;
    bytes.str(name).i32(int32_t(entries.size()));
    for (const CEntry& entry : entries)
        bytes.str(entry.key).data(entry.form);
    return bytes.bytes;
}

inline Bytes bankForm(const std::string& name, const std::vector<Bytes>& presets)
{
    CBytes bytes;
    bytes.str(name).i32(int32_t(presets.size()));
    for (const Bytes& preset : presets)
        bytes.bytes.insert(bytes.bytes.end(), preset.begin(), preset.end());
    return bytes.bytes;
}

inline std::string asString(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// ---- the instance ------------------------------------------------------------------------------

// A definition under "audio.modMain": its path below it and its attributes.
struct CDefinitionEntry
{
    const char* path;
    Attributes attributes;
};

// Writes down the registry-wide updates a registry gives its listeners (key 0): the
// senders, in order.
class CRegistryWatcher : public CUpdateListener
{
public:
    explicit CRegistryWatcher(CAudioParamRegistry* registry) { setNotifier(registry, 0); }
    ~CRegistryWatcher() override { setNotifier(nullptr); }
    void update(const CUpdateRecord* record) override { senders.push_back(record ? record->sender : nullptr); }

    std::vector<void*> senders;
};

// The full names the tests use.
inline std::string modMain(const std::string& relative)
{
    return "plugin.modMain." + relative;
}

// What a test configures before building the instance: attribute changes per registry
// object, registries left out, and whether the collector is activated.
struct CRegistrySetup
{
    std::map<std::string, Attributes> changes;
    std::vector<std::string> omitted;
    bool activate = true;
};

class AudioParamRegistryTest : public AudioSharedTreeTest
{
protected:
    using CSetup = CRegistrySetup;

    void SetUp() override
    {
        AudioSharedTreeTest::SetUp();
        registerParamClasses();
        registerRegistryTestClasses();
        folders = std::make_unique<CAppDataTestFolders>();
        CObject* audio = nullptr;
        ASSERT_EQ(createWith(CObject::sharedObject(), audio, "test:object", "audio", {}), Strings{});
        ASSERT_EQ(createWith(audio, mDefinitions, "test:object", "modMain", {}), Strings{});
        for (const CDefinitionEntry& def : definitions())
            addDefinition(def);
    }
    void TearDown() override
    {
        destroyInstance();
        folders.reset();
        AudioSharedTreeTest::TearDown();
    }

    // For the next case of a table: the instance gone, fresh stores and resources.
    void startOver()
    {
        destroyInstance();
        folders.reset();
        folders = std::make_unique<CAppDataTestFolders>();
    }

    // The definitions: storable, persistent and global ones of each data type, routing
    // and colour-scheme groups, and the Koren model selector with its parameters.
    static const std::vector<CDefinitionEntry>& definitions()
    {
        static const std::vector<CDefinitionEntry> defs = {
            {"gain", {{"def-values", "10"}, {"is-storable", "true"}}},
            {"drive", {{"def-values", "20"}, {"is-storable", "true"}}},
            {"preset-name", {{"data-type", "string"}, {"def-values", "Init"}, {"is-storable", "true"}}},
            {"bypass-enable", {{"def-values", "0"}, {"is-persistent", "true"}}},
            {"instance-name", {{"data-type", "string"}, {"def-values", "Instance"}, {"is-persistent", "true"}}},
            {"meter", {{"def-values", "5"}}},
            // Not bound by bindParameters: only a preset that names one creates it.
            {"spare", {{"def-values", "7"}, {"is-storable", "true"}}},
            {"spare1", {{"def-values", "7"}, {"is-storable", "true"}}},
            {"spare2", {{"def-values", "7"}, {"is-storable", "true"}}},
            {"spare3", {{"def-values", "7"}, {"is-storable", "true"}}},
            {"io-params.ms-pairs", {{"def-values", "0"}, {"is-storable", "true"}}},
            {"io-params.sidechain", {{"def-values", "0,1"}, {"is-storable", "true"}}},
            {"io-params.width", {{"def-values", "50;50;50;50"}, {"is-storable", "true"}}},
            {"io-params.group-names",
             {{"data-type", "string"}, {"def-values", "Main,Side,Aux,Extra"}, {"is-storable", "true"}}},
            {"uicolor-params.mode-name", {{"data-type", "string"}, {"def-values", "Dark"}, {"is-global", "true"}}},
            {"uicolor-params.hue", {{"def-values", "30"}, {"is-global", "true"}}},
            {"modBrevantis.koren-model",
             {{"def-values", "0"},
              {"max-values", "12"},
              {"is-storable", "true"},
              {"param-registry", "plugin.param-registry-koren"}}},
            {"modBrevantis.koren-params.mu", {{"def-values", "90"}, {"is-storable", "true"}}},
            {"modBrevantis.koren-params.mode-name",
             {{"data-type", "string"}, {"def-values", "Custom"}, {"is-storable", "true"}}},
        };
        return defs;
    }

    // The product's four registries (its shared markup), before the test's changes.
    static std::vector<std::pair<std::string, Attributes>> productRegistries()
    {
        const Attributes common = {{"param-collector", "^param-collector"},
                                   {"param-undo", "^interface-base"},
                                   {"def-name-remap", "plugin=audio"},
                                   {"group-names-param", "plugin.modMain.io-params.group-names"}};
        return {
            {"param-registry",
             withChanges(common, {{"is-master", "true"},
                                  {"id", CAudioParamRegistry::kMasterId},
                                  {"hierarchy", "plugin.modMain"},
                                  {"preset-name-param", "plugin.modMain.preset-name"},
                                  {"preset-naming", "Master preset"},
                                  {"file", "FactoryROM.cbf"}})},
            {"param-registry-io",
             withChanges(common, {{"id", CAudioParamRegistry::kRoutingId},
                                  {"hierarchy", "plugin.modMain.io-params"},
                                  {"preset-naming", "Routing preset"}})},
            {"param-registry-uicolor",
             withChanges(common, {{"id", CAudioParamRegistry::kColourSchemeId},
                                  {"hierarchy", "plugin.modMain.uicolor-params"},
                                  {"preset-name-param", "plugin.modMain.uicolor-params.mode-name"},
                                  {"preset-naming", "UI color preset"},
                                  {"is-global-param-storable", "true"}})},
            {"param-registry-koren",
             withChanges(common, {{"is-enumerated", "true"},
                                  {"id", CAudioParamRegistry::kKorenModelId},
                                  {"hierarchy", "plugin.modMain.modBrevantis.koren-params"},
                                  {"preset-name-param", "plugin.modMain.modBrevantis.koren-params.mode-name"},
                                  {"preset-naming", "Koren model preset"},
                                  {"store-name", "koren-presets"}})},
        };
    }

    // ---- stored items --------------------------------------------------------------------

    // A program of the factory bank: its values, name and Koren model; each sets the
    // persistent bypass and instance name too.
    static Bytes program(const std::string& name, double gain, double drive, double model)
    {
        return presetForm("222l:" + name,
                          {{"bypass-enable", floatForm(modMain("bypass-enable"), {{1}})},
                           {"drive", floatForm(modMain("drive"), {{drive}})},
                           {"gain", floatForm(modMain("gain"), {{gain}})},
                           {"instance-name", stringForm(modMain("instance-name"), {{"Factory"}})},
                           {"modBrevantis.koren-model", floatForm(modMain("modBrevantis.koren-model"), {{model}})},
                           {"preset-name", stringForm(modMain("preset-name"), {{name}})}});
    }
    // The factory bank: programs Warm (11, 21, model 1), Bright (12, 22, 2), Dark (13,
    // 23, 3), then P3, P4 ... up to count programs.
    static Bytes factoryBank(int count = 3)
    {
        std::vector<Bytes> programs = {program("Warm", 11, 21, 1), program("Bright", 12, 22, 2),
                                       program("Dark", 13, 23, 3)};
        programs.resize(size_t(std::min(count, 3)));
        for (int i = 3; i < count; ++i)
            programs.push_back(program("P" + std::to_string(i), 10 + i + 1, 20 + i + 1, 0));
        return bankForm("Factory", programs);
    }
    void embedFactoryBank(const Bytes& bank) { folders->addResources({{"FactoryROM.cbf", zlibBlock("abnk", asString(bank))}}); }

    // The Koren models: "Model <i>" sets mu to 100 + i and names itself.
    static Bytes korenModels(int count)
    {
        std::vector<Bytes> presets;
        for (int i = 0; i < count; ++i) {
            const std::string name = "Model " + std::to_string(i);
            presets.push_back(presetForm("ZKKR:" + name,
                                         {{"mode-name", stringForm(modMain("modBrevantis.koren-params.mode-name"), {{name}})},
                                          {"mu", floatForm(modMain("modBrevantis.koren-params.mu"), {{100.0 + i}})}}));
        }
        return bankForm("Koren", presets);
    }
    // A local app-data item written as the store writes it (a file in the temp folder).
    static void storeLocalItem(const char* name, uint32_t type, const Bytes& body)
    {
        CDataBuffer buffer;
        buffer.assign(body.data(), uint32_t(body.size()));
        CAppDataLocal::global().writeData(name, buffer, nullptr, type);
    }
    // The Koren list item: a signed count (1 or more: a bank follows), then the bank.
    static void storeKorenList(const Bytes& bank, int32_t count = 1)
    {
        storeLocalItem("koren-presets", CAppData::typeCode("alst"), CBytes().i32(count).append(CBytes{bank}).bytes);
    }

    // ---- building ------------------------------------------------------------------------

    // Builds the instance: the registries (with the setup's changes), the parameters
    // bound to their definitions, and the collector activated. Returns the lines of the
    // first registry whose creation failed (none on success).
    Strings build(const CSetup& setup = CSetup())
    {
        mRoot = CObject::create();
        mRoot->initAsRoot(nullptr);
        EXPECT_EQ(createWith(mRoot, plugin, "test:object", "plugin", {}), Strings{});
        EXPECT_EQ(createWith(plugin, env, "audio:audio-env", "env", {}), Strings{});
        EXPECT_EQ(createWith(plugin, collector, "audio:param-collector", "param-collector", {{"env", "^env"}}),
                  Strings{});
        addUndoHistory();
        for (const auto& [name, attributes] : productRegistries()) {
            if (std::find(setup.omitted.begin(), setup.omitted.end(), name) != setup.omitted.end())
                continue;
            auto changes = setup.changes.find(name);
            CAudioParamRegistry* registry = nullptr;
            const Strings lines = createWith(plugin, registry, "audio:param-registry", name,
                                             changes == setup.changes.end() ? attributes
                                                                            : withChanges(attributes, changes->second));
            if (!lines.empty())
                return lines;
            registries[name] = registry;
        }
        master = find("param-registry");
        io = find("param-registry-io");
        uicolor = find("param-registry-uicolor");
        koren = find("param-registry-koren");
        bindParameters();
        if (setup.activate)
            collector->activate();
        return {};
    }

    // The registries' undo history, "plugin.interface-base", made after "env" and
    // "param-collector": here a counting history (undo).
    virtual void addUndoHistory()
    {
        EXPECT_EQ(createWith(plugin, undo, "test:counting-undo", "interface-base",
                             {{"param-collector", "^param-collector"}, {"undo-count-max", "32"}}),
                  Strings{});
    }

    // The product's instance: the factory bank of that many programs and four Koren
    // models stored.
    void buildProduct(int programs = 3)
    {
        embedFactoryBank(factoryBank(programs));
        storeKorenList(korenModels(4));
        ASSERT_EQ(build(), Strings{});
    }

    // A registry made after the instance was built, under "plugin".
    Strings addRegistry(CAudioParamRegistry*& out, const std::string& name, const Attributes& attributes)
    {
        return createWith(plugin, out, "audio:param-registry", name,
                          withChanges({{"param-collector", "^param-collector"}}, attributes));
    }

    CAudioParamRegistry* find(const std::string& name)
    {
        auto it = registries.find(name);
        return it == registries.end() ? nullptr : it->second;
    }

    // Every definition's parameter but the spare ones bound as instantiation binds it
    // (its defaults straight to the audio side).
    void bindParameters()
    {
        const CAudioParamDefPrefix remap{"plugin", "audio"};
        for (const CDefinitionEntry& def : definitions()) {
            if (std::string(def.path).rfind("spare", 0) != 0) {
                ASSERT_TRUE(param(def.path)->findDef(&remap, 1, nullptr, directContext())) << def.path;
            }
        }
    }

    // ---- reading and changing ------------------------------------------------------------

    CAudioParam* param(const std::string& relative) { return collector->getParam(modMain(relative).c_str()); }
    double value(const std::string& relative, int32_t group = 0, int32_t element = 0)
    {
        return param(relative)->values().value(group, element);
    }
    std::string text(const std::string& relative, int32_t group = 0, int32_t element = 0)
    {
        return utf8(param(relative)->getStringValue(group, element));
    }
    double resetValue(const std::string& relative, int32_t group = 0)
    {
        return param(relative)->resetValues().value(group, 0);
    }
    // Sets one value (or a group's elements) as a client does, with no undo step.
    void set(const std::string& relative, std::vector<double> values, int32_t group = 0)
    {
        CTestChange change(group, 0, std::move(values), floats(), true);
        param(relative)->applyChange(change.change, nullptr, CAudioParamChangeContext());
    }
    void setText(const std::string& relative, const std::string& value, int32_t group = 0)
    {
        param(relative)->setStringValue(group, 0, value.c_str(), nullptr, nullptr, CAudioParamChangeContext());
    }
    // Sets one value as one submitted undo step.
    void edit(const std::string& relative, double value, const char* label = "Edit")
    {
        auto step = std::make_unique<CAudioParamUndoData>(label);
        CTestChange change(0, 0, {value}, floats(), true);
        CAudioParamChangeContext context;
        context.undoStep = step.get();
        param(relative)->applyChange(change.change, nullptr, context);
        undo->submit(std::move(step));
    }

    static std::string fullName(const CString& text) { return utf8(text); }
    std::string currentName() { return utf8(master->getCurrentPresetName()); }

    // A preset written by acquirePreset, read back: its name and entries.
    struct CAcquired
    {
        std::string name;
        std::map<std::string, Bytes> entries;
        std::vector<std::string> errors;
    };
    static CAcquired acquire(CAudioParamRegistry* registry, bool fromFactory, int32_t index, int32_t group)
    {
        CAcquired out;
        CWriteSeqBuffer buffer;
        out.errors = takeLines(registry->acquirePreset(fromFactory, index, group, buffer));
        if (!out.errors.empty())
            return out;
        CAudioPreset preset;
        EXPECT_EQ(takeMessage(loadFrom(preset, written(buffer))), "");
        out.name = utf8(preset.name());
        for (const auto* node = preset.entries().first(); node; node = preset.entries().next(node))
            out.entries[utf8(node->key)] = bytesOf(node->value);
        return out;
    }
    // Activates a preset from its stored form: the error lines.
    static Strings activate(CAudioParamRegistry* registry, const Bytes& preset, bool persistent = false,
                            int32_t group = -1)
    {
        CMemoryReader reader(preset.data(), int32_t(preset.size()));
        return takeLines(registry->activatePreset(reader, persistent, group));
    }

    std::unique_ptr<CAppDataTestFolders> folders;
    CObject* plugin = nullptr;
    CAudioEnv* env = nullptr;
    CAudioParamCollector* collector = nullptr;
    CCountingUndo* undo = nullptr;
    std::map<std::string, CAudioParamRegistry*> registries;
    CAudioParamRegistry* master = nullptr;
    CAudioParamRegistry* io = nullptr;
    CAudioParamRegistry* uicolor = nullptr;
    CAudioParamRegistry* koren = nullptr;

    // Destroys the instance built, so that a test can build another.
    void destroyInstance()
    {
        if (mRoot)
            CObject::destroy(mRoot);
        mRoot = nullptr;
        plugin = nullptr;
        env = nullptr;
        collector = nullptr;
        undo = nullptr;
        registries.clear();
        master = io = uicolor = koren = nullptr;
    }

private:
    void addDefinition(const CDefinitionEntry& def)
    {
        // Folders of a dotted path are plain objects.
        std::string path = def.path;
        CObject* parent = mDefinitions;
        for (size_t dot; (dot = path.find('.')) != std::string::npos; path = path.substr(dot + 1)) {
            const std::string folder = path.substr(0, dot);
            CObject* next = parent->findChild(folder.c_str());
            if (!next) {
                EXPECT_EQ(createWith(parent, next, "test:object", folder, {}), Strings{});
            }
            parent = next;
        }
        CAudioParamDef* created = nullptr;
        const Attributes base = {
            {"element-size", "1"}, {"converter", "cvt.linear"}, {"min-values", "0"}, {"max-values", "1000"}};
        EXPECT_EQ(createWith(parent, created, "audio:param", path, withChanges(base, def.attributes)), Strings{})
            << def.path;
    }

    CObject* mDefinitions = nullptr;
    CObject* mRoot = nullptr;
};

} // namespace zek::test
