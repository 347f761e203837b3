// CString's UTF-8 encoder and decoder.
#include "Core/CString.h"

#include "Core/CZekMemAllocator.h"
#include "Core/UTF8.h"

#include <cstring>

namespace zek {

namespace {

template <class C>
int32_t encodeAll(const C* chars, CStringUTF8Buffer& out)
{
    int32_t written = 0;
    for (; *chars != 0; ++chars) {
        uint8_t bytes[kUTF8MaxBytes];
        const int n = encodeUTF8(uint32_t(*chars), bytes);
        while (written + n > out.size()) {
            const int32_t s = out.size();
            out.setSize(s + s * 10 / 16 + 1);
        }
        std::memcpy(out.data() + written, bytes, size_t(n));
        written += n;
    }
    return written;
}

} // namespace

CStringUTF8Buffer CString::toUTF8() const
{
    CStringUTF8Buffer out;
    out.setSize(mLength);
    const int32_t written = wideFlag() ? encodeAll(wideChars(), out) : encodeAll(narrowChars(), out);
    if (written + 1 > out.size())
        out.setSize(written + 1);
    else
        out.shrinkSize(written + 1);
    out.data()[written] = 0;
    return out;
}

void CString::setFromUTF8(const char* text)
{
    setFromUTF8(text, text ? int32_t(std::strlen(text)) : 0);
}

// Decoding follows RFC 3629: a lead byte must be followed by continuation bytes
// (10xxxxxx), and overlong forms, surrogates and values above U+10FFFF are refused.
// A refused lead byte is skipped like a stray continuation byte or 0xF8..0xFF, and
// decoding goes on with the byte after it, so a byte that broke a sequence is still
// read as itself. Accepting overlong forms would let, for example, C0 AF pass as "/"
// past checks made on the bytes.
void CString::setFromUTF8(const char* text, int32_t count)
{
    if (text && count > 0 && ownsAddress(text)) {
        // Decoding rewrites this string's buffer; read from a copy of the bytes.
        char* copy = static_cast<char*>(CZekMemAllocator::alloc(size_t(count)));
        std::memcpy(copy, text, size_t(count));
        setFromUTF8(copy, count);
        CZekMemAllocator::free(copy);
        return;
    }
    mLength = 0;
    mWide = 0;
    writeTerminator(0);
    if (!text)
        return;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    static const uint32_t kSmallest[4] = {0, 0x80, 0x800, 0x10000};
    int32_t i = 0;
    while (i < count) {
        const uint8_t lead = bytes[i];
        uint32_t c;
        int follow;
        if (lead < 0x80) {
            c = lead;
            follow = 0;
        } else if ((lead & 0xE0) == 0xC0) {
            c = lead & 0x1F;
            follow = 1;
        } else if ((lead & 0xF0) == 0xE0) {
            c = lead & 0x0F;
            follow = 2;
        } else if ((lead & 0xF8) == 0xF0) {
            c = lead & 0x07;
            follow = 3;
        } else {
            ++i; // a stray continuation byte, or 0xF8..0xFF
            continue;
        }
        bool broken = false;
        bool cutOff = false;
        for (int k = 1; k <= follow; ++k) {
            if (i + k >= count) {
                cutOff = true;
                break;
            }
            const uint8_t b = bytes[i + k];
            if ((b & 0xC0) != 0x80) {
                broken = true;
                break;
            }
            c = (c << 6) | (b & 0x3F);
        }
        if (broken) {
            ++i;
            continue;
        }
        if (cutOff)
            break; // the text ends inside a sequence
        if (c < kSmallest[follow] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
            ++i;
            continue;
        }
        if (c == 0)
            break;
        i += 1 + follow;
        if (c > 255 && !wideFlag())
            makeWide(mLength);
        const int32_t old = mLength;
        setLength(old + 1, true);
        if (wideFlag())
            wideChars()[old] = WideChar(c);
        else
            mChars[old] = NarrowChar(c);
    }
}

} // namespace zek
