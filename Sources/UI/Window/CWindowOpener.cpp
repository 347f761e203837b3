/*
 * Turns requests for windows into new child views of a named parent view. A request is queued
 * first, and the same pass that serves the retry timer then runs at once, so an unblocked window
 * opens before openWindow() returns. A pass walks a snapshot of the queue, removes a request
 * before acting on it, and finally creates or drops the timer to suit what is left.
 */
#include "UI/Window/CWindowOpener.h"

#include "Core/CStaticInit.h"
#include "UI/Views/CView.h"

#include <cstdint>

namespace zek {

CWindowOpener::~CWindowOpener()
{
    for (CWindowOpenRequest* request : mRequests)
        delete request;
}

double CWindowOpener::now()
{
    return loopSecondsSinceStart();
}

CErrorList* CWindowOpener::openWindow(const CString& parentPath, const CString& windowTag, const CString& childName,
                                      CVariantMap& arguments, const CString& waitName, bool showErrors)
{
    // A match is overwritten in place and keeps its turn in the queue; its name, arguments and
    // wait start afresh.
    CWindowOpenRequest* request = nullptr;
    for (CWindowOpenRequest* pending : mRequests)
        if (pending->parentPath == parentPath && pending->windowTag == windowTag) {
            request = pending;
            break;
        }
    if (!request)
        request = mRequests.add(new CWindowOpenRequest());
    request->parentPath = parentPath;
    request->windowTag = windowTag;
    request->childName = childName;
    request->arguments = arguments;
    request->showErrors = showErrors;
    request->waitName = waitName;
    request->queueTime = now();
    request->waitTimeout = getAttrDouble("wait-timeout");

    if (CErrorList* error = onUpdateTimer())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CWindowOpener::onUpdateTimer()
{
    // Requests are handled on copies and found again by address: creating a window may
    // record, replace or process requests meanwhile.
    const CArray<CWindowOpenRequest*> pass = mRequests;
    for (CWindowOpenRequest* entry : pass) {
        // The pointer is looked up in the live list before it is read, because the window of an
        // earlier entry may have removed this one.
        const int index = mRequests.find(entry);
        if (index < 0)
            continue;
        // This copy stays valid after the entry is deleted below.
        const CWindowOpenRequest request = *entry;
        CObject* waitFor = request.waitName.isEmpty() ? nullptr : findObject(request.waitName);
        // With a timeout of 0 a blocked request stays while the clock still reads its queue time
        // and is dropped at the first later pass.
        if (waitFor && now() - request.queueTime <= request.waitTimeout)
            continue; // kept for the next pass
        // Carried out, or timed out: dropped before the window is made, so that a pass
        // that fails later never opens it a second time.
        mRequests.removeAt(index);
        delete entry;
        // An object still found here means that the wait ran out, so the request ends without
        // opening anything.
        if (!waitFor)
            if (CErrorList* error = performOpen(request))
                return ZEK_PASS_ON_OBJECT(error, getFullName());
    }
    if (CErrorList* error = updateIntervalTimer())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CWindowOpener::performOpen(const CWindowOpenRequest& request)
{
    // The path is resolved now, not when the request was queued; a parent that has gone meanwhile
    // ends the request without an error.
    auto* parent = dynamic_cast<CView*>(findObject(request.parentPath));
    if (!parent)
        return nullptr;
    CVariantMap arguments = request.arguments;
    CView* view = nullptr;
    if (CErrorList* error = parent->createChild(view, request.windowTag, request.childName, true, &arguments, nullptr)) {
        if (!request.showErrors)
            return ZEK_PASS_ON_OBJECT(error, getFullName());
        // The console shows it (not the parent's error popup).
        CErrorList::printAndRelease(error);
        return nullptr;
    }

    bool local = view->getAttrBool("is-local-popup");
    if (view->getAttrBool("is-popup-window")) {
        // A parent without a root view of its own stands in for it, as its "window" attribute
        // names the renderer to tell.
        CView* parentRoot = parent->rootView() ? parent->rootView() : parent;
        if (CObject* parentWindow = findObject(parentRoot->getAttrString("window"))) {
            CVariantMap changed;
            changed.get("opener")->value.setFromString(parent->getFullName());
            changed.get("popup")->value.setFromString(view->getFullName());
            if (CErrorList* error = parentWindow->runEvent(CString("popup-changed"), changed))
                return ZEK_PASS_ON_OBJECT(error, getFullName());
        }
        // A popup window is reported to the parent as local even when its own attribute does not
        // say so.
        local = true;
    }
    CVariantMap created;
    created.get("is-local-popup")->value.setInt(local ? 1 : 0);
    created.get("window")->value.setFromString(view->getAttrString("window"));
    created.get("window-tag")->value.setFromString(request.windowTag);
    if (CErrorList* error = parent->runEvent(CString("popup-created"), created))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CWindowOpener::updateIntervalTimer()
{
    // A running timer is left alone, so "update-interval" is read just when a timer is created.
    if (!mRequests.isEmpty() && mIntervalTimer)
        return nullptr;
    if (mRequests.isEmpty()) {
        if (mIntervalTimer) {
            unlistenObject(mIntervalTimer->getFullName(), CString("tick"));
            // Its own tick may have got here: it goes after the running handler.
            mIntervalTimer->releaseChildBridged();
            mIntervalTimer = nullptr;
        }
        return nullptr;
    }
    CVariantMap arguments;
    arguments.get("interval")->value.setInt(getAttrInt("update-interval"));
    CObject* timer = nullptr;
    if (CErrorList* error = createChild(timer, getAttrString("interval-timer-tag"), CString("update-timer"), true,
                                        &arguments, nullptr))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    // Stored after the creation succeeded: a failure leaves it null, and a later pass tries again.
    mIntervalTimer = timer;
    listenObject(timer->getFullName(), CString("tick"), CString("update-timer"));
    return nullptr;
}

CObject* CWindowOpener::create()
{
    return new CWindowOpener();
}

void CWindowOpener::registerClass(CClassInfo* classInfo)
{
    CObject::registerClass(classInfo);
    classInfo->setEventHandler("update-timer", &eventHandler<CWindowOpener, &CWindowOpener::onUpdateTimer>);
}

} // namespace zek
