#pragma once
// CParamGroupSelector ("ui:param-group-selector"): the non-visual object that decides
// which channel group the editor shows and announces it with "group-change" (argument
// "index"). UI parameters that name it in "group-selector" (UI/Parameters/CUIParam.h) and
// the audio value lists (UI/Parameters/CValueListAudio.h) read getActiveGroup and follow
// that event.
//
// The candidate group comes from the selector's own UI parameter ".ui-param-group" (its
// plain value, rounded half away from zero) while that UI parameter is bound and the
// update handler is active, else from "group-index" (a negative one is the answer as it
// is). Then the shown items of the value list "active-groups-list" decide: each item is
// a title, ';' and a group number counted from 1 (an item without ';' names group 0, a
// number that does not parse or is 0 names none); a candidate that no item names gives
// the first named group (0 when none is named). An unbound or empty list leaves the
// candidate as it is.
//
// The group is recomputed, and announced only when it differs from the last announced,
// whenever the list is bound anew or raises "values-changed", the interface client
// raises "update-group-count", the UI parameter's value changes or "group-index" is set.
// With the UI parameter in use, setGroupIndex writes the UI parameter instead and hears
// the change back.
//
// Markup: attributes "group-index" (handled), "interface-client" (required path of the
// CAudioInterfaceClient), "active-groups-list" (path of a CValueList); event
// "update-group-count" (handled); raised "group-change" and, at the end of initChilds,
// "group-selector-ready". Errors come back framed with UI/CParamGroupSelector.
//
// Threads: the UI thread; "group-change" is raised through the bridged raise, so
// listeners of other threads get it on theirs.

#include "Audio/CAudioInterfaceClient.h"
#include "Core/CArray.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/CTarget.h"
#include "UI/Parameters/CUIParamUpdateHandler.h"
#include "UI/Parameters/CValueList.h"

#include <cstdint>

namespace zek {

class CClassInfo;
class CErrorList;

class CParamGroupSelector : public CObject, public CUIParamUpdateHandler
{
public:
    // Raised with the argument "index" when the group in effect changes.
    static constexpr const char* kGroupChange = "group-change";
    static constexpr const char* kUpdateGroupCount = "update-group-count";
    static constexpr const char* kGroupSelectorReady = "group-selector-ready";

    CParamGroupSelector() noexcept;
    // Releases the two targets, then the registrations and the CObject part.
    ~CParamGroupSelector() override;

    static CObject* create();
    // "release-child-bridged", the attribute "group-index" and the event
    // "update-group-count".
    static void registerClass(CClassInfo* classInfo);

    // Registers ".ui-param-group" (required), binds the client and the list and
    // subscribes their events.
    [[nodiscard]] CErrorList* init() override;
    // Resolves the list (its first binding rechecks the group), then
    // "group-selector-ready".
    [[nodiscard]] CErrorList* initChilds() override;

    // ---- markup handlers ------------------------------------------------------------------

    [[nodiscard]] virtual CErrorList* attrGroupIndex(CVariant& value);
    [[nodiscard]] virtual CErrorList* onUpdateGroupCount();

    // ---- the group --------------------------------------------------------------------------

    // The group in effect; -1 while there is none. No event, no change.
    int32_t getActiveGroup();
    // The distinct groups the list's items name, in list order (out emptied first).
    void getActiveGroups(CArray<int32_t>& out);
    // Selects a group (see the file comment).
    [[nodiscard]] CErrorList* setGroupIndex(int32_t index);
    // Recomputes the group and raises "group-change" when it differs from the last one.
    [[nodiscard]] CErrorList* updateActiveGroup();

    int32_t announcedGroup() const { return mAnnouncedGroup; }
    int32_t groupIndex() const { return mGroupIndex; }

    // The group an item names (-1: none) and its title (the text before the last ';').
    static int32_t parseItemGroup(const CString& item);
    static CString parseItemTitle(const CString& item);

protected:
    [[nodiscard]] CErrorList* onUIParamIdUpdate(const CUIParamUpdateRecord& record) override;

private:
    // The selector's UI parameter while it decides the group, else null.
    CUIParam* groupParam();

    CTarget<CValueList*> mActiveGroupsList;
    CTarget<CAudioInterfaceClient*> mInterfaceClient;
    int32_t mAnnouncedGroup = -1;
    int32_t mGroupIndex = -1;
    int32_t mGroupParamId = -1;
};

} // namespace zek
