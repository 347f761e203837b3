#pragma once
// CUIParamValue: the values of one parameter element as they cross the UI-parameter
// interface (UI/Parameters/CUIParam.h): four doubles passed by value, so that reading and
// writing one element allocates nothing. An element with fewer values leaves the slots
// beyond them 0; parameters shown through UI parameters have at most four values per
// element.

#include <cstdint>

namespace zek {

struct CUIParamValue
{
    static constexpr int32_t kSlots = 4;

    double values[kSlots] = {0.0, 0.0, 0.0, 0.0};

    double& operator[](int32_t index) { return values[index]; }
    double operator[](int32_t index) const { return values[index]; }
};

} // namespace zek
