#pragma once
// CDragInfo: the drag state of a control dragged with the mouse. It measures the pointer
// in window pixels ((drag position - window position) x system scale), scales each move
// by the shift-key factor when the drag is precise, accumulates it per drag record,
// applies limits and axis locks, and can hide the cursor, pin it to the reference point
// and put it back there at the end, so a drag can run longer than the screen is wide.
// In tablet mode (ui.global-settings) it never hides, centres, restores or wraps the
// cursor.
//
// Applying a step to a record: raw total and accumulated grow by the step; with soft
// limits a step that takes the raw total past a limit is cut so the value stops exactly
// at the limit (the raw total keeps counting, so the drag must come back past the limit
// before the value moves again); a locked axis takes its lock values; the value grows by
// the step; without soft limits the value is clamped to the limits in force.
//
// While active the drag is in its window's input record (CHIDInfo), which re-bases it
// through handleHIDInfoUpdate when the window moves the cursor itself.
//
// Threads: the UI thread.

#include "Core/CArray.h"
#include "Core/CTarget.h"
#include "UI/Window/CGlobalSettings.h"
#include "UI/Window/CHIDInfo.h"
#include "UI/Window/CWindowLayerView.h"

namespace zek {

class CDragInfo : public CHIDInfoUpdateHandler
{
public:
    // One value driven by the drag.
    struct CRecord : CZekMemAllocator
    {
        double stepX = 0.0, stepY = 0.0;             // the move of the last update
        double multiplierX = 1.0, multiplierY = 1.0;
        double valueX = 0.0, valueY = 0.0;           // the drag result
        double rawTotalX = 0.0, rawTotalY = 0.0;     // sum of all steps
        double accumulatedX = 0.0, accumulatedY = 0.0; // sum of steps, reset by a lock
        double lockValueX = 0.0, lockValueY = 0.0;
        double lockAccumulatedX = 0.0, lockAccumulatedY = 0.0;
    };

    // No view, one record, settings unbound.
    CDragInfo();
    // Ends the drag, then releases the records.
    ~CDragInfo() override;
    CDragInfo(const CDragInfo&) = delete;
    CDragInfo& operator=(const CDragInfo&) = delete;

    // Starts a drag of the view; always null.
    [[nodiscard]] CErrorList* beginDrag(CWindowLayerView* view, CDragInfo* parent, bool vertical, bool hideCursor,
                                        bool restoreCursor);
    // For each mouse move while dragging.
    void updateDrag(bool precise, bool usePointerScale);
    void endDrag();
    // Soft limits on the drag axis.
    void setLimits(double low, double high);
    // A hard limit at the first record's value on the drag axis.
    void limitAtCurrentDelta();
    // Hard limits on both axes that keep the item, moved by the value, touching bounds.
    void setLimitsToBounds(const CRectD& bounds, const CRectD& item);
    // Moves the cursor to the rectangle's centre (view coordinates) and pins it there.
    void centerCursorOn(const CRectD& rect);
    void restoreCursorPos();
    void wrapAroundCursor();
    double getDistanceFromReference();
    // The pointer in window pixels.
    CPointD getMousePos();
    // The window moved the cursor: re-read the current position.
    void handleHIDInfoUpdate() override;

    // Records: at least one. Users may add more.
    CRecord& record(int index) { return *mRecords[index]; }
    int recordCount() const { return mRecords.count(); }
    CRecord& addRecord();

    double factor = 1.0;
    bool hasMinimumX = false, hasMinimumY = false, hasMaximumX = false, hasMaximumY = false;
    double minimumX = 0.0, minimumY = 0.0, maximumX = 0.0, maximumY = 0.0;
    bool softLimits = false;
    bool lockX = false, lockY = false;
    bool cursorHidden = false;
    bool restoreCursor = false;
    bool active = false;
    bool vertical = false;
    CPointD currentPosition;
    CDragInfo* parent = nullptr;
    bool hideCursor = false;
    CPointD referencePoint;
    CWindowLayerView* view = nullptr;

private:
    void clearLimits();
    void resetRecords();
    void applyStep(CRecord& record);
    bool tabletMode();
    double shiftKeyFactor();
    CHIDInfo* hidInfo();

    CArray<CRecord*> mRecords; // owned
    CTarget<CGlobalSettings*> mSettings;
};

} // namespace zek
