/*
 * Translates a view's attributes into settings of its layout area and keeps the values inherited
 * through the view tree: root, dynamic flag, z-index and effective opacities. init links the view
 * to its parent and builds the area from the parent's, so a parent has to be initialised before
 * its children. After that, attribute changes arrive through the handlers entered in
 * registerClass, which parse the value and pass it to mArea. Handlers that set geometry use mArea
 * without a test and so depend on init having built it. Redraw requests collect in the view's
 * dirty state and are queued at the area's graph. Errors travel up as CErrorList pointers, with
 * null for success.
 */
#include "UI/Views/CViewBasePlacement.h"

#include "Core/CConsole.h"
#include "Core/CStringArray.h"
#include "Core/Rounding.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Views/ViewConsole.h"
#include "UI/Window/CWindowSharedData.h"

#include <cmath>

namespace zek {

namespace {

// The change test of stored opacities: a difference larger than the double's epsilon
// relative to the two magnitudes.
bool differs(double a, double b)
{
    // The comparison is strict, so two zeros count as equal. With a NaN it is false, so the
    // opacity setters treat NaN as no change and keep the stored value.
    return std::fabs(a - b) > 2.2204461e-16 * (std::fabs(a) + std::fabs(b));
}

double clamp01(double v)
{
    // NaN fails both comparisons and comes back unchanged; the setters then drop it through
    // differs.
    return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

const CString& textOf(CVariant& value)
{
    // The result refers either to the text readString pointed at or to the shared empty string. It
    // is no copy, so it must not be used after the value's text may have changed; setSize copies
    // it for that reason.
    const CString* text = nullptr;
    return value.readString(text) ? *text : CString::emptyString();
}

double numberOf(CVariant& value, double def)
{
    // The default is returned when the read fails, even if readDouble wrote to number before
    // failing.
    double number = def;
    return value.readDouble(number) ? number : def;
}

bool flagOf(CVariant& value)
{
    // An unreadable value counts as false, so it enables, hides or disables nothing.
    bool flag = false;
    return value.readBool(flag) && flag;
}

// "50%" -> 0.5 for the opacity; a text without "%" read as a number.
double fractionOrNumber(const CString& text)
{
    if (text.matchWildcard("*%"))
        return CViewBasePlacement::parsePercent(text);
    // Without the percent sign nothing is divided: "0.5" gives 0.5, while "50" gives 50, which
    // attrOpacity then clamps to 1.
    return text.toDouble();
}

} // namespace

CViewBasePlacement::CViewBasePlacement() = default;

CViewBasePlacement::~CViewBasePlacement()
{
    // The view owns its area, which init creates. Deleting it needs the complete CViewArea type,
    // hence the include in this file.
    delete mArea;
    mArea = nullptr;
}

CErrorList* CViewBasePlacement::init()
{
    if (CErrorList* error = CObject::init())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    debug = getAttrBool("debug");
    name = getFullName();
    const bool isRoot = getAttrBool("is-root-view");
    CWindowSharedData* sharedData = nullptr;
    // An error from this lookup ends init before the area is built or the parent links are set.
    if (CErrorList* error = findObjectChecked(sharedData, "ui.window-shared-data"))
        return ZEK_PASS_ON_OBJECT(error, getFullName());

    // The root ends every upward walk: its parent pointer is null, and its z-index of 0 is the
    // base its children count from. Its area has no parent area.
    if (isRoot) {
        // Deleting the old area first keeps a repeated init from leaking it; on a new view the
        // pointer is expected to be null, where delete does nothing.
        delete mArea;
        mArea = new CViewArea(this, nullptr, false);
        mRootView = this;
        mParentView = nullptr;
        mIsDecorative = getAttrBool("is-decorative");
        mIsDynamic = false;
        mZIndex = 0;
    } else {
        // The parent is the owning object and must itself be a view. Any other owner, or none,
        // makes the cast null and init fails.
        mParentView = dynamic_cast<CViewBasePlacement*>(owner());
        if (!mParentView)
            return ZEK_ERROR_OBJECT(getFullName(), "@zekstr_CViewBasePlacement_init_NoParentView Unable to locate parent view.");
        // The root pointer is copied down one level at a time, so it is null here if the parent's
        // init has not set it. This check catches a wrong initialisation order before the parent's
        // area is used.
        mRootView = mParentView->mRootView;
        if (!mRootView)
            return ZEK_ERROR_OBJECT(getFullName(), "@zekstr_CViewBasePlacement_init_NoRootView Unable to locate root view.");
        mIsScrollable = getAttrBool("is-scrollable");
        delete mArea;
        mArea = new CViewArea(this, mParentView->mArea, mIsScrollable);

        // A non-zero level of the view's own wins over anything inherited.
        const int32_t unclipLevel = getAttrInt("unclip-level");
        if (unclipLevel != 0) {
            mArea->setUnclipLevel(unclipLevel);
        } else {
            // A positive level grows by one per generation, so a parent at 2 gives 3 here and 4
            // for a child of this view. A negative level is inherited unchanged. With 0 the new
            // area keeps its initial level.
            const int32_t parentLevel = mParentView->mArea->unclipLevel();
            if (parentLevel > 0)
                mArea->setUnclipLevel(parentLevel + 1);
            else if (parentLevel < 0)
                mArea->setUnclipLevel(parentLevel);
        }

        mIsDecorative = getAttrBool("is-decorative");
        // Dynamic is inherited: one dynamic ancestor makes the views below it dynamic, until
        // "is-force-non-dynamic" breaks the chain. Views under the forced one then inherit false.
        mIsDynamic = mParentView->mIsDynamic || getAttrBool("is-dynamic");
        if (getAttrBool("is-force-non-dynamic"))
            mIsDynamic = false;
        // Has to follow the dynamic flag and the parent link, since both decide which base value
        // is used.
        initZIndex();
    }
    // The products walk up mParentView, so they are computed only after the links above are set.
    updateEffectiveOpacity();
    updateEffectiveDrawOpacity();
    return nullptr;
}

void CViewBasePlacement::initZIndex()
{
    // Three forms are accepted: "topmost N" for an absolute value, "N path" for an offset from
    // another view, and a plain N for an offset from the parent's level.
    const CString& text = getAttrString("z-index");
    // The blank belongs to the prefix. "topmost 3" gives 3 * 100000 + 900000000 = 900300000,
    // whatever the parent's level is. The largest N that fits in 32 bits is 12474; from 12475 on
    // the result wraps to a negative number.
    if (text.length() >= 8 && text.mid(0, 8) == "topmost ") {
        // Signed 32-bit arithmetic that wraps, as the stored value does.
        mZIndex = int32_t(uint32_t(text.mid(8).toInt()) * 100000u + 900000000u);
        return;
    }
    const int32_t blank = text.find(" ");
    // Only the first blank separates; everything after it is the path, further blanks included.
    const int32_t offset = (blank >= 0 ? text.mid(0, blank) : text).toInt();
    if (blank >= 0) {
        const CString path = text.mid(blank + 1);
        // The target's z-index is read once, at this moment. The target should already have been
        // through init, and later changes to it are not followed.
        if (auto* target = dynamic_cast<CViewBasePlacement*>(findObject(path))) {
            mZIndex = int32_t(uint32_t(offset) + uint32_t(target->mZIndex));
            return;
        }
        // A missing target is only reported. The offset is kept and the view is placed by the
        // parent rule below.
        printViewLine(CString("Z-index target not found: ") + path, getFullName());
    }
    // The parent can set separate base levels for its dynamic and static children. An attribute
    // value of 0 counts as not set and falls back to the parent's own z-index.
    const char* levelName = mIsDynamic ? "z-index-dynamic-childs" : "z-index-static-childs";
    int32_t level = mParentView->getAttrInt(levelName);
    if (level == 0)
        level = mParentView->mZIndex;
    // The count is the number of children the parent holds now, so views initialised as the parent
    // grows get rising values. Direct children of the root also get 100000 per count, which leaves
    // room for their descendants in between. With 3 children under a root at level 0 and offset 0,
    // a static view gets 1000 + 0 + 3 + 0 + 300000 = 301003 and a dynamic one 301503. A single
    // static child below the first gets 1000 + 301003 + 1 = 302004.
    const uint32_t count = uint32_t(mParentView->childCount());
    const uint32_t band = mParentView == mRootView ? count * 100000u : 0u;
    mZIndex = int32_t((mIsDynamic ? 1500u : 1000u) + uint32_t(level) + count + uint32_t(offset) + band);
}

double CViewBasePlacement::getCoverOpacity()
{
    return 0.0;
}

// Setting the same value again does nothing: no event, no redraw, no notification.
CErrorList* CViewBasePlacement::setDisabled(bool disabled)
{
    if (disabled == mDisabled)
        return nullptr;
    // Stored before the event, so code run by "mouse-exit" already sees the new state. The event
    // lets the view drop its "hover" state, which CViewBaseCtlEvents switches off there.
    mDisabled = disabled;
    if (CErrorList* error = runEvent("mouse-exit"))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    // Descendants are redrawn as well, since onDisabledChanged passes the change on to them.
    invalidateArea();
    invalidateChilds();
    if (CErrorList* error = onDisabledChanged())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

// Carries the notification down the tree, depth first, and stops at the first error. The
// children's own mDisabled flags are not touched; objects that are not views are skipped together
// with what they hold.
CErrorList* CViewBasePlacement::onDisabledChanged()
{
    for (int i = 0; i < childCount(); ++i)
        if (auto* child = dynamic_cast<CViewBasePlacement*>(childAt(i)))
            if (CErrorList* error = child->onDisabledChanged())
                return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

// ---- redraw requests ----------------------------------------------------------------

void CViewBasePlacement::invalidateArea()
{
    // A negative stamp blocks redraw requests altogether. A view that is hidden, itself or through
    // an ancestor, is not queued.
    if (mRedrawStamp < 0 || !mArea || !mArea->isEffectivelyVisible())
        return;
    mRedrawStamp = 0;
    // From now on invalidateRect returns early, because single rectangles add nothing to a full
    // redraw.
    mWholeViewDirty = true;
    mArea->graph().queueRedraw(mArea);
}

// The rectangle is given relative to the view's own origin.
void CViewBasePlacement::invalidateRect(const CViewAreaRect& rect)
{
    // Rectangles thinner than 1e-5 in either direction, negative sizes included, are dropped as
    // empty.
    if (mRedrawStamp < 0 || mWholeViewDirty || rect.width < 1e-5 || rect.height < 1e-5 || !mArea)
        return;
    mRedrawStamp = 0;
    // A copy is moved to the coordinates of the total rectangle, so the caller's rectangle stays
    // as it was. For a view at (100, 40), a rectangle at (5, 5) is stored at (105, 45).
    CViewAreaRect moved = rect;
    moved.x += mArea->totalRect().x;
    moved.y += mArea->totalRect().y;
    mDirtyRects.add(moved);
    mArea->graph().queueRedraw(mArea);
}

void CViewBasePlacement::invalidateChilds()
{
    for (int i = 0; i < childCount(); ++i) {
        if (auto* child = dynamic_cast<CViewBasePlacement*>(childAt(i))) {
            child->invalidateArea();
            // The walk goes on below a child even when invalidateArea returned early for it,
            // because each view decides for itself.
            child->invalidateChilds();
        }
    }
}

// ---- opacity --------------------------------------------------------------------------

void CViewBasePlacement::setOpacity(double opacity)
{
    // Guards against redraws for a repeated value, for example one set again on each step of an
    // animation.
    if (!differs(opacity, mOpacity))
        return;
    mOpacity = opacity;
    // The effective value is brought up to date before the redraw is queued.
    updateEffectiveOpacity();
    invalidateArea();
}

void CViewBasePlacement::setDrawOpacity(double opacity)
{
    if (!differs(opacity, mDrawOpacity))
        return;
    // Same sequence as setOpacity, on a separate set of fields; the two opacities are never
    // multiplied with each other here.
    mDrawOpacity = opacity;
    updateEffectiveDrawOpacity();
    invalidateArea();
}

void CViewBasePlacement::updateEffectiveOpacity()
{
    const double old = mEffectiveOpacity;
    // Multiplies the views' own opacities up to the root instead of using the parent's effective
    // value, so the result does not depend on the parent having been updated. A view at 0.5 under
    // a parent at 0.8 and a root at 1 gets 0.4.
    double product = mOpacity;
    for (CViewBasePlacement* v = mParentView; v; v = v->mParentView)
        product *= v->mOpacity;
    mEffectiveOpacity = product;
    // If the product did not change, the children's products did not change through this view
    // either, so the whole subtree can be skipped.
    if (!differs(old, product))
        return;
    for (int i = 0; i < childCount(); ++i)
        if (auto* child = dynamic_cast<CViewBasePlacement*>(childAt(i)))
            child->updateEffectiveOpacity();
}

void CViewBasePlacement::updateEffectiveDrawOpacity()
{
    const double old = mEffectiveDrawOpacity;
    double product = mDrawOpacity;
    // Works as in updateEffectiveOpacity, including the early stop, but reads the ancestors'
    // mDrawOpacity.
    for (CViewBasePlacement* v = mParentView; v; v = v->mParentView)
        product *= v->mDrawOpacity;
    mEffectiveDrawOpacity = product;
    if (!differs(old, product))
        return;
    for (int i = 0; i < childCount(); ++i)
        if (auto* child = dynamic_cast<CViewBasePlacement*>(childAt(i)))
            child->updateEffectiveDrawOpacity();
}

CErrorList* CViewBasePlacement::updateArea()
{
    if (!mArea)
        return nullptr;
    if (CErrorList* error = mArea->update())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

double CViewBasePlacement::windowScale() const
{
    // Before init there is no area, and the factor 1 leaves sizes unscaled.
    return mArea ? mArea->scaleRecord().layoutScale : 1.0;
}

// ---- parsing ------------------------------------------------------------------------------

CViewBasePlacement::CBorder CViewBasePlacement::parseBorder(const CString& text, bool round, bool scale)
{
    // Parts are applied from left to right onto borders that start at their CBorder defaults. With
    // zero defaults and no scaling, "10 L5 *T+2" first sets all sides to 10, then left to 5, then
    // adds 2 to top: left 5, top 12, right 10, bottom 10.
    CBorder border;
    CStringArray parts;
    text.split(parts, ' ', true, true);
    for (int p = 0; p < parts.count(); ++p) {
        const CString& part = parts[p];
        bool additive = false;
        bool left = false, top = false, right = false, bottom = false;
        int32_t i = 0;
        // Reads the prefix of a part: side letters in either case and "*" for adding, in any
        // order. The first other character starts the number.
        for (; i < part.length(); ++i) {
            const int32_t c = part.charAt(i);
            if (c == '*')
                additive = true;
            else if (c == 'L' || c == 'l')
                left = true;
            else if (c == 'T' || c == 't')
                top = true;
            else if (c == 'R' || c == 'r')
                right = true;
            else if (c == 'B' || c == 'b')
                bottom = true;
            else
                break;
        }
        const bool named = left || top || right || bottom;
        if (i == part.length()) {
            if (named)
                continue; // side letters without a number change nothing
        }
        // One plus sign may separate prefix and number. It has to be skipped here because the
        // check below does not accept it.
        if (i < part.length() && part.charAt(i) == '+')
            ++i;
        const CString number = part.mid(i);
        for (int32_t k = 0; k < number.length(); ++k) {
            const int32_t c = number.charAt(k);
            if (!((c >= '0' && c <= '9') || c == '-' || c == '.')) {
                // Bad syntax is printed, not returned as an error. The sides set by earlier parts
                // stay: "4 x8" reports the text and yields 4 on the sides named by the first part,
                // which is all of them.
                printViewLine(CString("Invalid border syntax: '") + text + "' (2)", getFullName());
                return border;
            }
        }
        double value = number.toDouble();
        // Scaling comes before rounding so that the final value is whole: 3 at scale 1.25 is 3.75
        // and becomes 4. Rounding first would leave 3.75.
        if (scale)
            value *= windowScale();
        if (round)
            value = roundHalfAway(value);
        // A number without side letters stands for all four sides.
        if (!named)
            left = top = right = bottom = true;
        auto apply = [&](bool on, double& side) {
            if (on)
                side = additive ? side + value : value;
        };
        apply(left, border.left);
        apply(top, border.top);
        apply(right, border.right);
        apply(bottom, border.bottom);
    }
    return border;
}

double CViewBasePlacement::parsePercent(const CString& text)
{
    if (text.isEmpty())
        return 0.0;
    // Drops the last character without checking that it is a percent sign, so callers have to test
    // for it first. "50%" gives 0.5, but "50" would be read as 5 and give 0.05.
    return text.mid(0, text.length() - 1).toDouble() * 0.01;
}

// The caller names the two outer words, so one function serves both axes: "left" or "top" is -1,
// "center" 0, "right" or "bottom" 1. On an unknown word code is left untouched and false is
// returned.
bool CViewBasePlacement::alignmentCode(const CString& text, const char* low, const char* high, int32_t& code)
{
    if (text == low)
        code = -1;
    else if (text == "center")
        code = 0;
    else if (text == high)
        code = 1;
    else
        return false;
    return true;
}

// ---- placement attributes ---------------------------------------------------------------

CErrorList* CViewBasePlacement::attrAlignmentH(CVariant& value)
{
    int32_t code = 0;
    // The word is checked before the area is touched, so an invalid one leaves the old alignment
    // in force. The other three alignment handlers work the same way.
    if (!alignmentCode(textOf(value), "left", "right", code))
        return ZEK_ERROR_OBJECT(getFullName(), "@zekstr_CViewBasePlacement_attrAlignmentH_InvalidAlignmentH Invalid alignment-h '%1'.",
                                textOf(value));
    mArea->setAlignmentH(code);
    return nullptr;
}

CErrorList* CViewBasePlacement::attrAlignmentV(CVariant& value)
{
    int32_t code = 0;
    if (!alignmentCode(textOf(value), "top", "bottom", code))
        return ZEK_ERROR_OBJECT(getFullName(), "@zekstr_CViewBasePlacement_attrAlignmentV_InvalidAlignmentV Invalid alignment-v '%1'.",
                                textOf(value));
    mArea->setAlignmentV(code);
    return nullptr;
}

CErrorList* CViewBasePlacement::attrDrawOpacity(CVariant& value)
{
    // An unreadable value means fully opaque. Unlike "opacity", this attribute does not go through
    // the percent parsing of fractionOrNumber.
    setDrawOpacity(clamp01(numberOf(value, 1.0)));
    return nullptr;
}

CErrorList* CViewBasePlacement::attrInlineAlignmentH(CVariant& value)
{
    int32_t code = 0;
    if (!alignmentCode(textOf(value), "left", "right", code))
        return ZEK_ERROR_OBJECT(getFullName(),
                                "@zekstr_CViewBasePlacement_attrInlineAlignmentH_InvalidAlignment Invalid inline-alignment-h '%1'.",
                                textOf(value));
    mArea->setInlineAlignmentH(code);
    return nullptr;
}

CErrorList* CViewBasePlacement::attrInlineAlignmentV(CVariant& value)
{
    int32_t code = 0;
    if (!alignmentCode(textOf(value), "top", "bottom", code))
        return ZEK_ERROR_OBJECT(getFullName(),
                                "@zekstr_CViewBasePlacement_attrInlineAlignmentV_InvalidAlignment Invalid inline-alignment-v '%1'.",
                                textOf(value));
    mArea->setInlineAlignmentV(code);
    return nullptr;
}

CErrorList* CViewBasePlacement::attrInnerBorder(CVariant& value)
{
    // The two flags of parseBorder differ by attribute. At scale 1.5 the text "3" gives 3 for the
    // inner and opaque borders, 4.5 for the spread, which is scaled but not rounded, and 5 for the
    // outer border, which is both.
    const CBorder b = parseBorder(textOf(value), false, false);
    mArea->setInnerBorderRight(b.right);
    mArea->setInnerBorderLeft(b.left);
    mArea->setInnerBorderBottom(b.bottom);
    mArea->setInnerBorderTop(b.top);
    return nullptr;
}

CErrorList* CViewBasePlacement::attrIsDisabled(CVariant& value)
{
    if (CErrorList* error = setDisabled(flagOf(value)))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CViewBasePlacement::attrIsHidden(CVariant& value)
{
    const bool hidden = flagOf(value);
    // No change means no redraw and no layout pass.
    if (mArea->isVisible() == !hidden)
        return nullptr;
    // A static view leaves its pixels behind when it goes, so the root is asked to repaint that
    // rectangle. This happens before the area is switched off and laid out again, while the
    // rectangle still describes what was on screen.
    if (hidden && !mIsDynamic && mRootView)
        mRootView->invalidateAreaRect(mArea->totalRect(), this);
    mArea->setVisible(!hidden);
    // With "is-weak-hide" only the visibility flag changes; the layout update is left out.
    if (getAttrBool("is-weak-hide"))
        return nullptr;
    if (CErrorList* error = updateViewArea())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CViewBasePlacement::attrIsInlineVertical(CVariant& value)
{
    mArea->setInlineVertical(flagOf(value));
    return nullptr;
}

CErrorList* CViewBasePlacement::attrIsNewInlineRow(CVariant& value)
{
    mArea->setNewInlineRow(flagOf(value));
    return nullptr;
}

CErrorList* CViewBasePlacement::attrIsVisible(CVariant& value)
{
    // Stores the opposite value in "is-hidden" and leaves the work to attrIsHidden, so visibility
    // is switched in one place and the two attributes cannot take separate paths.
    if (CErrorList* error = setAttrChecked("is-hidden", int32_t(flagOf(value) ? 0 : 1), true))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CViewBasePlacement::attrMinRatioX(CVariant& value)
{
    mArea->setMinRatioX(numberOf(value, 0.0001));
    return nullptr;
}

CErrorList* CViewBasePlacement::attrMinRatioY(CVariant& value)
{
    mArea->setMinRatioY(numberOf(value, 0.0001));
    return nullptr;
}

CErrorList* CViewBasePlacement::attrOffsetX(CVariant& value)
{
    // Scroll offsets are handed over as given, without windowScale, unlike the scroller sizes
    // below.
    mArea->setScrollOffsetX(numberOf(value, 0.0));
    return nullptr;
}

CErrorList* CViewBasePlacement::attrOffsetY(CVariant& value)
{
    mArea->setScrollOffsetY(numberOf(value, 0.0));
    return nullptr;
}

CErrorList* CViewBasePlacement::attrOpacity(CVariant& value)
{
    setOpacity(clamp01(fractionOrNumber(textOf(value))));
    return nullptr;
}

CErrorList* CViewBasePlacement::attrOpaqueBorder(CVariant& value)
{
    const CString& text = textOf(value);
    // Empty text switches the opaque border off. "0" is different: it keeps the border on, with
    // zero on each side.
    if (text.isEmpty()) {
        mArea->setOpaqueBorder(false, 0.0, 0.0, 0.0, 0.0);
        return nullptr;
    }
    const CBorder b = parseBorder(text, false, false);
    mArea->setOpaqueBorder(true, b.left, b.top, b.right, b.bottom);
    return nullptr;
}

CErrorList* CViewBasePlacement::attrOuterBorder(CVariant& value)
{
    const CBorder b = parseBorder(textOf(value), true, true);
    mArea->setOuterBorderRight(b.right);
    mArea->setOuterBorderBottom(b.bottom);
    mArea->setOuterBorderLeft(b.left);
    mArea->setOuterBorderTop(b.top);
    return nullptr;
}

CErrorList* CViewBasePlacement::attrPlacement(CVariant& value)
{
    // The root has no parent to be placed in, so its placement is ignored, even an invalid one.
    if (!mParentView)
        return nullptr;
    // The order is part of the contract: the code is the position plus one, so "inline" is 1 and
    // "match" is 9. The list has to stay in step with the placement codes of CViewArea; a word
    // inserted in the middle would shift those after it.
    static const char* const kKeywords[] = {"inline", "full", "top", "bottom", "left", "right",
                                            "overlay", "window-overlay", "match", "scroller-h", "scroller-v",
                                            "scroller-p"};
    const CString& text = textOf(value);
    for (int32_t k = 0; k < int32_t(sizeof(kKeywords) / sizeof(kKeywords[0])); ++k) {
        if (text != kKeywords[k])
            continue;
        const int32_t code = k + 1;
        if (code == CViewArea::placementMatch) {
            // "placement-match" is read at this moment, so it has to be set before "placement"
            // becomes "match". On failure setPlacement is not reached and the old placement stays.
            const CString& matchPath = getAttrString("placement-match");
            auto* matched = dynamic_cast<CViewBasePlacement*>(findObject(matchPath));
            // A view of another window has its area in another layout: no match.
            if (!matched || !matched->mArea || !mArea->setMatchedArea(matched->mArea))
                return ZEK_ERROR_OBJECT(getFullName(), "@zekstr_CViewBasePlacement_attrPlacement_InvalidMatch Invalid match '%1'.",
                                        matchPath);
        }
        mArea->setPlacement(code);
        return nullptr;
    }
    return ZEK_ERROR_OBJECT(getFullName(), "@zekstr_CViewBasePlacement_attrPlacement_InvalidPlacement Invalid placement '%1'.",
                            text);
}

CErrorList* CViewBasePlacement::attrRatioX(CVariant& value)
{
    mArea->setRatioX(numberOf(value, 1.0));
    return nullptr;
}

CErrorList* CViewBasePlacement::attrRatioY(CVariant& value)
{
    mArea->setRatioY(numberOf(value, 1.0));
    return nullptr;
}

CErrorList* CViewBasePlacement::attrScrollerWidth(CVariant& value)
{
    // Given in unscaled units and multiplied by the window's layout scale: 10 at scale 1.5 gives
    // 15.
    mArea->setScrollerWidth(numberOf(value, 0.0) * windowScale());
    return nullptr;
}

CErrorList* CViewBasePlacement::attrScrollerHeight(CVariant& value)
{
    mArea->setScrollerHeight(numberOf(value, 0.0) * windowScale());
    return nullptr;
}

CErrorList* CViewBasePlacement::attrSpread(CVariant& value)
{
    const CBorder b = parseBorder(textOf(value), false, true);
    mArea->setSpreadLeft(b.left);
    mArea->setSpreadRight(b.right);
    mArea->setSpreadTop(b.top);
    mArea->setSpreadBottom(b.bottom);
    return nullptr;
}

// ---- size attributes ----------------------------------------------------------------------

CErrorList* CViewBasePlacement::attrCompactWidth(CVariant& value)
{
    const CString& text = textOf(value);
    // "auto" makes no call, so the area keeps whatever compact width it has.
    if (text != "auto")
        mArea->setCompactWidth(text.toDouble() * windowScale());
    return nullptr;
}

CErrorList* CViewBasePlacement::attrCompactHeight(CVariant& value)
{
    const CString& text = textOf(value);
    if (text != "auto")
        mArea->setCompactHeight(text.toDouble() * windowScale());
    return nullptr;
}

CErrorList* CViewBasePlacement::attrMaxWidth(CVariant& value)
{
    setMaxSize(value, false);
    return nullptr;
}

CErrorList* CViewBasePlacement::attrMaxHeight(CVariant& value)
{
    setMaxSize(value, true);
    return nullptr;
}

CErrorList* CViewBasePlacement::attrMinWidth(CVariant& value)
{
    setMinSize(value, false);
    return nullptr;
}

CErrorList* CViewBasePlacement::attrMinHeight(CVariant& value)
{
    setMinSize(value, true);
    return nullptr;
}

CErrorList* CViewBasePlacement::attrWidth(CVariant& value)
{
    return setSize(value, false);
}

CErrorList* CViewBasePlacement::attrHeight(CVariant& value)
{
    return setSize(value, true);
}

// Width and height share one parser; the flag only picks which setter of the area is called. The
// same holds for setMaxSize and setSize.
void CViewBasePlacement::setMinSize(CVariant& value, bool height)
{
    const CString& text = textOf(value);
    if (text == "balanced")
        height ? mArea->setMinHeightBalanced() : mArea->setMinWidthBalanced();
    else if (text == "compact")
        height ? mArea->setMinHeightCompact() : mArea->setMinWidthCompact();
    else if (text.matchWildcard("*%"))
        height ? mArea->setMinHeightPercent(parsePercent(text)) : mArea->setMinWidthPercent(parsePercent(text));
    else
        height ? mArea->setMinHeight(text.toDouble() * windowScale()) : mArea->setMinWidth(text.toDouble() * windowScale());
}

void CViewBasePlacement::setMaxSize(CVariant& value, bool height)
{
    const CString& text = textOf(value);
    // A maximum has no keyword forms; text that does not end in a percent sign is read as a
    // number.
    if (text.matchWildcard("*%"))
        height ? mArea->setMaxHeightPercent(parsePercent(text)) : mArea->setMaxWidthPercent(parsePercent(text));
    else
        height ? mArea->setMaxHeight(text.toDouble() * windowScale()) : mArea->setMaxWidth(text.toDouble() * windowScale());
}

// Some sizes cannot be combined with inline placement. This moves an inline view to the given
// placement through the attribute, so the stored text and the area stay in step; other placements
// are left alone.
CErrorList* CViewBasePlacement::leaveInline(const char* placement)
{
    if (getAttrString("placement") != "inline")
        return nullptr;
    if (CErrorList* error = setAttribute("placement", CString(placement), true))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CViewBasePlacement::setSize(CVariant& value, bool height)
{
    // A matched view follows another view's area, so its own width and height are ignored without
    // an error, before any syntax check.
    if (mArea->placement() == CViewArea::placementMatch)
        return nullptr;
    // A copy: moving an inline view to another placement sets attributes, which may
    // store into the record the text came from.
    const CString text = textOf(value);
    auto badSyntax = [&]() {
        return height ? ZEK_ERROR_OBJECT(getFullName(), "@zekstr_CViewBasePlacement_attrHeight_BadHeight Invalid height syntax '%1'.", text)
                      : ZEK_ERROR_OBJECT(getFullName(), "@zekstr_CViewBasePlacement_attrWidth_BadWidth Invalid width syntax '%1'.", text);
    };
    if (text.isEmpty())
        return height ? ZEK_ERROR_OBJECT(getFullName(), "@zekstr_CViewBasePlacement_attrHeight_EmptyHeight Height cannot be empty.")
                      : ZEK_ERROR_OBJECT(getFullName(), "@zekstr_CViewBasePlacement_attrWidth_EmptyWidth Width cannot be empty.");
    // A width that leaves inline docks the view at the top, a height docks it at the left.
    const char* leavingTo = height ? "left" : "top";
    // The first letter separates keywords from numbers. Text starting with b, f or c must be one
    // of the known words, or it is an error; everything else goes to the default branch.
    switch (text.charAt(0)) {
    case 'b':
        if (text != "balanced")
            return badSyntax();
        height ? mArea->buildHeightBalanced() : mArea->buildWidthBalanced();
        return nullptr;
    case 'f':
        if (text != "full-simple")
            return badSyntax();
        if (CErrorList* error = leaveInline(leavingTo))
            return error;
        height ? mArea->buildHeightFill() : mArea->buildWidthFill();
        return nullptr;
    case 'c': {
        // Plain "compact" is allowed inline and returns before leaveInline. Only the form with a
        // percentage moves the view out.
        if (text == "compact") {
            height ? mArea->buildHeightCompact() : mArea->buildWidthCompact();
            return nullptr;
        }
        if (!text.matchWildcard("compact *%"))
            return badSyntax();
        if (CErrorList* error = leaveInline(leavingTo))
            return error;
        CStringArray parts;
        text.split(parts, ' ', true, true);
        // The wildcard also accepts text with extra blanks inside. "compact 50 %" splits into
        // three parts and is refused here, while "compact 50%" gives two parts and the factor 0.5.
        if (parts.count() != 2)
            return height ? ZEK_ERROR_OBJECT(getFullName(),
                                             "@zekstr_CViewBasePlacement_attrWidth_BadCompactHeight Invalid compact height syntax '%1'.", text)
                          : ZEK_ERROR_OBJECT(getFullName(),
                                             "@zekstr_CViewBasePlacement_attrWidth_BadCompactWidth Invalid compact width syntax '%1'.", text);
        const double factor = parsePercent(parts[1]);
        height ? mArea->buildHeightCompactParam(factor) : mArea->buildWidthCompactParam(factor);
        return nullptr;
    }
    default:
        if (text.matchWildcard("*%")) {
            const double fraction = parsePercent(text);
            height ? mArea->buildHeightPercent(fraction) : mArea->buildWidthPercent(fraction);
        } else {
            // Only fixed sizes depend on the window scale; a percentage is passed on as a
            // fraction.
            const double size = text.toDouble() * windowScale();
            height ? mArea->buildHeightFixed(size) : mArea->buildWidthFixed(size);
        }
        return nullptr;
    }
}

// ---- registration ---------------------------------------------------------------------------

void CViewBasePlacement::registerClass(CClassInfo* info)
{
    // The object's own entry, "release-child-bridged".
    CObject::registerClass(info);
    // Each entry ties an attribute name to its handler. This layer sets none for "z-index",
    // "unclip-level", "is-scrollable", "is-decorative" or "is-dynamic": init reads them once, so
    // its handlers do not react when they change later.
    info->setAttrHandler("alignment-h", &forwardAttr<&CViewBasePlacement::attrAlignmentH>);
    info->setAttrHandler("alignment-v", &forwardAttr<&CViewBasePlacement::attrAlignmentV>);
    info->setAttrHandler("compact-width", &forwardAttr<&CViewBasePlacement::attrCompactWidth>);
    info->setAttrHandler("compact-height", &forwardAttr<&CViewBasePlacement::attrCompactHeight>);
    info->setAttrHandler("draw-opacity", &forwardAttr<&CViewBasePlacement::attrDrawOpacity>);
    info->setAttrHandler("inline-alignment-h", &forwardAttr<&CViewBasePlacement::attrInlineAlignmentH>);
    info->setAttrHandler("inline-alignment-v", &forwardAttr<&CViewBasePlacement::attrInlineAlignmentV>);
    info->setAttrHandler("inner-border", &forwardAttr<&CViewBasePlacement::attrInnerBorder>);
    info->setAttrHandler("is-disabled", &forwardAttr<&CViewBasePlacement::attrIsDisabled>);
    info->setAttrHandler("is-hidden", &forwardAttr<&CViewBasePlacement::attrIsHidden>);
    info->setAttrHandler("is-inline-vertical", &forwardAttr<&CViewBasePlacement::attrIsInlineVertical>);
    info->setAttrHandler("is-new-inline-row", &forwardAttr<&CViewBasePlacement::attrIsNewInlineRow>);
    info->setAttrHandler("is-visible", &forwardAttr<&CViewBasePlacement::attrIsVisible>);
    info->setAttrHandler("max-width", &forwardAttr<&CViewBasePlacement::attrMaxWidth>);
    info->setAttrHandler("max-height", &forwardAttr<&CViewBasePlacement::attrMaxHeight>);
    info->setAttrHandler("min-ratio-x", &forwardAttr<&CViewBasePlacement::attrMinRatioX>);
    info->setAttrHandler("min-ratio-y", &forwardAttr<&CViewBasePlacement::attrMinRatioY>);
    info->setAttrHandler("min-width", &forwardAttr<&CViewBasePlacement::attrMinWidth>);
    info->setAttrHandler("min-height", &forwardAttr<&CViewBasePlacement::attrMinHeight>);
    info->setAttrHandler("offset-x", &forwardAttr<&CViewBasePlacement::attrOffsetX>);
    info->setAttrHandler("offset-y", &forwardAttr<&CViewBasePlacement::attrOffsetY>);
    info->setAttrHandler("opacity", &forwardAttr<&CViewBasePlacement::attrOpacity>);
    info->setAttrHandler("opaque-border", &forwardAttr<&CViewBasePlacement::attrOpaqueBorder>);
    info->setAttrHandler("outer-border", &forwardAttr<&CViewBasePlacement::attrOuterBorder>);
    info->setAttrHandler("placement", &forwardAttr<&CViewBasePlacement::attrPlacement>);
    info->setAttrHandler("ratio-x", &forwardAttr<&CViewBasePlacement::attrRatioX>);
    info->setAttrHandler("ratio-y", &forwardAttr<&CViewBasePlacement::attrRatioY>);
    info->setAttrHandler("scroller-width", &forwardAttr<&CViewBasePlacement::attrScrollerWidth>);
    info->setAttrHandler("scroller-height", &forwardAttr<&CViewBasePlacement::attrScrollerHeight>);
    info->setAttrHandler("spread", &forwardAttr<&CViewBasePlacement::attrSpread>);
    info->setAttrHandler("width", &forwardAttr<&CViewBasePlacement::attrWidth>);
    info->setAttrHandler("height", &forwardAttr<&CViewBasePlacement::attrHeight>);
}

} // namespace zek
