// A name box on its way judges each key by the key's own time, in whatever clock the
// window system gives (one that wrapped, or none), never by when the box opens.

#include "UI/Window/CPendingEdit.h"

#include "Platform/WindowSystem.h"
#include "UI/KeyCodes.h"
#include "support/ManualClockRunLoop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zek::test {
namespace {

TEST(PendingEdit, KeysAreJudgedByTheirOwnTime)
{
    struct Key
    {
        double wait; // seconds on the loop's clock before the key is handed over
        char c;      // 0: a bare Shift
        double time; // the key's own time; 0: unknown
        bool kept;
    };
    struct Case
    {
        const char* name;
        double start; // the click's time; 0: unknown
        std::vector<Key> keys;
        double waitForBox;
        const char* boxGets;
    };
    // The loop's clock starts at 100 s; the X server's times are 32-bit milliseconds.
    const Case cases[] = {
        {"typed in time, the box 5 s late", 100.0, {{0.1, 'a', 100.1, true}, {0.2, 'b', 100.3, true}}, 5.0, "ab"},
        {"a key 2.5 s after the click goes on, those before wait",
         100.0,
         {{0.5, 'a', 100.5, true}, {2.0, 'b', 102.5, false}, {0.1, 'c', 100.6, false}},
         0.0,
         "a"},
        {"the server's clock wrapped between the click and a key 3.3 s later",
         4294966.0,
         {{3.3, 'a', 1.0, false}},
         0.0,
         ""},
        {"no times: the loop's clock stands in", 0.0, {{0.5, 'a', 0.0, true}, {2.0, 'b', 0.0, false}}, 0.0, "a"},
        {"a click without a time, keys with", 0.0, {{0.5, 'a', 100.5, true}, {2.0, 'b', 102.5, false}}, 0.0, "a"},
        {"a key without a time 2.5 s after the click", 100.0, {{2.5, 'a', 0.0, false}}, 0.0, ""},
        {"a bare Shift is kept, not handed on", 100.0, {{0.1, 0, 100.1, true}, {0.0, 'A', 100.2, true}}, 0.0, "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CManualClockRunLoop loop(100'000'000'000);
        const auto wait = [&](double seconds) { loop.clock().advance(uint64_t(seconds * 1e9)); };
        CPendingEdit edit;
        edit.begin(CString("ui.list"), CString(), 1, c.start, false);
        for (const Key& k : c.keys) {
            wait(k.wait);
            const bool shift = k.c == 0 || (k.c >= 'A' && k.c <= 'Z');
            const uint32_t code = k.c ? uint32_t(k.c) : keycode::kTypingModifier;
            EXPECT_EQ(edit.takeKey(code, shift ? uint32_t(platform::kModifierShift) : 0u, k.time), k.kept)
                << "the key " << (k.c ? std::string(1, k.c) : std::string("Shift"));
        }
        wait(c.waitForBox);
        std::string got;
        for (const CPendingEdit::CKey& key : edit.takeKeysFor(CString("ui.list")))
            got += char(key.keyCode);
        EXPECT_EQ(got, c.boxGets);
        EXPECT_FALSE(edit.isOn());
    }
}

} // namespace
} // namespace zek::test
