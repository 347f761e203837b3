#pragma once
// Small helpers for the string tests: building strings of a chosen width from code
// points and showing a string's characters without going through its own encoder.

#include "Core/CString.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace zek::test {

// A string holding the code points, wide or narrow (narrow requires every code point
// to be at most 255).
inline CString makeString(std::u32string_view codePoints, bool wide)
{
    if (wide) {
        std::vector<wchar_t> chars(codePoints.begin(), codePoints.end());
        chars.push_back(0);
        return CString(chars.data());
    }
    std::string bytes;
    for (char32_t c : codePoints)
        bytes.push_back(char(static_cast<unsigned char>(c)));
    return CString(bytes.c_str());
}

inline CString wide(std::u32string_view codePoints) { return makeString(codePoints, true); }

// The characters as text: printable ASCII as itself, anything else as <XXXX>.
inline std::string show(const CString& s)
{
    std::string out;
    for (int32_t i = 0; i < s.length(); ++i) {
        const int32_t c = s.charAt(i);
        if (c >= 32 && c < 127 && c != '<') {
            out.push_back(char(c));
        } else {
            char hex[16];
            std::snprintf(hex, sizeof hex, "<%X>", unsigned(c));
            out += hex;
        }
    }
    return out;
}

// The same rendering for expected code points.
inline std::string show(std::u32string_view codePoints)
{
    return show(makeString(codePoints, true));
}

// Collects split parts; has the two operations CString::split uses.
struct PartList
{
    std::vector<CString> parts;
    void clear() { parts.clear(); }
    void add(const CString& part) { parts.push_back(part); }
    std::string joined() const
    {
        std::string out;
        for (size_t i = 0; i < parts.size(); ++i)
            out += (i ? "|" : "") + show(parts[i]);
        return out;
    }
};

} // namespace zek::test
