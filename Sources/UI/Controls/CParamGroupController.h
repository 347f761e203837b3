#pragma once
// CParamGroupController ("ui:param-group-controller"): a non-visual object naming a set
// of parameters (through their CParamBridge objects) and offering two operations on the
// group chosen by its CParamGroupSelector, each one undo step:
//   "copy-group-from" {"text"}: the values of another group (the number after the last
//       ';' of the text, counted from 1) copied into the selected group; titled
//       "Group <source> to <target> copy" + " (<title>)" when "title" is set;
//   "reset-group": the selected group reset to its defaults; titled
//       "Group <group> reset", or "<title> (<group>) reset".
// A text without a usable number, or naming the selected group, does nothing.
//
// Children name the set: "bridge" (a path relative to the child) adds that bridge;
// otherwise "object" (relative to this controller) naming another group controller adds
// the bridges it holds at that moment. Attributes "group-selector" and "interface-client"
// (paths, bound when the children are initialised), "title".
//
// Threads: the UI thread; no lock.

#include "Audio/CAudioInterfaceClient.h"
#include "Core/CArray.h"
#include "Core/CObject.h"
#include "Core/CTarget.h"
#include "UI/Parameters/CParamBridge.h"
#include "UI/Parameters/CParamGroupSelector.h"

#include <cstdint>

namespace zek {

class CClassInfo;
class CErrorList;

class CParamGroupController : public CObject
{
public:
    CParamGroupController() noexcept;
    // Releases the two targets and deletes the bridge targets still held.
    ~CParamGroupController() override;

    static CObject* create();
    // "release-child-bridged", "copy-group-from", "group-change", "reset-group".
    static void registerClass(CClassInfo* classInfo);

    // CObject::initChilds, then the targets bound and the bridges collected.
    [[nodiscard]] CErrorList* initChilds() override;
    // Deletes the bridge targets (events afterwards change nothing), then CObject::uninit.
    void uninit() override;

    // ---- markup handlers (always succeed) --------------------------------------------------

    [[nodiscard]] virtual CErrorList* onCopyGroupFrom(CVariantMap& arguments);
    [[nodiscard]] virtual CErrorList* onGroupChange(CVariantMap& arguments);
    [[nodiscard]] virtual CErrorList* onResetGroup();

    int bridgeCount() const { return mBridges.count(); }
    // The source group a "copy-group-from" text names, counted from 1; 0 when none.
    static int32_t parseGroupNumber(const CString& text);

private:
    void deleteBridges();
    // Appends a target bound to a path relative to owner.
    void addBridge(CObject* owner, const CString& path);

    CArray<CTarget<CParamBridge*>*> mBridges;  // owned targets
    CTarget<CParamGroupSelector*> mGroupSelector;
    CTarget<CAudioInterfaceClient*> mInterfaceClient;
};

} // namespace zek
