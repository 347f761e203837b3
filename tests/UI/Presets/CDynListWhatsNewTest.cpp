// The release notes: the lines made from "whatsnew" objects of the shared tree (heading,
// bullets, separators between releases), checked on a small tree and on the product's
// own shared document as the markup compiler compiles it.

#include "../../Core/MarkupTestSupport.h"
#include "../../Core/ObjectTestSupport.h"

#include "support/ClassTables.h"
#include "UI/Presets/CDynListWhatsNew.h"
#include "UI/Presets/PresetsClassTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zek::test {
namespace {

using Strings = std::vector<std::string>;

constexpr const char* kSeparator = "[IMG=is.button#HR:Action]";
constexpr const char* kBullet = "[IMG=is.button#DynListCircle:ListItemMarker] ";

class DynListWhatsNewTest : public ObjectTreeTest
{
protected:
    void SetUp() override
    {
        ObjectTreeTest::SetUp();
        registerClassTableOnce(presetsClassTable());
    }

    static Strings lines(CDynList* list, int32_t listId)
    {
        CStringArray out;
        out.add("stale");
        list->getListItems(listId, out);
        Strings texts;
        for (int32_t i = 0; i < out.count(); ++i)
            texts.push_back(utf8(out[i]));
        return texts;
    }

    CDynListWhatsNew* whatsNew()
    {
        CDynListWhatsNew* list = nullptr;
        EXPECT_EQ(takeMessage(root->createChild(list, CString("ui:dynlist-whats-new"), CString("dynlist-whats-new"),
                                                false, nullptr, nullptr)),
                  "");
        return list;
    }

    CObject* release(const char* name, const char* version, const char* date, std::initializer_list<const char*> notes)
    {
        CObject* made = add(shared, name);
        if (version) {
            EXPECT_EQ(takeMessage(made->setAttribute("version", version, true)), "");
        }
        if (date) {
            EXPECT_EQ(takeMessage(made->setAttribute("date", date, true)), "");
        }
        for (const char* note : notes) {
            CObject* content = add(add(made, "p"), "content");
            EXPECT_EQ(takeMessage(content->setAttribute("value", note, true)), "");
        }
        return made;
    }

    CEmbeddedDocuments documents;
};

TEST_F(DynListWhatsNewTest, ReleasesBecomeHeadingsAndBullets)
{
    release("whatsnew", "1.1", "2025-02-01", {"Second note", "Third note"});
    add(shared, "project");
    release("whatsnew-old", "1.0", "2024-01-01", {"First note"});
    release("whatsnew", nullptr, nullptr, {});
    CDynListWhatsNew* list = whatsNew();
    ASSERT_NE(list, nullptr);
    const Strings expected = {
        "[B]Version 1.1, 2025-02-01[/B]",
        "[IMG=is.button#DynListCircle:ListItemMarker] Second note",
        "[IMG=is.button#DynListCircle:ListItemMarker] Third note",
        kSeparator,
        "[B]Version 1.0, 2024-01-01[/B]",
        "[IMG=is.button#DynListCircle:ListItemMarker] First note",
        kSeparator,
        "[B]Version , [/B]",
    };
    // The array is emptied first; every list id gives the same lines; nothing is recorded.
    EXPECT_EQ(lines(list, 0), expected);
    EXPECT_EQ(lines(list, 4), expected);
    EXPECT_EQ(list->getItemValue(0, 0), -1);
    EXPECT_EQ(list->itemStates().count(), 0);
    // A release that does not stand first is preceded by a separator too.
    CObject::destroy(shared->childAt(0));
    EXPECT_EQ(lines(list, 0).front(), kSeparator);
}

TEST_F(DynListWhatsNewTest, TheProductCarriesTenReleasesNewestFirst)
{
    std::ifstream file(ZEK_TEST_SHARED_DATA_SOURCE);
    ASSERT_TRUE(file.good());
    std::stringstream text;
    text << file.rdbuf();
    // The document up to the image sets: the releases and the project, without the
    // resources and the audio side, which need the product's embedded files (and load
    // them whenever an earlier test of the program registered their classes).
    std::string head = text.str();
    const size_t resources = head.find("<core:object name=\"is\">");
    ASSERT_NE(resources, std::string::npos);
    head = head.substr(0, head.rfind("<!--", resources)) + "</shared>\n";
    documents.embed("SharedData.xml", compileXml(head));
    ASSERT_EQ(takeMessage(shared->loadXMLData("SharedData.xml", true)), "");

    CDynListWhatsNew* list = whatsNew();
    ASSERT_NE(list, nullptr);
    const Strings all = lines(list, 0);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.front(), "[B]Version 1.0, 2026-11-24[/B]");
    Strings headings;
    int separators = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        const std::string& line = all[i];
        if (line == kSeparator) {
            ++separators;
            // A separator stands only between two releases.
            ASSERT_LT(i + 1, all.size());
            EXPECT_EQ(all[i + 1].rfind("[B]Version ", 0), 0u);
        } else if (line.rfind("[B]Version ", 0) == 0) {
            headings.push_back(line.substr(11, 3));
        } else {
            // Every note is a bullet with text.
            EXPECT_EQ(line.rfind(kBullet, 0), 0u) << line;
            EXPECT_GT(line.size(), std::strlen(kBullet) + 10) << line;
        }
    }
    EXPECT_EQ(separators, 9);
    EXPECT_EQ(headings, (Strings{"1.0", "0.9", "0.8", "0.7", "0.6", "0.5", "0.4", "0.3", "0.2", "0.1"}));
    // The releases stand first among the shared root's children.
    // (Names given twice are made unique as "whatsnew#1" ...)
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(utf8(shared->childAt(i)->getName()).rfind("whatsnew", 0), 0u) << i;
    EXPECT_NE(root->findObject("shared::project"), nullptr);
}

} // namespace
} // namespace zek::test
