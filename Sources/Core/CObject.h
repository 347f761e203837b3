#pragma once
// CObject: every object that markup can name. Objects are created by a type tag through
// the class registry (Core/CClassRegistry.h), live in a tree (one owner, ordered and
// named children), are configured through named attributes and act on named events.
//
// Creation and initialisation. Objects are made only by CObject::createChild, which
// names the child uniquely under its owner and attaches it without initialising it.
// Three passes follow: init and initRuntime before the object's children exist,
// initChilds after all of them are complete (the typed createChild<T> runs them; the
// markup loader runs them around the children it reads). Derived classes override a
// pass and call the base pass themselves. An object is destroyed with CObject::destroy,
// which takes its subtree with it.
//
// Names and paths. A child is entered under a base name and an index ("knob", "knob#1",
// ...); its full name, the dotted path from the root's child down ("plugin.modMain"),
// is stored in its attribute "full-name". Paths resolve with findObject:
//   ".x" ".^" "^^x"   relative to this object ("^" climbs to the owner and starts a
//                     new name; empty names are skipped)
//   "shared::x"       from the shared object (the root of the shared tree)
//   "x.y" "/x.y"      absolute, from the root of this object's tree
//   "x#2" "x#"        index 2 of base name x; the largest index of x
//
// Attributes. setAttribute stores a value by name, expanding "{...}" references in
// text values (see the attribute section below), runs the class's handler for the name
// at once or queues it until initRuntime, and tells the objects bound to the attribute.
//
// Events. runEvent runs one of the object's class handlers by name. Objects listen to
// each other by name (listenObject: "when the object named sender raises event, run my
// handler"); runEventBridged raises an event to every listener, through the tree's
// listener registry (Core/CObjectListenerRegistry.h): a listener whose event bridge
// delivers to the raising thread is called within the raise, any other gets a copy of
// the arguments through its bridge and runs later on the bridge's thread; a listener
// with no bridge up its owner chain gets nothing. Trees without a registry (the shared
// tree) record registrations in the listen map only, and their raises reach nobody.
//
// Threads: an object tree belongs to the thread that builds it (the loading thread for
// the shared tree, the host's main thread for the others); nothing here locks, except
// the registry's own locks (listen, unlisten, raise, listener ids). Work for another
// thread goes through the object's event bridge (Core/CObjectEventBridge.h): the bridge
// of the nearest object, itself or up the owner chain, that owns one.
//
// Identity objects: never copied; owned by their owner (a root by whoever created it).

#include "Core/CArray.h"
#include "Core/CClassInfo.h"
#include "Core/CClassRegistry.h"
#include "Core/CErrorList.h"
#include "Core/CMap.h"
#include "Core/CString.h"
#include "Core/CStringMapOrder.h"
#include "Core/CVariant.h"
#include "Core/CVariantMap.h"
#include "Core/CZekMemAllocator.h"
#include "Platform/Thread.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace zek {

class CMarkupStringTable;
class CObjectEventBridge;
class CObjectListenerRegistry;
class CPosInputStream;
class CTemplateBody;
struct CMarkupCursor;

class CObject
{
public:
    // Children under one base name, by index.
    using IndexMap = CMap<int32_t, CObject*>;
    using NameMap = CMap<CString, IndexMap>;
    using TemplateNameMap = CMap<CString, CObject*>;
    // Sender full name -> event name -> handler this object registered.
    using ListenMap = CMap<CString, CMap<CString, CEventHandler>>;
    // Source attribute name -> subscriber's attribute name; empty: every attribute
    // under its own name.
    using AttrMapping = CMap<CString, CString>;
    using AttrSubscriberMap = CMap<CObject*, AttrMapping>;
    using SubscriptionSet = CMap<CObject*, int32_t>;

    // Init states.
    enum : int32_t
    {
        kStateCreated = 0,
        kStateInit = 1,
        kStateInitRuntime = 2,
        kStateInitChilds = 3,
        kStateComplete = 4, // set by the markup loader, and on template objects
    };

    // Objects live in the pool.
    static void* operator new(size_t n) { return CZekMemAllocator::alloc(n); }
    static void operator delete(void* block) noexcept
    {
        if (block)
            CZekMemAllocator::free(block);
    }

    // Every field empty, null or zero; uses its owner's bridge. Not yet in a tree: use
    // createChild, or initAsRoot for a root.
    CObject() noexcept;
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;
    // Releases the fields; does not destroy children (destroy does).
    virtual ~CObject();

    // ---- class registration (loading thread, start-up only) ---------------------------

    // The create function of "core:object" and of every tag without a class of its own.
    static CObject* create();
    // The register function of classes without handlers of their own: enters the event
    // "release-child-bridged" (onReleaseChild).
    static void registerClass(CClassInfo* classInfo);
    // Enters a tag into the class registry; an error when it is registered already.
    [[nodiscard]]
    static CErrorList* registerCreator(const CString& tag, CObjectCreateProc create, CClassInfo* classInfo);

    // ---- creation, passes, destruction --------------------------------------------------

    // Creates a child by type tag (or, with useTemplates, by the name of a run-time
    // template visible from here), names it uniquely under name and appends it; it is
    // not initialised (state 0). An unknown tag gives a plain CObject and a log line
    // (except "template" and "content"). Errors: this object is read-only; the name
    // holds a "."; the class could not be made; onChildAdded failed (the child then
    // stays attached and in out). out is set only when the child exists.
    [[nodiscard]] CErrorList* createChild(CObject*& out, const CString& tag, const CString& name, bool useTemplates);
    // Creates a child as above (templates searched), checks that it is a T, applies the
    // early attributes (handlers queued), then runs init (which applies the template's
    // attributes, then the late ones), initRuntime and initChilds. With
    // templateMustExist, a tag that names no template fails before anything is created.
    // A child of the wrong class, or whose passes fail, stays in the tree; out is null
    // for the wrong class, and the child once its class checked (also when a pass then
    // fails). late is referred to, not copied, until the child's init has run.
    template <class T>
    [[nodiscard]] CErrorList* createChild(T*& out, const CString& tag, const CString& name, bool templateMustExist,
                            CVariantMap* late, CVariantMap* early);
    // True when a run-time template of that name is visible from here: in the template
    // names of this object or an owner up to the root, or of the shared object.
    bool findTemplate(const CString& name);
    // The template object found as findTemplate searches, or null.
    CObject* findTemplateObject(const CString& name);

    // The three passes (see the file comment). A failed pass leaves the state as it was.
    [[nodiscard]] virtual CErrorList* init();
    [[nodiscard]] virtual CErrorList* initRuntime();
    [[nodiscard]] virtual CErrorList* initChilds();
    // Called after a child was appended; the base reports success.
    [[nodiscard]] virtual CErrorList* onChildAdded(CObject* child);

    // Sets each attribute of the map in ascending name order, handlers queued; with
    // runPending the queued handlers run afterwards. Nothing on a read-only object.
    [[nodiscard]] CErrorList* applyAttributes(CVariantMap* attributes, bool runPending);
    // Runs the queued attribute handlers, the most recently queued first; the first error
    // stops the walk (the rest are dropped from the queue). Nothing on a read-only object.
    [[nodiscard]] CErrorList* runPendingAttrHandlers();

    // Destroys an object and its subtree: uninit, the children from the last to the
    // first, notifyOwner, delete. Null does nothing.
    static void destroy(CObject* object);
    // Makes a new object the root of its own tree, with the plain CObject's class
    // information and the given listener registry (or none).
    void initAsRoot(CObjectListenerRegistry* registry);
    // Attaches a registry (or none) and takes a new listener id from it.
    void setListenerRegistry(CObjectListenerRegistry* registry);

    // ---- the tree -------------------------------------------------------------------

    CObject* owner() const { return mOwner; }
    CObject* root() const { return mRoot; }
    int childCount() const { return mChildren.count(); }
    CObject* childAt(int index) const { return mChildren[index]; }
    const CString& typeTag() const { return mTypeTag; }
    int32_t initState() const { return mInitState; }
    void setInitState(int32_t state) { mInitState = state; }
    bool isReadOnly() const { return mReadOnly; }
    // The template this object was made from, or null.
    CObject* templateObject() const { return mTemplate; }
    int32_t listenerId() const { return mListenerId; }
    CObjectListenerRegistry* listenerRegistry() const { return mListenerRegistry; }

    // The full name (the text of "full-name"); empty when absent or not text.
    const CString& getFullName();
    // The local name: the full name after its last ".".
    CString getName();

    // The child under a name: "x" the smallest index of x, "x#" the largest, "x#n"
    // exactly index n (null when n does not parse).
    CObject* findChild(const CString& name);
    // The object a path leads to, or null (grammar in the file comment).
    CObject* findObject(const CString& path);
    // The full name a path designates, whether or not that object exists.
    CString makeFullPath(const CString& path);
    // The full name of findObject's result, or empty.
    CString findFullName(const CString& path);
    // Text tests on the full name: it begins with path and "." (an empty path: always).
    bool isDescendantOf(const CString& path);
    // The same, or the full name equals the path.
    bool isSelfOrDescendantOf(const CString& path);

    // Resolves a path and checks the class (T = CObject: no check). On a miss out is left
    // as it was; on a class mismatch it is set to null.
    template <class T>
    [[nodiscard]] CErrorList* findObjectChecked(T*& out, const CString& path);
    // Resolves the path held by one of this object's attributes (its own only). An empty
    // attribute gives null, which is an error only when required.
    template <class T>
    [[nodiscard]] CErrorList* findObjectByAttr(T*& out, const CString& attrName, bool required);

    // Takes a child out of the children, the name map and (for a template) the template
    // names; the child is not destroyed.
    virtual void removeChild(CObject* child);
    // Detaches the object from every listener and attribute link before destruction;
    // overrides do their own work first, then call this.
    virtual void uninit();
    // Asks the owner to remove this object.
    virtual void notifyOwner();
    // A bound source attribute changed: the base sets it here, handler run at once.
    [[nodiscard]] virtual CErrorList* onAttrChanged(CObject* source, const CString& name, const CVariant& value);
    // Handler of "release-child-bridged": destroys the object named by "sender".
    [[nodiscard]] virtual CErrorList* onReleaseChild(CVariantMap& arguments);
    [[nodiscard]] static CErrorList* onReleaseChildBridgedEvent(CObject* object, CVariantMap& arguments);
    // Removes every event registration of this object (listen map and registry).
    void unlistenAll();

    // ---- templates --------------------------------------------------------------------

    // Run-time templates among the children (filled by the markup loader).
    void addTemplateName(const CString& localName, CObject* templateObject);
    // The body held by a template object (the template mark), or null. Setting replaces
    // and destroys the body held before.
    CTemplateBody* templateBody() const { return mTemplateBody; }
    void setTemplateBody(CTemplateBody* body);
    bool isTemplate() const { return mTemplateBody != nullptr; }

    // ---- compiled markup (CObjectMarkup.cpp) --------------------------------------------
    //
    // A compiled document: a string table (string count N, block size S, N offsets
    // counted from the block's start, the zero-terminated UTF-8 strings), the root tag id
    // (u32), then the root node. A node is a kind byte, then for an element (kind 0) the
    // attribute count (u16), {name id, value id} pairs (u16 each), the child count (u16)
    // and the children as {tag id, name id, node}; for a template (any other kind) the
    // class tag id (u16), the body length L (u32) and the L body bytes: the class tag id
    // as u32, then an element node. Integers little-endian; ids index the string table.
    //
    // Every count, offset, id and length is checked against the bytes the document (or
    // the template body) holds: a cut or damaged document is refused with an error, the
    // objects built before the damage stay in the tree, and nothing beyond the end is
    // read. Nesting deeper than CMarkupCursor::kMaxDepth, and a template body whose root
    // is not an element, are refused as well.

    // Builds the document's tree under this object, which stands for the root element.
    // The document is opened through CResourceReader: an embedded resource is read in
    // place (template bodies point into it), a file is read into memory (template bodies
    // copy their bytes). With runPasses this object's own init, initRuntime and
    // initChilds run as part of the reading; without, only the objects created below it
    // are initialised. Logs "loadXMLData "<name>" init time: ..." when done. On an
    // error, what was built before it stays.
    [[nodiscard]] CErrorList* loadXMLData(const CString& name, bool runPasses);
    // Reads one node at the cursor into this object and advances past it. An element:
    // its attributes (a value empty or "false" is not set; others are set as text, their
    // handlers queued), with runPasses init and initRuntime, its children (each created,
    // read and initialised completely in turn; a template child is entered in the
    // template names), with runPasses initChilds and state 4. A template node: this
    // object gets the body (replacing any it had), initRuntime and initChilds run and
    // the state becomes 4. skipLeadingWord steps over a u32 first (the element's tag id);
    // skipAttributes and skipChildren leave those parts unread (the passes of an object
    // made from a template use them). A child whose reading fails is destroyed.
    [[nodiscard]] CErrorList* readNode(CMarkupCursor& cursor, CMarkupStringTable* table, bool inPlace, bool runPasses,
                         bool skipLeadingWord, bool skipAttributes, bool skipChildren);
    // Reads a document's string table from the stream into the table (which then owns
    // the block). A block larger than the bytes left in the stream is refused before
    // anything is allocated.
    [[nodiscard]] static CErrorList* readStringTable(CMarkupStringTable& table, CPosInputStream& stream);

    // ---- attributes -------------------------------------------------------------------
    //
    // Expansion of text values: the last "{" of the text and the first "}" after it form
    // a reference "{ref?default}", replaced and the whole text expanded again, so
    // references nest (innermost first). ref:
    //   ""               the attribute being set, here or in the nearest owner
    //   "name"           that attribute, here or in the nearest owner
    //   "/path"          the attribute being set, from the object the path names upwards
    //   "/path name"     that attribute, from the object the path names upwards
    //   "@..."           any form above, searching the first object only
    //   "*source name"   a live reference: the source attribute's text, and this
    //                    attribute follows its later changes (source: "/path", or a child
    //                    name searched here, then in the owners)
    // A missing object or attribute gives the default (empty without "?"). An expansion
    // that keeps reproducing references stops after kMaxExpansions with an error, and
    // the value is not stored.
    static constexpr int kMaxExpansions = 256;
    // Bound attributes pass a change on through at most this many objects; a longer
    // chain (a cycle of bindings) ends with an error.
    static constexpr int kMaxNotifyDepth = 64;

    // Sets an attribute from text (expanded, then classified as int, bool, empty or
    // string). callNow runs the class handler at once, else queues it for initRuntime.
    // Then the bound objects are told. Success without effect on a read-only object or
    // for an empty name. A handler error is returned (the value stays; nobody is told).
    [[nodiscard]] CErrorList* setAttribute(const CString& name, const CString& text, bool callNow);
    // The same with a value: text is expanded as above, any other value copied as is.
    [[nodiscard]] CErrorList* setAttribute(const CString& name, const CVariant& value, bool callNow);
    // Typed setting without expansion.
    [[nodiscard]] CErrorList* setAttrChecked(const CString& name, int32_t value, bool callNow);
    [[nodiscard]] CErrorList* setAttrChecked(const CString& name, double value, bool callNow);
    [[nodiscard]] CErrorList* setAttrChecked(const CString& name, void* value, bool callNow);
    // The record of an attribute, inserted empty when missing.
    CVariant& findOrAddAttr(const CString& name);
    // Runs (callNow) or queues the class handler of the attribute, if the class has one.
    [[nodiscard]] CErrorList* callAttrHandler(const CString& name, CVariant& record, bool callNow);
    // Tells the bound objects, in address order; the first error stops.
    [[nodiscard]] CErrorList* notifyAttrListeners(const CString& name, CVariant& record);
    // The replacement text of a reference key (see expansion above).
    CString lookupAttrText(const CString& key, const CString& attrName, const CString& def, bool ownOnly);
    // Binds attrName to a source attribute ("source attribute"); the source's text.
    CString bindAttrRef(const CString& attrName, const CString& reference);
    // Forgets a subscriber of this object's attributes.
    void removeAttrSubscriber(CObject* subscriber);

    // Getters (Core/CVariantMap.h): never fail, default for absent or unconvertible.
    const CString& getAttrString(const char* name, const CString& def = CString::emptyString())
    {
        return mAttributes.getString(name, def);
    }
    int32_t getAttrInt(const char* name, int32_t def = 0) { return mAttributes.getInt(name, def); }
    bool getAttrBool(const char* name, bool def = false) { return mAttributes.getBool(name, def); }
    double getAttrDouble(const char* name, double def = 0.0) { return mAttributes.getDouble(name, def); }
    CVariantMap& attributes() { return mAttributes; }
    const AttrSubscriberMap& attrSubscribers() const { return mAttrSubscribers; }
    const SubscriptionSet& subscriptions() const { return mSubscriptions; }

    // ---- events -----------------------------------------------------------------------

    // Runs this object's class handler of an event; "Unknown event" when the class has
    // none. Without a map, a handler that takes arguments gets an empty one. Runs on the
    // calling thread, whatever the object's bridge.
    [[nodiscard]] CErrorList* runEvent(const CString& eventName, CVariantMap& arguments);
    [[nodiscard]] CErrorList* runEvent(const CString& eventName);
    const CClassInfo::EventMap* classEventHandlers() const { return mClassEventHandlers; }
    const CClassInfo::AttrMap* classAttrHandlers() const { return mClassAttrHandlers; }
    ListenMap& listenMap() { return mListenMap; }

    // Owner thread. Registers this object's handler (by name, from its own class) for
    // the event of the object whose full name is sender, existing or not. A handler the
    // class lacks prints a line and registers nothing; a pair already registered keeps
    // its first handler. Without a registry only the listen map records it.
    void listenObject(const CString& sender, const CString& eventName, const CString& handlerName);
    // Owner thread. Removes the registration and cancels this object's calls from that
    // sender still queued; an unknown pair does nothing.
    void unlistenObject(const CString& sender, const CString& eventName);
    // Raises an event of this object to its listeners (see the file comment); the map
    // gets "sender" and "event-name" (and "listener", "listener-id", "listener-proc" when
    // posting), which stay in it. alwaysBridged posts to every listener, also those on
    // the raising thread (timers do). Null without a registry. Result: a posting error
    // or the first error of a handler run within the raise. Any thread.
    [[nodiscard]] CErrorList* runEventBridged(const CString& eventName, CVariantMap& arguments, bool alwaysBridged);
    [[nodiscard]] CErrorList* runEventBridged(const CString& eventName, bool alwaysBridged);
    // Called on the object whose handler is to run: posts the handler through this
    // object's bridge, so it runs later from the bridge thread's loop, also when the
    // caller is that thread. The map gets "sender", "listener", "listener-id" and
    // "listener-proc"; the bridge keeps a copy. Nothing without a bridge; a posting error
    // is printed. Any thread.
    void postBridgedEvent(const CString& sender, const CString& handlerName, CVariantMap& arguments);
    // The nearest object, this one or up the owner chain, that owns a bridge, with its
    // bridge thread and bridge; null (out arguments untouched) when there is none. Reads
    // the owner chain without a lock: owners and bridges do not change in a tree.
    CObject* findEventBridge(platform::CThreadId& thread, CObjectEventBridge*& bridge);
    // Asks the owner to destroy this object later, on the owner's bridge thread, after
    // the running handler has returned ("release-child-bridged"). Nothing without an
    // owner or a bridge.
    void releaseChildBridged();

    // Event bridge: the bridge this object owns (null unless useOwnersBridge is false)
    // and the thread it delivers to. Only an object that owns a bridge sets it, in its
    // constructor, with the creating thread.
    CObjectEventBridge* eventBridge() const { return mEventBridge; }
    platform::CThreadId bridgeThread() const { return mBridgeThread; }
    bool usesOwnersBridge() const { return mUseOwnersBridge; }
    void setEventBridge(CObjectEventBridge* bridge, platform::CThreadId thread)
    {
        mEventBridge = bridge;
        mBridgeThread = thread;
        mUseOwnersBridge = bridge == nullptr;
    }

    // ---- the shared object --------------------------------------------------------------

    // The root of the shared tree, or null before the application's start-up makes it.
    static CObject* sharedObject();
    static void setSharedObject(CObject* object);
    // Start-up item 22: the pointer starts null; release destroys the shared tree.
    static void constructSharedObjectPointer();
    static void releaseSharedObject();

private:
    // Non-template parts of the templates above (errors raised in one place).
    [[nodiscard]] CErrorList* finishCreatedChild(CObject* child, CVariantMap* late, CVariantMap* early);
    [[nodiscard]] CErrorList* noTemplateError(const CString& tag);
    [[nodiscard]] CErrorList* invalidClassError(const CString& tag, const CString& name);
    [[nodiscard]] CErrorList* passOnError(CErrorList* error);
    [[nodiscard]] CErrorList* findCheckedError(bool castFailed, const CString& path);
    [[nodiscard]] CErrorList* findByAttrError(int kind, const CString& attrName, const CString& path);
    [[nodiscard]] CErrorList* expandText(const CString& name, CString& text, bool& changed);
    [[nodiscard]] CErrorList* setRecordAndNotify(const CString& name, CVariant& record, bool callNow);
    void removeChildName(CObject* child);
    CObject* findNamedInOwners(const CString& baseName);

    // Field order follows the framework's layout.
    const CClassInfo::AttrMap* mClassAttrHandlers = nullptr;
    CVariantMap mAttributes;
    CVariant* mPendingHandlers = nullptr; // head, most recently queued first
    CArray<CObject*> mChildren;           // owned, creation order
    CObjectEventBridge* mEventBridge = nullptr;
    const CClassInfo::EventMap* mClassEventHandlers = nullptr;
    int32_t mInitState = kStateCreated;
    bool mReadOnly = false;
    CTemplateBody* mTemplateBody = nullptr; // owned
    CVariantMap* mLateAttributes = nullptr; // not owned
    CObject* mTemplate = nullptr;
    NameMap mNameMap;
    ListenMap mListenMap;
    CObjectListenerRegistry* mListenerRegistry = nullptr; // owned by a root without owner
    CObject* mOwner = nullptr;
    CObject* mRoot = nullptr;
    int32_t mListenerId = -1;
    CString mTypeTag;
    TemplateNameMap mTemplateNames;
    platform::CThreadId mBridgeThread;
    bool mUseOwnersBridge = true;
    AttrSubscriberMap mAttrSubscribers;
    SubscriptionSet mSubscriptions;
};

// ---- templates ----------------------------------------------------------------------

template <class T>
CErrorList* CObject::createChild(T*& out, const CString& tag, const CString& name, bool templateMustExist,
                                 CVariantMap* late, CVariantMap* early)
{
    static_assert(std::is_base_of_v<CObject, T>, "children are CObjects");
    out = nullptr;
    if (templateMustExist && !findTemplate(tag))
        return noTemplateError(tag);
    CObject* child = nullptr;
    if (CErrorList* error = createChild(child, tag, name, true))
        return passOnError(error);
    T* typed;
    if constexpr (std::is_same_v<T, CObject>)
        typed = child;
    else
        typed = dynamic_cast<T*>(child);
    if (!typed)
        return invalidClassError(tag, name);
    out = typed;
    return finishCreatedChild(child, late, early);
}

template <class T>
CErrorList* CObject::findObjectChecked(T*& out, const CString& path)
{
    CObject* object = findObject(path);
    if (!object)
        return findCheckedError(false, path);
    if constexpr (std::is_same_v<T, CObject>) {
        out = object;
    } else {
        out = dynamic_cast<T*>(object);
        if (!out)
            return findCheckedError(true, path);
    }
    return nullptr;
}

template <class T>
CErrorList* CObject::findObjectByAttr(T*& out, const CString& attrName, bool required)
{
    CString path;
    if (CVariantMap::Node* node = mAttributes.find(attrName)) {
        const CString* text = nullptr;
        if (node->value.readString(text))
            path = *text;
    }
    if (path.isEmpty()) {
        out = nullptr;
        return required ? findByAttrError(0, attrName, path) : nullptr;
    }
    CObject* object = findObject(path);
    if (!object)
        return findByAttrError(1, attrName, path);
    if constexpr (std::is_same_v<T, CObject>) {
        out = object;
    } else {
        out = dynamic_cast<T*>(object);
        if (!out)
            return findByAttrError(2, attrName, path);
    }
    return nullptr;
}

// ---- handler adapters -----------------------------------------------------------------
// Class handlers call one virtual operation of the class and name the object in a frame
// of an error:
//
//     info->setAttrHandler("value", &attrHandler<CAttrDoubler, &CAttrDoubler::onValue>);
//     info->setEventHandler("reset", &eventHandler<CTimer, &CTimer::onReset>);
//
// The object is the handler's class (its class information holds the handler).

[[nodiscard]] CErrorList* passOnHandlerError(CErrorList* error, CObject* object);

template <class T, CErrorList* (T::*Method)(CVariant&)>
[[nodiscard]] CErrorList* attrHandler(CObject* object, CVariant& value)
{
    if (CErrorList* error = (static_cast<T*>(object)->*Method)(value))
        return passOnHandlerError(error, object);
    return nullptr;
}

template <class T, CErrorList* (T::*Method)()>
[[nodiscard]] CErrorList* eventHandler(CObject* object)
{
    if (CErrorList* error = (static_cast<T*>(object)->*Method)())
        return passOnHandlerError(error, object);
    return nullptr;
}

template <class T, CErrorList* (T::*Method)(CVariantMap&)>
[[nodiscard]] CErrorList* eventHandlerWithArgs(CObject* object, CVariantMap& arguments)
{
    if (CErrorList* error = (static_cast<T*>(object)->*Method)(arguments))
        return passOnHandlerError(error, object);
    return nullptr;
}

} // namespace zek
