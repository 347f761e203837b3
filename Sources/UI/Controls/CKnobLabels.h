#pragma once
// CKnobLabels ("ui:knob-labels"): the value labels written around a knob, one caption
// per text of its child value list "scale", spread evenly over a 252-degree arc open at
// the bottom (54 degrees clockwise from straight down for the first text, 306 for the
// last; one text sits straight up), at "label-radius" markup pixels (times the window
// scale) from the centre the parent view gives by its "center-x" and "center-y"
// fractions. A picture: it draws its background frame behind the labels, except with
// "use-small-circles", where only every third position (0, 3, 6 ...) gets a label and
// no background is drawn.
//
// Labels are captions made from the run-time template named by "label-tag", children
// named "label", created once per position and reused: a new list of the same length
// only changes their titles, a shorter one releases the surplus (through the owner's
// event bridge), a longer one appends. Positions are recomputed at every "values-changed"
// of the list and every layout, snapped to 1/128 and then to whole pixels.
//
// Without a value list or a parent view nothing is built or moved and nothing fails.
//
// Threads: the UI thread; draw on render threads like the picture's.

#include "Core/CArray.h"
#include "Core/CTarget.h"
#include "UI/Controls/CPicture.h"
#include "UI/Parameters/CValueList.h"

#include <cstdint>

namespace zek {

class CCaption;

class CKnobLabels : public CPicture
{
public:
    CKnobLabels();
    // Releases the list reference; the labels go with the children.
    ~CKnobLabels() override;

    // CPicture::init, then the parent's centre, "label-radius" and "use-small-circles".
    [[nodiscard]] CErrorList* init() override;
    // CView::initChilds, the list ".scale" and its "values-changed", then the labels.
    [[nodiscard]] CErrorList* initChilds() override;
    // The picture's layout, then the labels placed again.
    [[nodiscard]] CErrorList* onViewAreaUpdate(const CViewAreaRect& total, const CViewAreaRect& clip) override;
    // The picture, unless small circles are used.
    [[nodiscard]] CErrorList* draw(CRenderJob* job) override;

    // ---- own slots --------------------------------------------------------------------
    // "scale-values-change": the labels are rebuilt, then placed.
    [[nodiscard]] virtual CErrorList* onScaleValuesChange();

    // Rebuilds the labels when the list announced new texts, then places them.
    [[nodiscard]] CErrorList* updateLabels();

    // A position as the labels take it: v * 128 rounded, / 128, rounded again (both
    // half away from zero).
    static double snapPosition(double value);

    // One entry per position; null where no label is made.
    const CArray<CCaption*>& labels() const { return mLabels; }
    bool usesSmallCircles() const { return mUseSmallCircles; }

    static CObject* create();
    static void registerClass(CClassInfo* classInfo);

protected:
    ZEK_VIEW_TABLE_FORWARDERS(CKnobLabels)

private:
    [[nodiscard]] CErrorList* rebuildLabels(const CValueList& values);
    void placeLabels();

    bool mLabelsDirty = false;
    double mCenterX = 0.0;
    double mCenterY = 0.0;
    CArray<CCaption*> mLabels;
    double mLabelRadius = 0.0;
    CTarget<CValueList*> mScaleList;
    bool mUseSmallCircles = false;
};

} // namespace zek
