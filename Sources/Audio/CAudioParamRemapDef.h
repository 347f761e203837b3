#pragma once
// CAudioParamRemapDef ("audio:param-remap"): pairs of parameter names, each an old name
// ("orig") and the name that stands for it ("new"), kept as written. A process
// definition enters every pair into the collector's remappings when it instantiates its
// process, resolving both names against the process's full name
// (Audio/CAudioProcessDefBase.h), so that the old name finds the new name's parameter.
//
// Two forms, both read by initChilds, the attribute pair first:
//   <audio:param-remap orig="mode" new="^oversampling"/>
//   <audio:param-remap>modKoren.mode = mode; modEQ.gain = eq-gain-in;</audio:param-remap>
// A content text is cut at ";" when it holds one, else at blanks; each part must be
// name=name (empty pieces dropped, so "x==y" is one pair; the names trimmed).
//
// Threads: built and initialised with the shared tree; read-only afterwards, from any
// thread.

#include "Core/CArray.h"
#include "Core/CObject.h"
#include "Core/CString.h"

#include <cstdint>

namespace zek {

class CAudioParamRemapDef : public CObject
{
public:
    struct Pair : CZekMemAllocator
    {
        CString orig;
        CString replacement;  // the "new" name
    };

    // The create function of "audio:param-remap" (common register function).
    static CObject* create();
    CAudioParamRemapDef() = default;
    ~CAudioParamRemapDef() override;

    // Runs CObject::initChilds, then reads the pairs. Fails with "Invalid remapping
    // string '%1' defined." (%1 the whole content text) for a part that is not
    // name=name, keeping the pairs read before it, and with "No remappings defined."
    // when there is no pair at all; each with a frame naming this object.
    [[nodiscard]] CErrorList* initChilds() override;

    int32_t pairCount() const noexcept { return mPairs.count(); }
    const Pair& pair(int32_t index) const noexcept { return *mPairs[index]; }

private:
    // Appends the pairs of one content text; false on a malformed part.
    bool parseContent(const CString& text);

    CArray<Pair*> mPairs;  // owned, in definition order
};

} // namespace zek
