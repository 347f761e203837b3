// Which preset is which after another window changed a bank: each item as
// "<name>=<values>", matched against the bank as it was.

#include "UI/Presets/CPresetIdentities.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zek::test {
namespace {

std::vector<CPresetIdentities::Form> forms(const std::vector<std::string>& items)
{
    std::vector<CPresetIdentities::Form> out;
    for (const std::string& item : items) {
        const size_t at = item.find('=');
        out.push_back({item, item.substr(0, at), item.substr(at)});
    }
    return out;
}

TEST(PresetIdentities, APresetIsFoundAgainByWhatItIsOrNotAtAll)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> before;
        std::vector<std::string> after;
        std::vector<int32_t> found;  // for each item after, the one before it is (-1: new)
    };
    const Case cases[] = {
        {"an insert between repeated names", {"S=1", "O=2", "S=3"}, {"N=9", "S=1", "O=2", "S=3"}, {-1, 0, 1, 2}},
        {"a sort keeps equal copies in order", {"S=1", "B=2", "S=1", "A=3"}, {"A=3", "B=2", "S=1", "S=1"},
         {3, 1, 0, 2}},
        {"a rename", {"S=1", "O=2"}, {"S=1", "R=2"}, {0, 1}},
        {"an update", {"S=1", "O=2"}, {"S=1", "O=7"}, {0, 1}},
        {"a rename and an update of others", {"A=1", "B=2", "C=3"}, {"X=1", "B=9", "C=3"}, {0, 1, 2}},
        {"one of two equal copies deleted: neither can be told", {"S=1", "O=2", "S=1"}, {"O=2", "S=1"}, {1, -1}},
        {"two renamed with the same values: in their order", {"A=1", "B=1"}, {"C=1", "D=1"}, {0, 1}},
        {"renamed and updated at once: new", {"A=1"}, {"B=2"}, {-1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CPresetIdentities::match(forms(c.before), forms(c.after)), c.found);
    }
}

} // namespace
} // namespace zek::test
