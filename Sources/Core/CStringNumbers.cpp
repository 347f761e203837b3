// CString's number formatting and parsing.
#include "Core/CString.h"

#include "Core/CZekMemAllocator.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>

namespace zek {

namespace {

constexpr int32_t kMaxIntegerWidth = 129;

// Digits of magnitude in radix, most significant first, zero-padded to width; "-" in
// front when negative. out holds at least kMaxIntegerWidth + 1 bytes.
int32_t formatInteger(uint64_t magnitude, bool negative, int32_t minWidth, int32_t radix, char* out)
{
    if (radix < 2 || radix > 36)
        radix = 10;
    // A 64-bit magnitude needs at most 64 digits, in radix 2, and the padding below stops at 129,
    // so the array cannot overrun.
    char digits[kMaxIntegerWidth + 1];
    int32_t n = 0;
    do {
        const int d = int(magnitude % uint64_t(radix));
        digits[n++] = char(d < 10 ? '0' + d : 'A' + d - 10);
        magnitude /= uint64_t(radix);
    } while (magnitude != 0);
    int32_t width = minWidth < kMaxIntegerWidth ? minWidth : kMaxIntegerWidth;
    // The sign takes one column of the width: -5 with minWidth 4 pads to three digits and gives
    // "-005".
    if (negative)
        --width;
    while (n < width)
        digits[n++] = '0';
    int32_t k = 0;
    if (negative)
        out[k++] = '-';
    while (n > 0)
        out[k++] = digits[--n];
    out[k] = 0;
    return k;
}

// Negating as unsigned keeps the lowest int64_t defined: its magnitude 2^63 does not fit the
// signed type.
inline uint64_t magnitudeOf(int64_t value) { return value < 0 ? 0 - uint64_t(value) : uint64_t(value); }

inline bool isDigit(int32_t c) { return c >= '0' && c <= '9'; }

inline int hexValue(int32_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads the whole text or fails at the first stray character; result is written only on success.
template <class C>
bool parseInt(const C* s, int32_t length, int32_t& result)
{
    int32_t i = 0;
    const bool negative = i < length && int32_t(s[i]) == '-';
    if (negative)
        ++i;
    bool hex = false;
    if (i < length && int32_t(s[i]) == '0') {
        if (i + 1 < length && (int32_t(s[i + 1]) == 'x' || int32_t(s[i + 1]) == 'X')) {
            hex = true;
            i += 2;
        } else if (i + 1 == length) {
            // A lone "0", with or without "-", ends here; otherwise the check for remaining digits
            // below would reject it.
            result = 0;
            return true;
        } else {
            ++i; // a leading zero; decimal reading starts after it
        }
    } else if (i < length && (int32_t(s[i]) == '#' || int32_t(s[i]) == '$')) {
        hex = true;
        ++i;
    }
    if (i >= length)
        return false;
    uint32_t value = 0; // unsigned so that overflow wraps
    for (; i < length; ++i) {
        const int32_t c = int32_t(s[i]);
        int d;
        if (hex) {
            d = hexValue(c);
            if (d < 0)
                return false;
            value = value * 16 + uint32_t(d);
        } else {
            if (!isDigit(c))
                return false;
            value = value * 10 + uint32_t(c - '0');
        }
    }
    // The sign is applied while still unsigned, so "-2147483648" reads as the lowest int32_t;
    // "0xFFFFFFFF" wraps to -1 and "-0x10" gives -16.
    result = int32_t(negative ? 0 - value : value);
    return true;
}

// The pieces of a number text that take part in its value, as character ranges.
struct NumberParts
{
    bool negative = false;
    // Each range is half-open and indexes the original text; an empty range means the part is
    // absent.
    int32_t intBegin = 0, intEnd = 0;   // integer digits
    int32_t fracBegin = 0, fracEnd = 0; // fraction digits kept for the value
    int32_t expBegin = 0, expEnd = 0;   // exponent digits read
    bool expNegative = false;
    bool ok = false;
};

// Splits the text into ranges without computing a value. An early return leaves ok false but keeps
// what was already stored, so "12.5x" is read as 12 and "1.5e" as 1.5.
template <class C>
NumberParts scanNumber(const C* s, int32_t length)
{
    NumberParts parts;
    int32_t i = 0;
    if (i < length && (int32_t(s[i]) == '-' || int32_t(s[i]) == '+')) {
        parts.negative = int32_t(s[i]) == '-';
        ++i;
    }
    parts.intBegin = i;
    while (i < length && isDigit(int32_t(s[i])))
        ++i;
    parts.intEnd = i;
    bool digitBefore = parts.intEnd > parts.intBegin;
    bool anyDigit = digitBefore;

    if (i < length && (int32_t(s[i]) == '.' || int32_t(s[i]) == ',')) {
        const int32_t begin = ++i;
        while (i < length && isDigit(int32_t(s[i])))
            ++i;
        const bool hasDigits = i > begin;
        // The fraction counts only when it has digits and ends at the end of the text
        // or at an exponent that may start there.
        const bool complete = hasDigits && (i == length || int32_t(s[i]) == 'e' || int32_t(s[i]) == 'E');
        if (!complete)
            return parts; // stopped inside the fraction: its digits are dropped
        parts.fracBegin = begin;
        parts.fracEnd = i;
        digitBefore = true;
        anyDigit = true;
    }

    // An exponent needs digits before it: "e5" skips this block, so i stays short of length and ok
    // ends up false.
    if (i < length && digitBefore && (int32_t(s[i]) == 'e' || int32_t(s[i]) == 'E')) {
        ++i;
        if (i < length && (int32_t(s[i]) == '-' || int32_t(s[i]) == '+')) {
            parts.expNegative = int32_t(s[i]) == '-';
            ++i;
        }
        parts.expBegin = i;
        while (i < length && isDigit(int32_t(s[i])))
            ++i;
        parts.expEnd = i;
        if (parts.expEnd == parts.expBegin)
            return parts; // an exponent without digits
    }
    // anyDigit is what refuses empty text and a lone sign, where i has reached length without
    // reading a digit.
    parts.ok = i == length && anyDigit;
    return parts;
}

// The correctly rounded value of the parts: the digits are laid out as
// "<int>.<frac>e<sign><exp>" and read by std::from_chars, which does not depend on
// the locale.
template <class C>
double valueOf(const C* s, const NumberParts& parts)
{
    const int32_t intDigits = parts.intEnd - parts.intBegin;
    const int32_t fracDigits = parts.fracEnd - parts.fracBegin;
    const int32_t expDigits = parts.expEnd - parts.expBegin;
    // The 4 covers the characters that may be added to the digits: a leading "0", ".", "e" and
    // "-". No terminator is needed, since from_chars takes an end pointer.
    const size_t size = size_t(intDigits) + size_t(fracDigits) + size_t(expDigits) + 4;
    char local[128];
    char* text = size <= sizeof local ? local : static_cast<char*>(CZekMemAllocator::alloc(size));
    size_t n = 0;
    // Without this, text with no digits at all would hand from_chars an empty range; with it the
    // value is 0.
    if (intDigits == 0)
        text[n++] = '0';
    for (int32_t i = parts.intBegin; i < parts.intEnd; ++i)
        text[n++] = char(s[i]);
    if (fracDigits > 0) {
        // A "," in the source also becomes ".", the only decimal mark from_chars accepts.
        text[n++] = '.';
        for (int32_t i = parts.fracBegin; i < parts.fracEnd; ++i)
            text[n++] = char(s[i]);
    }
    if (expDigits > 0) {
        text[n++] = 'e';
        if (parts.expNegative)
            text[n++] = '-';
        for (int32_t i = parts.expBegin; i < parts.expEnd; ++i)
            text[n++] = char(s[i]);
    }
    double value = 0.0;
    const std::from_chars_result r = std::from_chars(text, text + n, value, std::chars_format::general);
    // from_chars leaves value untouched in this case, so the result is chosen from the decimal
    // position of the first nonzero digit plus the exponent: "1e400" gives 0 + 400 and infinity,
    // "0.001e-400" gives -3 - 400 and zero.
    if (r.ec == std::errc::result_out_of_range) {
        // Beyond the range of double: infinity when the leading significant digit
        // stands at 10^0 or above, else zero (an underflow).
        int64_t lead = 0;
        bool found = false;
        for (int32_t i = parts.intBegin; i < parts.intEnd && !found; ++i)
            if (s[i] != '0') {
                lead = parts.intEnd - i - 1;
                found = true;
            }
        for (int32_t i = parts.fracBegin; i < parts.fracEnd && !found; ++i)
            if (s[i] != '0') {
                lead = -(int64_t(i - parts.fracBegin) + 1);
                found = true;
            }
        int64_t exponent = 0;
        // Digits past this cap are ignored, which keeps exponent below 10^10 and the 64-bit
        // arithmetic from overflowing however long the exponent is.
        for (int32_t i = parts.expBegin; i < parts.expEnd; ++i)
            if (exponent < 1000000000)
                exponent = exponent * 10 + (int32_t(s[i]) - '0');
        if (parts.expNegative)
            exponent = -exponent;
        value = lead + exponent >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    if (text != local)
        CZekMemAllocator::free(text);
    // The sign was left out of the text, so it is applied here to ordinary, zero and infinite
    // values alike; "-0" gives negative zero.
    return parts.negative ? -value : value;
}

template <class C>
double parseDouble(const C* s, int32_t length, bool* ok)
{
    const NumberParts parts = scanNumber(s, length);
    if (ok)
        *ok = parts.ok;
    return valueOf(s, parts);
}

} // namespace

CString CString::fromInt(int32_t value, int32_t minWidth, int32_t radix)
{
    // A negative value keeps its sign in every radix: -255 in radix 16 is "-FF".
    return fromInt64(value, minWidth, radix);
}

CString CString::fromInt64(int64_t value, int32_t minWidth, int32_t radix)
{
    char text[kMaxIntegerWidth + 2];
    formatInteger(magnitudeOf(value), value < 0, minWidth, radix, text);
    return CString(text);
}

CString CString::fromFixedPoint(int64_t value, int32_t decimals)
{
    if (decimals < 1)
        return fromInt64(value);
    char digits[24];
    const int32_t count = formatInteger(magnitudeOf(value), false, 0, 10, digits);
    // At least one digit before the point: pad with zeros to decimals + 1 digits.
    const int32_t padded = count > decimals ? count : decimals + 1;
    const int32_t sign = value < 0 ? 1 : 0;
    CString result;
    result.setLength(sign + padded + 1, false);
    NarrowChar* out = result.narrowChars();
    int32_t k = 0;
    if (sign)
        out[k++] = '-';
    // d is negative for the added zeros. For -5 with 2 decimals count is 1 and padded is 3: i = 0
    // and 1 give zeros with the point put before i = 1, i = 2 copies the "5", and the result is
    // "-0.05".
    for (int32_t i = 0; i < padded; ++i) {
        if (i == padded - decimals)
            out[k++] = '.';
        const int32_t d = i - (padded - count);
        out[k++] = NarrowChar(d >= 0 ? digits[d] : '0');
    }
    return result;
}

int32_t CString::toInt(int32_t def, bool* ok) const
{
    int32_t value = 0;
    const bool parsed = wideFlag() ? parseInt(wideChars(), mLength, value) : parseInt(narrowChars(), mLength, value);
    if (ok)
        *ok = parsed;
    return parsed ? value : def;
}

double CString::toDouble(bool* ok) const
{
    return wideFlag() ? parseDouble(wideChars(), mLength, ok) : parseDouble(narrowChars(), mLength, ok);
}

bool CString::toBool(bool def, bool* ok) const
{
    bool result = def;
    bool parsed = true;
    if (equals("0") || equals("false")) {
        result = false;
    } else if (equals("1") || equals("true")) {
        result = true;
    } else {
        const double value = toDouble(&parsed);
        if (parsed)
            result = value >= 0.5 || value <= -0.5;
    }
    if (ok)
        *ok = parsed;
    return result;
}

} // namespace zek
