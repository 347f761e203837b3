#pragma once
// CParameterChanges and CParamValueQueue: the parameter changes of one process call,
// made from tables of points ({parameter id, {{sample offset, value}, ...}}, in the
// order the host hands them over), and as the output changes a plug-in fills.
//
// getPoint answers kResultFalse outside the queue and for points marked to fail.
// addPoint keeps the points sorted by offset (a second point at an offset replaces the
// value); addParameterData gives the queue already there for an id, else a new one.
// A queue lives as long as its changes object. Host side, one thread.

#include "tools/vst3host/HostObject.h"

#include <travesty/audio_processor.h>

#include <cstdint>
#include <set>
#include <vector>

namespace zek::test {

struct CParamPoint
{
    int32_t offset;
    double value;
    bool operator==(const CParamPoint&) const = default;
};

class CParamValueQueue : public vst3host::CHostObject
{
public:
    CParamValueQueue(vst3host::CHostObjectLedger& ledger, uint32_t id, std::vector<CParamPoint> points);

    v3_param_value_queue** queue() { return as<v3_param_value_queue>(v3_param_value_queue_iid); }
    uint32_t id() const { return mId; }
    const std::vector<CParamPoint>& points() const { return mPoints; }
    // getPoint for this index answers kResultFalse.
    void failPoint(int32_t index) { mFailingPoints.insert(index); }

private:
    struct Methods
    {
        v3_funknown unknown;
        v3_param_value_queue queue;
    };
    static const Methods kMethods;

    vst3host::CHostInterface* findInterface(const v3_tuid iid) override;
    static v3_param_id V3_API getParamId(void* self);
    static int32_t V3_API getPointCount(void* self);
    static v3_result V3_API getPoint(void* self, int32_t index, int32_t* offset, double* value);
    static v3_result V3_API addPoint(void* self, int32_t offset, double value, int32_t* index);

    uint32_t mId;
    std::vector<CParamPoint> mPoints;
    std::set<int32_t> mFailingPoints;
    vst3host::CHostInterface mQueue = makeInterface(&kMethods);
};

class CParameterChanges : public vst3host::CHostObject
{
public:
    struct Queue
    {
        uint32_t id;
        std::vector<CParamPoint> points;
    };

    explicit CParameterChanges(vst3host::CHostObjectLedger& ledger, const std::vector<Queue>& queues = {});

    v3_param_changes** changes() { return as<v3_param_changes>(v3_param_changes_iid); }
    int32_t queueCount() const { return int32_t(mQueues.size()); }
    CParamValueQueue& queueAt(int32_t index) { return *mQueues.at(size_t(index)); }
    // The queue of a parameter id, or null.
    CParamValueQueue* queueFor(uint32_t id);

private:
    struct Methods
    {
        v3_funknown unknown;
        v3_param_changes changes;
    };
    static const Methods kMethods;

    vst3host::CHostInterface* findInterface(const v3_tuid iid) override;
    static int32_t V3_API getParamCount(void* self);
    static v3_param_value_queue** V3_API getParamData(void* self, int32_t index);
    static v3_param_value_queue** V3_API addParamData(void* self, v3_param_id* id, int32_t* index);

    vst3host::CHostObjectLedger& mLedger;
    std::vector<vst3host::CHostRef<CParamValueQueue>> mQueues;
    vst3host::CHostInterface mChanges = makeInterface(&kMethods);
};

} // namespace zek::test
