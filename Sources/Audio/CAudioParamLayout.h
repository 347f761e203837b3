#pragma once
// CAudioParamLayout: the shape of a parameter's values, shared by its value stores
// (Audio/CAudioParamStorage.h), its change records (Audio/CAudioParamChange.h) and its
// information record (Audio/CAudioParamInfo.h).
//
// A parameter has groups; a group has elements; an element has elementSize values
// (its components). Values of float data are numbers; values of string and raw data are
// ids of data items (Audio/CAudioParamData.h), one per value. Two layouts are equal when
// all four fields are; a store applies only changes of its own layout.

#include <cstdint>

namespace zek {

// The data types, as stored.
enum EAudioParamDataType : int32_t
{
    kAudioParamDataFloat = 0,   // values are numbers
    kAudioParamDataString = 1,  // values name string items
    kAudioParamDataRaw = 2,     // values name raw items
};

struct CAudioParamLayout
{
    int32_t elementSize = 1;  // values per element, 1 or more (1 for string and raw data)
    int32_t dataType = kAudioParamDataFloat;
    // One group, or one element, stands for all. Kept and compared; the stores do not
    // act on them.
    bool singleGroup = false;
    bool singleElement = false;

    // String and raw data: the values are item ids.
    bool holdsItems() const noexcept
    {
        return dataType == kAudioParamDataString || dataType == kAudioParamDataRaw;
    }

    bool operator==(const CAudioParamLayout&) const = default;
};

} // namespace zek
