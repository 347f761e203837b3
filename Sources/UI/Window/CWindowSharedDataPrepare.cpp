// Image-layer preparation of the window shared data: the prepare lists per layout
// scale, the cost estimate that decides how many workers help, and the parallel
// preparation (see CWindowSharedData.h).

#include "UI/Window/CWindowSharedData.h"

#include "Core/CPersistentThread.h"
#include "Core/Rounding.h"
#include "Other/CColor.h"
#include "Other/CImageLayer.h"
#include "Other/CLinearBitmap.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zek {

namespace {

// The destination extent of one axis at scale factor f: measured from the floor of the
// scaled leading edge, cut to 1/128 pixel and rounded up. 0 for what is not a finite
// number above 0; held to the 32-bit range.
int64_t scaledExtent(double f, int32_t offset, int32_t size)
{
    const double span = f * (double(offset) + double(size)) - std::floor(f * double(offset));
    const double extent = std::ceil(std::trunc(128.0 * span) / 128.0);
    if (!(extent > 0.0))
        return 0;
    return std::min<double>(extent, double(std::numeric_limits<int32_t>::max()));
}

} // namespace

CWindowSharedData::CPrepareCost CWindowSharedData::prepareCost(const CImageLayer& layer, double scale)
{
    CPrepareCost cost;
    const int64_t width = layer.width();
    const int64_t height = layer.height();
    if (layer.scale() == scale) {
        cost.pixels = width * height;
        return cost;
    }
    const double f = scale * layer.invScale();
    const int64_t scaledWidth = scaledExtent(f, layer.offsetX(), layer.width());
    const int64_t scaledHeight = scaledExtent(f, layer.offsetY(), layer.height());
    cost.pixels = scaledWidth * scaledHeight;
    // In 64 bits: 32-bit products would wrap for large layers and turn the estimate
    // negative.
    cost.work = std::max(width * height, cost.pixels) * layer.bytesPerPixel();
    return cost;
}

int32_t CWindowSharedData::prepareThreadCount(int64_t pixels, int64_t work, int32_t maxExtraThreads, int32_t pending)
{
    const double cost = 35.0 * double(pixels) + 14.0 * double(work);
    const int64_t wanted = roundToInt64(cost * 1.25e-6);
    const int64_t count = std::min<int64_t>({wanted, maxExtraThreads, int64_t(pending) - 1});
    return int32_t(std::max<int64_t>(count, 0));
}

void CWindowSharedData::fillRecord(CLayerDrawRecord& record, const CImageLayer* prepared)
{
    static const CColor white;
    if (!prepared) {
        record.alpha = 0;
        return;
    }
    CLinearBitmap::prepareLayerDraw(record, *prepared, record.color ? *record.color : white, record.opacityAlone,
                                    record.opacity);
}

void CWindowSharedData::queueLayerPrepare(CLayerDrawRecord* record, CImageLayer* layer, const CColor* color,
                                          bool absoluteOpacity, double opacity, double scale)
{
    record->opacity = opacity;
    record->color = color;
    record->opacityAlone = absoluteOpacity;
    if (layer->isRunLength()) {
        fillRecord(*record, layer);
        return;
    }
    // No layer can be prepared at such a scale, and lists are matched by equality: a NaN
    // would open a new list at every call.
    if (!(std::isfinite(scale) && scale > 0.0)) {
        fillRecord(*record, nullptr);
        return;
    }
    CPrepareList* list = nullptr;
    for (CPrepareList* candidate : mPrepareLists) {
        if (candidate->mScale == scale) {
            list = candidate;
            break;
        }
    }
    if (!list)
        list = mPrepareLists.add(new CPrepareList(scale));
    if (auto* prepared = list->mPrepared.find(layer->serial())) {
        fillRecord(*record, prepared->value);
        return;
    }
    // A record taken from the pool still holds what it drew in an earlier paint: it draws
    // nothing until its layer is prepared.
    record->alpha = 0;
    CPrepareList::CPending& pending = list->mPending.findOrInsert(layer->serial())->value;
    pending.layer = layer;
    pending.records.add(record);
    const CPrepareCost cost = prepareCost(*layer, scale);
    list->mPixels += cost.pixels;
    list->mWork += cost.work;
}

bool CWindowSharedData::prepareNextLayer(CPrepareList* list)
{
    CImageLayer* layer = nullptr;
    CArray<CLayerDrawRecord*> records;
    bool more = false;
    {
        platform::CSpinLockGuard guard(mPrepareLock);
        auto* first = list->mPending.first();
        if (!first)
            return false;
        more = list->mPending.count() >= 2;
        const uint64_t serial = first->key;
        layer = first->value.layer;
        records = first->value.records;
        list->mPending.remove(serial);
    }
    CImageLayer* prepared = layer->resample(list->mScale);
    if (prepared) {
        platform::CSpinLockGuard guard(mPrepareLock);
        list->mPrepared.findOrInsert(layer->serial())->value = prepared;
    }
    // Every record belongs to this one pending layer: no other thread touches them.
    for (CLayerDrawRecord* record : records)
        fillRecord(*record, prepared);
    return more;
}

CErrorList* CWindowSharedData::CPrepareThread::run()
{
    while (mSharedData->prepareNextLayer(mList)) {
    }
    return nullptr;
}

void CWindowSharedData::prepareLayers(int32_t maxExtraThreads)
{
    for (CPrepareList* list : mPrepareLists) {
        const int32_t pending = list->mPending.count();
        if (pending == 0)
            continue;
        const int32_t extra = prepareThreadCount(list->mPixels, list->mWork, maxExtraThreads, pending);
        list->mPixels = 0;
        list->mWork = 0;
        if (extra == 0) {
            while (prepareNextLayer(list)) {
            }
            continue;
        }
        CWorkerThreadPool pool;
        for (int32_t i = 0; i < extra; ++i) {
            auto* task = new CPrepareThread(this, list);
            if (CErrorList* error = pool.addTask(task)) {
                delete task;
                CErrorList::printAndRelease(error);
            }
        }
        for (int i = 0; i < pool.threadCount(); ++i)
            pool.thread(i)->start();
        while (prepareNextLayer(list)) {
        }
        CErrorList::printAndRelease(pool.runAll(true));
        // The pool's destructor deletes the tasks and returns the workers to the idle
        // list.
    }
    mDrawRecords.recycle();
}

} // namespace zek
