// Ruxpack decoders (stream formats 1 and 2), the format dispatch and the output bound.
//
// Every literal run and every match is checked against the packed bytes and the output
// before a byte moves. Short copies go in fixed 16-byte chunks where both buffers have
// room for the whole chunk; the chunk may write scratch bytes past the current block,
// which later blocks overwrite.
#include "Core/Ruxpack.h"

#include <cstring>

namespace zek {

const int32_t kRuxpackMaxInput = 2049870737;

int32_t ruxpackBound(int32_t n) noexcept
{
    if (n <= 0)
        return 16;
    if (n > kRuxpackMaxInput)
        return kRuxpackBadArguments;
    const int64_t q = n / 21;
    return int32_t(n + 2 * ((n - 5 * q + 15) / 16) - q + 16);
}

namespace {

bool overlaps(const uint8_t* a, int32_t na, const uint8_t* b, int32_t nb)
{
    const uintptr_t pa = reinterpret_cast<uintptr_t>(a);
    const uintptr_t pb = reinterpret_cast<uintptr_t>(b);
    return pa < pb + uintptr_t(nb) && pb < pa + uintptr_t(na);
}

// The argument checks both decoders share; 0 when the arguments are usable.
int32_t checkDecodeArguments(const uint8_t* src, int32_t n, const uint8_t* dst, int32_t s)
{
    if (n <= 0 || !src || !dst || s < 1 || overlaps(src, n, dst, s))
        return kRuxpackBadArguments;
    return 0;
}

// Copies c literal bytes; the caller has checked that both buffers hold them.
inline void copyLiterals(uint8_t* op, size_t outLeft, const uint8_t* ip, size_t inLeft, size_t c)
{
    if (c <= 16 && outLeft >= 16 && inLeft >= 16)
        std::memcpy(op, ip, 16);
    else
        std::memcpy(op, ip, c);
}

// Appends len bytes copied from dist bytes back (1 <= dist <= bytes produced, checked by
// the caller, as is op + len <= opEnd). A match longer than its distance repeats its
// source, as if copied byte by byte.
inline uint8_t* copyMatch(uint8_t* op, uint8_t* opEnd, size_t dist, size_t len)
{
    const uint8_t* from = op - dist;
    uint8_t* const end = op + len;
    if (dist >= 16 && size_t(opEnd - op) - len >= 16) {
        // Each chunk reads only bytes written before it.
        do {
            std::memcpy(op, from, 16);
            op += 16;
            from += 16;
        } while (op < end);
    } else if (len <= dist) {
        std::memcpy(op, from, len);
    } else {
        for (size_t j = 0; j < len; ++j)
            op[j] = from[j];
    }
    return end;
}

} // namespace

int32_t ruxpackDecodeFormat2(const uint8_t* src, int32_t n, uint8_t* dst, int32_t s) noexcept
{
    if (int32_t bad = checkDecodeArguments(src, n, dst, s))
        return bad;
    if (n < 8)
        return kRuxpackInputOverrun;

    const size_t m = src[0] & 15;
    const uint8_t* ip = src + 1;
    const uint8_t* const ipEnd = src + n;
    // A block starts only below this point, so its token and every fixed field after it
    // (up to 5 LEB128 bytes, or 3 distance bytes, E and E2) lie within the packed bytes.
    const uint8_t* const ipLimit = ipEnd - 6;
    uint8_t* op = dst;
    uint8_t* const opEnd = dst + s;
    uint32_t carry = 0;
    unsigned k = 0;

    while (ip < ipLimit) {
        uint32_t t = *ip++;
        if ((t & 0x30) == 0) {
            carry |= (t >> 6) << k;
            k += 2;
            size_t c = t & 15;
            if (c == 0) {
                uint32_t v = 0;
                for (unsigned j = 0; j < 5; ++j) {
                    const uint32_t byte = *ip++;
                    if (j == 4) {
                        v |= byte << 28;
                        break;
                    }
                    v |= (byte & 127) << (7 * j);
                    if (!(byte & 128))
                        break;
                }
                c = 16 + size_t(v & 0x7FFFFFFF);
            }
            const size_t inLeft = size_t(ipEnd - ip);
            const size_t outLeft = size_t(opEnd - op);
            if (c > inLeft) {
                std::memcpy(op, ip, inLeft < outLeft ? inLeft : outLeft);
                return kRuxpackInputOverrun;
            }
            if (c > outLeft) {
                std::memcpy(op, ip, outLeft);
                return kRuxpackOutputOverrun;
            }
            copyLiterals(op, outLeft, ip, inLeft, c);
            op += c;
            ip += c;
            if (ip >= ipLimit)
                break; // the stream ends with this literal block
            // A literal block is always followed by a match block.
            t = *ip++;
            if ((t & 0x30) == 0)
                return kRuxpackBadMatch;
        }

        const unsigned b = (t >> 4) & 3;
        uint32_t f = ip[0];
        if (b > 1)
            f |= uint32_t(ip[1]) << 8;
        if (b > 2)
            f |= uint32_t(ip[2]) << 16;
        ip += b;
        // k is at most 5 (3 from a 3-byte field, 2 from one literal block), so the
        // distance stays below 2^28.
        const uint32_t dist = ((((t >> 6) | (f << 2)) & 0x7FFFFF) << k) | carry;
        if (b == 3) {
            carry = f >> 21;
            k = 3;
        } else {
            carry = 0;
            k = 0;
        }
        if (dist < 4 || dist > size_t(op - dst))
            return kRuxpackBadMatch;

        size_t len = t & 15;
        if (len) {
            len += m - 1;
        } else {
            const uint32_t e = *ip++;
            len = m + 15 + e;
            if (e == 255)
                len += *ip++;
        }
        const size_t outLeft = size_t(opEnd - op);
        if (len > outLeft) {
            copyMatch(op, opEnd, dist, outLeft);
            return kRuxpackOutputOverrun;
        }
        op = copyMatch(op, opEnd, dist, len);
    }
    return op == opEnd ? s : kRuxpackIncomplete;
}

int32_t ruxpackDecodeFormat1(const uint8_t* src, int32_t n, uint8_t* dst, int32_t s) noexcept
{
    if (int32_t bad = checkDecodeArguments(src, n, dst, s))
        return bad;
    if (n < 7)
        return kRuxpackInputOverrun;

    const size_t m = src[0] & 15;
    const uint8_t* ip = src + 1;
    const uint8_t* const ipEnd = src + n;
    // A block starts only below this point: its token, up to two count bytes, or up to
    // three distance bytes and E, lie within the packed bytes.
    const uint8_t* const ipLimit = ipEnd - 5;
    uint8_t* op = dst;
    uint8_t* const opEnd = dst + s;
    uint32_t carry = 0;
    unsigned k = 0;

    while (ip < ipLimit) {
        const uint32_t t = *ip++;
        const unsigned form = (t >> 4) & 3;
        if (form == 0) {
            carry = t >> 6;
            k = 2;
            size_t c = t & 15;
            if (c == 0) {
                const uint32_t b0 = *ip++;
                c = 16 + b0;
                if (b0 == 255)
                    c += *ip++;
            }
            const size_t inLeft = size_t(ipEnd - ip);
            const size_t outLeft = size_t(opEnd - op);
            if (c > inLeft)
                return kRuxpackInputOverrun;
            if (c > outLeft) {
                std::memcpy(op, ip, outLeft);
                return kRuxpackOutputOverrun;
            }
            copyLiterals(op, outLeft, ip, inLeft, c);
            op += c;
            ip += c;
            continue;
        }

        uint32_t dist;
        if (form == 3) {
            const uint32_t v = ip[0] | uint32_t(ip[1]) << 8 | uint32_t(ip[2]) << 16;
            ip += 3;
            dist = (v << k) | carry;
            carry = t >> 6;
            k = 2;
        } else {
            uint32_t w = ip[0];
            if (form == 2)
                w |= uint32_t(ip[1]) << 8;
            ip += form;
            dist = (((w << 2) | (t >> 6)) << k) | carry;
            carry = 0;
            k = 0;
        }
        if (dist == 0 || dist > size_t(op - dst))
            return kRuxpackBadMatch;

        size_t len = t & 15;
        if (len)
            len += m - 1;
        else
            len = m + 15 + *ip++;
        const size_t outLeft = size_t(opEnd - op);
        if (len > outLeft) {
            copyMatch(op, opEnd, dist, outLeft);
            return kRuxpackOutputOverrun;
        }
        op = copyMatch(op, opEnd, dist, len);
    }
    return op == opEnd ? s : kRuxpackIncomplete;
}

int32_t ruxpackDecode(const uint8_t* src, int32_t n, uint8_t* dst, int32_t s) noexcept
{
    if (n < 0)
        return kRuxpackBadArguments;
    if (n == 0)
        return s == 0 ? 0 : kRuxpackBadArguments;
    if (int32_t bad = checkDecodeArguments(src, n, dst, s))
        return bad;
    switch (src[0] >> 4) {
    case 1:
        return ruxpackDecodeFormat1(src, n, dst, s);
    case 2:
        return ruxpackDecodeFormat2(src, n, dst, s);
    default:
        return kRuxpackBadFormat;
    }
}

} // namespace zek
