#pragma once
// Knobs on the real audio side: the parameter controls' fixture
// (ParamControlTestSupport.h) plus a colour swatch "ui.swatch" (index 1 "Knob.Orange"),
// image sets the tests ask for and one run-time
// template per parameter, "test:knob-<param>": a 74 x 74 knob with the product's centre
// and radii, its "ui-param" bound to "ui.editor.<param>" in group 1 (the parameter's
// single group when it has one), and its "ui-param-controller". Extra parameter:
// "offset", "Offset", 1 group of one element, -12 .. 36, default 0.

#include "ParamControlTestSupport.h"

#include "Core/CVariantMap.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "Other/CImageSet.h"
#include "Other/CLinearBitmapDC.h"
#include "Platform/HeadlessWindowView.h"
#include "support/image/PngFile.h"
#include "UI/Views/CRenderJob.h"

#include "../../Core/MarkupTestSupport.h"
#include "UI/Colors/ColorsClassTable.h"
#include "UI/Controls/ControlsClassTable.h"
#include "UI/Controls/CKnob.h"
#include "UI/Resources/CImageSetObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zek::test {

// A render job over a drawing context of its own at (x, y) in the window, cleared to
// zero, its clip the whole context; what a headless window of its size shows of it.
struct CKnobTestJob
{
    CKnobTestJob(int32_t x, int32_t y, int32_t width, int32_t height)
    {
        EXPECT_EQ(takeMessage(bitmap.setSize(uint32_t(width), uint32_t(height), true)), "");
        bitmap.setWindowRect(CLinearBitmap::CRect{x, y, width, height});
        job.x = x;
        job.y = y;
        job.width = width;
        job.height = height;
        job.clip = CLinearBitmap::CRect{0, 0, width, height};
        job.target = &bitmap;
    }
    std::array<int, 4> at(int32_t x, int32_t y) const
    {
        const uint8_t* p = bitmap.pixelAt(x, y);
        return {p[0], p[1], p[2], p[3]};
    }
    RgbImage shownInWindow()
    {
        const int32_t width = int32_t(bitmap.width());
        const int32_t height = int32_t(bitmap.height());
        platform::CHeadlessWindowView window(width, height);
        bitmap.setWindowRect(CLinearBitmap::CRect{0, 0, width, height});
        bitmap.drawToWindow(&window, CLinearBitmap::CRect{0, 0, width, height});
        return rgbFromPixels(window.surface(), width, height, window.surfaceStride());
    }

    CLinearBitmapDC bitmap;
    CRenderJob job;
};

class KnobTest : public ParamControlTest
{
protected:
    void SetUp() override
    {
        ParamControlTest::SetUp();
        registerClassTableOnce(colorsClassTable());
        registerClassTableOnce(controlsClassTable());
        static const CClassTableEntry table[] = {
            {"knob-test:imageset", CImageSetObject::create, CImageSetObject::registerClass},
            {nullptr, nullptr, nullptr},
        };
        registerClassTableOnce(table);
        CObject* folder = CObject::sharedObject()->findChild("audio")->findChild("modMain")->findChild("ui-test");
        ASSERT_NE(folder, nullptr);
        CAudioParamDef* def = nullptr;
        ASSERT_EQ(createWith(folder, def, "audio:param", "offset",
                             {{"element-size", "1"}, {"converter", "cvt.linear"}, {"is-storable", "true"},
                              {"visual-name", "Offset"}, {"min-values", "-12"}, {"max-values", "36"},
                              {"def-values", "0"}}),
                  Strings{});
    }

    // The window, the bridges of the parameters named, the swatch and the templates,
    // with more markup (templates of the test's own) inside the document's root.
    void buildKnobWindow(std::initializer_list<const char*> params, const std::string& moreXml = "")
    {
        buildWindow();
        const CAudioParamDefPrefix remap{"plugin", "audio"};
        ASSERT_TRUE(param("ui-test.offset")->findDef(&remap, 1, nullptr, directContext()));
        std::string xml = "<ui><ui:color-swatch name='swatch'>"
                          "<core:object name='c1' is-color='true' index='1' color='Knob.Orange'/>"
                          "</ui:color-swatch>";
        for (const char* name : params) {
            bridge(name);
            xml += std::string("<template name='test:knob-") + name +
                   "' class='ui:knob' placement='top' width='74' height='74' center-x='0.5'"
                   " center-y='0.4527027027027027' inner-radius='0.27' outer-radius='0.44'"
                   " color-swatch='ui.swatch' color-index='1'>"
                   "<ui:ui-param name='ui-param' bridge='ui.editor." +
                   name + "' group-selector='1'/>"
                   "<ui:ui-param-controller name='ui-param-controller' sensitivity='1'"
                   " ui-param='^.ui-param' interface-client='ui.editor.client'/>"
                   "</template>";
        }
        xml += moreXml + "</ui>";
        documents.embed("KnobTemplates.xml", compileXml(xml));
        ASSERT_EQ(takeMessage(editors->ui->loadXMLData("KnobTemplates.xml", false)), "");
    }

    // A knob on the parameter below the earlier views of the main view; the attributes
    // given override the template's.
    CKnob* knob(const char* name, const char* param, Attributes more = {})
    {
        CVariantMap late;
        for (const auto& [key, value] : more)
            late.get(key.c_str())->value.setFromString(value.c_str());
        CKnob* made = nullptr;
        EXPECT_EQ(takeMessage(mainView->createChild(made, (std::string("test:knob-") + param).c_str(), name, true,
                                                    &late, nullptr)),
                  "");
        EXPECT_EQ(takeMessage(mainView->updateArea()), "");
        return made;
    }

    // An image set file (the product's knob set: ZEK_TEST_KNOB_IMAGE_SET) as "ui.<name>".
    void addImageSet(const char* name, const std::string& path)
    {
        CObject* sets = addChild<CObject>(editors->ui, name, "knob-test:imageset", {});
        ASSERT_NE(sets, nullptr);
        ASSERT_EQ(takeMessage(sets->setAttribute(CString("file"), CString(path.c_str()), true)), "");
    }

    // A simple slider's image set saved at path, as "ui.<name>": frames 0 and 1 the
    // thumb (20 x 10), 2, 3 and 4 the track pieces (4, 1 and 4 wide, 6 high), 5 the
    // shadow (20 x 10), each one opaque layer.
    void addSliderImageSet(const char* name, const std::string& path)
    {
        CImageSet set;
        const int32_t sizes[6][2] = {{20, 10}, {20, 10}, {4, 6}, {1, 6}, {4, 6}, {20, 10}};
        for (int32_t i = 0; i < 6; ++i) {
            auto* image = new CImage();
            const std::vector<uint8_t> pixels(size_t(sizes[i][0] * sizes[i][1]), 255);
            auto* layer = new CImageLayer();
            layer->setup(0, sizes[i][0], sizes[i][1], 0, 0, 0, 0, 0, 1, -1, pixels.data(), 8, 1.0, 0.0);
            image->addLayer(layer);
            set.setImage(i, image);
        }
        EXPECT_EQ(takeMessage(set.save(CString(path.c_str()))), "");
        addImageSet(name, path);
    }

    // Mouse-event arguments, each a number (flags 0 or 1).
    static CVariantMap args(std::initializer_list<std::pair<const char*, double>> values)
    {
        CVariantMap map;
        for (const auto& [name, value] : values)
            map.get(name)->value.setDouble(value);
        return map;
    }

    CTestDocuments documents;
};

} // namespace zek::test
