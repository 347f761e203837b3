/*
 * Shows paragraphs taken from a title, a dynamic list, a value list or the markup children, and
 * leaves wrapping, selection and caret to the CTextWrapper it owns. init creates that wrapper and
 * initChilds fills it; until then it is null, so the attribute handlers test it first. A change in
 * the source runs updateFromTextSource, which merges the new texts into the wrapper and calls
 * updateCompactSize to publish the new size as attributes. Changes that affect only the looks just
 * invalidate the area.
 */
#include "UI/Text/CTextView.h"
#include "UI/Text/TextFieldShared.h"

#include "Core/CClassInfo.h"
#include "Core/CErrorList.h"
#include "Core/CVariant.h"
#include "Other/CImage.h"
#include "Other/CImageSet.h"
#include "UI/Layout/CValueGraph.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Parameters/CValueList.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"
#include "UI/Text/TextSupport.h"
#include "UI/Views/CViewColorTable.h"
#include "UI/Window/CGlobalSettings.h"
#include "UI/Window/CWindowSharedData.h"

#include <algorithm>
#include <cmath>

namespace zek {

namespace {

// A value that cannot be read as a string gives an empty text, and boolOf and doubleOf then
// convert that empty text.
CString textOf(CVariant& value)
{
    const CString* text = nullptr;
    return value.readString(text) && text ? *text : CString();
}

bool boolOf(CVariant& value)
{
    return textOf(value).toBool();
}

double doubleOf(CVariant& value)
{
    return textOf(value).toDouble();
}

} // namespace

CTextView::CTextView() = default;

CTextView::~CTextView()
{
    // The three targets were given this object as their owner, so they let go here, before any
    // member is destroyed.
    mVisibleLines.clear();
    mValueListSource.release();
    mGlobalSettings.release();
    mDynListSource.release();
}

CObject* CTextView::create()
{
    return new CTextView();
}

void CTextView::registerClass(CClassInfo* info)
{
    // The base class registers first and this class adds its own handlers to the same info.
    CView::registerClass(info);
    info->setAttrHandler("font-name", &forwardAttr<&CTextView::attrFontName>);
    info->setAttrHandler("is-paragraph-hoverable", &forwardAttr<&CTextView::attrIsParagraphHoverable>);
    info->setAttrHandler("is-paragraph-selectable", &forwardAttr<&CTextView::attrIsParagraphSelectable>);
    info->setAttrHandler("is-text-wrapped", &forwardAttr<&CTextView::attrIsTextWrapped>);
    info->setAttrHandler("line-height-modifier", &forwardAttr<&CTextView::attrLineHeightModifier>);
    info->setAttrHandler("max-text-height", &forwardAttr<&CTextView::attrMaxTextHeight>);
    info->setAttrHandler("paragraph-hover-color", &forwardAttr<&CTextView::attrParagraphHoverColor>);
    info->setAttrHandler("paragraph-select-color", &forwardAttr<&CTextView::attrParagraphSelectColor>);
    info->setAttrHandler("paragraph-select-text-color", &forwardAttr<&CTextView::attrParagraphSelectTextColor>);
    info->setAttrHandler("paragraph-spacing", &forwardAttr<&CTextView::attrParagraphSpacing>);
    info->setAttrHandler("text-alignment", &forwardAttr<&CTextView::attrTextAlignment>);
    info->setAttrHandler("text-alignment-v", &forwardAttr<&CTextView::attrTextAlignmentV>);
    info->setAttrHandler("text-color", &forwardAttr<&CTextView::attrTextColor>);
    info->setAttrHandler("text-color1", &forwardAttr<&CTextView::attrTextColor1>);
    info->setAttrHandler("text-color2", &forwardAttr<&CTextView::attrTextColor2>);
    info->setAttrHandler("title", &forwardAttr<&CTextView::attrTitle>);
    info->setEventHandlerWithArgs("auto-click", &forwardEventArgs<&CTextView::onAutoClick>);
    info->setEventHandler("copy", &forwardEvent<&CTextView::onCopy>);
    info->setEventHandler("cursor-timer", &forwardEvent<&CTextView::onCursorTimer>);
    info->setEventHandlerWithArgs("editbox-text-changed", &forwardEventArgs<&CTextView::onEditBoxTextChanged>);
    info->setEventHandler("editbox-timer", &forwardEvent<&CTextView::onEditBoxTimer>);
    info->setEventHandler("paste", &forwardEvent<&CTextView::onPaste>);
    // Both text sources name this event when they start to listen, so this entry is what brings
    // their changes to updateFromTextSource.
    info->setEventHandler("text-source-update", &forwardEvent<&CTextView::updateFromTextSource>);
    info->setEventHandlerWithArgs("virtual-keyboard-press", &forwardEventArgs<&CTextView::onVirtualKeyboardPress>);
}

// ---- initialisation -------------------------------------------------------------------------

CErrorList* CTextView::init()
{
    if (CErrorList* error = CView::init())
        return ZEK_PASS_ON(error);
    mDisabledParagraphOpacity = getAttrDouble("disabled-paragraph-opacity");
    mSeparator = getAttrString("separator-char");
    mUpdateWhenFocused = getAttrBool("do-update-when-focused");
    // Clamped before the cast, because -1 would turn into 4294967295.
    mMaxParagraphLength = uint32_t(std::max(0, getAttrInt("max-paragraph-length")));
    mAcceptEnter = getAttrBool("is-accept-enter");
    mEditOnDoubleClick = getAttrBool("is-editbox-on-dblclick");
    // A double click wins: when it is set, the other two modes stay off whatever their attributes
    // say. Those two do not exclude each other.
    mEditOnSingleClick = !mEditOnDoubleClick && getAttrBool("is-editbox-on-singleclick");
    mEditOnClick = !mEditOnDoubleClick && getAttrBool("is-editbox-on-click");
    mSelectAllOnFocus = getAttrBool("is-select-all-on-focus");
    mVirtualKeyboardAllowed = getAttrBool("is-virtual-keyboard-allowed");
    mSendSameResult = getAttrBool("do-send-same-result");
    if (CErrorList* error = joinTabGroup())
        return ZEK_PASS_ON(error);

    mCaretLayer = addDrawLayer();
    mHoverLayer = addDrawLayer();
    mSelectedLayer = addDrawLayer();
    for (int32_t& layer : mSelectionLayers)
        layer = addDrawLayer();

    mWrapper = std::make_unique<CTextWrapper>(this);
    mWrapper->setPasswordMode(getAttrBool("is-password"));
    mWrapper->setReadOnly(getAttrBool("is-read-only"));
    // A read-only view is a list (its moves and Return), an editable one a text field.
    setKeyRole(mWrapper->isReadOnly() ? keycode::CKeyRole::List : keycode::CKeyRole::TextEdit);
    mWrapper->setAcceptChars(getAttrString("accept-chars"));
    mWrapper->setActiveParagraphPrefix(getAttrString("active-paragraph-prefix"));
    mWrapper->setAllowNoParagraphs(getAttrBool("allow-no-paragraphs"));
    // A handler call made before this point found no wrapper to pass its value to, so the
    // attribute is read here and handed over.
    mTextWrapped = getAttrBool("is-text-wrapped");
    mWrapper->setTextWrapped(mTextWrapped);
    mWrapper->setLongWordsBroken(getAttrBool("is-long-word-broken"));
    mWrapper->setMaxParagraphLength(mMaxParagraphLength);
    mGlobalSettings.init(this, CString("ui.global-settings"), CString(), this, CString());
    mGlobalSettings.setRequired(true);

    // The rest of init concerns only the remove glyph, and a view without removable paragraphs is
    // done here. With them, a missing image set, range or image makes init fail.
    mRemoveGlyph = nullptr;
    if (!getAttrBool("is-paragraph-removable"))
        return nullptr;
    auto* imageSet = dynamic_cast<CImageSetObject*>(findObject(getAttrString("remove-paragraph-image-set")));
    if (!imageSet)
        return ZEK_ERROR("@zekstr_CTextView_init_BadRemoveParagraphImageSet Image set not found");
    // A null range leads to the error below; there is no fallback to the image at index 0 such as
    // findImage offers.
    const CImageSet::CRange* range =
        imageSet->imageSet() ? imageSet->imageSet()->range(getAttrString("remove-paragraph-glyph")) : nullptr;
    const CImage* glyph = range ? imageSet->imageSet()->image(int32_t(range->first)) : nullptr;
    mRemoveGlyph = glyph ? glyph->firstLayer() : nullptr;
    if (!mRemoveGlyph)
        return ZEK_ERROR("@zekstr_CTextView_init_BadRemoveGlyph Glyph not found");
    return nullptr;
}

CErrorList* CTextView::initChilds()
{
    if (CErrorList* error = CView::initChilds())
        return ZEK_PASS_ON(error);
    if (CViewColorTable* table = colorTable()) {
        // The three text colours use consecutive slots from kSlotText. They are entered here as
        // well as in their handlers, because a handler that runs while there is no colour table
        // stores nothing.
        table->setSlotName(kSlotText, getAttrString("text-color"));
        table->setSlotName(kSlotText + 1, getAttrString("text-color1"));
        table->setSlotName(kSlotText + 2, getAttrString("text-color2"));
    }
    // Where the paragraphs come from: a title wins, then a dynamic list, then a value
    // list, then the markup children.
    if (getAttrString("title").isEmpty()) {
        // The branch for markup children only appends, so earlier paragraphs must be gone first.
        mWrapper->clearParagraphs();
        mDynListSource.init(this, CString(), CString(), this, CString("text-source"));
        if (mDynListSource.resolve()) {
            // Both parent values must be in place before updateFromTextSource runs, since it turns
            // them into the id of the sub-list to show.
            mDynListParentId = getAttrInt("dynamic-list-parent-id");
            mDynListParentItem = getAttrInt("dynamic-list-parent-item");
            mDynListSource.listen(CString(CDynListObject::kDynamicListUpdated), CString("text-source-update"));
            const CImage* arrow = CImageSetObject::findImage(CString("is.button"), CString("DynListArrow"), false);
            mSubListArrow = arrow ? arrow->firstLayer() : nullptr;
            if (CErrorList* error = updateFromTextSource())
                return ZEK_PASS_ON(error);
        } else {
            // The same attribute is now tried as a value list. Only this attempt can be forced,
            // because failing the first one is normal for an attribute that names a value list.
            mValueListSource.init(this, CString(), CString(), this, CString("text-source"));
            mValueListSource.setRequired(getAttrBool("is-text-source-forced"));
            mValueListSource.listen(CString(CValueList::kValuesChanged), CString("text-source-update"));
            if (mValueListSource.resolve()) {
                if (CErrorList* error = updateFromTextSource())
                    return ZEK_PASS_ON(error);
            } else {
                // Neither list was found. This branch sizes the view itself, which
                // updateFromTextSource does for the other two.
                CStringArray texts;
                CValueList::collectContentText(this, texts);
                for (int32_t i = 0; i < texts.count(); ++i)
                    mWrapper->addParagraph(texts[i]);
                if (CErrorList* error = updateCompactSize())
                    return ZEK_PASS_ON(error);
            }
        }
    }
    const int32_t maxItems = getAttrInt("max-item-count");
    if (maxItems > 0) {
        // The spacing is in layout units while the font metrics are scaled: scale it too,
        // so that the height is right at every visual scale.
        const double scale = visualScale();
        double ascent = 0.0;
        double descent = 0.0;
        mWrapper->scaledFontMetrics(ascent, descent);
        // Allows for one line more than maxItems, then divides by the scale to return to layout
        // units. With 4 items, ascent plus descent 20, spacing 3 and scale 2 the height is (5 x 20
        // + 4 x 3 x 2) / 2 = 62.
        const double height =
            ((maxItems + 1) * (ascent + descent) + maxItems * mWrapper->paragraphSpacing() * scale) / scale;
        if (CErrorList* error = setAttrChecked(CString("max-text-height"), height, true))
            return ZEK_PASS_ON(error);
    }
    // Done last, because a paragraph must exist before it can be selected. Without the attribute
    // the index is -1.
    mWrapper->selectParagraph(getAttrInt("selected-paragraph", -1));
    keepSelectionInView();
    return nullptr;
}

void CTextView::keepSelectionInView()
{
    // Notes the paragraph and a deadline one second ahead, which updateCompactSize compares with
    // the frame time. The queued update asks for a layout even when nothing else has changed.
    mKeepVisibleParagraph = mWrapper->selectedParagraph();
    mKeepVisibleDeadline = getFrameTime() + 1.0;
    if (CViewArea* viewArea = area())
        viewArea->graph().queueCompactSizeUpdate(viewArea);
}

// ---- tab groups -------------------------------------------------------------------------------

CString CTextView::tabGroupName(const CString& group)
{
    return textfield::tabGroupName(group);
}

CValueList* CTextView::findTabGroupList()
{
    return textfield::findTabGroupList(rootView(), mTabGroupListName);
}

CErrorList* CTextView::joinTabGroup()
{
    mTabGroupListName = textfield::tabGroupListName(getAttrString("tab-group"));
    // No list name means no tab group, which is a success. Otherwise the name stays in the member,
    // because leaveTabGroup needs it together with the view's full name to undo the entry made
    // here.
    if (mTabGroupListName.isEmpty())
        return nullptr;
    if (CErrorList* error = textfield::joinTabGroup(rootView(), mTabGroupListName,
                                                    getAttrString("value-list-manual-tag"),
                                                    getAttrString("full-name")))
        return ZEK_PASS_ON(error);
    return nullptr;
}

void CTextView::leaveTabGroup()
{
    textfield::leaveTabGroup(rootView(), mTabGroupListName, getAttrString("full-name"));
}

void CTextView::notifyOwner()
{
    // The group's list knows the view by its full name, so the entry is taken out before the base
    // class does its part.
    leaveTabGroup();
    CView::notifyOwner();
}

// ---- text source --------------------------------------------------------------------------------

CString CTextView::cutAtSeparator(const CString& text, const CString& separator)
{
    if (separator.isEmpty())
        return text;
    // Cuts at the last separator: with "/" the text "a/b/c" becomes "a/b". A text whose only
    // separator comes first becomes empty, and one without a separator stays whole.
    const int32_t last = text.findReverse(separator);
    return last >= 0 ? text.mid(0, last) : text;
}

// Serves the first fill and every later change. It collects the texts to show, sets the disabled
// state, merges the texts into the wrapper, then updates size and highlights. When neither source
// resolves, the texts stay empty and the view ends disabled, showing the "no-items-title" text.
CErrorList* CTextView::updateFromTextSource()
{
    mNoItems = false;
    CStringArray texts;
    int32_t active = -1;
    if (CDynList* dynList = mDynListSource.resolve()) {
        mDynListGroup = dynList->getSubListId(mDynListParentId, mDynListParentItem);
        // mItemTexts keeps the items uncut, while texts gets the versions to show.
        mItemTexts.clear();
        dynList->forgetList(mDynListGroup);
        dynList->getListItems(mDynListGroup, mItemTexts);
        for (int32_t i = 0; i < mItemTexts.count(); ++i) {
            CString text = cutAtSeparator(mItemTexts[i], mSeparator);
            // A flagged item shows as a disabled paragraph.
            if (dynList->isItemChecked(mDynListGroup, i)) {
                CString marked;
                CValueList::setItemAvailable(marked, text, false);
                text = marked;
            }
            texts.add(text);
        }
        active = dynList->getSelectedIndex(mDynListGroup);
    } else if (CValueList* list = mValueListSource.resolve()) {
        mItemTexts.assign(list->values());
        const int32_t single = getAttrInt("text-source-single-value", -1);
        if (single < 0) {
            for (int32_t i = 0; i < mItemTexts.count(); ++i)
                texts.add(cutAtSeparator(mItemTexts[i], mSeparator));
        } else {
            // An index past the end gives one empty paragraph rather than none, so the view stays
            // enabled and does not show the title for no items.
            texts.add(single < mItemTexts.count() ? cutAtSeparator(mItemTexts[single], mSeparator) : CString());
        }
    }
    // The attribute is set in both directions, so a view disabled for lack of items is enabled
    // again when some arrive. Whatever value it had before is overwritten.
    if (texts.count() == 0) {
        if (CErrorList* error = setAttrChecked(CString("is-disabled"), int32_t(1), true))
            return ZEK_PASS_ON(error);
        mWrapper->clearParagraphs();
        mNoItems = true;
    } else if (CErrorList* error = setAttrChecked(CString("is-disabled"), int32_t(0), true)) {
        return ZEK_PASS_ON(error);
    }

    // Merge: keep the records, re-set only what changed, so only that re-wraps.
    while (mWrapper->paragraphCount() > texts.count())
        mWrapper->removeParagraph(mWrapper->paragraphCount() - 1);
    // A changed text is set, not updated: one that only lost (or gained) its "[N/A]" mark
    // has the same display text and must still change the paragraph's disabled flag.
    const int32_t kept = mWrapper->paragraphCount();
    // Going from A, B, C to A, X, the loop above has removed C; here A is left alone and only B is
    // set anew. A paragraph left over from the state without items is overwritten like any other.
    for (int32_t i = 0; i < texts.count(); ++i) {
        if (i >= kept)
            mWrapper->addParagraph(texts[i]);
        else if (!(mWrapper->paragraph(i).sourceText == texts[i]))
            mWrapper->setParagraphText(i, texts[i]);
    }
    if (mNoItems)
        mWrapper->addParagraph(getAttrString("no-items-title"));
    if (active >= 0)
        mWrapper->setAltTextParagraph(active);

    if (CErrorList* error = updateCompactSize())
        return ZEK_PASS_ON(error);
    // The merge and the new size may have moved paragraphs, so the highlights are placed after
    // both.
    updateHighlightLayers();
    invalidateArea();
    // Run last, so that its handlers find the new texts, size and highlights in place.
    if (CErrorList* error = runEventBridged(CString("text-source-updated"), false))
        return ZEK_PASS_ON(error);
    return nullptr;
}

// ---- selection and notifications ------------------------------------------------------------

CErrorList* CTextView::updateSelectedParagraph(bool notify)
{
    mWrapper->updateLayout();
    const int32_t selected = mWrapper->selectedParagraph();
    const int32_t count = mWrapper->paragraphCount();
    // With 5 paragraphs a selection of 7 becomes 4 and one of -1 becomes 0; with no paragraphs the
    // target is -1.
    const int32_t target = count == 0 ? -1 : selected < 0 ? 0 : std::min(selected, count - 1);
    // An unchanged index is enough to stop only when its paragraph is enabled; a disabled one goes
    // on to the event and to selectParagraph.
    if (target == selected && !mWrapper->paragraph(target).disabled)
        return nullptr;
    if (notify) {
        // The event runs before the selection moves, and an error from it leaves the selection as
        // it was.
        if (CErrorList* error = runEventBridged(CString("selected-paragraph-changed"), false))
            return ZEK_PASS_ON(error);
    }
    mWrapper->selectParagraph(target);
    return nullptr;
}

CErrorList* CTextView::notifyTextChanged()
{
    if (CErrorList* error = runEventBridged(CString("text-changed"), false))
        return ZEK_PASS_ON(error);
    return nullptr;
}

CErrorList* CTextView::updateCompactSize()
{
    // Without a wrapper there is nothing to measure, which counts as success.
    if (!mWrapper)
        return nullptr;
    double width = 0.0;
    double height = 0.0;
    mWrapper->getTextSize(width, height);
    const double scale = visualScale();
    // Only an unwrapped text has a width of its own to publish; a wrapped one leaves
    // "compact-width" as it is.
    if (!mTextWrapped) {
        if (!mWrapper->isReadOnly())
            width += 2.0; // room for the caret
        // The arrows stand clear of the longest name.
        width += subListArrowRoom();
        // The wrapper measures in scaled pixels and the attribute is in layout units, hence the
        // division.
        if (CErrorList* error = setAttrChecked(CString("compact-width"), width / scale, true))
            return ZEK_PASS_ON(error);
    }
    // Rounded up before the division, so the text gets whole pixels: a height of 40.2 at scale 2
    // becomes 41 / 2 = 20.5.
    if (CErrorList* error = setAttrChecked(CString("compact-height"), std::ceil(height) / scale, true))
        return ZEK_PASS_ON(error);
    if (CErrorList* error = updateScrollRatios())
        return ZEK_PASS_ON(error);
    mWrapper->refreshCaret();
    // For a second after initChilds every re-layout keeps the initial selection in view.
    if (mKeepVisibleDeadline > getFrameTime())
        if (CErrorList* error = scrollToParagraph(1.0))
            return ZEK_PASS_ON(error);
    return nullptr;
}

double CTextView::subListArrowRoom()
{
    // Without an arrow image or a dynamic list no arrow can appear, so no room is needed.
    CDynList* dynList = mSubListArrow ? mDynListSource.resolve() : nullptr;
    if (!dynList)
        return 0.0;
    // One paragraph with a sub-list is enough, as the room is a single arrow's width however many
    // there are. An id of -1 means that the paragraph has none.
    for (int32_t i = 0; i < mWrapper->paragraphCount(); ++i)
        if (dynList->getSubListId(mDynListGroup, i) != -1)
            return std::ceil(textsupport::extentWidthOf(*mSubListArrow, visualScale()));
    return 0.0;
}

CErrorList* CTextView::dumpXML(CObject* object, int32_t depth, const CStringArray* extraLines)
{
    // The caller's lines are copied, so the wrapper's layout can be added without changing the
    // caller's array.
    CStringArray lines;
    if (extraLines)
        lines.assign(*extraLines);
    if (mWrapper)
        mWrapper->dumpLayout(lines);
    if (CErrorList* error = CView::dumpXML(object, depth, &lines))
        return ZEK_PASS_ON(error);
    return nullptr;
}

// ---- attributes ---------------------------------------------------------------------------------

CErrorList* CTextView::attrFontName(CVariant& value)
{
    const CString name = textOf(value);
    if (name.isEmpty())
        return ZEK_ERROR("@zekstr_CTextView_attrFontName_FontNameEmpty Attribute 'font-name' is empty");
    // The current name given again costs no look-up, no new wrapping and no size update.
    if (mFontNameSet && name == mFontName)
        return nullptr;
    // Stored before the look-up: the same failing name is not looked up again.
    mFontName = name;
    mFontNameSet = true;
    auto* font = dynamic_cast<CFontObject*>(findObject(name));
    if (!font)
        return ZEK_ERROR("@zekstr_CTextView_attrFontName_NoFont Font '%1' not found.", name);
    if (!mWrapper)
        return nullptr;
    if (CErrorList* error = mWrapper->setFontObject(font))
        return ZEK_PASS_ON(error);
    // Another font changes the glyph sizes, so the compact size has to be published again.
    if (CErrorList* error = updateCompactSize())
        return ZEK_PASS_ON(error);
    return nullptr;
}

CErrorList* CTextView::attrTitle(CVariant& value)
{
    if (!mWrapper)
        return nullptr;
    const bool focused = mFocused;
    // A title that arrives while the view has the focus is dropped, so that it does not replace
    // what is being edited, unless "do-update-when-focused" allows it.
    if (focused && !mUpdateWhenFocused)
        return nullptr;
    const CString title = textOf(value);
    // The count is tested too: when several paragraphs are held, they must be replaced even if the
    // first one equals the title.
    if (title == mWrapper->paragraph(0).displayText && mWrapper->paragraphCount() < 2)
        return nullptr;
    mTitle = title;
    mWrapper->clearParagraphs();
    mWrapper->addParagraph(title);
    if (CErrorList* error = updateCompactSize())
        return ZEK_PASS_ON(error);
    invalidateArea();
    // The old selection belonged to the paragraph just replaced, so a focused view gets its whole
    // new text selected.
    if (focused)
        mWrapper->selectAll(true);
    if (CErrorList* error = runEventBridged(CString("title-changed"), false))
        return ZEK_PASS_ON(error);
    return nullptr;
}

CErrorList* CTextView::attrIsParagraphHoverable(CVariant& value)
{
    if (mWrapper)
        mWrapper->setParagraphHoverOn(boolOf(value));
    return nullptr;
}

CErrorList* CTextView::attrIsParagraphSelectable(CVariant& value)
{
    if (mWrapper)
        mWrapper->setParagraphSelectionOn(boolOf(value));
    return nullptr;
}

CErrorList* CTextView::attrIsTextWrapped(CVariant& value)
{
    // Stored here as well as in the wrapper, because updateCompactSize reads the member to decide
    // whether to publish a width.
    mTextWrapped = boolOf(value);
    if (mWrapper)
        mWrapper->setTextWrapped(mTextWrapped);
    return nullptr;
}

CErrorList* CTextView::attrLineHeightModifier(CVariant& value)
{
    if (mWrapper)
        mWrapper->setLineHeightModifier(doubleOf(value));
    return nullptr;
}

CErrorList* CTextView::attrParagraphSpacing(CVariant& value)
{
    if (mWrapper)
        mWrapper->setParagraphSpacing(doubleOf(value));
    return nullptr;
}

CErrorList* CTextView::attrMaxTextHeight(CVariant& value)
{
    mMaxTextHeight = doubleOf(value);
    // No measured height is negative, so the remembered value cannot match the next one.
    mLastTextHeight = -1.0;
    if (CViewArea* viewArea = area()) {
        // The area may keep its rectangle when only the limit changes, so the notification is
        // forced before the change is queued.
        viewArea->setForceNotify();
        viewArea->graph().queueAreaChanged(viewArea);
    }
    return nullptr;
}

CErrorList* CTextView::attrTextAlignment(CVariant& value)
{
    if (!mWrapper)
        return nullptr;
    const CString text = textOf(value);
    // An empty or unknown word gives centred text.
    mWrapper->setTextAlignment(text == "left"      ? CTextWrapper::kAlignLeft
                               : text == "right"   ? CTextWrapper::kAlignRight
                               : text == "justify" ? CTextWrapper::kAlignJustify
                                                   : CTextWrapper::kAlignCentre);
    invalidateArea();
    return nullptr;
}

CErrorList* CTextView::attrTextAlignmentV(CVariant& value)
{
    if (!mWrapper)
        return nullptr;
    // Only "top" is recognised; another value, even an empty one, turns top alignment off.
    mWrapper->setTopAligned(textOf(value) == "top");
    invalidateArea();
    return nullptr;
}

// Shared by the colour handlers, which differ only in their slot. The table is given the colour's
// name; without a table the name is not kept, though the area is still repainted.
CErrorList* CTextView::setSlotAndInvalidate(int32_t slot, CVariant& value)
{
    if (CViewColorTable* table = colorTable())
        table->setSlotName(slot, textOf(value));
    invalidateArea();
    return nullptr;
}

CErrorList* CTextView::attrParagraphHoverColor(CVariant& value)
{
    return setSlotAndInvalidate(kSlotHover, value);
}

CErrorList* CTextView::attrParagraphSelectColor(CVariant& value)
{
    return setSlotAndInvalidate(kSlotSelect, value);
}

CErrorList* CTextView::attrParagraphSelectTextColor(CVariant& value)
{
    return setSlotAndInvalidate(kSlotSelectText, value);
}

CErrorList* CTextView::attrTextColor(CVariant& value)
{
    return setSlotAndInvalidate(kSlotText, value);
}

CErrorList* CTextView::attrTextColor1(CVariant& value)
{
    return setSlotAndInvalidate(kSlotText + 1, value);
}

CErrorList* CTextView::attrTextColor2(CVariant& value)
{
    return setSlotAndInvalidate(kSlotText + 2, value);
}

// ---- the wrapper's owner ----------------------------------------------------------------------

void CTextView::queueAreaChanged()
{
    // A view without an area has nothing to queue. Otherwise the notification is forced, so that a
    // change of the text reaches the view even when its rectangle stays the same.
    if (CViewArea* viewArea = area()) {
        viewArea->setForceNotify();
        viewArea->graph().queueAreaChanged(viewArea);
    }
}

// The rectangle is ignored and the whole area is invalidated, since the highlights may have to
// move as well.
void CTextView::invalidateRect(const Rect&)
{
    // Called from inside wrapper operations, which may hold line pointers: the layers are
    // placed again by the next prepareDraw, not here, so that no re-wrap runs under them.
    mHighlightsDirty = true;
    invalidateArea();
}

// Unlike invalidateRect this leaves mHighlightsDirty alone, so it asks for a repaint without
// having the highlights placed again.
void CTextView::invalidateView()
{
    invalidateArea();
}

} // namespace zek
