#pragma once
// CSimpleSlider ("ui:simple-slider"): a horizontal or vertical ("is-vertical") slider drawn
// from image-set frames, showing element 0 of its UI parameter. Frames from the view's
// range: 0 thumb, 1 thumb while dragging, 2 / 3 / 4 the track's start, middle and end
// pieces, 5 the thumb's shadow (not drawn with "ui-style-shadow-hidden" nor while
// dragging).
//
// All editing goes through the child CUIParamController at ".ui-param-controller"
// (required: initChilds fails without it) in shift mode, its gain fixed at
// 2 x "drag-precision" per point along the controller's axis, whatever its sensitivity.
// Only the central 80 % of the thumb image takes presses; a double-click there resets
// element 0. At the release the cursor goes back onto the thumb where it was grabbed.
//
// Colours: colour slot 0 takes the style "CSSliderBarPit" for the track, "Shadow" for the
// shadow and "CSSliderBar" for the thumb, in the state "Hover" while the pointer is over
// the thumb box (else the default state).
//
// Alt at the press (unless the parameter is single-group) shows the display named by
// "multichange-display" for the drag, which also edits every active group; the display
// follows each move and hides at the release.
//
// The thumb centre moves from thumb width / 2 (value 0) to W - thumb width / 2 (value 1)
// along the view, halfway across it. An inactive UI parameter disables the view.
//
// Threads: the UI thread; draw on render threads, reading only what the layout and
// prepareDraw left.

#include "Core/CTarget.h"
#include "UI/Controls/CMultiChangeDisplay.h"
#include "UI/Parameters/CUIParamUpdateHandler.h"
#include "UI/Views/CView.h"
#include "UI/Window/CGlobalSettings.h"

#include <cstdint>

namespace zek {

class CUIParamController;

class CSimpleSlider : public CView, public CUIParamUpdateHandler
{
public:
    CSimpleSlider();
    ~CSimpleSlider() override;

    // CView::init, the settings reference, "is-vertical", three draw layers for the track.
    [[nodiscard]] CErrorList* init() override;
    // CView::initChilds, the controller, then "multichange-display" (optional).
    [[nodiscard]] CErrorList* initChilds() override;
    // Thumb size, travel, the track's layers and drawing points.
    [[nodiscard]] CErrorList* onViewAreaUpdate(const CViewAreaRect& total, const CViewAreaRect& clip) override;
    // The thumb's place from the value, then the frames prepared.
    bool prepareDraw() override;
    [[nodiscard]] CErrorList* draw(CRenderJob* job) override;
    // The thumb frame's size at scale 1.
    [[nodiscard]] CErrorList* updateCompactSize() override;

    [[nodiscard]] CErrorList* onMouseExit() override;
    [[nodiscard]] CErrorList* onMouseMove(CVariantMap& arguments) override;
    [[nodiscard]] CErrorList* onMousePress(CVariantMap& arguments) override;
    [[nodiscard]] CErrorList* onMouseRelease(CVariantMap& arguments) override;
    // A cancel (released elsewhere, or disabled while held) ends the drag as a release does.
    [[nodiscard]] CErrorList* onMouseCancel() override;
    [[nodiscard]] CErrorList* onMouseWheel(CVariantMap& arguments) override;

    // "ui-style-shadow-hidden".
    [[nodiscard]] virtual CErrorList* attrShadowHidden(CVariant& value);

    // The point (view coordinates) lies in the central 80 % of the thumb image.
    bool isInThumbBox(double x, double y) const;
    // Thumb centre in view coordinates.
    double thumbCenterX() const;
    double thumbCenterY() const;

    // ---- state read by tests -------------------------------------------------------------
    double value() const { return mValue; }
    bool isHover() const { return mHover; }
    CLinearBitmap::CPoint thumbPoint() const { return mThumbPoint; }
    CLinearBitmap::CPoint thumbAlign() const { return mThumbAlign; }
    double travel() const { return mTravel; }
    CUIParamController* controller() const { return mController; }
    // The frames prepareDraw left: 0..2 the track pieces, 3 shadow, 4 thumb, 5 thumb while
    // dragging.
    const CPreparedImage& preparedImage(int32_t index) const { return mImages[index]; }

    static constexpr const char* kStylePit = "CSSliderBarPit";
    static constexpr const char* kStyleShadow = "Shadow";
    static constexpr const char* kStyleThumb = "CSSliderBar";

    static CObject* create();
    static void registerClass(CClassInfo* classInfo);

protected:
    ZEK_VIEW_TABLE_FORWARDERS(CSimpleSlider)

    void onUIParamActive(CUIParam* param) override;
    void onUIParamInactive(CUIParam* param) override;
    [[nodiscard]] CErrorList* onUIParamUpdate(CUIParam* param, int32_t first, int32_t count) override;

private:
    enum Image : int32_t { kPitStart = 0, kPitMiddle, kPitEnd, kShadow, kThumb, kThumbDragging, kImageCount };
    bool isDragging() const;
    // The thumb centre along the track from the value.
    void placeThumb();
    // Colour slot 0's style and the colour state for the frames prepared next.
    void selectStyle(const char* style, const char* state);

    double mGrabOffsetX = 0.0;
    double mGrabOffsetY = 0.0;
    CLinearBitmap::CPoint mThumbPoint{0, 0};
    CLinearBitmap::CPoint mThumbAlign{0, 0};
    double mThumbWidth = 0.0;
    double mThumbHeight = 0.0;
    double mTravel = 0.0;
    CLinearBitmap::CPoint mPitPoints[3] = {};
    int32_t mPitLayers[3] = {0, 0, 0};
    CPreparedImage mImages[kImageCount];
    CTarget<CGlobalSettings*> mGlobalSettings;
    CTarget<CMultiChangeDisplay*> mMultiChangeDisplay;
    bool mHover = false;
    bool mShadowHidden = false;
    bool mIsVertical = false;
    double mValue = 0.0;
    CUIParamController* mController = nullptr; // the child ".ui-param-controller"; not owned
};

} // namespace zek
