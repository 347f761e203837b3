// libFuzzer target: the audio-side end of the parameter interface running command
// sequences over a small parameter set (float data of one and two components, a
// parameter undo does not record, string data, a name without definition), with two
// clients registered at its connector. Whatever the commands, the base must never read
// or write outside its buffers, loop or leak, and:
//  - a command cut short fails, changes nothing (history, pending steps, listeners,
//    values) and sends nothing;
//  - every edit it ends was begun, and the edits open at any moment are exactly the
//    begun edits of the pending steps (a step that goes, by submit, remove or a new step
//    under its id, ends its edits);
//  - every notification it queues reads back completely with the message structs and
//    goes to the client its id names (or to every client, for an id of client -1).
//
// Input: operations one after the other until the bytes end. An operation's first byte
// picks it (low 4 bits: the nine commands, a command of arbitrary bytes after a known
// name, a host edit, a check of the queues) and, with bit 7, cuts the command at a
// length the next byte picks. The fields follow, each from one byte (ids, names, groups
// and elements from small tables that hit what the base holds, a byte of 255 reading a
// whole i32 instead; see pickElement).
//
// Run (see CMakeLists.txt beside this file and scripts/test):
//   build/asan/tests/fuzz/param_interface_fuzz -max_total_time=20 CORPUS_DIR tests/fuzz/corpus/param_interface
#include "Audio/AudioParamClassTable.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamInfo.h"
#include "Core/ByteOrder.h"
#include "Core/CClassRegistry.h"
#include "Core/CDataBuffer.h"
#include "Core/CErrorList.h"
#include "Core/CMemoryReader.h"
#include "Core/CObject.h"
#include "Core/CStaticInit.h"
#include "Core/CStringArray.h"
#include "Core/CVariantMap.h"
#include "Core/CWriteSeqBuffer.h"
#include "Other/CParamInterfaceBase.h"
#include "Other/CParamInterfaceClassTable.h"
#include "Other/CParamInterfaceMessages.h"
#include "Other/CParamInterfaceUni.h"

#include "FuzzSupport.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// ---- the parameter set -------------------------------------------------------------------

const char* const kNames[] = {"p.gain", "p.pair", "p.plain", "p.text", "p.none", ""};
constexpr int kBoundCount = 4;  // the first four have definitions
zek::CAudioParamInfo* gInfos[kBoundCount] = {};

// A definition whose defaults are the groups given (for string data, texts "a", "b" ...).
zek::CAudioParamInfo* makeInfo(const char* name, zek::CAudioParamLayout layout, bool storable,
                               const std::vector<int32_t>& groupSizes)
{
    auto* info = new zek::CAudioParamInfo();
    info->setNames(name, name, "");
    info->setLayout(layout);
    info->setStorageFlags(storable, storable, false);
    for (int32_t k = 0; k < layout.elementSize; ++k) {
        info->converterNames().add("cvt");
        info->minValues().add(0.0);
        info->maxValues().add(100.0);
    }
    check(succeeded(info->parseConverterNames()));
    info->defaultValues().clear(layout);
    zek::CAudioParamData items;
    for (size_t g = 0; g < groupSizes.size(); ++g) {
        std::vector<double> values;
        for (int32_t i = 0; i < groupSizes[g] * layout.elementSize; ++i) {
            const std::string text(1, char('a' + i));
            values.push_back(layout.holdsItems() ? double(items.addString(text.c_str())) : double(g * 10 + i));
        }
        zek::CAudioParamChange change;
        change.group = int32_t(g);
        change.elementCount = groupSizes[g];
        change.resize = true;
        change.layout = layout;
        change.values = values.empty() ? nullptr : values.data();
        change.data = &items;
        info->defaultValues().applyChange(change);
    }
    info->defaultValues().allocDefaults();
    return info;
}

// ---- the base: open edits counted -----------------------------------------------------------

class CFuzzBase : public zek::CParamInterfaceBase
{
public:
    using Edit = std::tuple<zek::CAudioParam*, int32_t, int32_t>;

    static zek::CObject* create() { return new CFuzzBase(); }

    void beginParamEdit(zek::CAudioParam* param, int32_t group, int32_t element) override
    {
        check(param && group >= 0 && group < 256 && element >= 0);
        ++mOpen[Edit{param, group, element}];
        ++mOpenCount;
    }
    void endParamEdit(zek::CAudioParam* param, int32_t group, int32_t element) override
    {
        auto found = mOpen.find(Edit{param, group, element});
        check(found != mOpen.end() && found->second > 0);
        if (--found->second == 0)
            mOpen.erase(found);
        --mOpenCount;
    }

    // The begun edits the pending steps hold.
    int64_t pendingEdits()
    {
        int64_t count = 0;
        for (UndoDataMap::Node* node = mUndoData.first(); node; node = UndoDataMap::next(node)) {
            zek::CArray<zek::CAudioParamUndoEntry::TouchedKeys*> entries;
            listDataEntries(*node->value, entries);
            for (auto* keys : entries)
                count += keys->count();
        }
        return count;
    }
    int64_t openEdits() const { return mOpenCount; }
    int pendingSteps() { return mUndoData.count(); }
    int listeners() { return mParamListeners.count(); }

private:
    std::map<Edit, int> mOpen;
    int64_t mOpenCount = 0;
};

// ---- one instance ------------------------------------------------------------------------------

template <class T>
T* addChild(zek::CObject* owner, const char* name, const char* tag,
            std::initializer_list<std::pair<const char*, const char*>> attributes)
{
    zek::CVariantMap early;
    for (const auto& [key, value] : attributes)
        early.get(key)->value.setFromString(value);
    T* made = nullptr;
    check(succeeded(owner->createChild(made, tag, name, false, nullptr, &early)));
    return made;
}

struct CInstance
{
    CInstance()
    {
        root = zek::CObject::create();
        root->initAsRoot(nullptr);
        addChild<zek::CObject>(root, "env", "audio:audio-env", {});
        collector = addChild<zek::CAudioParamCollector>(root, "param-collector", "audio:param-collector", {{"env", "env"}});
        connector = addChild<zek::CParamInterfaceBaseConnectorUni>(root, "connector",
                                                                   "other:param-interface-base-connector-uni", {});
        base = addChild<CFuzzBase>(root, "base", "fuzz:param-base",
                                   {{"base-connector", "connector"}, {"param-collector", "param-collector"}});
        for (auto& client : clients)
            check(connector->registerClient(&client) >= 0);
        zek::CAudioParamChangeContext direct;
        direct.direct = true;
        for (int i = 0; i < kBoundCount; ++i)
            collector->getParam(kNames[i])->bindDef(gInfos[i], nullptr, direct);
    }
    ~CInstance() { zek::CObject::destroy(root); }

    // Never initialised: they only hold a client id each (0 and 1).
    zek::CParamInterfaceClientConnectorUni clients[2];
    zek::CObject* root = nullptr;
    zek::CAudioParamCollector* collector = nullptr;
    zek::CParamInterfaceBaseConnectorUni* connector = nullptr;
    CFuzzBase* base = nullptr;
};

// Everything a command may change, and the queues it may add to.
struct CSnapshot
{
    std::vector<std::string> history;
    int32_t position = 0;
    int pending = 0;
    int listeners = 0;
    int64_t openEdits = 0;
    std::vector<Bytes> values;
    int32_t queued[2] = {};

    bool operator==(const CSnapshot&) const = default;
};

CSnapshot snapshot(CInstance& instance)
{
    CSnapshot out;
    zek::CStringArray labels;
    instance.base->getHistory(labels, out.position);
    for (int32_t i = 0; i < labels.count(); ++i)
        out.history.push_back(labels[i].toUTF8().c_str());
    out.pending = instance.base->pendingSteps();
    out.listeners = instance.base->listeners();
    out.openEdits = instance.base->openEdits();
    for (const char* name : kNames) {
        zek::CWriteSeqBuffer saved;
        (void)succeeded(instance.collector->getParam(name)->values().save(saved, -1));
        Bytes bytes(saved.getSize());
        saved.copyTo(bytes.data());
        out.values.push_back(bytes);
    }
    for (int32_t id = 0; id < 2; ++id)
        out.queued[id] = instance.connector->getClientDataCount(id);
    return out;
}

// The client a notification for an id goes to: the id's own, or every client for ids
// whose client bits are all set (no client makes such an id).
bool reaches(int32_t id, int32_t clientId)
{
    const int32_t client = zek::clientOfId(id);
    return client == clientId || client == -1;
}

// Every queued notification reads back whole and belongs to its client.
void drainQueues(CInstance& instance)
{
    for (int32_t id = 0; id < 2; ++id) {
        zek::CDataBuffer message;
        while (instance.connector->fetchClientData(id, message)) {
            zek::CMemoryReader in(message.data(), int32_t(message.size()));
            zek::CString name;
            check(succeeded(in.readString(name)));
            const std::string text = name.toUTF8().c_str();
            if (text == zek::CUpdateUndoHistoryMessage::kName) {
                zek::CUpdateUndoHistoryMessage m;
                check(succeeded(m.read(in)));
                check(m.labels.count() >= 1 && m.position >= 0 && m.position < m.labels.count());
            } else if (text == zek::CUpdateParamMessage::kName) {
                zek::CUpdateParamMessage m;
                check(succeeded(m.readListenerId(in)) && reaches(m.listenerId, id));
                check(succeeded(m.readValues(in, nullptr)));
            } else if (text == zek::CUpdateParamInfoMessage::kName) {
                zek::CUpdateParamInfoMessage m;
                check(succeeded(m.readListenerId(in)) && reaches(m.listenerId, id));
                bool hasInfo = false;
                zek::CAudioParamInfo* info = nullptr;
                check(succeeded(zek::CUpdateParamInfoMessage::readInfo(in, hasInfo, info)));
                check(hasInfo == (info != nullptr));
                delete info;
                check(succeeded(m.readValues(in, nullptr)));
            } else {
                check(false);
            }
            uint64_t position = 0;
            check(succeeded(in.getPosition(position)) && position == message.size());
        }
    }
}

// ---- reading the operations ---------------------------------------------------------------------

class CCursor
{
public:
    CCursor(const uint8_t* data, size_t size) : mData(data), mSize(size) {}

    bool atEnd() const { return mAt >= mSize; }
    uint8_t byte() { return mAt < mSize ? mData[mAt++] : 0; }
    int32_t raw()
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= uint32_t(byte()) << (8 * i);
        return int32_t(value);
    }
    // An entry of the table, or with a byte of 255 a whole i32.
    template <size_t N>
    int32_t pick(const int32_t (&table)[N])
    {
        const uint8_t b = byte();
        return b == 255 ? raw() : table[b % N];
    }
    bool flag() { return (byte() & 1) != 0; }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mAt = 0;
};

constexpr int32_t kListenerIds[] = {1, 2, 3, 65537, 65538, 131073, -1, 0};
constexpr int32_t kUndoIds[] = {1, 2, 65537, -1, 0, 3};
constexpr int32_t kGroups[] = {0, 1, 2, 3, 9999, -1, 255, 256};
constexpr int32_t kElements[] = {0, 1, 2, 3, 4, 7, -1, 300};
constexpr int32_t kPositions[] = {0, 1, 2, 3, 4, -1, 5};
constexpr int32_t kClients[] = {0, 1, -1, 2};

// Whole elements the base accepts stay below 1,024: a reset fills the elements missing
// before its element one change at a time, and a group grown to millions of elements that
// way is slow by design, not a finding.
int32_t boundedElement(int32_t element)
{
    return element >= 1024 && element < (1 << 23) ? element % 1024 : element;
}

// An element: from the table, or a whole i32.
int32_t pickElement(CCursor& in)
{
    return boundedElement(in.pick(kElements));
}

const char* const kTitles[] = {"", "Edit", "Drive"};
const char* const kCommandNames[] = {"create-undo-data", "remove-undo-data", "submit-undo-data",
                                     "request-undo-history", "set-undo-history-pos", "listen-param",
                                     "unlisten-param", "change-param", "reset-param", "listen-registry"};

void writeChange(zek::CDataBuffer& out, CCursor& in)
{
    const int32_t listenerId = in.pick(kListenerIds);
    const int32_t undoId = in.pick(kUndoIds);
    zek::CAudioParamChange change;
    change.group = in.pick(kGroups);
    change.elementStart = pickElement(in);
    change.elementCount = in.byte() % 5;
    change.resize = in.flag();
    const uint8_t shape = in.byte();
    change.layout.elementSize = 1 + shape % 2;
    change.layout.dataType = (shape >> 1) % 3 == 1 ? zek::kAudioParamDataString : zek::kAudioParamDataFloat;
    change.layout.singleGroup = (shape & 0x40) != 0;
    change.layout.singleElement = (shape & 0x80) != 0;
    zek::CAudioParamData items;
    std::vector<double> values;
    for (int64_t i = 0; i < change.valueCount(); ++i) {
        const uint8_t b = in.byte();
        values.push_back(change.layout.holdsItems() ? double(items.addString(std::string(1, char('a' + b % 26)).c_str()))
                                                    : double(b) / 4.0);
    }
    change.values = values.empty() ? nullptr : values.data();
    change.data = &items;
    zek::CChangeParamMessage::write(out, listenerId, undoId, change);
}

// The command an operation builds; false for an operation that sends none.
bool writeCommand(int kind, zek::CDataBuffer& out, CCursor& in)
{
    switch (kind) {
    case 0: {
        const int32_t undoId = in.pick(kUndoIds);
        const char* title = kTitles[in.byte() % 3];
        const bool mergeable = in.flag();
        zek::CCreateUndoDataMessage::write(out, undoId, title, mergeable, in.byte() % 2 - 1);
        return true;
    }
    case 1: zek::CRemoveUndoDataMessage::write(out, in.pick(kUndoIds)); return true;
    case 2: {
        const int32_t undoId = in.pick(kUndoIds);
        zek::CSubmitUndoDataMessage::write(out, undoId, kTitles[in.byte() % 3]);
        return true;
    }
    case 3: zek::CRequestUndoHistoryMessage::write(out, in.pick(kClients)); return true;
    case 4: zek::CSetUndoHistoryPosMessage::write(out, in.pick(kPositions)); return true;
    case 5: {
        const char* name = kNames[in.byte() % 6];
        zek::CListenParamMessage::write(out, name, in.pick(kListenerIds));
        return true;
    }
    case 6: zek::CUnlistenParamMessage::write(out, in.pick(kListenerIds)); return true;
    case 7: writeChange(out, in); return true;
    case 8: {
        const int32_t listenerId = in.pick(kListenerIds);
        const int32_t group = in.pick(kGroups);
        const int32_t element = pickElement(in);
        const int32_t undoId = in.pick(kUndoIds);
        zek::CResetParamMessage::write(out, listenerId, group, element, undoId, in.flag());
        return true;
    }
    case 9: {
        // A known name, then bytes as they come; a reset's element (its third i32) is
        // bounded as above.
        const char* name = kCommandNames[in.byte() % 10];
        Bytes payload(in.byte() % 64);
        for (uint8_t& b : payload)
            b = in.byte();
        if (std::strcmp(name, zek::CResetParamMessage::kName) == 0 && payload.size() >= 12)
            zek::putU32LE(&payload[8], uint32_t(boundedElement(int32_t(zek::readU32LE(&payload[8])))));
        zek::CWriteSeqBuffer raw;
        check(succeeded(raw.writeString(name)));
        if (!payload.empty())
            check(succeeded(raw.write(payload.data(), int32_t(payload.size()))));
        raw.getData(out);
        return true;
    }
    default: return false;
    }
}

void hostEdit(CInstance& instance, CCursor& in)
{
    zek::CAudioParam* param = instance.collector->getParam(kNames[in.byte() % kBoundCount]);
    const int32_t group = in.byte() % 4;
    param->setValue(group, nullptr, nullptr, double(in.byte()));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zek::staticInitialiseWithoutApplication();
    static const zek::CClassTableEntry table[] = {
        {"fuzz:cvt", CFuzzNumberConverter::create, zek::CObject::registerClass},
        {"fuzz:param-base", CFuzzBase::create, zek::CParamInterfaceBase::registerClass},
        {nullptr, nullptr, nullptr},
    };
    check(succeeded(zek::CClassRegistry::registerClassTable(table)));
    check(succeeded(zek::CClassRegistry::registerClassTable(zek::audioParamClassTable())));
    check(succeeded(zek::CClassRegistry::registerClassTable(zek::otherParamInterfaceClassTable())));
    // The shared tree and the definitions live until the process ends.
    zek::CObject* shared = zek::CObject::create();
    shared->initAsRoot(nullptr);
    zek::CObject::setSharedObject(shared);
    zek::CObject* converter = nullptr;
    check(succeeded(shared->createChild(converter, "fuzz:cvt", "cvt", false)));
    using zek::CAudioParamLayout;
    gInfos[0] = makeInfo(kNames[0], CAudioParamLayout{1, zek::kAudioParamDataFloat, false, false}, true, {1, 3, 0});
    gInfos[1] = makeInfo(kNames[1], CAudioParamLayout{2, zek::kAudioParamDataFloat, false, false}, true, {2});
    gInfos[2] = makeInfo(kNames[2], CAudioParamLayout{1, zek::kAudioParamDataFloat, false, false}, false, {1, 1});
    gInfos[3] = makeInfo(kNames[3], CAudioParamLayout{1, zek::kAudioParamDataString, false, false}, true, {2});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    CInstance instance;
    CCursor in(data, size);
    while (!in.atEnd()) {
        const uint8_t op = in.byte();
        const int kind = op & 0x0F;
        if (kind == 10) {
            hostEdit(instance, in);
        } else if (kind >= 11) {
            drainQueues(instance);
        } else {
            zek::CDataBuffer command;
            check(writeCommand(kind, command, in));
            if (op & 0x80) {
                const uint32_t cut = command.size() > 0 ? in.byte() % command.size() : 0;
                const CSnapshot before = snapshot(instance);
                const bool ran = succeeded(instance.connector->processClientData(command.data(), cut));
                // A built command holds its fields and nothing more: any cut loses one.
                // Arbitrary bytes may hold a whole command before the cut.
                if (kind != 9) {
                    check(!ran);
                    check(snapshot(instance) == before);
                }
            } else {
                const bool ran = succeeded(instance.connector->processClientData(command.data(), command.size()));
                // Only arbitrary bytes and the registry commands, which are not handled here,
                // may fail.
                check(ran || kind == 9);
            }
        }
        check(instance.base->openEdits() == instance.base->pendingEdits());
    }
    drainQueues(instance);
    return 0;
}
