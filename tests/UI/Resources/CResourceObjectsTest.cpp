// The resource objects "imageset" and "font" in a shared tree: loading from files,
// keeping the held data on failure, the style children of a font object, and finding an
// image by object path and range name.

#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CGraphicsStaticInit.h"
#include "UI/Resources/CImageSetObject.h"

#include "Core/CClassRegistry.h"
#include "Core/CVariant.h"
#include "Other/CFont.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "Other/CImageSet.h"

#include "../../Other/ImageTestSupport.h"
#include "support/RecordingConsole.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

using namespace zek;
using namespace zek::test;

namespace {

// SetUp calls this for every test, while the class registry outlives a single test, so the static
// flag lets the tables in once per process. The flag is set before the registration runs: a table
// that is refused is reported by one test and not tried again by the next.
void registerClasses()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    // The row of null pointers closes the table; no row count is passed along with it.
    // "test:plain" gives the tests an object with no behaviour beyond CObject's, used as a style
    // child and as an object of the wrong class.
    static const CClassTableEntry plain[] = {
        {"test:plain", CObject::create, CObject::registerClass},
        {nullptr, nullptr, nullptr},
    };
    EXPECT_EQ(takeMessage(CClassRegistry::registerClassTable(CGraphicsStaticInit::classTable())), "");
    EXPECT_EQ(takeMessage(CClassRegistry::registerClassTable(plain)), "");
}

// The one byte acts as the image's identity: firstByte reads it back after a save and a load, so
// 33 can only be image 3 of "buttons.is". The image is allocated here and not deleted here; the
// callers pass it straight to setImage.
CImage* oneLayerImage(uint8_t value)
{
    CImage* image = new CImage();
    image->addLayer(rawLayer(0, 1, 1, 1, {value}));
    return image;
}

// Needs an image that has a layer 0 with pixel data, since nothing is checked here. FindImage
// therefore asserts that the pointer is not null before calling it.
uint8_t firstByte(const CImage* image)
{
    return image->layer(0)->pixelData()[0];
}

// A shared tree and a temp folder holding a few set and font files.
class ResourceObjects : public testing::Test
{
protected:
    // The classes must be known before a test creates children by tag, and the shared root must be
    // installed before an image set object is completed, or that object would become read-only.
    void SetUp() override
    {
        registerClasses();
        shared = CObject::create();
        shared->initAsRoot(nullptr);
        CObject::setSharedObject(shared);

        // Images 1 and 3; ranges "" at 1, "Three" at 3 and "Far" beyond the images.
        CImageSet buttons;
        // Indices 0 and 2 stay unset. The count is the highest index plus one, so the loaded set
        // reports 4 images, and the empty entry 0 is what the "unknown range" cases of FindImage
        // run into.
        buttons.setImage(1, oneLayerImage(11));
        buttons.setImage(3, oneLayerImage(33));
        buttons.findRangeEntry("") = {1, 1};
        buttons.findRangeEntry("Three") = {3, 3};
        buttons.findRangeEntry("Far") = {9, 9};
        save(buttons, "buttons.is");
        // Image 0 present, "Far" beyond the images.
        CImageSet other;
        // Image 0 exists here, unlike in "buttons.is". The same unknown range with fallback
        // therefore finds 100 in this set and nothing in the other.
        other.setImage(0, oneLayerImage(100));
        other.findRangeEntry("Far") = {9, 9};
        save(other, "other.is");

        // The two files differ in what the tests read back: "regular.fnt" has ascent 10 and glyph
        // byte 65, "bold.fnt" ascent 11 and glyph byte 66.
        for (int i = 0; i < 2; ++i) {
            CFont font;
            font.setImage(65, oneLayerImage(uint8_t(65 + i)));
            font.setMetrics(10.0 + i, 2.0, 1.0, 8.0);
            save(font, i == 0 ? "regular.fnt" : "bold.fnt");
        }
    }
    // The global pointer is cleared before the tree goes, so it never refers to a destroyed
    // object.
    void TearDown() override
    {
        CObject::setSharedObject(nullptr);
        CObject::destroy(shared);
    }

    void save(CDataSet& set, const char* name) { EXPECT_EQ(takeMessage(set.save(CString(temp.file(name).c_str()))), ""); }
    CString path(const char* name) const { return CString(temp.file(name).c_str()); }

    // Gives null when the creation fails or when the tag's class is not a T, because dynamic_cast
    // passes null through and rejects other types.
    template <class T>
    T* add(CObject* owner, const char* tag, const char* name)
    {
        CObject* child = nullptr;
        EXPECT_EQ(takeMessage(owner->createChild(child, tag, name, false)), "");
        return dynamic_cast<T*>(child);
    }

    // Setting "file" loads the set at once, with no separate initChilds call. A failed load is
    // reported here, so tests of failures set the attribute themselves.
    CImageSetObject* imageSetObject(const char* name, const char* file)
    {
        CImageSetObject* object = add<CImageSetObject>(shared, "imageset", name);
        EXPECT_NE(object, nullptr);
        EXPECT_EQ(takeMessage(object->setAttribute("file", path(file), true)), "");
        return object;
    }

    // A style child: "is-font-style" as given (empty: absent) and "file".
    void styleChild(CObject* fontObject, const char* name, const char* isStyle, const char* file)
    {
        CObject* child = add<CObject>(fontObject, "test:plain", name);
        // An empty flag leaves the attribute absent, which is a different case from "false"; the
        // font test covers both.
        if (*isStyle) {
            EXPECT_EQ(takeMessage(child->setAttribute("is-font-style", CString(isStyle), true)), "");
        }
        EXPECT_EQ(takeMessage(child->setAttribute("file", *file ? path(file) : CString(), true)), "");
    }

    CTempFolder temp;
    CObject* shared = nullptr;
};

} // namespace

TEST_F(ResourceObjects, ImageSetLoadsItsFile)
{
    CImageSetObject* object = imageSetObject("buttons", "buttons.is");
    ASSERT_NE(object->imageSet(), nullptr);
    EXPECT_EQ(object->imageSet()->imageCount(), 4);
    // The pointer is kept to compare identity: a reload of the same file would give equal contents
    // but could not be told from a kept set by its count.
    CImageSet* held = object->imageSet();

    // The empty name keeps the set.
    EXPECT_EQ(takeMessage(object->setAttribute("file", CString(""), true)), "");
    EXPECT_EQ(object->imageSet(), held);

    // A file that cannot be loaded fails with a frame per level and keeps the set.
    CErrorList* error = object->setAttribute("file", path("missing.is"), true);
    ASSERT_NE(error, nullptr);
    EXPECT_GE(error->lineCount(), 3);
    // rfind with position 0 tests for a prefix, so whatever follows the fixed words in the message
    // is not compared.
    EXPECT_EQ(takeMessage(error).rfind("Unable to open file", 0), 0u);
    EXPECT_EQ(object->imageSet(), held);

    // Another file replaces it.
    EXPECT_EQ(takeMessage(object->setAttribute("file", path("other.is"), true)), "");
    ASSERT_NE(object->imageSet(), nullptr);
    EXPECT_EQ(object->imageSet()->imageCount(), 1);
}

TEST_F(ResourceObjects, ReadOnlyImageSetObjectLoadsNothing)
{
    // Objects completed in a tree without a shared object are read-only.
    CImageSetObject* object = add<CImageSetObject>(shared, "imageset", "frozen");
    CObject::setSharedObject(nullptr);
    EXPECT_EQ(takeMessage(object->initChilds()), "");
    CObject::setSharedObject(shared);
    // Without this check the test would prove nothing, as a writable object is expected to load
    // the file.
    ASSERT_TRUE(object->isReadOnly());
    CVariant file;
    file.setFromString(path("buttons.is"));
    // setFile is called directly, and a read-only object answers with no error although it loads
    // nothing.
    EXPECT_EQ(takeMessage(object->setFile(file)), "");
    EXPECT_EQ(object->imageSet(), nullptr);
}

TEST_F(ResourceObjects, FindImage)
{
    imageSetObject("buttons", "buttons.is");
    imageSetObject("other", "other.is");
    // No file is ever set on this object, so it has no image set. Its case asks for the fallback
    // as well, to show that the fallback cannot help without a set.
    add<CImageSetObject>(shared, "imageset", "empty");
    add<CObject>(shared, "test:plain", "plain");

    CRecordingConsole console;
    struct Case { const char* name; const char* path; const char* range; bool fallback; int expected; };  // -1: none
    // An unknown range reads as index 0. In "buttons" that entry is empty, so the result is null
    // with or without the fallback. "Far" points at 9, beyond both sets, and the fallback then
    // goes to image 0, which gives 100 in "other".
    const Case cases[] = {
        {"named range",                       "buttons",        "Three",   false, 33},
        {"default range",                     "buttons",        "",        false, 11},
        {"shared path",                       "shared::buttons", "Three",  false, 33},
        {"unknown range reads as 0: empty",   "buttons",        "Nope",    false, -1},
        {"unknown range with fallback",       "other",          "Nope",    true,  100},
        {"empty entry 0 with fallback",       "buttons",        "Nope",    true,  -1},
        {"range beyond the images",           "buttons",        "Far",     false, -1},
        {"beyond the images with fallback",   "other",          "Far",     true,  100},
        {"object without a set",              "empty",          "",        true,  -1},
        {"object of another class",           "plain",          "",        true,  -1},
        {"no object",                         "nothing",        "",        true,  -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CImage* image = CImageSetObject::findImage(c.path, c.range, c.fallback);
        if (c.expected < 0) {
            EXPECT_EQ(image, nullptr);
        } else {
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(firstByte(image), c.expected);
        }
    }
    // Unknown non-empty names were logged by the set.
    EXPECT_EQ(console.lines().front(), "Range not found <Nope>");
}

TEST_F(ResourceObjects, FontObjectLoadsOneFontPerStyleChild)
{
    CFontObject* fonts = add<CFontObject>(shared, "font", "font");
    styleChild(fonts, "regular", "true", "regular.fnt");
    styleChild(fonts, "bold", "true", "bold.fnt");
    // This child and the next name a file that does not exist, so loading either one would make
    // initChilds fail. "Whatever" is not a style name either, which shows that names are not
    // checked without the flag.
    styleChild(fonts, "italic", "false", "missing.fnt");
    styleChild(fonts, "Whatever", "", "missing.fnt");
    // The fonts are loaded here and not when a child's "file" is set, so the children must be
    // complete first.
    EXPECT_EQ(takeMessage(fonts->initChilds()), "");
    ASSERT_EQ(fonts->fonts().count(), CFontObject::kStyleCount);
    for (int style = 0; style < CFontObject::kStyleCount; ++style) {
        SCOPED_TRACE(CFontObject::styleName(style));
        const bool held = style == CFontObject::kStyleBold || style == CFontObject::kStyleRegular;
        EXPECT_EQ(fonts->font(style) != nullptr, held);
    }
    EXPECT_EQ(fonts->font(CFontObject::kStyleRegular)->ascent(), 10.0);
    EXPECT_EQ(fonts->font(CFontObject::kStyleBold)->ascent(), 11.0);
    EXPECT_EQ(firstByte(fonts->font(CFontObject::kStyleBold)->image(65)), 66);
    // One past the last style gives null instead of reading beyond the list.
    EXPECT_EQ(fonts->font(CFontObject::kStyleCount), nullptr);
}

TEST_F(ResourceObjects, FontObjectFailures)
{
    struct Case { const char* name; const char* child; const char* file; const char* error; };
    const Case cases[] = {
        {"style names are exact", "Bold",   "bold.fnt",    "Unknown font style 'Bold'."},
        {"unknown style",         "heavy",  "bold.fnt",    "Unknown font style 'heavy'."},
        {"missing file",          "italic", "missing.fnt", "Unable to open file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFontObject* fonts = add<CFontObject>(shared, "font", c.name);
        // The order of the three children matters: a good one, the failing one, another good one.
        // The checks at the end rely on initChilds visiting them in this order and stopping at the
        // first error.
        styleChild(fonts, "regular", "true", "regular.fnt");
        styleChild(fonts, c.child, "true", c.file);
        styleChild(fonts, "bold", "true", "bold.fnt");
        CErrorList* error = fonts->initChilds();
        ASSERT_NE(error, nullptr);
        EXPECT_GE(error->lineCount(), 2);
        EXPECT_EQ(takeMessage(error).rfind(c.error, 0), 0u);
        // The font of the earlier child stays; the later child was not reached.
        EXPECT_NE(fonts->font(CFontObject::kStyleRegular), nullptr);
        EXPECT_EQ(fonts->font(CFontObject::kStyleBold), nullptr);
    }
}
