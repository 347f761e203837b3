/*
 * Keeps a set of child controls in step with a title list, a value list and three optional UI
 * parameters, and writes popup choices back. Changes of the count end in setObjectCount; changes
 * of values, of the value list or of the disabled state end in updateObjectValues, which pushes
 * value, title and error state into the controls. A position in the value list and the plain value
 * of a parameter are different numbers: getObjectValue goes from value to position,
 * valueAtPosition from position to value. init must run before initChilds, because creating
 * controls uses the tag and texts it reads.
 */
#include "UI/Parameters/CControlArray.h"

#include "Core/CClassInfo.h"
#include "Core/CErrorList.h"
#include "Core/CStringArray.h"
#include "Core/CVariantMap.h"
#include "Core/Rounding.h"
#include "UI/CValueListItems.h"
#include "UI/Controls/ViewStateEvents.h"
#include "UI/Layout/CValueGraph.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Parameters/CUIParam.h"
#include "UI/Parameters/FramedHandlers.h"
#include "UI/Presets/DynListBinding.h"


namespace zek {

namespace {

constexpr char kControlArraySource[] = "UI/CControlArray";

// Success is a null error and is passed in too, for example by the last line of initChilds, so a
// null has to come back as null.
CErrorList* framedArray(CErrorList* error, CObject* object, int32_t line)
{
    return framedBy<kControlArraySource>(error, object, line);
}

CString controlName(int32_t index)
{
    CString name("object");
    name.append(CString::fromInt(index));
    return name;
}

} // namespace

CControlArray::CControlArray() = default;

CControlArray::~CControlArray()
{
    mObjectTitleList.release();
    mObjectValueList.release();
    mInterfaceClient.release();
}

CObject* CControlArray::create()
{
    return new CControlArray();
}

void CControlArray::registerClass(CClassInfo* info)
{
    CView::registerClass(info);
    using C = CControlArray;
    info->setAttrHandler("element", &framedAttrHandler<C, kControlArraySource, &C::attrElement>);
    info->setAttrHandler("selected-object", &framedAttrHandler<C, kControlArraySource, &C::attrSelectedObject>);
    // The two list events are named again where the lists are attached, in initChilds and
    // bindObjectValueList. A name changed here has to change there as well.
    info->setEventHandler("object-title-list-update",
                          &framedPlainEventHandler<C, kControlArraySource, &C::onObjectTitleListUpdate>);
    info->setEventHandler("object-value-list-update",
                          &framedPlainEventHandler<C, kControlArraySource, &C::onObjectValueListUpdate>);
    info->setEventHandlerWithArgs("set-object-value-by-string",
                                  &framedEventHandler<C, kControlArraySource, &C::onSetObjectValueByString>);
    info->setEventHandlerWithArgs("toggle-default-value",
                                  &framedEventHandler<C, kControlArraySource, &C::onToggleDefaultValue>);
}

CErrorList* CControlArray::init()
{
    if (CErrorList* error = CView::init())
        return framedArray(error, this, __LINE__);
    mInterfaceClient.init(this, CString(), CString(), this, CString("interface-client"));
    // Nothing else in this class begins the group, so a client that does not resolve at this point
    // is not picked up later.
    if (CAudioInterfaceClient* client = mInterfaceClient.resolve())
        mUndoGroup.begin(client);
    // The switches and texts are read once. Changing one of these attributes after init does not
    // reach the members.
    mIsAttrMode = getAttrBool("is-attr-mode");
    mIsCallPopupResult = getAttrBool("is-call-popup-result");
    mIsDisableValuesUpdate = getAttrBool("is-disable-values-update");
    mIsIgnoreInactiveValues = getAttrBool("is-ignore-inactive-values");
    mIsUniqueValuesOnly = getAttrBool("is-unique-values-only");
    mUnknownValueText = getAttrString("unknown-value-char");
    mValueSeparator = getAttrString("value-separator-char");
    mObjectTag = getAttrString("object-tag");
    // The tag is what setObjectCount hands to createChild, so an array without one fails here and
    // not at its first control.
    if (mObjectTag.isEmpty())
        return framedArray(ZEK_ERROR_OBJECT(getFullName(), "@zekstr_CControlArray_init_NoTag Object tag not defined."),
                           this, __LINE__);
    return nullptr;
}

CErrorList* CControlArray::initChilds()
{
    if (CErrorList* error = CView::initChilds())
        return framedArray(error, this, __LINE__);
    mObjectTitleList.init(this, CString(), CString(), this, CString("object-title-list"));
    mObjectTitleList.listen(CString(CValueList::kValuesChanged), CString("object-title-list-update"));
    // The title list wins over the other sources. "object-count" is used only while no count
    // parameter has registered; with one, the count comes through onUIParamUpdate. -1 skips the
    // call, and another negative count such as -5 is turned into 0 by setObjectCount.
    if (CValueList* titles = mObjectTitleList.resolve()) {
        if (CErrorList* error = setObjectCount(titles->values().count()))
            return framedArray(error, this, __LINE__);
    } else if (!mCountParam && getAttrInt("object-count") != -1) {
        if (CErrorList* error = setObjectCount(getAttrInt("object-count")))
            return framedArray(error, this, __LINE__);
    }
    // Runs last, so a listener finds the controls of the title list or of "object-count" already
    // in place.
    return framedArray(runEventBridged(CString(kControlArrayReady), false), this, __LINE__);
}

void CControlArray::uninit()
{
    // The group's entry is open on the audio side from init on; nothing else ends it.
    CAudioInterfaceClient* client = mInterfaceClient.resolve();
    // The id comes from the group, so the entry is removed before the group is released.
    if (client && mUndoGroup.undoId() != -1)
        client->removeUndoData(mUndoGroup.undoId());
    mUndoGroup.release();
    CView::uninit();
}

// ---- lists ----------------------------------------------------------------------------------

CErrorList* CControlArray::bindObjectValueList()
{
    // A list that still resolves is kept, so callers can run this before every use without binding
    // twice.
    if (mObjectValueList.resolve() || mIsBindingValueList)
        return nullptr;
    // The binding runs "object-value-list-update" at once, which refreshes the values and
    // so binds again while the attribute names nothing usable.
    mIsBindingValueList = true;
    CErrorList* error = bindDynamicList(this, mObjectValueList, "object-value-list", "object-value-list-update", false);
    // Cleared before the error is looked at, so a failed binding can be tried again by the next
    // call.
    mIsBindingValueList = false;
    return framedArray(error, this, __LINE__);
}

// Without a list the titles are left as they came in. Callers therefore pass a new, empty array
// and take a count of 0 for "no list". forgetList comes first, so the items are not answered from
// an earlier state of list 0.
void CControlArray::fetchValueTitles(CStringArray& titles)
{
    CDynListObject* list = mObjectValueList.resolve();
    if (!list)
        return;
    list->forgetList(0);
    list->getListItems(0, titles);
}

// An item value of -1 means that the item has no value of its own, and its position is used.
// Example: with item values 0, 4 and -1, position 1 gives 4, position 2 gives 2, and position 5,
// outside the list, gives 5.
int32_t CControlArray::valueAtPosition(int32_t position)
{
    CDynListObject* list = mObjectValueList.resolve();
    if (!list)
        return position;
    CStringArray titles;
    fetchValueTitles(titles);
    if (position < 0 || position >= titles.count())
        return position;
    const int32_t value = list->getItemValue(0, position);
    return value == -1 ? position : value;
}

// ---- controls -------------------------------------------------------------------------------

CViewBaseState* CControlArray::stateViewOf(CView* control)
{
    // An empty path, a path that finds nothing and one that finds an object of another type all
    // fall back to the control itself, so the callers need no null test.
    const CString& path = control->getAttrString("object-state-path");
    if (!path.isEmpty()) {
        if (auto* view = dynamic_cast<CViewBaseState*>(control->findObject(path)))
            return view;
    }
    return control;
}

CErrorList* CControlArray::setObjectCount(int32_t n)
{
    const int32_t count = mControls.count();
    if (n < 0)
        n = 0;
    // An unchanged count also skips the notification at the end. Titles and values of existing
    // controls are not refreshed here; that is left to the callers.
    if (n == count)
        return nullptr;
    if (n < count) {
        // The surplus controls are all hidden before the first is released, and an error while
        // hiding leaves mControls complete. Example: going from 5 to 3 hides 3 and 4, then
        // releases 4 and 3.
        for (int32_t i = n; i < count; ++i) {
            if (CErrorList* error = mControls[i]->setAttrChecked(CString("is-hidden"), int32_t(1), true))
                return framedArray(error, this, __LINE__);
        }
        // Runs from the end, so removeAt does not shift a control that is still to be released.
        for (int32_t i = count - 1; i >= n; --i) {
            mControls[i]->releaseChildBridged();
            mControls.removeAt(i);
        }
    } else {
        CStringArray titles;
        if (CValueList* titleList = mObjectTitleList.resolve())
            titles = titleList->values();
        // Has to come before the list is resolved and its titles fetched, or the first controls
        // would be created without their value titles.
        if (CErrorList* error = bindObjectValueList())
            return framedArray(error, this, __LINE__);
        CDynListObject* valueList = mObjectValueList.resolve();
        CStringArray valueTitles;
        fetchValueTitles(valueTitles);
        const bool disabled = isDisabledInChain();
        for (int32_t i = count; i < n; ++i) {
            CVariantMap attributes;
            attributes.get("object-index")->value.setInt(i);
            attributes.get("object-index-incr")->value.setInt(i + 1);
            attributes.get("object-title")->value.setFromString(i < titles.count() ? titles[i] : mUnknownValueText);
            const int32_t value = getObjectValue(i);
            attributes.get("object-value")->value.setInt(value);
            // Positions count from 0: with three titles, 0 to 2 are known, while -1 and 3 are not.
            // Without a value list there are no titles, so no position is known.
            const bool unknown = disabled || value < 0 || value >= valueTitles.count();
            attributes.get("object-value-title")->value.setFromString(disabled ? CString() : valueTitle(valueTitles, value));
            if (valueList)
                attributes.get("object-value-list")->value.setFromString(valueList->getFullName());
            CView* control = nullptr;
            if (CErrorList* error = createChild(control, mObjectTag, controlName(i), true, nullptr, &attributes))
                return framedArray(error, this, __LINE__);
            // Added at once, so mControls matches the children created even if a later step fails,
            // and the next call goes on from that count.
            mControls.add(control);
            // A new control shows its "error" at once, without the state's transition.
            if (unknown)
                if (CErrorList* error = stateViewOf(control)->setStates(CString("error"), true))
                    return framedArray(error, this, __LINE__);
        }
    }
    // The array hears of the new set of controls even when its own rectangle stays.
    if (CViewArea* own = area()) {
        own->setForceNotify();
        own->graph().queueAreaChanged(own);
    }
    return nullptr;
}

CString CControlArray::valueTitle(const CStringArray& titles, int32_t position) const
{
    if (position < 0 || position >= titles.count())
        return mUnknownValueText;
    CString title = titles[position];
    if (!CValueList::isItemAvailable(title))
        title = title.mid(CValueListItems::unavailablePrefix().length());
    // Only the last separator counts: with "/" as separator, "Osc/Wave/Saw" becomes "Osc/Wave". An
    // empty separator switches the cut off, and a title without the separator is shown whole.
    const int32_t cut = mValueSeparator.isEmpty() ? -1 : title.findReverse(mValueSeparator);
    return cut >= 0 ? title.mid(0, cut) : title;
}

int32_t CControlArray::getObjectValue(int32_t index)
{
    // In attribute mode the attribute is returned as it stands: the index plays no part and the
    // value list is not searched.
    if (mIsAttrMode)
        return getAttrInt("object-value");
    if (!mValuesParam)
        return -1;
    // Both numbers are rounded before the subtraction, so r is a whole offset from the minimum: a
    // value of 5.0 with a minimum of 1.0 gives 4. The minimum of element 0 serves all elements.
    const int32_t r =
        roundToInt32(mValuesParam->getValue(index, -1)[0]) - roundToInt32(mValuesParam->getMinValue(0));
    CDynListObject* list = mObjectValueList.resolve();
    if (!list)
        return r;
    CStringArray titles;
    fetchValueTitles(titles);
    // The first match wins when several items stand for the same value. Example: with item values
    // 0, 4 and 7, an r of 4 gives position 1 and an r of 5 gives -1.
    for (int32_t p = 0; p < titles.count(); ++p) {
        if (list->getItemValue(0, p) == r)
            return p;
    }
    return -1;
}

CErrorList* CControlArray::updateObjectValues()
{
    // Binding the value list can run the update event while the array is still being set up. Such
    // a call is dropped; controls created then get their values from setObjectCount.
    if (initState() < kStateComplete)
        return nullptr;
    if (CErrorList* error = bindObjectValueList())
        return framedArray(error, this, __LINE__);
    // A missing values parameter counts as inactive here, so with this switch the controls keep
    // what they show until one is registered and active.
    if (mIsIgnoreInactiveValues && !(mValuesParam && mValuesParam->updateActivity()))
        return nullptr;
    const bool disabled = isDisabledInChain();
    for (int32_t i = 0; i < mControls.count(); ++i) {
        CView* control = mControls[i];
        const int32_t value = getObjectValue(i);
        if (CErrorList* error = control->setAttrChecked(CString("object-value"), value, true))
            return framedArray(error, this, __LINE__);
        CStringArray titles;
        fetchValueTitles(titles);
        const CString title = valueTitle(titles, value);
        if (!disabled) {
            // The error state follows the text to be shown. valueTitle returns the unknown text
            // for a position outside the titles, which turns the state on; another title turns it
            // off again.
            if (CErrorList* error = switchViewStates(stateViewOf(control), "error", title == mUnknownValueText))
                return framedArray(error, this, __LINE__);
        }
        if (CErrorList* error = control->setAttribute(CString("object-value-title"), disabled ? CString() : title, true))
            return framedArray(error, this, __LINE__);
    }
    return nullptr;
}

// ---- UI parameters and the disabled state -----------------------------------------------------

void CControlArray::onUIParamRegistered(CUIParam* param)
{
    // A pointer stays null until its parameter registers, which is why the users of the three
    // members test them first. Parameters with other names are ignored.
    const CString name = param->getName();
    if (name == "ui-param-count")
        mCountParam = param;
    else if (name == "ui-param-selected-object")
        mSelectedObjectParam = param;
    else if (name == "ui-param-values")
        mValuesParam = param;
}

CErrorList* CControlArray::onUIParamUpdate(CUIParam* param, int32_t, int32_t)
{
    // The extra test of param keeps a null argument from matching a member that is itself still
    // null. The element range is ignored: a change of one value refreshes all controls.
    if (param == mCountParam && param)
        return framedArray(setObjectCount(roundToInt32(param->getValue(0, -1)[0])), this, __LINE__);
    if (param == mSelectedObjectParam && param)
        mSelectedObject = roundToInt32(param->getValue(0, -1)[0]);
    else if (param == mValuesParam && param)
        return framedArray(updateObjectValues(), this, __LINE__);
    return nullptr;
}

// Which parameter changed does not matter. The state is worked out anew from the attribute and the
// registered parameters, because one parameter becoming active must not enable the array while
// another is inactive.
void CControlArray::onUIParamActive(CUIParam*)
{
    CErrorList::printAndRelease(updateDisabledState(getAttrBool("is-disabled")));
}

void CControlArray::onUIParamInactive(CUIParam*)
{
    CErrorList::printAndRelease(updateDisabledState(getAttrBool("is-disabled")));
}

CErrorList* CControlArray::updateDisabledState(bool disabledAttribute)
{
    bool disabled = disabledAttribute;
    // A parameter that has not registered does not disable the array. The loop goes on after an
    // inactive one, so updateActivity runs on each registered parameter.
    for (CUIParam* param : {mCountParam, mSelectedObjectParam, mValuesParam}) {
        if (param && !param->updateActivity())
            disabled = true;
    }
    return framedArray(setDisabled(disabled), this, __LINE__);
}

CErrorList* CControlArray::setDisabled(bool disabled)
{
    // The base takes the new state first, because updateObjectValues asks isDisabledInChain and
    // blanks or restores the value titles by its answer.
    if (CErrorList* error = CView::setDisabled(disabled))
        return framedArray(error, this, __LINE__);
    return updateObjectValues();
}

// Goes through updateDisabledState, so setting the attribute to false does not enable an array
// that has an inactive parameter.
CErrorList* CControlArray::attrIsDisabled(CVariant& value)
{
    bool disabled = false;
    value.readBool(disabled);
    return updateDisabledState(disabled);
}

CErrorList* CControlArray::onDisabledChanged()
{
    if (CErrorList* error = CView::onDisabledChanged())
        return framedArray(error, this, __LINE__);
    return updateObjectValues();
}

// ---- markup handlers ------------------------------------------------------------------------

CErrorList* CControlArray::attrElement(CVariant& value)
{
    int32_t key = 0;
    value.readInt(key);
    // Selects which memory onToggleDefaultValue uses. Values remembered under the former key stay
    // and are found again when the key returns.
    mElementKey = key;
    return nullptr;
}

CErrorList* CControlArray::attrSelectedObject(CVariant& value)
{
    // Once the parameter has registered it alone sets the selection, so the attribute is ignored
    // without an error.
    if (mSelectedObjectParam)
        return nullptr;
    int32_t selected = 0;
    value.readInt(selected);
    mSelectedObject = selected;
    return nullptr;
}

CErrorList* CControlArray::onObjectTitleListUpdate()
{
    CValueList* titleList = mObjectTitleList.resolve();
    if (!titleList)
        return nullptr;
    // The count is settled first, so the loop below meets just the controls that stay. New
    // controls already carry their title, but the older ones may still show that of another
    // object.
    if (CErrorList* error = setObjectCount(titleList->values().count()))
        return framedArray(error, this, __LINE__);
    const CStringArray& titles = titleList->values();
    for (int32_t i = 0; i < mControls.count(); ++i) {
        const CString& title = i < titles.count() ? titles[i] : mUnknownValueText;
        if (CErrorList* error = mControls[i]->setAttribute(CString("object-title"), title, true))
            return framedArray(error, this, __LINE__);
    }
    return nullptr;
}

CErrorList* CControlArray::onObjectValueListUpdate()
{
    if (mIsAttrMode)
        return updateObjectValues();
    // Takes the way of a parameter change, so an override of onUIParamUpdate hears of a new value
    // list too. The two zeros are not used by this class's version.
    if (mValuesParam)
        return onUIParamUpdate(mValuesParam, 0, 0);
    return nullptr;
}

CErrorList* CControlArray::onPopupResult(CVariantMap& arguments)
{
    const bool combine = arguments.getBool("combine-changes");
    // A source that cannot be found leaves k at 0, the first element. A source with a negative
    // "object-index" ends the call without a change.
    int32_t k = 0;
    if (CObject* source = findObject(arguments.getString("source")))
        k = source->getAttrInt("object-index");
    if (k < 0)
        return nullptr;
    const int32_t value = valueAtPosition(arguments.getInt("index", 0));
    if (mIsAttrMode) {
        if (CErrorList* error = setAttrChecked(CString("object-value"), value, true))
            return framedArray(error, this, __LINE__);
        if (CErrorList* error = updateObjectValues())
            return framedArray(error, this, __LINE__);
        // Filled in before the commands run, so they can read the chosen value and its text from
        // the arguments.
        arguments.get("object-value")->value.setInt(value);
        CString valueText;
        if (CDynListObject* list = mObjectValueList.resolve())
            valueText = list->getItemTitle(0, value);
        arguments.get("object-value-string")->value.setFromString(valueText);
        if (CErrorList* error = runCommandList(arguments))
            return framedArray(error, this, __LINE__);
    }
    if (mValuesParam && !mIsDisableValuesUpdate) {
        // Adds back the minimum that getObjectValue takes off. Example: an item value of 4 with a
        // minimum of 1 is written as 5, which reads back as 5 - 1 = 4 and finds the same item.
        const double plain = double(value) + double(roundToInt32(mValuesParam->getMinValue(0)));
        // The change is opened before the first setValue and closed after the last, so the picked
        // element and those cleared below belong to the same change.
        if (combine) {
            mUndoGroup.restartMergeable();
            mUndoGroup.addParam(mValuesParam);
        } else {
            mValuesParam->beginChange(false, -1, nullptr, false);
        }
        CUIParamValue written;
        written[0] = plain;
        mValuesParam->setValue(k, -1, written);
        // Example: with elements 5, 3, 0, picking 5 for element 1 leaves 0, 5, 0. Only as many
        // elements are looked at as there are controls.
        if (mIsUniqueValuesOnly) {
            for (int32_t j = 0; j < mControls.count(); ++j) {
                if (j != k && !CValueGraph::differ(mValuesParam->getValue(j, -1)[0], plain))
                    mValuesParam->setValue(j, -1, CUIParamValue{});
            }
        }
        if (combine)
            mUndoGroup.commit(CString());
        else
            mValuesParam->endChange(false);
    }
    if (mIsCallPopupResult)
        return framedArray(runCommandList(arguments), this, __LINE__);
    return nullptr;
}

CErrorList* CControlArray::runCommandList(CVariantMap& arguments)
{
    return runCommand(CString("popup-result"), &arguments);
}

CErrorList* CControlArray::onSetObjectValueByString(CVariantMap& arguments)
{
    if (!mObjectValueList.resolve()) {
        if (CErrorList* error = bindObjectValueList())
            return framedArray(error, this, __LINE__);
        // Still no list after binding is not an error; the event then does nothing.
        if (!mObjectValueList.resolve())
            return nullptr;
    }
    CStringArray titles;
    fetchValueTitles(titles);
    const CString& wanted = arguments.getString("string");
    for (int32_t p = 0; p < titles.count(); ++p) {
        // The list's full text is compared, with its "[N/A]" mark and separators, so a shortened
        // title as shown on a control may not match. The first match wins; without one the
        // attribute keeps its value.
        if (titles[p] == wanted) {
            if (CErrorList* error = setAttrChecked(CString("object-value"), p, true))
                return framedArray(error, this, __LINE__);
            break;
        }
    }
    return updateObjectValues();
}

CErrorList* CControlArray::onToggleDefaultValue(CVariantMap& arguments)
{
    const int32_t k = arguments.getInt("object-index", 0);
    if (!mValuesParam || k < 0)
        return nullptr;
    const double current = mValuesParam->getValue(k, -1)[0];
    CMap<int32_t, double>& memory = mRememberedValues.findOrInsert(mElementKey)->value;
    // Fills the memory up to k with defaults, so an element that was never toggled has an entry to
    // return to. Example: k = 2 with an empty memory stores the defaults of 0, 1 and 2.
    for (int32_t j = memory.count(); j <= k; ++j)
        memory.findOrInsert(j)->value = mValuesParam->getDefaultValue(j, 0);
    const double def = mValuesParam->getDefaultValue(k, 0);
    CUIParamValue written;
    // Example: with a default of 3 and a current value of 7, the first toggle remembers 7 and
    // writes 3. The next one finds the default and writes 7 again.
    if (CValueGraph::differ(current, def)) {
        memory.findOrInsert(k)->value = current;
        written[0] = def;
    } else {
        written[0] = memory.findOrInsert(k)->value;
    }
    mValuesParam->setValue(k, -1, written);
    return nullptr;
}

} // namespace zek
