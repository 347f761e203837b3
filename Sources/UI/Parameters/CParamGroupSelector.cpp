/*
 * Decides which parameter group is active and raises kGroupChange when that group differs from the
 * last one announced. The wanted group comes from a registered UI parameter when one is available,
 * otherwise from the stored mGroupIndex, and is then checked against the groups named by the items
 * of the bound value list. Attribute changes, UI parameter updates and kUpdateGroupCount all lead
 * to updateActiveGroup, which compares the result with mAnnouncedGroup. init must set both indices
 * before it binds the list, because binding already runs that path.
 */
#include "UI/Parameters/CParamGroupSelector.h"

#include "Audio/CAudioInterfaceClient.h"
#include "Core/CClassInfo.h"
#include "Core/CErrorList.h"
#include "Core/CVariantMap.h"
#include "Core/Rounding.h"
#include "UI/Parameters/CUIParam.h"
#include "UI/Parameters/CValueList.h"
#include "UI/Parameters/FramedHandlers.h"

namespace zek {

namespace {

constexpr char kGroupSelectorSource[] = "UI/CParamGroupSelector";

CErrorList* framedSelector(CErrorList* error, CObject* object, int32_t line)
{
    return framedBy<kGroupSelectorSource>(error, object, line);
}

} // namespace

CParamGroupSelector::CParamGroupSelector() noexcept = default;

CParamGroupSelector::~CParamGroupSelector()
{
    mActiveGroupsList.release();
    mInterfaceClient.release();
}

CObject* CParamGroupSelector::create()
{
    return new CParamGroupSelector();
}

void CParamGroupSelector::registerClass(CClassInfo* classInfo)
{
    CObject::registerClass(classInfo);
    classInfo->setAttrHandler(
        "group-index",
        &framedAttrHandler<CParamGroupSelector, kGroupSelectorSource, &CParamGroupSelector::attrGroupIndex>);
    // One event serves two sources: init routes both the interface client's kUpdateGroupCount and
    // the list's kValuesChanged here.
    classInfo->setEventHandler(
        kUpdateGroupCount,
        &framedPlainEventHandler<CParamGroupSelector, kGroupSelectorSource, &CParamGroupSelector::onUpdateGroupCount>);
}

CErrorList* CParamGroupSelector::init()
{
    if (CErrorList* error = CObject::init())
        return framedSelector(error, this, __LINE__);
    disableWhenAbsent = false;
    mGroupParamId = registerUIParam(CString(".ui-param-group"), true);
    // With both at -1, an update during binding computes -1, finds it equal to the announced group
    // and stops.
    mAnnouncedGroup = -1;
    mGroupIndex = -1;
    // The client is only listened to, never resolved here.
    mInterfaceClient.init(this, CString(), CString(), this, CString("interface-client"));
    mInterfaceClient.setRequired(true);
    mInterfaceClient.listen(CString(kUpdateGroupCount), CString(kUpdateGroupCount));
    // Binding runs "update-group-count" once; it announces nothing yet (no group index,
    // the handler not active).
    mActiveGroupsList.init(this, CString(), CString(kUpdateGroupCount), this, CString("active-groups-list"));
    mActiveGroupsList.listen(CString(CValueList::kValuesChanged), CString(kUpdateGroupCount));
    return nullptr;
}

CErrorList* CParamGroupSelector::initChilds()
{
    if (CErrorList* error = CObject::initChilds())
        return framedSelector(error, this, __LINE__);
    // Resolved ahead of kGroupSelectorReady, so handlers of that event run after the list has been
    // looked up.
    mActiveGroupsList.resolve();
    return framedSelector(runEventBridged(kGroupSelectorReady, false), this, __LINE__);
}

// ---- markup handlers ------------------------------------------------------------------------

CErrorList* CParamGroupSelector::attrGroupIndex(CVariant& value)
{
    int32_t index = 0;
    // An unreadable value selects group 0, not the "no group" state of -1.
    if (!value.readInt(index))
        index = 0;
    return setGroupIndex(index);
}

CErrorList* CParamGroupSelector::onUpdateGroupCount()
{
    return updateActiveGroup();
}

// The record is ignored; updateActiveGroup reads the parameter's current value again.
CErrorList* CParamGroupSelector::onUIParamIdUpdate(const CUIParamUpdateRecord&)
{
    return framedSelector(updateActiveGroup(), this, __LINE__);
}

// ---- the group --------------------------------------------------------------------------------

CUIParam* CParamGroupSelector::groupParam()
{
    // On null, callers fall back to mGroupIndex.
    if (!isRegistrationMode() || !isActive())
        return nullptr;
    const RegistrationMap::Node* node = registrations().find(mGroupParamId);
    return node ? node->value.param : nullptr;
}

int32_t CParamGroupSelector::parseItemGroup(const CString& item)
{
    // The last semicolon separates, so titles may contain others: "Low;Mid;3" has it at 7, reads 3
    // and gives the zero-based group 2. An item without one counts as group 0.
    const int32_t at = item.findReverse(CString(";"));
    if (at < 0)
        return 0;
    // A number that does not parse reads as 0, which names no group.
    const int64_t number = item.mid(at + 1).toInt(0);
    const int64_t group = number - 1;
    return group < 0 ? -1 : int32_t(group);
}

CString CParamGroupSelector::parseItemTitle(const CString& item)
{
    const int32_t at = item.findReverse(CString(";"));
    return at < 0 ? item : item.mid(0, at);
}

// A wanted group missing from a filled list is replaced by the first valid one: items "A;2" and
// "B;5" name groups 1 and 4, so 4 stays while 3 becomes 1. mGroupIndex itself is not rewritten, so
// the wanted group returns once the list names it again.
int32_t CParamGroupSelector::getActiveGroup()
{
    int32_t candidate = mGroupIndex;
    if (CUIParam* param = groupParam()) {
        candidate = roundToInt32(param->getValue(0, -1)[0]);
    } else if (candidate < 0) {
        return candidate;
    }
    CValueList* list = mActiveGroupsList.resolve();
    // Without items there is nothing to check against, and the candidate stands.
    if (!list || list->values().isEmpty())
        return candidate;
    const CStringArray& items = list->values();
    int32_t first = -1;
    for (int32_t i = 0; i < items.count(); ++i) {
        const int32_t group = parseItemGroup(items[i]);
        if (group < 0)
            continue;
        if (first < 0)
            first = group;
        if (group == candidate)
            return candidate;
    }
    // Items exist but none names a valid group: group 0 is used.
    return first < 0 ? 0 : first;
}

// Yields distinct groups in list order: "A;2", "B;1", "C;2" give 1, 0. The result is empty when
// there is no list.
void CParamGroupSelector::getActiveGroups(CArray<int32_t>& out)
{
    out.clear();
    CValueList* list = mActiveGroupsList.getChecked();
    if (!list)
        return;
    const CStringArray& items = list->values();
    for (int32_t i = 0; i < items.count(); ++i) {
        const int32_t group = parseItemGroup(items[i]);
        if (group < 0)
            continue;
        bool known = false;
        for (int32_t k = 0; k < out.count() && !known; ++k)
            known = out[k] == group;
        if (!known)
            out.add(group);
    }
}

CErrorList* CParamGroupSelector::setGroupIndex(int32_t index)
{
    if (CUIParam* param = groupParam()) {
        // Heard back through onUIParamIdUpdate; the UI parameter reports its own errors.
        CUIParamValue value;
        value[0] = double(index);
        param->setValue(0, -1, value);
        return nullptr;
    }
    // Written only when no UI parameter is available, so it can lag behind the group chosen
    // through one.
    mGroupIndex = index;
    return framedSelector(updateActiveGroup(), this, __LINE__);
}

CErrorList* CParamGroupSelector::updateActiveGroup()
{
    const int32_t group = getActiveGroup();
    if (group == mAnnouncedGroup)
        return nullptr;
    // Stored before the event runs, so a handler that triggers another update for the same group
    // does not raise it again. A failing handler leaves the group counted as announced.
    mAnnouncedGroup = group;
    CVariantMap arguments;
    arguments.get("index")->value.setInt(group);
    return framedSelector(runEventBridged(kGroupChange, arguments, false), this, __LINE__);
}

} // namespace zek
