/*
 * Checks that copyText, from 8-bit to 16-bit text and back, cuts to the destination array,
 * terminates it and keeps each unit's value where it fits.
 */
#include "SDK/TextFields.h"

#include <gtest/gtest.h>

#include <string>

using namespace Steinberg;

TEST(TextFields, CutToTheFieldAndZeroFillTheRest)
{
    // 200 characters into 128 units: 127 kept, the terminator and nothing stale after.
    const std::string longText(200, 'x');
    Vst::String128 field;
    std::fill(std::begin(field), std::end(field), u'#');
    copyText(field, longText.c_str());
    EXPECT_EQ(std::u16string(field), std::u16string(127, u'x'));
    EXPECT_EQ(field[127], 0);

    std::fill(std::begin(field), std::end(field), u'#');
    copyText(field, "ab");
    EXPECT_EQ(std::u16string(field), u"ab");
    for (size_t i = 2; i < 128; ++i)
        EXPECT_EQ(field[i], 0) << i;

    copyText(field, static_cast<const char*>(nullptr));
    EXPECT_EQ(field[0], 0);

    char narrow[8];
    // Ten units into eight bytes: seven kept, then the terminator.
    copyText(narrow, u"abcdefghij");
    EXPECT_STREQ(narrow, "abcdefg");
}

TEST(TextFields, EightBitTextIsOneUnitPerByte)
{
    struct Case
    {
        const char* name;
        const char* eight;
        const char16_t* sixteen;
    };
    // The literal is split after \xB0 because C is a hex digit and would otherwise join the
    // escape.
    const Case cases[] = {
        {"ASCII", "Gain", u"Gain"},
        {"bytes above 0x7F keep their value", "\xB0" "C \xFF", u"\u00B0C \u00FF"},
        {"empty", "", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char16_t wide[16];
        copyText(wide, c.eight);
        EXPECT_EQ(std::u16string(wide), c.sixteen);
        char back[16];
        copyText(back, wide);
        EXPECT_STREQ(back, c.eight);
    }
    char narrow[8];
    // U+03A9 has no 8-bit value and becomes a question mark; U+00E9 fits and stays 0xE9.
    copyText(narrow, u"\u03A9 \u00E9");
    EXPECT_STREQ(narrow, "? \xE9");
}
