/*
 * Passes what UI parameters report on to their owner, either straight to the owner's hooks or,
 * once registerUIParam has run, through a map of expected paths. In registration mode a report
 * leads to checkUIParamActivity, which works out the overall state afresh, sets the disabled flag
 * of an owner that is a view and calls onActivityChanged on a flip. Binding happens in
 * performRegisterUIParam alone, so a path must be registered before its parameter reports in.
 */
#include "UI/Parameters/CUIParamUpdateHandler.h"

#include "Core/CErrorList.h"
#include "Core/CObject.h"
#include "UI/Parameters/CUIParam.h"
#include "UI/Parameters/CUIParamViewOwner.h"
#include "UI/Views/CViewBasePlacement.h"

#include <optional>

namespace zek {

namespace {

constexpr const char* kSource = "UI/CUIParamUpdateHandler";

CErrorList* framed(CErrorList* error, int32_t line)
{
    // Null means success and passes through unframed, so a call's result can be wrapped directly
    // in a return.
    return error ? CErrorList::add(error, kSource, line, CString::emptyString(), CString::emptyString()) : nullptr;
}

// An owner view without a disabled rule of its own (a scroller bar, a plain view): its
// markup "is-disabled" and the view core's disabled state.
class CPlainViewOwner final : public CUIParamViewOwner
{
public:
    explicit CPlainViewOwner(CViewBasePlacement& view) : mView(view) {}
    bool isDisabledByMarkup() override { return mView.getAttrBool("is-disabled"); }
    [[nodiscard]] CErrorList* setDisabled(bool disabled) override { return mView.setDisabled(disabled); }

private:
    CViewBasePlacement& mView;
};

} // namespace

CUIParamUpdateHandler::~CUIParamUpdateHandler() = default;

CObject* CUIParamUpdateHandler::ownerObject()
{
    return dynamic_cast<CObject*>(this);
}

int32_t CUIParamUpdateHandler::registerUIParam(const CString& path, bool required)
{
    // The switch is one-way: nothing here sets the flag back.
    mRegistrationMode = true;
    const int32_t id = mNextId++;
    CUIParamRegistration& registration = mRegistrations.findOrInsert(id)->value;
    registration.id = id;
    registration.required = required;
    registration.path = path;
    return id;
}

CErrorList* CUIParamUpdateHandler::performRegisterUIParam(CUIParam* param)
{
    if (!mRegistrationMode) {
        onUIParamRegistered(param);
        return nullptr;
    }
    CObject* owner = ownerObject();
    if (!owner)
        return ZEK_ERROR("@zekstr_CUIParamUpdateHandler_registerUIParam_NotObject Not an object.");
    const CString& fullName = param->getFullName();
    for (auto* node = mRegistrations.first(); node; node = RegistrationMap::next(node)) {
        // Relative paths are made absolute for the comparison. The first match takes the parameter
        // and ends the search; a parameter that matches no path is ignored without an error.
        if (CString::compare(owner->makeFullPath(node->value.path), fullName) == 0) {
            node->value.param = param;
            return framed(checkUIParamActivity(), __LINE__);
        }
    }
    return nullptr;
}

CErrorList* CUIParamUpdateHandler::notifyActivity(CUIParam* param, bool active)
{
    // Which parameter flipped, and which way, does not matter here: the check asks the registered
    // ones again.
    if (mRegistrationMode)
        return framed(checkUIParamActivity(), __LINE__);
    if (active)
        onUIParamActive(param);
    else
        onUIParamInactive(param);
    return nullptr;
}

CErrorList* CUIParamUpdateHandler::notifyUIParamActive(CUIParam* param)
{
    return notifyActivity(param, true);
}

CErrorList* CUIParamUpdateHandler::notifyUIParamInactive(CUIParam* param)
{
    return notifyActivity(param, false);
}

CErrorList* CUIParamUpdateHandler::handleUIParam(CUIParam* param, int32_t first, int32_t count)
{
    if (!mRegistrationMode)
        return framed(onUIParamUpdate(param, first, count), __LINE__);
    // Checked before mActive is read, since activity may have changed without a report; an update
    // that arrives while inactive is dropped.
    if (CErrorList* error = checkUIParamActivity())
        return framed(error, __LINE__);
    if (!mActive)
        return nullptr;
    for (auto* node = mRegistrations.first(); node; node = RegistrationMap::next(node)) {
        if (node->value.param == param)
            return framed(onUIParamIdUpdate(CUIParamUpdateRecord{first, count, param, node->value.id}), __LINE__);
    }
    return nullptr;
}

CErrorList* CUIParamUpdateHandler::checkUIParamActivity()
{
    // Starts true, so an owner without required registrations counts as active.
    mActive = true;
    for (auto* node = mRegistrations.first(); node; node = RegistrationMap::next(node)) {
        const CUIParamRegistration& registration = node->value;
        if (!registration.required)
            continue;
        if (registration.param ? !registration.param->updateActivity() : !allowAbsent) {
            mActive = false;
            break;
        }
    }
    if (disableWhenAbsent || disableWhenInactive) {
        // The owner as a view: a class with a disabled rule of its own (the button)
        // answers through it, any other view through the view core.
        CUIParamViewOwner* view = dynamic_cast<CUIParamViewOwner*>(this);
        auto* plainView = view ? nullptr : dynamic_cast<CViewBasePlacement*>(this);
        // Declared outside the branch because view may point into it: the adapter has to live
        // until setDisabled below has run.
        std::optional<CPlainViewOwner> plainOwner;
        if (plainView)
            view = &plainOwner.emplace(*plainView);
        // Starting from the markup keeps a view that was disabled there disabled, and the loop is
        // then skipped.
        bool disabled = view && view->isDisabledByMarkup();
        for (auto* node = mRegistrations.first(); node && !disabled; node = RegistrationMap::next(node)) {
            const CUIParamRegistration& registration = node->value;
            if (!registration.required)
                continue;
            if (!registration.param) {
                // The two causes have separate options, so the view's state can differ from
                // mActive: with disableWhenInactive off, a bound but inactive parameter makes the
                // handler inactive and leaves the view enabled.
                if (!allowAbsent && disableWhenAbsent)
                    disabled = true;
            } else if (disableWhenInactive && !registration.param->updateActivity()) {
                disabled = true;
            }
        }
        if (view) {
            if (CErrorList* error = view->setDisabled(disabled))
                return framed(error, __LINE__);
        }
    }
    // A UI parameter whose activity flips in the passes reports it, which checks again
    // inside this check: the state is reported once, by whichever check sees it change.
    if (mActive != mReportedActive) {
        // Stored before the call, so that a check started from within onActivityChanged does not
        // report the same flip again.
        mReportedActive = mActive;
        return framed(onActivityChanged(mActive), __LINE__);
    }
    return nullptr;
}

void CUIParamUpdateHandler::onUIParamRegistered(CUIParam*)
{
}

void CUIParamUpdateHandler::onUIParamActive(CUIParam*)
{
}

void CUIParamUpdateHandler::onUIParamInactive(CUIParam*)
{
}

// Like the other default hooks it does nothing and succeeds, so an owner overrides just those of
// the mode it uses.
CErrorList* CUIParamUpdateHandler::onUIParamUpdate(CUIParam*, int32_t, int32_t)
{
    return nullptr;
}

CErrorList* CUIParamUpdateHandler::onUIParamIdUpdate(const CUIParamUpdateRecord&)
{
    return nullptr;
}

CErrorList* CUIParamUpdateHandler::onActivityChanged(bool)
{
    return nullptr;
}

} // namespace zek
