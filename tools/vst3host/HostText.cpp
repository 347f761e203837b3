#include "tools/vst3host/HostText.h"

#include <algorithm>

namespace zek::vst3host {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// The code point starting at text[i], advancing i past it.
char32_t decodeUtf8(const std::string& text, size_t& i)
{
    const unsigned char lead = static_cast<unsigned char>(text[i++]);
    if (lead < 0x80)
        return lead;
    int extra;
    char32_t c;
    char32_t minimum;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1, c = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, c = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, c = lead & 0x07, minimum = 0x10000;
    } else {
        return kReplacement;
    }
    for (int k = 0; k < extra; ++k) {
        if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            return kReplacement;
        c = (c << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
    }
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return kReplacement;
    return c;
}

} // namespace

std::string utf16ToUtf8(const int16_t* units, size_t maxUnits)
{
    std::string out;
    if (!units)
        return out;
    for (size_t i = 0; i < maxUnits && units[i] != 0; ++i) {
        const char32_t unit = uint16_t(units[i]);
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < maxUnits) {
            const char32_t low = uint16_t(units[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        appendUtf8(out, unit >= 0xD800 && unit <= 0xDFFF ? kReplacement : unit);
    }
    return out;
}

std::vector<int16_t> utf8ToUtf16(const std::string& text)
{
    std::vector<int16_t> out;
    for (size_t i = 0; i < text.size();) {
        const char32_t c = decodeUtf8(text, i);
        if (c >= 0x10000) {
            out.push_back(int16_t(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(int16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(int16_t(c));
        }
    }
    out.push_back(0);
    return out;
}

void utf8ToUtf16Field(const std::string& text, int16_t* field, size_t fieldUnits)
{
    if (fieldUnits == 0)
        return;
    const std::vector<int16_t> units = utf8ToUtf16(text);
    size_t count = std::min(units.size() - 1, fieldUnits - 1);
    // Never keep half of a surrogate pair.
    if (count > 0 && count < units.size() - 1 && uint16_t(units[count - 1]) >= 0xD800 &&
        uint16_t(units[count - 1]) <= 0xDBFF)
        --count;
    std::copy(units.begin(), units.begin() + std::ptrdiff_t(count), field);
    std::fill(field + count, field + fieldUnits, int16_t(0));
}

} // namespace zek::vst3host
