#pragma once
// The main window's fixture over CProductEditorRig (support/ProductEditorRig.h): the
// editor opened at a scale and settled with the pointer in it. Windows the main window
// opens are found under their opener, driven by input injected through their own
// headless windows, and painted for the goldens (UI/Window/golden; rewritten with
// ZEK_WRITE_GOLDENS=1).
//
// Part of the VST3 tests' executable: it needs the wrapper and the started application
// (the shared tree with the embedded image sets and fonts).

#include "Audio/CAudioPreset.h"
#include "Core/CAppData.h"
#include "Core/CEmbeddedResources.h"
#include "Core/CResourceMap.h"
#include "Core/CWriteSeqBuffer.h"
#include "Platform/HeadlessWindowView.h"
#include "Platform/Preferences.h"
#include "UI/Controls/CCaption.h"
#include "UI/Presets/CPresetBankList.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Views/CView.h"
#include "UI/Window/CWindowRenderer.h"
#include "support/ProductEditorRig.h"
#include "support/image/GoldenImage.h"
#include "support/image/PngFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace zek::test {

inline GoldenFolders editorGoldenFolders()
{
    return {ZEK_TEST_GOLDEN_DIR, ZEK_TEST_OUTPUT_DIR};
}

class EditorWindowsTest : public testing::Test, protected CProductEditorRig
{
protected:
    void SetUp() override
    {
        // Tests with documents of their own leave the resource map empty: the program's
        // table (the editor's document and its colour defaults) goes back in.
        if (!CResourceMap::global().find("UserInterface.xml"))
            CResourceMap::global().addTable(embeddedResourceTable());
        ASSERT_TRUE(startEffect());
    }
    void TearDown() override
    {
        closeEditor();
        effect->setComponentHandler(nullptr);
    }

    // A fresh editor at the scale, its main window open and settled, the pointer in it.
    void openEditor(double scale = 1.0)
    {
        ASSERT_EQ(loadEditor(scale), "");
        ASSERT_NE(mainWindow, nullptr);
        settle();
        ASSERT_NE(mainWindow->contentView(), nullptr);
        windows.enter(window(*mainWindow));
    }

    CView* view(const std::string& path) { return dynamic_cast<CView*>(root->findObject(CString(path.c_str()))); }
    static CView* view(CObject* under, const std::string& path)
    {
        return dynamic_cast<CView*>(under->findObject(CString(("." + path).c_str())));
    }
    // The root view of the window the opener made last, of class T; null when none.
    template <typename T>
    static T* openedWindow(CObject* opener)
    {
        for (int i = opener->childCount() - 1; i >= 0; --i)
            if (auto* made = dynamic_cast<T*>(opener->childAt(i)))
                if (made->getAttrBool("is-root-view"))
                    return made;
        return nullptr;
    }
    // The window a click on the opener makes: its root view, of class T; null when none.
    template <typename T = CView>
    T* clickOpen(CView* opener)
    {
        if (!opener)
            return nullptr;
        click(opener);
        settle();
        return openedWindow<T>(opener);
    }
    // The editor at scale 1 and the window a click on the main window's view at path
    // opens: its root view and renderer.
    void openEditorAndWindow(const char* path, CView*& window, CWindowRenderer*& renderer)
    {
        ASSERT_NO_FATAL_FAILURE(openEditor(1.0));
        CView* opener = view(path);
        ASSERT_NE(opener, nullptr) << path;
        window = clickOpen(opener);
        ASSERT_NE(window, nullptr) << path;
        renderer = rendererOf(window);
        ASSERT_NE(renderer, nullptr) << path;
    }
    // A click on the button (a window's close, OK or Cancel); whether the window the
    // opener made is gone.
    bool clickCloses(CView* button, CObject* opener)
    {
        click(button);
        settle();
        return openedWindow<CView>(opener) == nullptr;
    }
    static CWindowRenderer* rendererOf(CView* rootView)
    {
        return rootView ? dynamic_cast<CWindowRenderer*>(rootView->findObject(rootView->getAttrString("window")))
                        : nullptr;
    }

    // A click on a point of the view (fractions of its size) through its window.
    void click(CView* v, double fx = 0.5, double fy = 0.5, int32_t button = 0)
    {
        ASSERT_NE(v, nullptr);
        CWindowRenderer* renderer = v->getWindowRenderer();
        ASSERT_NE(renderer, nullptr);
        const CViewAreaRect& r = v->totalRect();
        clickAt(*renderer, r.x + r.width * fx, r.y + r.height * fy, button);
    }
    void clickAt(CWindowRenderer& renderer, double x, double y, int32_t button = 0)
    {
        platform::CPlatformWindow& w = window(renderer);
        windows.enter(w);
        windows.mouseMove(w, x, y, 0);
        windows.mouseDown(w, x, y, button, 1, 0);
        windows.mouseUp(w, x, y, button, 1, 0);
        settle(2);
    }

    // Where the window is on the screen (top-left origin).
    CPointD position(CWindowRenderer& renderer)
    {
        const platform::CRectF frame = window(renderer).frame();
        return {frame.x, windows.mainDisplayHeight() - (frame.y + frame.height)};
    }
    // Where a drag asked the window to go.
    static CPointD requested(CWindowRenderer& renderer)
    {
        return {renderer.getAttrDouble("x"), renderer.getAttrDouble("y")};
    }

    // Presses the window's title bar, moves the pointer by each offset from the press
    // point in turn (screen units), each time checking where the window was asked to go,
    // and releases it.
    void dragTitleBar(CView* rootView, const std::vector<CPointD>& offsets)
    {
        CWindowRenderer* renderer = rendererOf(rootView);
        ASSERT_NE(renderer, nullptr);
        platform::CPlatformWindow& w = window(*renderer);
        const CPointD start = position(*renderer);
        const CViewAreaRect& r = rootView->totalRect();
        const CPointD press{r.x + 200.0, r.y + 11.0}; // the title bar, beside its title
        windows.enter(w);
        windows.mouseMove(w, press.x, press.y, 0);
        windows.mouseDown(w, press.x, press.y, 0, 1, 0);
        settle(1);
        CPointD moved = start;
        for (const CPointD& offset : offsets) {
            // The pointer at press + offset on the screen, in the moved window's coordinates.
            const CPointD at{press.x + offset.x - (moved.x - start.x), press.y + offset.y - (moved.y - start.y)};
            windows.mouseMove(w, at.x, at.y, 0);
            settle(1);
            moved = requested(*renderer);
            EXPECT_DOUBLE_EQ(moved.x, start.x + offset.x);
            EXPECT_DOUBLE_EQ(moved.y, start.y + offset.y);
        }
        windows.mouseUp(w, press.x, press.y, 0, 1, 0);
    }

    // The store's user banks: one bank of that name with presets of those full names
    // ("222l:A" ...), without values.
    static void storeUserBank(const char* name, const std::vector<std::string>& presets)
    {
        storeUserBanks({{name, presets}});
    }
    // The store's user banks, each a name and its presets' full names, as above.
    static void storeUserBanks(const std::vector<std::pair<std::string, std::vector<std::string>>>& userBanks)
    {
        CPresetBankList banks;
        for (const auto& [name, presets] : userBanks) {
            CAudioPresetBank* bank = banks.insertBank(banks.count());
            bank->setName(CString(name.c_str()));
            for (const std::string& preset : presets)
                bank->addPreset()->setName(CString(preset.c_str()));
        }
        CWriteSeqBuffer buffer;
        ASSERT_EQ(takeMessage(banks.save(buffer)), "");
        CDataBuffer bytes;
        buffer.getData(bytes);
        CAppDataLocal::global().writeData(CString("shared-banks"), bytes, nullptr, CPresetBankList::kItemType);
    }
    // A user bank "Hundred" of a hundred presets named P1 .. P100, in the store.
    static void storeHundredPresetBank()
    {
        std::vector<std::string> presets;
        for (int i = 1; i <= 100; ++i)
            presets.push_back("222l:P" + std::to_string(i));
        storeUserBank("Hundred", presets);
    }
    // A click on paragraph index of the list (its top border 2 units), in its window.
    void clickParagraph(CTextView* list, int32_t index)
    {
        ASSERT_NE(list, nullptr);
        ASSERT_LT(index, list->wrapper()->paragraphCount());
        const CTextWrapper::Paragraph& p = list->wrapper()->paragraph(index);
        const CViewAreaRect& r = list->totalRect();
        clickAt(*list->getWindowRenderer(), r.x + 12.0, r.y + 2.0 + p.y + p.height * 0.5);
    }
    // The views of the window (not those of windows opened from it, nor hidden ones)
    // that reach past its edges: each by its full name.
    static std::vector<std::string> viewsCut(CView* rootView)
    {
        std::vector<std::string> cut;
        if (!rootView)
            return cut;
        const CViewAreaRect& w = rootView->totalRect();
        constexpr double kSlack = 0.5;
        const auto walk = [&](auto&& self, CObject* object) -> void {
            for (int i = 0; i < object->childCount(); ++i) {
                auto* v = dynamic_cast<CView*>(object->childAt(i));
                if (!v || v->getAttrBool("is-root-view") || v->getAttrBool("is-hidden"))
                    continue;
                const CViewAreaRect& r = v->totalRect();
                if (r.width > 0.0 && r.height > 0.0 &&
                    (r.x < w.x - kSlack || r.y < w.y - kSlack || r.x + r.width > w.x + w.width + kSlack ||
                     r.y + r.height > w.y + w.height + kSlack))
                    cut.push_back(utf8(v->getFullName()));
                self(self, v);
            }
        };
        walk(walk, rootView);
        return cut;
    }
    // The captions of the window (not of windows opened from it, nor hidden ones) whose
    // text is wider than the part of them shown: each by its full name.
    static std::vector<std::string> captionsCut(CView* rootView)
    {
        std::vector<std::string> cut;
        if (!rootView)
            return cut;
        const auto walk = [&](auto&& self, CObject* object) -> void {
            for (int i = 0; i < object->childCount(); ++i) {
                auto* v = dynamic_cast<CView*>(object->childAt(i));
                if (!v || v->getAttrBool("is-root-view") || v->getAttrBool("is-hidden"))
                    continue;
                if (auto* caption = dynamic_cast<CCaption*>(v)) {
                    double width = 0.0, height = 0.0;
                    caption->measureText(width, height, false);
                    if (width > v->clipRect().width + 0.5)
                        cut.push_back(utf8(v->getFullName()) + " (" + utf8(v->getAttrString("title")) + ")");
                }
                self(self, v);
            }
        };
        walk(walk, rootView);
        return cut;
    }
    // Each character of the text typed on the window (a key down and up each, as a key
    // that types it sends).
    void typeCharacters(platform::CPlatformWindow& window, std::u16string_view text)
    {
        for (char16_t typed : text) {
            const std::u16string key(1, typed);
            windows.keyDown(window, platform::CVirtualKey::Other, key, 0);
            windows.keyUp(window, platform::CVirtualKey::Other, key, 0);
        }
    }
    void typeCharacters(platform::CPlatformWindow& window, const char* text)
    {
        const std::string ascii(text);
        typeCharacters(window, std::u16string(ascii.begin(), ascii.end()));
    }
    // What the window shows now: its surface as its last draws left it, nothing redrawn.
    RgbImage shown(CWindowRenderer& renderer)
    {
        windows.display();
        const platform::CHeadlessWindowView& s =
            platform::CHeadlessWindowSystem::headless(*renderer.contentView()->platformView()).surface();
        return rgbFromPixels(s.surface(), s.bounds().width, s.bounds().height, s.surfaceStride());
    }
    // Wheel steps down with the pointer over the middle of the list, in its own window,
    // until its offset stops growing: the offset reached (0 at the top, 1 - "ratio-y" at
    // the end).
    double wheelListToEnd(CTextView* list)
    {
        platform::CPlatformWindow& w = window(*list->getWindowRenderer());
        const CViewAreaRect& clip = list->clipRect();
        windows.enter(w);
        windows.mouseMove(w, clip.x + clip.width * 0.5, clip.y + clip.height * 0.5, 0);
        settle(1);
        double offset = list->getAttrDouble("offset-y");
        for (int step = 0; step < 200; ++step) {
            windows.wheel(w, -1.0);
            settle(1);
            const double now = list->getAttrDouble("offset-y");
            if (now <= offset)
                break;
            offset = now;
        }
        return offset;
    }
    // Holds the left button on the view's middle while the list's offset grows; the
    // offset reached.
    double holdUntilStill(CTextView* list, CView* button)
    {
        platform::CPlatformWindow& w = window(*list->getWindowRenderer());
        const CViewAreaRect& r = button->totalRect();
        const double x = r.x + r.width * 0.5;
        const double y = r.y + r.height * 0.5;
        windows.enter(w);
        windows.mouseMove(w, x, y, 0);
        windows.mouseDown(w, x, y, 0, 1, 0);
        double offset = list->getAttrDouble("offset-y");
        for (int still = 0, tick = 0; still < 20 && tick < 4000; ++tick) {
            settle(1);
            const double now = list->getAttrDouble("offset-y");
            still = now > offset ? 0 : still + 1;
            offset = now;
        }
        windows.mouseUp(w, x, y, 0, 1, 0);
        settle(1);
        return list->getAttrDouble("offset-y");
    }
    // What the window paints now, every pixel redrawn.
    RgbImage picture(CWindowRenderer& renderer)
    {
        platform::CHeadlessView& v = platform::CHeadlessWindowSystem::headless(*renderer.contentView()->platformView());
        v.setNeedsDisplayInRect(v.bounds());
        windows.display();
        const platform::CHeadlessWindowView& s = v.surface();
        return rgbFromPixels(s.surface(), s.bounds().width, s.bounds().height, s.surfaceStride());
    }
    // The pointer moved off the controls, to the window's top left corner, and the hover
    // let go: no control lit in a picture.
    void pointerAway(platform::CPlatformWindow& w, int ticks = 2)
    {
        windows.mouseMove(w, 1.0, 1.0, 0);
        settle(ticks);
    }
    // What the view shows: its rectangle (whole pixels inside it) of what its window
    // paints now; empty without a window.
    RgbImage picture(CView* v)
    {
        RgbImage out;
        CWindowRenderer* renderer = v ? v->getWindowRenderer() : nullptr;
        if (!renderer)
            return out;
        const RgbImage whole = picture(*renderer);
        const CViewAreaRect& r = v->totalRect();
        const int left = std::max(0, int(std::ceil(r.x)));
        const int top = std::max(0, int(std::ceil(r.y)));
        const int right = std::min(whole.width, int(std::floor(r.x + r.width)));
        const int bottom = std::min(whole.height, int(std::floor(r.y + r.height)));
        out.width = std::max(0, right - left);
        out.height = std::max(0, bottom - top);
        for (int y = top; y < bottom; ++y)
            out.rgb.insert(out.rgb.end(), whole.pixel(left, y), whole.pixel(left, y) + out.width * 3);
        return out;
    }
};

} // namespace zek::test
