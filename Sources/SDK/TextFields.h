#pragma once
// Text into the fixed-size fields of the interfaces' records: the 128-unit UTF-16
// strings (String128), the 64-unit UTF-16 fields of PClassInfoW and the 8-bit fields of
// the factory records.
//
// Every copy is cut to the field's size minus one and zero-fills the rest of the field,
// so the result is always terminated and holds no stale bytes. 8-bit text is taken one
// byte per UTF-16 unit, each unit the unsigned value of its byte; a unit above 0xFF has no
// 8-bit form and becomes '?'. A null source gives an empty field. Any thread; nothing
// allocates.

#include "SDK/VstTypes.h"

#include <cstddef>

namespace Steinberg {

void copyToUtf16(TChar* field, size_t units, const char8* text);
void copyUtf16(TChar* field, size_t units, const TChar* text);
void copyToChar8(char8* field, size_t size, const TChar* text);
void copyChar8(char8* field, size_t size, const char8* text);

// Units before the first zero, at most maxUnits.
size_t utf16Length(const TChar* text, size_t maxUnits);

// The same into a field given as an array, the conversion chosen by the two types.
template <size_t N>
void copyText(TChar (&field)[N], const char8* text)
{
    copyToUtf16(field, N, text);
}
template <size_t N>
void copyText(TChar (&field)[N], const TChar* text)
{
    copyUtf16(field, N, text);
}
template <size_t N>
void copyText(char8 (&field)[N], const TChar* text)
{
    copyToChar8(field, N, text);
}
template <size_t N>
void copyText(char8 (&field)[N], const char8* text)
{
    copyChar8(field, N, text);
}

} // namespace Steinberg
