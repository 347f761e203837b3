#pragma once
// CAudioParamConverterRound: the straight line with whole-number plain values, base of
// the enumerated converter. Abstract: the text operations are the concrete class's.
//
// Threads: as the base (Audio/Converters/CAudioParamConverter.h).

#include "Audio/Converters/CAudioParamConverter.h"

namespace zek {

class CAudioParamConverterRound : public CAudioParamConverter
{
public:
    // min + norm * (max - min), rounded half away from zero (Core/Rounding.h; 64-bit,
    // saturating, NaN gives 0): 0.5 on 0..3 gives 2, on -3..0 gives -2. valueToNorm stays
    // the base's line.
    double normToValue(const CAudioParamInfo& info, int32_t component, double norm) const noexcept override;
};

} // namespace zek
