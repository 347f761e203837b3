#pragma once
// Plug-in instances in miniature for the tests of the visualisation collector and the
// export slots:
//  - CVizInstance: a tree of its own holding "env", "param-collector" and
//    "viz-collector", built through the class registry, with the export-slot attributes
//    when asked; it drives the collector as the wrapper's audio thread does (block) and
//    asks for replies as the audio interface base does;
//  - CCountedRecord: a plain record that counts the records alive, so tests see when
//    the collector releases what it was given;
//  - meter records and their list items written out by hand;
//  - AudioVizCollectorTest: the shared tree with the "-enable" definition, and the
//    parameters an instance's collector reads, bound to information records.
//
// The slot table is process-wide and outlives a test: every test uses export slots of
// its own, and an instance withdraws its editors' slot listeners when it goes, as the
// interface base does.

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioVizCollector.h"
#include "Audio/CAudioVizData.h"
#include "Audio/CAudioVizSlotManager.h"

#include "AudioParamCollectorFixture.h"

#include "Core/CObject.h"
#include "Core/CWriteSeqBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zek::test {

// The names under which an instance's collector finds its slot-side parameters.
constexpr const char* kExportSlotParamName = "plugin.modMain.export-slot";
constexpr const char* kOption1ParamName = "plugin.modMain.export-opt1";
constexpr const char* kOption2ParamName = "plugin.modMain.export-opt2";
constexpr const char* kGroupNamesParamName = "plugin.modMain.io-params.group-names";
constexpr const char* kInstanceNameParamName = "plugin.modMain.instance-name";
constexpr const char* kHostTrackNameParamName = "plugin.modMain.host-track-name";

// Records alive of this class.
inline std::atomic<int> gCountedRecords{0};

class CCountedRecord final : public CAudioVizData
{
public:
    explicit CCountedRecord(uint32_t group = 0) noexcept
    {
        setGroup(group);
        ++gCountedRecords;
    }
    ~CCountedRecord() override { --gCountedRecords; }
};

inline CAudioVizDataMeter* meter(double first, double second = 0.0, uint32_t group = 0)
{
    auto* record = new CAudioVizDataMeter();
    record->setValues(first, second);
    record->setGroup(group);
    return record;
}

// What the wrapper's audio thread does for the collector at the start of a block: the
// pending changes (and the slots-dirty flag) taken under the environment's lock,
// processed outside it, freed.
inline void startCollectorBlock(CAudioEnv& env, CAudioVizCollector& viz)
{
    bool slotsDirty = false;
    env.lock.lock();
    CAudioVizCollector::CListenerChanges* changes = viz.takeListenerChanges(slotsDirty);
    env.lock.unlock();
    viz.processRequests(changes, slotsDirty);
    delete changes;
}

// A meter as the list item of a reply: type 0, body length 40, the body.
inline CBytes meterItem(double first, double second, uint32_t group, double time, int32_t exportSlot)
{
    CBytes item;
    item.u32(0).u32(40);
    item.u32(0xFFFFFFFFu).u32(group).u32(0).f64(time).i32(exportSlot);
    item.f64(first).f64(second);
    return item;
}

// The value of a one-value parameter.
inline double valueOf(CAudioParam* param)
{
    return param->values().value(0, 0);
}

class CVizInstance
{
public:
    // exportSlots: the collector's "export-slot-param" and option attributes name the
    // parameters above; otherwise it has none.
    explicit CVizInstance(bool exportSlots) : env(mBase.env), params(mBase.collector)
    {
        CVariantMap attributes;
        attributes.get("env")->value.setFromString("env");
        attributes.get("param-collector")->value.setFromString("param-collector");
        if (exportSlots) {
            attributes.get("export-slot-param")->value.setFromString(kExportSlotParamName);
            attributes.get("export-opt-param1")->value.setFromString(kOption1ParamName);
            attributes.get("export-opt-param2")->value.setFromString(kOption2ParamName);
        }
        initError = takeMessage(
            mBase.root()->createChild(viz, "audio:viz-collector", "viz-collector", false, nullptr, &attributes));
    }
    // The editors' slot listeners go first, as the interface base withdraws them.
    ~CVizInstance()
    {
        for (const auto& [slot, name] : mSlotListeners)
            viz->removeSlotListener(slot, name.c_str());
    }
    CVizInstance(const CVizInstance&) = delete;
    CVizInstance& operator=(const CVizInstance&) = delete;

    // The start of a block as the wrapper runs it: the stream time set, the pending
    // changes (and the slots-dirty flag) taken under the environment's lock, processed
    // outside it, freed.
    void block(double processingTime = -1.0)
    {
        if (processingTime >= 0.0)
            env->processingTime = processingTime;
        startCollectorBlock(*env, *viz);
    }

    // The "viz-data" body, as the interface base asks for it.
    Bytes reply(double rate = 30.0)
    {
        CWriteSeqBuffer out;
        EXPECT_EQ(takeMessage(viz->writeVizData(out, rate)), "");
        return written(out);
    }
    // The "export-slot-names" body.
    Bytes slotNames()
    {
        CWriteSeqBuffer out;
        EXPECT_EQ(takeMessage(viz->writeExportSlotNames(out)), "");
        return written(out);
    }

    CAudioVizCollector::CListener* listen(const char* name)
    {
        CAudioVizCollector::CListener* listener = viz->findOrAddLocalListener(name);
        viz->queueAddListener(listener);
        return listener;
    }
    void unlisten(const char* name) { viz->queueRemoveListener(viz->findOrAddLocalListener(name)); }
    // An editor of this instance listening to a name on a slot; withdrawn at the end.
    void listenSlot(int32_t slot, const char* name)
    {
        viz->addSlotListener(slot, name);
        mSlotListeners.emplace_back(slot, name);
    }
    void unlistenSlot(int32_t slot, const char* name)
    {
        viz->removeSlotListener(slot, name);
        for (auto it = mSlotListeners.begin(); it != mSlotListeners.end(); ++it) {
            if (it->first == slot && it->second == name) {
                mSlotListeners.erase(it);
                break;
            }
        }
    }

private:
    CInstance mBase;  // "env" and "param-collector"

public:
    CAudioEnv* env;
    CAudioParamCollector* params;
    CAudioVizCollector* viz = nullptr;
    std::string initError;

private:
    std::vector<std::pair<int32_t, std::string>> mSlotListeners;
};

class AudioVizCollectorTest : public AudioParamCollectorTest
{
protected:
    void SetUp() override
    {
        AudioParamCollectorTest::SetUp();
        gCountedRecords = 0;
        CObject* shared = CObject::sharedObject();
        CObject* audio = nullptr;
        ASSERT_EQ(takeMessage(shared->createChild(audio, "test:object", "audio", false, nullptr, nullptr)), "");
        CObject* definition = nullptr;
        ASSERT_EQ(takeMessage(audio->createChild(definition, "test:object", "param-enable-viz", false, nullptr, nullptr)),
                  "");
    }
    void TearDown() override
    {
        EXPECT_EQ(gCountedRecords.load(), 0) << "records the collectors never released";
        AudioParamCollectorTest::TearDown();
    }

    // The "-enable" parameter of a listener name, bound to a definition of one value
    // (default 0) in the instance.
    CAudioParam* enableParam(CVizInstance& instance, const char* listenerName)
    {
        const std::string name = std::string(listenerName) + "-enable";
        return boundParam(name.c_str(), floats(), "0", instance.params);
    }

    // The slot-side parameters of an instance: the export slot and the two options per
    // group (default 0), the group names "G1" to "G8", the instance and host track names.
    struct CSlotParams
    {
        CAudioParam* exportSlot;
        CAudioParam* option1;
        CAudioParam* option2;
        CAudioParam* groupNames;
        CAudioParam* instanceName;
        CAudioParam* hostTrackName;
    };
    CSlotParams slotParams(CVizInstance& instance, const char* instanceName = "", const char* hostTrackName = "")
    {
        CSlotParams made{};
        made.exportSlot = boundParam(kExportSlotParamName, floats(), "0", instance.params);
        made.option1 = boundParam(kOption1ParamName, floats(), "0", instance.params);
        made.option2 = boundParam(kOption2ParamName, floats(), "0", instance.params);
        made.groupNames = boundParam(kGroupNamesParamName, strings(), "G1,G2,G3,G4,G5,G6,G7,G8", instance.params);
        // String definitions hold at least one element: set to the text afterwards.
        made.instanceName = boundParam(kInstanceNameParamName, strings(), "-", instance.params);
        made.hostTrackName = boundParam(kHostTrackNameParamName, strings(), "-", instance.params);
        setText(made.instanceName, instanceName);
        setText(made.hostTrackName, hostTrackName);
        return made;
    }

    // Instance "A" exporting its group 0 to the slot, which its first block acquires.
    CSlotParams exportGroup0(CVizInstance& owner, int32_t slot, double processingTime = 0.0)
    {
        const CSlotParams made = slotParams(owner, "A");
        exportTo(made, 0, slot + 1);
        owner.block(processingTime);
        return made;
    }

    // An editor of reader listening to a name on owner's slot, as far as the owner has
    // counted it: the reader's next reply takes the editor's listener in, the owner's
    // next block applies it. The owner's listener record of the name.
    static CAudioVizCollector::CListener* remoteListener(CVizInstance& owner, CVizInstance& reader, int32_t slot,
                                                         const char* name)
    {
        reader.listenSlot(slot, name);
        reader.reply();
        owner.block();
        return owner.viz->findOrAddLocalListener(name);
    }

    static void setText(CAudioParam* param, const char* text)
    {
        param->setStringValue(0, 0, text, nullptr, nullptr, CAudioParamChangeContext());
    }
    // The export slot of a group: parameter value slot + 1 (0: none).
    static void exportTo(const CSlotParams& made, int32_t group, double value)
    {
        made.exportSlot->setValue(group, nullptr, nullptr, value);
    }
};

} // namespace zek::test
