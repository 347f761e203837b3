#include "Platform/X11State.h"

namespace zek::platform {

using namespace x11;

void CX11WindowSystem::CState::announceXEmbed(Window window)
{
    const long info[2] = {kXEmbedVersion, kXEmbedMapped};
    XChangeProperty(display, window, xembedInfoAtom, xembedInfoAtom, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(info), 2);
}

void CX11WindowSystem::CState::requestXEmbedFocus(Window embedder)
{
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = embedder;
    request.xclient.message_type = xembedAtom;
    request.xclient.format = 32;
    request.xclient.data.l[0] = CurrentTime;
    request.xclient.data.l[1] = kXEmbedRequestFocus;
    XSendEvent(display, embedder, False, NoEventMask, &request);
}

void CX11WindowSystem::CState::handleXEmbed(CX11View& view, const XClientMessageEvent& message)
{
    switch (message.data.l[1]) {
    case kXEmbedEmbeddedNotify:
        view.setEmbedder(Window(message.data.l[3]));
        break;
    case kXEmbedWindowActivate:
    case kXEmbedFocusIn:
        notifyActivation(true);
        break;
    case kXEmbedWindowDeactivate:
    case kXEmbedFocusOut:
        // The embedder's answer to the focus our popup's grab took: the popup stays. An
        // embedder that answers every focus change of its window (the SDK's editorhost, GTK
        // hosts) says so also when the keyboard went to a window of ours (a text field took
        // it, a list's rename box, a click in one of the editor's windows): the user has not
        // left the editor.
        if (grabWindow || focusIsOurs())
            break;
        // Its window lost the activation, it says; but the keyboard is in that window
        // again (a click in the editor: the window manager gave the host's window the
        // focus, the host passed it on): the message is older than the focus, and the
        // window is active.
        if (message.data.l[1] == kXEmbedWindowDeactivate && focusIsInTopLevelOf(view))
            break;
        notifyActivation(false);
        break;
    default:
        break; // modality, accelerators: nothing of ours
    }
}

} // namespace zek::platform
