#pragma once
// The key order of maps with CString keys: lexicographic by character value, whatever
// the width, a proper prefix first (CString::compare). A narrow and a wide string with
// the same characters are the same key.
//
// Look-ups may also pass a zero-terminated byte string (each byte its own code point
// 0..255, as in a narrow CString; null reads as empty), so no CString is built to find
// an entry.

#include "Core/CMap.h"
#include "Core/CString.h"

#include <cstdint>
#include <cstring>

namespace zek {

template <>
struct CMapKeyOrder<CString>
{
    // 0 when equal, > 0 when the node's key is greater, < 0 otherwise.
    static int compare(const CString& nodeKey, const CString& key) { return CString::compare(nodeKey, key); }

    static int compare(const CString& nodeKey, const char* key)
    {
        if (!key)
            key = "";
        if (!nodeKey.isWide())
            return std::strcmp(nodeKey.c_str(), key); // compares the bytes as unsigned
        const CString::WideChar* a = nodeKey.wideChars();
        const auto* b = reinterpret_cast<const CString::NarrowChar*>(key);
        for (;; ++a, ++b) {
            const int32_t ca = *a;
            const int32_t cb = *b;
            if (ca != cb)
                return ca == 0 ? -1 : (cb == 0 || ca > cb ? 1 : -1);
            if (ca == 0)
                return 0;
        }
    }
};

} // namespace zek
