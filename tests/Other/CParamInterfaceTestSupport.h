#pragma once
// Fixtures of the parameter-interface tests: small ends of the tests' own on both sides
// of the in-process transport, and two trees as the plug-in builds them.
//
//   shared tree                         cvt.linear, ... (AudioSharedTreeTest)
//   audio tree (no listener registry)   plugin.env                       (audio:audio-env)
//                                       plugin.param-collector           (audio:param-collector)
//                                       plugin.interface-base-connector  (the base connector)
//                                       plugin.interface-base            (baseTag(): test:param-base)
//   UI tree (registry; its root's "BaseConnectorRootPtr" points at the audio root)
//                                       ui                               (a bridge on this
//                                                                         thread's loop)
//                                       ui.<editor>.connector            (a client connector,
//                                                                         timer "core:timer")
//                                       ui.<editor>.client               (test:param-client)
//
// The ends answer real messages: the base answers "request-undo-history" with
// "update-undo-history" (position = requests so far; the request a client makes when it
// attaches is not counted and its answer dropped); the client records what it gets
// (the bytes of every parameter and history notification, and a line for each history
// update and note) and, while its echo count lasts, answers each "update-undo-history"
// with a new "request-undo-history". "note" (one string) is the tests' own notification.
// A fixture may give the base end another class (baseTag).

#include "Audio/AudioParamCollectorFixture.h"
#include "Core/EventTestSupport.h"

#include "Core/CClassRegistry.h"
#include "Core/CDataBuffer.h"
#include "Core/CErrorList.h"
#include "Core/CObjectListenerRegistry.h"
#include "Core/CStringArray.h"
#include "Core/CTimerQueued.h"
#include "Core/CVariantMap.h"
#include "Other/CParamInterfaceBase.h"
#include "Other/CParamInterfaceClassTable.h"
#include "Other/CParamInterfaceClient.h"
#include "Other/CParamInterfaceMessages.h"
#include "Other/CParamInterfaceUni.h"

#include "support/TestText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zek::test {

// The fields of a message (or any stored form), read as the tables give them; ok turns
// false at the first field the bytes do not hold, and every read after it gives 0 or "".
class CFieldReader
{
public:
    explicit CFieldReader(const Bytes& bytes) : mBytes(bytes) {}

    bool ok() const { return mOk; }
    bool atEnd() const { return mAt == mBytes.size(); }
    size_t position() const { return mAt; }
    size_t left() const { return mOk ? mBytes.size() - mAt : 0; }
    void skip(size_t count) { mAt += count; }
    bool startsWith(const Bytes& prefix) const
    {
        return mBytes.size() - mAt >= prefix.size() && std::equal(prefix.begin(), prefix.end(), mBytes.begin() + mAt);
    }

    int32_t i32()
    {
        uint8_t raw[4] = {};
        take(raw, 4);
        return int32_t(uint32_t(raw[0]) | uint32_t(raw[1]) << 8 | uint32_t(raw[2]) << 16 | uint32_t(raw[3]) << 24);
    }
    double f64()
    {
        uint8_t raw[8] = {};
        take(raw, 8);
        uint64_t bits = 0;
        for (int i = 7; i >= 0; --i)
            bits = bits << 8 | raw[i];
        double value = 0.0;
        std::memcpy(&value, &bits, 8);
        return value;
    }
    std::string str()
    {
        const int32_t count = i32();
        if (!mOk || count < 0 || size_t(count) > mBytes.size() - mAt) {
            mOk = false;
            return "";
        }
        std::string text(mBytes.begin() + std::ptrdiff_t(mAt), mBytes.begin() + std::ptrdiff_t(mAt) + count);
        mAt += size_t(count);
        return text;
    }
    // What is left, as bytes.
    Bytes rest()
    {
        Bytes out(mBytes.begin() + std::ptrdiff_t(mOk ? mAt : mBytes.size()), mBytes.end());
        mAt = mBytes.size();
        return out;
    }

private:
    void take(uint8_t* out, size_t count)
    {
        if (!mOk || mBytes.size() - mAt < count) {
            mOk = false;
            return;
        }
        std::memcpy(out, mBytes.data() + mAt, count);
        mAt += count;
    }

    const Bytes& mBytes;
    size_t mAt = 0;
    bool mOk = true;
};

// "note" with one string: the tests' own notification.
inline void writeNote(CDataBuffer& out, const std::string& text)
{
    writeParamMessage(out, "note", CString(text.c_str()));
}

class CTestBaseEnd : public CParamInterfaceBase
{
public:
    CErrorList* onRequestUndoHistory() override
    {
        CRequestUndoHistoryMessage request;
        if (CErrorList* error = request.read(messageReader()))
            return error;
        ++requests;
        log.push_back("request-undo-history " + std::to_string(request.clientId));
        CStringArray labels;
        labels.add("Undo history start");
        CDataBuffer reply;
        CUpdateUndoHistoryMessage::write(reply, requests, labels);
        sendToClient(request.clientId, reply);
        return nullptr;
    }
    CErrorList* onUnlistenParam() override
    {
        CUnlistenParamMessage command;
        if (CErrorList* error = command.read(messageReader()))
            return error;
        log.push_back("unlisten-param " + std::to_string(command.listenerId));
        return nullptr;
    }

    static CObject* create() { return new CTestBaseEnd(); }
    static void registerClass(CClassInfo* info)
    {
        CParamInterfaceBase::registerClass(info);
        info->setEventHandler(CRequestUndoHistoryMessage::kName,
                              &eventHandler<CTestBaseEnd, &CTestBaseEnd::onRequestUndoHistory>);
        info->setEventHandler(CUnlistenParamMessage::kName, &eventHandler<CTestBaseEnd, &CTestBaseEnd::onUnlistenParam>);
    }

    std::vector<std::string> log;
    int32_t requests = 0;
};

class CTestClientEnd : public CParamInterfaceClient
{
public:
    using Bytes = std::vector<uint8_t>;

    CErrorList* onUpdateUndoHistory()
    {
        notifications.push_back(wholeMessage(CUpdateUndoHistoryMessage::kName));
        CUpdateUndoHistoryMessage update;
        if (CErrorList* error = update.read(messageReader()))
            return error;
        received.push_back("update-undo-history " + std::to_string(update.position));
        if (echoes > 0) {
            --echoes;
            CDataBuffer request;
            CRequestUndoHistoryMessage::write(request, clientId());
            EXPECT_TRUE(sendToBase(request));
        }
        return nullptr;
    }
    CErrorList* onNote()
    {
        CString text;
        if (CErrorList* error = readParamField(messageReader(), text))
            return error;
        received.push_back("note " + utf8(text));
        return nullptr;
    }

    CErrorList* onUpdateParamInfo()
    {
        notifications.push_back(wholeMessage(CUpdateParamInfoMessage::kName));
        return nullptr;
    }
    CErrorList* onUpdateParam()
    {
        notifications.push_back(wholeMessage(CUpdateParamMessage::kName));
        return nullptr;
    }

    // The bytes of the message being run: its name, then what the reader holds after it.
    // The reader is left where it was.
    Bytes wholeMessage(const char* name)
    {
        const std::string text = name;
        Bytes bytes;
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(text.size() >> (8 * i)));
        bytes.insert(bytes.end(), text.begin(), text.end());
        CParamMessageReader& reader = messageReader();
        uint64_t position = 0;
        EXPECT_EQ(takeMessage(reader.getPosition(position)), "");
        uint8_t chunk[256];
        for (;;) {
            uint32_t count = sizeof chunk;
            EXPECT_EQ(takeMessage(reader.read(chunk, &count)), "");
            if (count == 0)
                break;
            bytes.insert(bytes.end(), chunk, chunk + count);
        }
        EXPECT_EQ(takeMessage(reader.setPosition(position)), "");
        return bytes;
    }

    static CObject* create() { return new CTestClientEnd(); }
    static void registerClass(CClassInfo* info)
    {
        CParamInterfaceClient::registerClass(info);
        info->setEventHandler(CUpdateUndoHistoryMessage::kName,
                              &eventHandler<CTestClientEnd, &CTestClientEnd::onUpdateUndoHistory>);
        info->setEventHandler(CUpdateParamInfoMessage::kName,
                              &eventHandler<CTestClientEnd, &CTestClientEnd::onUpdateParamInfo>);
        info->setEventHandler(CUpdateParamMessage::kName, &eventHandler<CTestClientEnd, &CTestClientEnd::onUpdateParam>);
        info->setEventHandler("note", &eventHandler<CTestClientEnd, &CTestClientEnd::onNote>);
    }

    std::vector<std::string> received;
    // Every parameter and history notification, as it arrived.
    std::vector<Bytes> notifications;
    int echoes = 0;
};

inline void registerParamInterfaceTestClasses()
{
    registerEventTestClasses();
    registerParamClasses();
    if (!CClassRegistry::find(CString("core:timer"))) {
        EXPECT_EQ(takeMessage(CClassRegistry::registerClassTable(CTimerQueued::classTable())), "");
    }
    if (!CClassRegistry::find(CString("other:param-interface-client-connector-uni"))) {
        EXPECT_EQ(takeMessage(CClassRegistry::registerClassTable(otherParamInterfaceClassTable())), "");
    }
    static const CClassTableEntry table[] = {
        {"test:param-base", CTestBaseEnd::create, CTestBaseEnd::registerClass},
        {"test:param-client", CTestClientEnd::create, CTestClientEnd::registerClass},
        {nullptr, nullptr, nullptr},
    };
    registerClassTableOnce(table);
}

// A child made and initialised with the attributes (set early, as the markup loader
// sets them); error is the error's message line, empty on success. The child stays in the
// tree as the object model leaves it.
template <class T>
T* tryAddChild(CObject* owner, const char* name, const char* tag, const Attributes& attributes, std::string& error)
{
    CVariantMap early;
    for (const auto& [key, value] : attributes)
        early.get(key.c_str())->value.setFromString(value.c_str());
    T* made = nullptr;
    error = takeMessage(owner->createChild(made, tag, name, false, nullptr, &early));
    return made;
}

// The same, failing the test on an error.
template <class T>
T* addChild(CObject* owner, const char* name, const char* tag, const Attributes& attributes)
{
    std::string error;
    T* made = tryAddChild<T>(owner, name, tag, attributes, error);
    EXPECT_EQ(error, "") << name;
    return made;
}

// One editor's ends under ui.<name>: a client connector ("core:timer" as its timer) and a
// client end of the class Client.
template <class Client>
struct CEditorEnds
{
    CObject* holder = nullptr;
    CParamInterfaceClientConnectorUni* connector = nullptr;
    Client* client = nullptr;
};

// The editor's tree: a root with a listener registry whose "BaseConnectorRootPtr" points
// at an instance's audio root, and "ui", an event bridge on the loop current when it is
// made (make the loop first).
class CEditorTree
{
public:
    explicit CEditorTree(CObject* audioRoot)
    {
        root = CObject::create();
        root->initAsRoot(new CObjectListenerRegistry());
        root->attributes().get("BaseConnectorRootPtr")->value.setPointer(audioRoot);
        ui = addChild<CObject>(root, "ui", "test:bridge", {});
    }
    ~CEditorTree() { CObject::destroy(root); }
    CEditorTree(const CEditorTree&) = delete;
    CEditorTree& operator=(const CEditorTree&) = delete;

    // The connector finds its base connector at basePath; the client gets the attributes
    // given and "client-connector".
    template <class Client>
    CEditorEnds<Client> addEditor(const char* name, const char* clientTag, Attributes clientAttributes = {},
                                  const char* basePath = "plugin.interface-base-connector")
    {
        CEditorEnds<Client> editor;
        editor.holder = addChild<CObject>(ui, name, "test:plain", {});
        editor.connector = addChild<CParamInterfaceClientConnectorUni>(
            editor.holder, "connector", "other:param-interface-client-connector-uni",
            {{"timer-tag", "core:timer"}, {"base-connector", basePath}});
        clientAttributes.emplace_back("client-connector", "^connector");
        editor.client = addChild<Client>(editor.holder, "client", clientTag, clientAttributes);
        return editor;
    }

    CObject* root = nullptr;
    CObject* ui = nullptr;
};

inline void setFps(CParamInterfaceClientConnectorUni* connector, const char* fps)
{
    EXPECT_EQ(takeMessage(connector->setAttribute("fps", fps, true)), "");
}

// 40 ticks a second, in nanoseconds.
constexpr uint64_t kParamEditorTick = 25'000'000;

// One tick of a 40-per-second timer, and everything it posted.
inline void tickEditors(CManualClockRunLoop& loop)
{
    loop.advance(kParamEditorTick);
    loop.pumpUntilIdle();
}

class ParamInterfaceTreesTest : public AudioSharedTreeTest
{
protected:
    static constexpr uint64_t kTick = kParamEditorTick;

    using Editor = CEditorEnds<CTestClientEnd>;

    // The class of the base end.
    virtual const char* baseTag() const { return "test:param-base"; }

    void SetUp() override
    {
        // The shared tree (without one every object turns read-only after its passes).
        AudioSharedTreeTest::SetUp();
        registerParamInterfaceTestClasses();
        audioRoot = CObject::create();
        audioRoot->initAsRoot(nullptr);
        plugin = add<CObject>(audioRoot, "plugin", "test:plain", {});
        add<CObject>(plugin, "env", "audio:audio-env", {});
        collector = add<CAudioParamCollector>(plugin, "param-collector", "audio:param-collector", {{"env", "^env"}});
        baseConnector = add<CParamInterfaceBaseConnectorUni>(plugin, "interface-base-connector",
                                                             "other:param-interface-base-connector-uni", {});
        baseEnd = add<CParamInterfaceBase>(plugin, "interface-base", baseTag(),
                                           {{"base-connector", "^interface-base-connector"},
                                            {"param-collector", "^param-collector"}});
        base = dynamic_cast<CTestBaseEnd*>(baseEnd);
        editorTree = std::make_unique<CEditorTree>(audioRoot);
        uiRoot = editorTree->root;
        ui = editorTree->ui;
    }
    void TearDown() override
    {
        editorTree.reset();
        CObject::destroy(audioRoot);
        AudioSharedTreeTest::TearDown();
    }

    template <class T>
    T* add(CObject* owner, const char* name, const char* tag, const Attributes& attributes)
    {
        return addChild<T>(owner, name, tag, attributes);
    }
    template <class T>
    T* tryAdd(CObject* owner, const char* name, const char* tag, const Attributes& attributes, std::string& error)
    {
        return tryAddChild<T>(owner, name, tag, attributes, error);
    }

    // A client connector and a test client end on it, under ui.<name>.
    Editor addEditor(const char* name, const char* basePath = "plugin.interface-base-connector")
    {
        Editor editor = editorTree->addEditor<CTestClientEnd>(name, "test:param-client", {}, basePath);
        dropInitialHistory(editor);
        return editor;
    }
    // A client asks for the undo history when it attaches; the answer waits in the
    // queue. Dropped, with the test base's note of the request, so that a test sees only
    // what it causes.
    void dropInitialHistory(const Editor& editor)
    {
        const int32_t id = editor.client ? editor.client->clientId() : -1;
        if (id < 0)
            return;
        CDataBuffer answer;
        while (baseConnector->fetchClientData(id, answer)) {
        }
        const std::string request = "request-undo-history " + std::to_string(id);
        if (base && !base->log.empty() && base->log.back() == request) {
            base->log.pop_back();
            --base->requests;
        }
    }
    void tick() { tickEditors(loop); }

    CManualClockRunLoop loop;  // before the trees: the bridge records the current loop
    CObject* audioRoot = nullptr;
    CObject* plugin = nullptr;
    CAudioParamCollector* collector = nullptr;
    CParamInterfaceBaseConnectorUni* baseConnector = nullptr;
    CParamInterfaceBase* baseEnd = nullptr;
    CTestBaseEnd* base = nullptr;  // the base end when it is a test:param-base
    std::unique_ptr<CEditorTree> editorTree;
    CObject* uiRoot = nullptr;
    CObject* ui = nullptr;
};

} // namespace zek::test
