/*
 * Converts between a string and a sequence of 32-bit values, one element per character in both
 * directions, so indexes carry over unchanged.
 */
#include "Core/CStringCodePoints.h"

namespace zek {

std::u32string codePointsOf(const CString& text)
{
    std::u32string codes;
    codes.reserve(size_t(text.length()));
    for (int32_t i = 0; i < text.length(); ++i)
        codes.push_back(char32_t(uint32_t(text.charAt(i))));
    return codes;
}

CString stringOfCodePoints(const std::u32string& codes)
{
    CString text;
    const int32_t length = int32_t(codes.size());
    bool wide = false;
    for (char32_t c : codes)
        wide = wide || uint32_t(c) > 255;
    // Width comes first: setLength sizes the buffer by it, and the characters are then written at
    // that width.
    if (wide)
        text.makeWide(length);
    text.setLength(length, false);
    for (int32_t i = 0; i < length; ++i) {
        if (wide)
            text.wideChars()[i] = CString::WideChar(codes[size_t(i)]);
        else
            text.narrowChars()[i] = CString::NarrowChar(codes[size_t(i)]);
    }
    return text;
}

} // namespace zek
