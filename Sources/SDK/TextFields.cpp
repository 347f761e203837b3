#include "SDK/TextFields.h"

#include <algorithm>

namespace Steinberg {

namespace {

// Copies at most size - 1 elements of text (up to its zero) into field, converting each
// with convert, and zero-fills the rest. A field of size 0 is left alone.
template <class Dest, class Source, class Convert>
void copyField(Dest* field, size_t size, const Source* text, Convert convert)
{
    if (size == 0)
        return;
    size_t count = 0;
    if (text) {
        while (count + 1 < size && text[count] != 0) {
            field[count] = convert(text[count]);
            ++count;
        }
    }
    std::fill(field + count, field + size, Dest(0));
}

} // namespace

void copyToUtf16(TChar* field, size_t units, const char8* text)
{
    copyField(field, units, text, [](char8 c) { return TChar(static_cast<unsigned char>(c)); });
}

void copyUtf16(TChar* field, size_t units, const TChar* text)
{
    copyField(field, units, text, [](TChar c) { return c; });
}

void copyToChar8(char8* field, size_t size, const TChar* text)
{
    copyField(field, size, text, [](TChar c) { return c <= 0xFF ? char8(static_cast<unsigned char>(c)) : '?'; });
}

void copyChar8(char8* field, size_t size, const char8* text)
{
    copyField(field, size, text, [](char8 c) { return c; });
}

size_t utf16Length(const TChar* text, size_t maxUnits)
{
    size_t length = 0;
    if (text) {
        while (length < maxUnits && text[length] != 0)
            ++length;
    }
    return length;
}

} // namespace Steinberg
