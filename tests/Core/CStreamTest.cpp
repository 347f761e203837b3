// The shared stream operations: stream strings, data buffers, default skip, the UTF-8
// writers and the 32-bit narrowing of positions and sizes. Expected bytes are worked out
// by hand from the stored forms (u32 little-endian count, then UTF-8 or raw bytes).

#include "Core/CDataBuffer.h"
#include "Core/CMemoryReader.h"
#include "Core/CPosStream.h"
#include "Core/CString.h"

#include "CStreamTestHelpers.h"
#include "CStringTestHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using zek::CDataBuffer;
using zek::CErrorList;
using zek::CMemoryReader;
using zek::CString;
using zek::test::CRecordingOutput;
using zek::test::CScriptedInput;
using zek::test::takeMessage;

namespace {

using Bytes = std::vector<uint8_t>;

// Spells out the bytes by shifting, so the result does not depend on the machine's byte order. For
// 61441, which is 0xF001, it gives 01 F0 00 00.
Bytes u32le(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

// The first argument is taken by value and extended, so the caller's own vector stays as it was
// and calls can be nested.
Bytes concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A narrow string of the given characters (zeros allowed inside).
CString narrowOf(const Bytes& chars)
{
    // The length is set first and the characters are then written in place. Building from a C
    // string would end at the first zero, and the case with a zero inside needs the characters
    // behind it.
    CString s;
    s.setLength(int32_t(chars.size()), false);
    for (size_t i = 0; i < chars.size(); ++i)
        s.narrowChars()[i] = chars[i];
    return s;
}

uint64_t positionOf(CMemoryReader& reader)
{
    uint64_t position = 0;
    EXPECT_EQ(reader.getPosition(position), nullptr);
    return position;
}

} // namespace

// ---- stream strings ---------------------------------------------------------------

TEST(StreamString, WrittenBytes)
{
    struct Case { const char* name; CString text; Bytes expected; };
    // The count is in bytes, not characters: E9 becomes C3 A9 and counts 2, the euro sign E2 82 AC
    // counts 3. A lone surrogate is left out before counting, so "a", D800, "b" gives 2. That
    // literal is split in two because the hex escape would otherwise take the "b" as another
    // digit.
    const Case cases[] = {
        {"empty",                 CString(""),                          {0, 0, 0, 0}},
        {"abc",                   CString("abc"),                       {3, 0, 0, 0, 0x61, 0x62, 0x63}},
        {"narrow E9 as two",      narrowOf({0xE9}),                     {2, 0, 0, 0, 0xC3, 0xA9}},
        {"stops at a zero",       narrowOf({'a', 0, 'b'}),              {1, 0, 0, 0, 0x61}},
        {"wide euro sign",        zek::test::wide(U"\u20AC"),           {3, 0, 0, 0, 0xE2, 0x82, 0xAC}},
        {"wide four bytes",       zek::test::wide(U"A\U0001F600"),      {5, 0, 0, 0, 0x41, 0xF0, 0x9F, 0x98, 0x80}},
        {"wide surrogate dropped", zek::test::wide(U"a\xD800" U"b"),    {2, 0, 0, 0, 0x61, 0x62}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRecordingOutput out;
        ASSERT_EQ(out.writeString(c.text), nullptr);
        EXPECT_EQ(out.data, c.expected);
    }
}

TEST(StreamString, ReadBack)
{
    struct Case { const char* name; Bytes stored; std::string expected; bool wide; };
    // The width follows the decoded characters: C3 A9 is E9, which fits 8 bits, while 20AC does
    // not. In the last case the string ends after two characters although the count of 5 is
    // consumed in full.
    const Case cases[] = {
        {"empty",              {0, 0, 0, 0},                               "",       false},
        {"abc",                {3, 0, 0, 0, 'a', 'b', 'c'},                "abc",    false},
        {"C3 A9 stays narrow", {2, 0, 0, 0, 0xC3, 0xA9},                   "<E9>",   false},
        {"euro makes it wide", {3, 0, 0, 0, 0xE2, 0x82, 0xAC},             "<20AC>", true},
        {"zero byte ends it",  {5, 0, 0, 0, 'a', 'b', 0, 'c', 'd'},        "ab",     false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMemoryReader reader(c.stored.data(), int32_t(c.stored.size()));
        // The target starts wide and filled, so a read that left old text or the old width behind
        // would be noticed.
        CString out = zek::test::wide(U"old");
        ASSERT_EQ(reader.readString(out), nullptr);
        EXPECT_EQ(zek::test::show(out), c.expected);
        EXPECT_EQ(out.isWide(), c.wide);
        EXPECT_EQ(positionOf(reader), c.stored.size());  // the whole text consumed
    }
}

TEST(StreamString, ReadLimitAndBadCounts)
{
    // The count alone is consumed when it is refused; the string is left empty and narrow.
    struct Case { const char* name; uint32_t count; uint32_t textBytes; const char* error; };
    // The count and the number of bytes really present are set apart. The limit of 61440 is tested
    // before the bytes left: 4294967295 with only 16 bytes behind it is called too long, while 20
    // with 5 bytes passes the limit and fails on what is left.
    const Case cases[] = {
        {"at the limit",      61440,      61440, ""},
        {"one over",          61441,      61441, "String length 61441 too long in readString()."},
        {"top bit set",       0xFFFFFFFF, 16,    "String length 4294967295 too long in readString()."},
        {"more than is left", 20,         5,     "String length 20 exceeds the 5 bytes left in readString()."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes stored = concat(u32le(c.count), Bytes(c.textBytes, 'x'));
        CMemoryReader reader(stored.data(), int32_t(stored.size()));
        CString out = zek::test::wide(U"old");
        const std::string error = takeMessage(reader.readString(out));
        EXPECT_EQ(error, c.error);
        if (error.empty()) {
            EXPECT_EQ(out.length(), int32_t(c.count));
            EXPECT_EQ(positionOf(reader), stored.size());
        } else {
            EXPECT_TRUE(out.isEmpty());
            EXPECT_FALSE(out.isWide());
            // Only the four bytes of the count are gone; the text is still unread in the stream.
            EXPECT_EQ(positionOf(reader), 4u);
        }
    }
}

TEST(StreamString, WriteLimitCountsUTF8Bytes)
{
    // 61,440 ASCII characters fit; one more, or 30,721 characters of two UTF-8 bytes each
    // (61,442 bytes), would write a string that no reader accepts: refused, nothing written.
    struct Case { const char* name; uint32_t chars; uint8_t c; const char* error; };
    // The same number of characters can pass or fail depending on their encoded length: 30720
    // times E9 makes exactly 61440 bytes and passes, although half as many characters as in the
    // ASCII case.
    const Case cases[] = {
        {"61440 ASCII",  61440, 'a',  ""},
        {"61441 ASCII",  61441, 'a',  "String length 61441 too long in writeString()."},
        {"30720 of E9",  30720, 0xE9, ""},
        {"30721 of E9",  30721, 0xE9, "String length 61442 too long in writeString()."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRecordingOutput out;
        const std::string error = takeMessage(out.writeString(narrowOf(Bytes(c.chars, c.c))));
        EXPECT_EQ(error, c.error);
        if (error.empty()) {
            // Characters from 0x80 up in a narrow string take two bytes each, so the expected
            // count for 30720 of them is 61440.
            const uint32_t n = c.c < 0x80 ? c.chars : 2 * c.chars;
            ASSERT_EQ(out.data.size(), 4 + size_t(n));
            EXPECT_EQ(Bytes(out.data.begin(), out.data.begin() + 4), u32le(n));
            // The written form reads back.
            CMemoryReader reader(out.data.data(), int32_t(out.data.size()));
            CString back;
            ASSERT_EQ(reader.readString(back), nullptr);
            // Reading back gives characters again, not bytes: 30720 for the E9 case, whose stored
            // count was 61440.
            EXPECT_EQ(back.length(), int32_t(c.chars));
        } else {
            // The length is worked out before anything goes out. If the count were written first,
            // a refusal would leave half a record in the stream.
            EXPECT_TRUE(out.calls.empty());
        }
    }
}

TEST(StreamString, WriteErrorsArePassedOn)
{
    // The count goes out in one call and the text in one call per block.
    CRecordingOutput ok;
    ASSERT_EQ(ok.writeString("abc"), nullptr);
    EXPECT_EQ(ok.calls, (std::vector<int32_t>{4, 3}));

    // Calls are counted from 0: failing at 0 hits the write of the count, failing at 1 the write
    // of the text. Both must come back to the caller.
    for (int failAt : {0, 1}) {
        SCOPED_TRACE(failAt);
        CRecordingOutput out;
        out.failAt = failAt;
        CErrorList* error = out.writeString("abc");
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->line(0), "Write refused.");
        EXPECT_GE(error->lineCount(), 3);  // raised, then at least one frame on the way out
        CErrorList::release(error);
    }
}

TEST(StreamString, ReadFromAStreamWithoutPosition)
{
    // This input cannot tell its size, so the count cannot be compared with the bytes left; the
    // string is read with one call for the count and one for the text.
    CScriptedInput in(concat(u32le(3), {'x', 'y', 'z'}));
    CString out;
    ASSERT_EQ(in.readString(out), nullptr);
    EXPECT_EQ(out, "xyz");
    EXPECT_EQ(in.calls, (std::vector<int32_t>{4, 3}));

    // A failing text read leaves the string empty and comes back with a frame.
    CScriptedInput failing(concat(u32le(3), {'x', 'y', 'z'}));
    // The second call is the one for the text, so the count has already been read when the failure
    // comes.
    failing.failAt = 1;
    // Old content makes it visible that a failed read clears the string and does not leave the
    // previous value looking like a result.
    out = "before";
    CErrorList* error = failing.readString(out);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->lineCount(), 3);
    CErrorList::release(error);
    EXPECT_TRUE(out.isEmpty());
}

TEST(StreamString, FixedField)
{
    const Bytes stored = {'a', 'b', 0, 'c', 'd', 'e'};
    CMemoryReader reader(stored.data(), int32_t(stored.size()));
    CString out;
    // A fixed field has no count. All 4 bytes are consumed, but the text ends at the zero, so the
    // "c" behind it is dropped and the next field starts at "d".
    ASSERT_EQ(reader.readFixedString(4, out), nullptr);
    EXPECT_EQ(out, "ab");
    EXPECT_EQ(positionOf(reader), 4u);
    // A field without a zero uses its full width: both bytes belong to the text.
    ASSERT_EQ(reader.readFixedString(2, out), nullptr);
    EXPECT_EQ(out, "de");
    // All 6 bytes are used up, so even one more byte fails, and the message names the position,
    // the count asked for and the size.
    EXPECT_EQ(takeMessage(reader.readFixedString(1, out)),
              "Premature end of memory resource while reading (pos 6, count 1, size 6).");
}

// ---- data buffers ----------------------------------------------------------------

TEST(DataBuffer, InlineUpTo64Bytes)
{
    CDataBuffer buffer;
    EXPECT_EQ(buffer.size(), 0u);
    EXPECT_TRUE(buffer.isInline());
    struct Case { const char* name; uint32_t size; bool isInline; };
    // The order of the cases matters, as one buffer goes through all of them: it moves from inline
    // to a pool block and back twice. The border lies between 64 and 65 bytes.
    const Case cases[] = {
        {"64 inline",      64,    true},
        {"65 pool",        65,    false},
        {"back to inline", 10,    true},
        {"large",          70000, false},
        {"zero",           0,     true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        buffer.setSize(c.size);
        EXPECT_EQ(buffer.size(), c.size);
        EXPECT_EQ(buffer.isInline(), c.isInline);
        if (c.size > 0) {
            buffer.data()[0] = 1;  // the whole block is usable
            buffer.data()[c.size - 1] = 2;
        }
    }
}

TEST(DataBuffer, WrittenBytes)
{
    struct Case { const char* name; Bytes content; Bytes expected; std::vector<int32_t> calls; };
    // An empty buffer still makes two calls, one for the size and one of 0 bytes, so the call list
    // is {4, 0} and not {4}.
    const Case cases[] = {
        {"empty",   {},        {0, 0, 0, 0},          {4, 0}},
        {"three",   {1, 2, 3}, {3, 0, 0, 0, 1, 2, 3}, {4, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDataBuffer buffer;
        buffer.setSize(uint32_t(c.content.size()));
        for (size_t i = 0; i < c.content.size(); ++i)
            buffer.data()[i] = c.content[i];
        CRecordingOutput out;
        ASSERT_EQ(out.writeData(buffer), nullptr);
        EXPECT_EQ(out.data, c.expected);
        EXPECT_EQ(out.calls, c.calls);  // the bytes' write is made even for size 0
    }
}

TEST(DataBuffer, ReadBack)
{
    // Two buffers in one stream: the first read must stop right behind its three bytes for the
    // second to find its own size field.
    const Bytes stored = concat(concat(u32le(3), {7, 8, 9}), u32le(0));
    CMemoryReader reader(stored.data(), int32_t(stored.size()));
    CDataBuffer out;
    ASSERT_EQ(reader.readData(out), nullptr);
    EXPECT_EQ(Bytes(out.data(), out.data() + out.size()), (Bytes{7, 8, 9}));
    // Grown beyond the inline limit first, so reading a stored size of 0 has to shrink it and give
    // the block up.
    out.setSize(100);
    ASSERT_EQ(reader.readData(out), nullptr);
    EXPECT_EQ(out.size(), 0u);
    EXPECT_TRUE(out.isInline());
}

TEST(DataBuffer, SizeBeyondTheBytesLeftIsRefusedBeforeAllocating)
{
    // The buffer starts in a pool block; a refused size leaves it empty and inline, so
    // nothing was allocated for the claimed size, and only the size field is consumed.
    struct Case { const char* name; uint32_t size; const char* error; };
    // There are two separate refusals. Sizes from 0x80000000 up do not fit a signed 32-bit count
    // and are too large whatever the stream holds; 0x7FFFFFFF still fits and is then compared with
    // the 6 bytes left.
    const Case cases[] = {
        {"just over",     7,          "Data size 7 exceeds the 6 bytes left in readData()."},
        {"huge",          0x7FFFFFFF, "Data size 2147483647 exceeds the 6 bytes left in readData()."},
        {"top bit set",   0x80000000, "Data size 2147483648 too large in readData()."},
        {"all ones",      0xFFFFFFFF, "Data size 4294967295 too large in readData()."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes stored = concat(u32le(c.size), Bytes(6, 0x55));
        CMemoryReader reader(stored.data(), int32_t(stored.size()));
        CDataBuffer out;
        out.setSize(1000);
        EXPECT_EQ(takeMessage(reader.readData(out)), c.error);
        EXPECT_EQ(out.size(), 0u);
        EXPECT_TRUE(out.isInline());
        EXPECT_EQ(positionOf(reader), 4u);
    }
}

TEST(DataBuffer, StreamWithoutSizeIsReadInChunks)
{
    // A stream that cannot tell what it holds gets the bytes in chunks of 32,768, so a
    // size field larger than the data fails after the bytes really there.
    Bytes payload(100000);
    // Neighbouring bytes differ, so a byte lost or doubled where two chunks meet shifts the rest
    // and fails the comparison.
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = uint8_t(i * 7);

    CScriptedInput whole(concat(u32le(100000), payload));
    CDataBuffer out;
    ASSERT_EQ(whole.readData(out), nullptr);
    EXPECT_EQ(Bytes(out.data(), out.data() + out.size()), payload);
    // After the size field, three full chunks make 98304 bytes, and the remaining 1696 come in a
    // last short read.
    EXPECT_EQ(whole.calls, (std::vector<int32_t>{4, 32768, 32768, 32768, 1696}));

    // The size field claims 2147483647 bytes but 40000 are there. The first chunk succeeds, the
    // second finds 7232 bytes where it asks for 32768 and fails, so no third is tried.
    CScriptedInput shortOne(concat(u32le(0x7FFFFFFF), Bytes(40000, 1)));
    CErrorList* error = shortOne.readData(out);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->line(0), "Read refused.");
    CErrorList::release(error);
    EXPECT_EQ(shortOne.calls, (std::vector<int32_t>{4, 32768, 32768}));
    // The buffer held the whole payload before, and one chunk of the new data had been read; a
    // failed read keeps neither.
    EXPECT_EQ(out.size(), 0u);

    // Small sizes are read in one piece.
    CScriptedInput small(concat(u32le(5), {1, 2, 3, 4, 5}));
    ASSERT_EQ(small.readData(out), nullptr);
    EXPECT_EQ(small.calls, (std::vector<int32_t>{4, 5}));
}

TEST(DataBuffer, SkipLeavesTheStreamWhereReadWould)
{
    // Two buffers back to back: skipping the first reports its size and the second
    // then reads as it stands, through a positioned stream and one without a position.
    const Bytes stored = concat(concat(u32le(3), {7, 8, 9}), concat(u32le(2), {5, 6}));
    CMemoryReader positioned(stored.data(), int32_t(stored.size()));
    CScriptedInput unpositioned(stored);
    // Both streams are cast to the base class because the list needs one common pointer type. The
    // same steps then run through each of them.
    for (zek::CInputStream* in : {static_cast<zek::CInputStream*>(&positioned), static_cast<zek::CInputStream*>(&unpositioned)}) {
        uint32_t size = 0;
        ASSERT_EQ(in->skipData(&size), nullptr);
        EXPECT_EQ(size, 3u);
        CDataBuffer out;
        // If the skip had moved one byte too few or too many, the size field read here would be
        // made of the wrong bytes and the comparison would fail.
        ASSERT_EQ(in->readData(out), nullptr);
        EXPECT_EQ(Bytes(out.data(), out.data() + out.size()), (Bytes{5, 6}));
    }
}

TEST(DataBuffer, SkipRefusesSizesBeyondTheBytesLeft)
{
    struct Case { const char* name; uint32_t size; const char* error; };
    // The same two refusals as for reading, but the messages name skipData(), so a caller can tell
    // which operation failed.
    const Case cases[] = {
        {"just over",   7,          "Data size 7 exceeds the 6 bytes left in skipData()."},
        {"top bit set", 0x80000000, "Data size 2147483648 too large in skipData()."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes stored = concat(u32le(c.size), Bytes(6, 0x55));
        CMemoryReader reader(stored.data(), int32_t(stored.size()));
        uint32_t size = 0;
        EXPECT_EQ(takeMessage(reader.skipData(&size)), c.error);
        // The size is reported even when it is refused, so after an error it must not be taken as
        // the number of bytes skipped.
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(positionOf(reader), 4u);
    }
    // A stream without a position fails in the skip itself, with a frame.
    CScriptedInput shortOne(concat(u32le(10), Bytes(4, 1)));
    // Ten bytes are claimed and four are present. Without a known size nothing can be compared
    // beforehand, so the error comes from reading past the end. The size argument may be left out.
    EXPECT_EQ(takeMessage(shortOne.skipData()), "Read refused.");
}

// ---- default skip ------------------------------------------------------------------

TEST(InputStream, DefaultSkipReadsChunksOf32KiB)
{
    // This input does not supply a skip of its own, so the default one reads the bytes and throws
    // them away: 3 x 32768 + 1696 = 100000.
    CScriptedInput in(Bytes(100000, 0));
    ASSERT_EQ(in.skip(100000), nullptr);
    EXPECT_EQ(in.calls, (std::vector<int32_t>{32768, 32768, 32768, 1696}));
    EXPECT_EQ(in.position, 100000u);

    CScriptedInput small(Bytes(10, 0));
    // Skipping 0 bytes makes no read call at all, which is why only the 5 appears in the list.
    ASSERT_EQ(small.skip(0), nullptr);
    ASSERT_EQ(small.skip(5), nullptr);
    EXPECT_EQ(small.calls, (std::vector<int32_t>{5}));
}

TEST(InputStream, DefaultSkipStopsAtAFailingChunk)
{
    CScriptedInput in(Bytes(100000, 0));
    // Counted from 0, so the second chunk fails after the first has gone through.
    in.failAt = 1;
    CErrorList* error = in.skip(100000);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->line(0), "Read refused.");
    EXPECT_EQ(error->lineCount(), 3);  // raised, passed on by skip
    CErrorList::release(error);
    EXPECT_EQ(in.position, 32768u);  // the first chunk is consumed
    // The failing call is recorded too, and the loop stops there: a skip that fails can leave the
    // stream part of the way along.
    EXPECT_EQ(in.calls, (std::vector<int32_t>{32768, 32768}));
}

TEST(InputStream, NegativeSkipIsRefused)
{
    CScriptedInput in(Bytes(10, 0));
    // Refused before any read, so a negative count never reaches the stream as a length.
    EXPECT_EQ(takeMessage(in.skip(-3)), "Negative byte count -3 in skip().");
    EXPECT_TRUE(in.calls.empty());
}

TEST(InputStream, DefaultBoundedReadIsTheExactRead)
{
    CScriptedInput in(Bytes{1, 2, 3});
    uint8_t buffer[8] = {};
    uint32_t count = 2;
    // The count goes in as the wanted number of bytes and would come out as the number read. The
    // default takes it as an exact demand and does not shorten the read at the end of the data.
    ASSERT_EQ(in.read(buffer, &count), nullptr);
    EXPECT_EQ(count, 2u);
    count = 5;  // more than is left: fails as the exact read does, count unchanged
    CErrorList::release(in.read(buffer, &count));
    EXPECT_EQ(count, 5u);
    // The default offers no direct pointer to the data, so null here means that the caller has to
    // read.
    EXPECT_EQ(in.getStaticData(), nullptr);
}

// ---- UTF-8 writers of COutputStream -------------------------------------------------

TEST(OutputStream, UTF8BytesAndBufferHandOver)
{
    // The 512-byte local buffer goes out when full before a one-byte character, at 511
    // before a two-byte 8-bit character, and at 509 before a longer 32-bit character.
    struct Case { const char* name; std::u32string text; bool wide; bool terminate; std::vector<int32_t> calls; };
    // Worked through: 510 + 2 = 512 just fits, 511 + 2 does not, so 511 bytes go out first. A
    // longer 32-bit character needs room for four bytes: 508 + 4 = 512 is accepted, but at 509 the
    // buffer is handed on even though the euro sign takes only three. "A" needs one byte and
    // stays. The terminator counts as a one-byte character, so after 512 it goes out alone.
    const Case cases[] = {
        {"empty, nothing written",  U"",                                   false, false, {}},
        {"empty terminated",        U"",                                   false, true,  {1}},
        {"600 ASCII",               std::u32string(600, U'a'),             false, false, {512, 88}},
        {"512 ASCII terminated",    std::u32string(512, U'a'),             false, true,  {512, 1}},
        {"510 then E9 fits",        std::u32string(510, U'a') + U"\xE9",   false, false, {512}},
        {"511 then E9 hands on",    std::u32string(511, U'a') + U"\xE9",   false, false, {511, 2}},
        {"508 then euro fits",      std::u32string(508, U'a') + U"\u20AC", true,  false, {511}},
        {"509 then euro hands on",  std::u32string(509, U'a') + U"\u20AC", true,  false, {509, 3}},
        {"509 then A stays",        std::u32string(509, U'a') + U"A",      true,  false, {510}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CString text = zek::test::makeString(c.text, c.wide);
        CRecordingOutput out;
        // The flag of the case picks the overload: 32-bit characters for wide text, 8-bit ones for
        // narrow. Both walk to the closing zero, as no length is passed.
        CErrorList* error = c.wide ? out.writeUTF8(text.wideChars(), c.terminate)
                                   : out.writeUTF8(text.narrowChars(), c.terminate);
        ASSERT_EQ(error, nullptr);
        EXPECT_EQ(out.calls, c.calls);
    }

    // 0x41, a lone surrogate (dropped), U+1F600, and the terminator.
    const int32_t wideText[] = {0x41, 0xD800, 0x1F600, 0};
    CRecordingOutput out;
    ASSERT_EQ(out.writeUTF8(wideText, false), nullptr);
    EXPECT_EQ(out.data, (Bytes{0x41, 0xF0, 0x9F, 0x98, 0x80}));
    // The recording output appends, so the bytes of the previous call must be removed before the
    // next comparison.
    out.data.clear();
    ASSERT_EQ(out.writeUTF8(wideText, true), nullptr);
    EXPECT_EQ(out.data, (Bytes{0x41, 0xF0, 0x9F, 0x98, 0x80, 0x00}));
    // Above U+10FFFF and negative values produce nothing.
    const int32_t outOfRange[] = {0x110000, -5, 0x7F, 0};
    out.data.clear();
    ASSERT_EQ(out.writeUTF8(outOfRange, false), nullptr);
    EXPECT_EQ(out.data, (Bytes{0x7F}));
}

// ---- 32-bit position and size ------------------------------------------------------

namespace {

// Reports one chosen number as both position and size, so sizes of several gigabytes can be tested
// without any data behind them. It overrides the 64-bit calls only; the narrowing under test is
// the base class's own.
class CFixedPosStream : public zek::CPosStream
{
public:
    explicit CFixedPosStream(uint64_t value) : mValue(value) {}
    CErrorList* getPosition(uint64_t& position) override { position = mValue; return nullptr; }
    // Accepted and ignored: the reported position stays the one given to the constructor.
    CErrorList* setPosition(uint64_t) override { return nullptr; }
    CErrorList* getSize(uint64_t& size) override { size = mValue; return nullptr; }

private:
    uint64_t mValue;
};

} // namespace

TEST(PosStream, NarrowingTo32Bits)
{
    struct Case { const char* name; uint64_t value; bool fits; };
    // The limit is the largest signed 32-bit number, 2147483647. One more would still fit the
    // uint32_t result but is refused, and 2^33 would turn into 0 if it were simply cut to 32 bits.
    const Case cases[] = {
        {"zero",          0,                         true},
        {"2^31 - 1",      (uint64_t(1) << 31) - 1,   true},
        {"2^31",          uint64_t(1) << 31,         false},
        {"above 4 GiB",   uint64_t(1) << 33,         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFixedPosStream stream(c.value);
        // A value that no case uses, so it shows whether a call wrote its result or left it alone.
        uint32_t size = 77;
        uint32_t position = 77;
        const std::string sizeError = takeMessage(stream.getSizeInt(size));
        const std::string positionError = takeMessage(stream.getPositionInt(position));
        if (c.fits) {
            EXPECT_EQ(sizeError, "");
            EXPECT_EQ(positionError, "");
            EXPECT_EQ(size, uint32_t(c.value));
            EXPECT_EQ(position, uint32_t(c.value));
        } else {
            EXPECT_EQ(sizeError, "The size of the stream is above allowed 2 GB.");
            // A position that is too large gives the same text as a size, so the message alone
            // does not tell which of the two calls failed.
            EXPECT_EQ(positionError, "The size of the stream is above allowed 2 GB.");
            EXPECT_EQ(size, 77u);  // not written
            EXPECT_EQ(position, 77u);
        }
    }
}
