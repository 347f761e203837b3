#pragma once
// CUIParam ("ui:ui-param"): the child object through which a control reads, shows and
// changes one value. Its owner must implement CUIParamUpdateHandler
// (UI/Parameters/CUIParamUpdateHandler.h): the UI parameter registers with it in init and
// tells it when the binding becomes active or inactive and when values change.
//
// Bindings:
//  - parameter: elements of one audio parameter through a CParamBridge ("bridge",
//    UI/Parameters/CParamBridge.h), element e being element ("element" + e) of the
//    parameter, in one group: "group-selector" as an integer, or the active group of the
//    CParamGroupSelector at that path (followed through its "group-change"), else 0;
//  - shared attribute: a CSharedAttribute ("shared-attribute") whose text is the value;
//  - simple ("is-simple-attr"): the text of the own attribute "shared-attribute-value",
//    plain range "simple-min-value" .. "simple-max-value".
// A negative group argument means the UI parameter's own group. A group selector that
// has no group (-1) leaves the UI parameter holding no group: unless the parameter is
// single-group it reads the defaults and 0 elements, and its writes, group copies and
// resets do nothing.
//
// Gestures. beginChange .. endChange frame one user gesture; its undo entry is opened at
// the first write (flushPendingBegin), so a gesture that changes nothing sends nothing.
// Nested begins keep the outermost arguments; the last endChange submits (unless
// cancelled). A gesture that changed nothing leaves its begin pending for the next write.
//
// Shared and simple values are stored as text with four decimals ("0.5000").
//
// Markup: the attributes above, "is-update-on-any-group", "simple-def-value"; events
// "group-change" and "param-change" (handled), "ui-param-ready" and "value-changed"
// (raised). Errors come back framed with UI/CUIParam and the UI parameter's full name;
// operations that return nothing print an error and drop it.
//
// Threads: the UI thread only; no lock.

#include "Core/CArray.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "UI/Parameters/CUIParamValue.h"

#include <cstdint>

namespace zek {

class CClassInfo;
class CDataBuffer;
class CErrorList;
class CParamBridge;
class CSharedAttribute;
class CParamGroupSelector;
class CUIParamUpdateHandler;

class CUIParam : public CObject
{
public:
    static constexpr const char* kUIParamReady = "ui-param-ready";
    static constexpr const char* kValueChanged = "value-changed";

    CUIParam() noexcept;
    // Frees the shared value text and the pending groups; sends nothing.
    ~CUIParam() override;

    static CObject* create();
    // "release-child-bridged", the attributes "bridge", "element",
    // "shared-attribute-value" and the events "group-change", "param-change".
    static void registerClass(CClassInfo* classInfo);

    // Binds and registers with the owner, then reports the activity. Errors: the owner is
    // no update handler; "shared-attribute" names no CSharedAttribute; "bridge" or a
    // "group-selector" path names no object of the class.
    [[nodiscard]] CErrorList* init() override;
    // Listens to the bridge's "param-change", hands the owner its first update
    // (0, 0), then raises "ui-param-ready".
    [[nodiscard]] CErrorList* initChilds() override;

    // ---- markup handlers -------------------------------------------------------------------

    [[nodiscard]] virtual CErrorList* attrBridge(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrElement(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrSharedAttributeValue(CVariant& value);
    [[nodiscard]] virtual CErrorList* onGroupChange(CVariantMap& arguments);
    [[nodiscard]] virtual CErrorList* onParamChange(CVariantMap& arguments);

    // ---- state ----------------------------------------------------------------------------

    CParamBridge* bridge() const { return mBridge; }
    // The group selector followed, or null when the group is fixed.
    CParamGroupSelector* groupSelector() const { return mGroupSelector; }
    int32_t elementOffset() const { return mElementOffset; }
    int32_t group() const { return mGroup; }
    bool isActive() const { return mActive; }
    bool isSimple() const { return mSimple; }
    bool isChangeBegun() const { return mChangeBegun; }
    bool isBeginPending() const { return mPendingBegin; }
    uint32_t gestureDepth() const { return mGestureDepth; }
    const CString& sharedValueText() const { return mSharedValueText; }
    // Recomputes and returns the active flag, telling the owner of a change.
    bool updateActivity();

    // ---- reading (inactive: zeros, empty text, no data) --------------------------------------

    CUIParamValue getNormValue(int32_t element, int32_t group);
    CUIParamValue getValue(int32_t element, int32_t group);
    void getValueText(int32_t element, CString& out, int32_t textMode, int32_t group, int32_t valueIndex);
    // The raw item the element's value names, or null.
    const CDataBuffer* getElementData(int32_t element, int32_t valueIndex);
    int32_t getElementCount(int32_t group);
    int32_t getElementSize();
    double getMinValue(int32_t valueIndex);
    double getMaxValue(int32_t valueIndex);
    double normToDisplay(int32_t valueIndex, double value) const;
    double displayToNorm(int32_t valueIndex, double value) const;
    double getDefaultValue(int32_t element, int32_t valueIndex) const;
    double getDefaultNormValue(int32_t element, int32_t valueIndex) const;
    void getDefaultText(int32_t element, int32_t valueIndex, int32_t textMode, CString& out) const;

    // ---- writing (each flushes a pending begin, then acts only while active) -------------------

    void setNormValue(int32_t element, int32_t group, const CUIParamValue& value);
    void setValue(int32_t element, int32_t group, const CUIParamValue& value);
    void setNormValues(int32_t element, int32_t count, const CUIParamValue* values, bool isReplacing, int32_t group);
    // Text the bound parameter refuses (no parse) is no write: nothing flushed, nothing sent.
    void setValueText(int32_t element, const CString& text, int32_t valueIndex);
    void setRawData(int32_t element, int32_t valueIndex, const CDataBuffer& bytes);

    // ---- gestures, reset, group copy ---------------------------------------------------------

    // groups may be null.
    void beginChange(bool mergeable, int32_t mergeKey, const CArray<int32_t>* groups, bool noUndo);
    void endChange(bool cancel);
    void flushPendingBegin();
    void resetToDefault(int32_t element, bool doCreateUndo, bool useFirstElement, int32_t group, int32_t undoId);
    void copyFromGroup(int32_t source);
    void copyToGroup(int32_t target);

    // ---- shared and simple bindings ----------------------------------------------------------

    [[nodiscard]] CErrorList* setSharedNormValue(double value);
    [[nodiscard]] CErrorList* setSharedValueText(const CString& text);

private:
    // The own group for a negative argument.
    int32_t groupOf(int32_t group) const { return group < 0 ? mGroup : group; }
    // A parameter binding in use (bridge set and active).
    bool usesBridge();
    // The parameter binding holds a group (a single-group parameter always does).
    bool holdsGroup(int32_t group) const;
    // The shared value text as a number, 0 when it is none.
    double sharedNumber() const;
    // In the simple binding, v mapped into 0..1 over the simple range.
    double simpleNorm(double value) const;
    [[nodiscard]] CErrorList* storeNumber(double value);
    void copyGroups(int32_t source, int32_t target, int32_t titleGroup);
    void resetPending();
    [[nodiscard]] CErrorList* reportActivity(bool active);

    CParamBridge* mBridge = nullptr;  // not owned
    int32_t mElementOffset = 0;
    int32_t mGroup = 0;
    CParamGroupSelector* mGroupSelector = nullptr;  // not owned
    bool mActive = false;
    bool mChangeBegun = false;
    bool mSimple = false;
    bool mUpdateOnAnyGroup = false;
    bool mPendingBegin = false;
    bool mPendingMergeable = false;
    bool mPendingNoUndo = false;
    int32_t mPendingMergeKey = -1;
    CArray<int32_t> mPendingGroups;
    CUIParamUpdateHandler* mHandler = nullptr;  // the owner; not owned
    CSharedAttribute* mSharedAttribute = nullptr;  // not owned
    CString mSharedValueText;
    double mSimpleMin = 0.0;
    double mSimpleMax = 1.0;
    uint32_t mGestureDepth = 0;
};

} // namespace zek
