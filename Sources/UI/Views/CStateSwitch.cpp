/*
 * Switches attributes and whole objects according to parameter values. During child set-up the
 * object tree is searched for "ui:state-data" objects: one with an "if" becomes a record with a
 * parsed expression, while those without are merged into a single default record. Parsing also
 * makes sure that the bridges named in the conditions have a UI parameter. Later parameter updates
 * evaluate the records again and apply those that hold, or the default record when none does.
 * Applying a record first replaces the targets if its state tag is new, then writes its attributes
 * to objects found by path at that moment.
 */
#include "UI/Views/CStateSwitch.h"

#include "Core/CErrorList.h"
#include "Core/CStringArray.h"
#include "UI/Parameters/CParamBridge.h"
#include "UI/Parameters/CUIParam.h"
#include "UI/Views/ViewConsole.h"

#include <cmath>

namespace zek {

namespace {

// Names that a state may not set, since a state's values are read from the attributes of the
// state-data object itself, where "if" and the "state-" names already steer the state.
constexpr const char* kReservedStateAttrs[] = {"full-name", "if", "state-attrs", "state-tag", "state-target"};

// Frees the conditions before the group that lists them, then empties the array so that no
// dangling group pointers stay in it.
void deleteExpression(CArray<CStateSwitch::CConditionGroup*>& expression)
{
    for (CStateSwitch::CConditionGroup* group : expression) {
        for (CStateSwitch::CStateCondition* condition : *group)
            delete condition;
        delete group;
    }
    expression.clear();
}

// A leading (or trailing) "!" taken off the trimmed text; true when there was one.
bool takeNegation(CString& text, bool atEnd)
{
    if (text.isEmpty())
        return false;
    const int32_t at = atEnd ? text.length() - 1 : 0;
    if (text.charAt(at) != '!')
        return false;
    text = (atEnd ? text.mid(0, at) : text.mid(1)).trim();
    return true;
}

} // namespace

CStateSwitch::CStateRecord::~CStateRecord()
{
    deleteExpression(expression);
}

// Records and target holders are owned here. The default record is a member and never enters the
// record list, so it is not deleted, and neither are the UI parameters, which are only pointed to.
CStateSwitch::~CStateSwitch()
{
    for (CStateRecord* record : mRecords)
        delete record;
    for (CTarget<CObject*>* target : mTargets)
        delete target;
}

CObject* CStateSwitch::create()
{
    return new CStateSwitch();
}

CUIParam* CStateSwitch::uiParamFor(const CString& key)
{
    auto* entry = mUIParams.find(key);
    return entry ? entry->value : nullptr;
}

// ---- set-up --------------------------------------------------------------------------------

CErrorList* CStateSwitch::initChilds()
{
    // The base class goes first so that the children exist when the tree is searched for states
    // below.
    if (CErrorList* error = CObject::initChilds())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    CStringArray paths;
    getAttrString("target").split(paths, ' ', true, true);
    for (int32_t i = 0; i < paths.count(); ++i) {
        auto* target = new CTarget<CObject*>();
        target->init(this, paths[i], CString(), this, CString());
        mTargets.add(target);
    }
    // The default bridge must be known before the states are registered, because a condition
    // without "=" takes its bridge from here. An explicit "bridge" wins over "is-simple-value".
    mDefaultBridge = getAttrString("bridge");
    if (mDefaultBridge.isEmpty() && getAttrBool("is-simple-value"))
        mDefaultBridge = CString(kSimpleValue);
    if (CErrorList* error = registerState(this))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    // Forced, so that the first state is applied without regard to the init state that holds back
    // ordinary updates.
    if (CErrorList* error = update(true))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

// Walks the object and all its descendants depth first, so state-data may be nested at any level,
// and records are kept in the order they are met.
CErrorList* CStateSwitch::registerState(CObject* object)
{
    if (object->typeTag() == "ui:state-data") {
        const CString condition = object->getAttrString("if");
        const CString stateTag = object->getAttrString("state-tag");
        const CString stateTarget = object->getAttrString("state-target");
        CStringArray names;
        object->getAttrString("state-attrs").split(names, ' ', true, true);
        // A state must do something: set attributes, replace the targets by tag, or both.
        if (names.count() == 0 && stateTag.isEmpty())
            return ZEK_ERROR_OBJECT(getFullName(),
                                    "@zekstr_CStateSwitch_registerState_NoStateAttrs Both state-attrs and state-tag are empty in %1",
                                    object->getFullName());
        CVariantMap values;
        for (int32_t i = 0; i < names.count(); ++i) {
            for (const char* reserved : kReservedStateAttrs)
                if (names[i] == reserved)
                    return ZEK_ERROR_OBJECT(getFullName(),
                                            "@zekstr_CStateSwitch_registerState_ReservedStateName Reserved attribute name specified in state-attrs in %1",
                                            object->getFullName());
            const CString name = names[i].toNarrow();
            // Values are copied as strings at registration, so later changes to the state-data
            // object do not reach the record.
            values.get(name.c_str())->value.setFromString(object->getAttrString(name.c_str()));
        }
        // States without a condition all write into the default record, where a later one
        // overrides equal attributes for the same target text and a later non-empty tag replaces
        // the earlier one.
        CStateRecord* record = &mDefaultRecord;
        if (!condition.isEmpty()) {
            record = new CStateRecord();
            // Added to the list before parsing, so that the destructor frees the record even when
            // its expression is rejected.
            mRecords.add(record);
            if (CErrorList* error = buildExpression(condition, *record))
                return ZEK_PASS_ON_OBJECT(error, getFullName());
        }
        if (!stateTag.isEmpty())
            record->stateTag = stateTag;
        CVariantMap& attrs = record->targetAttrs.findOrInsert(stateTarget)->value;
        for (CVariantMap::Node* node = values.first(); node; node = CVariantMap::next(node))
            attrs.findOrInsert(node->key)->value = node->value;
    }
    for (int i = 0; i < object->childCount(); ++i)
        if (CErrorList* error = registerState(object->childAt(i)))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

// ---- the 'if' grammar --------------------------------------------------------------------------

CErrorList* CStateSwitch::buildExpression(const CString& text, CStateRecord& record)
{
    CStringArray groups;
    text.split(groups, '|', true, true);
    if (groups.count() == 0)
        return ZEK_ERROR_OBJECT(getFullName(),
                                "@zekstr_CStateSwitch_buildExpression_CondGroupsEmpty Condition group list cannot be empty: '%1'",
                                text);
    for (int32_t g = 0; g < groups.count(); ++g) {
        CStringArray conditions;
        groups[g].split(conditions, '&', true, true);
        if (conditions.count() == 0)
            return ZEK_ERROR_OBJECT(getFullName(),
                                    "@zekstr_CStateSwitch_buildExpression_CondsEmpty Condition list cannot be empty: '%1'",
                                    groups[g]);
        auto* group = new CConditionGroup();
        // Group and condition are linked into the record before they are filled, so a syntax error
        // part way leaves nothing without an owner.
        record.expression.add(group);
        for (int32_t c = 0; c < conditions.count(); ++c) {
            auto* condition = new CStateCondition();
            group->add(condition);
            if (CErrorList* error = buildCondition(conditions[c], *condition))
                return ZEK_PASS_ON_OBJECT(error, getFullName());
        }
    }
    return nullptr;
}

// Parses one condition, as in "b[2] != 1 3": splitting at "=" gives "b[2] !" and "1 3", the "!"
// sets the negation, the brackets give element 2, and the condition holds when that element is
// neither 1 nor 3.
CErrorList* CStateSwitch::buildCondition(const CString& text, CStateCondition& condition)
{
    CStringArray parts;
    text.split(parts, '=', true, true);
    CString bridge;
    CString valuePart;
    if (parts.count() == 2) {
        bridge = parts[0].trim();
        valuePart = parts[1].trim();
    } else if (parts.count() == 1) {
        if (mDefaultBridge.isEmpty())
            return ZEK_ERROR_OBJECT(getFullName(),
                                    "@zekstr_CStateSwitch_buildExpression_NoDefBridge Default bridge name is not set.");
        bridge = mDefaultBridge;
        valuePart = parts[0].trim();
    } else {
        return ZEK_ERROR_OBJECT(getFullName(), "@zekstr_CStateSwitch_buildExpression_BadSyntax Invalid 'if' attribute syntax.");
    }

    // Taken before the brackets are cut off, because that cut drops everything from "[" on,
    // including a "!" after "]". Marks on both sides of "=" only set the same flag; they do not
    // cancel out.
    if (takeNegation(bridge, true))
        condition.isNegated = true;
    const int32_t open = bridge.find(CString("["));
    const int32_t close = open < 0 ? -1 : bridge.find(CString("]"), open + 1);
    if (close > open) {
        condition.element = bridge.mid(open + 1, close - open - 1).trim().toInt(0);
        bridge = bridge.mid(0, open).trim();
    }
    condition.bridgeName = bridge;
    if (takeNegation(valuePart, false))
        condition.isNegated = true;

    CStringArray values;
    valuePart.split(values, ' ', true, true);
    if (values.count() == 0)
        return ZEK_ERROR_OBJECT(getFullName(),
                                "@zekstr_CStateSwitch_buildExpression_ValuesEmpty Value list cannot be empty: '%1'", text);
    for (int32_t i = 0; i < values.count(); ++i) {
        // The negation covers the whole list, so "!1 2" means neither 1 nor 2, and a mark in front
        // of a later value is refused.
        if (values[i].charAt(0) == '!')
            return ZEK_ERROR_OBJECT(getFullName(),
                                    "@zekstr_CStateSwitch_buildExpression_NotNotAllowed The '!' sign is only allowed before the list of values: '%1'",
                                    valuePart);
        bool ok = false;
        const int32_t value = values[i].toInt(0, &ok);
        if (!ok)
            return ZEK_ERROR_OBJECT(getFullName(), "@zekstr_CStateSwitch_buildExpression_InvalidValue Invalid integer value '%1'",
                                    values[i]);
        condition.values.add(value);
    }
    // Comes last, so that a parameter is created only for a condition that parsed without error.
    if (CErrorList* error = ensureBridgeUIParam(condition.bridgeName))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CStateSwitch::ensureBridgeUIParam(const CString& bridgeName)
{
    // Conditions on a bridge that is already registered under this name share its parameter.
    if (mUIParams.find(bridgeName))
        return nullptr;
    CParamBridge* bridge = nullptr;
    if (CErrorList* error = findObjectChecked(bridge, bridgeName))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    CVariantMap attributes;
    attributes.get("bridge")->value.setFromString(bridge->getFullName());
    attributes.get("element")->value.setFromString(CString("{*/^ element}"));
    attributes.get("group-selector")->value.setFromString(getAttrString("group-selector"));
    CUIParam* param = nullptr;
    if (CErrorList* error = createChild(param, CString("ui:ui-param"), CString("ui-param-dynamic"), false, &attributes,
                                        nullptr))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

// ---- the UI parameters ------------------------------------------------------------------------

void CStateSwitch::onUIParamRegistered(CUIParam* param)
{
    // Parameters are filed under their bridge's full name, and those without a bridge under the
    // simple-value key. A later parameter with the same key takes the place of the earlier one.
    const CString key = param->bridge() ? param->bridge()->getFullName() : CString(kSimpleValue);
    mUIParams.findOrInsert(key)->value = param;
}

CErrorList* CStateSwitch::onUIParamUpdate(CUIParam*, int32_t, int32_t)
{
    if (CErrorList* error = update(false))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

// ---- evaluation and application ---------------------------------------------------------------

bool CStateSwitch::evaluate(const CStateRecord& record)
{
    // Groups are alternatives, so the first one that holds settles the answer; within a group the
    // first failing condition ends the check.
    for (const CConditionGroup* group : record.expression) {
        bool holds = true;
        for (const CStateCondition* condition : *group) {
            CUIParam* param = uiParamFor(condition->bridgeName);
            if (!param) {
                printViewLine(CString("No UIParam for ") + condition->bridgeName, getFullName());
                continue;
            }
            // Conditions compare whole numbers, so the parameter is rounded to the nearest one
            // first: 1.6 matches a listed 2.
            const int32_t value = int32_t(std::round(param->getValue(condition->element, -1)[0]));
            const bool listed = condition->values.find(value) >= 0;
            // A condition fails when a listed value is negated or an unlisted one is not: for "!=
            // 1 3" the value 3 is listed and negated, so it fails, while 2 passes.
            if (listed == condition->isNegated) {
                holds = false;
                break;
            }
        }
        if (holds)
            return true;
    }
    return false;
}

CErrorList* CStateSwitch::update(bool force)
{
    // Parameter updates that arrive before the children are set up are ignored; the forced update
    // at the end of set-up makes up for them.
    if (!force && initState() < kStateInitChilds)
        return nullptr;
    // The holding records are collected before any is applied, so attributes set by one record
    // cannot change which others are chosen in this pass.
    CArray<const CStateRecord*> holding;
    for (const CStateRecord* record : mRecords)
        if (evaluate(*record))
            holding.add(record);
    if (holding.isEmpty())
        holding.add(&mDefaultRecord);
    // Several records may hold together. They are applied in registration order, so for the same
    // attribute of the same object the last one wins.
    for (const CStateRecord* record : holding)
        if (CErrorList* error = applyRecord(*record))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CStateSwitch::applyRecord(const CStateRecord& record)
{
    // The tag comes before the attributes, because it may destroy and recreate the objects they
    // are meant for; the other way round the new objects would miss them.
    if (!record.stateTag.isEmpty())
        if (CErrorList* error = setStateTag(record.stateTag))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    for (auto* entry = record.targetAttrs.first(); entry; entry = CMap<CString, CVariantMap>::next(entry)) {
        CStringArray paths;
        entry->key.split(paths, ' ', true, true);
        for (int32_t i = 0; i < paths.count(); ++i) {
            CObject* object = nullptr;
            if (CErrorList* error = findObjectChecked(object, paths[i]))
                return ZEK_PASS_ON_OBJECT(error, getFullName());
            // A copy is handed over because the call takes a modifiable map, and the record must
            // stay intact for the next time it is applied.
            CVariantMap values = entry->value;
            if (CErrorList* error = object->applyAttributes(&values, true))
                return ZEK_PASS_ON_OBJECT(error, getFullName());
        }
    }
    return nullptr;
}

CErrorList* CStateSwitch::setStateTag(const CString& tag)
{
    // Without this check each parameter update would destroy and rebuild the targets even though
    // the tag is unchanged.
    if (tag == mCurrentStateTag)
        return nullptr;
    for (CTarget<CObject*>* target : mTargets) {
        // A target that names nothing has nothing to replace (the reference logs it).
        CObject* object = target->getChecked();
        CObject* owner = object ? object->owner() : nullptr;
        if (!owner)
            continue;
        // Name and owner are read before the object is destroyed, so that the replacement takes
        // the same name under the same owner.
        const CString name = object->getName();
        CObject::destroy(object);
        CObject* replacement = nullptr;
        if (CErrorList* error = owner->createChild(replacement, tag, name, false, nullptr, nullptr))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
        // The holder is pointed at the new object, since the one it referred to is gone.
        target->init(this, replacement->getFullName(), CString(), this, CString());
    }
    // Recorded only after all targets were handled, so after an error the same tag is tried again
    // at the next update.
    mCurrentStateTag = tag;
    return nullptr;
}

} // namespace zek
