/*
 * Collects the parameter-related children of a process definition, reads its flags, and builds
 * running processes from it. Loading fills the entry lists with paths relative to the definition;
 * instantiate later puts the full name of a process in front of them. It creates the outermost
 * wrapper the flags ask for, registers remappings, parameters, shared storages and filters with
 * the collector, then attaches parameters and initialises the process. Registration is skipped for
 * the inner layers and for a context that shares its parameters.
 */
#include "Audio/CAudioProcessDefBase.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamAllocDef.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamRemapDef.h"
#include "Audio/CAudioParamSharedStorage.h"
#include "Audio/CAudioProcessBase.h"
#include "Audio/CAudioProcessContext.h"
#include "Audio/CAudioProcessMB.h"
#include "Audio/CAudioProcessStack.h"
#include "Audio/ParamFilters/CAudioParamFilterDef.h"
#include "Core/CErrorList.h"

namespace zek {

namespace {

// The entry is allocated here and freed by freeEntries; the object it points to is not owned.
template <class T>
void addEntry(CArray<CAudioProcessDefEntry<T>*>& entries, T* object, const CString& path)
{
    auto* entry = new CAudioProcessDefEntry<T>;
    entry->object = object;
    entry->path = path;
    entries.add(entry);
}

template <class T>
void freeEntries(CArray<CAudioProcessDefEntry<T>*>& entries)
{
    for (int32_t i = entries.count() - 1; i >= 0; --i)
        delete entries[i];
    entries.clear();
}

// The leading dot lets a path be appended directly to a full name: "eq" and "gain" give
// ".eq.gain", and "gain" with an empty second part gives ".gain".
CString dotted(const CString& first, const CString& second)
{
    CString path(".");
    path.append(first);
    if (!second.isEmpty()) {
        path.appendChar('.');
        path.append(second);
    }
    return path;
}

} // namespace

// ---- collection of the parameter-related children ----------------------------------------------

CAudioProcessDefBaseInit::~CAudioProcessDefBaseInit()
{
    freeEntries(mParamDefs);
    freeEntries(mFilterDefs);
    freeEntries(mSharedStorages);
}

// Gives null for an index that no child declares.
CAudioParamAllocDef* CAudioProcessDefBaseInit::allocDef(int32_t index) const
{
    const AllocDefMap::Node* node = mAllocDefs.find(index);
    return node ? node->value : nullptr;
}

CErrorList* CAudioProcessDefBaseInit::initChilds()
{
    if (CErrorList* error = CObject::initChilds())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    for (int32_t i = 0; i < childCount(); ++i) {
        CObject* child = childAt(i);
        if (auto* declaration = dynamic_cast<CAudioParamAllocDef*>(child)) {
            // When two declarations share an index, the later child replaces the earlier one.
            mAllocDefs.findOrInsert(declaration->index())->value = declaration;
        } else if (auto* remap = dynamic_cast<CAudioParamRemapDef*>(child)) {
            mRemaps.add(remap);
        } else if (auto* storage = dynamic_cast<CAudioParamSharedStorage*>(child)) {
            addEntry(mSharedStorages, storage, dotted(storage->paramName(), CString()));
        } else if (auto* filter = dynamic_cast<CAudioParamFilterDef*>(child)) {
            // A filter placed directly under the definition has an empty path, so it stands for
            // the definition itself.
            addEntry(mFilterDefs, filter, CString());
        } else if (auto* param = dynamic_cast<CAudioParamDef*>(child)) {
            addEntry(mParamDefs, param, dotted(param->getName(), CString()));
        } else if (child->typeTag() == "core:object") {
            // A plain object serves as a named group, one level deep. Its own groups are not
            // searched, and remappings or allocation declarations inside it are not collected.
            const CString group = child->getName();
            for (int32_t j = 0; j < child->childCount(); ++j)
                collectGroupChild(child->childAt(j), group);
        }
    }
    return nullptr;
}

void CAudioProcessDefBaseInit::collectGroupChild(CObject* child, const CString& group)
{
    if (auto* storage = dynamic_cast<CAudioParamSharedStorage*>(child))
        addEntry(mSharedStorages, storage, dotted(group, storage->paramName()));
    else if (auto* param = dynamic_cast<CAudioParamDef*>(child))
        addEntry(mParamDefs, param, dotted(group, param->getName()));
    else if (auto* filter = dynamic_cast<CAudioParamFilterDef*>(child))
        addEntry(mFilterDefs, filter, dotted(group, CString()));
}

// ---- flags ---------------------------------------------------------------------------------------

CErrorList* CAudioProcessDefBase::init()
{
    if (CErrorList* error = CObject::init())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    mIsStacked = getAttrBool("is-stacked");
    mIsSmoothUpdate = getAttrBool("is-smooth-update");
    mMultibandFreqParam = getAttrString("multiband-freq-param");
    mMultibandCountParam = getAttrString("multiband-count-param");
    mStackParam = getAttrString("stack-param");
    mStackIndexShift = getAttrInt("stack-index-shift");
    mIsMultiband = getAttrBool("is-multiband");
    mIsChannelStack = getAttrBool("is-channel-stack");
    mIsTerminalWhole = getAttrBool("is-terminal-whole");
    mIsPrototype = getAttrBool("is-prototype");
    mIsOutOfOrder = getAttrBool("is-outoforder");
    mBypassStateId = getAttrInt("bypass-state-id");
    mIsCompInput = getAttrBool("is-comp-input");
    const CString& combo = getAttrString("input-combo-mode");
    // Any other text, including none, selects the sum.
    mInputComboMode = combo == "avg"   ? CAudioProcessBase::kComboAverage
                      : combo == "max" ? CAudioProcessBase::kComboMaximum
                                       : CAudioProcessBase::kComboSum;
    // A negative shift is refused because instantiate adds it to the element base.
    if (mStackIndexShift < 0)
        return ZEK_ERROR_OBJECT(
            getFullName(),
            "@zekstr_CAudioProcessDefBase_init_InvalidStackIndexShift Invalid stack index shift value '%1' specified.",
            CString::fromInt(mStackIndexShift));
    return nullptr;
}

// ---- paths ---------------------------------------------------------------------------------------

CString CAudioProcessDefBase::resolvePath(const CString& relative, const CString& base)
{
    // A leading slash makes the path absolute: "/a.b" gives "a.b" whatever the base.
    if (relative.length() > 0 && relative.charAt(0) == '/')
        return relative.mid(1);
    CString result = base;
    int32_t at = 0;
    // Each "^" drops the last part of the base. From "synth.osc.env", "^gain" gives
    // "synth.osc.gain", "^^.gain" gives "synth.gain", and plain "gain" gives "synth.osc.env.gain".
    while (at < relative.length() && relative.charAt(at) == '^') {
        const int32_t dot = result.findReverse(".");
        result = dot >= 0 ? result.mid(0, dot) : CString();
        ++at;
    }
    // Nothing but carets names the ancestor itself, and an empty path names the base.
    if (at == relative.length())
        return result;
    if (relative.charAt(at) != '.')
        result.appendChar('.');
    result.append(relative.mid(at));
    return result;
}

// ---- instantiation -------------------------------------------------------------------------------

CAudioProcessBase* CAudioProcessDefBase::createOutermostProcess(bool skipStack, bool skipMultiband)
{
    // Multiband lies outside the stack. A definition with both flags gives the multiband process
    // first, the stack once multiband is skipped, and its own process when both are skipped.
    if (mIsMultiband && !skipMultiband)
        return new CAudioProcessMB();
    if (mIsStacked && !skipStack)
        return new CAudioProcessStack();
    return createProcess();
}

CErrorList* CAudioProcessDefBase::applyOutermost(CAudioProcessBase* process, const CString& fullName,
                                                 CAudioProcessContext* context)
{
    CAudioParamCollector* collector = context->collector;
    // Remappings are added before the parameters because the next loop asks the collector which
    // names are remapped.
    for (CAudioParamRemapDef* remap : remaps()) {
        for (int32_t i = 0; i < remap->pairCount(); ++i) {
            const CString orig = resolvePath(remap->pair(i).orig, fullName);
            process->mRemapNames.add(orig);
            collector->addRemapping(orig, resolvePath(remap->pair(i).replacement, fullName));
        }
    }
    // Global definitions have their runtime parameters; a remapped name has none of its
    // own.
    CAudioParamChangeContext direct;
    direct.direct = true;
    for (const CAudioProcessDefEntry<CAudioParamDef>* entry : paramDefs()) {
        if (!entry->object->info().isGlobal())
            continue;
        const CString name = fullName + entry->path;
        if (!collector->isRemapped(name))
            collector->getParam(name)->bindDef(&entry->object->info(), nullptr, direct);
    }
    for (const CAudioProcessDefEntry<CAudioParamSharedStorage>* entry : sharedStorages())
        collector->addSharedParam(fullName + entry->path, *entry->object->store(), entry->object->dataName());
    // On a failure the earlier registrations stay with the collector; the caller deletes the
    // process.
    for (const CAudioProcessDefEntry<CAudioParamFilterDef>* entry : filterDefs()) {
        if (CErrorList* error = process->addParamFilter(entry->object, entry->path))
            return error;
    }
    return nullptr;
}

// The slot must hold null or a process that may be deleted, as a successful registration ends with
// replacing it.
CErrorList* CAudioProcessDefBase::instantiate(CAudioProcessDefBase* definition, CAudioProcessBase*& slot,
                                              const CString& fullName, CAudioProcessContext* context,
                                              uint32_t groupIndex, int32_t elementBase, CAudioBufferPool* pool,
                                              bool skipStack, bool skipMultiband)
{
    CAudioProcessBase* process = definition->createOutermostProcess(skipStack, skipMultiband);
    // An element base of 4 with a shift of 2 gives the process element 6.
    process->setIdentity(&fullName, definition, context, groupIndex, skipStack,
                         elementBase + definition->stackIndexShift(), pool);
    // Only the outermost layer registers, so a stacked or multiband definition does it once and
    // not again for each inner process.
    if (!skipStack && !skipMultiband && !context->sharesParams) {
        if (CErrorList* error = definition->applyOutermost(process, fullName, context)) {
            // The slot has not been touched yet, so the previous process stays in place on this
            // failure.
            delete process;
            return ZEK_PASS_ON_OBJECT(error, definition->getFullName());
        }
    }
    process->attachParams();
    delete slot;
    // The slot takes ownership before init runs. If init fails, the process is left there for the
    // owner of the slot and must not be deleted here as well.
    slot = process;
    if (CErrorList* error = process->init())
        return ZEK_PASS_ON_OBJECT(error, definition->getFullName());
    return nullptr;
}

} // namespace zek
