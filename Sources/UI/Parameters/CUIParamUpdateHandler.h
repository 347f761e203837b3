#pragma once
// CUIParamUpdateHandler: the base through which an object that owns UI parameters
// (UI/Parameters/CUIParam.h, its children) hears from them. Every UI parameter requires
// its parent object to implement it. It is mixed into the owner's class beside its
// CObject (or view) base; it finds that object, and the view part, by cross-casting.
//
// Two modes:
//  - direct (registerUIParam never called): every report goes straight to
//    onUIParamRegistered, onUIParamActive, onUIParamInactive and onUIParamUpdate;
//  - registration: in its init the owner names the UI parameters it expects by paths
//    relative to itself (registerUIParam, ids 0, 1, 2 ... in call order). A UI parameter
//    whose full name is such a path is bound to that registration; value updates reach
//    the owner as onUIParamIdUpdate with the id, and only while the handler is active:
//    every required registration bound to an active UI parameter (an unbound one counts
//    only without allowAbsent). An owner that is a view (any CView; one with a rule of its
//    own through CUIParamViewOwner) is disabled
//    while a required registration is absent (disableWhenAbsent) or inactive
//    (disableWhenInactive), and always while its own "is-disabled" is set.
//    onActivityChanged runs when the handler's overall state flips.
//
// Errors of the owner's operations and of the view's disabled state come back with a
// frame naming UI/CUIParamUpdateHandler.
//
// Threads: the UI thread, like the UI parameters that call it; no lock.

#include "Core/CMap.h"
#include "Core/CString.h"

#include <cstdint>

namespace zek {

class CErrorList;
class CObject;
class CUIParam;

// One expected UI parameter of an owner in registration mode.
struct CUIParamRegistration
{
    int32_t id = -1;
    bool required = true;
    CString path;               // relative to the owner
    CUIParam* param = nullptr;  // not owned; null until bound
};

// The argument of onUIParamIdUpdate: the element range as handleUIParam received it
// (count 0: every element), the UI parameter and its registration's id.
struct CUIParamUpdateRecord
{
    int32_t first = 0;
    int32_t count = 0;
    CUIParam* param = nullptr;
    int32_t id = -1;
};

class CUIParamUpdateHandler
{
public:
    using RegistrationMap = CMap<int32_t, CUIParamRegistration>;

    CUIParamUpdateHandler() noexcept = default;
    CUIParamUpdateHandler(const CUIParamUpdateHandler&) = delete;
    CUIParamUpdateHandler& operator=(const CUIParamUpdateHandler&) = delete;
    // Frees the registrations (not the UI parameters: they are the owner's children).
    virtual ~CUIParamUpdateHandler();

    // ---- the owner's side ------------------------------------------------------------------

    // In the owner's init, once per expected UI parameter: switches to registration mode
    // and returns the registration's id.
    int32_t registerUIParam(const CString& path, bool required);
    // Registration mode: every required registration is bound to an active UI parameter.
    bool isActive() const { return mActive; }
    bool isRegistrationMode() const { return mRegistrationMode; }
    const RegistrationMap& registrations() const { return mRegistrations; }

    // Options, set by the owner in its init before it registers.
    bool disableWhenAbsent = true;
    bool disableWhenInactive = true;
    bool allowAbsent = false;

    // ---- the UI parameters' side -------------------------------------------------------------

    [[nodiscard]] CErrorList* performRegisterUIParam(CUIParam* param);
    [[nodiscard]] CErrorList* notifyUIParamActive(CUIParam* param);
    [[nodiscard]] CErrorList* notifyUIParamInactive(CUIParam* param);
    // Values of the UI parameter changed; count 0: every element.
    [[nodiscard]] CErrorList* handleUIParam(CUIParam* param, int32_t first, int32_t count);

protected:
    // ---- what owners override ---------------------------------------------------------------

    virtual void onUIParamRegistered(CUIParam* param);
    virtual void onUIParamActive(CUIParam* param);
    virtual void onUIParamInactive(CUIParam* param);
    [[nodiscard]] virtual CErrorList* onUIParamUpdate(CUIParam* param, int32_t first, int32_t count);
    [[nodiscard]] virtual CErrorList* onUIParamIdUpdate(const CUIParamUpdateRecord& record);
    [[nodiscard]] virtual CErrorList* onActivityChanged(bool active);

private:
    [[nodiscard]] CErrorList* checkUIParamActivity();
    [[nodiscard]] CErrorList* notifyActivity(CUIParam* param, bool active);
    CObject* ownerObject();

    bool mActive = false;
    bool mReportedActive = false;  // the state onActivityChanged last told
    bool mRegistrationMode = false;
    int32_t mNextId = 0;
    RegistrationMap mRegistrations;
};

} // namespace zek
