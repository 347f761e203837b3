// The text converter: the value names a string item of the parameter's data items.

#include "Audio/Converters/CAudioParamConverterText.h"

#include "Audio/CAudioParamData.h"

#include "ConverterTestSupport.h"

#include <gtest/gtest.h>

using namespace zek;
using namespace zek::test;

namespace {

// Checks that a plain value is shown as the string of the data item it names, and that text is
// never turned back into an item. The item list is built by the test and handed to toText with
// each call, so the converter works without one too and then gives an empty text.
class TextConverter : public AudioConverterTest
{
};

} // namespace

TEST_F(TextConverter, ItemTextInEveryMode)
{
    CAudioParamData items;
    // Item numbers start at 1 and count raw items as well, so 0 names nothing and the raw item
    // takes 4.
    ASSERT_EQ(items.addString(CString("first")), 1);
    ASSERT_EQ(items.addString(CString("second")), 2);
    ASSERT_EQ(items.addString(CString("third")), 3);
    ASSERT_EQ(items.addEmptyRaw(), 4);
    // String data: the range is 0..2^23, the line from there.
    const double span = CAudioParamInfo::kItemRangeMax;
    // The number is rounded to find the item (2.5 gives 3), but the plain value itself is not: 3.4
    // stays 3.4, so the inverse is still exact. Back is 0 throughout, as even "third" is not
    // looked up.
    const RoundTrip cases[] = {
        // name            norm        plain  display  standard  compact   short     precise   back
        {"item 3",         3 / span,   3,     3,       {"third",  "third",  "third",  "third"},  0},
        {"3.4 is item 3",  3.4 / span, 3.4,   3.4,     {"third",  "third",  "third",  "third"},  0},
        {"2.5 is item 3",  2.5 / span, 2.5,   2.5,     {"third",  "third",  "third",  "third"},  0},
        {"no item 7",      7 / span,   7,     7,       {"",       "",       "",       ""},       0},
        {"raw item",       4 / span,   4,     4,       {"",       "",       "",       ""},       0},
        {"no item 0",      0,          0,     0,       {"",       "",       "",       ""},       0},
    };
    CAudioParamConverterText* converter = addConverter<CAudioParamConverterText>("text", "audio:cvt-text", {});
    ASSERT_NE(converter, nullptr);
    CAudioParamInfo info;
    rangeInfo(info, "text", 0, span);
    for (const RoundTrip& c : cases)
        checkRoundTrip(*converter, info, c, true, &items);
    // Without data items there is no text.
    EXPECT_EQ(utf8(converter->toText(info, 0, nullptr, 0, 3)), "");
}

TEST_F(TextConverter, TypedTextIsNotRead)
{
    CAudioParamConverterText* converter = addConverter<CAudioParamConverterText>("text", "audio:cvt-text", {});
    ASSERT_NE(converter, nullptr);
    CAudioParamInfo info;
    // The range leaves out 0, so the 0 returned below is neither the minimum nor a clamped value.
    rangeInfo(info, "text", 5, 10);
    // Even "3", which could be an item number, gives 0, and each text still counts as understood.
    for (const char* text : {"hello", "3", ""}) {
        SCOPED_TRACE(text);
        bool ok = false;
        EXPECT_EQ(converter->fromText(info, 0, CString(text), &ok), 0.0);
        EXPECT_TRUE(ok);
        ok = false;
        EXPECT_EQ(converter->rangeFromText(info, 0, CString(text), &ok), 0.0);
        EXPECT_TRUE(ok);
    }
    // The success flag is optional: a null pointer is accepted.
    EXPECT_EQ(converter->fromText(info, 0, CString("x"), nullptr), 0.0);
}
