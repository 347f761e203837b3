// CObject: setting attributes, expanding references in their values, class handlers run
// at once or queued, and the objects bound to an attribute.

#include "Core/CObject.h"

#include "Core/CStringArray.h"

namespace zek {

namespace {

// How many bound objects a change is passing through on this thread right now.
thread_local int tNotifyDepth = 0;

// The link is read before it is cleared, or the rest of the chain would be lost while still
// flagged as queued.
void dropQueued(CVariant* record)
{
    while (record) {
        CVariant* next = record->pendingLink();
        record->setQueued(false);
        record->setPendingLink(nullptr);
        record = next;
    }
}

} // namespace

CVariant& CObject::findOrAddAttr(const CString& name)
{
    return mAttributes.findOrInsert(name)->value;
}

// The text is expanded in a copy before the record is looked up, so an error leaves the attribute
// as it was and a reference to the attribute itself reads the old value.
CErrorList* CObject::setAttribute(const CString& name, const CString& text, bool callNow)
{
    if (mReadOnly || name.isEmpty())
        return nullptr;
    CString expanded = text;
    bool changed = false;
    if (CErrorList* error = expandText(name, expanded, changed))
        return error;
    CVariant& record = findOrAddAttr(name);
    record.setFromString(expanded);
    return setRecordAndNotify(name, record, callNow);
}

CErrorList* CObject::setAttribute(const CString& name, const CVariant& value, bool callNow)
{
    if (mReadOnly || name.isEmpty())
        return nullptr;
    // Only a string is expanded, and one without replaced references is copied whole. The value
    // may be the attribute's own record, which is then left alone.
    if (value.type() == CVariant::kTypeString) {
        CString expanded = value.stringValue();
        bool changed = false;
        if (CErrorList* error = expandText(name, expanded, changed))
            return error;
        CVariant& record = findOrAddAttr(name);
        if (changed)
            record.setFromString(expanded);
        else if (&record != &value)
            record = value;
        return setRecordAndNotify(name, record, callNow);
    }
    CVariant& record = findOrAddAttr(name);
    if (&record != &value)
        record = value;
    return setRecordAndNotify(name, record, callNow);
}

CErrorList* CObject::setAttrChecked(const CString& name, int32_t value, bool callNow)
{
    if (mReadOnly || name.isEmpty())
        return nullptr;
    CVariant& record = findOrAddAttr(name);
    record.setInt(value);
    if (CErrorList* error = setRecordAndNotify(name, record, callNow))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CObject::setAttrChecked(const CString& name, double value, bool callNow)
{
    if (mReadOnly || name.isEmpty())
        return nullptr;
    CVariant& record = findOrAddAttr(name);
    record.setDouble(value);
    if (CErrorList* error = setRecordAndNotify(name, record, callNow))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CObject::setAttrChecked(const CString& name, void* value, bool callNow)
{
    if (mReadOnly || name.isEmpty())
        return nullptr;
    CVariant& record = findOrAddAttr(name);
    record.setPointer(value);
    if (CErrorList* error = setRecordAndNotify(name, record, callNow))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

// The object's own handler comes first, and its error keeps bound objects from being told, though
// the value stays set. With callNow false the handler is queued, but the bound objects are still
// told at once.
CErrorList* CObject::setRecordAndNotify(const CString& name, CVariant& record, bool callNow)
{
    if (CErrorList* error = callAttrHandler(name, record, callNow))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (CErrorList* error = notifyAttrListeners(name, record))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

// ---- expansion ------------------------------------------------------------------------

CErrorList* CObject::expandText(const CString& name, CString& text, bool& changed)
{
    // Each round replaces the reference at the last opening brace, so an inner one is resolved
    // before the one around it: in '{a?{b}}' first '{b}', whose text then is the default of 'a'.
    // The result is scanned again, so references in a fetched value are expanded too. A last brace
    // without a closing one ends the work: '{a} {b' stays as it is.
    for (int replaced = 0;; ++replaced) {
        const int32_t open = text.findReverse("{");
        if (open < 0 || open == text.length() - 1)
            return nullptr;
        const int32_t close = text.find("}", open + 1);
        if (close < 0)
            return nullptr;
        // Tested once a complete reference was found, so a text that needs exactly kMaxExpansions
        // replacements passes. The limit stops a value that keeps bringing back its own reference.
        if (replaced == kMaxExpansions)
            return ZEK_ERROR_OBJECT(getFullName(),
                                    "@zekstr_CObject_setAttribute_ExpansionLimit Value of attribute '%1' still holds references after %2 replacements.",
                                    name, CString::fromInt(kMaxExpansions));
        // A question mark after the closing brace belongs to later text. '{a?b}' has its separator
        // at 2 and close at 4, giving reference 'a' and default 'b'; in '{a} ok?' the separator
        // falls back to 2 and the default is empty.
        int32_t separator = text.find("?", open + 1);
        if (separator < 0 || separator > close)
            separator = close;
        const CString reference = text.mid(open + 1, separator - open - 1);
        const CString def = separator == close ? CString() : text.mid(separator + 1, close - separator - 1);
        CString replacement;
        const int32_t first = reference.isEmpty() ? 0 : reference.charAt(0);
        // With '@' one object is read without its owners, and with '*' the default is ignored.
        if (first == '@')
            replacement = lookupAttrText(reference.mid(1), name, def, true);
        else if (first == '*')
            replacement = bindAttrRef(name, reference.mid(1));
        else
            replacement = lookupAttrText(reference, name, def, false);
        text.replaceAt(open, close - open + 1, replacement);
        changed = true;
    }
}

CString CObject::lookupAttrText(const CString& key, const CString& attrName, const CString& def, bool ownOnly)
{
    const CString& usedKey = key.isEmpty() ? attrName : key;
    CObject* start = this;
    CString attribute = usedKey;
    // A path may be followed by a blank and an attribute name: '/main/panel width' has its blank
    // at 11, so the object is 'main/panel' and the attribute 'width'. When no object is found,
    // start is null and the default is returned.
    if (!usedKey.isEmpty() && usedKey.charAt(0) == '/') {
        const int32_t blank = usedKey.find(" ");
        if (blank < 0) {
            start = findObject(usedKey.mid(1));
            attribute = attrName;
        } else {
            start = findObject(usedKey.mid(1, blank - 1));
            attribute = usedKey.mid(blank + 1);
        }
    }
    for (CObject* object = start; object; object = ownOnly ? nullptr : object->mOwner) {
        // The nearest object that has the attribute decides, even when its value gives no text:
        // the result is then empty, not the default.
        if (CVariantMap::Node* node = object->mAttributes.find(attribute)) {
            const CString* text = nullptr;
            return node->value.readString(text) ? *text : CString();
        }
    }
    return def;
}

CObject* CObject::findNamedInOwners(const CString& baseName)
{
    for (CObject* object = this; object; object = object->mOwner) {
        NameMap::Node* entry = object->mNameMap.find(baseName);
        if (entry && !entry->value.isEmpty())
            return entry->value.first()->value;
    }
    return nullptr;
}

CString CObject::bindAttrRef(const CString& attrName, const CString& reference)
{
    CStringArray words;
    reference.split(words, ' ', true, true);
    if (words.count() < 2)
        return CString();
    const CString& sourceName = words[0];
    const CString& sourceAttr = words[1];
    CObject* source = sourceName.charAt(0) == '/' ? findObject(sourceName.mid(1)) : findNamedInOwners(sourceName);
    if (!source || source->mReadOnly || source == this)
        return CString();

    // Both sides record the binding: the source to know whom to tell, this object so that uninit
    // can take itself off the source's list. A second binding to the same source attribute
    // replaces the first.
    source->mAttrSubscribers.findOrInsert(this)->value.findOrInsert(sourceAttr)->value = attrName;
    mSubscriptions.findOrInsert(source)->value = 0;

    // The binding stands, but the present value is not taken over; later changes still arrive.
    if (sourceAttr == "scheme")
        return CString();
    if (CVariantMap::Node* node = source->mAttributes.find(sourceAttr)) {
        const CString* text = nullptr;
        if (node->value.readString(text))
            return *text;
    }
    return CString();
}

// ---- handlers -------------------------------------------------------------------------

CErrorList* CObject::callAttrHandler(const CString& name, CVariant& record, bool callNow)
{
    // A lookup that found nothing is cached as null too; the flag tells it from one not yet made.
    // The cache points into the class's handler map, so the entry must stay in place.
    if (!(record.flags() & CVariant::kFlagHandlerCached)) {
        const CClassInfo::AttrMap::Node* node = mClassAttrHandlers ? mClassAttrHandlers->find(name) : nullptr;
        record.setHandlerCache(node && node->value ? &node->value : nullptr);
    }
    const auto* handler = static_cast<const CAttrHandler*>(record.handlerCache());
    if (!handler)
        return nullptr;
    if (callNow) {
        if (CErrorList* error = (*handler)(this, record))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
        return nullptr;
    }
    // A record is linked once: further settings before the run just change the value its handler
    // will see. New records go to the front, so a, b, c queued in turn run as c, b, a. The list
    // holds addresses, so a queued record must not move.
    if (!(record.flags() & CVariant::kFlagQueued)) {
        record.setPendingLink(mPendingHandlers);
        mPendingHandlers = &record;
        record.setQueued(true);
    }
    return nullptr;
}

CErrorList* CObject::runPendingAttrHandlers()
{
    if (mReadOnly)
        return nullptr;
    // The list is detached and each record unlinked before its handler runs, so a handler may
    // queue settings, its own attribute included; those wait for the next call.
    CVariant* record = mPendingHandlers;
    mPendingHandlers = nullptr;
    while (record) {
        CVariant* next = record->pendingLink();
        record->setQueued(false);
        record->setPendingLink(nullptr);
        const auto* handler = static_cast<const CAttrHandler*>(record->handlerCache());
        if (handler) {
            if (CErrorList* error = (*handler)(this, *record)) {
                // The rest are dropped; they no longer count as queued, so a later
                // setting queues them again.
                dropQueued(next);
                return ZEK_PASS_ON_OBJECT(error, getFullName());
            }
        }
        record = next;
    }
    return nullptr;
}

CErrorList* CObject::applyAttributes(CVariantMap* attributes, bool runPending)
{
    if (mReadOnly || !attributes)
        return nullptr;
    // Handlers are queued here, so when they run they can read the whole set whatever its order.
    // After an error the later attributes are not set, and handlers queued so far stay pending.
    for (CVariantMap::Node* node = attributes->first(); node; node = CVariantMap::next(node)) {
        if (CErrorList* error = setAttribute(node->key, node->value, false))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    }
    if (runPending) {
        if (CErrorList* error = runPendingAttrHandlers())
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    }
    return nullptr;
}

// ---- bound attributes -----------------------------------------------------------------

CErrorList* CObject::notifyAttrListeners(const CString& name, CVariant& record)
{
    if (mAttrSubscribers.isEmpty())
        return nullptr;
    // Telling a subscriber sets its attribute, which notifies its own subscribers in turn. For
    // objects bound in a ring, the depth limit turns an endless round into an error.
    if (tNotifyDepth >= kMaxNotifyDepth)
        return ZEK_ERROR_OBJECT(getFullName(),
                                "@zekstr_CObject_notifyAttrListeners_TooDeep Change of attribute '%1' passed on through more than %2 bound objects.",
                                name, CString::fromInt(kMaxNotifyDepth));
    // A subscriber may bind or unbind while it is told; walk a copy of the list and skip
    // those that left meanwhile.
    CArray<CObject*> subscribers;
    for (AttrSubscriberMap::Node* node = mAttrSubscribers.first(); node; node = AttrSubscriberMap::next(node))
        subscribers.add(node->key);
    ++tNotifyDepth;
    CErrorList* result = nullptr;
    for (CObject* subscriber : subscribers) {
        AttrSubscriberMap::Node* node = mAttrSubscribers.find(subscriber);
        if (!node)
            continue;
        CString target = name;
        // An empty mapping passes the change on under the source's name; otherwise just bound
        // attributes count. If a subscriber bound its 'size' to 'width' here, a change of 'width'
        // sets 'size' there. The name is copied because the subscriber may drop the node while it
        // is told.
        if (!node->value.isEmpty()) {
            AttrMapping::Node* mapped = node->value.find(name);
            if (!mapped)
                continue;
            target = mapped->value;
        }
        if (CErrorList* error = subscriber->onAttrChanged(this, target, record)) {
            result = ZEK_PASS_ON_OBJECT(error, getFullName());
            break;
        }
    }
    --tNotifyDepth;
    return result;
}

CErrorList* CObject::onAttrChanged(CObject*, const CString& name, const CVariant& value)
{
    // The full setter is used, so a text is expanded once more, from the subscriber's place in the
    // tree.
    if (CErrorList* error = setAttribute(name, value, true))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

void CObject::removeAttrSubscriber(CObject* subscriber)
{
    mAttrSubscribers.remove(subscriber);
}

void CObject::uninit()
{
    unlistenAll();
    // Both directions are undone because the maps hold plain pointers: a source would otherwise go
    // on telling this object after it is gone, and a subscriber would call it in its own uninit.
    for (SubscriptionSet::Node* node = mSubscriptions.first(); node; node = SubscriptionSet::next(node))
        node->key->removeAttrSubscriber(this);
    mSubscriptions.clear();
    for (AttrSubscriberMap::Node* node = mAttrSubscribers.first(); node; node = AttrSubscriberMap::next(node))
        node->key->mSubscriptions.remove(this);
    mAttrSubscribers.clear();
}

} // namespace zek
