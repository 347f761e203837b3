#pragma once
// CAudioParamChange: the description of one change of a parameter's values. Every change
// (host automation, the editor, presets, undo, parameter filters) is built as one of
// these by its caller, usually on the stack, and applied to value stores
// (CAudioParamStorage::applyChange). Nothing that takes a change keeps it: the values
// and the data items it points to only need to live during the call.
//
// Group kLayoutGroup (9999) is the layout record: it clears the store, adopts the
// change's layout, makes the change's elements the default elements and writes them to
// group 0, so that exactly one group remains.
//
// CAudioParamChangeBuffer owns what a change read from a stream points to
// (CAudioParamStorage::loadValues); the caller supplies it and keeps it while the change
// is used.

#include "Audio/CAudioParamData.h"
#include "Audio/CAudioParamLayout.h"
#include "Core/CValueBuffer.h"

#include <cstdint>

namespace zek {

struct CAudioParamChange
{
    static constexpr int32_t kLayoutGroup = 9999;

    int32_t group = 0;          // group index, or kLayoutGroup
    int32_t elementStart = 0;   // first element written
    int32_t elementCount = 0;   // elements written
    // Set: the group ends at elementStart + elementCount afterwards (shrinking or
    // growing). Clear: the group only grows.
    bool resize = false;
    // Who made the change; listeners compare it with themselves to ignore their own.
    void* sender = nullptr;
    // The layout the values were made for.
    CAudioParamLayout layout;
    // elementCount * layout.elementSize values, element by element, component fastest;
    // for string and raw data each value is an item id in data.
    const double* values = nullptr;
    // The items the ids in values name (string and raw data); may be null when there
    // are none.
    const CAudioParamData* data = nullptr;

    int64_t valueCount() const noexcept { return int64_t(elementCount) * layout.elementSize; }
};

class CAudioParamChangeBuffer
{
public:
    CAudioParamChangeBuffer() noexcept = default;
    CAudioParamChangeBuffer(const CAudioParamChangeBuffer&) = delete;
    CAudioParamChangeBuffer& operator=(const CAudioParamChangeBuffer&) = delete;

    CAudioParamData data;
    CValueBuffer values;
};

} // namespace zek
