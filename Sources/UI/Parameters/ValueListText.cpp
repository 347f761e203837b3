/*
 * Turns channel numbers and values into short display texts, checking each input before use: a
 * code outside the accepted range becomes "?", and a format is scanned in full before printf sees
 * it.
 */
#include "UI/Parameters/ValueListText.h"

#include "Core/CStringUTF8Buffer.h"

#include <cstdio>
#include <cstring>

namespace zek::valueListText {

namespace {

// True when the format holds exactly one conversion and it takes a double.
bool takesOneDouble(const char* format)
{
    int conversions = 0;
    for (const char* p = format; *p; ++p) {
        if (*p != '%')
            continue;
        ++p;
        if (*p == '%')
            continue;
        while (*p && std::strchr("-+ #0", *p))
            ++p;
        while (*p >= '0' && *p <= '9')
            ++p;
        if (*p == '.') {
            ++p;
            while (*p >= '0' && *p <= '9')
                ++p;
        }
        if (*p == 'l')
            ++p;
        // The end of the string is tested separately because strchr would find the terminator and
        // accept a format that ends in a bare "%". This test also turns away '*' and 'n'.
        if (!*p || !std::strchr("eEfFgGaA", *p))
            return false;
        ++conversions;
    }
    return conversions == 1;
}

} // namespace

CString channelCharacter(int32_t channel)
{
    // Widened to 64 bits so that a very large channel cannot overflow: channel 0 gives '1',
    // channel 9 gives ':'.
    const int64_t code = int64_t('1') + channel;
    if (code < 1 || code > 0xD7FF)
        return CString("?");
    const wchar_t text[2] = {wchar_t(code), 0};
    return CString(text);
}

CString formatNumber(const CString& format, double value)
{
    const CStringUTF8Buffer narrow = format.toUTF8();
    if (!takesOneDouble(narrow.c_str()))
        return CString();
    char buffer[128];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(buffer, sizeof buffer, narrow.c_str(), value);
#pragma GCC diagnostic pop
    CString out;
    out.setFromUTF8(buffer);
    return out;
}

} // namespace zek::valueListText
