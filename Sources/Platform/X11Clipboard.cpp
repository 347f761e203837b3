/*
 * Exchanges UTF-8 text with other X clients through the CLIPBOARD selection, in both directions.
 * Offering text stores it in the shared window system state and claims the selection for
 * selectionWindow; the bytes travel only when a requestor asks, and answerSelectionRequest then
 * serves them from that state. Reading goes the other way: the owner is asked to convert its
 * selection into a property on selectionWindow, and the property is fetched once its
 * SelectionNotify arrives.
 */
#include "Platform/X11State.h"

#include <X11/Xatom.h>
#include <poll.h>

namespace zek::platform {

using namespace x11;

void CX11WindowSystem::CState::answerSelectionRequest(const XSelectionRequestEvent& request)
{
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = display;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    // Old clients name no property: the target serves as one.
    const Atom property = request.property != None ? request.property : request.target;
    // None tells the requestor it was refused; only a branch that has written the property
    // replaces it, so unknown selections or targets still get an answer.
    reply.xselection.property = None;
    // The requestor may be gone by now.
    CErrorTrap trap(display);
    if (request.selection == clipboardAtom && request.target == targetsAtom) {
        const Atom targets[] = {targetsAtom, utf8Atom, XA_STRING};
        XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(targets), 3);
        reply.xselection.property = property;
    } else if (request.selection == clipboardAtom && (request.target == utf8Atom || request.target == XA_STRING)) {
        // The property's type repeats the target asked for; format 8 makes the count one of bytes.
        XChangeProperty(display, request.requestor, property, request.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offeredText.data()), int(offeredText.size()));
        reply.xselection.property = property;
    }
    XSendEvent(display, request.requestor, False, NoEventMask, &reply);
}

namespace {

// The process's clipboard offered as the CLIPBOARD selection, and another program's read.
class CX11Selection final : public CSystemClipboard
{
public:
    explicit CX11Selection(CX11WindowSystem::CState& state) : mState(state) {}

    void textSet(const std::string& utf8) override
    {
        mState.offeredText = utf8;
        XSetSelectionOwner(mState.display, mState.clipboardAtom, mState.selectionWindow, CurrentTime);
        // Nothing after this waits for a reply, so the claim could otherwise linger in Xlib's
        // output buffer.
        XFlush(mState.display);
    }

    bool readForeignText(std::string& utf8) override
    {
        const Window owner = XGetSelectionOwner(mState.display, mState.clipboardAtom);
        // When we own the selection, asking would stall: the loop below takes only
        // SelectionNotify, so our own request would stay queued.
        if (owner == None || owner == mState.selectionWindow)
            return false;
        // Clears what an earlier transfer may have left, so that old data is not taken for this
        // answer.
        XDeleteProperty(mState.display, mState.selectionWindow, mState.propertyAtom);
        XConvertSelection(mState.display, mState.clipboardAtom, mState.utf8Atom, mState.propertyAtom,
                          mState.selectionWindow, CurrentTime);
        XFlush(mState.display);
        // The owner answers within a second or not at all; other events wait in the queue.
        constexpr int kAnswerWaitMs = 1000;
        XEvent answer{};
        bool answered = false;
        // Waits run from 0 to 1000 in steps of 10: at most 101 checks, each miss followed by a
        // poll of up to 10 ms.
        for (int waited = 0; waited <= kAnswerWaitMs && !answered; waited += 10) {
            answered = XCheckTypedWindowEvent(mState.display, mState.selectionWindow, SelectionNotify, &answer);
            if (!answered) {
                pollfd fd{ConnectionNumber(mState.display), POLLIN, 0};
                poll(&fd, 1, 10);
            }
        }
        if (!answered || answer.xselection.property == None)
            return false;
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        // Up to 4 MB of text; larger (incremental) transfers are not taken.
        constexpr long kMaxLongs = 1 << 20;
        // Accepts whatever type the owner wrote, to be checked below; True deletes the property
        // once it has been read to its end.
        const int status = XGetWindowProperty(mState.display, mState.selectionWindow, mState.propertyAtom, 0,
                                              kMaxLongs, True, AnyPropertyType, &type, &format, &count, &after, &data);
        const bool text = status == Success && data && format == 8 &&
                          (type == mState.utf8Atom || type == XA_STRING) && after == 0;
        // On failure the caller's string keeps its content.
        if (text)
            utf8.assign(reinterpret_cast<const char*>(data), count);
        if (data)
            XFree(data);
        return text;
    }

private:
    // Borrowed: the state must outlive this object.
    CX11WindowSystem::CState& mState;
};

} // namespace

std::unique_ptr<CSystemClipboard> makeX11Selection(CX11WindowSystem::CState& state)
{
    return std::make_unique<CX11Selection>(state);
}

} // namespace zek::platform
