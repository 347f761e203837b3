// Ruxpack codec: the output bound, the encoder's exact bytes, hand-built streams for both
// decoders, their error codes, and round trips checked by a plain decoder written here
// from the stream format.
#include "Core/Ruxpack.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace zek;

namespace {

using Bytes = std::vector<uint8_t>;

// "25 03 61" -> {0x25, 0x03, 0x61}
Bytes hex(const char* text)
{
    Bytes out;
    for (const char* p = text; *p;) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        out.push_back(uint8_t(std::stoul(std::string(p, 2), nullptr, 16)));
        p += 2;
    }
    return out;
}

Bytes text(const char* s) { return Bytes(s, s + std::strlen(s)); }

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Deterministic filler bytes (xorshift32), different per seed.
Bytes noise(size_t n, uint32_t seed)
{
    Bytes out(n);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& byte : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        byte = uint8_t(x >> 24);
    }
    return out;
}

Bytes encode(const Bytes& in)
{
    Bytes out(size_t(ruxpackBound(int32_t(in.size()))));
    const int32_t packed = ruxpackEncode(in.data(), int32_t(in.size()), out.data());
    EXPECT_GE(packed, 0);
    out.resize(size_t(packed < 0 ? 0 : packed));
    return out;
}

struct Decoded
{
    int32_t code;
    Bytes out;
};

using DecodeFn = int32_t (*)(const uint8_t*, int32_t, uint8_t*, int32_t) noexcept;

// Decodes into an exactly sized heap buffer, so that ASan sees every stray write.
Decoded decodeWith(DecodeFn fn, const Bytes& packed, size_t size)
{
    std::vector<uint8_t> storage(size);
    uint8_t* dst = size ? storage.data() : nullptr;
    const int32_t code = fn(packed.empty() ? nullptr : packed.data(), int32_t(packed.size()), dst, int32_t(size));
    return {code, storage};
}

// ---- A plain format-2 decoder, byte by byte, straight from the stream description ----

struct ReferenceStats
{
    int matches = 0;
    int farFields = 0;      // matches with a 3-byte distance field
    int carriedMatches = 0; // matches whose distance took carried low bits
};

bool referenceDecode(const Bytes& in, Bytes& out, ReferenceStats& stats)
{
    out.clear();
    if (in.size() < 8 || in[0] >> 4 != 2)
        return false;
    const size_t m = in[0] & 15;
    size_t pos = 1;
    uint64_t carry = 0;
    unsigned k = 0;
    while (pos + 6 < in.size()) {
        const unsigned t = in.at(pos++);
        const unsigned b = (t >> 4) & 3;
        if (b == 0) {
            carry |= uint64_t(t >> 6) << k;
            k += 2;
            uint64_t c = t & 15;
            if (c == 0) {
                uint64_t v = 0;
                for (unsigned j = 0; j < 5; ++j) {
                    const uint64_t byte = in.at(pos++);
                    if (j == 4) {
                        v |= byte << 28;
                        break;
                    }
                    v |= (byte & 127) << (7 * j);
                    if (byte < 128)
                        break;
                }
                c = 16 + v % (uint64_t(1) << 31);
            }
            if (pos + c > in.size())
                return false;
            out.insert(out.end(), in.begin() + long(pos), in.begin() + long(pos + c));
            pos += c;
            continue;
        }
        uint64_t f = 0;
        for (unsigned j = 0; j < b; ++j)
            f |= uint64_t(in.at(pos++)) << (8 * j);
        const uint64_t d0 = ((t >> 6) | (f << 2)) & 0x7FFFFF;
        const uint64_t dist = (d0 << k) | carry;
        stats.carriedMatches += k > 0 ? 1 : 0;
        stats.farFields += b == 3 ? 1 : 0;
        ++stats.matches;
        if (b == 3) {
            carry = f >> 21;
            k = 3;
        } else {
            carry = 0;
            k = 0;
        }
        uint64_t len = t & 15;
        if (len) {
            len += m - 1;
        } else {
            const unsigned e = in.at(pos++);
            len = m + 15 + e;
            if (e == 255)
                len += in.at(pos++);
        }
        if (dist == 0 || dist > out.size())
            return false;
        for (uint64_t j = 0; j < len; ++j)
            out.push_back(out[out.size() - dist]);
    }
    return true;
}

// ---- A writer of format-2 blocks by hand, for building decoder inputs ----

struct StreamBuilder
{
    Bytes packed;
    Bytes expected; // what a decoder must produce, kept by the test itself

    explicit StreamBuilder(uint8_t head = 0x25) { packed.push_back(head); }

    // A literal block; the count goes in the token when it is 1 to 15.
    StreamBuilder& literal(const Bytes& data, unsigned carryBits = 0)
    {
        const size_t c = data.size();
        if (c < 16) {
            packed.push_back(uint8_t(carryBits << 6 | c));
        } else {
            packed.push_back(uint8_t(carryBits << 6));
            for (uint32_t v = uint32_t(c - 16);; v >>= 7) {
                packed.push_back(uint8_t((v & 127) | (v >= 128 ? 128 : 0)));
                if (v < 128)
                    break;
            }
        }
        packed.insert(packed.end(), data.begin(), data.end());
        expected.insert(expected.end(), data.begin(), data.end());
        return *this;
    }

    // A match block from its raw fields; dist and len are what the test expects them to
    // mean, worked out by hand.
    StreamBuilder& match(unsigned lowBits, unsigned b, uint32_t field, unsigned code, Bytes lengthBytes,
                         size_t dist, size_t len)
    {
        packed.push_back(uint8_t(lowBits << 6 | b << 4 | code));
        for (unsigned j = 0; j < b; ++j)
            packed.push_back(uint8_t(field >> (8 * j)));
        packed.insert(packed.end(), lengthBytes.begin(), lengthBytes.end());
        for (size_t j = 0; j < len; ++j)
            expected.push_back(expected[expected.size() - dist]);
        return *this;
    }
};

} // namespace

// ---------------------------------------------------------------------------------------

TEST(Ruxpack, BoundMatchesFormula)
{
    struct Case
    {
        const char* name;
        int32_t n;
        int32_t bound;
    };
    const Case cases[] = {
        {"negative",            -5,                   16},
        {"zero",                0,                    16},
        {"one",                 1,                    19},
        {"two",                 2,                    20},
        {"fifteen",             15,                   33},
        {"sixteen",             16,                   34},
        {"twenty",              20,                   40},
        {"twenty-one drops",    21,                   38},
        {"thousand",            1000,                 1065},
        {"one MiB",             1048576,              1098526},
        {"largest input",       kRuxpackMaxInput,     2147483647},
        {"past largest input",  kRuxpackMaxInput + 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ruxpackBound(c.n), c.bound);
    }
}

// ---- Encoder: exact bytes -------------------------------------------------------------

TEST(RuxpackEncode, SmallInputsAreOneLiteralBlock)
{
    struct Case
    {
        const char* name;
        Bytes input;
        Bytes packed;
    };
    const Case cases[] = {
        {"empty",            {},                         {}},
        {"one byte",         hex("7F"),                  hex("25 01 7F 00 00 00 00 00")},
        {"abc",              text("abc"),                hex("25 03 61 62 63 00 00 00")},
        {"six bytes",        text("abcdef"),             hex("25 06 61 62 63 64 65 66")},
        {"fifteen bytes",    text("abcabcabcabcabc"),    concat({hex("25 0F"), text("abcabcabcabcabc")})},
        {"sixteen zeros",    Bytes(16, 0),               concat({hex("25 00 00"), Bytes(16, 0)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encode(c.input), c.packed);
    }
}

TEST(RuxpackEncode, LongLiteralRunUsesLeb128Count)
{
    Bytes input(200);
    for (size_t j = 0; j < input.size(); ++j)
        input[j] = uint8_t(j); // no 4 bytes repeat: nothing to match
    EXPECT_EQ(encode(input), concat({hex("25 00 B8 01"), input}));
}

// 100 bytes of "0123456789": traced by hand through the search, the lazy comparison and
// the emission. A match of distance 10 is found at position 10; the carry bits of the
// literal token hold the distance's low two bits.
TEST(RuxpackEncode, RepeatedPatternExactBytes)
{
    Bytes input;
    for (int j = 0; j < 10; ++j)
        for (const char* p = "0123456789"; *p; ++p)
            input.push_back(uint8_t(*p));
    const Bytes expected = concat({
        hex("25 8A"), text("0123456789"), // literal 10, low distance bits 2
        hex("96 00"),                     // distance 10, length 10
        hex("10 05 00"),                  // distance 20, length 20
        hex("10 0A 14"),                  // distance 40, length 40
        hex("1A 14"),                     // distance 80, length 14
        hex("06"), text("456789"),        // closing literal block
    });
    EXPECT_EQ(encode(input), expected);
}

// A 310-byte run with no repeated 4 bytes, then its first 300 bytes again, then 6 more:
// one literal block of 310 with an LEB128 count, one match of length 300 (code 0, E 255,
// E2 25), the closing literal block.
TEST(RuxpackEncode, LongMatchUsesBothLengthBytes)
{
    Bytes run;
    for (unsigned j = 0; j < 155; ++j) {
        run.push_back(uint8_t(j));
        run.push_back(0x55);
    }
    const Bytes tail = hex("F0 F1 F2 F3 F4 F5");
    const Bytes input = concat({run, Bytes(run.begin(), run.begin() + 300), tail});
    // Distance 310: two low bits (2) in the literal token, the next two (1) in the match
    // token, 310 >> 4 = 19 in the field.
    const Bytes expected = concat({hex("25 80 A6 02"), run, hex("50 13 FF 19 06"), tail});
    EXPECT_EQ(encode(input), expected);
}

// Traced by hand: at 40 a match of length 5 (distance 40) is held back; at 41 one of
// length 10 (distance 35) costs 4 bytes against 2, exactly the same per input byte, and
// on equal cost the later match wins, taking "a" as a literal. Its start + 4 (45) is
// entered into the table, so at 61 "fghijk0123" is found 16 back (length 10) rather than
// 51 back (length 6).
TEST(RuxpackEncode, LazyStepTieAndReinsertExactBytes)
{
    const Bytes r0 = text("abcdeQbcdefghijkWXYZ");
    const Bytes input =
        concat({r0, r0, text("abcdefghijk"), text("0123456789"), text("fghijk0123"), text("ABCDEFGHIJKLMNOP")});
    ASSERT_EQ(input.size(), 87u);
    const Bytes expected = concat({
        hex("25 00 04"), r0,              // literal 20 (LEB count 4)
        hex("50 01 00"),                  // distance 20, length 20
        hex("C1"), text("a"),             // literal 1, low distance bits 3
        hex("16 02"),                     // distance 35, length 10
        hex("0A"), text("0123456789"),    // literal 10
        hex("16 01"),                     // distance 16, length 10
        hex("00 00"), text("ABCDEFGHIJKLMNOP"),
    });
    EXPECT_EQ(encode(input), expected);
}

TEST(RuxpackEncode, SameInputSameBytes)
{
    const Bytes input = concat({noise(70000, 1), noise(5000, 2), noise(70000, 1)});
    const Bytes first = encode(input);
    // A second call into a dirty output buffer must not pick up stale bytes.
    Bytes dirty(size_t(ruxpackBound(int32_t(input.size()))), 0xFF);
    const int32_t packed = ruxpackEncode(input.data(), int32_t(input.size()), dirty.data());
    ASSERT_EQ(packed, int32_t(first.size()));
    dirty.resize(size_t(packed));
    EXPECT_EQ(dirty, first);
}

TEST(RuxpackEncode, BadArguments)
{
    uint8_t out[32];
    const uint8_t in[4] = {1, 2, 3, 4};
    EXPECT_EQ(ruxpackEncode(in, -1, out), kRuxpackBadArguments);
    EXPECT_EQ(ruxpackEncode(nullptr, 4, out), kRuxpackBadArguments);
    EXPECT_EQ(ruxpackEncode(in, 4, nullptr), kRuxpackBadArguments);
    EXPECT_EQ(ruxpackEncode(in, kRuxpackMaxInput + 1, out), kRuxpackBadArguments);
    EXPECT_EQ(ruxpackEncode(nullptr, 0, nullptr), 0);
}

// ---- Round trips ----------------------------------------------------------------------

namespace {

Bytes zeros(size_t n) { return Bytes(n, 0); }

Bytes period(size_t n, size_t p)
{
    const Bytes unit = noise(p, uint32_t(p));
    Bytes out(n);
    for (size_t j = 0; j < n; ++j)
        out[j] = unit[j % p];
    return out;
}

// Image-like rows: smooth gradients with a little noise and repeated sprites.
Bytes pixels(size_t n)
{
    Bytes out(n);
    const Bytes grain = noise(n, 77);
    for (size_t j = 0; j < n; ++j) {
        const size_t x = (j / 4) % 256, y = j / 1024;
        out[j] = uint8_t((j % 4 == 3) ? 255 : (x + y * (j % 4)) / 2 + (grain[j] & 3));
    }
    return out;
}

// Words from a small vocabulary, as in text or markup.
Bytes words(size_t n)
{
    static const char* vocabulary[] = {"<view ", "name=\"", "knob", "\" x=\"", "12", "48", "/>\n",
                                       "slider", "attr", "label", "Brevantis ", "tube "};
    const Bytes pick = noise(n, 5);
    Bytes out;
    for (size_t j = 0; out.size() < n; ++j) {
        const char* w = vocabulary[pick[j % n] % 12];
        out.insert(out.end(), w, w + std::strlen(w));
    }
    out.resize(n);
    return out;
}

// The same random block twice, far apart, with a few bytes changed: matches need
// 3-byte distance fields.
Bytes farRepeat()
{
    // Not a multiple of 8, so that the bits carried by 3-byte fields are not all zero.
    Bytes block = noise(300 * 1024 + 5, 9);
    Bytes second = block;
    for (size_t j = 0; j < second.size(); j += 4099)
        second[j] ^= 0x5A;
    return concat({block, second});
}

// Runs of one fresh byte then 5 bytes copied from 8 back: many short literal blocks
// between short matches, the layout closest to the bound.
Bytes choppy(size_t n)
{
    Bytes out = noise(16, 3);
    const Bytes fresh = noise(n, 4);
    for (size_t j = 0; out.size() < n; ++j) {
        out.push_back(fresh[j]);
        for (int r = 0; r < 5; ++r)
            out.push_back(out[out.size() - 8]);
    }
    out.resize(n);
    return out;
}

} // namespace

TEST(RuxpackRoundTrip, EncodedStreamsDecodeToInput)
{
    struct Case
    {
        const char* name;
        Bytes input;
        bool wantsFarFields;
    };
    const Case cases[] = {
        {"one byte",              noise(1, 1),            false},
        {"five bytes",            noise(5, 1),            false},
        {"fifteen bytes",         noise(15, 1),           false},
        {"sixteen bytes",         noise(16, 1),           false},
        {"seventeen bytes",       noise(17, 1),           false},
        {"random 4 KiB",          noise(4096, 2),         false},
        {"random 200 KiB",        noise(200 * 1024, 3),   false},
        {"zeros 100",             zeros(100),             false},
        {"zeros 300 KiB",         zeros(300 * 1024),      false},
        {"period 1",              period(5000, 1),        false},
        {"period 7",              period(5000, 7),        false},
        {"period 8",              period(5000, 8),        false},
        {"period 13",             period(70000, 13),      false},
        {"period 1000",           period(70000, 1000),    false},
        {"pixels 256 KiB",        pixels(256 * 1024),     false},
        {"words 100 KiB",         words(100 * 1024),      false},
        {"choppy 64 KiB",         choppy(64 * 1024),      false},
        {"far repeat 600 KiB",    farRepeat(),            true},
        {"copy of the first bytes", concat({noise(30, 6), noise(10, 6), noise(40, 7)}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t n = int32_t(c.input.size());
        const Bytes packed = encode(c.input);
        ASSERT_GE(packed.size(), 8u);
        EXPECT_LE(packed.size(), size_t(ruxpackBound(n)));
        EXPECT_EQ(packed[0], 0x25);

        Bytes reference;
        ReferenceStats stats;
        ASSERT_TRUE(referenceDecode(packed, reference, stats));
        EXPECT_EQ(reference, c.input);
        if (c.wantsFarFields) {
            EXPECT_GT(stats.farFields, 0);
            EXPECT_GT(stats.carriedMatches, 0);
        }

        const Decoded viaFormat2 = decodeWith(ruxpackDecodeFormat2, packed, c.input.size());
        EXPECT_EQ(viaFormat2.code, n);
        EXPECT_TRUE(viaFormat2.out == c.input);
        const Decoded viaDispatch = decodeWith(ruxpackDecode, packed, c.input.size());
        EXPECT_EQ(viaDispatch.code, n);
        EXPECT_TRUE(viaDispatch.out == c.input);
    }
}

TEST(RuxpackRoundTrip, EmptyBlockDecodesToNothing)
{
    EXPECT_EQ(encode({}).size(), 0u);
    EXPECT_EQ(ruxpackDecode(nullptr, 0, nullptr, 0), 0);
}

// ---- Format 2 decoder: hand-built streams ---------------------------------------------

TEST(RuxpackDecode2, LiteralCounts)
{
    struct Case
    {
        const char* name;
        Bytes countBytes; // token and count extension
        size_t count;
    };
    const Case cases[] = {
        {"LEB 0",                      hex("00 00"),             16},
        {"LEB 127",                    hex("00 7F"),             143},
        {"LEB 128, two bytes",         hex("00 80 01"),          144},
        {"LEB 16383",                  hex("00 FF 7F"),          16399},
        {"LEB 16384, three bytes",     hex("00 80 80 01"),       16400},
        {"LEB five bytes",             hex("00 85 80 80 80 00"), 21},
        {"LEB fifth byte high bits",   hex("00 85 80 80 80 F8"), 21}, // bits 31 and up dropped
        {"carry bits ignored",         hex("C0 05"),             21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes data = noise(c.count, uint32_t(c.count));
        const Bytes packed = concat({hex("25"), c.countBytes, data});
        const Decoded d = decodeWith(ruxpackDecodeFormat2, packed, c.count);
        EXPECT_EQ(d.code, int32_t(c.count));
        EXPECT_TRUE(d.out == data);
    }
    for (unsigned count = 1; count <= 15; ++count) {
        SCOPED_TRACE("count in token " + std::to_string(count));
        const Bytes data = noise(count, count);
        Bytes packed = concat({hex("25"), Bytes{uint8_t(count)}, data});
        packed.resize(packed.size() < 8 ? 8 : packed.size(), 0); // padded as the encoder pads
        const Decoded d = decodeWith(ruxpackDecodeFormat2, packed, count);
        EXPECT_EQ(d.code, int32_t(count));
        EXPECT_EQ(d.out, data);
    }
}

// A setup literal block, a fixed first match (distance 8, length 5) that leaves no carry,
// then the match under test, then a closing literal block.
TEST(RuxpackDecode2, MatchFieldsAndLengths)
{
    struct Case
    {
        const char* name;
        size_t setup;
        unsigned lowBits, b;
        uint32_t field;
        unsigned code;
        Bytes lengthBytes;
        size_t dist, len;
    };
    const Case cases[] = {
        {"b1 smallest distance",  64,     0, 1, 0x02,     1,  {},                     8,       5},
        {"b1 low bits",           64,     3, 1, 0x02,     2,  {},                     11,      6},
        {"b1 length code 15",     2000,   1, 1, 0xFF,     15, {},                     1021,    19},
        {"b2 length E 0",         5000,   2, 2, 0x0123,   0,  hex("00"),              1166,    20},
        {"b2 length E 254",       5000,   0, 2, 0x0400,   0,  hex("FE"),              4096,    274},
        {"b2 length E2 0",        5000,   1, 2, 0x03E7,   0,  hex("FF 00"),           3997,    275},
        {"b2 length E2 255",      5000,   3, 2, 0x0400,   0,  hex("FF FF"),           4099,    530},
        {"b3 far distance",       300000, 1, 3, 0x010000, 3,  {},                     262145,  7},
        {"b3 top bits not used",  300000, 2, 3, 0xE10000, 0,  hex("0A"),              262146,  30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamBuilder s;
        s.literal(noise(c.setup, uint32_t(c.setup)));
        s.match(2, 1, 0x00, 1, {}, 8, 5); // after a literal: (2 << 2) | 0 = 8
        s.match(c.lowBits, c.b, c.field, c.code, c.lengthBytes, c.dist, c.len);
        s.literal(text("uvwxyz"));
        const Decoded d = decodeWith(ruxpackDecodeFormat2, s.packed, s.expected.size());
        EXPECT_EQ(d.code, int32_t(s.expected.size()));
        EXPECT_TRUE(d.out == s.expected);
    }
}

TEST(RuxpackDecode2, MinimumMatchLengthFromHeader)
{
    // m = 4: length code 1 means 4 bytes, code 0 with E = 1 means 4 + 15 + 1 = 20.
    StreamBuilder t(0x24);
    t.literal(text("abcdefghijklmnopqrstuvwxyz")); // k = 2, carry 0
    t.match(1, 1, 0x01, 1, {}, 20, 4);              // ((1 | 1 << 2) << 2) = 20
    t.match(0, 1, 0x05, 0, hex("01"), 20, 20);      // k = 0: 0 | 5 << 2 = 20
    t.literal(text("123456"));
    const Decoded d = decodeWith(ruxpackDecodeFormat2, t.packed, t.expected.size());
    EXPECT_EQ(d.code, int32_t(t.expected.size()));
    EXPECT_EQ(d.out, t.expected);
}

// Carry bits: spare bits of literal tokens and of the top of 3-byte fields become the
// low bits of the next match's distance.
TEST(RuxpackDecode2, CarryBits)
{
    const Bytes setup = noise(300000, 11);
    struct Case
    {
        const char* name;
        void (*build)(StreamBuilder&);
    };
    const Case cases[] = {
        // First match with a 3-byte field whose top bits are 101, then a literal with
        // bits 10, then a match with own distance bits 41: (41 << 5) | (2 << 3) | 5.
        {"field top, then literal", [](StreamBuilder& s) {
             s.match(1, 3, 0xA10000, 1, {}, 262145, 5);
             s.literal(text("ABCDEF"), 2);
             s.match(1, 1, 10, 1, {}, (41 << 5) | (2 << 3) | 5, 5);
         }},
        // A 3-byte field followed directly by a match: (own << 3) | top bits 011.
        {"field top, then match", [](StreamBuilder& s) {
             s.match(1, 3, 0x610000, 1, {}, 262145, 5);
             s.match(3, 1, 4, 2, {}, (19 << 3) | 3, 6);
         }},
        // A 1-byte field clears the carry: the next match takes its own bits only.
        {"short field clears carry", [](StreamBuilder& s) {
             s.match(1, 3, 0xE10000, 1, {}, 262145, 5);
             s.match(0, 1, 4, 1, {}, (16 << 3) | 7, 5);
             s.match(0, 1, 4, 1, {}, 16, 5);
         }},
        // A literal alone: its two bits are the low bits, the match's shifted by 2.
        {"literal only", [](StreamBuilder& s) {
             s.literal(text("0123456789"), 3);
             s.match(2, 1, 7, 1, {}, (30 << 2) | 3, 5);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamBuilder s;
        s.literal(setup);
        s.match(2, 1, 0x00, 1, {}, 8, 5); // leaves k = 0
        c.build(s);
        s.literal(text("uvwxyz"));
        const Decoded d = decodeWith(ruxpackDecodeFormat2, s.packed, s.expected.size());
        EXPECT_EQ(d.code, int32_t(s.expected.size()));
        EXPECT_TRUE(d.out == s.expected);
    }
}

// No stream the encoder writes has a match longer than its distance; the decoder copies
// such a match as a repeating copy, the way a byte-by-byte copy would.
TEST(RuxpackDecode2, OverlongMatchRepeats)
{
    struct Case
    {
        const char* name;
        size_t setup;
        unsigned lowBits;
        uint32_t field;
        unsigned code;
        Bytes lengthBytes;
        size_t dist, len;
    };
    const Case cases[] = {
        {"distance 4, length 10",   4,  1, 0, 6, {},        4,  10},
        {"distance 8, length 24",   8,  2, 0, 0, hex("04"), 8,  24},
        {"distance 13, length 40",  13, 3, 0, 0, hex("14"), 13, 40},
        {"distance 16, length 40",  16, 0, 1, 0, hex("14"), 16, 40},
        {"distance 40, length 300", 40, 2, 2, 0, hex("FF 19"), 40, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamBuilder s;
        // Carry bits from the literal make up the low bits: (D0 << 2) | carry.
        s.literal(noise(c.setup, 21), unsigned(c.dist & 3));
        s.match(c.lowBits, 1, c.field, c.code, c.lengthBytes, c.dist, c.len);
        s.literal(noise(40, 22)); // room after the match for chunked copies
        const Decoded d = decodeWith(ruxpackDecodeFormat2, s.packed, s.expected.size());
        EXPECT_EQ(d.code, int32_t(s.expected.size()));
        EXPECT_TRUE(d.out == s.expected);
    }
}

TEST(RuxpackDecode2, ErrorCodes)
{
    const Bytes twelve = text("abcdefghijkl");
    struct Case
    {
        const char* name;
        Bytes packed;
        size_t size;
        int32_t code;
        Bytes written; // bytes that must be in the output's head afterwards
    };
    const Case cases[] = {
        {"packed size 0",               {},                                               4,  -1, {}},
        {"seven packed bytes",          hex("25 03 61 62 63 00 00"),                      3,  -2, {}},
        {"stream cut inside LEB128",    hex("25 00 80 80"),                               64, -2, {}},
        {"LEB128 count past input",     hex("25 00 FF FF FF FF FF 00"),                   64, -2, {}},
        {"LEB128 cut at the end",       concat({hex("25 0C"), twelve, hex("91 00 00 80 80 80 80")}),       40, -5, text("abcdefghijklefghi")},
        {"literal past input",          concat({hex("25 0F"), text("abcdef")}),          15, -2, text("abcdef")},
        {"literal past output",         concat({hex("25 06"), text("abcdef")}),          4,  -3, text("abcd")},
        {"distance 0",                  hex("25 11 00 00 00 00 00 00"),                   8,  -4, {}},
        {"distance past start",         concat({hex("25 4C"), twelve, hex("D1 00 06"), text("uvwxyz")}),  30, -4, twelve},
        {"distance 3 refused",          concat({hex("25 CC"), twelve, hex("11 00 06"), text("uvwxyz")}),  30, -4, twelve},
        {"literal where match belongs", concat({hex("25 0C"), twelve, hex("06"), text("uvwxyz")}),        18, -4, twelve},
        {"match past output",           concat({hex("25 0C"), twelve, hex("96 00 06"), text("uvwxyz")}),  15, -3, text("abcdefghijklefg")},
        {"cut after a match",           concat({hex("25 0C"), twelve, hex("91 00 00 00 00 00 00")}),       40, -5, text("abcdefghijklefghi")},
        {"cut mid-stream",              concat({hex("25 0C"), twelve}),                                    20, -5, twelve},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = decodeWith(ruxpackDecodeFormat2, c.packed, c.size);
        EXPECT_EQ(d.code, c.code);
        ASSERT_GE(d.out.size(), c.written.size());
        EXPECT_TRUE(std::equal(c.written.begin(), c.written.end(), d.out.begin()));
    }
}

TEST(RuxpackDecode, BadArgumentsAndFormats)
{
    const Bytes abc = hex("25 03 61 62 63 00 00 00");
    uint8_t out[16] = {};
    // The packed bytes inside the output.
    uint8_t shared[32] = {};
    std::memcpy(shared, abc.data(), abc.size());

    for (DecodeFn fn : {ruxpackDecodeFormat1, ruxpackDecodeFormat2, ruxpackDecode}) {
        EXPECT_EQ(fn(abc.data(), -1, out, 3), -1);
        EXPECT_EQ(fn(abc.data(), 8, nullptr, 3), -1);
        EXPECT_EQ(fn(abc.data(), 8, out, 0), -1);
        EXPECT_EQ(fn(abc.data(), 8, out, -3), -1);
        EXPECT_EQ(fn(nullptr, 8, out, 3), -1);
        EXPECT_EQ(fn(abc.data(), 0, out, 3), -1);
        EXPECT_EQ(fn(shared, 8, shared + 4, 3), -1);
    }
    struct Case
    {
        const char* name;
        uint8_t head;
        int32_t code;
    };
    const Case cases[] = {
        {"format 2",        0x25, 3},
        {"format 1",        0x15, 3},
        {"format 3",        0x35, -6},
        {"format 0",        0x05, -6},
        {"format 15",       0xF5, -6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes packed = abc;
        packed[0] = c.head;
        const Decoded d = decodeWith(ruxpackDecode, packed, 3);
        EXPECT_EQ(d.code, c.code);
    }
    EXPECT_EQ(ruxpackDecode(nullptr, 0, nullptr, 0), 0);
    EXPECT_EQ(ruxpackDecode(abc.data(), 0, out, 0), 0);
}

// ---- Format 1 decoder -----------------------------------------------------------------

namespace {

// Appends a match of len bytes from dist back, as a decoder must.
void copyBack(Bytes& out, size_t dist, size_t len)
{
    for (size_t j = 0; j < len; ++j)
        out.push_back(out[out.size() - dist]);
}

} // namespace

// Every stream starts with 0x14: format 1, minimum match length 4. Each ends with the
// literal block 06 "uvwxyz" unless it is a lone literal.
TEST(RuxpackDecode1, HandBuiltStreams)
{
    const Bytes twelve = text("abcdefghijkl");
    const Bytes run290 = noise(290, 8);
    const Bytes tail = text("uvwxyz");
    const Bytes tailBlock = concat({hex("06"), tail});
    struct Case
    {
        const char* name;
        Bytes packed;
        Bytes expected;
    };
    std::vector<Case> cases;
    cases.push_back({"literal only", concat({hex("14 03"), text("abc"), hex("00 00")}), text("abc")});
    // Literal bits 01, match B = 0, bits 00: distance (0 << 2) | 1 = 1, length 7 + 3.
    cases.push_back({"distance 1 repeats a byte", concat({hex("14 41 78 17 00"), tailBlock}),
                     concat({Bytes(11, 'x'), tail})});
    {
        const Bytes lits = noise(281, 2);
        cases.push_back({"extended count 16 + 255 + 10", concat({hex("14 00 FF 0A"), lits}), lits});
        const Bytes lits20 = noise(20, 2);
        cases.push_back({"extended count 16 + 4", concat({hex("14 00 04"), lits20}), lits20});
    }
    {
        // Literal bits 01 become the carry (k = 2); 1-byte form with bits 10, B = 0:
        // ((0 << 2) | 2) << 2 | 1 = 9, length code 1: 1 + 4 - 1 = 4.
        Bytes e = twelve;
        copyBack(e, 9, 4);
        cases.push_back({"1-byte distance with literal carry", concat({hex("14 4C"), twelve, hex("91 00"), tailBlock}),
                         concat({e, tail})});
    }
    {
        // 2-byte form, bits 11, W = 2, literal carry 0: ((2 << 2) | 3) << 2 = 44;
        // length code 0 with E = 5: 4 + 15 + 5 = 24.
        Bytes e = noise(48, 1);
        const Bytes packed = concat({hex("14 00 20"), e, hex("E0 02 00 05"), tailBlock});
        copyBack(e, 44, 24);
        cases.push_back({"2-byte distance, extended length", packed, concat({e, tail})});
    }
    {
        // Literal of 290 with bits 10, then the 3-byte form (bits 10, V = 64, code 2):
        // (64 << 2) | 2 = 258, length 5; its own bits 10 carry on: the next 1-byte match
        // (bits 00, B = 1, code 1) has ((1 << 2) | 0) << 2 | 2 = 18, length 4.
        Bytes e = run290;
        const Bytes packed = concat({hex("14 80 FF 13"), run290, hex("B2 40 00 00 11 01"), tailBlock});
        copyBack(e, 258, 5);
        copyBack(e, 18, 4);
        cases.push_back({"3-byte distance passes its bits on", packed, concat({e, tail})});
    }
    {
        // A literal after a 3-byte match (bits 11) replaces that carry with its own 01:
        // ((1 << 2) | 0) << 2 | 1 = 17.
        Bytes e = run290;
        const Bytes packed =
            concat({hex("14 00 FF 13"), run290, hex("F2 40 00 00 43"), text("ABC"), hex("11 01"), tailBlock});
        copyBack(e, 256, 5);
        e = concat({e, text("ABC")});
        copyBack(e, 17, 4);
        cases.push_back({"literal replaces carry", packed, concat({e, tail})});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = decodeWith(ruxpackDecodeFormat1, c.packed, c.expected.size());
        EXPECT_EQ(d.code, int32_t(c.expected.size()));
        EXPECT_EQ(d.out, c.expected);
        EXPECT_EQ(decodeWith(ruxpackDecode, c.packed, c.expected.size()).code, int32_t(c.expected.size()));
    }
}

TEST(RuxpackDecode1, ErrorCodes)
{
    const Bytes twelve = text("abcdefghijkl");
    struct Case
    {
        const char* name;
        Bytes packed;
        size_t size;
        int32_t code;
    };
    const Case cases[] = {
        {"six packed bytes",        hex("14 03 61 62 63 00"),                                      3,  -2},
        {"literal past input",      concat({hex("14 0F"), text("abcdef")}),                        15, -2},
        {"extended count past input", concat({hex("14 00 FF FF"), noise(300, 1)}),                 600, -2},
        {"literal past output",     concat({hex("14 06"), text("abcdef")}),                        4,  -3},
        {"distance 0",              hex("14 11 00 00 00 00 00"),                                   8,  -4},
        {"distance past start",     concat({hex("14 0C"), twelve, hex("11 01 06"), text("uvwxyz")}), 30, -4},
        {"match past output",       concat({hex("14 0C"), twelve, hex("91 00 06"), text("uvwxyz")}), 14, -3},
        {"cut after a match",       concat({hex("14 0C"), twelve, hex("91 00 00 00 00 00")}),       40, -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeWith(ruxpackDecodeFormat1, c.packed, c.size).code, c.code);
    }
}
