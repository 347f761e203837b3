// Shared storage definitions: the three attributes checked in order, the store chosen by
// its exact name.

#include "Audio/CAudioParamSharedStorage.h"

#include "AudioGraphTestSupport.h"
#include "support/CAppDataTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace zek;
using namespace zek::test;

TEST(AudioParamSharedStorage, ChecksItsAttributesInOrder)
{
    // Constructed before the table below first asks for a store and destroyed after the last case.
    CAppDataTestFolders folders;
    struct Case { const char* name; Attributes attributes; std::string error; CAppData* store; };
    // The first bad attribute decides the error, in the order param, data-name, storage-type. The
    // last case lacks both names and has the unknown type "Local", yet reports the parameter name.
    const Case cases[] = {
        {"local", {{"param", "palette"}, {"data-name", "uicolor-palette"}, {"storage-type", "local"}}, "",
         &CAppDataLocal::global()},
        {"group", {{"param", "p"}, {"data-name", "d"}, {"storage-type", "group"}}, "", &CAppDataGroup::global()},
        {"global", {{"param", "p"}, {"data-name", "d"}, {"storage-type", "global"}}, "", &CAppDataGlobal::global()},
        {"\"Local\" is no storage type", {{"param", "p"}, {"data-name", "d"}, {"storage-type", "Local"}},
         "Invalid storage type \"Local\" specified.", nullptr},
        {"no storage type", {{"param", "p"}, {"data-name", "d"}}, "Invalid storage type \"\" specified.", nullptr},
        {"no data name", {{"param", "p"}, {"storage-type", "local"}}, "Invalid shared data name specified.", nullptr},
        {"no parameter name, whatever else is wrong", {{"storage-type", "Local"}},
         "Invalid parameter name specified.", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDefinitionTree tree;
        CObject* object = tree.bare(tree.root, "audio:param-shared-storage", "storage", c.attributes);
        EXPECT_EQ(tree.complete(object), c.error);
        auto* storage = dynamic_cast<CAudioParamSharedStorage*>(object);
        ASSERT_NE(storage, nullptr);
        // Stores are compared by address. A refused definition must leave the store null, so the
        // pointer also tells whether completing succeeded.
        EXPECT_EQ(storage->store(), c.store);
        // The names are looked up by position, param first and data-name second. That holds for
        // the three accepted cases; the last refused case has one attribute, so index 1 would lie
        // outside its list.
        if (c.store) {
            EXPECT_EQ(storage->paramName(), c.attributes[0].second.c_str());
            EXPECT_EQ(storage->dataName(), c.attributes[1].second.c_str());
        }
    }
}
