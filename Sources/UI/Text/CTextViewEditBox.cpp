// CTextView's rename edit box and on-screen keyboard. Both are requested by the
// interaction (a flag each) and opened here from an area update, when the paragraph
// positions and the area's borders are current.

#include "UI/Text/CTextView.h"
#include "UI/Text/TextFieldShared.h"

#include "Core/CErrorList.h"
#include "Core/Rounding.h"
#include "UI/KeyCodes.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Resources/CFontObject.h"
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
    // A name typed before the box opened (it was on its way) is its first input. Taken
    // before the focus moves: this view's blur drops what is on its way for it.
    CWindowSharedData* shared = windowSharedData();
    const CPendingEdit::CKeys typed = shared ? shared->pendingEdit.takeKeysFor(getFullName()) : CPendingEdit::CKeys();
    if (CErrorList* error = changeKeyFocus(readout, false))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    mWrapper->onMouseMove(false, -1.0, -1.0);
    invalidateArea();
    if (CErrorList* error = runEventBridged(CString("editbox-shown"), false))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (CErrorList* error = CPendingEdit::handKeys(typed, [shared] {
            return shared ? static_cast<CObject*>(shared->resolveView(shared->keyFocusView())) : nullptr;
        }))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CString CTextView::editBoxTextAfter(const CString& text, const CPendingEdit::CKeys& keys, bool& cancelled)
{
    cancelled = false;
    // One left-aligned line wider than any name: Home, End, Up and Down reach the ends
    // of the text, as in the box.
    constexpr double kUnboundedWidth = 1.0e6;
    CTextWrapper box(nullptr);
    box.setTextWrapped(false);
    box.setTextAlignment(CTextWrapper::kAlignLeft);
    box.setWidth(kUnboundedWidth);
    box.setMaxParagraphLength(mMaxParagraphLength);
    box.setAcceptChars(getAttrString("accept-chars"));
    if (auto* font = dynamic_cast<CFontObject*>(findObject(mFontName)))
        CErrorList::printAndRelease(box.setFontObject(font));
    box.addParagraph(text);
    box.showCaret(true, false);
    for (const CPendingEdit::CKey& key : keys) {
        // The box's view takes these before its wrapper: the edit ends, the text kept.
        if (key.keyCode == keycode::kEnter || key.keyCode == keycode::kTab)
            break;
        bool finished = false;
        box.onKeyPress(key.keyCode, false, key.shift, finished);
        if (box.isCancelled()) {
            cancelled = true;
            return text;
        }
    }
    return box.paragraph(0).displayText;
}

CErrorList* CTextView::toggleVirtualKeyboard()
{
    CObject* window = textfield::findWindowObject(*this);
    if (!window)
        return nullptr;
    // A second request closes the keyboard this window opened last. A keyboard that
    // another field opened (Tab moved the edit on, and that field's keyboard is still
    // closing) is closed too, and this field gets its own: one keyboard per window.
    const CString last = window->getAttrString("last-virtual-keyboard");
    if (CObject* keyboard = last.isEmpty() ? nullptr : findObject(last)) {
        if (CErrorList* error = keyboard->runEvent(CString("close-window")))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
        const CString* own = localPopupWindow();
        if (own && *own == last)
            return nullptr;
    }
    return textfield::openVirtualKeyboard(*this, *window);
}

CErrorList* CTextView::onVirtualKeyboardPress(CVariantMap& arguments)
{
    return textfield::pressVirtualKeyboardKey(*this, arguments);
}

} // namespace zek
