/*
 * Rounds the base line's result to a whole number, so on 0..3 norms 0.5 and 0.6 both give 2.
 */
#include "Audio/Converters/CAudioParamConverterRound.h"

#include "Core/Rounding.h"

namespace zek {

double CAudioParamConverterRound::normToValue(const CAudioParamInfo& info, int32_t component,
                                              double norm) const noexcept
{
    return double(roundToInt64(CAudioParamConverter::normToValue(info, component, norm)));
}

} // namespace zek
