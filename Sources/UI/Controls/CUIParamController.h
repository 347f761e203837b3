#pragma once
// CUIParamController ("ui:ui-param-controller"): the gesture engine of the parameter
// controls. An invisible child view of a knob, read-out or slider that edits the
// elements of one CUIParam ("ui-param"); the control forwards its mouse gestures here.
//
// A drag gesture: beginEdit captures the start values (normalised value vi of each
// edited element, vi = 1 for two-value elements, else 0) and starts a CDragInfo on the
// parent view; every drag step turns the drag position p (device pixels) into
// delta = gain x p (horizontal drags negated, invert negates again) and writes
//   scale mode (0):  (start - centre) x (1 - delta) + centre
//   shift mode (1):  start - delta
// absolute mode (2) takes the values the control computes (setAbsoluteValue). The first
// applied value joins the gesture's CUIParamUndoGroup and begins the UI param's change,
// so a gesture that writes nothing sends nothing; endEdit flushes pending writes, then
// submits one undo entry for the whole gesture. gain = "drag-precision" x the window's
// points per pixel x "sensitivity" (the master's when there is one).
//
// Discrete parameters write only whole plain values; the wheel steps them by one unit
// (a delta of 0.01 or less steps down). With "update-fps" >= 1 a child update timer
// throttles the writes: they are coalesced per element and applied at each tick in
// ascending element order.
//
// With multiGroupEdit on (set by the multi-change display), every change is mirrored
// into the groups named by the value list "active-audio-groups" (items "name;number",
// numbers counted from 1), shifted by the same normalised difference.
//
// Element ranges: element -1 or count -1 means every element (count from the
// "ui-param-count" UI param when linked, else the UI param's element count).
//
// Markup events: "start-scale", "start-shift", "advance-scale", "advance-shift",
// "finish-scale", "finish-shift", "scale", "update-timer"; attribute "update-fps".
// Errors come back framed with UI/Controls/CUIParamController and the full name; the
// operations called by controls print their errors.
//
// Threads: the UI thread; no lock.

#include "Audio/CAudioInterfaceClient.h"
#include "Core/CArray.h"
#include "Core/CMap.h"
#include "Core/CTarget.h"
#include "UI/Parameters/CUIParamUndoGroup.h"
#include "UI/Views/CView.h"
#include "UI/Window/CDragInfo.h"
#include "UI/Window/CGlobalSettings.h"

#include <cstdint>

namespace zek {

class CClassInfo;
class CControlSurfaceExtern;
class CErrorList;
class CStringArray;
class CUIParam;
class CValueList;

class CUIParamController : public CView
{
public:
    enum Mode : uint32_t { kModeScale = 0, kModeShift = 1, kModeAbsolute = 2 };

    CUIParamController();
    ~CUIParamController() override;

    static CObject* create();
    static void registerClass(CClassInfo* classInfo);

    // CView::init, then the attributes, the references and the undo group begun with
    // the interface client (when it resolves).
    [[nodiscard]] CErrorList* init() override;
    // Ends a gesture still open, then removes the undo entry the controller keeps open
    // between gestures, which would otherwise stay pending on the audio side.
    void uninit() override;

    // ---- markup handlers ---------------------------------------------------------------

    [[nodiscard]] virtual CErrorList* attrUpdateFps(CVariant& value);
    [[nodiscard]] virtual CErrorList* onAdvanceScale(CVariantMap& arguments);
    [[nodiscard]] virtual CErrorList* onAdvanceShift(CVariantMap& arguments);
    [[nodiscard]] virtual CErrorList* onFinishScale();
    [[nodiscard]] virtual CErrorList* onFinishShift();
    [[nodiscard]] virtual CErrorList* onScale(CVariantMap& arguments);
    [[nodiscard]] virtual CErrorList* onStartScale(CVariantMap& arguments);
    [[nodiscard]] virtual CErrorList* onStartShift(CVariantMap& arguments);
    [[nodiscard]] virtual CErrorList* onUpdateTimer();

    // ---- gestures (called by controls; errors printed) -----------------------------------

    // Starts a gesture on element .. element + count - 1 (-1: all). A gesture still open
    // is ended first, so its change and undo entry are closed, not dropped.
    void beginEdit(uint32_t mode, int32_t element, int32_t count, CUIParamController* master, bool axisGiven,
                   bool axisVertical);
    void drag(bool fine, bool invert, bool limitAtEnds);
    void setAbsoluteValue(double value);
    // Flushes pending writes, closes the change and submits the gesture's undo entry,
    // ends the drag. Harmless when nothing is active.
    void endEdit();
    // One wheel step, ignored once a drag's change has begun.
    void wheel(int32_t element, int32_t count, bool fine, double delta);
    void resetToDefault(int32_t element, int32_t count);
    void addToUndoGroup(CUIParam* uiParam);

    // These resolve the links first.
    int32_t getEditCount();
    double getElementNorm(int32_t element);
    double getElementValue(int32_t element);
    // The normalised centre of scale gestures.
    double getScaleCentre();
    // The groups a value list of active groups names: each item split at ";" (empty
    // parts skipped) that gives exactly two parts, the name and the group counted from 1;
    // groups come back counted from 0. Other items are skipped.
    static void readActiveGroups(const CValueList& list, CStringArray* names, CArray<int32_t>& groups);
    // The update timer's rate; below 1 removes the timer.
    [[nodiscard]] CErrorList* setUpdateFps(int32_t fps);

    // ---- state read or written by controls ----------------------------------------------

    CDragInfo& dragState() { return mDragState; }
    bool isActive() const { return mActive; }
    bool isChangeBegun() const { return mChangeBegun; }
    uint32_t mode() const { return mMode; }
    int32_t editCount() const { return mStartValues.count(); }
    int32_t firstElement() const { return mFirstElement; }
    const CArray<int32_t>& activeGroups() const { return mActiveGroups; }
    CUIParam* uiParam() const { return mUIParam; }
    // The same, looked up first while it is not found yet.
    CUIParam* resolveUIParam()
    {
        resolveLinks();
        return mUIParam;
    }
    CObject* updateTimer() const { return mUpdateTimer; }
    // The last percentage text of a scale step ("100%" before any).
    const CString& scaleText() const { return mScaleText; }
    // Set by the multi-change display while it is shown.
    bool multiGroupEdit = false;

private:
    void resolveLinks();
    // The range a gesture edits: (element, count) or every element.
    void resolveRange(int32_t element, int32_t count, int32_t& first, int32_t& n);
    int32_t valueIndex() const { return mSecondValue ? 1 : 0; }
    bool isDiscrete();
    void ensureChangeBegun();
    void applyElementValue(int32_t element, double value);
    // Discrete snapping and the min/max clamp, then the write.
    void applyDragValue(int32_t element, double value);
    void updateActiveGroups();
    void setScaleReadoutTitle(const CString& text);
    [[nodiscard]] CErrorList* setScaleReadoutHidden(bool hidden);
    void beginEditFromEvent(uint32_t mode, CVariantMap& arguments);

    double mScaleCentre = 0.5;
    uint32_t mMode = kModeScale;
    CControlSurfaceExtern* mControlSurface = nullptr;  // not owned
    CMap<int32_t, double> mPendingValues;
    CDragInfo mDragState;
    CArray<double> mStartValues;
    int32_t mFirstElement = 0;
    // A view target: the class is incomplete here; the master is cast when used.
    CTarget<CView*> mForcedMaster;
    CTarget<CGlobalSettings*> mGlobalSettings;
    CTarget<CAudioInterfaceClient*> mInterfaceClient;
    bool mIsAxisZero = false;
    bool mChangeBegun = false;
    bool mActive = false;
    bool mRelative = false;
    bool mIsParamMinMaxEnabled = false;
    bool mSecondValue = false;
    bool mUseFirstElementReset = false;
    bool mIsVertical = true;
    CUIParamController* mMaster = nullptr;  // not owned
    CArray<int32_t> mActiveGroups;
    CUIParamUndoGroup mUndoGroup;
    CObject* mScaleReadout = nullptr;  // not owned
    double mSensitivity = 1.0;
    CUIParam* mUIParam = nullptr;  // not owned
    CUIParam* mUIParamCount = nullptr;  // not owned
    CObject* mUpdateTimer = nullptr;  // a child
    CString mScaleText;
};

} // namespace zek
