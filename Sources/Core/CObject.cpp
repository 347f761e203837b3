// CObject: creation, the three passes, destruction, class handlers and running events,
// the shared object. Paths are in CObjectPaths.cpp, attributes in CObjectAttributes.cpp,
// listening, raising and bridged events in CObjectEvents.cpp.

#include "Core/CObject.h"

#include "Core/CClassRegistry.h"
#include "Core/CConsole.h"
#include "Core/CMarkupCursor.h"
#include "Core/CObjectListenerRegistry.h"
#include "Core/CTemplateBody.h"

namespace zek {

namespace {

CObject* gSharedObject = nullptr;

// Without a registry the id is -1. The registry hands out the ids, so an object's id has to be
// taken again whenever its registry is replaced.
int32_t takeListenerId(CObjectListenerRegistry* registry)
{
    return registry ? registry->takeListenerId() : -1;
}

// The largest index held under one base name (the map is not empty).
int32_t largestIndex(CObject::IndexMap& indices)
{
    const CMapLinks* node = indices.root();
    // Right links lead to greater keys, so the rightmost node holds the largest: for indices 0, 2
    // and 7 the walk ends at 7.
    while (node->right)
        node = node->right;
    return static_cast<const CObject::IndexMap::Node*>(node)->key;
}

} // namespace

CObject::CObject() noexcept = default;

CObject::~CObject()
{
    // A root without owner owns its tree's registry.
    if (!mOwner && mListenerRegistry)
        delete mListenerRegistry;
    // An object with an owner only borrows the pointer and must not delete it. destroy() deletes
    // children before their owner, so the registry outlives the objects below the root.
    mListenerRegistry = nullptr;
    setTemplateBody(nullptr);
    // The remaining fields release themselves, in reverse order of declaration.
}

// ---- class registration ---------------------------------------------------------------

CObject* CObject::create()
{
    return new CObject();
}

void CObject::registerClass(CClassInfo* classInfo)
{
    classInfo->setEventHandlerWithArgs("release-child-bridged", &CObject::onReleaseChildBridgedEvent);
}

CErrorList* CObject::registerCreator(const CString& tag, CObjectCreateProc create, CClassInfo* classInfo)
{
    return CClassRegistry::registerCreator(tag, create, classInfo);
}

[[nodiscard]] CErrorList* passOnHandlerError(CErrorList* error, CObject* object)
{
    return ZEK_PASS_ON_OBJECT(error, object->getFullName());
}

// ---- creation -------------------------------------------------------------------------

CErrorList* CObject::createChild(CObject*& out, const CString& tag, const CString& name, bool useTemplates)
{
    if (mReadOnly)
        return ZEK_ERROR_OBJECT(getFullName(), "@zekstr_CObject_addChild_ReadOnly Error adding child to read-only object.");
    // A name with "." could never be found again: paths split at every ".".
    if (name.find(".") >= 0)
        return ZEK_ERROR_OBJECT(getFullName(),
                                "@zekstr_CObject_createChild_InvalidName Object name '%1' must not contain '.'.", name);

    CObject* templateObject = nullptr;
    CString classTag = tag;
    if (useTemplates) {
        templateObject = findTemplateObject(tag);
        // A template without a body cannot supply a class tag. It is dropped here, and the
        // requested tag is then looked up as a class like any other.
        if (templateObject && templateObject->mTemplateBody)
            classTag = templateObject->mTemplateBody->classTag();
        else
            templateObject = nullptr;
    }

    CObject* child;
    const CClassInfo* classInfo;
    if (const CClassRegistry::Entry* entry = CClassRegistry::find(classTag)) {
        child = entry->create ? entry->create() : nullptr;
        if (!child)
            return ZEK_ERROR_OBJECT(getFullName(),
                                    "@zekstr_CObject_createChild_CreateFailed Object of class '%1' could not be created (child name '%2').",
                                    classTag, name);
        classInfo = entry->classInfo;
    } else {
        // A tag without a registered class is no error: the child becomes a plain CObject with the
        // base handlers, and a console line reports it unless the tag is one of the two below.
        child = create();
        classInfo = &CClassInfo::objectClassInfo();
        if (classTag != "template" && classTag != "content") {
            CString line = CString("Creating CObject '") + name + "' (tag '" + classTag + "')";
            const CString& ownerName = getFullName();
            if (!ownerName.isEmpty())
                line = line + " // " + ownerName;
            CConsole::printLine(line.toNarrow().c_str(), true);
        }
    }
    child->mClassAttrHandlers = classInfo ? &classInfo->attrHandlers() : nullptr;
    child->mClassEventHandlers = classInfo ? &classInfo->eventHandlers() : nullptr;

    child->mPendingHandlers = nullptr;
    child->mOwner = this;
    child->mListenerRegistry = mListenerRegistry;
    child->mListenerId = takeListenerId(mListenerRegistry);
    child->mRoot = mRoot;
    child->mTypeTag = classTag;
    child->mTemplate = templateObject;
    child->mLateAttributes = nullptr;
    // Set before the child is named and linked, so the caller holds the child even when
    // onChildAdded fails below. After the earlier failures out is left untouched.
    out = child;

    // Name: base name and index, the index moved past the largest when it is taken.
    CString baseName = name;
    int32_t index = 0;
    // The name "row#3" splits into base name "row" and index 3, while plain "row" keeps index 0.
    const int32_t hash = name.find("#");
    if (hash >= 0) {
        baseName = name.mid(0, hash);
        index = name.mid(hash + 1).toInt(0);
    }
    IndexMap& indices = mNameMap.findOrInsert(baseName)->value;
    // With "row" held at indices 0 and 4, another "row" becomes index 5, not 1, because gaps are
    // not filled. A requested "row#3" is still free and keeps its index.
    if (indices.find(index))
        index = int32_t(uint32_t(largestIndex(indices)) + 1u);
    indices.findOrInsert(index)->value = child;

    // Index 0 is left out of the name, so "row" and "row#0" mean the same child. Under an owner
    // named "main.list", index 3 gives "main.list.row#3"; under an owner with an empty name it
    // gives just "row#3".
    CString localName = baseName;
    if (index != 0)
        localName = localName + "#" + CString::fromInt(index);
    const CString& ownerName = getFullName();
    const CString fullName = ownerName.isEmpty() ? localName : ownerName + "." + localName;
    child->mAttributes.findOrInsert(CString("full-name"))->value.setFromString(fullName);

    mChildren.add(child);

    // Called last, when the child can already be found by name and is in the child array. An error
    // does not unlink it: it stays a child of this object and is destroyed with it.
    if (CErrorList* error = onChildAdded(child))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

// Runs the three passes in their fixed order and stops at the first error. Early attributes are
// applied before init, which reads the template's root attributes and then the late ones, so for
// one attribute the order is early, template, late.
CErrorList* CObject::finishCreatedChild(CObject* child, CVariantMap* late, CVariantMap* early)
{
    child->mLateAttributes = late;
    if (early) {
        if (CErrorList* error = child->applyAttributes(early, false))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    }
    CErrorList* error = child->init();
    // The caller's map is not kept beyond the pass that reads it.
    child->mLateAttributes = nullptr;
    if (!error)
        error = child->initRuntime();
    if (!error)
        error = child->initChilds();
    if (error)
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CObject::noTemplateError(const CString& tag)
{
    return ZEK_ERROR_OBJECT(getFullName(), "@zekstr_CObject_createChild_NoTemplate Run-time template '%1' does not exist.",
                            tag);
}

CErrorList* CObject::invalidClassError(const CString& tag, const CString& name)
{
    return ZEK_ERROR_OBJECT(getFullName(),
                            "@zekstr_CObject_createChild_InvalidObjectClass Object of invalid class created (child tag '%1', child name '%2').",
                            tag, name);
}

CErrorList* CObject::passOnError(CErrorList* error)
{
    return ZEK_PASS_ON_OBJECT(error, getFullName());
}

// Searches from this object up through its owners, so the nearest registration of a name wins. The
// shared object comes last and serves as the fallback for names that no owner knows.
CObject* CObject::findTemplateObject(const CString& name)
{
    for (CObject* object = this; object; object = object->mOwner) {
        if (TemplateNameMap::Node* node = object->mTemplateNames.find(name))
            return node->value;
    }
    if (gSharedObject) {
        if (TemplateNameMap::Node* node = gSharedObject->mTemplateNames.find(name))
            return node->value;
    }
    return nullptr;
}

bool CObject::findTemplate(const CString& name)
{
    return findTemplateObject(name) != nullptr;
}

// ---- the passes -----------------------------------------------------------------------

CErrorList* CObject::init()
{
    // The body is looked up again instead of being kept from createChild, because setTemplateBody
    // may have replaced or removed it since then.
    if (mTemplate && mTemplate->mTemplateBody) {
        // The body's root attributes only: no children, no passes.
        const CTemplateBody* body = mTemplate->mTemplateBody;
        CMarkupCursor cursor = body->cursor();
        // The body is read twice, here and in initRuntime, each time from a cursor of its own;
        // only the last two flags differ.
        if (CErrorList* error = readNode(cursor, body->stringTable(), body->isInPlace(), false, true, false, true))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    }
    if (mLateAttributes) {
        if (CErrorList* error = applyAttributes(mLateAttributes, false))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    }
    mInitState = kStateInit;
    return nullptr;
}

CErrorList* CObject::initRuntime()
{
    if (CErrorList* error = runPendingAttrHandlers())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    // Set before the template's children are created, so while they are being made their owner is
    // already in this state. It also stays set when reading the body fails.
    mInitState = kStateInitRuntime;
    if (mTemplate && mTemplate->mTemplateBody) {
        // The body's children, each created and fully initialised.
        const CTemplateBody* body = mTemplate->mTemplateBody;
        CMarkupCursor cursor = body->cursor();
        if (CErrorList* error = readNode(cursor, body->stringTable(), body->isInPlace(), false, true, true, false))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    }
    return nullptr;
}

CErrorList* CObject::initChilds()
{
    // Objects that finish this pass while no shared object is set become read-only, and
    // createChild then refuses to add to them. Template children are not affected, since
    // initRuntime creates them before this pass.
    mReadOnly = gSharedObject == nullptr;
    mInitState = kStateInitChilds;
    return nullptr;
}

CErrorList* CObject::onChildAdded(CObject*)
{
    return nullptr;
}

// ---- destruction and roots ------------------------------------------------------------

void CObject::destroy(CObject* object)
{
    if (!object)
        return;
    // uninit runs from the top down, deletion from the bottom up. For A with children B and C the
    // order is uninit A, uninit C, delete C, uninit B, delete B, delete A.
    object->uninit();
    // Children leave the array as they go; work on a copy.
    const CArray<CObject*> children(object->mChildren);
    for (int i = children.count() - 1; i >= 0; --i)
        destroy(children[i]);
    // Comes before the delete, while the object is still whole, and after its children are gone.
    object->notifyOwner();
    delete object;
}

// Sets by hand the links and handler tables that createChild gives a child. With no owner, this
// object becomes the one that deletes the registry.
void CObject::initAsRoot(CObjectListenerRegistry* registry)
{
    mOwner = nullptr;
    mRoot = this;
    mTemplate = nullptr;
    mLateAttributes = nullptr;
    CClassInfo& info = CClassInfo::objectClassInfo();
    mClassAttrHandlers = &info.attrHandlers();
    mClassEventHandlers = &info.eventHandlers();
    mPendingHandlers = nullptr;
    setListenerRegistry(registry);
}

void CObject::setListenerRegistry(CObjectListenerRegistry* registry)
{
    // createChild copies this pointer into each new child, so the registry has to be set before
    // children are created; existing ones are not updated here. The previous registry is not
    // deleted.
    mListenerRegistry = registry;
    mListenerId = takeListenerId(registry);
}

void CObject::setTemplateBody(CTemplateBody* body)
{
    // Setting the same body again must do nothing, or the delete below would free the body that is
    // being kept. The object owns its body, and null just drops it.
    if (mTemplateBody == body)
        return;
    CTemplateBody* old = mTemplateBody;
    mTemplateBody = body;
    delete old;
}

void CObject::addTemplateName(const CString& localName, CObject* templateObject)
{
    // A name registered again replaces the earlier template object. The map does not own these
    // objects.
    mTemplateNames.findOrInsert(localName)->value = templateObject;
}

// ---- events -----------------------------------------------------------------------------

CErrorList* CObject::runEvent(const CString& eventName, CVariantMap& arguments)
{
    // An object without a handler table reports each event as unknown. A registered entry whose
    // handler is empty, however, succeeds without doing anything.
    const CClassInfo::EventMap::Node* node = mClassEventHandlers ? mClassEventHandlers->find(eventName) : nullptr;
    if (!node)
        return ZEK_ERROR_OBJECT(getFullName(), "@zekstr_CObject_runEvent_UnknownEvent Unknown event '%1'.", eventName);
    const CEventHandler& entry = node->value;
    CErrorList* error = nullptr;
    if (entry.takesArguments) {
        if (entry.handlerWithArgs)
            error = entry.handlerWithArgs(this, arguments);
    } else if (entry.handler) {
        error = entry.handler(this);
    }
    if (error)
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CObject::runEvent(const CString& eventName)
{
    // The handler gets an empty map, and whatever it stores there is lost on return.
    CVariantMap arguments;
    return runEvent(eventName, arguments);
}

CErrorList* CObject::onReleaseChildBridgedEvent(CObject* object, CVariantMap& arguments)
{
    if (CErrorList* error = object->onReleaseChild(arguments))
        return ZEK_PASS_ON_OBJECT(error, object->getFullName());
    return nullptr;
}

// ---- the shared object ----------------------------------------------------------------

CObject* CObject::sharedObject()
{
    return gSharedObject;
}

void CObject::setSharedObject(CObject* object)
{
    // Only the pointer changes; the object held before is not destroyed.
    gSharedObject = object;
}

void CObject::constructSharedObjectPointer()
{
    gSharedObject = nullptr;
}

void CObject::releaseSharedObject()
{
    CObject* shared = gSharedObject;
    // Cleared before the destruction starts, so that findTemplateObject cannot reach a
    // half-destroyed object through this pointer. With no shared object set, destroy gets null and
    // returns at once.
    gSharedObject = nullptr;
    destroy(shared);
}

} // namespace zek
