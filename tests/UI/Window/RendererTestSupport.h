#pragma once
// A window painted through the window renderer on the headless window system: a tree
// root (with "VisualScale" 1) -> "ui" (the event bridge on this thread's loop) holding
// the window shared data, the palette and a root view built from markup, whose child
// "window-renderer" has its render timer (an update timer without a rate: it joins no
// group, the test raises its "tick") and its actual-position timer. The views are
// "test:paint-view": views that fill what
// they are given with one colour and count their preparations and draws.

#include "../../Core/EventTestSupport.h"
#include "../Views/ViewTestSupport.h"
#include "WindowTestSupport.h"

#include "Core/CObjectListenerRegistry.h"
#include "Other/CColor.h"
#include "Platform/HeadlessWindowSystem.h"
#include "Platform/HeadlessWindowView.h"
#include "UI/Views/CRenderJob.h"
#include "UI/Views/CView.h"
#include "UI/Views/CViewColorTable.h"
#include "UI/Window/CNativeWindow.h"
#include "UI/Window/CUpdateTimer.h"
#include "UI/Window/CWindowContentView.h"
#include "UI/Window/CWindowRenderer.h"
#include "support/EmbeddedDocuments.h"
#include "support/RecordingConsole.h"
#include "support/TestText.h"
#include "support/image/PngFile.h"
#include "tools/markupc/MarkupCompiler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace zek::test {

// "fill": the colour as six hex digits ("ff0000"); "cover": what getCoverOpacity answers;
// "draws": "no" makes prepareDraw answer false (markup drops a "false" value);
// "color-slots": the view fills with its slot 0 colour from the palette instead, and
// nothing where it has none. Every draw that finds its colour table stale is counted.
class CPaintView : public CView
{
public:
    CErrorList* init() override
    {
        if (CErrorList* error = CView::init())
            return error;
        const uint32_t rgb = uint32_t(std::stoul(utf8(getAttrString("fill", CString("000000"))), nullptr, 16));
        pixel = 0xFF000000u | ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
        cover = getAttrDouble("cover");
        draws = getAttrString("draws") != "no";
        return nullptr;
    }

    bool prepareDraw() override
    {
        ++prepareCount;
        return draws;
    }
    double getCoverOpacity() override { return cover; }

    CErrorList* draw(CRenderJob* job) override
    {
        if (const CViewColorTable* table = colorTable(); table && table->dirty)
            staleColorDraws.fetch_add(1, std::memory_order_relaxed);
        uint32_t fillPixel = pixel;
        if (!getAttrString("color-slots").isEmpty()) {
            const CColor* color = getColorSlotColor(0);
            if (!color)
                return nullptr;
            fillPixel = 0xFF000000u | CLinearBitmap::shadePixel(*color, CColor::kShadeCount - 1);
        }
        const CLinearBitmap::CRect& c = job->clip;
        for (int32_t y = c.y; y < c.y + c.height; ++y)
            for (int32_t x = c.x; x < c.x + c.width; ++x) {
                uint8_t* p = job->target->pixelAt(x, y);
                p[0] = uint8_t(fillPixel);
                p[1] = uint8_t(fillPixel >> 8);
                p[2] = uint8_t(fillPixel >> 16);
                p[3] = 0xFF;
            }
        drawCount.fetch_add(1, std::memory_order_relaxed);
        std::lock_guard<std::mutex> lock(clipsMutex);
        clips.push_back({job->x + c.x, job->y + c.y, c.width, c.height});
        return nullptr;
    }

    // Window pixels of every draw, in order (clears them).
    std::vector<CLinearBitmap::CRect> takeClips()
    {
        std::lock_guard<std::mutex> lock(clipsMutex);
        std::vector<CLinearBitmap::CRect> out;
        out.swap(clips);
        return out;
    }

    uint32_t pixel = 0;
    double cover = 0.0;
    bool draws = true;
    int prepareCount = 0;
    std::atomic<int> drawCount{0};
    std::atomic<int> staleColorDraws{0};
    std::mutex clipsMutex;
    std::vector<CLinearBitmap::CRect> clips;

    static CObject* create() { return new CPaintView(); }
};

inline void registerRendererTestClasses()
{
    registerEventTestClasses();
    registerViewTestClasses();
    registerWindowTestClasses();
    static const CClassTableEntry table[] = {
        {"test:paint-view", CPaintView::create, CView::registerClass},
        {nullptr, nullptr, nullptr},
    };
    registerClassTableOnce(table);
}

// "x y w h" of a rectangle, for messages.
inline std::string rectText(const CLinearBitmap::CRect& r)
{
    return std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.width) + " " +
           std::to_string(r.height);
}

class RendererWindowTest : public testing::Test
{
protected:
    void SetUp() override
    {
        registerRendererTestClasses();
        build();
    }
    void TearDown() override { CObject::destroy(root); }

    // A fresh tree without a window.
    void rebuild()
    {
        CObject::destroy(root);
        build();
    }
    void build()
    {
        main = nullptr;
        renderer = nullptr;
        registry = new CObjectListenerRegistry();
        root = CObject::create();
        root->initAsRoot(registry);
        EXPECT_EQ(takeMessage(root->setAttribute(CString("VisualScale"), CString("1"), true)), "");
        CObject* made = nullptr;
        EXPECT_EQ(takeMessage(root->createChild(made, "test:bridge", "ui", false)), "");
        ui = made;
        EXPECT_EQ(takeMessage(ui->createChild(made, "test:window-shared-data", "window-shared-data", false)), "");
        EXPECT_EQ(takeMessage(ui->createChild(made, "test:palette", "palette", false)), "");
    }

    // Loads the root view "main" (attributes as markup text; "window-alignment" is
    // "bottom" unless given) with its renderer (the main window unless rendererAttributes
    // say otherwise) and the child views given as markup; the error text.
    // rendererChildren are added to the renderer's timers; viewTag is the root view's type tag.
    std::string open(const std::string& rootAttributes, const std::string& children,
                     const std::string& rendererChildren = "", const std::string& viewTag = "test:paint-view",
                     const std::string& rendererAttributes = "is-main-window=\"true\"")
    {
        const std::string alignment =
            rootAttributes.find("window-alignment=") == std::string::npos ? " window-alignment=\"bottom\"" : "";
        const std::string error = load("<" + viewTag + " name=\"main\" is-root-view=\"true\" " + rootAttributes +
                                       alignment + "><ui:window-renderer name=\"window-renderer\" " +
                                       rendererAttributes +
                                       ">"
                                       "<ui:update-timer name=\"render-timer\"/>"
                                       "<ui:interval-timer name=\"update-actual-pos-timer\" interval=\"1\"/>" +
                                       rendererChildren + "</ui:window-renderer>" + children + "</" + viewTag + ">");
        main = dynamic_cast<CPaintView*>(ui->findChild(CString("main")));
        renderer = main ? dynamic_cast<CWindowRenderer*>(main->findChild(CString("window-renderer"))) : nullptr;
        return error;
    }

    // Compiles markup and loads it under "ui"; the error text.
    std::string load(const std::string& content)
    {
        markupc::MarkupCompileResult result = markupc::compileMarkup("<ui>" + content + "</ui>");
        if (!result.ok())
            return "markup: " + result.error;
        const std::string name = "RendererWindow" + std::to_string(documents.count()) + ".xml";
        documents.embed(name, result.bytes);
        return takeMessage(ui->loadXMLData(CString(name.c_str()), false));
    }

    CPaintView* fill(const char* path) { return dynamic_cast<CPaintView*>(ui->findObject(CString(path))); }

    platform::CPlatformWindow& window() { return renderer->nativeWindow()->window(); }
    platform::CHeadlessView& contentView()
    {
        return platform::CHeadlessWindowSystem::headless(*renderer->contentView()->platformView());
    }
    const platform::CHeadlessWindowView& surface() { return contentView().surface(); }
    // The content view's surface as a picture.
    RgbImage picture()
    {
        const platform::CHeadlessWindowView& s = surface();
        return rgbFromPixels(s.surface(), s.bounds().width, s.bounds().height, s.surfaceStride());
    }
    // The surface pixel at (x, y) as 0xRRGGBB.
    uint32_t pixelAt(int32_t x, int32_t y)
    {
        const uint8_t* p = surface().pixelAt(x, y);
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }

    // What the system does when a window first shows: all of it is drawn.
    void showWindow()
    {
        contentView().setNeedsDisplayInRect(contentView().bounds());
        windows.display();
    }
    // One tick of the render timer, then the display pass it may have asked for.
    void tick()
    {
        EXPECT_EQ(takeMessage(renderer->renderTimer()->runEventBridged(CString("tick"), false)), "");
        windows.display();
    }

    CManualClockRunLoop loop; // before the tree: the bridge records the current loop
    CSharedObjectScope shared;
    platform::CHeadlessWindowSystem windows;
    platform::CWindowSystemScope windowScope{windows};
    CEmbeddedDocuments documents;
    CObjectListenerRegistry* registry = nullptr;
    CObject* root = nullptr;
    CObject* ui = nullptr;
    CPaintView* main = nullptr;
    CWindowRenderer* renderer = nullptr;
};

} // namespace zek::test
