// CObject: names, paths, the checked finders and leaving the tree.

#include "Core/CObject.h"

namespace zek {

namespace {

// Length of "shared::" without its terminating zero; startsWithSharedPrefix compares and pathStart
// skips exactly this many characters, so it must change with the literal.
constexpr int32_t kSharedPrefixLength = 8;

bool startsWithSharedPrefix(const CString& path)
{
    static const char prefix[] = "shared::";
    if (path.length() < kSharedPrefixLength)
        return false;
    for (int32_t i = 0; i < kSharedPrefixLength; ++i)
        if (path.charAt(i) != static_cast<unsigned char>(prefix[i]))
            return false;
    return true;
}

// A full name and a text joined by ".", or the text alone under an empty full name.
CString joinName(const CString& fullName, const CString& text)
{
    if (fullName.isEmpty())
        return text;
    return fullName + "." + text;
}

// Where a path starts: the object and the first character to scan. False when the
// path starts nowhere ("shared::" without a shared object, an object outside a tree).
bool pathStart(CObject* self, const CString& path, CObject*& current, int32_t& position)
{
    const int32_t first = path.charAt(0);
    if (first == '.' || first == '^') {
        current = self;
        // Scanning starts at the mark itself: '^' must still climb to the owner, while '.' only
        // closes an empty segment and changes nothing.
        position = 0;
    } else if (startsWithSharedPrefix(path)) {
        CObject* shared = CObject::sharedObject();
        current = shared ? (shared->root() ? shared->root() : shared) : nullptr;
        position = kSharedPrefixLength;
    } else {
        current = self->root();
        // Without a leading mark the path is taken from the root too, so "/a.b" and "a.b" meet.
        position = first == '/' ? 1 : 0;
    }
    return current != nullptr;
}

} // namespace

// The name is what the "full-name" attribute holds, not something built from the owners, so
// overwriting that attribute changes what the path methods work with. An absent or non-string
// value reads as the empty string.
const CString& CObject::getFullName()
{
    if (CVariantMap::Node* node = mAttributes.find("full-name")) {
        const CString* text = nullptr;
        if (node->value.readString(text))
            return *text;
    }
    return CString::emptyString();
}

// Keeps the index with the name: "app.list.item#2" gives "item#2"; a full name without a dot comes
// back whole.
CString CObject::getName()
{
    const CString& fullName = getFullName();
    const int32_t dot = fullName.findReverse(".");
    return dot < 0 ? fullName : fullName.mid(dot + 1);
}

// Looks up the base name, then an index in its map. With item#0 and item#3 present, "item" takes
// the first entry, "item#" walks to the last, and "item#3" is matched exactly; "item#1" or
// "item#x" gives null.
CObject* CObject::findChild(const CString& name)
{
    const int32_t hash = name.find("#");
    NameMap::Node* entry = hash < 0 ? mNameMap.find(name) : mNameMap.find(name.mid(0, hash));
    if (!entry || entry->value.isEmpty())
        return nullptr;
    IndexMap& indices = entry->value;
    if (hash < 0)
        return indices.first()->value;
    if (hash == name.length() - 1) {
        IndexMap::Node* last = indices.first();
        for (IndexMap::Node* next = IndexMap::next(last); next; next = IndexMap::next(next))
            last = next;
        return last->value;
    }
    bool ok = false;
    const int32_t index = name.mid(hash + 1).toInt(0, &ok);
    if (!ok)
        return nullptr;
    IndexMap::Node* node = indices.find(index);
    return node ? node->value : nullptr;
}

// Walks the path with current as the object reached and segmentStart as the start of the pending
// name. For ".a.b" the first dot closes an empty segment, the second looks up "a", and the end
// looks up "b" under it; a missing step gives null.
CObject* CObject::findObject(const CString& path)
{
    if (path.isEmpty())
        return nullptr;
    CObject* current;
    int32_t position;
    if (!pathStart(this, path, current, position))
        return nullptr;
    const int32_t length = path.length();
    int32_t segmentStart = position;
    for (int32_t i = position; i <= length; ++i) {
        // A dot supplied past the last character lets the same branch look up the final name; that
        // is why i may equal length.
        const int32_t c = i < length ? path.charAt(i) : '.';
        if (c == '^') {
            current = current->mOwner;
            if (i == length - 1 || !current)
                return current;
            segmentStart = i + 1;
        } else if (c == '.') {
            if (i > segmentStart) {
                current = current->findChild(path.mid(segmentStart, i - segmentStart));
                if (!current)
                    return nullptr;
            }
            segmentStart = i + 1;
        }
    }
    return current;
}

// Also answers for objects that do not exist: at the first missing child, the rest of the path is
// joined to the full name of the object reached. On "app.a" without a child b, ".b.c" gives
// "app.a.b.c". An empty path, one without a start, or a climb past the topmost object gives an
// empty string.
CString CObject::makeFullPath(const CString& path)
{
    if (path.isEmpty())
        return CString();
    CObject* current;
    int32_t position;
    if (!pathStart(this, path, current, position))
        return CString();
    const int32_t length = path.length();
    int32_t segmentStart = position;
    for (int32_t i = position; i < length; ++i) {
        const int32_t c = path.charAt(i);
        if (c == '^') {
            current = current->mOwner;
            if (!current)
                return CString();
            if (i == length - 1)
                return current->getFullName();
            segmentStart = i + 1;
        } else if (c == '.') {
            if (i > segmentStart) {
                CObject* child = current->findChild(path.mid(segmentStart, i - segmentStart));
                if (!child)
                    return joinName(current->getFullName(), path.mid(segmentStart));
                current = child;
            }
            segmentStart = i + 1;
        } else if (c == '/') {
            current = mRoot;
            if (!current)
                return CString();
            segmentStart = i + 1;
        }
    }
    // The loop looks up a name only at a following dot, so the last one is still pending here. An
    // existing child answers with its own full name, which turns "item#" into the name of the
    // actual last item.
    if (segmentStart < length) {
        const CString segment = path.mid(segmentStart);
        if (CObject* child = current->findChild(segment))
            return child->getFullName();
        return joinName(current->getFullName(), segment);
    }
    return current->getFullName();
}

CString CObject::findFullName(const CString& path)
{
    CObject* object = findObject(path);
    return object ? object->getFullName() : CString();
}

// Compares full names as text, without walking owners. For "a.b.c" and path "a.b" the character at
// index 3 must be a dot, which rules out "a.bcd" before the prefix is compared. The object's own
// name gives false, an empty path true.
bool CObject::isDescendantOf(const CString& path)
{
    if (path.isEmpty())
        return true;
    const CString& fullName = getFullName();
    const int32_t n = path.length();
    if (fullName.length() <= n || fullName.charAt(n) != '.')
        return false;
    for (int32_t i = 0; i < n; ++i)
        if (fullName.charAt(i) != path.charAt(i))
            return false;
    return true;
}

bool CObject::isSelfOrDescendantOf(const CString& path)
{
    return getFullName() == path || isDescendantOf(path);
}

// ---- checked finders ------------------------------------------------------------------

CErrorList* CObject::findCheckedError(bool castFailed, const CString& path)
{
    const CString& fullName = getFullName();
    // makeFullPath also yields a name for an object that does not exist, so the message can show
    // where the path led.
    const CString resolved = makeFullPath(path);
    if (castFailed)
        return ZEK_ERROR_OBJECT(fullName, "@zekstr_CObject_findObjectChecked_CastError Incompatible type of object '%1' ('%2') at %3.",
                                path, resolved, fullName);
    return ZEK_ERROR_OBJECT(fullName, "@zekstr_CObject_findObjectChecked_FindError Unable to find object '%1' ('%2') at %3.",
                            path, resolved, fullName);
}

CErrorList* CObject::findByAttrError(int kind, const CString& attrName, const CString& path)
{
    const CString& fullName = getFullName();
    // Kind 0 needs no path, so it leaves before the path is resolved; 1 reports a missing object,
    // other values a type mismatch.
    if (kind == 0)
        return ZEK_ERROR_OBJECT(fullName, "@zekstr_CObject_findObjectByAttr_AttrEmpty Object name attribute '%1' cannot be empty at %2.",
                                attrName, fullName);
    const CString resolved = makeFullPath(path);
    if (kind == 1)
        return ZEK_ERROR_OBJECT(fullName,
                                "@zekstr_CObject_findObjectByAttr_FindError Name attribute '%1' refers to a non-existent object '%2' ('%3') at %4.",
                                attrName, path, resolved, fullName);
    return ZEK_ERROR_OBJECT(fullName,
                            "@zekstr_CObject_findObjectByAttr_CastError Name attribute '%1' refers to object '%2' ('%3') of incompatible type at %4.",
                            attrName, path, resolved, fullName);
}

// ---- leaving the tree -----------------------------------------------------------------

void CObject::removeChild(CObject* child)
{
    const int index = mChildren.find(child);
    if (index >= 0)
        mChildren.removeAt(index);
    removeChildName(child);
    if (child->isTemplate())
        mTemplateNames.remove(child->getName());
}

// Splits "item#2" into the entry "item" and index 2; a name without '#' means index 0. The stored
// pointer must be this child, so another object holding the same name keeps its entry.
void CObject::removeChildName(CObject* child)
{
    const CString localName = child->getName();
    const int32_t hash = localName.find("#");
    const CString baseName = hash < 0 ? localName : localName.mid(0, hash);
    const int32_t index = hash < 0 ? 0 : localName.mid(hash + 1).toInt(0);
    NameMap::Node* entry = mNameMap.find(baseName);
    IndexMap::Node* node = entry ? entry->value.find(index) : nullptr;
    if (!node || node->value != child) {
        // The child's name no longer leads to it (its "full-name" was overwritten): find
        // its entry, so that no name keeps pointing at it.
        node = nullptr;
        for (NameMap::Node* at = mNameMap.first(); at && !node; at = NameMap::next(at))
            for (IndexMap::Node* slot = at->value.first(); slot; slot = IndexMap::next(slot))
                if (slot->value == child) {
                    entry = at;
                    node = slot;
                    break;
                }
        if (!node)
            return;
    }
    // The key comes from the node, since the search may have found the child under another index
    // than its name says.
    const int32_t key = node->key;
    entry->value.remove(key);
    if (entry->value.isEmpty()) {
        // Copied because the key lives in the entry being removed; the argument must outlive it.
        const CString name = entry->key;
        mNameMap.remove(name);
    }
}

void CObject::notifyOwner()
{
    if (mOwner)
        mOwner->removeChild(this);
}

// The "sender" argument is a path resolved from this object, and the object it leads to is
// destroyed. A missing or non-string sender is ignored and counts as success.
CErrorList* CObject::onReleaseChild(CVariantMap& arguments)
{
    CVariant* sender = arguments.findValue("sender");
    const CString* path = nullptr;
    if (!sender || !sender->readString(path))
        return nullptr;
    destroy(findObject(*path));
    return nullptr;
}

} // namespace zek
