#pragma once
// One plug-in instance and its editors for the tests of the interface ends: the audio
// side is the registry tests' instance (Audio/AudioParamRegistryFixture.h: definitions,
// parameters, the four registries) whose "interface-base" is an audio interface base,
// with its base connector and a visualisation collector; the editors' side is an editor
// tree (Other/CParamInterfaceTestSupport.h) on the manual-clock run loop, each editor a
// client connector and an audio interface client:
//
//   plugin.env, plugin.param-collector, plugin.param-registry ... (the registry instance)
//   plugin.interface-base-connector   a base connector that writes down every command
//   plugin.viz-collector              with export slots ("plugin.modMain.export-slot")
//   plugin.interface-base             audio:interface-base
//   ui.<editor>.connector, ui.<editor>.client   (test:audio-client, see below)
//
// The host wrapper and the visualisation exchange are played by recording fakes
// (CRecordingProvider, CRecordingVizProcessor), parameter bridges and preset lists by
// recording listeners. What the base queues for a client can be taken before a tick
// delivers it (queued), so its bytes can be read field by field.

#include "Audio/AudioParamRegistryFixture.h"
#include "Other/CParamInterfaceTestSupport.h"

#include "Audio/CAudioInterfaceBase.h"
#include "Audio/CAudioInterfaceClient.h"
#include "Audio/CAudioInterfaceMessages.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioPreset.h"
#include "Audio/CAudioVizCollector.h"
#include "Audio/Converters/CAudioParamConverterText.h"
#include "Core/CDataBuffer.h"
#include "Core/CMemoryReader.h"
#include "Core/CStringArray.h"
#include "Core/CWriteSeqBuffer.h"
#include "Other/CParamInterfaceClient.h"
#include "Other/CParamInterfaceMessages.h"
#include "Other/CParamInterfaceUni.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace zek::test {

// ---- reading messages back ----------------------------------------------------------------

// The name of a message.
inline std::string messageName(const Bytes& message)
{
    CFieldReader in(message);
    return in.str();
}

// ---- the fakes ----------------------------------------------------------------------------------

// The host wrapper: answers with its fields and writes down the calls it gets, as
// "begin <parameter> <group> <element>", "end ..." and "import".
class CRecordingProvider : public CAudioInterfaceDataProvider
{
public:
    int32_t getInternalChannelCount() override { return internalChannels; }
    int32_t getGroupCount() override { return groups; }
    int32_t getInputChannelCount() override { return inputs; }
    int32_t getOutputChannelCount() override { return outputs; }
    int32_t getSidechainChannelCount() override { return sidechains; }
    double getSampleRate() override { return sampleRate; }
    void beginParamEdit(CAudioParam* param, int32_t group, int32_t element) override
    {
        record("begin", param, group, element);
    }
    void endParamEdit(CAudioParam* param, int32_t group, int32_t element) override
    {
        record("end", param, group, element);
    }
    void importChannelLabels() override { calls.push_back("import"); }

    int32_t internalChannels = 8;
    int32_t groups = 4;
    int32_t inputs = 6;
    int32_t outputs = 2;
    int32_t sidechains = 2;
    double sampleRate = 96000.0;
    Strings calls;

private:
    void record(const char* what, CAudioParam* param, int32_t group, int32_t element)
    {
        const std::string name = param && param->name() ? utf8(*param->name()) : "?";
        calls.push_back(std::string(what) + " " + name + " " + std::to_string(group) + " " + std::to_string(element));
    }
};

// The visualisation exchange: "start", "stop", "clear", and "viz-data" / "export-slot-names"
// with the payload's bytes, which it reads whole.
class CRecordingVizProcessor : public CAudioInterfaceVizProcessor
{
public:
    void startViz() override { calls.push_back("start"); }
    void stopViz() override { calls.push_back("stop"); }
    void clearClient() override { calls.push_back("clear"); }
    CErrorList* processVizData(CInputStream& reader) override { return take("viz-data", reader); }
    CErrorList* processExportSlotNames(CInputStream& reader) override { return take("export-slot-names", reader); }

    Strings calls;
    std::vector<Bytes> payloads;

private:
    CErrorList* take(const char* what, CInputStream& reader)
    {
        calls.push_back(what);
        Bytes payload;
        uint8_t chunk[256];
        for (;;) {
            uint32_t count = sizeof chunk;
            if (CErrorList* error = reader.read(chunk, &count))
                return error;
            if (count == 0)
                break;
            payload.insert(payload.end(), chunk, chunk + count);
        }
        payloads.push_back(payload);
        return nullptr;
    }
};

// A parameter bridge: "info 0" / "info 1" (the description kept), and each change as
// "g<group> [<start>+<count>]" with the float values or, for strings, the texts.
class CRecordingParamListener : public CParamInterfaceParamListener
{
public:
    ~CRecordingParamListener() override { delete info; }

    CErrorList* onUpdateParamInfo(CInputStream& stream) override
    {
        bool hasInfo = false;
        if (CErrorList* error = CUpdateParamInfoMessage::readInfo(stream, hasInfo, info))
            return error;
        calls.push_back(hasInfo ? "info 1" : "info 0");
        return nullptr;
    }
    void onUpdateParam(const CAudioParamChange& change) override
    {
        std::string text = "g" + std::to_string(change.group) + " [" + std::to_string(change.elementStart) + "+" +
                           std::to_string(change.elementCount) + "]";
        for (int64_t i = 0; i < change.valueCount(); ++i) {
            if (change.layout.holdsItems())
                text += " " + (change.data ? utf8(change.data->getString(int32_t(change.values[i]))) : "?");
            else
                text += " " + std::to_string(int(change.values[i]));
        }
        calls.push_back(text);
    }

    CAudioParamInfo* info = nullptr;
    Strings calls;
};

// A preset list: "listen", or with the hooks below "listen <id as the caller's variable
// holds it> after <commands the base had run>", "session|factory <registry id> <current> [names]", "preset <tag> <name>",
// "bank <tag> <name> <presets>"; the last preset and bank kept in their stored form.
class CRecordingRegistryListener : public CParamInterfaceRegistryListener
{
public:
    void onListenRegistry() override
    {
        if (!idVariable || !commandsSoFar) {
            calls.push_back("listen");
            return;
        }
        calls.push_back("listen " + std::to_string(*idVariable) + " after " + std::to_string(commandsSoFar()));
    }
    void onUpdateRegistry(bool isFactory, const CString& registryId, const CStringArray& names,
                          int32_t currentIndex) override
    {
        std::string text = std::string(isFactory ? "factory " : "session ") + utf8(registryId) + " " +
                           std::to_string(currentIndex) + " [";
        for (int32_t i = 0; i < names.count(); ++i)
            text += (i ? "|" : "") + utf8(names[i]);
        calls.push_back(text + "]");
    }
    CErrorList* onPresetData(int32_t tag, const CAudioPreset& preset) override
    {
        calls.push_back("preset " + std::to_string(tag) + " " + utf8(preset.name()));
        CWriteSeqBuffer out;
        EXPECT_EQ(takeMessage(preset.save(out)), "");
        lastRecord = written(out);
        return nullptr;
    }
    CErrorList* onBankData(int32_t tag, const CAudioPresetBank& bank) override
    {
        calls.push_back("bank " + std::to_string(tag) + " " + utf8(bank.name()) + " " +
                        std::to_string(bank.presetCount()));
        CWriteSeqBuffer out;
        EXPECT_EQ(takeMessage(bank.save(out)), "");
        lastRecord = written(out);
        return nullptr;
    }

    // Read while onListenRegistry runs.
    const int32_t* idVariable = nullptr;
    std::function<int()> commandsSoFar;
    Strings calls;
    Bytes lastRecord;
};

// The base connector of the instance: writes down the bytes of every command before it
// runs.
class CRecordingBaseConnector : public CParamInterfaceBaseConnectorUni
{
public:
    static CObject* create() { return new CRecordingBaseConnector(); }

    CErrorList* processClientData(const uint8_t* data, uint32_t size) override
    {
        commands.emplace_back(data, data + size);
        return CParamInterfaceBaseConnectorUni::processClientData(data, size);
    }

    // The commands' names, in order.
    Strings names() const
    {
        Strings out;
        for (const Bytes& command : commands)
            out.push_back(messageName(command));
        return out;
    }

    std::vector<Bytes> commands;
};

// The editors' client: an audio interface client whose id counts a test may move on.
class CTestAudioClient : public CAudioInterfaceClient
{
public:
    static CObject* create() { return new CTestAudioClient(); }

    void setIdCounts(uint32_t count)
    {
        mUndoIdCount = count;
        mParamListenerCount = count;
        mRegistryListenerCount = count;
        mVizListenerCount = count;
    }
};

inline void registerAudioInterfaceTestClasses()
{
    registerParamInterfaceTestClasses();
    static const CClassTableEntry table[] = {
        {"test:recording-base-connector", CRecordingBaseConnector::create, CObject::registerClass},
        {"test:audio-client", CTestAudioClient::create, CAudioInterfaceClient::registerClass},
        {"test:cvt-text", CAudioParamConverterText::create, CObject::registerClass},
        {nullptr, nullptr, nullptr},
    };
    registerClassTableOnce(table);
}

// ---- the fixture ----------------------------------------------------------------------------------

class AudioInterfaceTest : public AudioParamRegistryTest
{
protected:
    using Editor = CEditorEnds<CTestAudioClient>;

    // The export-slot parameter the collector takes part in the slot table with.
    static constexpr const char* kExportSlotParam = "plugin.modMain.export-slot";

    void SetUp() override
    {
        AudioParamRegistryTest::SetUp();
        registerAudioInterfaceTestClasses();
        // The collector's "-enable" definition and a text converter, in the shared tree.
        CObject* audio = CObject::sharedObject()->findChild("audio");
        ASSERT_NE(audio, nullptr);
        CObject* enable = nullptr;
        ASSERT_EQ(createWith(audio, enable, "test:object", "param-enable-viz", {}), Strings{});
        ASSERT_NE(addConverter<CAudioParamConverterText>("text", "test:cvt-text", {}), nullptr);
    }
    void TearDown() override
    {
        editors.reset();
        AudioParamRegistryTest::TearDown();
    }

    // The instance with the product's registries, then the editor tree.
    void buildInstance(int programs = 3)
    {
        buildProduct(programs);
        editors = std::make_unique<CEditorTree>(plugin->root());
    }

    void addUndoHistory() override
    {
        EXPECT_EQ(createWith(plugin, baseConnector, "test:recording-base-connector", "interface-base-connector", {}),
                  Strings{});
        EXPECT_EQ(createWith(plugin, viz, "audio:viz-collector", "viz-collector",
                             {{"env", "^env"}, {"param-collector", "^param-collector"},
                              {"export-slot-param", kExportSlotParam}}),
                  Strings{});
        EXPECT_EQ(createWith(plugin, base, "audio:interface-base", "interface-base",
                             {{"base-connector", "^interface-base-connector"},
                              {"param-collector", "^param-collector"},
                              {"viz-collector", "^viz-collector"},
                              {"undo-count-max", "32"}}),
                  Strings{});
    }

    // An editor under ui.<name> at 40 frames a second; the client gets the attributes.
    Editor addEditor(const char* name, Attributes clientAttributes = {})
    {
        Editor editor = editors->addEditor<CTestAudioClient>(name, "test:audio-client", std::move(clientAttributes));
        if (editor.connector)
            setFps(editor.connector, "40");
        return editor;
    }

    void tick() { tickEditors(loop); }

    // A listener on a client's events of those names (one per test), writing to
    // objectLog() as "watcher <event> value=" on the editors' thread.
    void watch(CObject* client, std::initializer_list<const char*> eventNames)
    {
        CEventListener* watcher = addChild<CEventListener>(editors->ui, "watcher", "test:listener", {});
        for (const char* name : eventNames)
            watcher->listenObject(client->getFullName(), name, "on-event");
        objectLog().clear();
    }
    // The events written down since the last call.
    static Strings events()
    {
        Strings out = objectLog();
        objectLog().clear();
        return out;
    }

    // What the base holds for a client, taken out of its queue (no tick delivers it).
    std::vector<Bytes> queued(int32_t clientId)
    {
        std::vector<Bytes> out;
        CDataBuffer message;
        while (baseConnector->fetchClientData(clientId, message))
            out.push_back(bytesOf(message));
        return out;
    }
    Strings queuedNames(int32_t clientId)
    {
        Strings out;
        for (const Bytes& message : queued(clientId))
            out.push_back(messageName(message));
        return out;
    }

    // A message the base could have sent, queued for a client as the base queues it.
    void deliver(int32_t clientId, CDataBuffer& message) { baseConnector->sendToClient(clientId, message); }
    void deliverBytes(int32_t clientId, const Bytes& bytes)
    {
        CDataBuffer message;
        message.assign(bytes.data(), uint32_t(bytes.size()));
        deliver(clientId, message);
    }

    // Runs a command on the base directly: its error's message line ("" on success).
    std::string runCommand(const CDataBuffer& message)
    {
        return takeMessage(baseConnector->processClientData(message.data(), message.size()));
    }
    // The same for a command write(CDataBuffer&) writes.
    template <class Write>
    std::string runWritten(Write write)
    {
        CDataBuffer message;
        write(message);
        return runCommand(message);
    }

    CManualClockRunLoop loop;  // before the editor tree: its bridge records the current loop
    CRecordingBaseConnector* baseConnector = nullptr;
    CAudioVizCollector* viz = nullptr;
    CAudioInterfaceBase* base = nullptr;
    std::unique_ptr<CEditorTree> editors;
};

} // namespace zek::test
