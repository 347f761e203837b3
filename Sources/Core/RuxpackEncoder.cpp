// Ruxpack encoder: greedy LZ77 over a hash table of 7-entry buckets, with backward
// extension of a found match over the pending literals and one step of lazy evaluation
// (a match is held back until the next one shows which of the two costs fewer output
// bytes per input byte). Every step is fixed, so the output is a function of the input.
#include "Core/ByteOrder.h"
#include "Core/CZekMemAllocator.h"
#include "Core/Ruxpack.h"

#include <cstring>

namespace zek {

namespace {

constexpr uint32_t kMaxDistance = 8388607; // distances fit 23 bits
constexpr int64_t kMaxMatchLength = 529;   // 20 + 255 + 254
constexpr uint32_t kFarDistance = 262144;  // from here a match needs 6 bytes
constexpr uint32_t kTableMin = 8192;
constexpr uint32_t kTableMax = 8388608;

// Number of leading bytes equal at a and b, at most cap.
inline uint32_t commonPrefix(const uint8_t* a, const uint8_t* b, uint32_t cap)
{
    uint32_t j = 0;
    while (j + 8 <= cap) {
        uint64_t x, y;
        std::memcpy(&x, a + j, 8);
        std::memcpy(&y, b + j, 8);
        if (x != y)
            return j + uint32_t(__builtin_ctzll(x ^ y) >> 3); // little-endian host
        j += 8;
    }
    if (j + 4 <= cap) {
        uint32_t x, y;
        std::memcpy(&x, a + j, 4);
        std::memcpy(&y, b + j, 4);
        if (x != y)
            return j + uint32_t(__builtin_ctz(x ^ y) >> 3);
        j += 4;
    }
    while (j < cap && a[j] == b[j])
        ++j;
    return j;
}

struct Match
{
    int64_t start;
    int64_t length;
    uint32_t distance;
};

class CEncoder
{
public:
    CEncoder(const uint8_t* src, int64_t n, uint8_t* out, uint32_t* table, uint32_t tableBytes)
        : m_src(src), m_n(n), m_out(out), m_table(table), m_bucketMask((tableBytes - 1) & ~63u)
    {
        // Every entry starts as {first 4 input bytes, position 0}, every cursor at 0.
        const uint32_t first = readU32LE(src);
        const uint32_t words = tableBytes / 4;
        for (uint32_t w = 0; w < words; w += 16) {
            uint32_t* bucket = table + w;
            for (uint32_t e = 0; e < 14; e += 2) {
                bucket[e] = first;
                bucket[e + 1] = 0;
            }
            bucket[14] = 0;
            bucket[15] = 0;
        }
    }

    int32_t run()
    {
        m_out[0] = 0x25;
        m_op = 1;
        int64_t i = 0;
        bool pending = false;
        Match p{};
        while (i < m_n - 15) {
            const int64_t limit = m_n - 6 - i < kMaxMatchLength ? m_n - 6 - i : kMaxMatchLength;
            Match nm;
            if (!search(i, limit, nm)) {
                ++i;
                continue;
            }
            extendBackwards(nm, limit);
            ++i;
            if (!pending) {
                p = nm;
                pending = true;
                continue;
            }
            const int64_t costN = cost(nm.start - m_anchor, nm.distance);
            const int64_t costP = cost(p.start - m_anchor, p.distance);
            if (costN * p.length <= costP * nm.length) {
                emit(nm);
                insert(nm.start + 4);
                i = m_anchor;
                pending = false;
            } else {
                emit(p);
                if (p.start + p.length <= nm.start) {
                    p = nm;
                } else {
                    if (i < m_anchor)
                        i = m_anchor;
                    pending = false;
                }
            }
        }
        if (pending)
            emit(p);

        const int64_t c = m_n - m_anchor;
        if (c < 16) {
            m_out[m_op++] = uint8_t(c);
        } else {
            m_out[m_op++] = 0;
            putLeb(uint32_t(c - 16));
        }
        std::memcpy(m_out + m_op, m_src + m_anchor, size_t(c));
        m_op += c;
        return int32_t(m_op);
    }

private:
    uint32_t* bucketOf(int64_t i) const
    {
        const uint32_t h = (uint32_t(m_src[i + 4]) ^ 0x85A308D3u) * (readU32LE(m_src + i) ^ 0x243F6A88u);
        return m_table + (((h >> 8) & m_bucketMask) >> 2);
    }

    // The new entry replaces the oldest of the ring and becomes the newest.
    static void insertInto(uint32_t* bucket, uint32_t value, int64_t i)
    {
        const uint32_t slot = bucket[15] == 0 ? 12 : bucket[15] - 2;
        bucket[slot] = value;
        bucket[slot + 1] = uint32_t(i);
        bucket[15] = slot;
    }

    void insert(int64_t i) { insertInto(bucketOf(i), readU32LE(m_src + i), i); }

    // Longest earlier occurrence of the bytes at i, newest first; enters i into its bucket
    // unless the best candidate runs right up to position i. True when the best is a match.
    bool search(int64_t i, int64_t limit, Match& found)
    {
        const uint32_t value = readU32LE(m_src + i);
        uint32_t* bucket = bucketOf(i);
        int64_t bestLength = 1;
        int64_t bestDistance = 0;
        uint32_t slot = bucket[15];
        for (int e = 0; e < 7; ++e) {
            if (bucket[slot] == value) {
                const int64_t d = i - int64_t(bucket[slot + 1]);
                const int64_t cap = limit < d ? limit : d;
                const int64_t length = cap <= 4 ? cap : commonPrefix(m_src + i, m_src + i - d, uint32_t(cap));
                if (length > bestLength) {
                    bestLength = length;
                    bestDistance = d;
                }
            }
            slot = slot == 12 ? 0 : slot + 2;
        }
        if (bestDistance != bestLength)
            insertInto(bucket, value, i);
        if (bestDistance < 8 || bestDistance > kMaxDistance)
            return false;
        if (bestLength < (bestDistance < kFarDistance ? 5 : 6))
            return false;
        found = Match{i, bestLength, uint32_t(bestDistance)};
        return true;
    }

    // Grows the match backwards over the pending literals while the bytes agree, never
    // past the anchor, the start of the input or the length the search allowed.
    void extendBackwards(Match& nm, int64_t limit) const
    {
        const int64_t i = nm.start;
        const int64_t lc = i - m_anchor;
        if (lc <= 0)
            return;
        const int64_t d = nm.distance;
        int64_t most = (d < limit ? d : limit) - nm.length;
        if (lc < most)
            most = lc;
        if (i - d < most)
            most = i - d;
        for (int64_t e = 0; e < most && m_src[nm.start - 1] == m_src[nm.start - 1 - d]; ++e) {
            --nm.start;
            ++nm.length;
        }
    }

    // Output bytes of a match with l literals before it, at the current carry count.
    int64_t cost(int64_t l, uint32_t d) const
    {
        const uint32_t dd = (d >> m_k) >> (l > 0 ? 2 : 0);
        return l + (l > 0) + 2 + (l >= 16) + (dd >= 1024) + (dd >= kFarDistance);
    }

    void putLeb(uint32_t v)
    {
        while (v >= 128) {
            m_out[m_op++] = uint8_t(v | 128);
            v >>= 7;
        }
        m_out[m_op++] = uint8_t(v);
    }

    // Writes the literals from the anchor to the match's start, then the match; the
    // anchor moves to the match's end.
    void emit(const Match& mt)
    {
        const int64_t lc = mt.start - m_anchor;
        const uint32_t d = mt.distance;
        if (m_k)
            m_out[m_carryByte] |= uint8_t(((d << 8) >> m_k) & 0xFF);
        uint32_t dd = d >> m_k;
        if (lc > 0) {
            if (lc < 16) {
                m_out[m_op++] = uint8_t((dd & 3) << 6 | uint32_t(lc));
            } else {
                m_out[m_op++] = uint8_t((dd & 3) << 6);
                putLeb(uint32_t(lc - 16));
            }
            std::memcpy(m_out + m_op, m_src + m_anchor, size_t(lc));
            m_op += lc;
            dd >>= 2;
        }
        const uint32_t b = 1 + (dd >= 1024) + (dd >= kFarDistance);
        const int64_t len = mt.length;
        m_out[m_op++] = uint8_t((dd & 3) << 6 | b << 4 | (len <= 19 ? uint32_t(len - 4) : 0));
        const uint32_t field = dd >> 2;
        for (uint32_t j = 0; j < b; ++j)
            m_out[m_op++] = uint8_t(field >> (8 * j));
        // A 3-byte field leaves its top 3 bits free for the next match's low distance bits.
        m_carryByte = m_op - 1;
        m_k = b == 3 ? 3 : 0;
        if (len >= 20) {
            if (len <= 274) {
                m_out[m_op++] = uint8_t(len - 20);
            } else {
                m_out[m_op++] = 255;
                m_out[m_op++] = uint8_t(len - 275);
            }
        }
        m_anchor = mt.start + len;
    }

    const uint8_t* const m_src;
    const int64_t m_n;
    uint8_t* const m_out;
    uint32_t* const m_table;
    const uint32_t m_bucketMask;
    int64_t m_op = 0;
    int64_t m_anchor = 0;
    int64_t m_carryByte = 1;
    unsigned m_k = 0;
};

} // namespace

int32_t ruxpackEncode(const uint8_t* src, int32_t n, uint8_t* out) noexcept
{
    if (n < 0 || n > kRuxpackMaxInput)
        return kRuxpackBadArguments;
    if (n == 0)
        return 0;
    if (!src || !out)
        return kRuxpackBadArguments;

    if (n < 16) {
        out[0] = 0x25;
        out[1] = uint8_t(n);
        std::memcpy(out + 2, src, size_t(n));
        for (int32_t j = n; j < 6; ++j)
            out[2 + j] = 0;
        return (n < 6 ? 6 : n) + 2;
    }

    uint32_t tableBytes = kTableMin;
    while (tableBytes != kTableMax && tableBytes / 4 < uint32_t(n))
        tableBytes *= 2;
    // One spare cache line so that every bucket sits on a line of its own.
    void* block = CZekMemAllocator::alloc(size_t(tableBytes) + 64);
    if (!block)
        return kRuxpackNoMemory;
    const uintptr_t aligned = (reinterpret_cast<uintptr_t>(block) + 63) & ~uintptr_t(63);
    uint32_t* table = reinterpret_cast<uint32_t*>(aligned);

    const int32_t packed = CEncoder(src, n, out, table, tableBytes).run();
    CZekMemAllocator::free(block);
    return packed;
}

} // namespace zek
