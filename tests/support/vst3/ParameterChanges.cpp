#include "support/vst3/ParameterChanges.h"

#include <algorithm>
#include <string>

namespace zek::test {

using vst3host::CHostInterface;

// ---- CParamValueQueue ---------------------------------------------------------------

const CParamValueQueue::Methods CParamValueQueue::kMethods = {
    kUnknownMethods,
    {&CParamValueQueue::getParamId, &CParamValueQueue::getPointCount, &CParamValueQueue::getPoint,
     &CParamValueQueue::addPoint}};

CParamValueQueue::CParamValueQueue(vst3host::CHostObjectLedger& ledger, uint32_t id, std::vector<CParamPoint> points)
    : CHostObject(ledger, "IParamValueQueue " + std::to_string(id)), mId(id), mPoints(std::move(points))
{
}

CHostInterface* CParamValueQueue::findInterface(const v3_tuid iid)
{
    return idIs(iid, v3_funknown_iid) || idIs(iid, v3_param_value_queue_iid) ? &mQueue : nullptr;
}

v3_param_id V3_API CParamValueQueue::getParamId(void* interface)
{
    return self<CParamValueQueue>(interface).mId;
}

int32_t V3_API CParamValueQueue::getPointCount(void* interface)
{
    return int32_t(self<CParamValueQueue>(interface).mPoints.size());
}

v3_result V3_API CParamValueQueue::getPoint(void* interface, int32_t index, int32_t* offset, double* value)
{
    const CParamValueQueue& queue = self<CParamValueQueue>(interface);
    if (!offset || !value)
        return V3_INVALID_ARG;
    if (index < 0 || size_t(index) >= queue.mPoints.size() || queue.mFailingPoints.count(index))
        return V3_FALSE;
    *offset = queue.mPoints[size_t(index)].offset;
    *value = queue.mPoints[size_t(index)].value;
    return V3_OK;
}

v3_result V3_API CParamValueQueue::addPoint(void* interface, int32_t offset, double value, int32_t* index)
{
    CParamValueQueue& queue = self<CParamValueQueue>(interface);
    auto at = std::lower_bound(queue.mPoints.begin(), queue.mPoints.end(), offset,
                               [](const CParamPoint& point, int32_t wanted) { return point.offset < wanted; });
    if (at != queue.mPoints.end() && at->offset == offset)
        at->value = value;
    else
        at = queue.mPoints.insert(at, CParamPoint{offset, value});
    if (index)
        *index = int32_t(at - queue.mPoints.begin());
    return V3_OK;
}

// ---- CParameterChanges --------------------------------------------------------------

const CParameterChanges::Methods CParameterChanges::kMethods = {
    kUnknownMethods,
    {&CParameterChanges::getParamCount, &CParameterChanges::getParamData, &CParameterChanges::addParamData}};

CParameterChanges::CParameterChanges(vst3host::CHostObjectLedger& ledger, const std::vector<Queue>& queues)
    : CHostObject(ledger, "IParameterChanges"), mLedger(ledger)
{
    for (const Queue& queue : queues)
        mQueues.push_back(vst3host::makeHostObject<CParamValueQueue>(ledger, queue.id, queue.points));
}

CParamValueQueue* CParameterChanges::queueFor(uint32_t id)
{
    for (auto& queue : mQueues) {
        if (queue->id() == id)
            return queue.get();
    }
    return nullptr;
}

CHostInterface* CParameterChanges::findInterface(const v3_tuid iid)
{
    return idIs(iid, v3_funknown_iid) || idIs(iid, v3_param_changes_iid) ? &mChanges : nullptr;
}

int32_t V3_API CParameterChanges::getParamCount(void* interface)
{
    return self<CParameterChanges>(interface).queueCount();
}

v3_param_value_queue** V3_API CParameterChanges::getParamData(void* interface, int32_t index)
{
    CParameterChanges& changes = self<CParameterChanges>(interface);
    if (index < 0 || index >= changes.queueCount())
        return nullptr;
    return changes.mQueues[size_t(index)]->queue();
}

v3_param_value_queue** V3_API CParameterChanges::addParamData(void* interface, v3_param_id* id, int32_t* index)
{
    CParameterChanges& changes = self<CParameterChanges>(interface);
    if (!id)
        return nullptr;
    for (int32_t i = 0; i < changes.queueCount(); ++i) {
        if (changes.mQueues[size_t(i)]->id() == *id) {
            if (index)
                *index = i;
            return changes.mQueues[size_t(i)]->queue();
        }
    }
    changes.mQueues.push_back(vst3host::makeHostObject<CParamValueQueue>(changes.mLedger, *id, std::vector<CParamPoint>{}));
    if (index)
        *index = changes.queueCount() - 1;
    return changes.mQueues.back()->queue();
}

} // namespace zek::test
