// CTextView's rename edit box and on-screen keyboard. Both are requested by the
// interaction (a flag each) and opened here from the next area update, when the
// paragraph positions and the area's borders are current.

#include "UI/Text/CTextView.h"

#include "Core/CErrorList.h"
#include "Core/Rounding.h"
#include "UI/KeyCodes.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Window/CWindowRenderer.h"
#include "UI/Window/CWindowSharedData.h"

#include <cstdio>

namespace zek {

namespace {

constexpr int32_t kEditBoxZOffset = 10000;

// The number rounded half away from zero at four decimals, written with four.
CString fourDecimals(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.4f", roundHalfAway(value * 10000.0) / 10000.0);
    return CString(text);
}

void putText(CVariantMap& map, const char* name, const CString& text)
{
    map.get(name)->value.setFromString(text);
}

void putInt(CVariantMap& map, const char* name, int32_t value)
{
    map.get(name)->value.setInt(value);
}

} // namespace

void CTextView::buildEditBoxArguments(CVariantMap& arguments)
{
    const CString fullName = getFullName();
    const auto inheritable = [this](const char* own, const char* inherited) {
        const CString& value = getAttrString(own);
        return value == "inherit" ? getAttrString(inherited) : value;
    };
    putText(arguments, "accept-chars", getAttrString("accept-chars"));
    const CString& keyboard = getAttrString("virtual-keyboard-tag");
    putText(arguments, "virtual-keyboard-tag", keyboard.isEmpty() ? CString("ui:virtual-keyboard") : keyboard);
    putInt(arguments, "max-paragraph-length", int32_t(mMaxParagraphLength));
    putInt(arguments, "paragraph-index", mEditedParagraph);
    putText(arguments, "placement", getAttrString("editbox-placement"));
    putText(arguments, "placement-match", fullName);
    putText(arguments, "readout-placement", getAttrString("editbox-readout-placement"));
    putText(arguments, "readout-placement-match", fullName);
    putText(arguments, "tab-group", getAttrString("tab-group"));
    putText(arguments, "text-alignment", inheritable("editbox-text-alignment", "text-alignment"));
    putText(arguments, "text-alignment-v", inheritable("editbox-text-alignment-v", "text-alignment-v"));
    putText(arguments, "temp-editbox-owner", fullName);
    // The fallback paragraph of -1 gives an empty title and y 0.
    const CTextWrapper::Paragraph& paragraph = mWrapper->paragraph(mEditedParagraph);
    putText(arguments, "title", paragraph.displayText);
    putInt(arguments, "z-index", zIndex() + kEditBoxZOffset);
    const bool full = getAttrBool("is-editbox-full");
    putText(arguments, "width", CString(full ? "100%" : "compact"));
    putText(arguments, "height", CString(full ? "100%" : "compact"));
    if (!full) {
        CViewArea* viewArea = area();
        const double left = viewArea ? viewArea->nodeValue(CViewArea::slotInnerBorderLeft) : 0.0;
        putText(arguments, "outer-border",
                CString("L") + fourDecimals(left) + " T" + fourDecimals(paragraph.y / visualScale()));
    }
}

CErrorList* CTextView::openEditBox()
{
    hideEditBox();
    mEditedParagraph = mRequestedEditParagraph >= 0 ? mRequestedEditParagraph : mWrapper->selectedParagraph();
    if (CErrorList* error = scrollParagraphIntoView(mEditedParagraph, 0.0))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    CVariantMap arguments;
    buildEditBoxArguments(arguments);
    CObject* box = nullptr;
    if (CErrorList* error =
            createChild(box, getAttrString("editbox-popup-tag"), CString("temp-editbox"), false, &arguments, nullptr))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    mEditBoxName = box->getFullName();
    const CString readout = mEditBoxName + ".readout";
    listenObject(readout, CString("editbox-text-changed"), CString("editbox-text-changed"));
    if (CErrorList* error = changeKeyFocus(readout, false))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    mWrapper->onMouseMove(false, -1.0, -1.0);
    invalidateArea();
    if (CErrorList* error = runEventBridged(CString("editbox-shown"), false))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CTextView::toggleVirtualKeyboard()
{
    CView* root = rootView();
    CObject* window = root ? findObject(root->getAttrString("window")) : nullptr;
    if (!window)
        return nullptr;
    // A second request closes the keyboard this window opened last.
    const CString last = window->getAttrString("last-virtual-keyboard");
    if (CObject* keyboard = last.isEmpty() ? nullptr : findObject(last)) {
        if (CErrorList* error = keyboard->runEvent(CString("close-window")))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
        return nullptr;
    }
    CVariantMap arguments;
    putText(arguments, "popup-tag", getAttrString("virtual-keyboard-tag"));
    putInt(arguments, "is-popup-toggle-always-create", 1);
    putText(arguments, "window-alignment", CString("bottom-local-center"));
    if (CErrorList* error = runEvent(CString("popup-toggle"), arguments))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    // The keyboard is this view's own popup; the window's popup may be another view's,
    // and a keyboard that is a helper window is never the window's popup.
    const CString* keyboard = localPopupWindow();
    if (CErrorList* error = window->setAttribute(CString("last-virtual-keyboard"),
                                                 keyboard ? *keyboard : CString(), true))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CTextView::onVirtualKeyboardPress(CVariantMap& arguments)
{
    const CString key = arguments.getString("key");
    if (key.isEmpty())
        return nullptr;
    const CString& capsPath = arguments.getString("caps-button");
    CObject* caps = capsPath.isEmpty() ? nullptr : findObject(capsPath);
    const bool capsOn = caps && caps->getAttrBool("is-active");
    int32_t code = 0;
    if (key == "OK") {
        code = int32_t(keycode::kEnter);
    } else if (key == "Cancel") {
        code = int32_t(keycode::kEscape);
    } else if (key == "Bkspace") {
        code = int32_t(keycode::kBackspace);
    } else if (key == "Tab") {
        code = int32_t(keycode::kTab);
    } else if (key == "CAPS") {
        if (caps) {
            if (CErrorList* error = caps->setAttrChecked(CString("is-active"), int32_t(capsOn ? 0 : 1), true))
                return ZEK_PASS_ON_OBJECT(error, getFullName());
            return nullptr;
        }
        code = -1; // a key press the wrapper ignores
    } else {
        // The keys are labelled in upper case and type lower case unless caps is on.
        code = key.charAt(0);
        if (!capsOn && code >= 'A' && code <= 'Z')
            code += 'a' - 'A';
    }
    CVariantMap press;
    putInt(press, "is-ctrl", 0);
    putInt(press, "is-shift", 0);
    putInt(press, "keycode", code);
    if (CErrorList* error = runEvent(CString("key-press"), press))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

} // namespace zek
