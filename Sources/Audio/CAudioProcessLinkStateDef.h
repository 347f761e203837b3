#pragma once
// CAudioProcessLinkStateDef: inside a composite process definition
// (Audio/CAudioProcessDef.h), a parameter whose value, taken to the nearest whole number,
// is a current link state of the composite: the link definitions of that "state-id"
// apply while it lasts (Audio/CAudioProcess.h). No markup tag creates it, so the
// product's composites have no link states and only the links of state -1 apply; the
// create function is there for whoever registers a tag.
//
// Attribute: "param", the parameter's full name as written (required).
//
// Threads: read on the loading thread of the shared tree, then only read; stateOf runs
// on the audio thread (no allocation, no lock).

#include "Core/CObject.h"
#include "Core/CString.h"

#include <cstdint>

namespace zek {

class CAudioParamStorage;

class CAudioProcessLinkStateDef : public CObject
{
public:
    // The state of a parameter without layout, and of a link state never computed.
    static constexpr int32_t kNoState = -99999;

    static CObject* create();

    // Runs CObject::init, then reads "param"; an empty one fails with "Invalid parameter
    // name specified." and a frame naming the definition.
    [[nodiscard]] CErrorList* init() override;

    // The state the process-side values give for a group: kNoState without layout;
    // group 0 for a single-group parameter; the group's first value when it holds one,
    // else the first default value (0.0 without any); to the nearest whole number.
    static int32_t stateOf(const CAudioParamStorage* values, uint32_t group) noexcept;

    const CString& paramName() const noexcept { return mParamName; }

private:
    CString mParamName;
};

} // namespace zek
