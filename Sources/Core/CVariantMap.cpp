// CVariantMap: look-up by byte-string names and the typed getters.
#include "Core/CVariantMap.h"

namespace zek {

CVariantMap::Node* CVariantMap::get(const char* name)
{
    // Searching by bytes first means a CString is built only when the name is absent and the
    // insertion needs one to own.
    if (Node* node = find(name))
        return node;
    return findOrInsert(CString(name));
}

CVariant* CVariantMap::findValue(const char* name)
{
    Node* node = find(name);
    return node ? &node->value : nullptr;
}

const CString& CVariantMap::getString(const char* name, const CString& def)
{
    CVariant* value = findValue(name);
    const CString* text = nullptr;
    // On failure def itself is returned by reference, so it must live as long as the caller uses
    // the result.
    if (!value || !value->readString(text))
        return def;
    return *text;
}

int32_t CVariantMap::getInt(const char* name, int32_t def)
{
    CVariant* value = findValue(name);
    // Starting from def covers both failures: an absent name skips the read, and a failed read
    // leaves result untouched.
    int32_t result = def;
    if (value)
        value->readInt(result);
    return result;
}

bool CVariantMap::getBool(const char* name, bool def)
{
    CVariant* value = findValue(name);
    bool result = def;
    if (value)
        value->readBool(result);
    return result;
}

double CVariantMap::getDouble(const char* name, double def)
{
    CVariant* value = findValue(name);
    double result = def;
    if (value)
        value->readDouble(result);
    return result;
}

} // namespace zek
