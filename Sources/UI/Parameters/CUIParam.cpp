/*
 * Lets one control value be read and written through either an audio parameter bridge or a piece
 * of attribute text. init picks the source and registers with the owner, which must happen before
 * anything is reported to it; initChilds then starts the flow of updates. Reads and writes first
 * refresh the activity flag, then branch on usesBridge: the bridge path adds the element offset
 * and resolves the group, the other path works on the shared text. Incoming group, parameter and
 * attribute changes update the same state and end in the owner's handleUIParam. Writes open the
 * undo entry that beginChange only noted down, and endChange submits it.
 */
#include "UI/Parameters/CUIParam.h"

#include "Audio/CAudioParamInfo.h"
#include "Core/CClassInfo.h"
#include "Core/CDataBuffer.h"
#include "Core/CErrorList.h"
#include "Core/CSharedAttribute.h"
#include "Core/CVariantMap.h"
#include "Core/Rounding.h"
#include "UI/Parameters/CParamBridge.h"
#include "UI/Parameters/CParamGroupSelector.h"
#include "UI/Parameters/CUIParamUpdateHandler.h"
#include "UI/Parameters/FramedHandlers.h"

#include <algorithm>
#include <cmath>

namespace zek {

namespace {

// Template argument of the framing helpers, so it needs to be a named array rather than a string
// literal.
constexpr char kSource[] = "UI/CUIParam";
// The near-zero test of a range: |r| * eps >= |r|.
constexpr double kRangeEpsilon = 2.2204461e-16;

CErrorList* framed(CErrorList* error, CObject* object, int32_t line)
{
    return framedBy<kSource>(error, object, line);
}

// The string read is borrowed from the variant, so a copy is returned; a variant that yields no
// string gives empty text.
CString variantText(CVariant& value)
{
    const CString* text = nullptr;
    return value.readString(text) ? *text : CString();
}

// An integer argument, fallback when missing or not an integer.
int32_t intArgument(CVariantMap& arguments, const char* name, int32_t fallback)
{
    CVariantMap::Node* node = arguments.find(name);
    int32_t value = fallback;
    // The fallback is returned explicitly, so the result does not depend on what a failed readInt
    // leaves in value.
    if (!node || !node->value.readInt(value))
        return fallback;
    return value;
}

} // namespace

CUIParam::CUIParam() noexcept = default;

CUIParam::~CUIParam() = default;

CObject* CUIParam::create()
{
    return new CUIParam();
}

void CUIParam::registerClass(CClassInfo* classInfo)
{
    // The handlers below are wrapped in framing adapters, which is why attrBridge and the others
    // return their errors raw while init and initChilds frame their own.
    CObject::registerClass(classInfo);
    classInfo->setAttrHandler("bridge", &framedAttrHandler<CUIParam, kSource, &CUIParam::attrBridge>);
    classInfo->setAttrHandler("element", &framedAttrHandler<CUIParam, kSource, &CUIParam::attrElement>);
    classInfo->setAttrHandler("shared-attribute-value",
                              &framedAttrHandler<CUIParam, kSource, &CUIParam::attrSharedAttributeValue>);
    classInfo->setEventHandlerWithArgs(CParamGroupSelector::kGroupChange, &framedEventHandler<CUIParam, kSource, &CUIParam::onGroupChange>);
    classInfo->setEventHandlerWithArgs(CParamBridge::kParamChange, &framedEventHandler<CUIParam, kSource, &CUIParam::onParamChange>);
}

// ---- passes -----------------------------------------------------------------------------------

CErrorList* CUIParam::init()
{
    if (CErrorList* error = CObject::init())
        return framed(error, this, __LINE__);
    mUpdateOnAnyGroup = getAttrBool("is-update-on-any-group");
    mSimple = getAttrBool("is-simple-attr");
    mSimpleMin = mSimple ? getAttrDouble("simple-min-value") : 0.0;
    mSimpleMax = mSimple ? getAttrDouble("simple-max-value") : 1.0;
    mHandler = dynamic_cast<CUIParamUpdateHandler*>(owner());
    if (!mHandler)
        return framed(ZEK_ERROR("@zekstr_CUIParam_init_InvalidParent Parent object does not support ui-param."), this,
                      __LINE__);
    // A shared attribute takes precedence: with it, init looks up neither bridge nor group
    // selector, and element offset and group keep their defaults of 0.
    const CString sharedPath = getAttrString("shared-attribute");
    if (!sharedPath.isEmpty()) {
        mSharedAttribute = dynamic_cast<CSharedAttribute*>(findObject(sharedPath));
        if (!mSharedAttribute)
            return framed(ZEK_ERROR("@zekstr_CUIParam_init_NoSharedAttribute Invalid parameter shared attribute '%1'.",
                                    sharedPath),
                          this, __LINE__);
        mActive = true;
    } else {
        if (CErrorList* error = findObjectByAttr(mBridge, "bridge", false))
            return framed(error, this, __LINE__);
        mElementOffset = getAttrInt("element");
        mActive = mBridge != nullptr;
        // Text that parses as an integer is a fixed group, so "2" binds group 2 and no event is
        // followed. Other text is taken as the path of a selector.
        bool isNumber = false;
        const int32_t fixedGroup = getAttrString("group-selector").toInt(0, &isNumber);
        if (isNumber) {
            mGroup = fixedGroup;
        } else {
            if (CErrorList* error = findObjectByAttr(mGroupSelector, "group-selector", false))
                return framed(error, this, __LINE__);
            // The group is read once here because "group-change" reports only later changes;
            // without this read the UI parameter would stay on group 0 until the next one.
            mGroup = mGroupSelector ? mGroupSelector->getActiveGroup() : 0;
            if (mGroupSelector)
                listenObject(mGroupSelector->getFullName(), CParamGroupSelector::kGroupChange,
                             CParamGroupSelector::kGroupChange);
        }
    }
    // The owner has to know this object before it receives the activity notice below or the first
    // update from initChilds.
    if (CErrorList* error = mHandler->performRegisterUIParam(this))
        return framed(error, this, __LINE__);
    if (mBridge) {
        // Replaces the provisional flag set above: a bridge that is bound but has no parameter
        // info yet counts as inactive.
        mActive = mBridge->hasInfo();
        return framed(reportActivity(mActive), this, __LINE__);
    }
    if (mSharedAttribute)
        return framed(reportActivity(true), this, __LINE__);
    // A simple binding without a bridge gets here with mActive still false; the first
    // updateActivity call finds it active and notifies the owner then.
    return nullptr;
}

CErrorList* CUIParam::initChilds()
{
    if (CErrorList* error = CObject::initChilds())
        return framed(error, this, __LINE__);
    if (mBridge)
        listenObject(mBridge->getFullName(), CParamBridge::kParamChange, CParamBridge::kParamChange);
    if (CErrorList* error = mHandler->handleUIParam(this, 0, 0))
        return framed(error, this, __LINE__);
    return framed(runEventBridged(kUIParamReady, false), this, __LINE__);
}

CErrorList* CUIParam::reportActivity(bool active)
{
    return active ? mHandler->notifyUIParamActive(this) : mHandler->notifyUIParamInactive(this);
}

bool CUIParam::updateActivity()
{
    // Shared and simple bindings are active whatever the bridge's state. A bridge needs both its
    // info and an element offset of at least 0, so "element" set to -1 switches the binding off.
    const bool active =
        mSharedAttribute || mSimple || (mBridge && mElementOffset >= 0 && mBridge->hasInfo());
    if (active != mActive) {
        // Stored before the owner is told, so an owner that reads a value from inside the notice
        // finds the flag unchanged and does not trigger a second notice.
        mActive = active;
        if (mHandler)
            CErrorList::printAndRelease(reportActivity(active));
    }
    return mActive;
}

bool CUIParam::usesBridge()
{
    // A simple binding wins over a bridge. The check refreshes the activity, so even a read such
    // as getElementCount can notify the owner.
    return mBridge && !mSimple && updateActivity();
}

bool CUIParam::holdsGroup(int32_t group) const
{
    // Group -1 passes only for a single-group parameter, which has no need of a selected group.
    return group >= 0 || (mBridge && mBridge->isSingleGroup());
}

// ---- markup handlers --------------------------------------------------------------------------

CErrorList* CUIParam::attrBridge(CVariant&)
{
    // Until initialization is complete init itself resolves "bridge", so an earlier attribute
    // change has nothing to rebind.
    if (initState() != kStateComplete)
        return nullptr;
    // Done while mBridge still points to the old bridge, whose full name is needed to drop the
    // subscription.
    if (mBridge)
        unlistenObject(mBridge->getFullName(), CParamBridge::kParamChange);
    CParamBridge* found = nullptr;
    CErrorList* error = findObjectByAttr(found, "bridge", false);
    // Assigned before the error is examined, so a failed lookup does not leave the old bridge in
    // use after its subscription is gone.
    mBridge = found;
    if (error)
        return error;
    mActive = mBridge && mBridge->hasInfo();
    // Sent even if the flag is the same as before, because the owner now faces a different bridge.
    if (CErrorList* reported = reportActivity(mActive))
        return reported;
    if (CErrorList* handled = mHandler->handleUIParam(this, 0, 0))
        return handled;
    if (mBridge)
        listenObject(mBridge->getFullName(), CParamBridge::kParamChange, CParamBridge::kParamChange);
    return nullptr;
}

CErrorList* CUIParam::attrElement(CVariant& value)
{
    int32_t element = 0;
    if (!value.readInt(element))
        element = 0;
    if (element == mElementOffset)
        return nullptr;
    mElementOffset = element;
    // The handler is null until init has found the owner; an offset set before that is kept
    // without an update.
    return mHandler ? mHandler->handleUIParam(this, 0, 0) : nullptr;
}

CErrorList* CUIParam::attrSharedAttributeValue(CVariant& value)
{
    // Boolean words become digits so that sharedNumber can parse them: "true" is kept as "1" and
    // reads as 1.0.
    CString text = variantText(value);
    if (CString::compare(text, CString("false")) == 0)
        text = CString("0");
    else if (CString::compare(text, CString("true")) == 0)
        text = CString("1");
    mSharedValueText = text;
    return mHandler ? mHandler->handleUIParam(this, 0, 0) : nullptr;
}

CErrorList* CUIParam::onGroupChange(CVariantMap& arguments)
{
    // A missing or non-integer index counts as -1, the state without a group.
    const int32_t index = intArgument(arguments, "index", -1);
    if (index == mGroup)
        return nullptr;
    mGroup = index;
    updateActivity();
    return mHandler->handleUIParam(this, 0, 0);
}

CErrorList* CUIParam::onParamChange(CVariantMap& arguments)
{
    const int32_t group = intArgument(arguments, "group", 0);
    // With own group 1, a change in group 0 is ignored unless the parameter is single-group or
    // "is-update-on-any-group" is set; a change marked kAllGroups gets through in either case.
    const bool concerned = group == CParamBridge::kAllGroups || group == mGroup || mUpdateOnAnyGroup ||
                           (mBridge && mBridge->isSingleGroup());
    if (!concerned)
        return nullptr;
    updateActivity();
    const int32_t first = intArgument(arguments, "element-offset", 0);
    // A replacing change may alter the number of elements, so it is passed on with count 0, as in
    // the full refreshes (0, 0), instead of its own count.
    const int32_t count = arguments.getBool("is-replacing") ? 0 : intArgument(arguments, "element-count", 0);
    return mHandler->handleUIParam(this, first, count);
}

// ---- reading ----------------------------------------------------------------------------------

double CUIParam::sharedNumber() const
{
    bool ok = false;
    const double value = mSharedValueText.toDouble(&ok);
    return ok ? value : 0.0;
}

double CUIParam::simpleNorm(double value) const
{
    const double range = mSimpleMax - mSimpleMin;
    // True for a range of exactly 0, where the division below would fail; equal limits therefore
    // give 0. A reversed range still works: limits 10 and 0 with value 2.5 give -7.5 / -10 = 0.75.
    if (std::fabs(range) * kRangeEpsilon >= std::fabs(range))
        return 0.0;
    return std::clamp((value - mSimpleMin) / range, 0.0, 1.0);
}

CUIParamValue CUIParam::getNormValue(int32_t element, int32_t group)
{
    CUIParamValue out;
    if (!updateActivity())
        return out;
    if (usesBridge()) {
        mBridge->getElementNormValues(groupOf(group), mElementOffset + element, out.values);
        return out;
    }
    // Only the simple binding is scaled: with limits 0 and 10, the text "2.5000" gives 0.25. The
    // number of a shared attribute is returned as it is, without clamping.
    out[0] = mSimple ? simpleNorm(sharedNumber()) : sharedNumber();
    return out;
}

CUIParamValue CUIParam::getValue(int32_t element, int32_t group)
{
    CUIParamValue out;
    if (!updateActivity())
        return out;
    if (usesBridge())
        mBridge->getElementValues(groupOf(group), mElementOffset + element, out.values);
    else
        out[0] = sharedNumber();
    return out;
}

void CUIParam::getValueText(int32_t element, CString& out, int32_t textMode, int32_t group, int32_t valueIndex)
{
    out = CString();
    if (!updateActivity())
        return;
    // A negative text mode is raised to 0 before it reaches the bridge.
    if (usesBridge())
        mBridge->getValueText(groupOf(group), mElementOffset + element, valueIndex, out, std::max(textMode, 0));
    else
        out = mSharedValueText;
}

const CDataBuffer* CUIParam::getElementData(int32_t element, int32_t valueIndex)
{
    // The offset counts toward the limit: offset 2 and element 1 address item 3, which needs at
    // least 4 elements in the own group.
    if (!usesBridge() || mElementOffset + element >= mBridge->getElementCount(mGroup))
        return nullptr;
    return &mBridge->getElementData(mGroup, mElementOffset + element, valueIndex);
}

int32_t CUIParam::getElementCount(int32_t group)
{
    if (mSharedAttribute || mSimple)
        return 1;
    // This is the count of the whole parameter in that group; mElementOffset is not subtracted.
    return usesBridge() ? mBridge->getElementCount(groupOf(group)) : 0;
}

int32_t CUIParam::getElementSize()
{
    if (mSharedAttribute || mSimple)
        return 1;
    return usesBridge() ? mBridge->elementSize() : 0;
}

double CUIParam::getMinValue(int32_t valueIndex)
{
    if (mSimple || !usesBridge())
        return 0.0;
    // usesBridge includes the hasInfo check, so info() is dereferenced only after it has passed.
    return mBridge->info()->minValue(valueIndex);
}

double CUIParam::getMaxValue(int32_t valueIndex)
{
    if (mSimple)
        return 1.0;
    return usesBridge() ? mBridge->info()->maxValue(valueIndex) : 0.0;
}

double CUIParam::normToDisplay(int32_t valueIndex, double value) const
{
    return mBridge ? mBridge->normToDisplay(valueIndex, value) : 0.0;
}

double CUIParam::displayToNorm(int32_t valueIndex, double value) const
{
    return mBridge ? mBridge->displayToNorm(valueIndex, value) : 0.0;
}

double CUIParam::getDefaultValue(int32_t element, int32_t valueIndex) const
{
    return mBridge ? mBridge->getDefaultValue(mElementOffset + element, valueIndex) : 0.0;
}

double CUIParam::getDefaultNormValue(int32_t element, int32_t valueIndex) const
{
    return mBridge ? mBridge->getDefaultNormValue(mElementOffset + element, valueIndex) : 0.0;
}

void CUIParam::getDefaultText(int32_t element, int32_t valueIndex, int32_t textMode, CString& out) const
{
    out = CString();
    // The text is built from the normalized default, and getDefaultNormValue adds the element
    // offset, so it must not be added here again.
    if (mBridge)
        mBridge->normToText(out, valueIndex, textMode, getDefaultNormValue(element, valueIndex));
}

// ---- writing ----------------------------------------------------------------------------------

void CUIParam::setNormValue(int32_t element, int32_t group, const CUIParamValue& value)
{
    // The undo entry has to be opened before the value changes, so the flush comes first here and
    // in the other writers.
    flushPendingBegin();
    if (!updateActivity())
        return;
    if (usesBridge())
        mBridge->setElementNormValues(groupOf(group), mElementOffset + element, value.values);
    else
        CErrorList::printAndRelease(setSharedNormValue(value[0]));
}

void CUIParam::setValue(int32_t element, int32_t group, const CUIParamValue& value)
{
    flushPendingBegin();
    if (!updateActivity())
        return;
    if (usesBridge())
        mBridge->setElementValues(groupOf(group), mElementOffset + element, value.values);
    else if (mSimple)
        CErrorList::printAndRelease(storeNumber(value[0]));
    else
        CErrorList::printAndRelease(setSharedNormValue(value[0]));
}

void CUIParam::setNormValues(int32_t element, int32_t count, const CUIParamValue* values, bool isReplacing,
                             int32_t group)
{
    flushPendingBegin();
    if (!updateActivity())
        return;
    // Off the bridge there is a single value, so only the first component of the first entry is
    // used, and a count of 0 stores nothing.
    if (usesBridge())
        mBridge->setNormValues(groupOf(group), mElementOffset + element, count, values, isReplacing);
    else if (count >= 1)
        CErrorList::printAndRelease(setSharedNormValue(values[0][0]));
}

void CUIParam::setValueText(int32_t element, const CString& text, int32_t valueIndex)
{
    // Text the parameter refuses changes nothing: the gesture's undo entry stays unopened.
    if (usesBridge() && !mBridge->acceptsValueText(mGroup, mElementOffset + element, valueIndex, text))
        return;
    flushPendingBegin();
    if (!updateActivity())
        return;
    if (usesBridge())
        mBridge->setValueText(mGroup, mElementOffset + element, valueIndex, text);
    else
        CErrorList::printAndRelease(setSharedValueText(text));
}

void CUIParam::setRawData(int32_t element, int32_t valueIndex, const CDataBuffer& bytes)
{
    flushPendingBegin();
    if (usesBridge())
        mBridge->setRawData(mGroup, mElementOffset + element, valueIndex, bytes);
}

// ---- gestures ---------------------------------------------------------------------------------

void CUIParam::beginChange(bool mergeable, int32_t mergeKey, const CArray<int32_t>* groups, bool noUndo)
{
    // Only the outermost begin records its arguments; nested ones just raise the depth. The group
    // list is copied because the flush happens later, when the caller's array may no longer exist.
    if (mGestureDepth == 0) {
        mPendingBegin = true;
        mPendingMergeable = mergeable;
        mPendingMergeKey = mergeKey;
        mPendingNoUndo = noUndo;
        mPendingGroups.clear();
        if (groups)
            mPendingGroups = *groups;
    }
    ++mGestureDepth;
}

void CUIParam::resetPending()
{
    mPendingBegin = false;
    mPendingMergeable = false;
    mPendingMergeKey = -1;
    mPendingNoUndo = false;
    mPendingGroups.clear();
}

void CUIParam::flushPendingBegin()
{
    if (!mPendingBegin)
        return;
    // Without a group of its own the gesture changes nothing, so it opens no entry.
    if (mBridge && updateActivity() && holdsGroup(mGroup)) {
        // Setting mChangeBegun is what allows endChange to submit, so an entry is submitted only
        // if one was created.
        mBridge->createUndo(mGroup, mPendingMergeable, mPendingMergeKey, &mPendingGroups, mPendingNoUndo);
        mChangeBegun = true;
    }
    // Cleared even when no entry was opened, so a gesture on shared text or without a group uses
    // up its begin at the first write.
    resetPending();
}

void CUIParam::endChange(bool cancel)
{
    // An end without a begin is ignored; the depth is unsigned and would wrap around if
    // decremented from 0.
    if (mGestureDepth == 0)
        return;
    // For begin, begin, write, end, end the depth goes 2, 1, 0: the first end returns here and the
    // second submits.
    if (--mGestureDepth > 0 || !mChangeBegun)
        return;
    if (!cancel && mBridge && updateActivity())
        mBridge->submitUndo();
    mChangeBegun = false;
    resetPending();
}

// ---- reset and group copy ---------------------------------------------------------------------

void CUIParam::resetToDefault(int32_t element, bool doCreateUndo, bool useFirstElement, int32_t group,
                              int32_t undoId)
{
    if (usesBridge()) {
        const int32_t target = groupOf(group);
        // Group -1 would reset every group: a UI parameter without a group resets none.
        if (holdsGroup(target))
            mBridge->resetWithUndo(target, mElementOffset + element, undoId, doCreateUndo, useFirstElement);
        return;
    }
    // The default comes from the shared attribute if there is one, else from this object's own
    // attribute.
    double value =
        mSharedAttribute ? mSharedAttribute->getAttrDouble("def-value") : getAttrDouble("simple-def-value");
    // setSharedNormValue expects 0..1 and scales back, so the round trip also clamps: with limits
    // 0 and 10, a default of 12 is stored as "10.0000".
    if (mSimple)
        value = simpleNorm(value);
    CErrorList::printAndRelease(setSharedNormValue(value));
}

void CUIParam::copyGroups(int32_t source, int32_t target, int32_t titleGroup)
{
    // Checked before createUndo, so a copy onto the same group or with a missing group leaves no
    // empty undo entry.
    if (source == target || !usesBridge() || !holdsGroup(source) || !holdsGroup(target))
        return;
    mBridge->createUndo(titleGroup, false, -1, nullptr, false);
    // The copy covers the whole parameter from element 0, not just the part at mElementOffset.
    // Values are collected first and written in one replacing call, so the target takes over the
    // source's element count.
    const int32_t count = mBridge->getElementCount(source);
    CArray<CUIParamValue> values;
    values.setCount(count);
    for (int32_t e = 0; e < count; ++e) {
        values[e] = CUIParamValue();
        mBridge->getElementNormValues(source, e, values[e].values);
    }
    mBridge->setNormValues(target, 0, count, values.data(), true);
    mBridge->submitUndo();
}

void CUIParam::copyFromGroup(int32_t source)
{
    // In both directions the group being written is also the one handed to createUndo as its
    // group.
    copyGroups(source, mGroup, mGroup);
}

void CUIParam::copyToGroup(int32_t target)
{
    copyGroups(mGroup, target, target);
}

// ---- shared and simple bindings ---------------------------------------------------------------

CErrorList* CUIParam::setSharedNormValue(double value)
{
    // Inverse of simpleNorm: with limits 0 and 10, 0.25 becomes 2.5. Without the simple binding
    // the value is stored unscaled.
    if (mSimple)
        value = mSimpleMin + (mSimpleMax - mSimpleMin) * std::clamp(value, 0.0, 1.0);
    return storeNumber(value);
}

CErrorList* CUIParam::storeNumber(double value)
{
    // Scaling by 10000 and rounding to an integer fixes the four decimals: 0.33333 becomes 3333
    // and then "0.3333".
    const CString text = CString::fromFixedPoint(roundToInt64(value * 10000.0), 4);
    return framed(setSharedValueText(text), this, __LINE__);
}

CErrorList* CUIParam::setSharedValueText(const CString& text)
{
    if (mSharedAttribute)
        return mSharedAttribute->storeValue(text);
    // A parameter binding without info ends up here from resetToDefault and stores nothing.
    if (!mSimple)
        return nullptr;
    if (CErrorList* error = setAttribute(CString("shared-attribute-value"), text, false))
        return error;
    // Set before the event is raised, so a listener that reads the value sees the new text.
    mSharedValueText = text;
    return runEventBridged(kValueChanged, false);
}

} // namespace zek
