#pragma once
// CStateSwitch ("ui:state-switch"): changes other objects by the values of UI parameters.
// Its "ui:state-data" descendants each declare a state: attribute values for objects
// ("state-target", blank-separated paths from the switch; "state-attrs", the names of the
// declaration's own attributes whose values are applied), a template ("state-tag") that
// replaces the switch's "target" objects, and a condition "if". Whenever a UI parameter it
// watches changes, every state whose condition holds is applied in order of declaration,
// or, when none holds, the unconditional states merged into one default.
//
// 'if' grammar (every split skips empty parts; parts are trimmed):
//   groups      "|"-separated; the condition holds when any group holds
//   conditions  "&"-separated; a group holds when all of them hold
//   condition   [bridge[ "[" element "]" ][ "!" ] "="] [ "!" ] value { " " value }
//               without "=" the default bridge: "bridge", or "*simple-value*" (the UI
//               parameter child without bridge) with "is-simple-value"
//   values      integers (decimal or "0x" hexadecimal); the UI parameter's value of the
//               element is rounded half away from zero and compared; "!" negates
// e.g. "1 2", "!0", "a[2]!=1 3", "a=1&b=0|c=3". Each bridge named gets a UI parameter
// child "ui-param-dynamic", registered under the bridge's full name; a condition whose
// bridge was written otherwise finds none at evaluation: "No UIParam for <name>" is
// logged and the condition counts as held.
//
// Until its initChilds has run the switch ignores updates. A "state-tag" replaces the
// targets only when it differs from the tag in place; a target that names no object is
// skipped. Errors get this file's frame and the switch's full name.
//
// Threads: the UI thread, like the UI parameters that notify it.

#include "Core/CArray.h"
#include "Core/CMap.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/CStringMapOrder.h"
#include "Core/CTarget.h"
#include "Core/CVariantMap.h"
#include "UI/Parameters/CUIParamUpdateHandler.h"

#include <cstdint>

namespace zek {

class CStateSwitch : public CObject, public CUIParamUpdateHandler
{
public:
    // The key of the UI parameter without bridge.
    static constexpr const char* kSimpleValue = "*simple-value*";

    struct CStateCondition : CZekMemAllocator
    {
        CString bridgeName; // as written
        int32_t element = 0;
        bool isNegated = false;
        CArray<int32_t> values;
    };
    // Conditions that must all hold.
    using CConditionGroup = CArray<CStateCondition*>; // owned

    struct CStateRecord : CZekMemAllocator
    {
        ~CStateRecord();
        CArray<CConditionGroup*> expression; // owned; empty in the default record
        // "state-target" text -> the attribute values for those objects.
        CMap<CString, CVariantMap> targetAttrs;
        CString stateTag;
    };

    CStateSwitch() = default;
    // Frees the records and the targets (the UI parameters are children).
    ~CStateSwitch() override;

    // The children, the targets, the default bridge, the declarations, then update(true).
    [[nodiscard]] CErrorList* initChilds() override;

    // Parses an 'if' text into the record's expression (file comment), making the UI
    // parameters of the bridges it names.
    [[nodiscard]] CErrorList* buildExpression(const CString& text, CStateRecord& record);
    // Whether the record's expression holds now; an empty one does not.
    bool evaluate(const CStateRecord& record);
    // Applies the records that hold, or the default record; nothing before initChilds
    // has run unless forced.
    [[nodiscard]] CErrorList* update(bool force);

    const CString& defaultBridge() const { return mDefaultBridge; }
    const CStateRecord& defaultRecord() const { return mDefaultRecord; }
    const CArray<CStateRecord*>& records() const { return mRecords; }
    const CString& currentStateTag() const { return mCurrentStateTag; }
    // The UI parameter registered under a bridge's full name (or kSimpleValue), or null.
    CUIParam* uiParamFor(const CString& key);

    static CObject* create();

protected:
    void onUIParamRegistered(CUIParam* param) override;
    void onUIParamActive(CUIParam*) override {}
    void onUIParamInactive(CUIParam*) override {}
    [[nodiscard]] CErrorList* onUIParamUpdate(CUIParam* param, int32_t first, int32_t count) override;

private:
    // Takes the declaration of a "ui:state-data" object, then walks its children.
    [[nodiscard]] CErrorList* registerState(CObject* object);
    [[nodiscard]] CErrorList* ensureBridgeUIParam(const CString& bridgeName);
    [[nodiscard]] CErrorList* buildCondition(const CString& text, CStateCondition& condition);
    [[nodiscard]] CErrorList* applyRecord(const CStateRecord& record);
    [[nodiscard]] CErrorList* setStateTag(const CString& tag);

    CString mDefaultBridge;
    CStateRecord mDefaultRecord;
    CString mCurrentStateTag;
    CArray<CStateRecord*> mRecords;          // owned
    CArray<CTarget<CObject*>*> mTargets;     // owned
    CMap<CString, CUIParam*> mUIParams;      // not owned: children
};

} // namespace zek
