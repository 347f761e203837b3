// CScheme: attaching objects to schemes, and the class table of the scheme facilities.

#include "Core/CScheme.h"

#include "Core/CAttrDoubler.h"
#include "Core/CClassRegistry.h"
#include "Core/CErrorList.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/CStringArray.h"
#include "Core/CVariant.h"
#include "Core/CVariantMap.h"

namespace zek {

namespace {

// The scheme the first word of a value names, or null.
CObject* findScheme(CObject& object, const CString& word)
{
    if (word.charAt(0) == '/')
        return object.findObject(word.mid(1));
    // A base name never holds "#": an indexed word names no child here.
    if (word.find("#") >= 0)
        return nullptr;
    for (CObject* at = &object; at; at = at->owner()) {
        if (CObject* child = at->findChild(word))
            return child;
    }
    return nullptr;
}

// Records the binding of object to scheme and returns its name mapping (empty: every
// attribute under its own name). The object model hands its binding maps out read-only;
// this writes exactly what a live reference writes, and both halves at once, so that
// uninitialising either object always finds and removes the other half, also after a
// failed attachment.
CObject::AttrMapping& bind(CObject& scheme, CObject& object)
{
    auto& subscriptions = const_cast<CObject::SubscriptionSet&>(object.subscriptions());
    subscriptions.findOrInsert(&scheme)->value = 0;
    auto& subscribers = const_cast<CObject::AttrSubscriberMap&>(scheme.attrSubscribers());
    return subscribers.findOrInsert(&object)->value;
}

// Copies one scheme attribute onto the object under name.
[[nodiscard]] CErrorList* copyAttribute(CObject& object, const CString& name, const CVariant& value, bool callNow)
{
    const CVariant copy = value;
    if (CErrorList* error = object.setAttribute(name, copy, callNow))
        return ZEK_PASS_ON_OBJECT(error, object.getFullName());
    return nullptr;
}

} // namespace

CErrorList* CScheme::processSchemeAttribute(CObject& object, const CString& value, bool callNow)
{
    CStringArray words;
    value.split(words, ' ', true, true);
    if (words.isEmpty())
        return nullptr;
    const CString& schemeWord = words[0];
    CObject* scheme = findScheme(object, schemeWord);
    if (!scheme)
        return nullptr;
    if (scheme->isReadOnly())
        return ZEK_ERROR_OBJECT(object.getFullName(),
                                "@zekstr_CObject_processSchemeAttribute_ReadOnlyScheme Attaching to read-only scheme '%1' is an error.",
                                schemeWord);
    if (scheme == &object)
        return ZEK_ERROR_OBJECT(object.getFullName(),
                                "@zekstr_CObject_processSchemeAttribute_CircularSchemeRef Circular scheme '%1' reference.",
                                schemeWord);

    CObject::AttrMapping& mapping = bind(*scheme, object);

    if (words.count() > 1) {
        for (int i = 1; i < words.count(); ++i) {
            CStringArray parts;
            words[i].split(parts, '=', true, true);
            if (parts.isEmpty())
                continue;
            const CString& left = parts[0];
            const CString& right = parts.count() > 1 ? parts[1] : parts[0];
            mapping.findOrInsert(left)->value = right;
            if (left == "scheme")
                continue;
            CVariantMap::Node* schemeValue = scheme->attributes().find(left);
            if (!schemeValue)
                continue;
            if (CErrorList* error = copyAttribute(object, right, schemeValue->value, callNow))
                return error;
        }
        return nullptr;
    }

    // The whole scheme, from a snapshot: a setting may reach back into the scheme. Its
    // own name and its own scheme are not the object's to take.
    CVariantMap snapshot(scheme->attributes());
    for (CVariantMap::Node* node = snapshot.first(); node; node = CVariantMap::next(node)) {
        if (node->key == "full-name" || node->key == "scheme")
            continue;
        if (CErrorList* error = copyAttribute(object, node->key, node->value, callNow))
            return error;
    }
    return nullptr;
}

const CClassTableEntry* coreSchemeClassTable()
{
    static const CClassTableEntry table[] = {
        {"core:attr-doubler", CAttrDoubler::create, CAttrDoubler::registerClass},
        {nullptr, nullptr, nullptr},
    };
    return table;
}

} // namespace zek
