/*
 * Builds the small world the text tests run in: synthetic fonts and an image set are written to
 * temporary files, then attached to an object tree that serves as the shared object. The classes
 * have to be registered and the files written before the tree is built from them. One such world
 * serves a whole test suite, and the wrappers made for its tests take their font objects from the
 * tree by name. Image lookups go through the shared object, so the tree has to be entered before
 * them.
 */
#include "TextTestSupport.h"

#include "Core/CClassRegistry.h"
#include "Core/CObject.h"
#include "Other/CFont.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "Other/CImageSet.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CGraphicsStaticInit.h"
#include "UI/Resources/CImageSetObject.h"

#include "support/TestText.h"

#include <vector>

namespace zek::test {

namespace {

constexpr const char* kPlainTag = "test:text-plain";

// The registry is static and outlives a world, so a later world in the same process must not
// register again. Finding one tag stands for its whole table.
void registerClasses()
{
    if (!CClassRegistry::find("font")) {
        EXPECT_EQ(takeMessage(CClassRegistry::registerClassTable(CGraphicsStaticInit::classTable())), "");
    }
    if (!CClassRegistry::find(kPlainTag)) {
        // The row of nulls ends the table, which is passed without a count.
        static const CClassTableEntry plain[] = {
            {kPlainTag, CObject::create, CObject::registerClass},
            {nullptr, nullptr, nullptr},
        };
        EXPECT_EQ(takeMessage(CClassRegistry::registerClassTable(plain)), "");
    }
}

// One layer of full coverage at layer scale 1.
CImage* solidImage(int width, int height, int offsetX, int offsetY, double advance)
{
    const std::vector<uint8_t> pixels(size_t(width * height), 255);
    // Neither the layer nor the image is deleted here: the layer goes to the image, and the image
    // to the font or set the caller fills.
    CImageLayer* layer = new CImageLayer();
    layer->setup(0, width, height, offsetX, offsetY, 0, 0, 0, 1, -1, pixels.data(), 8, 1.0, advance);
    CImage* image = new CImage();
    image->addLayer(layer);
    return image;
}

} // namespace

// The codes stop at 126, so a character such as U+00C8 is missing. Each glyph is 10 high at offset
// -10, which matches the ascent of 10, and 10 + 3 gives the height of 13.
void saveSolidFont(const std::string& path, double advance, bool replacement)
{
    CFont font;
    for (int code = 32; code <= 126; ++code)
        font.setImage(code, solidImage(5, 10, 1, -10, advance));
    if (replacement)
        font.setImage(CFont::kReplacementGlyph, solidImage(5, 10, 1, -10, advance));
    font.setMetrics(10.0, 3.0, 0.0, 13.0);
    EXPECT_EQ(takeMessage(font.save(CString(path.c_str()))), "");
}

namespace {

// Gives null if no child was made or if it is of another class than T.
template <class T>
T* addChild(CObject* owner, const char* tag, const char* name)
{
    CObject* child = nullptr;
    EXPECT_EQ(takeMessage(owner->createChild(child, tag, name, false)), "");
    return dynamic_cast<T*>(child);
}

void setAttribute(CObject* object, const char* name, const std::string& value)
{
    EXPECT_EQ(takeMessage(object->setAttribute(name, CString(value.c_str()), true)), "");
}

} // namespace

CTextWorld::CTextWorld()
{
    registerClasses();
    saveSolidFont(mTemp.file("regular.fnt"), 7.0, true);
    saveSolidFont(mTemp.file("bold.fnt"), 7.0, true);
    saveSolidFont(mTemp.file("no164.fnt"), 7.0, false);
    saveSolidFont(mTemp.file("narrow.fnt"), 2.5, false);

    CImageSet buttons;
    // Image 0 is the one an unknown range falls back to, which is why the tests expect Icon there.
    buttons.setImage(0, solidImage(12, 20, 0, 0, 0.0));
    buttons.setImage(1, solidImage(50, 4, 0, 0, 0.0));
    buttons.setImage(2, solidImage(6, 8, 0, 0, 0.0));
    buttons.findRangeEntry("Icon") = {0, 0};
    buttons.findRangeEntry("HR") = {1, 1};
    buttons.findRangeEntry("Small") = {2, 2};
    EXPECT_EQ(takeMessage(buttons.save(CString(mTemp.file("button.is").c_str()))), "");

    mShared = CObject::create();
    mShared->initAsRoot(nullptr);
    // The tree is the shared object while its children are made; leave() at the end withdraws it
    // again.
    enter();
    struct FontFiles { const char* name; const char* regular; const char* bold; };
    const FontFiles fonts[] = {
        {"font", "regular.fnt", "bold.fnt"},
        {"font-no164", "no164.fnt", nullptr},
        {"font-narrow", "narrow.fnt", nullptr},
    };
    for (const FontFiles& f : fonts) {
        CFontObject* object = addChild<CFontObject>(mShared, "font", f.name);
        for (const char* style : {"regular", "bold"}) {
            // A null file name means the style is left out, so two of the fonts have no bold
            // child.
            const char* file = style[0] == 'r' ? f.regular : f.bold;
            if (!file)
                continue;
            CObject* child = addChild<CObject>(object, kPlainTag, style);
            setAttribute(child, "is-font-style", "true");
            setAttribute(child, "file", mTemp.file(file));
        }
        // Comes after the style children have been given their attributes.
        EXPECT_EQ(takeMessage(object->initChilds()), "");
    }
    // The nesting gives the path is.button, which the image tags and image() use.
    CObject* is = addChild<CObject>(mShared, kPlainTag, "is");
    CImageSetObject* button = addChild<CImageSetObject>(is, "imageset", "button");
    setAttribute(button, "file", mTemp.file("button.is"));
    leave();
}

CTextWorld::~CTextWorld()
{
    CObject::destroy(mShared);
}

void CTextWorld::enter()
{
    CObject::setSharedObject(mShared);
}

void CTextWorld::leave()
{
    CObject::setSharedObject(nullptr);
}

CFontObject* CTextWorld::fontObject(const char* name) const
{
    return dynamic_cast<CFontObject*>(mShared->findObject(name));
}

CFont* CTextWorld::font(const char* name, int32_t style) const
{
    CFontObject* object = fontObject(name);
    return object ? object->font(style) : nullptr;
}

const CImage* CTextWorld::image(const char* range) const
{
    // findImage takes no root, so this tree is made the shared one first. It stays so after the
    // call.
    CObject::setSharedObject(mShared);
    return CImageSetObject::findImage("is.button", range, false);
}

CTextWorld* TextTest::sWorld = nullptr;

void TextTest::SetUpTestSuite()
{
    sWorld = new CTextWorld();
}

void TextTest::TearDownTestSuite()
{
    delete sWorld;
    sWorld = nullptr;
}

// A width of 200 holds 28 glyphs of 7, so short texts stay on one line unless a test narrows it.
// Layout is left to the test, which can still change the settings made here.
std::unique_ptr<CTextWrapper> TextTest::makeWrapper(const std::vector<std::string>& paragraphs, const char* fontName)
{
    auto wrapper = std::make_unique<CTextWrapper>(&owner);
    EXPECT_EQ(takeMessage(wrapper->setFontObject(world().fontObject(fontName))), "");
    wrapper->setWidth(200.0);
    wrapper->setTextAlignment(CTextWrapper::kAlignLeft);
    wrapper->setTopAligned(true);
    wrapper->setTextWrapped(true);
    for (const std::string& text : paragraphs)
        wrapper->addParagraph(textOf(text));
    return wrapper;
}

std::vector<std::string> displayTexts(const CTextWrapper& wrapper)
{
    std::vector<std::string> texts;
    for (int32_t p = 0; p < wrapper.paragraphCount(); ++p)
        texts.push_back(utf8(wrapper.paragraph(p).displayText));
    return texts;
}

CString textOf(const std::string& utf8Text)
{
    CString text;
    // The length is given in bytes, not characters.
    text.setFromUTF8(utf8Text.c_str(), int32_t(utf8Text.size()));
    return text;
}

} // namespace zek::test
