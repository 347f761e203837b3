#pragma once
// CAudioProcessBypassStateDef ("audio:process-bypass-state"): inside a composite process
// definition (Audio/CAudioProcessDef.h), a condition on one parameter, or on two
// together, that takes children and link definitions out of the composite's links while
// it holds (Audio/CAudioProcess.h). A child's "bypass-state-id" (0 when absent) and a
// link definition's "bypass-state-id" name states by their "id" (0 when absent).
//
// Attributes (read once, in init):
//   "id"            int, 0
//   "param"         the parameter, a path below the composite's full name (required)
//   "value"         the value the parameter must equal (within 0.1), read when "range"
//                   is empty
//   "range"         the range it must fall into (parseRange)
//   "and-param"     a second parameter that must hold as well; empty: none
//   "and-value", "and-range"   as "value" and "range", for the second parameter
//   "is-inverted"   the state holds when the condition does not
// With a second parameter the ranges are used only when both are given; otherwise each
// side is compared with its value (a side given only a range compares with 0.0).
//
// Threads: read on the loading thread of the shared tree, then only read; holds() runs
// on the audio thread (no allocation, no lock).

#include "Core/CObject.h"
#include "Core/CString.h"

#include <cstdint>

namespace zek {

class CAudioParamStorage;

// A range of values in whole steps: "[" or "(" lower ";" upper [";" step] "]" or ")".
// Square brackets include their bound, parentheses exclude it; "*" leaves a side
// unbounded; the step is 0.01 unless given. Bounds are kept in steps.
struct CAudioProcessRange
{
    bool valid = false;
    int32_t lower = 0;
    bool lowerUnbounded = false;
    bool lowerInclusive = false;
    int32_t upper = 0;
    bool upperUnbounded = false;
    bool upperInclusive = false;
    double step = 0.0;

    // Whether v, taken to the nearest whole step, lies inside.
    bool contains(double v) const noexcept;
};

class CAudioProcessBypassStateDef : public CObject
{
public:
    // The create function of "audio:process-bypass-state" (common register function).
    static CObject* create();

    // Runs CObject::init, then reads the attributes. Fails, with a frame naming the
    // definition, with "Invalid parameter name specified." for an empty "param",
    // "Invalid 'range' attribute value '%1' specified." and "Invalid 'and-range'
    // attribute value '%1' specified." (%1 the attribute's text) for a range that does
    // not parse.
    [[nodiscard]] CErrorList* init() override;

    // Parses text into range; false for anything but the form above with 2 or 3 fields
    // (after dropping empty ones), numbers or "*" as bounds (blanks trimmed), a lower
    // bound above the upper one, or a step that is not a number or is 0 (it would give
    // no usable bound). A range is valid only after a successful parse; on failure the
    // fields read so far stay.
    static bool parseRange(CAudioProcessRange& range, const CString& text);

    // The value a state reads from a parameter's process-side values for a group and an
    // element: 0.0 without layout; group 0 for a single-group parameter, element 0 for a
    // single-element one; the stored value at that index when the group holds it, else
    // the default value at that index, else the first default value (0.0 without any).
    static double readValue(const CAudioParamStorage* values, uint32_t group, int32_t element) noexcept;

    // Whether the state holds, given the process-side values of "param" and of
    // "and-param" (null when there is none). Audio thread.
    bool holds(const CAudioParamStorage* values, const CAudioParamStorage* andValues, uint32_t group,
               int32_t element) const noexcept;

    int32_t id() const noexcept { return mId; }
    const CString& paramName() const noexcept { return mParamName; }
    double value() const noexcept { return mValue; }
    const CAudioProcessRange& range() const noexcept { return mRange; }
    const CString& andParamName() const noexcept { return mAndParamName; }
    double andValue() const noexcept { return mAndValue; }
    const CAudioProcessRange& andRange() const noexcept { return mAndRange; }
    bool isInverted() const noexcept { return mIsInverted; }

private:
    // One side of the condition: the range attribute parsed into range, or, when it is
    // empty, the value attribute read into value; the error (%1 the text) for a range
    // that does not parse.
    [[nodiscard]] CErrorList* readCondition(const char* rangeAttribute, const char* valueAttribute,
                                            CAudioProcessRange& range, double& value, const char* error);

    int32_t mId = 0;
    CString mParamName;
    double mValue = 0.0;
    CAudioProcessRange mRange;
    CString mAndParamName;
    double mAndValue = 0.0;
    CAudioProcessRange mAndRange;
    bool mIsInverted = false;
};

} // namespace zek
