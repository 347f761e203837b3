#pragma once
// CAudioProcessDef ("audio:process-def"): the definition of a composite process
// (Audio/CAudioProcess.h). Besides what every process definition collects
// (Audio/CAudioProcessDefBase.h) it collects, from its direct children once they exist:
//   child process definitions   every CAudioProcessDefBase, in child order
//   link definitions            every CAudioProcessLinkDef, grouped by "state-id" (the
//                               map iterates in ascending id; each group in child order)
//   link-state definitions      every CAudioProcessLinkStateDef, in child order
//   bypass-state definitions    every CAudioProcessBypassStateDef, in child order
// and reads "is-auto-links" (bool, false): the children are chained in child order.
// It refers to these objects; the object tree owns them.
//
// Threads: built on the loading thread of the shared tree, then only read, also on the
// audio thread while a composite relinks.

#include "Audio/CAudioProcessDefBase.h"
#include "Core/CArray.h"
#include "Core/CMap.h"

#include <cstdint>

namespace zek {

class CAudioProcessBypassStateDef;
class CAudioProcessLinkDef;
class CAudioProcessLinkStateDef;

class CAudioProcessDef : public CAudioProcessDefBase
{
public:
    using LinkDefMap = CMap<int32_t, CArray<CAudioProcessLinkDef*>>;

    // The create function of "audio:process-def" (common register function).
    static CObject* create();

    CAudioProcessDef() = default;
    // Frees the arrays and the map; the collected objects belong to the tree.
    ~CAudioProcessDef() override = default;

    // The base's collection (its error comes back as it is), then "is-auto-links" and
    // the collection above. Cannot fail otherwise.
    [[nodiscard]] CErrorList* initChilds() override;
    // A new CAudioProcess, not yet initialised.
    CAudioProcessBase* createProcess() override;

    bool isAutoLinks() const noexcept { return mIsAutoLinks; }
    const CArray<CAudioProcessDefBase*>& childDefs() const noexcept { return mChildDefs; }
    const LinkDefMap& linkDefs() const noexcept { return mLinkDefs; }
    const CArray<CAudioProcessLinkStateDef*>& linkStateDefs() const noexcept { return mLinkStateDefs; }
    const CArray<CAudioProcessBypassStateDef*>& bypassStateDefs() const noexcept { return mBypassStateDefs; }

private:
    bool mIsAutoLinks = false;
    CArray<CAudioProcessDefBase*> mChildDefs;
    LinkDefMap mLinkDefs;
    CArray<CAudioProcessLinkStateDef*> mLinkStateDefs;
    CArray<CAudioProcessBypassStateDef*> mBypassStateDefs;
};

} // namespace zek
