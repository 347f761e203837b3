// The colour swatch: its entries from markup children, in child order.

#include "ColorMarkup.h"

#include "../../Core/ObjectTestSupport.h"
#include "UI/Colors/CColorSwatch.h"
#include "UI/Colors/ColorsClassTable.h"
#include "support/ClassTables.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace zek::test {
namespace {

// table() loads one swatch under ui and copies its entries out for comparison; SetUp() must have
// registered the colour classes and made ui first.
class ColorSwatchTest : public ObjectTreeTest
{
protected:
    void SetUp() override
    {
        ObjectTreeTest::SetUp();
        registerClassTableOnce(colorsClassTable());
        ui = add(root, "ui");
    }

    // The table of a swatch made from these children.
    std::map<int32_t, std::string> table(const std::string& children)
    {
        EXPECT_EQ(markup.load(ui, "<ui><ui:color-swatch name=\"swatch\">" + children + "</ui:color-swatch></ui>"), "");
        // Swatches from earlier calls aren't removed here, so this lookup has to give the one just
        // loaded, or a case would be compared with another case's entries.
        auto* swatch = dynamic_cast<CColorSwatch*>(ui->findChild("swatch#"));
        std::map<int32_t, std::string> out;
        if (!swatch)
            return out;
        // A std::map sorts by key, so the comparison doesn't depend on the order in which the
        // swatch's own map is walked.
        for (auto* node = swatch->colorByIndex().first(); node; node = CMap<int32_t, CString>::next(node))
            out[node->key] = utf8(node->value);
        return out;
    }

    CColorMarkup markup;
    CObject* ui = nullptr;
};

TEST_F(ColorSwatchTest, EntriesComeFromColourChildren)
{
    struct Case
    {
        const char* name;
        const char* children;
        std::map<int32_t, std::string> expected;
    };
    // A repeated index replaces the earlier text, so two children with index 2 leave one entry. A
    // missing index counts as 0, and a missing colour still makes an entry, with empty text.
    const Case cases[] = {
        {"no entries", "", {}},
        {"knob colours",
         R"(<core:object name="color" is-color="true" index="0" color="Custom1"/>
            <core:object name="color" is-color="true" index="3" color="Custom4"/>)",
         {{0, "Custom1"}, {3, "Custom4"}}},
        {"later index wins",
         R"(<core:object name="color" is-color="true" index="2" color="First"/>
            <core:object name="color" is-color="true" index="2" color="Second"/>)",
         {{2, "Second"}}},
        {"not colours ignored",
         R"(<core:object name="color" index="1" color="NoFlag"/>
            <core:object name="color" is-color="false" index="2" color="FlagFalse"/>
            <core:object name="color" is-color="0" index="4" color="FlagZero"/>)",
         {}},
        {"defaults and negative keys",
         R"(<core:object name="color" is-color="true" color="NoIndex"/>
            <core:object name="color" is-color="true" index="-3"/>)",
         {{0, "NoIndex"}, {-3, ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(table(c.children), c.expected);
    }
    auto* swatch = dynamic_cast<CColorSwatch*>(ui->findChild("swatch#"));
    ASSERT_NE(swatch, nullptr);
    // colorAt() gives empty text both for the entry -3, which has no colour, and for 7, which
    // isn't in this swatch. The table itself is what tells the two apart.
    EXPECT_EQ(utf8(swatch->colorAt(-3)), "");
    EXPECT_EQ(utf8(swatch->colorAt(7)), "");
}

} // namespace
} // namespace zek::test
