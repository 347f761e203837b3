// The audio-side end of the parameter interface: the answer to "listen-param", changes
// reaching every listener, the edit gestures and undo steps that clients build, resets,
// commands cut short, and host edits arriving on another thread while the editor works.
//
// Parameters have one or two components. What the base sends is read back through a
// client end on the in-process transport and decoded here field by field from the
// message tables (name, i32 fields, the value-change block of float data, stream
// strings); information records are matched against the bytes their own save writes.

#include "CParamInterfaceTestSupport.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamLock.h"
#include "Core/CWriteSeqBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

using Strings = std::vector<std::string>;

// ---- the base under test ------------------------------------------------------------------

// Writes down the edit hooks' calls and, at every history change, the number of steps:
// "begin 1 2" (group 1, element 2), "end 1 2", "history 1".
class CRecordingBase : public CParamInterfaceBase
{
public:
    // The class table calls this for the tag "test:param-interface-base"; the fixture then makes
    // its base by that tag and gets the recording class.
    static CObject* create() { return new CRecordingBase(); }

    // The two edit hooks only write down the call. onHistoryChanged below also passes it on, so
    // that what the base does at a history change still happens.
    void beginParamEdit(CAudioParam* param, int32_t group, int32_t element) override
    {
        record("begin", param, group, element);
    }
    void endParamEdit(CAudioParam* param, int32_t group, int32_t element) override
    {
        record("end", param, group, element);
    }
    // The count leaves out the "Undo history start" line: one kept step is "history 1", though the
    // labels sent to clients are two. Without a history object the number is 0.
    void onHistoryChanged() override
    {
        edits.push_back("history " + std::to_string(history() ? history()->count() : 0));
        CParamInterfaceBase::onHistoryChanged();
    }

    // Counts the steps created but neither submitted nor removed yet, which clients cannot see and
    // which the tests therefore read here.
    int pendingSteps() { return mUndoData.count(); }
    int listeners() { return mParamListeners.count(); }

    Strings edits;
    // The recorded strings name only group and element, so a hook called for the wrong parameter
    // would go unnoticed without this. Tests that edit two parameters leave it null.
    CAudioParam* expectedParam = nullptr;  // when set, every hook must name it

private:
    void record(const char* what, CAudioParam* param, int32_t group, int32_t element)
    {
        if (expectedParam) {
            EXPECT_EQ(param, expectedParam);
        }
        edits.push_back(std::string(what) + " " + std::to_string(group) + " " + std::to_string(element));
    }
};

void registerRecordingBase()
{
    // The row pairs the recorder's create function with the registerClass of the plain base, so
    // only the object made differs. The null row ends the table. SetUp comes here for every test,
    // hence the registration that takes effect once.
    static const CClassTableEntry table[] = {
        {"test:param-interface-base", CRecordingBase::create, CParamInterfaceBase::registerClass},
        {nullptr, nullptr, nullptr},
    };
    registerClassTableOnce(table);
}

// ---- the decoder: the message tables read back ---------------------------------------------

std::string number(double value)
{
    // %g keeps six significant digits and drops trailing zeros: 3.0 prints as "3", and whole
    // numbers stay exact up to 999999, well above the 3000 host edits counted at the end.
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// A value-change block of float data: "g1 [2+3] resize e2: 1 2,3 4" (flags and sizes
// only when set or other than 1; elements by ",", components by " ").
std::string readChangeBlock(CFieldReader& in)
{
    // The eight integers are read in message order, each in its own statement, because C++ does
    // not fix the order of reads inside one expression.
    const int32_t group = in.i32();
    const int32_t start = in.i32();
    const int32_t count = in.i32();
    const int32_t resize = in.i32();
    const int32_t elementSize = in.i32();
    const int32_t dataType = in.i32();
    const int32_t singleGroup = in.i32();
    const int32_t singleElement = in.i32();
    // Data that is not float, a negative count or an element size below 1 stops the decoding
    // before the loop, so a bad header cannot steer it. The "?" then makes every comparison with
    // an expected string fail.
    if (!in.ok() || dataType != 0 || count < 0 || elementSize < 1)
        return "?";
    std::string text = "g" + std::to_string(group) + " [" + std::to_string(start) + "+" + std::to_string(count) + "]";
    if (resize)
        text += " resize";
    if (elementSize != 1)
        text += " e" + std::to_string(elementSize);
    if (singleGroup)
        text += " single-group";
    if (singleElement)
        text += " single-element";
    // The product is taken in 64 bits, since count and size come from the message. For two
    // elements of size 2 the separators are ": ", " ", "," and " ", giving ": 1 2,3 4".
    for (int64_t i = 0; i < int64_t(count) * elementSize; ++i) {
        const double value = in.f64();
        text += (i == 0 ? ": " : i % elementSize == 0 ? "," : " ") + number(value);
    }
    return in.ok() ? text : "?";
}

// Information records the decoder recognises, by the bytes their save writes.
using KnownInfos = std::map<std::string, Bytes>;

// Whatever does not decode cleanly leaves a mark in the text, "?", "(unknown)", "(cut)" or "(+n
// bytes)", so a plain string comparison in a test also checks the form and length of the message.
std::string describe(const Bytes& message, const KnownInfos& infos)
{
    CFieldReader in(message);
    const std::string name = in.str();
    std::string text = name;
    // One field per statement: the reads must happen in the table's order.
    if (name == "update-undo-history") {
        const int32_t position = in.i32();
        text += " " + std::to_string(position) + " [";
        const int32_t count = in.i32();
        for (int32_t i = 0; i < count && in.ok(); ++i) {
            const std::string label = in.str();
            text += (i ? "|" : "") + label;
        }
        text += "]";
    } else if (name == "update-param") {
        const int32_t listenerId = in.i32();
        const std::string block = readChangeBlock(in);
        text += " " + std::to_string(listenerId) + " " + block;
    } else if (name == "update-param-info") {
        const int32_t listenerId = in.i32();
        text += " " + std::to_string(listenerId);
        if (in.i32() == 0) {
            text += " info=none";
        } else {
            // A record is recognised by comparing the bytes ahead with each known record, and its
            // length is then skipped to reach the has-values flag. If none matches, nothing is
            // skipped, so the fields after it are not trustworthy either and the "?" stays in the
            // text.
            std::string known = "?";
            for (const auto& [infoName, bytes] : infos) {
                if (in.startsWith(bytes)) {
                    known = infoName;
                    in.skip(bytes.size());
                    break;
                }
            }
            text += " info=" + known;
        }
        const bool hasValues = in.i32() != 0;
        text += hasValues ? " " + readChangeBlock(in) : " no values";
    } else {
        text += " (unknown)";
    }
    // A failed read is looked at first; the count of bytes left over only means something when
    // every field was read.
    if (!in.ok())
        text += " (cut)";
    else if (!in.atEnd())
        text += " (+" + std::to_string(message.size() - in.position()) + " bytes)";
    return text;
}

// ---- commands -----------------------------------------------------------------------------

using Command = std::function<void(CDataBuffer&)>;

// The command functions return a closure that writes the message later, so a test table can hold
// whole command sequences and the cut-short test can take the bytes without sending them.
Command createUndo(int32_t undoId, const char* title)
{
    return [=](CDataBuffer& out) { CCreateUndoDataMessage::write(out, undoId, title, false, -1); };
}
Command removeUndo(int32_t undoId)
{
    return [=](CDataBuffer& out) { CRemoveUndoDataMessage::write(out, undoId); };
}
Command submitUndo(int32_t undoId, const char* title)
{
    return [=](CDataBuffer& out) { CSubmitUndoDataMessage::write(out, undoId, title); };
}
Command requestHistory(int32_t clientId)
{
    return [=](CDataBuffer& out) { CRequestUndoHistoryMessage::write(out, clientId); };
}
Command setHistoryPos(int32_t position)
{
    return [=](CDataBuffer& out) { CSetUndoHistoryPosMessage::write(out, position); };
}
// The closure keeps the pointer and not the text, so the name must live until the command has run.
// The gesture test passes name.c_str() and sends at once.
Command listen(const char* name, int32_t listenerId)
{
    return [=](CDataBuffer& out) { CListenParamMessage::write(out, name, listenerId); };
}
Command unlisten(int32_t listenerId)
{
    return [=](CDataBuffer& out) { CUnlistenParamMessage::write(out, listenerId); };
}
// Float values from start on, not resizing, of the element size.
Command change(int32_t listenerId, int32_t undoId, int32_t group, int32_t start, std::vector<double> values,
               int32_t elementSize = 1)
{
    // The count is in elements, not values: {1, 2} with element size 2 is one element. The values
    // pointer refers to the vector held by the closure, which lives throughout the write.
    return [=](CDataBuffer& out) {
        CAudioParamChange c;
        c.group = group;
        c.elementStart = start;
        c.elementCount = int32_t(values.size()) / elementSize;
        c.layout.elementSize = elementSize;
        c.values = values.data();
        CChangeParamMessage::write(out, listenerId, undoId, c);
    };
}
// Group -1 stands for every group, element -1 for the whole group and undo id -1 for no undo step.
// With firstElement the reset value comes from group 0, element 0, in place of the element's own.
Command reset(int32_t listenerId, int32_t group, int32_t element, int32_t undoId, bool firstElement = false)
{
    return [=](CDataBuffer& out) { CResetParamMessage::write(out, listenerId, group, element, undoId, firstElement); };
}

// Client 0's ids: its first parameter listener and its first and second undo steps.
constexpr int32_t kListener = 1;
constexpr int32_t kUndo = 1;
// Client 1's first parameter listener.
constexpr int32_t kOtherListener = (1 << 16) + 1;

// ---- the fixture ----------------------------------------------------------------------------

class ParamInterfaceBase : public ParamInterfaceTreesTest
{
protected:
    const char* baseTag() const override { return "test:param-interface-base"; }

    // The class must be registered before the parent's SetUp, which builds the base by its tag.
    // The cast gives null if some other class was made, and a fatal failure here keeps the test
    // body from running.
    void SetUp() override
    {
        registerRecordingBase();
        ParamInterfaceTreesTest::SetUp();
        recorder = dynamic_cast<CRecordingBase*>(baseEnd);
        ASSERT_NE(recorder, nullptr);
        editor = addEditor("editor");
        setFps(editor.connector, "40");
    }

    // A parameter of that name bound to a new information record, its defaults applied
    // at once: float data of the layout, every component read by "cvt.linear" over
    // 0 .. 100, storable (so that undo records it) unless stated. The decoder shows the
    // record as its name, or as the label given.
    CAudioParam* boundParam(const char* name, CAudioParamLayout layout, const char* defaults, bool storable = true,
                            const char* infoLabel = nullptr)
    {
        // bindDef gets a bare pointer to this record, so the fixture keeps it in mInfos and it
        // outlives this function.
        mInfos.push_back(std::make_unique<CAudioParamInfo>());
        CAudioParamInfo* info = mInfos.back().get();
        info->setNames(name, name, "");
        // Each component needs a converter and a range of its own; the helper knows layouts of one
        // and two components only.
        if (layout.elementSize == 1)
            setUpInfo(*info, layout, {"cvt.linear"}, {{0.0, 100.0}});
        else
            setUpInfo(*info, layout, {"cvt.linear", "cvt.linear"}, {{0.0, 100.0}, {0.0, 100.0}});
        info->setStorageFlags(storable, storable, false);
        // Comes after setUpInfo because the parser is handed the record with its layout. In the
        // text ";" separates groups, "," elements and a space the components: "1,2;3;4,5,6" is
        // three groups of 2, 1 and 3 elements.
        EXPECT_EQ(takeMessage(info->defaultValues().parseDefValues(defaults, *info)), "");
        // Saved only after names, layout, flags and defaults are all set, so that these bytes
        // equal the record inside the messages. Using a label again replaces the entry, which lets
        // a fresh parameter per case show under one name.
        CWriteSeqBuffer saved;
        EXPECT_EQ(takeMessage(info->save(saved)), "");
        Bytes bytes(saved.getSize());
        saved.copyTo(bytes.data());
        knownInfos[infoLabel ? infoLabel : name] = bytes;
        CAudioParam* param = collector->getParam(name);
        CAudioParamChangeContext direct;
        direct.direct = true;
        param->bindDef(info, nullptr, direct);
        return param;
    }

    // Destroys the base and makes a new one in its place: no history, no listener.
    void renewBase()
    {
        // The old base goes first, as the new one takes its name and its place at the connector.
        // The recorder pointer has to be fetched again, and the new recorder starts with no edits
        // and no expected parameter.
        CObject::destroy(baseEnd);
        baseEnd = add<CParamInterfaceBase>(plugin, "interface-base", baseTag(),
                                           {{"base-connector", "^interface-base-connector"},
                                            {"param-collector", "^param-collector"}});
        recorder = dynamic_cast<CRecordingBase*>(baseEnd);
    }

    // The base handles the command before this returns, so hooks and values can be checked without
    // a tick; only the answers wait for one. The result is false when the base refuses the message
    // or is gone.
    bool send(const Command& command, CTestClientEnd* client = nullptr)
    {
        CDataBuffer message;
        command(message);
        return (client ? client : editor.client)->sendToBase(message);
    }
    void sendAll(const std::vector<Command>& commands)
    {
        for (size_t i = 0; i < commands.size(); ++i)
            EXPECT_TRUE(send(commands[i])) << "command " << i;
    }

    // What the client got since the last call, decoded; the next tick delivers it.
    Strings received(CTestClientEnd* client = nullptr)
    {
        // Messages reach the client on the tick, so it comes before the reading. The list is
        // cleared at the end; the tests use that and call this once, ignoring the result, to drop
        // what their setup caused.
        tick();
        CTestClientEnd* end = client ? client : editor.client;
        Strings out;
        for (const Bytes& message : end->notifications)
            out.push_back(describe(message, knownInfos));
        end->notifications.clear();
        return out;
    }

    Strings historyLines(int32_t* position = nullptr)
    {
        CStringArray labels;
        // Stays -1 unless getHistory sets it, a value no valid position has.
        int32_t at = -1;
        baseEnd->getHistory(labels, at);
        if (position)
            *position = at;
        Strings out;
        for (int32_t i = 0; i < labels.count(); ++i)
            out.push_back(utf8(labels[i]));
        return out;
    }

    CRecordingBase* recorder = nullptr;
    Editor editor;
    KnownInfos knownInfos;

private:
    std::vector<std::unique_ptr<CAudioParamInfo>> mInfos;
};

} // namespace

// ---- init ----------------------------------------------------------------------------------------

TEST_F(ParamInterfaceBase, InitNeedsItsConnectorAndCollector)
{
    // The fixture's own base is removed so that the name is free and the connector has no base: a
    // failed init that still attached itself would then show. The null keeps no pointer to the
    // destroyed object.
    CObject::destroy(baseEnd);
    baseEnd = nullptr;
    ASSERT_EQ(baseConnector->base(), nullptr);
    struct Case
    {
        const char* name;
        Attributes attributes;
        std::string error;
    };
    const Case cases[] = {
        {"no collector", {{"base-connector", "^interface-base-connector"}},
         "Object name attribute 'param-collector' cannot be empty at plugin.interface-base."},
        {"collector path to nothing",
         {{"base-connector", "^interface-base-connector"}, {"param-collector", "^nothing"}},
         "Name attribute 'param-collector' refers to a non-existent object '^nothing' ('plugin.nothing') at "
         "plugin.interface-base."},
        {"collector path to the connector",
         {{"base-connector", "^interface-base-connector"}, {"param-collector", "^interface-base-connector"}},
         "Name attribute 'param-collector' refers to object '^interface-base-connector' "
         "('plugin.interface-base-connector') of incompatible type at plugin.interface-base."},
        {"no connector", {{"param-collector", "^param-collector"}},
         "Object name attribute 'base-connector' cannot be empty at plugin.interface-base."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        CParamInterfaceBase* made = tryAdd<CParamInterfaceBase>(plugin, "interface-base", baseTag(), c.attributes, error);
        EXPECT_EQ(error, c.error);
        // Matters most for the cases whose connector path is right and only the collector is
        // wrong: the base must not stay attached when its init fails halfway.
        EXPECT_EQ(baseConnector->base(), nullptr);
        if (made)
            CObject::destroy(made);
    }
}

// ---- listening -----------------------------------------------------------------------------------

TEST_F(ParamInterfaceBase, ListenAnswersWithTheParameterThenEveryGroup)
{
    // The answer starts with the information record and a block for group 9999, kLayoutGroup,
    // which carries the values of group 0. Then one update-param follows for each group, group 0
    // included, all marked resize because they state the full length. The single element of
    // plugin.pan has two components, hence e2.
    boundParam("plugin.drive", floats(1), "1,2;3;4,5,6");
    boundParam("plugin.pan", floats(2), "0 1");
    ASSERT_TRUE(send(listen("plugin.drive", kListener)));
    ASSERT_TRUE(send(listen("plugin.pan", kListener + 1)));
    EXPECT_EQ(received(), (Strings{
                              "update-param-info 1 info=plugin.drive g9999 [0+2] resize: 1,2",
                              "update-param 1 g0 [0+2] resize: 1,2",
                              "update-param 1 g1 [0+1] resize: 3",
                              "update-param 1 g2 [0+3] resize: 4,5,6",
                              "update-param-info 2 info=plugin.pan g9999 [0+1] resize e2: 0 1",
                              "update-param 2 g0 [0+1] resize e2: 0 1",
                          }));
    EXPECT_EQ(recorder->listeners(), 2);
}

TEST_F(ParamInterfaceBase, ListenToAnUndefinedNameSendsOneEmptyInfo)
{
    ASSERT_TRUE(send(listen("plugin.nothing", kListener)));
    // The tick is called directly, since received() would throw away the raw message whose size is
    // checked next: a 4-byte length, the 17 characters of "update-param-info" and three 4-byte
    // integers, 33 bytes.
    tick();
    ASSERT_EQ(editor.client->notifications.size(), 1u);
    // Name, listener id, has-info 0, has-values 0.
    EXPECT_EQ(editor.client->notifications[0].size(), 4u + 17u + 12u);
    EXPECT_EQ(received(), Strings{"update-param-info 1 info=none no values"});

    // Its definition arriving later reaches the listener like any change.
    boundParam("plugin.nothing", floats(1), "7");
    EXPECT_EQ(received(), Strings{"update-param-info 1 info=plugin.nothing g9999 [0+1] resize: 7"});
}

TEST_F(ParamInterfaceBase, AHeldListenerIdIsKept)
{
    CAudioParam* drive = boundParam("plugin.drive", floats(1), "1");
    boundParam("plugin.mix", floats(1), "2");
    ASSERT_TRUE(send(listen("plugin.drive", kListener)));
    received();
    // Listening again under a held id is accepted as a command but answered with nothing, whether
    // the name is a new one or the same. The change to plugin.drive further down shows that the id
    // still belongs to the first parameter.
    EXPECT_TRUE(send(listen("plugin.mix", kListener)));
    EXPECT_TRUE(send(listen("plugin.drive", kListener)));
    EXPECT_EQ(received(), Strings{});
    EXPECT_EQ(recorder->listeners(), 1);

    drive->setValue(0, nullptr, nullptr, 5.0);
    EXPECT_EQ(received(), Strings{"update-param 1 g0 [0+1] resize: 5"});
}

TEST_F(ParamInterfaceBase, ChangesReachEveryListenerTheSendersOwnIncluded)
{
    CAudioParam* drive = boundParam("plugin.drive", floats(1), "1;2");
    Editor other = addEditor("other");
    // kOtherListener is made from this id, (1 << 16) + 1 = 65537, so the test only makes sense if
    // the second editor is client 1.
    ASSERT_EQ(other.client->clientId(), 1);
    setFps(other.connector, "40");
    ASSERT_TRUE(send(listen("plugin.drive", kListener)));
    ASSERT_TRUE(send(listen("plugin.drive", kListener + 1)));
    ASSERT_TRUE(send(listen("plugin.drive", kOtherListener), other.client));
    received();
    received(other.client);

    // The editor's own change, then one the host makes. The two listeners of one client
    // get each in the notifier's order, which is not the order they were made in.
    ASSERT_TRUE(send(change(kListener, -1, 1, 0, {8})));
    drive->setValue(0, nullptr, nullptr, 3.0);
    Strings got = received();
    // Each pair is sorted on its own, so the order of the two changes is still checked while the
    // order of the two listeners is not. The min keeps the sort inside the vector when fewer
    // messages arrive, and the comparison then reports them.
    std::sort(got.begin(), got.begin() + std::min<std::ptrdiff_t>(2, std::ssize(got)));
    std::sort(got.begin() + std::min<std::ptrdiff_t>(2, std::ssize(got)), got.end());
    EXPECT_EQ(got, (Strings{"update-param 1 g1 [0+1]: 8", "update-param 2 g1 [0+1]: 8",
                            "update-param 1 g0 [0+1] resize: 3", "update-param 2 g0 [0+1] resize: 3"}));
    EXPECT_EQ(received(other.client),
              (Strings{"update-param 65537 g1 [0+1]: 8", "update-param 65537 g0 [0+1] resize: 3"}));

    // Unlistened, and an id nobody holds: nothing.
    ASSERT_TRUE(send(unlisten(kListener + 1)));
    // An unknown listener id is not an error: the command succeeds and changes nothing.
    ASSERT_TRUE(send(unlisten(99)));
    ASSERT_TRUE(send(unlisten(kOtherListener), other.client));
    drive->setValue(0, nullptr, nullptr, 4.0);
    EXPECT_EQ(received(), Strings{"update-param 1 g0 [0+1] resize: 4"});
    EXPECT_EQ(received(other.client), Strings{});
}

TEST_F(ParamInterfaceBase, ALayoutChangeGoesOutWithTheInformation)
{
    boundParam("plugin.drive", floats(1), "1;2");
    ASSERT_TRUE(send(listen("plugin.drive", kListener)));
    received();
    // A change to the layout group goes out as update-param-info with the record, not as a plain
    // update-param. The resize flag is missing because the client's change did not set it, unlike
    // in the answer to a listen.
    ASSERT_TRUE(send(change(kListener, -1, CAudioParamChange::kLayoutGroup, 0, {3, 4})));
    EXPECT_EQ(received(), Strings{"update-param-info 1 info=plugin.drive g9999 [0+2]: 3,4"});
}

TEST_F(ParamInterfaceBase, AfterUninitNothingIsSent)
{
    CAudioParam* drive = boundParam("plugin.drive", floats(1), "1");
    ASSERT_TRUE(send(listen("plugin.drive", kListener)));
    received();
    // After uninit the parameter still takes the host's value but the base no longer hears of it,
    // and a client's command is refused. The value therefore stays at the host's 2 and never
    // becomes 3.
    baseEnd->uninit();
    drive->setValue(0, nullptr, nullptr, 2.0);
    EXPECT_EQ(received(), Strings{});
    EXPECT_FALSE(send(change(kListener, -1, 0, 0, {3})));
    EXPECT_EQ(drive->values().value(0, 0), 2.0);
}

// ---- gestures and undo steps ------------------------------------------------------------------------

TEST_F(ParamInterfaceBase, GesturesAndUndoSteps)
{
    struct Case
    {
        const char* name;
        std::vector<Command> commands;
        Strings edits;
        Strings history;  // labels after "Undo history start"
        std::string values;
        Strings messages;
    };
    const std::string start = "Undo history start";
    // In the first case the change [2+3] begins elements 2, 3 and 4; the second change touches 3
    // again and begins nothing, and the three ends come before "history 1". The edit keys stop at
    // group 255 and element (1 << 23) - 1: two values from that last element on reach one past it,
    // and then the whole change is dropped, the valid element included.
    const Case cases[] = {
        {"each element begins once, submit ends all before the step is kept",
         {createUndo(kUndo, "Edit"), change(kListener, kUndo, 1, 2, {5, 6, 7}), change(kListener, kUndo, 1, 3, {8}),
          submitUndo(kUndo, "")},
         {"begin 1 2", "begin 1 3", "begin 1 4", "end 1 2", "end 1 3", "end 1 4", "history 1"},
         {"Edit"},
         "0; 0,0,5,8,7",
         {"update-param 1 g1 [2+3]: 5,6,7", "update-param 1 g1 [3+1]: 8",
          "update-undo-history 1 [Undo history start|Edit]"}},
        {"remove ends the edits and keeps the values",
         {createUndo(kUndo, "Edit"), change(kListener, kUndo, 1, 2, {5, 6, 7}), removeUndo(kUndo)},
         {"begin 1 2", "begin 1 3", "begin 1 4", "end 1 2", "end 1 3", "end 1 4"},
         {},
         "0; 0,0,5,6,7",
         {"update-param 1 g1 [2+3]: 5,6,7"}},
        {"a second create ends the replaced step's edits",
         {createUndo(kUndo, "First"), change(kListener, kUndo, 1, 2, {5}), createUndo(kUndo, "Second"),
          change(kListener, kUndo, 1, 3, {6}), submitUndo(kUndo, "")},
         {"begin 1 2", "end 1 2", "begin 1 3", "end 1 3", "history 1"},
         {"Second"},
         "0; 0,0,5,6,0",
         {"update-param 1 g1 [2+1]: 5", "update-param 1 g1 [3+1]: 6",
          "update-undo-history 1 [Undo history start|Second]"}},
        {"an empty submit title keeps the first",
         {createUndo(kUndo, "Drive"), change(kListener, kUndo, 0, 0, {1}), submitUndo(kUndo, "")},
         {"begin 0 0", "end 0 0", "history 1"},
         {"Drive"},
         "1; 0,0,0,0,0",
         {"update-param 1 g0 [0+1]: 1", "update-undo-history 1 [Undo history start|Drive]"}},
        {"a submit title replaces the first",
         {createUndo(kUndo, "Drive"), change(kListener, kUndo, 0, 0, {1}), submitUndo(kUndo, "Drive 1 dB")},
         {"begin 0 0", "end 0 0", "history 1"},
         {"Drive 1 dB"},
         "1; 0,0,0,0,0",
         {"update-param 1 g0 [0+1]: 1", "update-undo-history 1 [Undo history start|Drive 1 dB]"}},
        {"a step without change is no step",
         {createUndo(kUndo, "Nothing"), submitUndo(kUndo, "")},
         {},
         {},
         "0; 0,0,0,0,0",
         {}},
        {"undo id -1 changes the value only",
         {change(kListener, -1, 1, 1, {4})},
         {},
         {},
         "0; 0,4,0,0,0",
         {"update-param 1 g1 [1+1]: 4"}},
        {"an undo id not held changes the value only",
         {createUndo(kUndo, "Other"), change(kListener, 99, 1, 1, {4}), submitUndo(kUndo, "")},
         {},
         {},
         "0; 0,4,0,0,0",
         {"update-param 1 g1 [1+1]: 4"}},
        {"another element size changes nothing",
         {createUndo(kUndo, "Pairs"), change(kListener, kUndo, 1, 2, {1, 2}, 2), submitUndo(kUndo, "")},
         {},
         {},
         "0; 0,0,0,0,0",
         {}},
        {"a listener id not held changes nothing",
         {createUndo(kUndo, "Lost"), change(kListener + 5, kUndo, 1, 2, {1}), submitUndo(kUndo, "")},
         {},
         {},
         "0; 0,0,0,0,0",
         {}},
        {"groups without edit keys change nothing",
         {createUndo(kUndo, "Far"), change(kListener, kUndo, 256, 0, {1}), submitUndo(kUndo, "")},
         {},
         {},
         "0; 0,0,0,0,0",
         {}},
        {"elements without edit keys change nothing",
         {createUndo(kUndo, "Far"), change(kListener, kUndo, 1, (1 << 23) - 1, {1, 2}), submitUndo(kUndo, "")},
         {},
         {},
         "0; 0,0,0,0,0",
         {}},
        {"a layout change begins no edit",
         {createUndo(kUndo, "Layout"), change(kListener, kUndo, CAudioParamChange::kLayoutGroup, 0, {3, 4}),
          submitUndo(kUndo, "")},
         {"history 1"},
         {"Layout"},
         "3,4",
         {"update-param-info 1 info=plugin.gesture g9999 [0+2]: 3,4",
          "update-undo-history 1 [Undo history start|Layout]"}},
        {"history position current, beyond or below 0 sends nothing",
         {createUndo(kUndo, "Edit"), change(kListener, kUndo, 0, 0, {1}), submitUndo(kUndo, ""), setHistoryPos(1),
          setHistoryPos(2), setHistoryPos(-1)},
         {"begin 0 0", "end 0 0", "history 1"},
         {"Edit"},
         "1; 0,0,0,0,0",
         {"update-param 1 g0 [0+1]: 1", "update-undo-history 1 [Undo history start|Edit]"}},
        {"history position back undoes and tells every client",
         {createUndo(kUndo, "Edit"), change(kListener, kUndo, 1, 2, {5}), submitUndo(kUndo, ""), setHistoryPos(0)},
         {"begin 1 2", "end 1 2", "history 1", "history 1"},
         {"Edit"},
         "0; 0,0,0,0,0",
         {"update-param 1 g1 [2+1]: 5", "update-undo-history 1 [Undo history start|Edit]",
          "update-param 1 g1 [0+5] resize: 0,0,0,0,0", "update-undo-history 0 [Undo history start|Edit]"}},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new base for each case gives an empty history and no pending step, so every kept step
        // is "history 1" and a reused undo id replaces nothing by accident.
        renewBase();
        ASSERT_NE(recorder, nullptr);
        // A parameter of its own for every case, shown as "plugin.gesture".
        const std::string name = "plugin.gesture" + std::to_string(++index);
        CAudioParam* param = boundParam(name.c_str(), floats(1), "0;0,0,0,0,0", true, "plugin.gesture");
        // Set only now, because renewBase has just made a new recorder whose expected parameter is
        // null.
        recorder->expectedParam = param;
        ASSERT_TRUE(send(listen(name.c_str(), kListener)));
        // Drops the answer to the listen command, so that the messages compared below come from
        // the case's commands alone.
        received();

        sendAll(c.commands);
        // Checked before any tick: the hooks must have run while the commands were being handled,
        // not at a later delivery.
        EXPECT_EQ(recorder->edits, c.edits);
        Strings history = {start};
        history.insert(history.end(), c.history.begin(), c.history.end());
        EXPECT_EQ(historyLines(), history);
        EXPECT_EQ(shown(param->values()), c.values);
        EXPECT_EQ(received(), c.messages);
        // Holds for every case, also where nothing was changed: submitting or removing a step
        // takes it out of the pending list whether or not it becomes history.
        EXPECT_EQ(recorder->pendingSteps(), 0);
    }
}

// A reset the user makes is a gesture to the host as a change is: under a pending undo
// id it begins an edit of each element whose values it changes (once per step), and the
// step's submission ends them before the step reaches the history (the history counts
// on from case to case); without an undo id it begins none.
TEST_F(ParamInterfaceBase, AResetUnderAnUndoStepBeginsAnEditOfEachElementItChanges)
{
    // Reset values "0;1,2,3"; before each case group 1 holds 7,2,9 (element 1 as reset).
    struct Case
    {
        const char* name;
        std::vector<Command> commands;
        Strings edits;
    };
    // Element 1 already holds its reset value 2, so resetting it begins no edit, yet the
    // submission still makes a step. Reset from the first element takes group 0's value, 2 to 0,
    // and does begin one. In the fourth case element 2 is already back at 3 when every group is
    // reset, so only element 0 is new. The ends follow element order, 0 before 2, not the order of
    // the begins.
    const Case cases[] = {
        {"one changed element", {createUndo(kUndo, "Reset"), reset(kListener, 1, 0, kUndo), submitUndo(kUndo, "")},
         {"begin 1 0", "end 1 0", "history 1"}},
        {"one element as it is", {createUndo(kUndo, "Reset"), reset(kListener, 1, 1, kUndo), submitUndo(kUndo, "")},
         {"history 2"}},
        {"from the first element",
         {createUndo(kUndo, "Reset"), reset(kListener, 1, 1, kUndo, true), submitUndo(kUndo, "")},
         {"begin 1 1", "end 1 1", "history 3"}},
        {"a group, then every group in the same step",
         {createUndo(kUndo, "Reset"), reset(kListener, 1, 2, kUndo), reset(kListener, -1, -1, kUndo),
          submitUndo(kUndo, "")},
         {"begin 1 2", "begin 1 0", "end 1 0", "end 1 2", "history 4"}},
        {"without an undo id", {reset(kListener, -1, -1, -1)}, {}},
    };
    CAudioParam* param = boundParam("plugin.gesture", floats(1), "0;1,2,3");
    recorder->expectedParam = param;
    ASSERT_TRUE(send(listen("plugin.gesture", kListener)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts 7, 2, 9 back without an undo id, so this preparation begins no edit and adds
        // nothing to the history count.
        ASSERT_TRUE(send(change(kListener, -1, 1, 0, {7, 2, 9})));
        received();
        recorder->edits.clear();
        sendAll(c.commands);
        EXPECT_EQ(recorder->edits, c.edits);
        EXPECT_EQ(recorder->pendingSteps(), 0);
    }
}

TEST_F(ParamInterfaceBase, ResetsReturnTheRangeToItsResetValues)
{
    // Reset values "0;1,2,3"; before each case group 1 holds 7,8,9.
    struct Case
    {
        const char* name;
        Command command;
        std::string values;
        Strings messages;
    };
    // The whole group goes out with resize, a single element without. "From the first" gives
    // element 2 the value 0, which is group 0's only value; group 1's first reset value would have
    // been 1. Resetting every group also sends group 0, although its value was 0 before.
    const Case cases[] = {
        {"one element",                   reset(kListener, 1, 1, -1),        "0; 7,2,9", {"update-param 1 g1 [1+1]: 2"}},
        {"one element from the first",    reset(kListener, 1, 2, -1, true),  "0; 7,8,0", {"update-param 1 g1 [2+1]: 0"}},
        {"a group",                       reset(kListener, 1, -1, -1),       "0; 1,2,3", {"update-param 1 g1 [0+3] resize: 1,2,3"}},
        {"every group",                   reset(kListener, -1, -1, -1),      "0; 1,2,3",
         {"update-param 1 g0 [0+1] resize: 0", "update-param 1 g1 [0+3] resize: 1,2,3"}},
        {"a group the parameter lacks",   reset(kListener, 2, 0, -1),        "0; 7,8,9", {}},
        {"an element past the edit keys", reset(kListener, 1, 1 << 23, -1),  "0; 7,8,9", {}},
        {"a listener id not held",        reset(kListener + 1, 1, 1, -1),    "0; 7,8,9", {}},
    };
    CAudioParam* param = boundParam("plugin.reset", floats(1), "0;1,2,3");
    ASSERT_TRUE(send(listen("plugin.reset", kListener)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(send(change(kListener, -1, 1, 0, {7, 8, 9})));
        received();
        // The command must succeed in the cases without effect too: a missing group, element or
        // listener is ignored, not reported as a failure.
        ASSERT_TRUE(send(c.command));
        EXPECT_EQ(shown(param->values()), c.values);
        EXPECT_EQ(received(), c.messages);
    }
    // Checked once after all cases: none of the commands carried an undo id, so no hook may have
    // been called at all.
    EXPECT_EQ(recorder->edits, Strings{});
}

TEST_F(ParamInterfaceBase, OpenGesturesOfTwoStepsEndWithEach)
{
    // Two clients' steps edit the same parameter: each ends only what it began.
    CAudioParam* param = boundParam("plugin.a", floats(1), "0,0,0");
    boundParam("plugin.b", floats(1), "0,0");
    ASSERT_TRUE(send(listen("plugin.a", kListener)));
    ASSERT_TRUE(send(listen("plugin.b", kListener + 1)));
    // Step 1 edits element 1 of plugin.b and element 2 of plugin.a; step 2 edits elements 0 and 1
    // of plugin.a. Both steps are thus open on plugin.a at the same time, on different elements.
    // No expected parameter is set, as the hooks name two.
    sendAll({createUndo(1, "One"), createUndo(2, "Two"), change(kListener + 1, 1, 0, 1, {1}),
             change(kListener, 1, 0, 2, {1}), change(kListener, 2, 0, 0, {2, 2})});
    EXPECT_EQ(recorder->edits, (Strings{"begin 0 1", "begin 0 2", "begin 0 0", "begin 0 1"}));
    recorder->edits.clear();
    // Ends walk the parameters in name order: plugin.a before plugin.b.
    ASSERT_TRUE(send(submitUndo(1, "")));
    EXPECT_EQ(recorder->edits, (Strings{"end 0 2", "end 0 1", "history 1"}));
    recorder->edits.clear();
    // Removing the step ends its edits but adds no history line, and its values stay: plugin.a
    // keeps 2, 2 from this step beside the 1 from the submitted one.
    ASSERT_TRUE(send(removeUndo(2)));
    EXPECT_EQ(recorder->edits, (Strings{"end 0 0", "end 0 1"}));
    EXPECT_EQ(shown(param->values()), "2,2,1");
}

TEST_F(ParamInterfaceBase, HistoryGoesToTheRequester)
{
    Editor other = addEditor("other");
    setFps(other.connector, "40");
    boundParam("plugin.drive", floats(1), "0");
    ASSERT_TRUE(send(listen("plugin.drive", kListener)));
    sendAll({createUndo(kUndo, "Drive"), change(kListener, kUndo, 0, 0, {1}), submitUndo(kUndo, "")});
    received();
    // The second client listens to no parameter and still gets the new history, because a history
    // change is told to every client.
    EXPECT_EQ(received(other.client), Strings{"update-undo-history 1 [Undo history start|Drive]"});

    // The command is sent by client 0 but names client 1, and the answer goes to the client named
    // in the message, not to the one that sent it.
    ASSERT_TRUE(send(requestHistory(1)));
    EXPECT_EQ(received(), Strings{});
    EXPECT_EQ(received(other.client), Strings{"update-undo-history 1 [Undo history start|Drive]"});
}

// ---- commands cut short -----------------------------------------------------------------------------

TEST_F(ParamInterfaceBase, EveryCommandCutShortFailsAndChangesNothing)
{
    CAudioParam* param = boundParam("plugin.cut", floats(1), "0;0,0,0");
    boundParam("plugin.other", floats(1), "0");
    // A listener, a step in the history and a pending step with a begun edit.
    sendAll({listen("plugin.cut", kListener), createUndo(kUndo, "Kept"), change(kListener, kUndo, 1, 0, {1}),
             submitUndo(kUndo, ""), createUndo(kUndo, "Pending"), change(kListener, kUndo, 1, 1, {2})});
    received();
    // The setup itself began and ended edits; clearing them lets the loop compare with an empty
    // list.
    recorder->edits.clear();

    struct Case
    {
        const char* name;
        Command command;
    };
    // Sent whole, each of these would alter something checked below: the pending step and its open
    // edit, the history position, the values, the number of listeners or, for the history request,
    // the data waiting for the client. A command that acted before reading its last field would be
    // noticed.
    const Case cases[] = {
        {"create-undo-data",     createUndo(kUndo, "Replacing")},
        {"remove-undo-data",     removeUndo(kUndo)},
        {"submit-undo-data",     submitUndo(kUndo, "Title")},
        {"request-undo-history", requestHistory(0)},
        {"set-undo-history-pos", setHistoryPos(0)},
        {"listen-param",         listen("plugin.other", kListener + 1)},
        {"unlisten-param",       unlisten(kListener)},
        {"change-param",         change(kListener, kUndo, 1, 2, {3, 4})},
        {"reset-param",          reset(kListener, 1, 0, kUndo, true)},
    };
    // Puts the values, the position and labels of the history, the pending steps and the listeners
    // into one string, so one comparison covers them all and a failure shows which part moved.
    const auto state = [&] {
        int32_t position = 0;
        const Strings lines = historyLines(&position);
        std::string text = shown(param->values()) + " | pos " + std::to_string(position) + " |";
        for (const std::string& line : lines)
            text += " " + line;
        return text + " | pending " + std::to_string(recorder->pendingSteps()) + " | listeners " +
               std::to_string(recorder->listeners());
    };
    const std::string before = state();
    // Spelled out so that the later comparisons mean something: had the setup failed, "unchanged"
    // would be true of an empty state as well. The 1 belongs to the kept step, the 2 to the
    // pending one.
    EXPECT_EQ(before, "0; 1,2,0 | pos 1 | Undo history start Kept | pending 1 | listeners 1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDataBuffer whole;
        c.command(whole);
        // Runs from the empty message to one byte short of the whole, never the whole itself,
        // which would succeed and change the state for the cases after it.
        for (uint32_t cut = 0; cut < whole.size(); ++cut) {
            SCOPED_TRACE("cut at " + std::to_string(cut));
            CDataBuffer part;
            part.assign(whole.data(), cut);
            EXPECT_FALSE(editor.client->sendToBase(part));
            EXPECT_EQ(state(), before);
            // Nothing is ticked in this loop, so an answer written by mistake would still be
            // waiting here for client 0.
            EXPECT_EQ(baseConnector->getClientDataCount(0), 0) << "nothing sent";
            EXPECT_EQ(recorder->edits, Strings{});
        }
    }
}

// ---- threads ------------------------------------------------------------------------------------------

using ParamInterfaceBaseThreads = ParamInterfaceBase;

TEST_F(ParamInterfaceBaseThreads, HostEditsWhileTheEditorSendsCommands)
{
    // The host writes group 0 on its own thread, as automation does, while the editor
    // builds undo steps on group 1, moves through the history, listens and unlistens,
    // and ticks. Every host edit reaches the listener, in order.
    constexpr int kHostEdits = 3000;
    // Group 0 belongs to the host thread and group 1 to the editor, so the host's values can be
    // followed in the messages without the editor's edits among them.
    CAudioParam* param = boundParam("plugin.drive", floats(1), "0;0,0");
    ASSERT_TRUE(send(listen("plugin.drive", kListener)));
    received();

    // The loop below waits for this flag, so the editor does not run its rounds before the host
    // thread exists.
    std::atomic<bool> started{false};
    // Only its address is used, as the sender of the host's edits. It is declared outside the
    // thread and lives until after the join.
    int dummySender = 0;
    std::thread host([&] {
        started = true;
        for (int i = 1; i <= kHostEdits; ++i)
            param->setValue(0, &dummySender, nullptr, double(i));
    });
    while (!started)
        std::this_thread::yield();

    Strings messages;
    int32_t undoId = kUndo;
    for (int round = 0; round < 200; ++round) {
        // The checks before the join are all non-fatal. A fatal one would return while the thread
        // is still joinable, and destroying a joinable std::thread ends the process.
        EXPECT_TRUE(send(createUndo(undoId, "Edit")));
        EXPECT_TRUE(send(change(kListener, undoId, 1, round % 2, {double(round)})));
        EXPECT_TRUE(send(submitUndo(undoId, "")));
        ++undoId;
        // Every fifth round goes back to position 2, which undoes edits of group 1 while the host
        // is writing group 0. An undo that also put back group 0 would break the sequence checked
        // at the end.
        if (round % 5 == 4) {
            EXPECT_TRUE(send(setHistoryPos(2)));
        }
        // A second listener comes and goes within each round, so the set of listeners changes
        // while the host's edits are being passed on. What it receives starts with id 2 and is not
        // counted below.
        EXPECT_TRUE(send(listen("plugin.drive", kListener + 1)));
        EXPECT_TRUE(send(unlisten(kListener + 1)));
        const Strings got = received();
        messages.insert(messages.end(), got.begin(), got.end());
    }
    // After the join no more edits can come, so the one further call to received() collects
    // whatever the rounds had not delivered.
    host.join();
    const Strings rest = received();
    messages.insert(messages.end(), rest.begin(), rest.end());

    int hostEditsSeen = 0;
    for (const std::string& message : messages) {
        // "?" and "(" are the decoder's marks for a message it could not read fully, so this
        // rejects any message torn by the two threads writing at once.
        ASSERT_EQ(message.find_first_of("?("), std::string::npos) << message;
        if (message.rfind("update-param 1 g0 [0+1] resize: ", 0) == 0) {
            ++hostEditsSeen;
            // The number of edits seen so far is also the value expected: the third match must
            // read "resize: 3". An edit lost, doubled or out of order breaks the match from there
            // on.
            EXPECT_EQ(message, "update-param 1 g0 [0+1] resize: " + number(hostEditsSeen));
        }
    }
    EXPECT_EQ(hostEditsSeen, kHostEdits);
    EXPECT_EQ(param->values().value(0, 0), double(kHostEdits));
    // Every round submitted its step and removed its extra listener, so only the first listener
    // may be left, whatever the threads did in between.
    EXPECT_EQ(recorder->pendingSteps(), 0);
    EXPECT_EQ(recorder->listeners(), 1);
}
