#pragma once
// EditController: the host's view of a plug-in's parameters (IEditController and
// IEditController2) over a ParameterContainer, and the pass-through of parameter edits to
// the host's component handler.
//
// ParameterContainer keeps the parameters in the order they were added and finds them by
// tag or by index. Adding, removing and the host's queries belong to the main thread;
// look-ups by tag and index take no lock and allocate nothing, so the audio thread of a
// single-component effect may use them while the list does not change.
//
// The controller state (setControllerState, getControllerState) and setComponentState
// are not implemented (kNotImplemented; a single-component effect answers the last); createView gives null; openHelp and openAboutBox
// give kResultFalse.
//
// Everything the controller tells the host goes through its HostNotificationQueue
// (SDK/HostNotifications.h): never from inside a call the host is making. The host calls
// that may change something here open a HostCallScope on the queue, which also times the
// host's quiet interval.

#include "SDK/ComponentBase.h"
#include "SDK/HostNotifications.h"
#include "SDK/Parameter.h"

#include <map>
#include <vector>

namespace Steinberg::Vst {

class ParameterContainer
{
public:
    ParameterContainer() = default;
    ~ParameterContainer() { removeAll(); }
    ParameterContainer(const ParameterContainer&) = delete;
    ParameterContainer& operator=(const ParameterContainer&) = delete;

    // Takes over the reference the caller holds (the one creation gave) and returns the
    // parameter. A null parameter, or one whose tag is already present, is refused: its
    // reference is released and null returned.
    Parameter* addParameter(Parameter* parameter);

    int32 getParameterCount() const { return int32(mParameters.size()); }
    // Null when index is out of range.
    Parameter* getParameterByIndex(int32 index) const;
    // Null when no parameter has the tag.
    Parameter* getParameter(ParamID tag) const;

    // Releases every parameter.
    void removeAll();

private:
    std::vector<IPtr<Parameter>> mParameters;
    std::map<ParamID, Parameter*> mByTag;
};

class EditController : public ComponentBase, public IEditController, public IEditController2
{
public:
    EditController() = default;
    ~EditController() override = default;

    OBJ_METHODS(EditController, ComponentBase)
    REFCOUNT_METHODS(ComponentBase)

    // IPluginBase. initialize takes the context's run loop for the notifications;
    // terminate drops the component handler and the run loops, then removes every
    // parameter.
    tresult initialize(FUnknown* context) override;
    tresult terminate() override;

    // IEditController. Queries of a tag or index without a parameter give kResultFalse
    // (getParamNormalized 0; the conversions give the value back unchanged). A
    // non-finite value for setParamNormalized or getParamStringByValue gives
    // kInvalidArgument and changes nothing.
    tresult setComponentState(IBStream* state) override;
    tresult setControllerState(IBStream* state) override;
    tresult getControllerState(IBStream* state) override;
    int32 getParameterCount() override;
    tresult getParameterInfo(int32 paramIndex, ParameterInfo& info) override;
    tresult getParamStringByValue(ParamID tag, ParamValue valueNormalized, String128 string) override;
    tresult getParamValueByString(ParamID tag, TChar* string, ParamValue& valueNormalized) override;
    ParamValue normalizedParamToPlain(ParamID tag, ParamValue valueNormalized) override;
    ParamValue plainParamToNormalized(ParamID tag, ParamValue plainValue) override;
    ParamValue getParamNormalized(ParamID tag) override;
    tresult setParamNormalized(ParamID tag, ParamValue value) override;
    // Keeps the handler with a reference (null drops it, and what was kept for it).
    tresult setComponentHandler(IComponentHandler* handler) override;
    IPlugView* createView(const char* name) override;

    // IEditController2. setKnobMode records the mode.
    tresult setKnobMode(KnobMode mode) override;
    tresult openHelp(TBool onlyCheck) override;
    tresult openAboutBox(TBool onlyCheck) override;

    // Edits sent to the host's component handler from the notifications' drain
    // (HostNotificationQueue): kResultFalse without a handler or off the main thread.
    // Main thread.
    tresult beginEdit(ParamID tag);
    tresult performEdit(ParamID tag, ParamValue valueNormalized);
    tresult endEdit(ParamID tag);
    // Asks the host to read again what flags (RestartFlags) name; the same way.
    tresult restartComponent(int32 flags);
    // Tells a handler with IUnitHandler that programs of the list changed (-1: any of
    // them); the same way.
    tresult notifyProgramListChange(ProgramListID listId, int32 programIndex);

    IComponentHandler* getComponentHandler() const { return mNotifications.componentHandler(); }
    KnobMode getKnobMode() const { return mKnobMode; }
    // The queue of what the host is told; an editor gives it its frame's run loop.
    HostNotificationQueue& notifications() { return mNotifications; }

protected:
    // Answers IEditController and IEditController2, then ComponentBase's.
    void* findInterface(const TUID iid) override;

    ParameterContainer parameters;

private:
    HostNotificationQueue mNotifications{this};
    KnobMode mKnobMode = 0;
};

} // namespace Steinberg::Vst
