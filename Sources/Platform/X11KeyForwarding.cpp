/*
 * Turns X key events into the interface's key events, hands the key being dispatched on to the
 * host's window, and keeps keys in order with pointer events. While pointerFrozen is set, holdKey
 * queues keys in heldKeys. They leave through dispatchHeldKeys, either just before a later pointer
 * event or after a batch of events. Both ways clear the freeze first.
 */
#include "Platform/X11State.h"

#include "Platform/RunLoop.h"

#include <X11/keysym.h>

#include <cstddef>
#include <utility>
#include <vector>

namespace zek::platform {

using namespace x11;

namespace {

// The keys named by code; every other keysym is a text key.
struct CKeysymEntry
{
    KeySym keysym;
    CVirtualKey key;
};

// Keypad and left or right variants share one key. XK_ISO_Left_Tab is here because Shift+Tab
// commonly arrives as that keysym, not as XK_Tab.
constexpr CKeysymEntry kKeysyms[] = {
    {XK_Return, CVirtualKey::Return},        {XK_Tab, CVirtualKey::Tab},
    {XK_ISO_Left_Tab, CVirtualKey::Tab},     {XK_BackSpace, CVirtualKey::Backspace},
    {XK_Escape, CVirtualKey::Escape},        {XK_KP_Enter, CVirtualKey::KeypadEnter},
    {XK_Home, CVirtualKey::Home},            {XK_KP_Home, CVirtualKey::Home},
    {XK_Prior, CVirtualKey::PageUp},         {XK_KP_Prior, CVirtualKey::PageUp},
    {XK_Delete, CVirtualKey::ForwardDelete}, {XK_KP_Delete, CVirtualKey::ForwardDelete},
    {XK_End, CVirtualKey::End},              {XK_KP_End, CVirtualKey::End},
    {XK_Next, CVirtualKey::PageDown},        {XK_KP_Next, CVirtualKey::PageDown},
    {XK_Left, CVirtualKey::LeftArrow},       {XK_KP_Left, CVirtualKey::LeftArrow},
    {XK_Right, CVirtualKey::RightArrow},     {XK_KP_Right, CVirtualKey::RightArrow},
    {XK_Down, CVirtualKey::DownArrow},       {XK_KP_Down, CVirtualKey::DownArrow},
    {XK_Up, CVirtualKey::UpArrow},           {XK_KP_Up, CVirtualKey::UpArrow},
    {XK_Shift_L, CVirtualKey::Shift},        {XK_Shift_R, CVirtualKey::Shift},
    {XK_Caps_Lock, CVirtualKey::CapsLock},   {XK_Shift_Lock, CVirtualKey::CapsLock},
};

CVirtualKey keyFromKeysym(KeySym keysym)
{
    for (const CKeysymEntry& entry : kKeysyms)
        if (entry.keysym == keysym)
            return entry.key;
    return CVirtualKey::Other;
}

// The character a keysym types: Latin-1 keysyms are their code points, Unicode keysyms
// carry theirs above 0x01000000; 0 for none.
char32_t characterFromKeysym(KeySym keysym)
{
    // The gap 0x7F to 0x9F holds control codes, which give no text.
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF))
        return char32_t(keysym);
    // Starts at 0x100 because Latin-1 has its own keysyms: 0x010020AC gives U+20AC.
    if (keysym >= 0x01000100 && keysym <= 0x0110FFFF)
        return char32_t(keysym - 0x01000000);
    return 0;
}

std::u16string utf16(char32_t c)
{
    // A lone surrogate is not a character, so it gives empty text, as 0 does.
    if (c == 0 || (c >= 0xD800 && c <= 0xDFFF))
        return {};
    if (c < 0x10000)
        return std::u16string(1, char16_t(c));
    // Above 16 bits a pair is needed: U+1F600 leaves 0xF600, which gives 0xD83D and 0xDE00.
    c -= 0x10000;
    return {char16_t(0xD800 + (c >> 10)), char16_t(0xDC00 + (c & 0x3FF))};
}

// Text of the named keys, as their control characters.
std::u16string namedKeyText(CVirtualKey key)
{
    switch (key) {
    case CVirtualKey::Return:
    case CVirtualKey::KeypadEnter:
        return u"\r";
    case CVirtualKey::Tab:
        return u"\t";
    case CVirtualKey::Backspace:
        return u"\x7F";
    case CVirtualKey::Escape:
        return u"\x1B";
    default:
        return {};
    }
}

} // namespace

CKeyEvent CX11WindowSystem::CState::keyEventFrom(XKeyEvent& event)
{
    char bytes[32];
    KeySym keysym = NoSymbol;
    // Only the keysym is used, already chosen by Shift and Lock. The bytes are ignored: with
    // Control held they would be control characters, where the keysym still names the letter.
    XLookupString(&event, bytes, sizeof bytes, &keysym, nullptr);
    CKeyEvent key;
    key.keyCode = keyFromKeysym(keysym);
    key.characters = key.keyCode == CVirtualKey::Other ? utf16(characterFromKeysym(keysym)) : namedKeyText(key.keyCode);
    key.modifierFlags = modifiersFromState(event.state);
    key.time = inputClock.seconds(event.time);
    return key;
}

Window CX11WindowSystem::CState::hostWindowFor(const CX11View& view) const
{
    if (view.hostWindow())
        return view.hostWindow();
    // A view without a host, such as a popup's, borrows the first hosted view's.
    for (const CX11View* other : views)
        if (other->hostWindow())
            return other->hostWindow();
    return 0;
}

void CX11WindowSystem::CState::forwardCurrentKey(const CX11View& view)
{
    const Window host = hostWindowFor(view);
    if (!currentKey || !host)
        return;
    XEvent copy{};
    copy.xkey = *currentKey;
    copy.xkey.window = host;
    copy.xkey.subwindow = None;
    copy.xkey.send_event = True;
    // Noted before sending, so that isForwardedKey can recognise the event if the host sends it
    // back.
    lastForwardedKey = copy.xkey;
    // To the host's window, or up to the first of its ancestors that takes keys.
    CErrorTrap trap(display);
    XSendEvent(display, host, True, copy.type == KeyPress ? KeyPressMask : KeyReleaseMask, &copy);
}

void CX11WindowSystem::CState::notePointerFreeze(const XCrossingEvent& crossing)
{
    // A grab on an ancestor of the view (a window manager's on its frame, activated by a
    // press on the view) takes the pointer from it; ours are on popups, never ancestors.
    if (crossing.type == LeaveNotify && crossing.mode == NotifyGrab && crossing.detail == NotifyAncestor)
        pointerFrozen = true;
    else if (crossing.mode == NotifyUngrab)
        pointerFrozen = false;
}

bool CX11WindowSystem::CState::holdKey(const XEvent& event)
{
    // Keys already waiting make a new one wait too, even once the freeze is over, or it would
    // overtake them. Keys being handed out pass, or they would be queued again.
    if (handingHeldKeys || (!pointerFrozen && heldKeys.empty()))
        return false;
    if (heldKeys.empty())
        keysHeldSince = CRunLoop::currentNowNanoseconds();
    heldKeys.push_back(event);
    return true;
}

void CX11WindowSystem::CState::handHeldKeysBefore(Time pointerTime)
{
    pointerFrozen = false;
    // Typed before the pointer's event (by the server's 32-bit times): first.
    size_t count = 0;
    // The signed difference survives the wrap: a key at 0xFFFFFFF0 and a pointer event at 0x10
    // give -32, so the key is earlier. Equal times do not count as earlier.
    while (count < heldKeys.size() && int32_t(uint32_t(heldKeys[count].xkey.time) - uint32_t(pointerTime)) < 0)
        ++count;
    if (count == 0)
        return;
    // Taken off the list before dispatch, so handlers that reach heldKeys do not find them again.
    std::vector<XEvent> keys(heldKeys.begin(), heldKeys.begin() + std::ptrdiff_t(count));
    heldKeys.erase(heldKeys.begin(), heldKeys.begin() + std::ptrdiff_t(count));
    dispatchHeldKeys(std::move(keys));
}

void CX11WindowSystem::CState::handHeldKeysAfterBatch()
{
    if (heldKeys.empty())
        return;
    // The limit is two seconds from the first key held, so a freeze whose end is never heard
    // cannot keep keys for good.
    if (pointerFrozen && CRunLoop::currentNowNanoseconds() - keysHeldSince < kKeyHoldLimit)
        return;
    pointerFrozen = false;
    dispatchHeldKeys(std::exchange(heldKeys, {}));
}

void CX11WindowSystem::CState::dispatchHeldKeys(std::vector<XEvent> keys)
{
    handingHeldKeys = true;
    for (XEvent& key : keys)
        dispatch(key);
    handingHeldKeys = false;
}

bool CX11WindowSystem::CState::isForwardedKey(const XKeyEvent& key) const
{
    // The window is not compared, since forwarding changed it. Before the first forward the stored
    // type is 0, which matches no key event.
    return key.send_event && lastForwardedKey.type == key.type && lastForwardedKey.keycode == key.keycode &&
           lastForwardedKey.state == key.state && lastForwardedKey.time == key.time;
}

} // namespace zek::platform
