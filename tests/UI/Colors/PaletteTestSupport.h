#pragma once
// A dynamic palette on the real audio side (the UI-parameter tests' instance,
// Parameters/UIParamTestSupport.h), its settings stores pointed at a temp folder: a raw
// parameter "plugin.modMain.ui-test.palette" ("Palette") carries the stored scheme
// through the bridge "ui.editor.palette-bridge"; markup compiled by the markup compiler is
// loaded below "ui.editor", so the palette and its colours run their passes as the
// editor's markup runs them. Stored schemes and records are built here byte by byte.

#include "../Parameters/UIParamTestSupport.h"
#include "ColorBytes.h"
#include "ColorMarkup.h"

#include "Core/CDataBuffer.h"
#include "Other/CColor.h"
#include "UI/Colors/CDynamicColor.h"
#include "UI/Colors/CDynamicColorData.h"
#include "UI/Colors/CDynamicPalette.h"
#include "UI/Colors/ColorsClassTable.h"
#include "UI/Parameters/UIParamClassTable.h"
#include "support/CAppDataTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zek::test {

// One record of a stored scheme.
struct CStoredColor
{
    std::string name;
    double brightness = 0.0;
    double contrast = 0.5;
    double opacity = 1.0;
    uint32_t tone = 0xFFFFFFFFu;
    uint32_t tone2 = 0xFFFFFFFFu;
    uint32_t tone3 = 0xFFFFFFFFu;
};

// A stored scheme: the version, the records, the empty name.
inline std::string schemeBytes(const std::vector<CStoredColor>& records, uint32_t version = 1)
{
    std::string bytes = le32(version);
    for (const CStoredColor& r : records)
        bytes += dstr(r.name) + le64(r.brightness) + le64(r.contrast) + le64(r.opacity) + le32(r.tone) +
                 le32(r.tone2) + le32(r.tone3);
    return bytes + le32(0);
}

class PaletteTest : public UIParamTest
{
protected:
    void SetUp() override
    {
        UIParamTest::SetUp();
        registerClassTableOnce(colorsClassTable());
        registerClassTableOnce(uiParamClassTable());
        CObject* folder = CObject::sharedObject()->findChild("audio")->findChild("modMain")->findChild("ui-test");
        ASSERT_NE(folder, nullptr);
        CAudioParamDef* def = nullptr;
        ASSERT_EQ(createWith(folder, def, "audio:param", "palette",
                             {{"visual-name", "Palette"}, {"element-size", "1"}, {"data-type", "raw"},
                              {"converter", "cvt.linear"}, {"min-values", "0"}, {"max-values", "1"},
                              {"def-values", "-"}, {"is-storable", "true"},
                              {"is-single-group", "true"}}),
                  Strings{});
        build();
        const CAudioParamDefPrefix remap{"plugin", "audio"};
        ASSERT_TRUE(param("ui-test.palette")->findDef(&remap, 1, nullptr, directContext()));
        ASSERT_NE(bridge("palette-bridge", modMain("ui-test.palette")), nullptr);
        commands();
    }
    void TearDown() override
    {
        destroyPalette();
        UIParamTest::TearDown();
    }

    // The palette "ui.editor.palette" with these children besides its UI parameter; the
    // load's error text.
    std::string loadPalette(const std::string& children)
    {
        const std::string xml = "<ui><ui:dynamic-palette name=\"palette\" color-list=\".color-list\">"
                                "<ui:value-list-manual name=\"color-list\"/>"
                                "<ui:ui-param name=\"ui-param-palette\" bridge=\"ui.editor.palette-bridge\" group-selector=\"0\"/>" +
                                children + "</ui:dynamic-palette></ui>";
        const std::string error = markup.load(editor.holder, xml);
        palette = dynamic_cast<CDynamicPalette*>(editor.holder->findChild("palette"));
        return error;
    }
    // Destroys the palette as the editor's destruction does (its cache written).
    void destroyPalette()
    {
        CObject::destroy(palette);
        palette = nullptr;
    }

    CUIParam* paletteParam() { return dynamic_cast<CUIParam*>(palette->findChild("ui-param-palette")); }
    CDynamicColor* color(const std::string& path)
    {
        return dynamic_cast<CDynamicColor*>(palette->findObject(CString(("." + path).c_str())));
    }
    // Writes a scheme into the palette's parameter as another editor would, and lets the
    // audio side's answer arrive.
    void storeScheme(const std::string& bytes)
    {
        CDataBuffer data;
        setBytes(data, bytes);
        CUIParam* param = paletteParam();
        param->beginChange(false, -1, nullptr, false);
        param->setRawData(0, 0, data);
        param->endChange(false);
        tick();
    }
    // The parameter's raw data as the editor holds it.
    std::string storedScheme()
    {
        const CDataBuffer* data = paletteParam()->getElementData(0, 0);
        return data ? byteString(*data) : std::string();
    }
    // Sets an attribute with its handler run at once; the error text.
    static std::string set(CObject* object, const char* name, const char* text)
    {
        return takeMessage(object->setAttribute(CString(name), CString(text), true));
    }
    // The cache item's file (the store computes its folders at its first read).
    static std::string cachePath()
    {
        CDataBuffer none;
        CAppDataLocal::global().readData(CString("folders-computed"), none, CAppData::kTypeString, false);
        return utf8(CAppDataLocal::global().primaryPath()) + "ui-palette-cache";
    }

    CColorMarkup markup;
    CDynamicPalette* palette = nullptr;
};

} // namespace zek::test
