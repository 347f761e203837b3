/*
 * Turns the set of active state names of a view into attribute values and runs the command objects
 * bound to its events. Switching a state edits the active set and calls applyStates, which
 * rebuilds the result from the recorded own values and hands it to the cross-fade, to the eased
 * numbers or straight to setAttribute. Both kinds of morph keep their progress in the shared state
 * record and are advanced by onTimer while useWindowRender holds the subscription. When both have
 * ended, the commands of "state-ready" run, and these may switch states again and restart the
 * cycle.
 */
#include "UI/Views/CViewBaseState.h"

#include "Core/CSharedAttribute.h"
#include "Core/CStringArray.h"
#include "Core/Rounding.h"
#include "UI/Views/CView.h"
#include "UI/Views/CViewStateData.h"
#include "UI/Views/ViewConsole.h"

#include <algorithm>
#include <cmath>

namespace zek {

namespace {

constexpr double kMorphPi = 3.14159265358979323846;
// A cross-fade past this position ends and the queued snapshot starts its own fade.
constexpr double kStateCrossFadeEnd = 0.95;

// The eased fraction of a morph at now: a half cosine over start..end, 1 without length.
double morphEase(double now, double start, double end)
{
    // Written as a negation so that a NaN length also counts as finished, like a zero or negative
    // one. This keeps the division below away from zero.
    if (!(end - start > 0.0))
        return 1.0;
    const double p = std::clamp((now - start) / (end - start), 0.0, 1.0);
    // The sine runs from -1 to 1 over the morph, so the result starts and ends flat: p = 0.25
    // gives about 0.146, p = 0.5 gives 0.5 and p = 1 gives 1.
    return (std::sin(p * kMorphPi - kMorphPi / 2.0) + 1.0) / 2.0;
}

// The text of a value (empty when it has none).
CString stateValueText(CVariant& value)
{
    const CString* text = nullptr;
    return value.readString(text) ? *text : CString();
}

// The text of an object's attribute (empty when absent).
CString stateAttrText(CObject* object, const CString& name)
{
    CVariantMap::Node* node = object->attributes().find(name);
    return node ? stateValueText(node->value) : CString();
}

// The blank-separated parts of a text, empty parts left out.
CStringArray splitStateNames(const CString& text)
{
    CStringArray names;
    text.split(names, ' ', true, true);
    return names;
}

// A number's text, 0 when it is not one.
double morphNumber(const CString& text)
{
    bool ok = false;
    // Unreadable text counts as 0, which includes the empty text of an absent attribute.
    const double value = text.toDouble(&ok);
    return ok ? value : 0.0;
}

// The text less a trailing "%"; percent says whether it had one.
CString morphWithoutPercent(const CString& text, bool& percent)
{
    percent = text.matchWildcard("*%");
    // "50%" becomes "50" with percent true; "50" comes back unchanged with percent false.
    return percent ? text.mid(0, text.length() - 1) : text;
}

// The object a command's path attribute names from the view, or the view itself.
CObject* commandTargetOrSelf(CObject* view, CObject* command, const char* pathAttr)
{
    CObject* target = view->findObject(command->getAttrString(pathAttr));
    // A path that finds nothing falls back to the view, unlike "state-target", where the action is
    // then skipped.
    return target ? target : view;
}

// Names that "state-attrs" may not list. The two durations are put into the map by readStateAttrs
// itself, so listing them is an error rather than a second way to give them.
bool isReservedStateAttrName(const CString& name)
{
    return name == "full-name" || name == "state-attrs" || name == "state-name" || name == "duration" ||
           name == "morph-duration";
}

} // namespace

CViewBaseState::~CViewBaseState()
{
    // The header only forward-declares the record's type, so the delete has to stay in a source
    // file that includes the full definition. Deleting null is harmless for a view without a
    // record.
    delete mStateData;
    mStateData = nullptr;
}

// ---- passes -------------------------------------------------------------------------------

CErrorList* CViewBaseState::init()
{
    if (CErrorList* error = CViewBasePlacement::init())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    const CString colorState = getAttrString("color-state");
    const CString range = getAttrString("image-set-range");
    if (colorState.isEmpty() && range.isEmpty() && !getAttrBool("has-view-states"))
        return nullptr;
    CViewStateData* data = ensureStateData();
    // The view's look with no state active, hence the empty state names. With the same names in
    // the from and to snapshots, startStateMorph and stepStateMorph see no fade in progress.
    const CViewStateSnapshot own{CString(), colorState, range};
    data->baseSnapshot = own;
    data->fromSnapshot = own;
    data->toSnapshot = own;
    data->nextSnapshot = own;
    return nullptr;
}

CErrorList* CViewBaseState::initChilds()
{
    if (CErrorList* error = CViewBasePlacement::initChilds())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    // States switched on before this point were merely remembered, because applyStates returns
    // early until this pass is reached. They take effect here, with their durations.
    if (CErrorList* error = applyStates(false))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CViewStateData* CViewBaseState::ensureStateData()
{
    if (!mStateData)
        mStateData = new CViewStateData();
    return mStateData;
}

bool CViewBaseState::isStateActive(const CString& name) const
{
    // Being in the map is what counts, not the stored value: setStates inserts names and
    // unsetStates removes them. A name can be active without having been declared.
    return mStateData && mStateData->activeStates.find(name) != nullptr;
}

// ---- declaring states and commands ----------------------------------------------------------

CErrorList* CViewBaseState::readStateAttrs(CObject* definition, CVariantMap& out)
{
    const CStringArray names = splitStateNames(definition->getAttrString("state-attrs"));
    if (names.isEmpty())
        return ZEK_ERROR("@zekstr_CViewBaseState_addViewState_NoStateAttrs The state-attrs attribute is empty in %1",
                         definition->getFullName());
    // The durations go in without being listed, so "opacity color-state" yields four entries.
    // Callers have to tell them apart from the attributes a state sets.
    out.findOrInsert(CString("duration"))->value.setDouble(definition->getAttrDouble("duration"));
    out.findOrInsert(CString("morph-duration"))->value.setDouble(definition->getAttrDouble("morph-duration"));
    for (int i = 0; i < names.count(); ++i) {
        const CString& name = names[i];
        if (isReservedStateAttrName(name))
            return ZEK_ERROR("@zekstr_CViewBaseState_addViewState_ReservedStateName Reserved attribute name "
                             "specified in state-attrs in %1",
                             definition->getFullName());
        // A listed attribute that the definition does not have is still entered, with empty text.
        // After an error the map may be partly filled, and both callers then drop it.
        out.findOrInsert(name)->value.setFromString(stateAttrText(definition, name));
    }
    return nullptr;
}

CErrorList* CViewBaseState::addViewState(const CString& name, CObject* definition)
{
    CViewStateData* data = ensureStateData();
    // The pointer is kept and the definition is read again at each applyStates, so the object must
    // stay alive until removeViewState has been called for its name.
    data->states.findOrInsert(name)->value = definition;
    CVariantMap attrs;
    if (CErrorList* error = readStateAttrs(definition, attrs))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    // Records what the view holds at this moment, which is what it returns to when the state goes
    // off. The keys include "duration" and "morph-duration", so the view's own durations are
    // recorded too and serve when no declared state is active.
    for (CVariantMap::Node* node = attrs.first(); node; node = CVariantMap::next(node))
        if (node->key != "state-name")
            data->baseValues.findOrInsert(node->key)->value.setFromString(stateAttrText(this, node->key));
    return nullptr;
}

void CViewBaseState::removeViewState(const CString& name)
{
    // The name stays in the active set and nothing is applied here. The next applyStates finds no
    // definition for it and passes over its values.
    if (mStateData)
        mStateData->states.remove(name);
}

void CViewBaseState::addCommand(const CString& eventName, CObject* command)
{
    CArray<CObject*>& list = ensureStateData()->commands.findOrInsert(eventName)->value;
    // Binding the same object twice to one event would make it run twice, so a repeat is ignored
    // and its first place in the order is kept.
    if (list.find(command) < 0)
        list.add(command);
}

void CViewBaseState::removeCommand(const CString& eventName, CObject* command)
{
    if (!mStateData)
        return;
    auto* node = mStateData->commands.find(eventName);
    if (!node)
        return;
    const int index = node->value.find(command);
    if (index >= 0)
        node->value.removeAt(index);
    // An event without commands leaves no entry behind. The node is gone after this, which is one
    // reason runCommand looks the list up afresh for each command.
    if (node->value.isEmpty())
        mStateData->commands.remove(eventName);
}

// ---- switching states -------------------------------------------------------------------------

CErrorList* CViewBaseState::setStates(const CString& names, bool isImmediate)
{
    if (!mStateData || names.isEmpty())
        return nullptr;
    const CStringArray parts = splitStateNames(names);
    // The names are all marked before the single applyStates, so "hover pressed" makes one
    // transition to the combined look and not two in a row.
    for (int i = 0; i < parts.count(); ++i)
        mStateData->activeStates.findOrInsert(parts[i])->value = true;
    if (CErrorList* error = applyStates(isImmediate))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CViewBaseState::unsetStates(const CString& names, bool isImmediate)
{
    if (!mStateData || names.isEmpty())
        return nullptr;
    const CStringArray parts = splitStateNames(names);
    for (int i = 0; i < parts.count(); ++i)
        mStateData->activeStates.remove(parts[i]);
    // Runs after the names are removed, so attributes that no remaining state sets go back to the
    // recorded own values, eased or faded like any other change.
    if (CErrorList* error = applyStates(isImmediate))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CViewBaseState::toggleState(const CString& name, bool isImmediate)
{
    return isStateActive(name) ? unsetStates(name, isImmediate) : setStates(name, isImmediate);
}

CErrorList* CViewBaseState::onSetState(CVariantMap& arguments)
{
    return setStates(CString(arguments.getString("state")), false);
}

CErrorList* CViewBaseState::onUnsetState(CVariantMap& arguments)
{
    return unsetStates(CString(arguments.getString("state")), false);
}

// ---- applying states ----------------------------------------------------------------------------

CErrorList* CViewBaseState::applyStates(bool isImmediate)
{
    CViewStateData* data = mStateData;
    // Before the child pass the declarations may be incomplete, so nothing is applied yet. The
    // active set is kept, and initChilds calls this again.
    if (!data || initState() < kStateInitChilds)
        return nullptr;

    // 1. The view's own values, then every active state in name order over them.
    CVariantMap result(data->baseValues);
    double duration = result.getDouble("duration");
    double morphDuration = result.getDouble("morph-duration");
    CString names;
    for (auto* active = data->activeStates.first(); active; active = CMap<CString, bool>::next(active)) {
        if (!names.isEmpty())
            names.append(CString(" "));
        // The name is added before the definition is looked up, so an active but undeclared state
        // still changes the snapshot's names. Those names are what the cross-fade compares to see
        // whether anything changed.
        names.append(active->key);
        auto* definition = data->states.find(active->key);
        if (!definition)
            continue;
        CVariantMap attrs;
        if (CErrorList* error = readStateAttrs(definition->value, attrs))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
        // Overwritten by each declared state in turn, so the last one in name order decides both
        // durations. An undeclared name has been skipped and leaves them alone.
        duration = attrs.getDouble("duration");
        morphDuration = attrs.getDouble("morph-duration");
        for (CVariantMap::Node* node = attrs.first(); node; node = CVariantMap::next(node)) {
            if (node->key == "duration" || node->key == "morph-duration")
                continue;
            CVariant& slot = result.findOrInsert(node->key)->value;
            if (node->key == "color-state") {
                // Relative colour states add up in state order; "/" starts afresh.
                const CString value = stateValueText(node->value);
                // With the own value "a", a state giving "b" makes "ab", and a later one giving
                // "/c" makes "c". The slash itself is dropped.
                if (value.length() > 0 && value.charAt(0) == '/')
                    slot.setFromString(value.mid(1));
                else
                    slot.setFromString(stateValueText(slot) + value);
            } else {
                slot = node->value;
            }
        }
    }
    // Done after the loop so that it also overrides the durations the states gave.
    if (isImmediate)
        duration = morphDuration = 0.0;

    // 2. The result: snapshot parts, eased numbers, the rest at once.
    CViewStateSnapshot snapshot = data->fromSnapshot;
    snapshot.stateNames = names;
    bool snapshotChanged = false;
    bool morphStarted = false;
    // The result holds the recorded own value of an attribute even when no active state sets it.
    // Walking the whole map is therefore what undoes a state that was switched off.
    for (CVariantMap::Node* node = result.first(); node; node = CVariantMap::next(node)) {
        const CString& name = node->key;
        CErrorList* error = nullptr;
        if (name == "color-state") {
            snapshot.colorState = stateValueText(node->value);
            snapshotChanged = true;
        } else if (name == "image-set-range") {
            snapshot.imageSetRange = stateValueText(node->value);
            snapshotChanged = true;
        } else if (name == "opacity" || name == "width" || name == "height") {
            CViewMorph& morph =
                name == "opacity" ? data->opacityMorph : (name == "width" ? data->widthMorph : data->heightMorph);
            // The target is passed as text because its "%" decides how the number is compared and
            // written back.
            error = startAttrMorph(morph, name, stateValueText(node->value), duration);
            morphStarted = true;
        } else if (name != "duration" && name != "morph-duration") {
            // The durations are the view's own defaults, not attributes a state sets.
            error = setAttribute(name, node->value, true);
        }
        if (error)
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    }
    // Waits until the loop is over so that a new colour state and a new image range travel in one
    // snapshot and share one fade.
    if (snapshotChanged) {
        startStateMorph(snapshot, morphDuration);
        morphStarted = true;
    }
    // When the result holds neither snapshot parts nor eased numbers, nothing has to be waited for
    // and "state-ready" is not run from here.
    if (!morphStarted)
        return nullptr;
    if (CErrorList* error = followMorphStart())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CViewBaseState::followMorphStart()
{
    // Eased numbers of zero length have already finished by now, so "state-ready" can run at once.
    // A cross-fade to other state names still counts as running, even with zero length, and ends
    // on a later tick.
    if (mStateData->isStateMorphRunning || mStateData->isAttrMorphRunning) {
        useWindowRender(kRenderForMorphs, true);
        return nullptr;
    }
    return runCommand(CString("state-ready"), nullptr);
}

void CViewBaseState::useWindowRender(uint8_t user, bool inUse)
{
    // Each user owns one bit. With morphs (1) and gradient (2) both on the value is 3; switching
    // morphs off leaves 2, so the subscription stays for the gradient.
    mRenderUsers = uint8_t(inUse ? mRenderUsers | user : mRenderUsers & ~user);
    if (mRenderUsers != 0 && mRenderWindow.isEmpty()) {
        // The name is kept so that the later unsubscribe goes to the same window. If it comes back
        // empty, the user bit stays set and the next call tries again.
        mRenderWindow = renderWindowName();
        if (!mRenderWindow.isEmpty())
            listenObject(mRenderWindow, "render", "timer");
    } else if (mRenderUsers == 0 && !mRenderWindow.isEmpty()) {
        unlistenObject(mRenderWindow, "render");
        mRenderWindow = CString();
    }
}

CString CViewBaseState::renderWindowName()
{
    CViewBasePlacement* root = rootView();
    return root ? CString(root->getAttrString("window")) : CString();
}

void CViewBaseState::snapshotsChanged()
{
    // The layers exist only as part of a CView, which keeps the colour table.
    if (auto* view = dynamic_cast<CView*>(this))
        view->selectStateColors();
}

// ---- the cross-fade -----------------------------------------------------------------------------

void CViewBaseState::startStateMorph(const CViewStateSnapshot& snapshot, double duration)
{
    CViewStateData& data = *mStateData;
    const double now = getFrameTime();
    // Equal names mean that no fade is under way, so the request becomes the target at once.
    // Otherwise the running fade keeps its target and its end time.
    if (data.fromSnapshot.stateNames == data.toSnapshot.stateNames) {
        data.toSnapshot = snapshot;
        data.stateMorphStart = now;
        data.stateMorphEnd = now + duration;
    }
    // A request during a fade waits behind it, replacing any earlier one.
    data.nextSnapshot = snapshot;
    // Kept apart from stateMorphEnd so that a waiting request brings its own length. It is used
    // when stepStateMorph moves on to the queued snapshot.
    data.stateMorphDuration = duration;
    data.isStateMorphRunning = true;
    snapshotsChanged();
    // Stepped right away, so a request with unchanged names clears the running flag before
    // followMorphStart looks at it.
    stepStateMorph();
}

void CViewBaseState::stepStateMorph()
{
    CViewStateData& data = *mStateData;
    // The normal end of a fade. After a fade to "hover" with nothing else requested, the next
    // snapshot is also "hover", so moving on makes from and to equal and the following step stops
    // here.
    if (data.fromSnapshot.stateNames == data.toSnapshot.stateNames) {
        data.isStateMorphRunning = false;
        invalidateArea();
        return;
    }
    const double now = getFrameTime();
    data.morphFactor = morphEase(now, data.stateMorphStart, data.stateMorphEnd);
    // The limit applies to the eased factor, not to time: the half cosine passes 0.95 after about
    // 86% of the duration.
    if (data.morphFactor > kStateCrossFadeEnd) {
        // The last twentieth is skipped; a queued snapshot fades in over full length.
        data.fromSnapshot = data.toSnapshot;
        data.toSnapshot = data.nextSnapshot;
        data.stateMorphStart = now;
        data.stateMorphEnd = now + data.stateMorphDuration;
        data.morphFactor = 0.0;
        // The from and to snapshots have both moved on, so the colours chosen for them must be
        // chosen again before the next drawing.
        snapshotsChanged();
    }
    invalidateArea();
}

// ---- eased numbers ------------------------------------------------------------------------------

CErrorList* CViewBaseState::startAttrMorph(CViewMorph& morph, const CString& name, const CString& target,
                                           double duration)
{
    const double now = getFrameTime();
    morph.attrName = name;
    morph.isDone = false;
    morph.startTime = now;
    morph.endTime = now + duration;
    bool fromPercent = false;
    bool toPercent = false;
    // Starts from the attribute's present value, so a morph turned round halfway goes on from
    // where it is without a jump.
    const CString fromText = morphWithoutPercent(stateAttrText(this, name), fromPercent);
    const CString toText = morphWithoutPercent(target, toPercent);
    morph.startValue = morphNumber(fromText);
    morph.targetValue = morphNumber(toText);
    morph.isPercent = fromPercent;
    // For example, going from "100" to "50%" has no common scale, so "50%" is written at once and
    // the morph is marked done, which makes the step below pass over it.
    if (fromPercent != toPercent) {
        // Different units do not animate: the target text holds at once.
        morph.startValue = morph.targetValue;
        morph.currentValue = morph.targetValue;
        morph.isPercent = toPercent;
        morph.isDone = true;
        if (CErrorList* error = setAttribute(name, target, true))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    }
    mStateData->isAttrMorphRunning = true;
    // Steps the three morphs together, so a morph of zero length reaches its target within this
    // call.
    if (CErrorList* error = stepAttrMorphs())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CViewBaseState::stepAttrMorphs()
{
    CViewStateData& data = *mStateData;
    // Cleared first and raised again by each morph that is still under way, so after the loop the
    // flag tells whether another tick is needed.
    data.isAttrMorphRunning = false;
    const double now = getFrameTime();
    for (CViewMorph* morph : {&data.opacityMorph, &data.widthMorph, &data.heightMorph})
        if (CErrorList* error = stepAttrMorph(*morph, now))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CViewBaseState::stepAttrMorph(CViewMorph& morph, double now)
{
    if (morph.isDone)
        return nullptr;
    const double eased = morphEase(now, morph.startTime, morph.endTime);
    // Between start and target whichever way the morph runs.
    const double low = std::min(morph.startValue, morph.targetValue);
    const double high = std::max(morph.startValue, morph.targetValue);
    morph.currentValue = std::clamp(morph.startValue + (morph.targetValue - morph.startValue) * eased, low, high);
    if (now >= morph.endTime) {
        // Set exactly, so that no rounding from the interpolation is left in the final value.
        morph.currentValue = morph.targetValue;
        morph.isDone = true;
    } else {
        mStateData->isAttrMorphRunning = true;
    }
    CErrorList* error = nullptr;
    if (morph.isPercent) {
        // Percent values are written as text with four decimals: 33.33333 is scaled to 333333 and
        // becomes "33.3333%". Plain numbers go through setAttrChecked as a double instead.
        const CString text = CString::fromFixedPoint(roundToInt64(morph.currentValue * 10000.0), 4) + "%";
        error = setAttribute(morph.attrName, text, true);
    } else {
        error = setAttrChecked(morph.attrName, morph.currentValue, true);
    }
    if (error)
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

// ---- the tick -----------------------------------------------------------------------------------

CErrorList* CViewBaseState::onTimer()
{
    CViewStateData* data = mStateData;
    // The subscription is shared, so this can be called while just the gradient needs it. Without
    // the morph bit there is nothing to step and no "state-ready" to run.
    if (!data || !(mRenderUsers & kRenderForMorphs))
        return nullptr;
    if (data->isStateMorphRunning)
        stepStateMorph();
    if (data->isAttrMorphRunning)
        if (CErrorList* error = stepAttrMorphs())
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    // The two kinds of morph can have different lengths, so the longer one decides when
    // "state-ready" runs.
    if (data->isStateMorphRunning || data->isAttrMorphRunning)
        return nullptr;
    // Unsubscribed first: a "state-ready" command that starts a new morph subscribes again.
    useWindowRender(kRenderForMorphs, false);
    if (CErrorList* error = runCommand(CString("state-ready"), nullptr))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

double CViewBaseState::getFrameTime()
{
    // A clock that stands still: with this value a morph of zero length finishes, but one with a
    // real duration does not advance. A view that animates has to override it.
    return 0.0;
}

// ---- commands -----------------------------------------------------------------------------------

CErrorList* CViewBaseState::runCommand(const CString& eventName, CVariantMap* arguments)
{
    if (!mStateData)
        return nullptr;
    auto* node = mStateData->commands.find(eventName);
    if (!node || node->value.isEmpty())
        return nullptr;
    // A command may release others while it runs: each runs only while still bound.
    const CArray<CObject*> commands(node->value);
    for (CObject* command : commands) {
        auto* bound = mStateData->commands.find(eventName);
        // The pointer is merely compared here and not followed, so an object that was unbound and
        // destroyed by an earlier command is not touched.
        if (!bound || bound->value.find(command) < 0)
            continue;
        if (CErrorList* error = runOneCommand(command, eventName, arguments))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    }
    return nullptr;
}

CErrorList* CViewBaseState::runOneCommand(CObject* command, const CString& eventName, CVariantMap* arguments)
{
    // Read once before the command does anything, so both conditions see the same moment. A
    // condition that is not met returns no error, and the next command gets its turn.
    const bool morphing = mStateData->isStateMorphRunning || mStateData->isAttrMorphRunning;
    const CString mustBeSet = command->getAttrString("condition-state-set");
    if (!mustBeSet.isEmpty() && (morphing || !isStateActive(mustBeSet)))
        return nullptr;
    const CString mustBeUnset = command->getAttrString("condition-state-unset");
    if (!mustBeUnset.isEmpty() && (morphing || isStateActive(mustBeUnset)))
        return nullptr;

    // The error is returned as it is because runEventOnTargets has already added this view's
    // frame.
    if (!command->getAttrString("run-event").isEmpty())
        if (CErrorList* error = runEventOnTargets(command, eventName, arguments))
            return error;

    // States of the view named by "state-target"; nothing when it names none.
    struct CStateAction
    {
        const char* attribute;
        CErrorList* (CViewBaseState::*apply)(const CString&, bool);
    };
    // The table order is the order of execution, and each action ends in its own applyStates on
    // the target. A new action needs a method with this same signature.
    static const CStateAction stateActions[] = {
        {"set-state", &CViewBaseState::setStates},
        {"unset-state", &CViewBaseState::unsetStates},
        {"toggle-state", &CViewBaseState::toggleState},
    };
    for (const CStateAction& action : stateActions) {
        const CString names = command->getAttrString(action.attribute);
        if (names.isEmpty())
            continue;
        // A target that is missing or has no state layer is passed over without an error.
        if (auto* target = dynamic_cast<CViewBaseState*>(findObject(command->getAttrString("state-target"))))
            if (CErrorList* error = (target->*action.apply)(names, false))
                return ZEK_PASS_ON_OBJECT(error, getFullName());
    }

    const CString setName = command->getAttrString("set-attr");
    if (!setName.isEmpty()) {
        CObject* target = commandTargetOrSelf(this, command, "set-attr-target");
        if (CErrorList* error = target->setAttribute(setName, CString(command->getAttrString("set-attr-value")), true))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    }

    const CString toggleName = command->getAttrString("toggle-attr");
    if (!toggleName.isEmpty()) {
        CObject* target = commandTargetOrSelf(this, command, "toggle-attr-target");
        // An attribute that is absent or cannot be read as a boolean counts as off, so the first
        // toggle writes 1 and the next one 0.
        bool wasOn = false;
        if (CVariantMap::Node* current = target->attributes().find(toggleName))
            if (!current->value.readBool(wasOn))
                wasOn = false;
        if (CErrorList* error = target->setAttrChecked(toggleName, int32_t(wasOn ? 0 : 1), true))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    }

    const CString sharedPath = command->getAttrString("reset-shared-attr");
    // A path that leads to no shared attribute is ignored; otherwise the text of its "def-value"
    // is stored as the new value.
    if (!sharedPath.isEmpty())
        if (auto* shared = dynamic_cast<CSharedAttribute*>(findObject(sharedPath)))
            if (CErrorList* error = shared->storeValue(CString(shared->getAttrString("def-value"))))
                return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CViewBaseState::runEventOnTargets(CObject* command, const CString& eventName, CVariantMap* arguments)
{
    const CString runEvent = command->getAttrString("run-event");
    const CStringArray paths = splitStateNames(command->getAttrString("run-event-target"));
    const CStringArray forwarded = splitStateNames(command->getAttrString("run-event-forward-params"));
    const bool bridged = command->getAttrBool("is-run-event-bridged");
    for (int p = 0; p < paths.count(); ++p) {
        const CString& path = paths[p];
        CObject* target = findObject(path);
        // Built anew for each target, so changes a handler makes to its parameters do not reach
        // the next target.
        CVariantMap params;
        // The parameter path is resolved from the command object, while the target paths are
        // resolved from the view.
        if (CObject* paramObject = command->findObject(command->getAttrString("run-event-params"))) {
            for (int i = 0; i < paramObject->childCount(); ++i) {
                CObject* param = paramObject->childAt(i);
                // Checked before the event goes to this target, so a wrong child stops the run
                // without a partly filled set of parameters being sent.
                if (param->typeTag() != "ui:param-data")
                    return ZEK_ERROR_OBJECT(getFullName(),
                                            "@zekstr_CViewBaseState_runCommand_NoParamData Unexpected tag '%1', "
                                            "expected <param>.",
                                            param->typeTag());
                params.findOrInsert(CString(param->getAttrString("attr")))
                    ->value.setFromString(CString(param->getAttrString("value")));
            }
            const CString popupTag = paramObject->getAttrString("popup-tag");
            if (!popupTag.isEmpty())
                params.findOrInsert(CString("popup-tag"))->value.setFromString(popupTag);
        }
        // Forwarded last, so an event argument replaces a fixed parameter of the same name. Names
        // the event did not supply are left out.
        if (arguments)
            for (int i = 0; i < forwarded.count(); ++i)
                if (CVariantMap::Node* given = arguments->find(forwarded[i]))
                    params.findOrInsert(forwarded[i])->value = given->value;
        // A missing target is reported on the console and the remaining targets still get the
        // event.
        if (!target) {
            printViewLine(CString("Target not found: '") + path + "' (command " + eventName + ")", getFullName());
            continue;
        }
        // A posted event gives no error back here, whereas an error from a direct runEvent ends
        // the loop and leaves the later targets without the event.
        if (bridged) {
            target->postBridgedEvent(getFullName(), runEvent, params);
        } else if (CErrorList* error = target->runEvent(runEvent, params)) {
            return ZEK_PASS_ON_OBJECT(error, getFullName());
        }
    }
    return nullptr;
}

void CViewBaseState::registerClass(CClassInfo* info)
{
    // The placement layer registers first and this layer adds its handlers after it. The name
    // "timer" must match the one useWindowRender passes to listenObject, or the morphs get no
    // ticks.
    CViewBasePlacement::registerClass(info);
    info->setEventHandlerWithArgs("set-state", &forwardEventArgs<&CViewBaseState::onSetState>);
    info->setEventHandler("timer", &forwardEvent<&CViewBaseState::onTimer>);
    info->setEventHandlerWithArgs("unset-state", &forwardEventArgs<&CViewBaseState::onUnsetState>);
}

} // namespace zek
