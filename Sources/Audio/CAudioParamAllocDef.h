#pragma once
// CAudioParamAllocDef ("audio:param-alloc"): inside a process definition, the declaration
// that the processes made from it read one parameter, and under which module parameter
// id their modules see it. The process node base turns it into a process user of the
// parameter when it builds a process; the terminal process uses the id and the smooth
// flag. The declaration itself only reads and checks its attributes:
//   "param-name"        the parameter's name below the process (full name: the
//                       process's full name, ".", this name); required
//   "index"             the module parameter id, 0 or more
//   "use-all-groups"    the registration covers every group (-1), not the process's own
//   "use-all-elements"  the registration covers every element (-1)
//   "is-smooth-update"  the terminal applies changes by cross-fading to a freshly updated
//                       module
//
// Threads: read on the loading thread of the shared tree, then only read.

#include "Core/CObject.h"

#include <cstdint>

namespace zek {

class CAudioParamAllocDef : public CObject
{
public:
    // The create function of "audio:param-alloc" (common register function).
    static CObject* create();

    // Runs CObject::init, then reads the attributes. Fails, with a frame naming the
    // declaration, with "Invalid parameter name specified." for an empty "param-name" and
    // "Invalid parameter's '%1' index '%2' specified." for an index below 0.
    [[nodiscard]] CErrorList* init() override;

    // The name as the attribute gave it at init.
    const CString& paramName() const noexcept { return mParamName; }
    int32_t index() const noexcept { return mIndex; }
    bool useAllGroups() const noexcept { return mUseAllGroups; }
    bool useAllElements() const noexcept { return mUseAllElements; }
    bool isSmoothUpdate() const noexcept { return mIsSmoothUpdate; }

private:
    CString mParamName;
    int32_t mIndex = 0;
    bool mUseAllGroups = false;
    bool mUseAllElements = false;
    bool mIsSmoothUpdate = false;
};

} // namespace zek
