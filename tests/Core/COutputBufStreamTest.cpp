// The buffered output stream: when bytes reach the target (the 32 KiB boundaries), flush
// and reopening, failures of the target, and the UTF-8 text operations against bytes
// worked out by hand.

#include "Core/COutputBufStream.h"

#include "CStreamTestHelpers.h"
#include "support/RecordingConsole.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using zek::COutputBufStream;
using zek::CErrorList;
using zek::test::CRecordingOutput;
using zek::test::takeMessage;

namespace {

using Bytes = std::vector<uint8_t>;

// The call sizes and rests in the boundary tables are worked out from this number, so they have to
// be recalculated if the stream's buffer size changes.
constexpr int32_t kCapacity = 32768;

// n bytes of a pattern that shows any misplaced or lost byte.
Bytes pattern(size_t n, size_t offset)
{
    Bytes bytes(n);
    // offset is the place of the first byte in the whole sequence, so pieces made one after
    // another join into one pattern: offset 0 starts 7, 38, 69 and offset 2 starts with 69. As 31
    // is odd, 256 neighbouring bytes all differ before the pattern repeats.
    for (size_t i = 0; i < n; ++i)
        bytes[i] = uint8_t((i + offset) * 31 + 7);
    return bytes;
}

class BufStream : public testing::Test
{
protected:
    // Fixture tests start with an open, empty stream; a test of the unopened state has to make its
    // own.
    void SetUp() override { ASSERT_EQ(stream.open(target), nullptr); }

    // Writes count pattern bytes, remembering them in order.
    void writeBytes(int32_t count)
    {
        // The count of bytes sent so far is the offset, so sent stays one unbroken pattern however
        // the writes are cut, and can be compared with the target's data after a flush.
        const Bytes bytes = pattern(size_t(count), sent.size());
        sent.insert(sent.end(), bytes.begin(), bytes.end());
        ASSERT_EQ(stream.write(bytes.data(), count), nullptr);
    }

    // Declared before stream so that it is destroyed after it: the stream's destructor flushes
    // what is still buffered into this target.
    CRecordingOutput target;
    COutputBufStream stream;
    Bytes sent;
};

} // namespace

TEST(BufStreamState, NewAndOpened)
{
    COutputBufStream stream;
    EXPECT_EQ(stream.target(), nullptr);
    // The capacity is 0 until open succeeds, so it also tells whether the stream has a buffer yet.
    EXPECT_EQ(stream.capacity(), 0);
    EXPECT_EQ(stream.used(), 0);
    CRecordingOutput target;
    ASSERT_EQ(stream.open(target), nullptr);
    EXPECT_EQ(stream.target(), &target);
    EXPECT_EQ(stream.capacity(), kCapacity);
    EXPECT_EQ(stream.used(), 0);
}

TEST(BufStreamState, WriteBeforeOpenFails)
{
    COutputBufStream stream;
    const uint8_t byte = 1;
    // Zero bytes succeed even without a target; the error below needs at least one byte to write.
    EXPECT_EQ(stream.write(&byte, 0), nullptr);
    EXPECT_EQ(takeMessage(stream.write(&byte, 1)), "No target stream was opened.");
    EXPECT_EQ(takeMessage(stream.writeUTF8(reinterpret_cast<const uint8_t*>("a"), false)),
              "No target stream was opened.");
    const int32_t wide[] = {'a', 0};
    EXPECT_EQ(takeMessage(stream.writeUTF8(wide, true)), "No target stream was opened.");
    EXPECT_EQ(stream.used(), 0);
    // The refused writes above left nothing buffered, so flush has nothing to send and does not
    // ask for a target.
    EXPECT_EQ(stream.flush(), nullptr);
}

TEST(BufStreamWrite, Boundaries)
{
    // calls lists the size of each write that reached the target before any flush, and used is
    // what is still buffered then.
    struct Case { const char* name; std::vector<int32_t> writes; std::vector<int32_t> calls; int32_t used; };
    // A write first fills the buffer, and a full buffer is sent only when more bytes follow. A
    // rest of at least the capacity then goes out directly in one call, a smaller one is buffered.
    // For {100, 40000}, 32668 bytes fill the buffer, 32768 are sent and 7332 stay. For {100,
    // 70000} the rest is 37332, which is sent as it is.
    const Case cases[] = {
        {"zero bytes change nothing",           {100, 0},        {},             100},
        {"small writes stay buffered",          {1, 2, 3},       {},             6},
        {"exactly 32 KiB from empty",           {32768},         {},             32768},
        {"filled exactly sends nothing",        {32760, 8},      {},             32768},
        {"full buffer goes with the next byte", {32760, 8, 1},   {32768},        1},
        {"full buffer goes with the next KiB",  {32768, 32768},  {32768, 32768}, 0},
        {"large rest sent directly",            {100, 70000},    {32768, 37332}, 0},
        {"small rest kept",                     {100, 40000},    {32768},        7332},
        {"capacity after one byte",             {1, 32768},      {32768},        1},
        {"one byte short of filling",           {1, 32766},      {},             32767},
        {"twice the capacity from empty",       {65536},         {32768, 32768}, 0},
        {"rest of exactly the capacity",        {10, 65526},     {32768, 32768}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRecordingOutput output;
        COutputBufStream buffered;
        ASSERT_EQ(buffered.open(output), nullptr);
        Bytes all;
        for (int32_t count : c.writes) {
            // Continuing the pattern at all.size() makes swapped or repeated pieces show up, which
            // identical pieces would hide.
            const Bytes bytes = pattern(size_t(count), all.size());
            all.insert(all.end(), bytes.begin(), bytes.end());
            ASSERT_EQ(buffered.write(bytes.data(), count), nullptr);
        }
        EXPECT_EQ(output.calls, c.calls);
        EXPECT_EQ(buffered.used(), c.used);
        // Whatever was sent is the head of what was written, in order.
        ASSERT_EQ(output.data.size() + size_t(c.used), all.size());
        // This three-iterator form of std::equal reads as many bytes from all as were sent; the
        // size check before it makes sure that all is long enough.
        EXPECT_TRUE(std::equal(output.data.begin(), output.data.end(), all.begin()));
        // The flush has to deliver exactly the missing tail, so that buffered and direct bytes
        // together give the input without a gap.
        ASSERT_EQ(buffered.flush(), nullptr);
        EXPECT_EQ(output.data, all);
    }
}

TEST_F(BufStream, FlushSendsOnceAndKeepsTheBuffer)
{
    // An empty buffer must not cause a call of zero bytes, hence the check of calls and not only
    // of data.
    EXPECT_EQ(stream.flush(), nullptr);
    EXPECT_TRUE(target.calls.empty());
    writeBytes(10);
    writeBytes(20);
    ASSERT_EQ(stream.flush(), nullptr);
    // Both writes arrive as one call of 30 bytes, which shows that they were joined in the buffer.
    EXPECT_EQ(target.calls, std::vector<int32_t>{30});
    EXPECT_EQ(stream.used(), 0);
    EXPECT_EQ(stream.capacity(), kCapacity);
    // The first flush emptied the buffer, so a second one must not send the same 30 bytes again.
    ASSERT_EQ(stream.flush(), nullptr);
    EXPECT_EQ(target.calls, std::vector<int32_t>{30});
    EXPECT_EQ(target.data, sent);
}

TEST_F(BufStream, ReopenNeedsAFlush)
{
    writeBytes(5);
    CRecordingOutput other;
    // A refused open changes nothing: the old target stays set and its 5 bytes stay buffered, so
    // the caller can still flush them where they belong.
    EXPECT_EQ(takeMessage(stream.open(other)), "A previously opened stream was not flushed.");
    EXPECT_EQ(stream.target(), &target);
    EXPECT_EQ(stream.used(), 5);

    ASSERT_EQ(stream.flush(), nullptr);
    ASSERT_EQ(stream.open(other), nullptr);
    EXPECT_EQ(stream.target(), &other);
    EXPECT_EQ(stream.capacity(), kCapacity);
    const uint8_t more[] = {1, 2, 3};
    ASSERT_EQ(stream.write(more, 3), nullptr);
    ASSERT_EQ(stream.flush(), nullptr);
    // Each target holds only the bytes written while it was open, so nothing crosses over when the
    // target is exchanged.
    EXPECT_EQ(target.data, sent);
    EXPECT_EQ(other.data, Bytes(more, more + 3));
}

TEST(BufStreamWrite, TargetFailureIsPassedOnAndNotRetried)
{
    // failAt is the index, from 0, of the target call that is refused. With {100, 70000} call 0
    // takes the full buffer and call 1, the direct rest of 37332 bytes, fails.
    struct Case { const char* name; std::vector<int32_t> writes; int failAt; int32_t usedAfter; };
    const Case cases[] = {
        {"full buffer refused",           {32000, 1000},  0, 0},
        {"direct rest refused",           {100, 70000},   1, 0},
        {"flush refused",                 {10},           0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRecordingOutput output;
        output.failAt = c.failAt;
        COutputBufStream buffered;
        ASSERT_EQ(buffered.open(output), nullptr);
        CErrorList* error = nullptr;
        for (int32_t count : c.writes) {
            const Bytes bytes = pattern(size_t(count), 0);
            error = buffered.write(bytes.data(), count);
            if (error)
                break;
        }
        // Ten bytes only go into the buffer, so in the last case no write fails and the refusal
        // first appears here.
        if (!error)
            error = buffered.flush();
        ASSERT_NE(error, nullptr);
        // The target's message, its frame and the stream's frame.
        EXPECT_EQ(error->lineCount(), 3);
        EXPECT_EQ(takeMessage(error), "Write refused.");
        // The buffer is empty after a failure: bytes that were refused are dropped. With {32000,
        // 1000} the 232 bytes that did not fit are not kept either.
        EXPECT_EQ(buffered.used(), c.usedAfter);
        // A further flush succeeds without calling the target, so a caller has to act on the first
        // error; it is not reported a second time.
        const size_t callsBefore = output.calls.size();
        EXPECT_EQ(buffered.flush(), nullptr);
        EXPECT_EQ(output.calls.size(), callsBefore);
    }
}

TEST(BufStreamDestruction, FlushesAndPrintsAFailure)
{
    CRecordingOutput target;
    {
        // The inner scope ends the stream's life while the target lives on, so the bytes can only
        // have arrived through the destructor.
        COutputBufStream stream;
        ASSERT_EQ(stream.open(target), nullptr);
        const uint8_t bytes[] = {7, 8, 9};
        ASSERT_EQ(stream.write(bytes, 3), nullptr);
    }
    EXPECT_EQ(target.data, (Bytes{7, 8, 9}));

    // The console recorder has to exist before the refusing stream is destroyed, or the printed
    // message would not be caught.
    zek::test::CRecordingConsole console;
    CRecordingOutput refusing;
    refusing.failAt = 0;
    {
        COutputBufStream stream;
        ASSERT_EQ(stream.open(refusing), nullptr);
        // This write only fills the buffer and therefore succeeds. The refusal comes in the
        // destructor, which has no return value to pass the error on with, so it is printed.
        const uint8_t byte = 1;
        ASSERT_EQ(stream.write(&byte, 1), nullptr);
    }
    const std::vector<std::string> lines = console.lines();
    ASSERT_FALSE(lines.empty());
    // rfind with position 0 tests for a prefix: the line has to begin with the message and may go
    // on after it.
    EXPECT_EQ(lines[0].rfind("Write refused.", 0), 0u) << lines[0];
}

TEST(BufStreamText, Bytes)
{
    // chars holds code points for both widths, without the closing 0. bytes includes a 0 only
    // where terminate is set.
    struct Case { const char* name; std::vector<int32_t> chars; bool wide; bool terminate; Bytes bytes; };
    // An 8-bit character is taken as the code point of the same number: 0xE9 gives 0xC0 + (0xE9 >>
    // 6) = 0xC3 and 0x80 + (0xE9 & 0x3F) = 0xA9. 0x7FF and 0x800, 0xFFFF and 0x1F600 lie on both
    // sides of the changes in length. Values that are no valid code point leave out just
    // themselves, and the text after them goes on.
    const Case cases[] = {
        {"ascii",                     {'A', 'b'},         false, false, {0x41, 0x62}},
        {"8-bit e acute",             {0xE9},             false, false, {0xC3, 0xA9}},
        {"8-bit with terminator",     {0xE9},             false, true,  {0xC3, 0xA9, 0x00}},
        {"8-bit 0x80 and 0xFF",       {0x80, 0xFF},       false, false, {0xC2, 0x80, 0xC3, 0xBF}},
        {"empty with terminator",     {},                 false, true,  {0x00}},
        {"32-bit ascii",              {'z'},              true,  false, {0x7A}},
        {"32-bit two bytes",          {0x7FF},            true,  false, {0xDF, 0xBF}},
        {"32-bit three bytes",        {0x800, 0x20AC},    true,  false, {0xE0, 0xA0, 0x80, 0xE2, 0x82, 0xAC}},
        {"32-bit top of plane 0",     {0xFFFF},           true,  false, {0xEF, 0xBF, 0xBF}},
        {"32-bit four bytes",         {0x1F600},          true,  true,  {0xF0, 0x9F, 0x98, 0x80, 0x00}},
        {"32-bit last code point",    {0x10FFFF},         true,  false, {0xF4, 0x8F, 0xBF, 0xBF}},
        {"surrogates skipped",        {0xD800, 'a', 0xDFFF}, true, false, {0x61}},
        {"beyond range skipped",      {0x110000, -5, 'b'}, true, false, {0x62}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRecordingOutput output;
        COutputBufStream buffered;
        ASSERT_EQ(buffered.open(output), nullptr);
        if (c.wide) {
            std::vector<int32_t> text = c.chars;
            // The text operations take no length, so this 0 ends the input; it reaches the output
            // only when terminate is true.
            text.push_back(0);
            ASSERT_EQ(buffered.writeUTF8(text.data(), c.terminate), nullptr);
        } else {
            std::vector<uint8_t> text(c.chars.begin(), c.chars.end());
            text.push_back(0);
            ASSERT_EQ(buffered.writeUTF8(text.data(), c.terminate), nullptr);
        }
        EXPECT_TRUE(output.calls.empty());
        ASSERT_EQ(buffered.flush(), nullptr);
        EXPECT_EQ(output.data, c.bytes);
    }
}

TEST(BufStreamText, SendsWhenTooLittleRoomIsLeft)
{
    // Room left before a character: below 2 (8-bit) or 4 (32-bit) sends what is buffered.
    struct Case { const char* name; int32_t before; int32_t ch; bool wide; std::vector<int32_t> calls; int32_t used; };
    // The room is compared with the longest form a character of that width can need, not with its
    // real length. With 1 byte left an 8-bit 'a' would fit, yet the 32767 bytes go out first and
    // 'a' starts a new buffer.
    const Case cases[] = {
        {"8-bit, 2 left, one byte",   32766, 'a',  false, {},      32767},
        {"8-bit, 2 left, two bytes",  32766, 0xE9, false, {},      32768},
        {"8-bit, 1 left",             32767, 'a',  false, {32767}, 1},
        {"8-bit, full",               32768, 'a',  false, {32768}, 1},
        {"32-bit, 4 left",            32764, 'a',  true,  {},      32765},
        {"32-bit, 3 left",            32765, 'a',  true,  {32765}, 1},
        {"32-bit, 3 left, 4 bytes",   32765, 0x1F600, true, {32765}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRecordingOutput output;
        COutputBufStream buffered;
        ASSERT_EQ(buffered.open(output), nullptr);
        const Bytes head = pattern(size_t(c.before), 0);
        // No head exceeds the capacity, so this write sends nothing, and the calls checked below
        // come from the text alone.
        ASSERT_EQ(buffered.write(head.data(), c.before), nullptr);
        if (c.wide) {
            const int32_t text[] = {c.ch, 0};
            ASSERT_EQ(buffered.writeUTF8(text, false), nullptr);
        } else {
            const uint8_t text[] = {uint8_t(c.ch), 0};
            ASSERT_EQ(buffered.writeUTF8(text, false), nullptr);
        }
        EXPECT_EQ(output.calls, c.calls);
        EXPECT_EQ(buffered.used(), c.used);
    }
}

TEST_F(BufStream, TextTerminatorNeedsRoomToo)
{
    const Bytes head = pattern(32767, 0);
    ASSERT_EQ(stream.write(head.data(), 32767), nullptr);
    const uint8_t empty[] = {0};
    // The text is empty, so only the terminator is written. It is one byte and one byte is free,
    // but the limit of 2 applies to it as well.
    ASSERT_EQ(stream.writeUTF8(empty, true), nullptr);
    EXPECT_EQ(target.calls, std::vector<int32_t>{32767});
    EXPECT_EQ(stream.used(), 1);

    CRecordingOutput refusing;
    refusing.failAt = 0;
    COutputBufStream buffered;
    ASSERT_EQ(buffered.open(refusing), nullptr);
    ASSERT_EQ(buffered.write(head.data(), 32767), nullptr);
    const uint8_t text[] = {'a', 0};
    // The send that should make room for 'a' is refused, and writeUTF8 returns that error.
    EXPECT_EQ(takeMessage(buffered.writeUTF8(text, false)), "Write refused.");
    // Neither the refused bytes nor the 'a' are left, so the destructor has nothing to send to the
    // refusing target.
    EXPECT_EQ(buffered.used(), 0);
}
