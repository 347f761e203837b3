// Name remapping definitions: the attribute pair and content texts, separated by ";" or
// by blanks, empty pieces dropped, names trimmed; malformed parts and definitions
// without any pair refused.

#include "Audio/CAudioParamRemapDef.h"

#include "AudioGraphTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zek;
using namespace zek::test;

// Each case builds one definition object in a fresh tree, completes it, and compares both the
// error text and the pairs it then holds. Pairs are compared after a refusal too: "a=b; c" reports
// an error and still keeps a>b, because the first part was added before the second was refused.
TEST(AudioParamRemapDef, ParsesAttributeAndContentPairs)
{
    struct Case
    {
        const char* name;
        Attributes attributes;
        std::vector<const char*> contents;
        std::string error;
        std::vector<std::string> pairs;  // "orig>new"
    };
    // A text with ";" is cut there and the blanks around the names are trimmed, so "a.b = c.d; e =
    // f" gives two pairs. Without ";" the blanks separate the parts, so "a = b" falls apart and is
    // refused.
    const Case cases[] = {
        {"attributes alone", {{"orig", "mode"}, {"new", "^oversampling"}}, {}, "", {"mode>^oversampling"}},
        {"\"orig\" alone", {{"orig", "mode"}}, {}, "No remappings defined.", {}},
        {"nothing at all", {}, {}, "No remappings defined.", {}},
        {"separated by ;", {}, {"a.b = c.d; e = f"}, "", {"a.b>c.d", "e>f"}},
        {"separated by blanks", {}, {"a=b c=d"}, "", {"a>b", "c>d"}},
        {"a trailing ; and tabs", {}, {"\ta=b;\tc = d ;"}, "", {"a>b", "c>d"}},
        {"x==y: the empty piece dropped", {}, {"x==y"}, "", {"x>y"}},
        {"a=b=c refused", {}, {"a=b=c"}, "Invalid remapping string 'a=b=c' defined.", {}},
        {"a = b without ; refused", {}, {"a = b"}, "Invalid remapping string 'a = b' defined.", {}},
        {"a part without =", {}, {"a=b; c"}, "Invalid remapping string 'a=b; c' defined.", {"a>b"}},
        {"attribute pair first, contents in order",
         {{"orig", "p"}, {"new", "q"}}, {"a=b", "c=d; e=f"}, "", {"p>q", "a>b", "c>d", "e>f"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDefinitionTree tree;
        CObject* object = tree.bare(tree.root, "audio:param-remap", "remap", c.attributes);
        // The content children go in before complete(), in the order in which their pairs are
        // expected.
        for (const char* text : c.contents)
            tree.bare(object, "content", "content", {{"value", text}});
        EXPECT_EQ(tree.complete(object), c.error);
        auto* remap = dynamic_cast<CAudioParamRemapDef*>(object);
        // Ends the test if the class name made another type, since the loop below dereferences the
        // pointer.
        ASSERT_NE(remap, nullptr);
        std::vector<std::string> pairs;
        for (int32_t i = 0; i < remap->pairCount(); ++i)
            pairs.push_back(utf8(remap->pair(i).orig) + ">" + utf8(remap->pair(i).replacement));
        EXPECT_EQ(pairs, c.pairs);
    }
}
