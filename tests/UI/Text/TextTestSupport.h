#pragma once
// The text tests' world: a shared tree holding synthetic fonts and an image set, loaded
// from files in a temp folder as markup would load them, and a recording owner for text
// wrappers.
//
// Fonts (ascent 10, descent 3, font height 13; one layer per glyph at layer scale 1:
// 5 x 10 pixels of full coverage, 1 right of the pen, its top 10 above the baseline):
//   "font"        regular and bold, codes 32 to 126 and the replacement glyph 164, every
//                 advance 7; bold has glyphs of its own, so a record's glyph tells its
//                 style; the other styles fall back to regular
//   "font-no164"  regular only, codes 32 to 126, advance 7 (no replacement glyph)
//   "font-narrow" regular only, codes 32 to 126, advance 2.5
// Image set "is.button" (layer scale 1, offsets 0): "HR" 50 x 4 (the separator's rule),
// "Icon" 12 x 20, "Small" 6 x 8; "Icon" is also the set's first image.

#include "Core/CStringArray.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Text/CTextWrapperOwner.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zek {
class CFont;
class CFontObject;
class CImage;
class CObject;
} // namespace zek

namespace zek::test {

class CTextWorld
{
public:
    CTextWorld();
    ~CTextWorld();

    // Makes this world's tree the shared object (for image look-ups) or lets it go.
    void enter();
    void leave();

    CFontObject* fontObject(const char* name) const;
    CFont* font(const char* name, int32_t style) const;
    // The first image of a range of "is.button".
    const CImage* image(const char* range) const;

private:
    CTempFolder mTemp;
    CObject* mShared = nullptr;
};

// A text wrapper's owner that records what the wrapper asks for.
class CRecordingTextOwner : public CTextWrapperOwner
{
public:
    double scale = 1.0;
    int areaQueued = 0;
    int viewInvalidated = 0;
    std::vector<Rect> rects;

    double visualScale() const override { return scale; }
    void queueAreaChanged() override { ++areaQueued; }
    void invalidateRect(const Rect& rect) override { rects.push_back(rect); }
    void invalidateView() override { ++viewInvalidated; }
};

// The fixture of the text tests: one world per test suite, entered for each test.
class TextTest : public testing::Test
{
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override { world().enter(); }
    void TearDown() override { world().leave(); }

    static CTextWorld& world() { return *sWorld; }

    // A wrapper owned by the test with the regular "font", width 200, left aligned, top
    // aligned, wrapping on, scale 1.
    std::unique_ptr<CTextWrapper> makeWrapper(const std::vector<std::string>& paragraphs, const char* fontName = "font");

    CRecordingTextOwner owner;

private:
    static CTextWorld* sWorld;
};

// Writes a font file like the world's: codes 32 to 126 (and the replacement glyph when
// asked), every glyph 5 x 10 of full coverage 1 right of the pen, the advance given;
// ascent 10, descent 3, font height 13.
void saveSolidFont(const std::string& path, double advance, bool replacement);

// The paragraphs' display texts.
std::vector<std::string> displayTexts(const CTextWrapper& wrapper);
// A CString of UTF-8 text.
CString textOf(const std::string& utf8);

} // namespace zek::test
