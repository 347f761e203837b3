#pragma once
// CControlArray ("ui:control-array"): a view showing one control per object of a list,
// each a copy of the run-time template "object-tag", named "object0", "object1" ... and
// given, before its own initialisation, "object-index" (i), "object-index-incr" (i + 1),
// "object-title", "object-value" (a position, -1 when unknown), "object-value-title" and,
// with a value list, "object-value-list". The array creates and removes the controls,
// keeps their values and titles in step and writes back a value picked in a control's
// popup. It does not place them: their template does.
//
// Count: the items of "object-title-list" (a CValueList, followed through its
// "values-changed"), else the UI parameter "ui-param-count", else "object-count" (-1:
// none). Removed controls are hidden at once, then released through the array's bridge.
//
// Values: element i of the UI parameter "ui-param-values" (plain value minus the
// rounded minimum of element 0), or in attribute mode ("is-attr-mode") the array's own
// "object-value" for every object. With a value list ("object-value-list": a dynamic
// list, or a value list wrapped in one) the value is mapped to the first position whose
// item stands for it (-1 when none does), and the value title is that item's text
// ("[N/A]" mark taken off, cut at the last "value-separator-char"). An unknown value
// shows "unknown-value-char" and puts the view state "error" on the control (or on the
// view its "object-state-path" names); a disabled array shows empty titles and leaves
// the state alone.
//
// Popup results ("popup-result" of a control: "index", "source", "combine-changes"): the
// position's value (the index itself without a list) plus the minimum is written to
// element "object-index" of the values UI parameter, as one change with undo, or with
// "combine-changes" through the undo group (one mergeable step titled after what
// changed); "is-unique-values-only" sets every other element holding that value to 0.
// "toggle-default-value" swaps an element between its default and its last other value
// (remembered per "element" key); "set-object-value-by-string" sets "object-value" to
// the position of the title equal to "string".
//
// The undo group holds an open audio-side entry from init on (with an
// "interface-client"); uninit removes it.
//
// Errors come back framed with UI/CControlArray and the array's full name; those of the
// activity callbacks are printed. Threads: the UI thread.

#include "Audio/CAudioInterfaceClient.h"
#include "Core/CArray.h"
#include "Core/CMap.h"
#include "Core/CString.h"
#include "Core/CTarget.h"
#include "UI/Parameters/CUIParamUndoGroup.h"
#include "UI/Parameters/CUIParamUpdateHandler.h"
#include "UI/Parameters/CValueList.h"
#include "UI/Presets/CDynList.h"
#include "UI/Views/CView.h"

#include <cstdint>

namespace zek {

class CUIParam;

class CControlArray : public CView, public CUIParamUpdateHandler
{
public:
    static constexpr const char* kControlArrayReady = "control-array-ready";

    CControlArray();
    ~CControlArray() override;

    static CObject* create();
    static void registerClass(CClassInfo* classInfo);

    // CView::init, the interface client (the undo group begins with it), the switches,
    // the texts; fails without "object-tag".
    [[nodiscard]] CErrorList* init() override;
    // CView's, the title list, the first count, "control-array-ready".
    [[nodiscard]] CErrorList* initChilds() override;
    // Removes the undo group's open entry on the audio side, then CView's.
    void uninit() override;

    // ---- view slots --------------------------------------------------------------------
    // The view's handling, then the values refreshed.
    [[nodiscard]] CErrorList* setDisabled(bool disabled) override;
    [[nodiscard]] CErrorList* attrIsDisabled(CVariant& value) override;
    [[nodiscard]] CErrorList* onDisabledChanged() override;
    // A control's popup result (see the file comment); not forwarded.
    [[nodiscard]] CErrorList* onPopupResult(CVariantMap& arguments) override;

    // ---- markup handlers ---------------------------------------------------------------
    [[nodiscard]] virtual CErrorList* attrElement(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrSelectedObject(CVariant& value);
    [[nodiscard]] virtual CErrorList* onObjectTitleListUpdate();
    [[nodiscard]] virtual CErrorList* onObjectValueListUpdate();
    [[nodiscard]] virtual CErrorList* onSetObjectValueByString(CVariantMap& arguments);
    [[nodiscard]] virtual CErrorList* onToggleDefaultValue(CVariantMap& arguments);

    // ---- operations --------------------------------------------------------------------
    // Creates or removes controls until there are n.
    [[nodiscard]] CErrorList* setObjectCount(int32_t n);
    // The object's position (see the file comment), -1 when unknown.
    int32_t getObjectValue(int32_t index);
    // Every control's "object-value" and "object-value-title" and its error state.
    [[nodiscard]] CErrorList* updateObjectValues();
    // Binds "object-value-list" when it does not resolve.
    [[nodiscard]] CErrorList* bindObjectValueList();
    // Disabled by the flag or by a registered UI parameter that is inactive.
    [[nodiscard]] CErrorList* updateDisabledState(bool disabledAttribute);

    // ---- state -------------------------------------------------------------------------
    int32_t objectCount() const { return mControls.count(); }
    CView* control(int32_t index) const { return mControls[index]; }
    int32_t selectedObject() const { return mSelectedObject; }
    const CUIParamUndoGroup& undoGroup() const { return mUndoGroup; }

protected:
    void onUIParamRegistered(CUIParam* param) override;
    void onUIParamActive(CUIParam* param) override;
    void onUIParamInactive(CUIParam* param) override;
    [[nodiscard]] CErrorList* onUIParamUpdate(CUIParam* param, int32_t first, int32_t count) override;

    // Runs the array's markup commands bound to "popup-result" with the arguments.
    [[nodiscard]] virtual CErrorList* runCommandList(CVariantMap& arguments);

    ZEK_VIEW_TABLE_FORWARDERS(CControlArray)

private:
    // The view whose "error" state marks an unknown value of a control.
    CViewBaseState* stateViewOf(CView* control);
    // The titles of list 0 of the value list, its item states made afresh.
    void fetchValueTitles(CStringArray& titles);
    // The shown title of the item at a position of the titles: the "[N/A]" mark taken
    // off, cut at the last value separator; the unknown text outside the titles.
    CString valueTitle(const CStringArray& titles, int32_t position) const;
    // The value position p of list 0 stands for, or p itself without a list or item.
    int32_t valueAtPosition(int32_t position);

    int32_t mElementKey = 0;
    CTarget<CAudioInterfaceClient*> mInterfaceClient;
    bool mIsAttrMode = false;
    bool mIsCallPopupResult = false;
    bool mIsDisableValuesUpdate = false;
    bool mIsIgnoreInactiveValues = false;
    bool mIsUniqueValuesOnly = false;
    bool mIsBindingValueList = false;  // breaks the bind -> update -> bind cycle
    CArray<CView*> mControls;  // children, not owned
    CString mObjectTag;
    CTarget<CValueList*> mObjectTitleList;
    CTarget<CDynListObject*> mObjectValueList;
    CUIParamUndoGroup mUndoGroup;
    CMap<int32_t, CMap<int32_t, double>> mRememberedValues;
    int32_t mSelectedObject = -1;
    CUIParam* mCountParam = nullptr;  // children, not owned
    CUIParam* mSelectedObjectParam = nullptr;
    CUIParam* mValuesParam = nullptr;
    CString mUnknownValueText;
    CString mValueSeparator;
};

} // namespace zek
