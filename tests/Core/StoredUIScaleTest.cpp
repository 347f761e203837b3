// The interface scale read from the local store's "ui-scale" item.

#include "Core/StoredUIScale.h"

#include "support/CAppDataTestSupport.h"

#include <gtest/gtest.h>

namespace zek::test {
namespace {

TEST(StoredUIScale, ReadsTheNumberOrFallsBackToOne)
{
    struct Case
    {
        const char* name;
        const char* item;  // null: no item
        double scale;
    };
    const Case cases[] = {
        {"absent",        nullptr, 1.0},
        {"one and half",  "1.5",   1.5},
        {"whole number",  "2",     2.0},
        {"not a number",  "abc",   1.0},
        {"number, then text", "1.5x", 1.0},
        {"empty",         "",      1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAppDataTestFolders folders;
        if (c.item)
            writeBytes(folders.prefs() + "Quenlar/Audio Plug-Ins/Brevantis/ui-scale", zlibBlock("dstr", dstr(c.item)));
        EXPECT_EQ(getStoredUIScale(CAppDataLocal::global()), c.scale);
    }
}

} // namespace
} // namespace zek::test
