#pragma once
// The definition side of the processing graph: markup objects, created once per loaded
// plug-in in the shared tree and shared by every instance, from which
// CAudioProcessDefBase::instantiate builds one instance's processes.
//
// CAudioProcessDefBaseInit collects, once the tree is initialised, the parameter-related
// children of a definition, each with the path at which it applies below the process:
//   allocation declarations   by their "index" (a later equal index replaces)
//   name remappings           in child order
//   shared storages           ".<param>", or ".<group>.<param>" inside a group
//   parameter filters         "" , or ".<group>" inside a group
//   parameter definitions     ".<name>", or ".<group>.<name>" inside a group
// A group is a direct child of markup type "core:object"; inside it only shared
// storages, parameter definitions and filters count (no deeper groups).
//
// CAudioProcessDefBase adds the graph flags read from the attributes and the factory
// createProcess; module definitions derive from it, the composite definition
// (CAudioProcessDef) too.
//
// Paths below a process (resolvePath) are relative to its full name: "/x" from the
// instance's root, each leading "^" one level up, "x" or ".x" below.
//
// Threads: definitions are read-only after their initialisation and may be read from
// any thread. instantiate runs on the thread that builds or rewires the graph (the main
// thread at start-up, the audio thread when a composite relinks its children); it takes
// no lock of its own (the collector guards its maps).

#include "Core/CArray.h"
#include "Core/CMap.h"
#include "Core/CObject.h"
#include "Core/CString.h"

#include <cstdint>

namespace zek {

class CAudioBufferPool;
class CAudioParamAllocDef;
class CAudioParamDef;
class CAudioParamFilterDef;
class CAudioParamRemapDef;
class CAudioParamSharedStorage;
class CAudioProcessBase;
struct CAudioProcessContext;

// A collected child with the path at which it applies below the process.
template <class T>
struct CAudioProcessDefEntry : CZekMemAllocator
{
    T* object = nullptr;  // owned by the object tree
    CString path;
};

class CAudioProcessDefBaseInit : public CObject
{
public:
    using AllocDefMap = CMap<int32_t, CAudioParamAllocDef*>;

    CAudioProcessDefBaseInit() = default;
    // Frees the arrays and the entries; the collected objects belong to the tree.
    ~CAudioProcessDefBaseInit() override;

    // Runs CObject::initChilds, then collects the children (see the file comment). Only
    // the base pass can fail; its error comes back with a frame naming the definition.
    [[nodiscard]] CErrorList* initChilds() override;

    const AllocDefMap& allocDefs() const noexcept { return mAllocDefs; }
    // The declaration under that index, or null.
    CAudioParamAllocDef* allocDef(int32_t index) const;
    const CArray<CAudioParamRemapDef*>& remaps() const noexcept { return mRemaps; }
    const CArray<CAudioProcessDefEntry<CAudioParamSharedStorage>*>& sharedStorages() const noexcept
    {
        return mSharedStorages;
    }
    const CArray<CAudioProcessDefEntry<CAudioParamFilterDef>*>& filterDefs() const noexcept { return mFilterDefs; }
    const CArray<CAudioProcessDefEntry<CAudioParamDef>*>& paramDefs() const noexcept { return mParamDefs; }

private:
    // Collects one child of a group object named group.
    void collectGroupChild(CObject* child, const CString& group);

    AllocDefMap mAllocDefs;
    CArray<CAudioParamRemapDef*> mRemaps;
    CArray<CAudioProcessDefEntry<CAudioParamSharedStorage>*> mSharedStorages;
    CArray<CAudioProcessDefEntry<CAudioParamFilterDef>*> mFilterDefs;
    CArray<CAudioProcessDefEntry<CAudioParamDef>*> mParamDefs;
};

class CAudioProcessDefBase : public CAudioProcessDefBaseInit
{
public:
    CAudioProcessDefBase() = default;
    ~CAudioProcessDefBase() override = default;

    // Runs CObject::init, then reads the flags:
    //   "is-stacked" "is-smooth-update" "is-multiband" "is-channel-stack"
    //   "is-terminal-whole" "is-prototype" "is-outoforder" "is-comp-input"   bool, false
    //   "multiband-freq-param" "multiband-count-param" "stack-param"          text, empty
    //   "stack-index-shift" "bypass-state-id"                                int, 0
    //   "input-combo-mode"  "avg" average, "max" maximum, anything else sum (exact case)
    // A negative "stack-index-shift" fails with "Invalid stack index shift value '%1'
    // specified." (the value stays stored); errors carry a frame naming the definition.
    [[nodiscard]] CErrorList* init() override;

    // A new process of this definition, every field at its constructor value, not yet
    // initialised. Module definitions make terminal processes or their own classes.
    virtual CAudioProcessBase* createProcess() = 0;

    // Builds the process of a definition into slot (a process already there is destroyed
    // once the new one's filters succeeded), under fullName (the caller's string, which
    // must outlive the process):
    //  1. the class: a CAudioProcessMB for "is-multiband" unless skipMultiband, else a
    //     CAudioProcessStack for "is-stacked" unless skipStack, else the definition's
    //     own process;
    //  2. its identity: name, definition, context, group, stack-copy flag (= skipStack),
    //     element = elementBase + "stack-index-shift", pool;
    //  3. for the outermost process only (neither skip flag): the remappings (both names
    //     resolved against fullName; each pair counts one use in the collector), the
    //     global parameters (fullName + path, unless remapped), the shared storages and
    //     the parameter filters; the first failing filter destroys the new process and
    //     its error comes back with a frame naming the definition;
    //  4. attachParams, into the slot, then init (an init error comes back with a frame
    //     naming the definition; the process stays in the slot).
    // Allocation failures are not reported.
    [[nodiscard]] static CErrorList* instantiate(CAudioProcessDefBase* definition, CAudioProcessBase*& slot,
                                                 const CString& fullName, CAudioProcessContext* context,
                                                 uint32_t groupIndex, int32_t elementBase, CAudioBufferPool* pool,
                                                 bool skipStack, bool skipMultiband);

    // A path below base (see the file comment): "/plugin.y" gives plugin.y; with base
    // plugin.modMain.x, "gain" and ".gain" give plugin.modMain.x.gain, "^gain"
    // plugin.modMain.gain, "^^" plugin, "" the base.
    static CString resolvePath(const CString& relative, const CString& base);

    bool isStacked() const noexcept { return mIsStacked; }
    bool isSmoothUpdate() const noexcept { return mIsSmoothUpdate; }
    const CString& multibandFreqParam() const noexcept { return mMultibandFreqParam; }
    const CString& multibandCountParam() const noexcept { return mMultibandCountParam; }
    const CString& stackParam() const noexcept { return mStackParam; }
    int32_t stackIndexShift() const noexcept { return mStackIndexShift; }
    bool isMultiband() const noexcept { return mIsMultiband; }
    bool isChannelStack() const noexcept { return mIsChannelStack; }
    bool isTerminalWhole() const noexcept { return mIsTerminalWhole; }
    bool isPrototype() const noexcept { return mIsPrototype; }
    bool isOutOfOrder() const noexcept { return mIsOutOfOrder; }
    int32_t bypassStateId() const noexcept { return mBypassStateId; }
    bool isCompInput() const noexcept { return mIsCompInput; }
    // CAudioProcessBase::kComboSum, kComboAverage or kComboMaximum.
    int32_t inputComboMode() const noexcept { return mInputComboMode; }

private:
    // The process instantiate makes for this definition (step 1).
    CAudioProcessBase* createOutermostProcess(bool skipStack, bool skipMultiband);
    // Step 3: what the outermost process of a definition creates once.
    [[nodiscard]] CErrorList* applyOutermost(CAudioProcessBase* process, const CString& fullName,
                                             CAudioProcessContext* context);

    bool mIsStacked = false;
    bool mIsSmoothUpdate = false;
    CString mMultibandFreqParam;
    CString mMultibandCountParam;
    CString mStackParam;
    int32_t mStackIndexShift = 0;
    bool mIsMultiband = false;
    bool mIsChannelStack = false;
    bool mIsTerminalWhole = false;
    bool mIsPrototype = false;
    bool mIsOutOfOrder = false;
    int32_t mBypassStateId = 0;
    bool mIsCompInput = false;
    int32_t mInputComboMode = 0;
};

} // namespace zek
