/*
 * Copies or resets one parameter group across a set of bridges and records the work as one undo
 * step. Initialising the children binds the selector and the client and collects the bridges,
 * either named directly by a child or taken over from another controller. Each operation then asks
 * the selector for the active group, opens an undo record, runs through the bridges with its id
 * and submits it. The bridge targets are heap objects owned here, so they are deleted before each
 * new collection, at uninit and in the destructor.
 */
#include "UI/Controls/CParamGroupController.h"

#include "Core/CClassInfo.h"
#include "Core/CErrorList.h"
#include "Core/CVariantMap.h"
#include "UI/Parameters/FramedHandlers.h"

namespace zek {

namespace {

constexpr char kGroupControllerSource[] = "UI/Controls/CParamGroupController";

} // namespace

CParamGroupController::CParamGroupController() noexcept = default;

CParamGroupController::~CParamGroupController()
{
    mInterfaceClient.release();
    mGroupSelector.release();
    deleteBridges();
}

CObject* CParamGroupController::create()
{
    return new CParamGroupController();
}

void CParamGroupController::registerClass(CClassInfo* classInfo)
{
    CObject::registerClass(classInfo);
    using C = CParamGroupController;
    classInfo->setEventHandlerWithArgs("copy-group-from", &framedEventHandler<C, kGroupControllerSource, &C::onCopyGroupFrom>);
    classInfo->setEventHandlerWithArgs("group-change", &framedEventHandler<C, kGroupControllerSource, &C::onGroupChange>);
    classInfo->setEventHandler("reset-group", &framedPlainEventHandler<C, kGroupControllerSource, &C::onResetGroup>);
}

void CParamGroupController::deleteBridges()
{
    for (int i = mBridges.count() - 1; i >= 0; --i)
        delete mBridges[i];
    // Emptying the array keeps a later call, such as the destructor's after uninit, from deleting
    // the same targets twice.
    mBridges.clear();
}

// The path is resolved from owner, not from this controller, so a bridge named by a child is found
// relative to that child.
void CParamGroupController::addBridge(CObject* owner, const CString& path)
{
    auto* target = new CTarget<CParamBridge*>();
    target->init(owner, path, CString(), this, CString());
    mBridges.add(target);
}

CErrorList* CParamGroupController::initChilds()
{
    if (CErrorList* error = CObject::initChilds())
        return framedBy<kGroupControllerSource>(error, this, __LINE__);
    mInterfaceClient.init(this, CString(), CString(), this, CString("interface-client"));
    mInterfaceClient.setRequired(true);
    mGroupSelector.init(this, CString(), CString(), this, CString("group-selector"));
    mGroupSelector.setRequired(true);
    // A second pass collects afresh.
    deleteBridges();
    for (int i = 0; i < childCount(); ++i) {
        CObject* child = childAt(i);
        const CString bridge = child->getAttrString("bridge");
        // "bridge" takes precedence: a child that has both attributes does not have its "object"
        // read.
        if (!bridge.isEmpty()) {
            addBridge(child, bridge);
            continue;
        }
        const CString object = child->getAttrString("object");
        if (object.isEmpty())
            continue;
        // A controller later in the markup has no bridges yet and contributes none.
        if (auto* other = dynamic_cast<CParamGroupController*>(findObject(object))) {
            // New targets are made from the other controller's owner and path instead of sharing
            // its pointers, because each controller deletes its own.
            for (int b = 0; b < other->mBridges.count(); ++b) {
                CTarget<CParamBridge*>* source = other->mBridges[b];
                addBridge(source->owner(), source->defaultName());
            }
        }
    }
    return nullptr;
}

void CParamGroupController::uninit()
{
    deleteBridges();
    CObject::uninit();
}

// Searching from the end lets a group name contain ';' itself: "A;B;2" gives 2. Without any ';'
// the whole text is taken as the number, so "3" gives 3, while "Lead;" leaves nothing to read and
// gives 0.
int32_t CParamGroupController::parseGroupNumber(const CString& text)
{
    const int32_t at = text.findReverse(CString(";"));
    const CString number = at < 0 ? text : text.mid(at + 1);
    // Anything but a whole integer (a stray blank included) reads as 0.
    return number.toInt(0);
}

CErrorList* CParamGroupController::onCopyGroupFrom(CVariantMap& arguments)
{
    const int32_t n = parseGroupNumber(arguments.getString("text"));
    CParamGroupSelector* selector = mGroupSelector.getChecked();
    CAudioInterfaceClient* client = mInterfaceClient.getChecked();
    if (!selector || !client)
        return nullptr;
    const int32_t target = selector->getActiveGroup();
    // Texts count groups from 1, the selector and the bridges from 0. "Lead;3" therefore means
    // source index 2, and does nothing when group 2 is the active one. The first test also catches
    // the 0 of an unreadable number.
    if (n < 1 || n - 1 == target)
        return nullptr;
    CString title = CString("Group ") + client->getGroupName(n - 1) + " to " + client->getGroupName(target) + " copy";
    const CString& name = getAttrString("title");
    if (!name.isEmpty())
        title = title + " (" + name + ")";
    // One id is shared by all bridges and submitted after the last, which makes the whole copy a
    // single undo step. With -1 the values are still copied, but nothing is submitted.
    const int32_t undoId = client->createUndoData(title, false, -1);
    for (CTarget<CParamBridge*>* bridge : mBridges)
        if (CParamBridge* resolved = bridge->resolve())
            resolved->copyGroup(n - 1, target, undoId);
    if (undoId != -1)
        client->submitUndoData(undoId, CString());
    return nullptr;
}

CErrorList* CParamGroupController::onGroupChange(CVariantMap&)
{
    return nullptr;
}

CErrorList* CParamGroupController::onResetGroup()
{
    CParamGroupSelector* selector = mGroupSelector.getChecked();
    CAudioInterfaceClient* client = mInterfaceClient.getChecked();
    if (!selector || !client)
        return nullptr;
    const int32_t group = selector->getActiveGroup();
    const CString& name = getAttrString("title");
    // With the title "Filter" and a group called "Lead" this reads "Filter (Lead) reset"; without
    // a title it is "Group Lead reset".
    const CString title = name.isEmpty() ? CString("Group ") + client->getGroupName(group) + " reset"
                                         : name + " (" + client->getGroupName(group) + ") reset";
    const int32_t undoId = client->createUndoData(title, false, -1);
    // Follows the same undo pattern as the copy: every bridge gets the shared id before it is
    // submitted.
    for (CTarget<CParamBridge*>* bridge : mBridges)
        if (CParamBridge* resolved = bridge->resolve())
            resolved->resetWithUndo(group, -1, undoId, false, false);
    if (undoId != -1)
        client->submitUndoData(undoId, CString());
    return nullptr;
}

} // namespace zek
