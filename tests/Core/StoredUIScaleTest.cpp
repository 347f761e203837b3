// The interface scale read from the local store's "ui-scale" item.

#include "Core/StoredUIScale.h"

#include "support/CAppDataTestSupport.h"
#include "support/RecordingConsole.h"

#include <gtest/gtest.h>

namespace zek::test {
namespace {

// A number outside the range the product honours (0.5 to 4) gives the default, with one
// console line: 0, -1 or 1e-9 would give a window without content, 30 one that takes
// seconds to open, 100 one whose back buffer exhausts memory.
TEST(StoredUIScale, ReadsTheNumberOrFallsBackToOne)
{
    struct Case
    {
        const char* name;
        const char* item;  // null: no item
        double scale;
        bool refused = false; // a console line says the number was refused
    };
    const Case cases[] = {
        {"absent",        nullptr, 1.0},
        {"one and half",  "1.5",   1.5},
        {"whole number",  "2",     2.0},
        {"not a number",  "abc",   1.0},
        {"number, then text", "1.5x", 1.0},
        {"empty",         "",      1.0},
        {"smallest",      "0.5",   0.5},
        {"largest",       "4",     4.0},
        {"zero",          "0",     1.0, true},
        {"negative",      "-1",    1.0, true},
        {"tiny",          "1e-9",  1.0, true},
        {"below the range", "0.49", 1.0, true},
        {"above the range", "4.01", 1.0, true},
        {"thirty",        "30",    1.0, true},
        {"huge",          "1e300", 1.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAppDataTestFolders folders;
        if (c.item)
            writeBytes(folders.prefs() + "Quenlar/Audio Plug-Ins/Brevantis/ui-scale", zlibBlock("dstr", dstr(c.item)));
        CRecordingConsole console;
        EXPECT_EQ(getStoredUIScale(CAppDataLocal::global()), c.scale);
        EXPECT_EQ(console.lines().size(), c.refused ? 1u : 0u);
    }
}

} // namespace
} // namespace zek::test
