#include "UI/Window/CWindowSharedData.h"

#include "Other/CColor.h"
#include "Other/CImageLayer.h"

namespace zek {

CObject* CWindowSharedData::findWindowAt(CObject*, bool, bool)
{
    return nullptr;
}

CErrorList* CWindowSharedData::updateTopView(CObject*)
{
    return nullptr;
}

void CWindowSharedData::queueLayerPrepare(CLinearBitmap::CLayerDraw* record, CImageLayer* layer, const CColor* color,
                                          bool opacityAlone, double opacity, double scale)
{
    if (!record)
        return;
    CImageLayer* prepared = layer && color ? layer->resample(scale) : nullptr;
    if (!prepared) {
        *record = CLinearBitmap::CLayerDraw{};
        return;
    }
    CLinearBitmap::prepareLayerDraw(*record, *prepared, *color, opacityAlone, opacity);
}

CObject* CWindowSharedData::create()
{
    return new CWindowSharedData();
}

} // namespace zek
