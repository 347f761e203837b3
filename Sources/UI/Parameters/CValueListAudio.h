#pragma once
// CValueListAudio ("ui:value-list"): a value list (UI/Parameters/CValueList.h) whose items
// it makes itself from the audio model, chosen by "mode" in init:
//
//   "manual"                the content items, as a plain list
//   "audio-groups"          one per group: its name ("?" when empty)
//   "audio-curgroup"        one: the name of the group in effect ("?" for none)
//   "audio-channels"        one per internal channel: the character '1' + i
//   "audio-ins"             one per input: its name, sidechain inputs in parentheses
//   "audio-min-max"         "value-count" evenly spaced values of a range: "format"
//                           over "min-value" .. "max-value" without a bridge, the texts
//                           of the parameter's elements ("format-id" none) or of its
//                           normalised steps in text mode 1 ("knob-circle") or 2
//                           ("automation-string", "normal")
//   "audio-outs"            "OUT1", "OUT2" ... per output
//   "audio-routing-labels"  labels of the channel routing, "routing-label-mode" (below)
//   "audio-enum-value"      the values of an enumerated parameter (see addEnumValues)
//   "audio-param-values"    the value texts of a parameter's elements, text mode 1
//
// It reads the audio model through UI parameters (UI/Parameters/CUIParam.h), its
// children, recorded by role (their local name): those it creates itself in init from
// the template "ui-param-tag" on the bridges "ui.group-names-bridge",
// "ui.in-channel-names-bridge", "ui.grouping-bridge", "ui.in-routing-bridge",
// "ui.ms-pairs-bridge", "ui.sidechain-bridge", "ui.sidechain-mute-bridge" or its own
// "bridge", and any the markup gives it. Counts come from the interface client at
// "ui.interface-client", the group in effect from the CParamGroupSelector named by
// "group-selector".
//
// The list holds no items (fixed items included) until every role its mode requires
// has registered and every recorded UI parameter is active. It rebuilds, raising
// "values-changed" only on a change, when the client's count event of its mode
// arrives, the selector announces another group, "value-count",
// "routing-label-show-all-groups" or "max-capacity" changes, a recorded UI parameter
// reports new values or the readiness flips.
//
// Routing labels (addRoutingLabels, CValueListAudioRouting.cpp), per "routing-label-mode":
//   "full"                         per listed channel with sources: its source text
//                                  ("L+R", "m(L & R)", in parentheses when several),
//                                  ":sc(...)" with its sidechain's inputs, then
//                                  "[SUP]" channel character "[/SUP]"
//   "active-channels"              per listed channel with sources: its character
//   "active-channel-names"         per listed channel with inputs: its first input's name
//   "active-in-channel-labels"     the same, ";" and its character
//   "active-groups"                per group with an unmuted channel: its group label
//   "active-groups-with-channels"  per group with an unmuted channel with sources: the same
//   "active-group-per-channel"     per channel: its group number, or -1
// A channel is listed when it is not muted and in the group in effect (any group with
// "routing-label-show-all-groups"). A group label is the group's name (after its colour
// name and a blank when "ui-param-group-color" is recorded), ";" and the group number
// from 1, marked "[N/A]" for the group in effect.
//
// Errors: "Invalid value list mode specified: %1", "Invalid routing label mode
// specified: %1", "Unable to locate interface client." from init; others passed on,
// framed with UI/CValueListAudio. Errors of rebuilds caused by activity changes are
// printed and dropped.
//
// Threads: the UI thread only, like every value list.

#include "Audio/CAudioInterfaceClient.h"
#include "Core/CArray.h"
#include "Core/CMap.h"
#include "Core/CString.h"
#include "Core/CTarget.h"
#include "UI/Parameters/CParamGroupSelector.h"
#include "UI/Parameters/CUIParamUpdateHandler.h"
#include "UI/Parameters/CValueList.h"

#include <cstdint>

namespace zek {

class CClassInfo;
class CErrorList;
class CUIParam;

class CValueListAudio : public CValueList, public CUIParamUpdateHandler
{
public:
    // List modes, in the order "mode" is matched.
    enum Mode : int32_t
    {
        kModeManual,
        kModeGroups,
        kModeCurrentGroup,
        kModeChannels,
        kModeIns,
        kModeMinMax,
        kModeOuts,
        kModeRoutingLabels,
        kModeEnumValue,
        kModeParamValues,
    };
    // Routing label modes, in the order "routing-label-mode" is matched.
    enum RoutingLabelMode : int32_t
    {
        kLabelsFull,
        kLabelsActiveChannels,
        kLabelsActiveChannelNames,
        kLabelsActiveInChannelLabels,
        kLabelsActiveGroups,
        kLabelsActiveGroupsWithChannels,
        kLabelsActiveGroupPerChannel,
    };
    // Roles of the UI parameters, by their local names.
    enum Role : int32_t
    {
        kRoleGroupNames,
        kRoleInChannelNames,
        kRoleGrouping,
        kRoleInRouting,
        kRoleMsPairs,
        kRoleSidechain,
        kRoleChannelMute,
        kRoleValue,
        kRoleGroupColor,
        kRoleCount,
    };
    // A recorded UI parameter.
    struct CRoleRecord
    {
        bool active = false;
        CUIParam* param = nullptr;  // a child; not owned here
    };
    using RoleMap = CMap<int32_t, CRoleRecord>;

    // "audio-enum-value": a top value that stands for no range.
    static constexpr int32_t kNoEnumRange = 8388608;

    CValueListAudio() noexcept;
    // Releases the targets and the role records; the UI parameters go with the children.
    ~CValueListAudio() override;

    static CObject* create();
    // The value list's entries, then "routing-label-show-all-groups", "value-count" and
    // the event "group-change".
    static void registerClass(CClassInfo* classInfo);

    // CValueList::init, the mode and its bindings, then the UI parameters of the mode.
    [[nodiscard]] CErrorList* init() override;

    // ---- markup handlers ------------------------------------------------------------------

    [[nodiscard]] virtual CErrorList* attrRoutingLabelShowAllGroups(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrValueCount(CVariant& value);
    [[nodiscard]] virtual CErrorList* onGroupChange(CVariantMap& arguments);

    // ---- state ------------------------------------------------------------------------------

    int32_t mode() const { return mMode; }
    int32_t routingLabelMode() const { return mRoutingLabelMode; }
    int32_t currentGroup() const { return mCurrentGroup; }
    bool isReady() const { return mReady; }
    const RoleMap& roles() const { return mRoles; }
    // The role a local name gives, or -1.
    static int32_t roleOfName(const CString& name);

    // Binds "group-selector" (required), follows its "group-change" and takes its group.
    void bindGroupSelector();
    // Records P's activity; a flip of the readiness rebuilds.
    [[nodiscard]] CErrorList* updateParamActivity(CUIParam* param, bool active);

protected:
    [[nodiscard]] CErrorList* addValues(CStringArray& list) override;

    void onUIParamRegistered(CUIParam* param) override;
    void onUIParamActive(CUIParam* param) override;
    void onUIParamInactive(CUIParam* param) override;
    [[nodiscard]] CErrorList* onUIParamUpdate(CUIParam* param, int32_t first, int32_t count) override;

private:
    // The recorded, active UI parameter of a role, or null.
    CUIParam* activeParam(int32_t role);
    // The recorded UI parameter of a role, or null.
    CUIParam* recordedParam(int32_t role);
    // Text of element e of a role's UI parameter (text mode 0, own group), "?" when empty.
    CString elementText(int32_t role, int32_t element, int32_t group = -1);
    // The plain value of element e of a role's UI parameter, rounded.
    int32_t elementInt(int32_t role, int32_t element, int32_t group = -1);
    // Creates the UI parameter of a role on a bridge, with a group selector path.
    [[nodiscard]] CErrorList* createRoleParam(int32_t role, const CString& bridge, const CString& groupSelector);
    // The client, resolved; required by the modes that count.
    CAudioInterfaceClient* client();

    void addMinMaxValues(CStringArray& list);
    void addEnumValues(CStringArray& list);
    // The routing labels (CValueListAudioRouting.cpp).
    [[nodiscard]] CErrorList* addRoutingLabels(CStringArray& list);

    RoleMap mRoles;
    int32_t mCurrentGroup = -1;
    CString mFormat;
    int32_t mFormatMode = -1;
    CTarget<CParamGroupSelector*> mGroupSelector;
    CTarget<CAudioInterfaceClient*> mInterfaceClient;
    bool mReady = true;
    bool mHideReserve = false;
    bool mShowAllGroups = false;
    int32_t mMode = kModeManual;
    CArray<int32_t> mRequiredRoles;
    int32_t mRoutingLabelMode = kLabelsFull;
    int32_t mValueCount = 0;
    double mMinValue = 0.0;
    double mMaxValue = 0.0;
};

} // namespace zek
