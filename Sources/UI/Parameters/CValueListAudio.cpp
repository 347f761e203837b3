/*
 * Fills a value list from the audio side: the mode read by init decides whether the items are
 * channel or group names, routing labels or values of a parameter. init also creates child UI
 * parameters, each named after a role. The hooks onUIParamRegistered, onUIParamActive and
 * onUIParamInactive keep them in mRoles, and the list is rebuilt when the set as a whole becomes
 * ready or stops being so. addValues then reads the items through these records and the interface
 * client. The mode and the required roles must be settled before the children are created, because
 * their reports are judged against them.
 */
#include "UI/Parameters/CValueListAudio.h"

#include "Audio/CAudioInterfaceClient.h"
#include "Core/CClassInfo.h"
#include "Core/CErrorList.h"
#include "Core/CStringUTF8Buffer.h"
#include "Core/CVariantMap.h"
#include "Core/Rounding.h"
#include "UI/Parameters/CParamBridge.h"
#include "UI/Parameters/CParamGroupSelector.h"
#include "UI/Parameters/CUIParam.h"
#include "UI/Parameters/FramedHandlers.h"
#include "UI/Parameters/ValueListText.h"

#include <cstdio>

namespace zek {

namespace {

constexpr char kValueListAudioSource[] = "UI/CValueListAudio";

CErrorList* framedAudioList(CErrorList* error, CObject* object, int32_t line)
{
    return framedBy<kValueListAudioSource>(error, object, line);
}

// "mode" keywords, in the order of CValueListAudio::Mode.
constexpr const char* kModeNames[] = {
    "manual",    "audio-groups", "audio-curgroup",       "audio-channels",   "audio-ins",
    "audio-min-max", "audio-outs", "audio-routing-labels", "audio-enum-value", "audio-param-values",
};
// "routing-label-mode" keywords, in the order of CValueListAudio::RoutingLabelMode.
constexpr const char* kLabelModeNames[] = {
    "full",          "active-channels",             "active-channel-names",     "active-in-channel-labels",
    "active-groups", "active-groups-with-channels", "active-group-per-channel",
};
// Role names (UI parameters' local names), in the order of CValueListAudio::Role.
constexpr const char* kRoleNames[] = {
    "ui-param-group-names", "ui-param-in-channel-names", "ui-param-grouping",
    "ui-param-in-routing",  "ui-param-ms-pairs",         "ui-param-sidechain",
    "ui-param-channel-mute", "ui-param-value",           "ui-param-group-color",
};
// A role added without its name fails to compile here, instead of letting roleOfName miss it.
static_assert(sizeof kRoleNames / sizeof kRoleNames[0] == CValueListAudio::kRoleCount);

// The index of text among names, or -1.
template <size_t N>
int32_t keywordIndex(const CString& text, const char* const (&names)[N])
{
    // The index found is used directly as the enum value, so reordering a table changes what a
    // keyword means.
    for (size_t i = 0; i < N; ++i) {
        if (text == names[i])
            return int32_t(i);
    }
    return -1;
}

// Text modes of "format-id".
int32_t formatModeOf(const CString& formatId)
{
    if (formatId == "knob-circle")
        return 1;
    if (formatId == "automation-string" || formatId == "normal")
        return 2;
    // The default "none" ends here too; addMinMaxValues then asks the parameter for its own text.
    return -1;
}

} // namespace

CValueListAudio::CValueListAudio() noexcept = default;

CValueListAudio::~CValueListAudio()
{
    mGroupSelector.release();
    mInterfaceClient.release();
}

CObject* CValueListAudio::create()
{
    return new CValueListAudio();
}

void CValueListAudio::registerClass(CClassInfo* classInfo)
{
    // The base's "update-values" handler is needed here as well: init listens to the client's
    // count events under that name.
    CValueList::registerClass(classInfo);
    classInfo->setAttrHandler(
        "routing-label-show-all-groups",
        &framedAttrHandler<CValueListAudio, kValueListAudioSource, &CValueListAudio::attrRoutingLabelShowAllGroups>);
    classInfo->setAttrHandler(
        "value-count", &framedAttrHandler<CValueListAudio, kValueListAudioSource, &CValueListAudio::attrValueCount>);
    classInfo->setEventHandlerWithArgs(
        CParamGroupSelector::kGroupChange,
        &framedEventHandler<CValueListAudio, kValueListAudioSource, &CValueListAudio::onGroupChange>);
}

int32_t CValueListAudio::roleOfName(const CString& name)
{
    return keywordIndex(name, kRoleNames);
}

// ---- init ------------------------------------------------------------------------------------

CErrorList* CValueListAudio::init()
{
    if (CErrorList* error = CValueList::init())
        return framedAudioList(error, this, __LINE__);
    const CString modeText = getAttrString("mode", CString("manual"));
    mMode = keywordIndex(modeText, kModeNames);
    if (mMode < 0) {
        // Reset before the error is returned, so that the switches on mMode never meet -1.
        mMode = kModeManual;
        return framedAudioList(
            ZEK_ERROR("@zekstr_CValueListAudio_init_InvalidMode Invalid value list mode specified: %1", modeText), this,
            __LINE__);
    }
    mHideReserve = getAttrBool("is-hide-reserve", true);

    // Does double duty: it names the event to listen to, and a null marks a mode that needs no
    // interface client.
    const char* countEvent = nullptr;
    switch (mMode) {
    case kModeGroups:
        countEvent = "update-group-count";
        break;
    case kModeChannels:
        countEvent = "update-internal-channel-count";
        break;
    case kModeIns:
    case kModeOuts:
    case kModeRoutingLabels:
        countEvent = "update-io-channel-counts";
        break;
    default:
        break;
    }
    if (countEvent) {
        mInterfaceClient.init(this, CString("ui.interface-client"), CString(), this, CString());
        mInterfaceClient.setRequired(true);
        // Resolved here already, so that a missing client fails init and not just a later build.
        if (!mInterfaceClient.resolve())
            return framedAudioList(
                ZEK_ERROR("@zekstr_CValueListAudio_updateValues_NoInterfaceClient Unable to locate interface client."),
                this, __LINE__);
    }
    switch (mMode) {
    case kModeGroups:
        mRequiredRoles.add(kRoleGroupNames);
        break;
    case kModeRoutingLabels: {
        // These are the four roles created below without the optional mark. Until each of them has
        // a record, updateParamActivity keeps the list not ready.
        for (int32_t role : {kRoleInRouting, kRoleGroupNames, kRoleInChannelNames, kRoleGrouping})
            mRequiredRoles.add(role);
        const CString labelMode = getAttrString("routing-label-mode");
        mRoutingLabelMode = keywordIndex(labelMode, kLabelModeNames);
        if (mRoutingLabelMode < 0) {
            mRoutingLabelMode = kLabelsFull;
            return framedAudioList(ZEK_ERROR("@zekstr_CValueListAudio_init_InvalidRoutingLabelMode Invalid routing "
                                             "label mode specified: %1",
                                             labelMode),
                                   this, __LINE__);
        }
        // The two modes excepted here run without a bound selector, so they do not ask for a
        // "group-selector".
        if (mRoutingLabelMode != kLabelsActiveGroups && mRoutingLabelMode != kLabelsActiveGroupsWithChannels)
            bindGroupSelector();
        break;
    }
    case kModeCurrentGroup:
        mRequiredRoles.add(kRoleGroupNames);
        bindGroupSelector();
        break;
    case kModeMinMax:
        // No role is required in this mode: without a "bridge" the items are computed from the two
        // limits and the format alone.
        mFormat = getAttrString("format");
        mMaxValue = getAttrDouble("max-value");
        mMinValue = getAttrDouble("min-value");
        mFormatMode = formatModeOf(getAttrString("format-id", CString("none")));
        break;
    case kModeEnumValue:
    case kModeParamValues:
        mRequiredRoles.add(kRoleValue);
        break;
    default:
        break;
    }
    // Placed after the switch, so that a count event which rebuilds the list finds the mode's
    // settings read.
    if (countEvent)
        mInterfaceClient.listen(CString(countEvent), CString(kUpdateValues));

    // The UI parameters the mode reads.
    const CString noSelector;
    // A second switch, because creating a child makes it report to this object, and the required
    // roles from the first switch must be known by then.
    switch (mMode) {
    case kModeGroups:
    case kModeCurrentGroup:
        return framedAudioList(createRoleParam(kRoleGroupNames, CString("ui.group-names-bridge"), noSelector), this,
                               __LINE__);
    case kModeIns:
        return framedAudioList(
            createRoleParam(kRoleInChannelNames, CString("ui.in-channel-names-bridge"), noSelector), this, __LINE__);
    case kModeMinMax:
    case kModeEnumValue:
    case kModeParamValues: {
        const CString bridge = getAttrString("bridge");
        if (bridge.isEmpty())
            return nullptr;
        return framedAudioList(createRoleParam(kRoleValue, bridge, getAttrString("group-selector")), this, __LINE__);
    }
    case kModeRoutingLabels: {
        struct Made
        {
            int32_t role;
            const char* bridge;
            bool optional;
        };
        const Made made[] = {
            {kRoleInChannelNames, "ui.in-channel-names-bridge", false},
            {kRoleGroupNames, "ui.group-names-bridge", false},
            {kRoleGrouping, "ui.grouping-bridge", false},
            {kRoleInRouting, "ui.in-routing-bridge", false},
            {kRoleMsPairs, "ui.ms-pairs-bridge", true},
            {kRoleSidechain, "ui.sidechain-bridge", true},
            {kRoleChannelMute, "ui.sidechain-mute-bridge", true},
        };
        for (const Made& m : made) {
            const CString bridge(m.bridge);
            // An optional bridge that cannot be found is skipped, and its role simply gets no
            // record; the other bridges are created unchecked and any error is returned.
            if (m.optional && !findObject(bridge))
                continue;
            if (CErrorList* error = createRoleParam(m.role, bridge, noSelector))
                return framedAudioList(error, this, __LINE__);
        }
        return nullptr;
    }
    default:
        return nullptr;
    }
}

CErrorList* CValueListAudio::createRoleParam(int32_t role, const CString& bridge, const CString& groupSelector)
{
    CVariantMap attributes;
    attributes.get("bridge")->value.setFromString(bridge);
    if (!groupSelector.isEmpty())
        attributes.get("group-selector")->value.setFromString(groupSelector);
    CUIParam* param = nullptr;
    // The child gets the role's name as its own, which is how onUIParamRegistered recognises it
    // later.
    return createChild(param, getAttrString("ui-param-tag", CString("ui:ui-param")), CString(kRoleNames[role]), false,
                       &attributes, nullptr);
}

void CValueListAudio::bindGroupSelector()
{
    mGroupSelector.init(this, CString(), CString(), this, CString("group-selector"));
    mGroupSelector.setRequired(true);
    mGroupSelector.listen(CString(CParamGroupSelector::kGroupChange), CString(CParamGroupSelector::kGroupChange));
    // Reads the group active now, since the event tells of later changes only. Without a selector
    // mCurrentGroup keeps the value it had.
    if (CParamGroupSelector* selector = mGroupSelector.getChecked())
        mCurrentGroup = selector->getActiveGroup();
}

CAudioInterfaceClient* CValueListAudio::client()
{
    return mInterfaceClient.resolve();
}

// ---- markup handlers --------------------------------------------------------------------------

CErrorList* CValueListAudio::attrRoutingLabelShowAllGroups(CVariant& value)
{
    bool showAll = false;
    if (!value.readBool(showAll))
        showAll = false;
    if (showAll == mShowAllGroups)
        return nullptr;
    mShowAllGroups = showAll;
    return updateValues();
}

CErrorList* CValueListAudio::attrValueCount(CVariant& value)
{
    return storeAndRebuild(mValueCount, value);
}

CErrorList* CValueListAudio::onGroupChange(CVariantMap& arguments)
{
    // An event without "index" counts as -1, no group, which the current-group mode shows as "?".
    const int32_t index = arguments.getInt("index", -1);
    if (index == mCurrentGroup)
        return nullptr;
    // Stored before the rebuild, because the items are read with it.
    mCurrentGroup = index;
    return updateValues();
}

// ---- the UI parameters ------------------------------------------------------------------------

void CValueListAudio::onUIParamRegistered(CUIParam* param)
{
    const int32_t role = roleOfName(param->getName());
    // A UI parameter with any other name is left out and has no say in whether the list is ready.
    if (role < 0)
        return;
    CRoleRecord& record = mRoles.findOrInsert(role)->value;
    // Stored before updateActivity, which may report a flip back into updateParamActivity, where
    // the record is found by this pointer.
    record.param = param;
    param->updateActivity();
    // Read as well, because an activity that does not flip brings no report.
    record.active = param->isActive();
}

void CValueListAudio::onUIParamActive(CUIParam* param)
{
    // The hook returns nothing, so an error ends here: it is printed and released.
    CErrorList::printAndRelease(updateParamActivity(param, true));
}

void CValueListAudio::onUIParamInactive(CUIParam* param)
{
    CErrorList::printAndRelease(updateParamActivity(param, false));
}

CErrorList* CValueListAudio::onUIParamUpdate(CUIParam*, int32_t, int32_t)
{
    // Whichever element changed, the whole list is built again; updateValues raises its event only
    // if a text differs.
    return framedAudioList(updateValues(), this, __LINE__);
}

CErrorList* CValueListAudio::updateParamActivity(CUIParam* param, bool active)
{
    // With a required role still missing the list cannot be ready, and nothing is rebuilt.
    for (int32_t i = 0; i < mRequiredRoles.count(); ++i) {
        if (!mRoles.find(mRequiredRoles[i])) {
            mReady = false;
            return nullptr;
        }
    }
    // Taken from the stored flags before this report is entered, so that before and ready compare
    // the whole set. With three active roles, the first to go inactive turns true into false and
    // rebuilds; a second one leaves false at false and does not.
    bool before = true;
    for (RoleMap::Node* node = mRoles.first(); node; node = RoleMap::next(node))
        before = before && node->value.active;
    bool ready = true;
    for (RoleMap::Node* node = mRoles.first(); node; node = RoleMap::next(node)) {
        if (node->value.param == param)
            node->value.active = active;
        ready = ready && node->value.active;
    }
    mReady = ready;
    if (mReady == before)
        return nullptr;
    return framedAudioList(updateValues(), this, __LINE__);
}

CUIParam* CValueListAudio::recordedParam(int32_t role)
{
    RoleMap::Node* node = mRoles.find(role);
    return node ? node->value.param : nullptr;
}

CUIParam* CValueListAudio::activeParam(int32_t role)
{
    RoleMap::Node* node = mRoles.find(role);
    // Unlike recordedParam, this gives null for an inactive parameter too.
    return node && node->value.active ? node->value.param : nullptr;
}

CString CValueListAudio::elementText(int32_t role, int32_t element, int32_t group)
{
    CString text;
    if (CUIParam* param = recordedParam(role))
        param->getValueText(element, text, 0, group, 0);
    // A missing parameter and an empty text both become "?", so a list of groups or channels keeps
    // one item for each.
    return text.isEmpty() ? CString("?") : text;
}

int32_t CValueListAudio::elementInt(int32_t role, int32_t element, int32_t group)
{
    CUIParam* param = recordedParam(role);
    // Takes the first value slot of the element, rounded; a role without a parameter reads as 0.
    return param ? roundToInt32(param->getValue(element, group)[0]) : 0;
}

// ---- the items --------------------------------------------------------------------------------

CErrorList* CValueListAudio::addValues(CStringArray& list)
{
    // UI parameters learn their activity when asked: ask them all before reading, so that
    // a flip rebuilds (inside this build, which then leaves the storing to that one).
    for (RoleMap::Node* node = mRoles.first(); node; node = RoleMap::next(node)) {
        if (node->value.param)
            node->value.param->updateActivity();
    }
    if (!mReady) {
        // Drops the head items as well. This is no error: updateValues goes on and stores the
        // empty list.
        list.clear();
        return nullptr;
    }
    CAudioInterfaceClient* counts = nullptr;
    switch (mMode) {
    case kModeGroups:
    case kModeChannels:
    case kModeIns:
    case kModeOuts:
        // Fetched just for the modes that count something; without a client the list keeps its
        // head items and gets no others.
        counts = client();
        if (!counts)
            return nullptr;
        break;
    default:
        break;
    }
    switch (mMode) {
    case kModeManual:
        // With manual items on, the content is already among the head items and would appear
        // twice.
        if (!isAddManualItems())
            collectContentText(this, list);
        return nullptr;
    case kModeGroups:
        for (int32_t g = 0; g < counts->groupCount(); ++g)
            list.add(elementText(kRoleGroupNames, g));
        return nullptr;
    case kModeCurrentGroup:
        list.add(mCurrentGroup != -1 ? elementText(kRoleGroupNames, mCurrentGroup) : CString("?"));
        return nullptr;
    case kModeChannels:
        for (int32_t i = 0; i < counts->internalChannelCount(); ++i)
            list.add(valueListText::channelCharacter(i));
        return nullptr;
    case kModeIns: {
        const int32_t n = counts->inputChannelCount();
        const int32_t s = counts->sidechainChannelCount();
        for (int32_t i = 0; i < n; ++i) {
            const CString name = elementText(kRoleInChannelNames, i);
            // The last s inputs are the sidechain ones and go in parentheses: with n = 4 and s =
            // 2, inputs 0 and 1 stay plain while 2 and 3 are enclosed.
            list.add(int64_t(i) >= int64_t(n) - s ? CString("(") + name + ")" : name);
        }
        return nullptr;
    }
    case kModeMinMax:
        addMinMaxValues(list);
        return nullptr;
    case kModeOuts:
        // Outputs are numbered from 1, so two of them give "OUT1" and "OUT2".
        for (int32_t i = 1; i <= counts->outputChannelCount(); ++i)
            list.add(CString("OUT") + CString::fromInt(i));
        return nullptr;
    case kModeRoutingLabels:
        return framedAudioList(addRoutingLabels(list), this, __LINE__);
    case kModeEnumValue:
        addEnumValues(list);
        return nullptr;
    case kModeParamValues:
        if (CUIParam* param = recordedParam(kRoleValue)) {
            const int32_t count = param->getElementCount(-1);
            for (int32_t e = 0; e < count; ++e) {
                CString text;
                param->getValueText(e, text, 1, -1, 0);
                list.add(text);
            }
        }
        return nullptr;
    default:
        return nullptr;
    }
}

void CValueListAudio::addMinMaxValues(CStringArray& list)
{
    CUIParam* param = recordedParam(kRoleValue);
    for (int32_t i = 0; i < mValueCount; ++i) {
        // Spreads the items evenly with both ends included: five items fall on 0, 0.25, 0.5, 0.75
        // and 1, which for limits of -60 and 0 gives -60, -45, -30, -15 and 0. A single item takes
        // the middle, which also avoids dividing by zero.
        const double t = mValueCount == 1 ? 0.5 : double(i) / double(mValueCount - 1);
        CString text;
        if (!param) {
            text = valueListText::formatNumber(mFormat, mMinValue + (mMaxValue - mMinValue) * t);
        } else if (mFormatMode == -1) {
            // Here i is an element of the parameter, and the position t is not used.
            param->getValueText(i, text, 0, -1, 0);
        } else if (CParamBridge* bridge = param->bridge()) {
            bridge->normToText(text, 0, mFormatMode, t);
        }
        // Added even when empty, so the number of items matches mValueCount.
        list.add(text);
    }
}

void CValueListAudio::addEnumValues(CStringArray& list)
{
    CUIParam* param = recordedParam(kRoleValue);
    if (!param)
        return;
    const bool indexMode = getAttrBool("is-enum-index-mode");
    // In index mode the bounds are element indexes. When both attributes are missing they are -1
    // and -1, and the range check below ends the method.
    int64_t lo = getAttrInt("enum-min-index", -1);
    int64_t hi = getAttrInt("enum-max-index", -1);
    if (!indexMode) {
        // Otherwise the bounds are the lowest and highest value of element 0, and the two
        // attributes are overridden.
        lo = roundToInt32(param->getMinValue(0));
        hi = roundToInt32(param->getMaxValue(0));
    }
    // A range of a single value adds nothing either.
    if (hi == kNoEnumRange || hi <= lo)
        return;
    CParamBridge* bridge = param->bridge();
    const bool numbered = !separator().isEmpty() && isAddEmptyValue();
    bool reserve = false;
    // The 64-bit counter can step past the largest 32-bit bound, and below the smallest when the
    // loop restarts.
    for (int64_t v = lo; v <= hi; ++v) {
        CString text;
        if (indexMode) {
            param->getValueText(int32_t(v), text, 0, -1, 0);
            list.add(text);
            continue;
        }
        if (reserve && v == 0 && isAddEmptyValue())
            continue;  // the empty value stands for it
        if (reserve) {
            text = CString::fromInt64(v);
            // With the separator "|", 3 becomes "3|3": updateValues then shows "3" and keeps the
            // whole in the full texts.
            if (numbered)
                text = text + separator() + CString::fromInt64(v);
        } else if (bridge) {
            bridge->valueToText(text, 0, 0, double(v));
        }
        if (v == lo && !reserve && text == "Reserve") {
            // The lowest value stands for no choice: the values are listed by number.
            reserve = true;
            // Undoes the loop's step, so the lowest value is visited again, now by number; the
            // test on reserve prevents a second restart. For 0 to 3 with the empty value on, 0 is
            // then skipped and "1", "2" and "3" follow "---".
            --v;
            continue;
        }
        // A "Reserve" further up ends the list: if value 3 of 0 to 5 has this text, the items for
        // 0, 1 and 2 remain. Values listed by number never match it.
        if (mHideReserve && text == "Reserve")
            break;
        list.add(text);
    }
}

} // namespace zek
