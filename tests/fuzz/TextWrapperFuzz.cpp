// libFuzzer target: the text wrapper behind every text view, fed arbitrary UTF-8 (inline
// tags, inline images, unavailable marks and separators included) and a sequence of the
// editing commands a user gives it: keys (characters, moves, deletion, Enter, select all,
// cut, copy, paste, undo, redo), mouse presses, drags and releases, paragraph changes of a
// list and changes of the width. Whatever the bytes, nothing may read or write outside
// its buffers or do arithmetic that is undefined, and wrapping stays linear: a full
// re-wrap of the final text takes at most 8 layout steps per character.
//
// Input layout: byte 0 the settings (bit 0 wrapping, bits 1-2 the alignment, bit 3
// password mode, bit 4 read-only, bit 5 paragraph selection, bits 6-7 a maximum paragraph
// length of 0, 8, 64 or 1000); byte 1 the width (4 x its value); then the text up to the
// first 0 byte, one paragraph per "\n"; then commands of 3 bytes (operation, a, b).
//
// The fonts (regular and bold, codes 32 to 126 and the replacement glyph, advance 7) and
// the image set "is.button" (ranges "Icon" and "HR") are written to a temp folder at
// start and loaded as markup loads them.
//
// Run (see CMakeLists.txt beside this file and scripts/test):
//   build/asan/tests/fuzz/text_wrapper_fuzz -max_total_time=20 CORPUS_DIR tests/fuzz/corpus/text_wrapper
#include "Core/CClassRegistry.h"
#include "Core/CObject.h"
#include "Core/CStaticInit.h"
#include "Core/CString.h"
#include "Core/CSystem.h"
#include "Other/CFont.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "Other/CImageSet.h"
#include "UI/CUIStaticInit.h"
#include "UI/KeyCodes.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CGraphicsStaticInit.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Text/CTextWrapperOwner.h"

#include "FuzzSupport.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr size_t kMaxSize = 1 << 14;
// Pastes are bounded: a paste lays the text out again for each line it inserts, so
// copies pasted back into the text would grow it, and each input's run time, without
// end. A paste runs while the text and the clipboard hold at most kMaxPasteText
// characters each, at most kMaxPastes times an input.
constexpr int32_t kMaxPasteText = 1024;
constexpr int kMaxPastes = 8;
constexpr const char* kPlainTag = "fuzz:text-plain";

zek::CFontObject* gFont = nullptr;

// An owner at scale 1 that ignores what it is told.
class CQuietOwner : public zek::CTextWrapperOwner
{
public:
    double visualScale() const override { return 1.0; }
    void queueAreaChanged() override {}
    void invalidateRect(const Rect&) override {}
    void invalidateView() override {}
};

// One layer of full coverage.
zek::CImage* solidGlyph(int width, int height, int offsetX, int offsetY, double advance)
{
    const std::vector<uint8_t> pixels(size_t(width * height), 255);
    auto* layer = new zek::CImageLayer();
    layer->setup(0, width, height, offsetX, offsetY, 0, 0, 0, 1, -1, pixels.data(), 8, 1.0, advance);
    auto* image = new zek::CImage();
    image->addLayer(layer);
    return image;
}

zek::CObject* childOf(zek::CObject* owner, const char* tag, const char* name)
{
    zek::CObject* child = nullptr;
    check(succeeded(owner->createChild(child, tag, name, false)));
    return child;
}

void setText(zek::CObject* object, const char* attribute, const std::string& value)
{
    check(succeeded(object->setAttribute(attribute, zek::CString(value.c_str()), true)));
}

// The keys a command may press: characters come from the command's bytes.
constexpr uint32_t kKeys[] = {
    zek::keycode::kEscape,    zek::keycode::kDelete, zek::keycode::kBackspace, zek::keycode::kTab,
    zek::keycode::kEnter,     zek::keycode::kHome,   zek::keycode::kEnd,       zek::keycode::kPageUp,
    zek::keycode::kPageDown,  zek::keycode::kLeft,   zek::keycode::kRight,     zek::keycode::kUp,
    zek::keycode::kDown,      zek::keycode::kSelectAll, zek::keycode::kCut,    zek::keycode::kCopy,
    zek::keycode::kPaste,     zek::keycode::kUndo,   zek::keycode::kRedo,
};

// The characters of the text, a paragraph's end counted as one.
uint64_t textCharacters(const zek::CTextWrapper& wrapper)
{
    uint64_t characters = 0;
    for (int32_t p = 0; p < wrapper.paragraphCount(); ++p)
        characters += uint64_t(wrapper.paragraph(p).displayText.length()) + 1;
    return characters;
}

bool mayPaste(const zek::CTextWrapper& wrapper, int& pastes)
{
    if (pastes >= kMaxPastes || zek::CSystem::getClipboardText().length() > kMaxPasteText ||
        textCharacters(wrapper) > uint64_t(kMaxPasteText))
        return false;
    ++pastes;
    return true;
}

void runCommand(zek::CTextWrapper& wrapper, uint8_t operation, uint8_t a, uint8_t b, int& pastes)
{
    const bool ctrl = operation & 0x10;
    const bool shift = operation & 0x20;
    bool finished = false;
    switch (operation & 0x0F) {
    case 0: // a character: code a + 256 b (0 taken as a space)
    case 1: {
        const uint32_t code = uint32_t(a) | uint32_t(b) << 8;
        wrapper.onKeyPress(code == 0 ? ' ' : code, ctrl, shift, finished);
        break;
    }
    case 2: {
        const uint32_t key = kKeys[a % (sizeof kKeys / sizeof kKeys[0])];
        if (key != zek::keycode::kPaste || mayPaste(wrapper, pastes))
            wrapper.onKeyPress(key, ctrl, shift, finished);
        break;
    }
    case 3:
        wrapper.onMousePress(shift, 2.0 * a, 2.0 * b);
        break;
    case 4:
        wrapper.onMouseMove(true, 2.0 * a, 2.0 * b);
        break;
    case 5:
        wrapper.onMouseRelease(2.0 * a, 2.0 * b);
        break;
    case 6:
        wrapper.insertParagraph(a % (wrapper.paragraphCount() + 1), zek::CString(b & 1 ? "[N/A]item" : "item"));
        break;
    case 7:
        wrapper.removeParagraph(a);
        break;
    case 8:
        wrapper.setParagraphText(a, zek::CString(b & 1 ? "[N/A]x [B]y[/B]" : "[IMG=is.button#Icon:Go] z"));
        break;
    case 9:
        wrapper.setWidth(4.0 * a);
        break;
    case 10:
        wrapper.showCaret(a & 1, b & 1);
        break;
    case 11:
        wrapper.selectParagraph(int32_t(a) - 1);
        break;
    case 12:
        wrapper.setAltTextParagraph(int32_t(a) - 1);
        break;
    default:
        wrapper.blinkCaret();
        break;
    }
    wrapper.updateLayout();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The graphics and editor libraries' start-up slots (the unavailable mark and the
    // separator item among them).
    zek::CGraphicsStaticInit::install();
    zek::CUIStaticInit::install();
    zek::staticInitialiseWithoutApplication();
    check(succeeded(zek::CClassRegistry::registerClassTable(zek::CGraphicsStaticInit::classTable())));
    static const zek::CClassTableEntry plain[] = {
        {kPlainTag, zek::CObject::create, zek::CObject::registerClass},
        {nullptr, nullptr, nullptr},
    };
    check(succeeded(zek::CClassRegistry::registerClassTable(plain)));

    char folder[] = "/tmp/text-wrapper-fuzz-XXXXXX";
    check(mkdtemp(folder) != nullptr);
    const std::string base = std::string(folder) + "/";
    for (const char* file : {"regular.fnt", "bold.fnt"}) {
        zek::CFont font;
        for (int code = 32; code <= 126; ++code)
            font.setImage(code, solidGlyph(5, 10, 1, -10, 7.0));
        font.setImage(zek::CFont::kReplacementGlyph, solidGlyph(5, 10, 1, -10, 7.0));
        font.setMetrics(10.0, 3.0, 0.0, 13.0);
        check(succeeded(font.save(zek::CString((base + file).c_str()))));
    }
    zek::CImageSet buttons;
    buttons.setImage(0, solidGlyph(12, 20, 0, 0, 0.0));
    buttons.setImage(1, solidGlyph(50, 4, 0, 0, 0.0));
    buttons.findRangeEntry("Icon") = {0, 0};
    buttons.findRangeEntry("HR") = {1, 1};
    check(succeeded(buttons.save(zek::CString((base + "button.is").c_str()))));

    // The shared tree lives until the process ends.
    zek::CObject* shared = zek::CObject::create();
    shared->initAsRoot(nullptr);
    zek::CObject::setSharedObject(shared);
    gFont = dynamic_cast<zek::CFontObject*>(childOf(shared, "font", "font"));
    check(gFont != nullptr);
    for (const char* style : {"regular", "bold"}) {
        zek::CObject* child = childOf(gFont, kPlainTag, style);
        setText(child, "is-font-style", "true");
        setText(child, "file", base + style + ".fnt");
    }
    check(succeeded(gFont->initChilds()));
    zek::CObject* is = childOf(shared, kPlainTag, "is");
    setText(childOf(is, "imageset", "button"), "file", base + "button.is");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > kMaxSize)
        return 0;
    const uint8_t settings = data[0];
    size_t at = 2;
    size_t end = at;
    while (end < size && data[end] != 0)
        ++end;

    CQuietOwner owner;
    zek::CTextWrapper wrapper(&owner);
    check(succeeded(wrapper.setFontObject(gFont)));
    wrapper.setTextWrapped(settings & 1);
    wrapper.setTextAlignment((settings >> 1) & 3);
    wrapper.setPasswordMode(settings & 8);
    wrapper.setReadOnly(settings & 16);
    wrapper.setParagraphSelectionOn(settings & 32);
    constexpr uint32_t kMaxLengths[] = {0, 8, 64, 1000};
    wrapper.setMaxParagraphLength(kMaxLengths[settings >> 6]);
    wrapper.setWidth(4.0 * data[1]);
    wrapper.setTopAligned(true);

    // The text, a paragraph per line.
    size_t lineStart = at;
    for (size_t i = at; i <= end; ++i) {
        if (i == end || data[i] == '\n') {
            zek::CString text;
            text.setFromUTF8(reinterpret_cast<const char*>(data + lineStart), int32_t(i - lineStart));
            wrapper.addParagraph(text);
            lineStart = i + 1;
        }
    }
    wrapper.updateLayout();

    // Each input starts with an empty clipboard: what an earlier input copied would
    // make this one's run depend on it.
    zek::CSystem::setClipboardText(zek::CString());
    int pastes = 0;
    for (size_t i = end + 1; i + 3 <= size; i += 3)
        runCommand(wrapper, data[i], data[i + 1], data[i + 2], pastes);

    // A full re-wrap of what the commands left: linear in the text.
    const uint64_t characters = textCharacters(wrapper);
    wrapper.invalidateWrap();
    wrapper.updateLayout();
    const uint64_t before = wrapper.layoutSteps();
    wrapper.invalidateWrap();
    wrapper.updateLayout();
    check(wrapper.layoutSteps() - before <= 8 * characters + 8);
    return 0;
}
