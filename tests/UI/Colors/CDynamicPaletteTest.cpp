// The dynamic palette with its colours, UI parameter and cache on a temp settings
// folder: stored schemes applied by letters, defaults and where they come from, edits
// stored as one mergeable gesture, the cache written only when dirty and read back
// without recomputing, colour look-up, the picker list, damaged data refused.

#include "PaletteTestSupport.h"

#include "Core/CErrorList.h"
#include "Core/CMemoryReader.h"
#include "UI/Colors/ColorMath.h"
#include "UI/Parameters/CValueList.h"
#include "support/RecordingConsole.h"

#include <filesystem>

namespace zek::test {
namespace {

// Colours in name order: Accent, FlatPanels, Knob (KnobCopy a second name), Meter,
// Panel, Shadow, Text. Editable in the scheme: Accent (t), Knob (b), Panel (bcot),
// Shadow (o), Text (bt); FlatPanels has only "e", Meter nothing.
const char kColors[] = R"(
  <core:object name="group-title" title="Base colors"/>
  <ui:dynamic-color name="Panel" palette="ui.editor.palette" title="Panel" tone="454545" brightness="2"
      contrast="0.5" opacity="1" gradient-size="1" is-hoverable="true" hover-brightness="6"
      editable-features="bcot"/>
  <ui:dynamic-color name="Accent" palette="ui.editor.palette" title="Accent" tone="e67933" contrast="0.5"
      opacity="1" gradient-size="1" editable-features="t"/>
  <ui:dynamic-color name="Text" palette="ui.editor.palette" title="Text" tone="ffffff" brightness="1"
      contrast="0.5" opacity="1" gradient-size="1" editable-features="bt" copy-default-from="Accent"/>
  <ui:dynamic-color name="Shadow" palette="ui.editor.palette" title="Shadow" tone="000000" contrast="0.5"
      opacity="0.5" gradient-size="1" editable-features="o" copy-default-from="Nowhere"/>
  <ui:dynamic-color name="Meter" palette="ui.editor.palette" tone="000000" tone2="ffffff" contrast="0.5"
      opacity="1" gradient-size="16"/>
  <core:object name="group-title" title="Visual features"/>
  <ui:dynamic-color name="FlatPanels" palette="ui.editor.palette" title="Flat panels" tone="808080"
      brightness="-5" contrast="0.5" opacity="1" gradient-size="1" editable-features="e"/>
  <core:object name="plain" title="Plain title"/>
  <ui:dynamic-color name="Knob" palette="ui.editor.palette" title="Knob" tone="336699" contrast="0.5"
      opacity="1" gradient-size="1" editable-features="b">
    <ui:dynamic-color name="KnobCopy" palette="ui.editor.palette" is-copy-parent-color="true"/>
  </ui:dynamic-color>
)";

// The scheme as the palette stores it with the markup values.
std::vector<CStoredColor> markupScheme()
{
    return {
        {"Accent", 0.0, 0.5, 1.0, 0xE67933u},
        {"Knob", 0.0, 0.5, 1.0, 0x336699u},
        {"KnobCopy", 0.0, 0.5, 1.0, 0x336699u},
        {"Panel", 2.0, 0.5, 1.0, 0x454545u},
        {"Shadow", 0.0, 0.5, 0.5, 0x000000u},
        {"Text", 1.0, 0.5, 1.0, 0xFFFFFFu},
    };
}

uint32_t computeCount(CDynamicPalette* palette)
{
    uint32_t count = 0;
    for (auto* node = palette->colorDataByName().first(); node; node = CMap<CString, CDynamicColorData*>::next(node)) {
        for (int32_t i = 0; i < node->value->gradientSize(); ++i)
            count += node->value->colorAt(i)->changeCount();
        if (node->value->hoverColor())
            count += node->value->hoverColor()->changeCount();
    }
    return count;
}

TEST_F(PaletteTest, WithoutAStoredSchemeColoursWaitGrey)
{
    ASSERT_EQ(loadPalette(kColors), "");
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->initState(), CObject::kStateComplete);
    CDynamicColor* panel = color("Panel");
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->isReady);
    // Not ready: an attribute change computes nothing.
    EXPECT_EQ(set(panel, "contrast", "0.7"), "");
    EXPECT_EQ(computeCount(palette), 0u);
    // Never computed: grey shades, the counter untouched.
    CColor* grey = palette->findColor(CString("Panel"), 0.0);
    ASSERT_NE(grey->shades(), nullptr);
    EXPECT_EQ(grey->shades()[0], 64);
    EXPECT_EQ(grey->shades()[255 * 4 + 2], 64);
    EXPECT_EQ(grey->changeCount(), 0u);
    destroyPalette();
    EXPECT_FALSE(std::filesystem::exists(cachePath()));
}

TEST_F(PaletteTest, StoredSchemeAppliesByLettersAndDefaultsFillTheRest)
{
    ASSERT_EQ(loadPalette(kColors), "");
    watch(palette, {"dynamic-palette-updated", "palette-updated-from-param"});
    // Panel: all four letters; Accent: tone only (its brightness is ignored); Knob
    // through its second name; a record no colour has is skipped.
    storeScheme(schemeBytes({
        {"Accent", 30.0, 0.9, 0.1, 0x00FF00u},
        {"KnobCopy", 12.0, 0.2, 0.3, 0x111111u},
        {"Nobody", 1.0, 1.0, 1.0, 0x123456u},
        {"Panel", 4.0, 0.25, 0.75, 0x102030u, 0x405060u},
    }));
    // The bridge's own change and the audio side's answer each update the parameter.
    EXPECT_EQ(events(), (Strings{"watcher dynamic-palette-updated value=", "watcher palette-updated-from-param value=", "watcher dynamic-palette-updated value=", "watcher palette-updated-from-param value="}));

    struct Case
    {
        const char* name;
        const char* color;
        const char* attribute;
        const char* value;
    };
    const Case cases[] = {
        {"panel brightness",   "Panel",  "brightness", "4.0000"},
        {"panel contrast",     "Panel",  "contrast",   "0.2500"},
        {"panel opacity",      "Panel",  "opacity",    "0.7500"},
        {"panel tone",         "Panel",  "tone",       "102030"},
        {"accent tone",        "Accent", "tone",       "00ff00"},
        {"accent brightness",  "Accent", "brightness", ""},
        {"knob by copy name",  "Knob",   "brightness", "12.0000"},
        {"knob tone kept",     "Knob",   "tone",       "336699"},
        // Text copies its defaults from Accent, already set: its tone becomes Accent's
        // and its brightness Accent's (none: 0).
        {"text tone",          "Text",   "tone",       "00ff00"},
        {"text brightness",    "Text",   "brightness", "0.0000"},
        // Shadow names a source that does not exist: its own markup opacity.
        {"shadow opacity",     "Shadow", "opacity",    "0.5000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8(color(c.color)->getAttrString(c.attribute)), c.value);
    }
    EXPECT_TRUE(color("Panel")->isInStoredScheme);
    EXPECT_TRUE(color("Knob")->isInStoredScheme);
    EXPECT_FALSE(color("Text")->isInStoredScheme);
    EXPECT_TRUE(color("Meter")->isReady);
    EXPECT_TRUE(color("Panel")->isBrightnessRaised);
    EXPECT_FALSE(color("FlatPanels")->isBrightnessRaised);
    EXPECT_FALSE(palette->isRebuilding());

    // The colours hold what the settings give.
    CColor expected;
    expected.setFromRgb(0x10, 0x20, 0x30, 0.25, 0.75, 4.0);
    CColor* panel = palette->findColor(CString("Panel"), 0.0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(panel->shades()), 1024),
              std::string(reinterpret_cast<const char*>(expected.shades()), 1024));
    EXPECT_EQ(panel->opacity(), 0.75);

    // A scheme of another version: every editable colour back to its defaults, the event
    // raised all the same.
    storeScheme(schemeBytes({{"Panel", 9.0, 0.9, 0.9, 0x999999u}}, 2));
    EXPECT_EQ(events(), (Strings{"watcher dynamic-palette-updated value=", "watcher palette-updated-from-param value=", "watcher dynamic-palette-updated value=", "watcher palette-updated-from-param value="}));
    EXPECT_EQ(utf8(color("Panel")->getAttrString("tone")), "454545");
    EXPECT_EQ(utf8(color("Panel")->getAttrString("brightness")), "2.0000");
    EXPECT_EQ(utf8(color("Accent")->getAttrString("tone")), "e67933");
    EXPECT_EQ(utf8(color("Text")->getAttrString("tone")), "e67933");
    EXPECT_EQ(utf8(color("Knob")->getAttrString("brightness")), "0.0000");
}

TEST_F(PaletteTest, HoverBrightnessRecomputesHoverableColoursOnly)
{
    ASSERT_EQ(loadPalette(kColors), "");
    storeScheme(schemeBytes(markupScheme()));
    CDynamicColorData* panel = palette->colorDataByName().find(CString("Panel"))->value;
    CDynamicColorData* accent = palette->colorDataByName().find(CString("Accent"))->value;
    const uint32_t panelCount = panel->hoverColor()->changeCount();
    const uint32_t accentCount = accent->colorAt(0)->changeCount();
    EXPECT_EQ(set(color("Panel"), "hover-brightness", "10"), "");
    EXPECT_EQ(set(color("Accent"), "hover-brightness", "10"), "");
    EXPECT_EQ(panel->hoverColor()->changeCount(), panelCount + 1);
    EXPECT_EQ(accent->colorAt(0)->changeCount(), accentCount);
    CColor expected;
    expected.setFromRgb(0x45, 0x45, 0x45, 0.5, 1.0, 12.0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(panel->hoverColor()->shades()), 1024),
              std::string(reinterpret_cast<const char*>(expected.shades()), 1024));
}

TEST_F(PaletteTest, AnEditIsOneMergeableGestureWithTheWholeScheme)
{
    ASSERT_EQ(loadPalette(kColors), "");
    storeScheme(schemeBytes(markupScheme()));
    commands();
    lines = CCommandLines();
    watch(palette, {"dynamic-palette-updated"});

    // Every editable colour is written with all its current settings, tone2 and tone3
    // included, in name order.
    EXPECT_EQ(set(color("Panel"), "brightness", "7.5"), "");
    const Strings sent = commands();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0], "create-undo-data u1 'Palette change' m1 k-1");
    EXPECT_EQ(sent[1].substr(0, 20), "change-param u1 g0 [");
    EXPECT_EQ(sent[2], "submit-undo-data u1 ''");
    tick();
    std::vector<CStoredColor> expected = markupScheme();
    expected[3].brightness = 7.5;
    EXPECT_EQ(storedScheme(), schemeBytes(expected));
    // The store's own event, then the rebuilds of the parameter's two updates.
    EXPECT_EQ(events(), (Strings{"watcher dynamic-palette-updated value=", "watcher dynamic-palette-updated value=",
                                 "watcher dynamic-palette-updated value="}));

    // The same value again changes nothing and sends nothing.
    EXPECT_EQ(set(color("Panel"), "brightness", "7.5"), "");
    EXPECT_EQ(commands(), Strings{});
    // A colour outside the scheme still stores the whole scheme.
    EXPECT_EQ(set(color("Meter"), "tone2", "ff0000"), "");
    EXPECT_EQ(commands().size(), 3u);
    tick();
    EXPECT_EQ(storedScheme(), schemeBytes(expected));
}

TEST_F(PaletteTest, CacheIsWrittenWhenDirtyAndReadWithoutRecomputing)
{
    ASSERT_EQ(loadPalette(kColors), "");
    storeScheme(schemeBytes(markupScheme()));
    const uint32_t computed = computeCount(palette);
    EXPECT_GT(computed, 0u);
    EXPECT_TRUE(palette->isCacheDirty());
    destroyPalette();

    std::string type;
    std::string raw;
    ASSERT_TRUE(unpackBlock(readBytes(cachePath()), type, raw));
    EXPECT_EQ(type, "adat");
    EXPECT_EQ(raw.substr(0, 8), le32(2) + le32(7));
    EXPECT_EQ(raw.substr(8, 10), dstr("Accent"));

    // A second start: every colour taken from the cache as computed, nothing computed.
    std::filesystem::remove(cachePath());
    ASSERT_EQ(loadPalette(kColors), "");
    EXPECT_EQ(palette->colorDataByName().count(), 7);
    EXPECT_TRUE(color("Panel")->isReady);
    EXPECT_EQ(computeCount(palette), 0u);
    EXPECT_FALSE(palette->isCacheDirty());
    const CColor* panel = palette->findColor(CString("Panel"), 0.0);
    CColor expected;
    expected.setFromRgb(0x45, 0x45, 0x45, 0.5, 1.0, 2.0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(panel->shades()), 1024),
              std::string(reinterpret_cast<const char*>(expected.shades()), 1024));
    destroyPalette();
    EXPECT_FALSE(std::filesystem::exists(cachePath()));

    // A cache entry of another shape is replaced and computed; an entry no colour
    // claims stays and is written back.
    std::string colors = kColors;
    const size_t accent = colors.find("<ui:dynamic-color name=\"Accent\"");
    colors.erase(accent, colors.find("/>", accent) + 2 - accent);
    colors.replace(colors.find("gradient-size=\"16\""), 18, "gradient-size=\"8\"");
    // The scheme stays in the parameter: the first rebuild computes the new Meter only.
    ASSERT_EQ(loadPalette(colors), "");
    EXPECT_EQ(palette->colorDataByName().find(CString("Meter"))->value->gradientSize(), 8);
    EXPECT_EQ(computeCount(palette), 8u);
    destroyPalette();
    ASSERT_TRUE(unpackBlock(readBytes(cachePath()), type, raw));
    EXPECT_EQ(raw.substr(0, 18), le32(2) + le32(7) + dstr("Accent"));
}

// The cache only saves recomputing: a damaged one is dropped whole with one console
// line, the palette (and the editor with it) still loads, computes its colours and
// writes a sound cache when it goes.
TEST_F(PaletteTest, DamagedCachesAreDroppedAndWrittenAnew)
{
    const std::string entry = dstr("Panel") + le64(0) + le64(0.5) + le64(0) + le64(1) + le32(0x454545u) +
                              le32(kNoTone) + le32(kNoTone) + le32(0) + std::string(1, '\0');
    struct Case
    {
        const char* name;
        std::string raw;
        const char* message;
    };
    const Case cases[] = {
        {"count beyond bytes", le32(2) + le32(1000) + entry,
         "Count 1000 of entries of at least 53 bytes each exceeds the 58 bytes left."},
        {"record count beyond bytes", le32(2) + le32(2) + entry + dstr("X") + le64(0) + le64(0) + le64(0) + le64(0) +
                                          le32(0) + le32(0) + le32(0) + le32(5) + std::string(8, '\0'),
         "Count 5 of entries of at least 776 bytes each exceeds the 8 bytes left."},
        {"cut short", le32(2) + le32(1) + entry.substr(0, 20), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAppDataTestFolders::resetGlobalStores();
        writeBytes(cachePath(), zlibBlock("adat", c.raw));
        CRecordingConsole console;
        ASSERT_EQ(loadPalette(kColors), "");
        ASSERT_NE(palette, nullptr);
        std::vector<std::string> cacheLines;
        for (const std::string& line : console.lines())
            if (line.find("cache") != std::string::npos)
                cacheLines.push_back(line);
        ASSERT_EQ(cacheLines.size(), 1u);
        EXPECT_EQ(cacheLines[0].rfind("Damaged palette cache dropped, the colours are computed: ", 0), 0u)
            << cacheLines[0];
        EXPECT_NE(cacheLines[0].find(c.message), std::string::npos) << cacheLines[0];
        storeScheme(schemeBytes(markupScheme()));
        EXPECT_GT(computeCount(palette), 0u);
        destroyPalette();
        std::string type;
        std::string raw;
        ASSERT_TRUE(unpackBlock(readBytes(cachePath()), type, raw));
        EXPECT_EQ(raw.substr(0, 8), le32(2) + le32(7));
    }
    // Another version, or no count, is no error: the colours are computed.
    for (const std::string& raw : {le32(3) + le32(1) + entry, le32(2) + le32(0)}) {
        CAppDataTestFolders::resetGlobalStores();
        writeBytes(cachePath(), zlibBlock("adat", raw));
        ASSERT_EQ(loadPalette(kColors), "");
        storeScheme(schemeBytes(markupScheme()));
        EXPECT_GT(computeCount(palette), 0u);
        destroyPalette();
    }
}

TEST_F(PaletteTest, DamagedSchemeChangesNothingAndLeavesThePaletteUsable)
{
    ASSERT_EQ(loadPalette(kColors), "");
    storeScheme(schemeBytes(markupScheme()));
    const uint32_t computed = computeCount(palette);
    struct Case
    {
        const char* name;
        std::string bytes;
    };
    std::string longName = schemeBytes({{"Panel", 9.0, 0.1, 0.1, 0x010203u}});
    longName.replace(4, 4, le32(100000));
    const Case cases[] = {
        {"record cut short", schemeBytes({{"Panel", 9.0, 0.1, 0.1, 0x010203u}}).substr(0, 30)},
        {"no end mark",      schemeBytes({{"Panel", 9.0, 0.1, 0.1, 0x010203u}}).substr(0, 51)},
        {"name beyond bytes", longName},
        {"version only cut", std::string("\x01\x00", 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRecordingConsole console;
        storeScheme(c.bytes);
        EXPECT_FALSE(console.lines().empty());
        EXPECT_FALSE(palette->isRebuilding());
        EXPECT_TRUE(color("Panel")->isReady);
        EXPECT_EQ(utf8(color("Panel")->getAttrString("tone")), "454545");
        EXPECT_EQ(computeCount(palette), computed);
    }
    // Edits are computed and stored again.
    commands();
    EXPECT_EQ(set(color("Panel"), "tone", "010203"), "");
    EXPECT_EQ(commands().size(), 3u);
    tick();
    std::vector<CStoredColor> expected = markupScheme();
    expected[3].tone = 0x010203u;
    EXPECT_EQ(storedScheme(), schemeBytes(expected));
}

TEST_F(PaletteTest, ANameDefinedTwiceTakesTheLaterDefinition)
{
    // A nested colour of the same name and another shape replaces the entry the
    // earlier one points to; the earlier one's data stays alive.
    CRecordingConsole console;
    ASSERT_EQ(loadPalette(R"(
      <ui:dynamic-color name="Panel" palette="ui.editor.palette" tone="454545" contrast="0.5" opacity="1"
          gradient-size="1" editable-features="b"/>
      <ui:dynamic-color name="Holder" palette="ui.editor.palette" tone="000000" contrast="0.5" opacity="1"
          gradient-size="1">
        <ui:dynamic-color name="Panel" palette="ui.editor.palette" tone="ff0000" contrast="0.5" opacity="1"
            gradient-size="4" is-hoverable="true"/>
      </ui:dynamic-color>)"),
              "");
    bool reported = false;
    for (const std::string& line : console.lines())
        reported |= line == "Color defined twice: 'Panel', the later definition is used // ui.editor.palette";
    EXPECT_TRUE(reported);
    CDynamicColor* earlier = color("Panel");
    CDynamicColor* later = color("Holder.Panel");
    ASSERT_NE(earlier, nullptr);
    ASSERT_NE(later, nullptr);
    EXPECT_NE(earlier->colorData, later->colorData);
    EXPECT_EQ(palette->colorsByName().find(CString("Panel"))->value, later);
    storeScheme(schemeBytes({{"Panel", 5.0, 0.5, 1.0, 0x454545u}}));
    EXPECT_EQ(palette->findColor(CString("Panel"), 1.0), later->colorData->colorAt(3));
    // The earlier colour is not registered: never made ready, its changes compute nothing.
    EXPECT_FALSE(earlier->isReady);
    EXPECT_EQ(set(earlier, "brightness", "3"), "");
    EXPECT_EQ(earlier->colorData->gradientSize(), 1);
}

// A colour destroyed on its own (a markup change) takes its names with it, a copy's
// names included; the palette's later passes over its colours do not meet it.
TEST_F(PaletteTest, AColourDestroyedOnItsOwnLeavesThePalette)
{
    CRecordingConsole console;
    ASSERT_EQ(loadPalette(R"(
      <ui:dynamic-color name="Panel" palette="ui.editor.palette" tone="454545" contrast="0.5" opacity="1"
          gradient-size="1" editable-features="b"/>
      <ui:dynamic-color name="Knob" palette="ui.editor.palette" tone="000000" contrast="0.5" opacity="1"
          gradient-size="1" is-hoverable="true" editable-features="b">
        <ui:dynamic-color name="Alias" palette="ui.editor.palette" is-copy-parent-color="true"/>
      </ui:dynamic-color>)"),
              "");
    CObject::destroy(color("Knob"));
    for (const char* name : {"Knob", "Alias"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(palette->colorsByName().find(CString(name)), nullptr);
    }
    for (const char* name : {"Knob", "Knob_Hover", "Alias_Hover"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(palette->findColor(CString(name), 0.0), &palette->fillerColor());
    }
    storeScheme(schemeBytes({{"Panel", 5.0, 0.5, 1.0, 0x454545u}, {"Knob", 5.0, 0.5, 1.0, 0x454545u}}));
    EXPECT_TRUE(color("Panel")->isReady);
    destroyPalette();
}

TEST_F(PaletteTest, FindColorByNameAndPosition)
{
    ASSERT_EQ(loadPalette(kColors), "");
    storeScheme(schemeBytes(markupScheme()));
    const auto data = [&](const char* name) {
        return palette->colorDataByName().find(CString(name))->value;
    };
    struct Case
    {
        const char* name;
        const char* color;
        double position;
        CColor* expected;
    };
    const Case cases[] = {
        {"single colour",            "Panel",          0.0, data("Panel")->colorAt(0)},
        {"7.5 rounds to 8",          "Meter",          0.5, data("Meter")->colorAt(8)},
        {"the end",                  "Meter",          1.0, data("Meter")->colorAt(15)},
        {"18 is out: colour 0",      "Meter",          1.2, data("Meter")->colorAt(0)},
        {"below 0: colour 0",        "Meter",         -0.5, data("Meter")->colorAt(0)},
        {"hover colour",             "Panel_Hover",    0.0, data("Panel")->hoverColor()},
        {"no hover: gradient",       "Meter_Hover",    1.0, data("Meter")->colorAt(15)},
        {"second name",              "KnobCopy",       0.0, data("Knob")->colorAt(0)},
        {"second name's hover",      "KnobCopy_Hover", 0.0, data("Knob")->colorAt(0)},
        {"unknown: filler",          "Nope",           0.0, const_cast<CColor*>(&palette->fillerColor())},
    };
    CRecordingConsole console;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(palette->findColor(CString(c.color), c.position), c.expected);
    }
    EXPECT_EQ(console.lines(), (std::vector<std::string>{"Color not found: 'Nope' // ui.editor.palette"}));
    const CColor& filler = palette->fillerColor();
    CColor grey;
    grey.setFromRgb(69, 69, 69, 0.5, 1.0, 0.0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(filler.shades()), 1024),
              std::string(reinterpret_cast<const char*>(grey.shades()), 1024));
}

TEST_F(PaletteTest, ColorListTexts)
{
    // The texts reach the picker's value list whole (its full texts).
    ASSERT_EQ(loadPalette(kColors), "");
    auto* list = dynamic_cast<CValueList*>(palette->findChild("color-list"));
    ASSERT_NE(list, nullptr);
    Strings items;
    for (int32_t i = 0; i < list->fullValues().count(); ++i)
        items.push_back(utf8(list->fullValues()[i]));
    EXPECT_EQ(items, (Strings{
                         "[N/A][IMG=is.button#Color:Invisible] [B]Base colors[/B][IMG=is.button#IconCMD:Invisible]",
                         "[IMG=is.button#Color:Panel] Panel;Panel",
                         "[IMG=is.button#Color:Accent] Accent;Accent",
                         "[IMG=is.button#Color:Text] Text;Text",
                         "[IMG=is.button#Color:Shadow] Shadow;Shadow",
                         "[N/A][IMG=is.button#Color:Invisible] [B]Visual features[/B][IMG=is.button#IconCMD:Invisible]",
                         "[N/A][IMG=is.button#Color:Invisible] [B]Plain title[/B][IMG=is.button#IconCMD:Invisible]",
                         "[IMG=is.button#Color:Knob] Knob;Knob",
                     }));
}

TEST_F(PaletteTest, InitNeedsTheColorList)
{
    // The picker's list is required: a palette naming none, or a missing one, fails.
    const std::string xml = "<ui><ui:dynamic-palette name=\"palette\" color-list=\".nothing\">"
                            "<ui:ui-param name=\"ui-param-palette\" bridge=\"ui.editor.palette-bridge\" group-selector=\"0\"/>"
                            "</ui:dynamic-palette></ui>";
    EXPECT_NE(markup.load(editor.holder, xml).find("color-list"), std::string::npos);
}

} // namespace
} // namespace zek::test
