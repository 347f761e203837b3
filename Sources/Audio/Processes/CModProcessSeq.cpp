#include "Audio/Processes/CModProcessSeq.h"

#include "Audio/CAudioProcessDefBase.h"
#include "Core/CErrorList.h"

#include <algorithm>

namespace zek {

CModProcessSeq::CModProcessSeq()
{
    setLeaf(false);
}

CModProcessSeq::~CModProcessSeq()
{
    destroyStages(0);
    for (int32_t i = mParked.count() - 1; i >= 0; --i) {
        delete mParked[i]->process;
        delete mParked[i];
    }
}

void CModProcessSeq::setStageCapacity(int32_t n)
{
    mStages.setCapacity(std::max(n, mStages.count()));
}

void CModProcessSeq::eraseStageRecord(int32_t position)
{
    CStageRecord* record = mStages[position];
    delete record->process;
    delete record;
    mStages.removeAt(position);
}

void CModProcessSeq::destroyStages(int32_t downTo)
{
    for (int32_t i = mStages.count() - 1; i >= downTo; --i)
        eraseStageRecord(i);
}

// ---- the chain -------------------------------------------------------------------------------

CModProcessSeq::CStageRecord* CModProcessSeq::takeParked(const CAudioProcessDefBase* definition,
                                                          int32_t stackIndex) noexcept
{
    for (int32_t i = mParked.count() - 1; i >= 0; --i) {
        CStageRecord* record = mParked[i];
        if (record->definition == definition && record->stackIndex == stackIndex) {
            mParked.removeAt(i);
            return record;
        }
    }
    return nullptr;
}

bool CModProcessSeq::insertStage(int32_t position, const CString& stageName, CAudioProcessDefBase* definition,
                                 int32_t stackIndex)
{
    CStageRecord* record = takeParked(definition, stackIndex);
    if (record) {
        record->process->reset();
        record->process->forgetInputLayout();
    } else {
        record = new CStageRecord;
        record->definition = definition;
        record->stackIndex = stackIndex;
        record->name = (name() ? *name() : CString()) + "." + stageName;
        if (mNumbering)
            record->name = record->name + CString::fromInt64(int64_t(mNextNumber++));
        // Made before anything is unwired, so that a stage that cannot be made leaves the
        // chain as it was.
        if (CErrorList* error = CAudioProcessDefBase::instantiate(
                definition, record->process, record->name, context(), groupIndex(),
                stackIndex < 0 ? elementIndex() : stackIndex, bufferPool(), false, false)) {
            CErrorList::print(error);
            CErrorList::release(error);
            // An init failure leaves the process in the slot.
            delete record->process;
            delete record;
            return false;
        }
    }

    const int32_t count = mStages.count();
    if (position == 0 && count >= 1)
        disconnectPort(0, stageProcess(0), 0);
    else if (position == count && count >= 1)
        removeChild(stageProcess(count - 1));
    else if (position > 0 && position < count)
        stageProcess(position - 1)->removeInput(stageProcess(position), 0, 0);
    mStages.insertAt(position, record);

    CAudioProcessBase* stage = record->process;
    if (position > 0)
        stageProcess(position - 1)->addInput(stage, 0, 0);
    else
        connectPort(0, stage, 0);
    if (position == mStages.count() - 1)
        addChild(stage);
    else
        stage->addInput(stageProcess(position + 1), 0, 0);
    return true;
}

void CModProcessSeq::removeStage(int32_t position)
{
    const int32_t count = mStages.count();
    const bool last = position == count - 1;
    CAudioProcessBase* stage = stageProcess(position);
    if (position > 0) {
        CAudioProcessBase* before = stageProcess(position - 1);
        before->removeInput(stage, 0, 0);
        if (!last)
            before->addInput(stageProcess(position + 1), 0, 0);
    } else {
        disconnectPort(0, stage, 0);
        if (count >= 2)
            connectPort(0, stageProcess(1), 0);
    }
    if (last) {
        removeChild(stage);
        if (count >= 2)
            addChild(stageProcess(position - 1));
    }
    stage->resetLinks();
    mParked.add(mStages[position]);
    mStages.removeAt(position);
}

// ---- the block -------------------------------------------------------------------------------

void CModProcessSeq::process()
{
    prepareBlock();
    releaseBlockBuffers();
    for (CStageRecord* record : mStages)
        record->process->process();
}

void CModProcessSeq::reset()
{
    CAudioProcessBase::reset();
    for (CStageRecord* record : mStages)
        record->process->reset();
}

void CModProcessSeq::reserveCrossFadeModules()
{
    for (CStageRecord* record : mStages)
        record->process->reserveCrossFadeModules();
}

void CModProcessSeq::resetLinks()
{
    for (CStageRecord* record : mStages)
        record->process->resetLinks();
    CAudioProcessBase::resetLinks();
}

} // namespace zek
