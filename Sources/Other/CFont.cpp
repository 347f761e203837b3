/*
 * Loads and saves a font by placing the image set's own stored form between a version number and
 * four doubles. Reading and writing must keep the same field order, since nothing in the stream
 * names the fields. Both stop at the first failing call and hand its error up.
 */
#include "Other/CFont.h"

#include "Core/ByteOrder.h"
#include "Core/CErrorList.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"
#include "Core/CString.h"

#include <cmath>

namespace zek {

void CFont::setMetrics(double ascent, double descent, double extraMetric, double fontHeight)
{
    mAscent = ascent;
    mDescent = descent;
    mExtraMetric = extraMetric;
    mFontHeight = fontHeight;
}

CErrorList* CFont::read(CInputStream& stream)
{
    uint8_t versionBytes[4];
    if (CErrorList* error = stream.read(versionBytes, 4))
        return ZEK_PASS_ON(error);
    // The four version bytes are consumed by now, and the null returned is the same as after a
    // complete load.
    if (readU32LE(versionBytes) != kFontVersion)
        return nullptr;
    if (CErrorList* error = CImageSet::read(stream))
        return ZEK_PASS_ON(error);
    double* const metrics[] = {&mAscent, &mDescent, &mExtraMetric, &mFontHeight};
    for (int i = 0; i < 4; ++i) {
        uint8_t bytes[8];
        if (CErrorList* error = stream.read(bytes, 8))
            return ZEK_PASS_ON(error);
        const double value = readF64LE(bytes);
        // Tested before the store, so a bad value never reaches its field: if the second is NaN,
        // ascent is already new, descent keeps its old value and the error names metric 2.
        if (!std::isfinite(value))
            return ZEK_ERROR("@zekstr_CFont_read_BadMetric Font metric %1 is not a finite number.",
                             CString::fromInt(i + 1));
        *metrics[i] = value;
    }
    return nullptr;
}

CErrorList* CFont::write(COutputStream& stream)
{
    uint8_t versionBytes[4];
    putU32LE(versionBytes, kFontVersion);
    if (CErrorList* error = stream.write(versionBytes, 4))
        return ZEK_PASS_ON(error);
    if (CErrorList* error = CImageSet::write(stream))
        return ZEK_PASS_ON(error);
    uint8_t metrics[32];
    putF64LE(metrics, mAscent);
    putF64LE(metrics + 8, mDescent);
    putF64LE(metrics + 16, mExtraMetric);
    putF64LE(metrics + 24, mFontHeight);
    if (CErrorList* error = stream.write(metrics, 32))
        return ZEK_PASS_ON(error);
    return nullptr;
}

} // namespace zek
