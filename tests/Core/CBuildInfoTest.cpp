/*
 * Checks how build information is read from text of key=value entries separated by semicolons, and
 * which values are built in. parse merges entries into a map kept in key order, and entriesOf
 * flattens that map into a vector so that one comparison covers keys, values, order and size. The
 * remaining tests pin the built-in text, the names and the global map, whose contents must agree
 * with that text.
 */
#include "Core/CBuildInfo.h"
#include "support/TestText.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using zek::CBuildInfo;
using zek::CBuildInfoMap;
using zek::CString;

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// The map's entries in key order, as UTF-8.
Entries entriesOf(const CBuildInfoMap& map)
{
    Entries entries;
    // Each toUTF8 result lives only until the end of the statement, so its text is copied into
    // std::string there.
    for (const CBuildInfoMap::Node* node = map.first(); node; node = CBuildInfoMap::next(node))
        entries.emplace_back(node->key.toUTF8().c_str(), node->value.toUTF8().c_str());
    return entries;
}

} // namespace

TEST(BuildInfo, ParseEntries)
{
    struct Case { const char* name; const char* text; Entries expected; };
    // An empty piece between semicolons is skipped, but a piece with an equals sign counts even
    // when its key is empty: == gives one entry with empty key and value. Text after a second
    // equals sign is dropped, so k=v=w stores v.
    const Case cases[] = {
        {"empty text",           "",                 {}},
        {"one entry",            "k=v",              {{"k", "v"}}},
        {"no equals sign",       "key",              {{"key", ""}}},
        {"ends in equals sign",  "key=",             {{"key", ""}}},
        {"starts with it",       "=value",           {{"", "value"}}},
        {"two equals signs",     "k=v=w",            {{"k", "v"}}},
        {"only equals signs",    "==",               {{"", ""}}},
        {"two semicolons",       "a=1;;b=2",         {{"a", "1"}, {"b", "2"}}},
        {"only semicolons",      ";;;",              {}},
        {"outer semicolons",     ";a=1;",            {{"a", "1"}}},
        {"last duplicate wins",  "a=1;b=2;a=3",      {{"a", "3"}, {"b", "2"}}},
        {"empty value replaces", "a=1;a",            {{"a", ""}}},
        {"ordered by key",       "z=1;_y=2;m=3",     {{"_y", "2"}, {"m", "3"}, {"z", "1"}}},
        {"blanks kept",          " a = b ",          {{" a ", " b "}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new map for each row, because parse keeps the entries already present.
        CBuildInfoMap map;
        CBuildInfo::parse(CString(c.text), map);
        EXPECT_EQ(entriesOf(map), c.expected);
    }
}

TEST(BuildInfo, ParseAddsToWhatIsThere)
{
    CBuildInfoMap map;
    CBuildInfo::parse("a=1;b=2", map);
    CBuildInfo::parse("b=3;c", map);
    // b is replaced, a survives the second call, and c without an equals sign gets an empty value.
    EXPECT_EQ(entriesOf(map), (Entries{{"a", "1"}, {"b", "3"}, {"c", ""}}));
}

TEST(BuildInfo, CompiledTextHasTheFiveKeysInOrder)
{
    // Adjacent literals join with nothing between them, so the semicolon at the end of the first
    // one is part of the expected text.
    EXPECT_STREQ(CBuildInfo::compiledText(),
                 "_build-arch-list=x86_64;_build-plat=gcc-linux64;_bundle-id=com.quenlar.vst3.Brevantis;"
                 "_is-release-version=true;_plugin-format=VST3");
}

TEST(BuildInfo, IdentityOfTheAppDataStores)
{
    EXPECT_STREQ(CBuildInfo::makerName(), "Quenlar");
    EXPECT_STREQ(CBuildInfo::categoryName(), "Audio Plug-Ins");
    EXPECT_STREQ(CBuildInfo::productName(), "Brevantis");
}

TEST(BuildInfo, GlobalMapHoldsExactlyTheBuildValues)
{
    const Entries expected = {
        {"_build-arch-list",    "x86_64"},
        {"_build-plat",         "gcc-linux64"},
        {"_bundle-id",          "com.quenlar.vst3.Brevantis"},
        {"_is-release-version", "true"},
        {"_plugin-format",      "VST3"},
    };
    // Comparing the full list also fails on an extra entry, which looking up single keys would not
    // notice.
    EXPECT_EQ(entriesOf(CBuildInfo::global()), expected);
    EXPECT_EQ(CBuildInfo::value("_plugin-format"), "VST3");
    // An unknown key gives empty text, so the result alone cannot tell it from a key stored with
    // an empty value.
    EXPECT_TRUE(CBuildInfo::value("_missing").isEmpty());
}
