#pragma once
// Value lists on the real audio side: the UI parameters' fixture (UIParamTestSupport.h)
// with a second editor whose client sits where the audio value lists look for it,
// "ui.interface-client" (its connector "ui.connector"), and the host wrapper played by a
// recording provider (channel counts: 8 internal, 4 groups, 6 inputs of which 2 are
// sidechain inputs, 2 outputs). Further parameters under "plugin.modMain.ui-test.":
//
//   in-names   string, single group, "L,R,C,S,X,Y"
//   grouping   single group, 4 elements "0,0,1,1", 0 .. 7
//   in-routing single group, 6 elements "1,2,0,0,0,0", 0 .. 8
//   ms-pairs   single group, 4 elements "0,0,0,0", 0 .. 8
//   sidechain  single group, 4 elements "0,1,2,3", 0 .. 7
//   mute       single group, 4 elements "0,0,0,0", 0 .. 1
//   colors     four groups, one element "0", 0 .. 7
//   choice     enumerated "Low;Mid;High;Top", 0 .. 5 (4 and 5 read "Reserve")
//   reserved   enumerated, 0 .. 3, its value 0 reads "Reserve" (test:cvt-reserve-first)
//   moded      0 .. 10, two elements "0,5", text "m<text mode>:<value>" (test:cvt-moded)
//   group-param single group, -1 .. 10, "0": a group selector's own UI parameter
//
// Bridges on them are made under "ui" by routingBridges / uiBridge; value lists come
// from markup compiled by the real markup compiler (list), loaded under "ui".

#include "UIParamTestSupport.h"

#include "../../Core/MarkupTestSupport.h"
#include "Audio/Converters/AudioConverterClassTable.h"
#include "Audio/Converters/CAudioParamConverterEnum.h"
#include "Core/Rounding.h"
#include "UI/Parameters/CParamGroupSelector.h"
#include "UI/Parameters/CValueList.h"
#include "UI/Parameters/CValueListAudio.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zek::test {

// The enumerated converter whose lowest value reads "Reserve".
class CTestReserveFirstConverter : public CAudioParamConverterEnum
{
public:
    static CObject* create() { return new CTestReserveFirstConverter(); }
    CString toText(const CAudioParamInfo& info, int32_t component, const CAudioParamData* data, int32_t mode,
                   double value) const override
    {
        if (roundHalfAway(value) == roundHalfAway(info.minValue(component)))
            return CString("Reserve");
        return CAudioParamConverterEnum::toText(info, component, data, mode, value);
    }
};

// A number converter whose text names the text mode: "m2:0.50".
class CTestModedConverter : public CTestLinearConverter
{
public:
    static CObject* create() { return new CTestModedConverter(); }
    CString toText(const CAudioParamInfo&, int32_t, const CAudioParamData*, int32_t mode, double value) const override
    {
        return CString("m") + CString::fromInt(mode) + ":" + CAudioParamConverter::fixedText(value, 2);
    }
};

inline void registerValueListTestClasses()
{
    registerClassTableOnce(audioConverterClassTable());
    static const CClassTableEntry table[] = {
        {"test:cvt-reserve-first", CTestReserveFirstConverter::create, CAudioParamConverterEnum::registerClass},
        {"test:cvt-moded", CTestModedConverter::create, CObject::registerClass},
        {nullptr, nullptr, nullptr},
    };
    registerClassTableOnce(table);
    // The text views' paragraph tags, plain objects here unless the text views registered
    // them.
    static const CClassTableEntry paragraphs[] = {
        {"ui:textview-p", CObject::create, CObject::registerClass},
        {"ui:textview-br", CObject::create, CObject::registerClass},
        {nullptr, nullptr, nullptr},
    };
    if (!CClassRegistry::find(CString("ui:textview-p")))
        registerClassTableOnce(paragraphs);
}

class ValueListTest : public UIParamTest
{
protected:
    void SetUp() override
    {
        UIParamTest::SetUp();
        registerValueListTestClasses();
        addConverter<CAudioParamConverterEnum>("choice", "audio:cvt-enum", {{"state-names", "Low;Mid;High;Top"}});
        addConverter<CTestReserveFirstConverter>("reserve-first", "test:cvt-reserve-first",
                                                 {{"state-names", "Zero;One;Two;Three"}});
        addConverter<CTestModedConverter>("moded", "test:cvt-moded", {});
        CObject* folder = CObject::sharedObject()->findChild("audio")->findChild("modMain")->findChild("ui-test");
        ASSERT_NE(folder, nullptr);
        const Attributes single = {{"element-size", "1"}, {"converter", "cvt.linear"}, {"is-storable", "true"},
                                   {"is-single-group", "true"}};
        const std::vector<std::pair<std::string, Attributes>> defs = {
            {"in-names", {{"data-type", "string"}, {"converter", "cvt.text"}, {"min-values", "0"},
                          {"max-values", "1"}, {"def-values", "L,R,C,S,X,Y"}}},
            {"grouping", {{"min-values", "0"}, {"max-values", "7"}, {"def-values", "0,0,1,1"}}},
            {"in-routing", {{"min-values", "0"}, {"max-values", "8"}, {"def-values", "1,2,0,0,0,0"}}},
            {"ms-pairs", {{"min-values", "0"}, {"max-values", "8"}, {"def-values", "0,0,0,0"}}},
            {"sidechain", {{"min-values", "0"}, {"max-values", "7"}, {"def-values", "0,1,2,3"}}},
            {"mute", {{"min-values", "0"}, {"max-values", "1"}, {"def-values", "0,0,0,0"}}},
            {"colors", {{"min-values", "0"}, {"max-values", "7"}, {"def-values", "0"}, {"is-single-group", "false"}}},
            {"choice", {{"converter", "cvt.choice"}, {"min-values", "0"}, {"max-values", "5"}, {"def-values", "0"}}},
            {"reserved", {{"converter", "cvt.reserve-first"}, {"min-values", "0"}, {"max-values", "3"},
                          {"def-values", "0"}}},
            {"moded", {{"converter", "cvt.moded"}, {"min-values", "0"}, {"max-values", "10"}, {"def-values", "0,5"}}},
            {"group-param", {{"min-values", "-1"}, {"max-values", "10"}, {"def-values", "0"}}},
        };
        for (const auto& [name, attributes] : defs) {
            CAudioParamDef* def = nullptr;
            ASSERT_EQ(createWith(folder, def, "audio:param", name, withChanges(single, attributes)), Strings{})
                << name;
            mNames.push_back(name);
        }
    }

    // The instance and both editors, the lists' client with the provider's counts.
    void buildLists()
    {
        build();
        const CAudioParamDefPrefix remap{"plugin", "audio"};
        for (const std::string& name : mNames)
            ASSERT_TRUE(param("ui-test." + name)->findDef(&remap, 1, nullptr, directContext())) << name;
        base->setDataProvider(&provider);
        ui = editors->ui;
        connector = addChild<CParamInterfaceClientConnectorUni>(
            ui, "connector", "other:param-interface-client-connector-uni",
            {{"timer-tag", "core:timer"}, {"base-connector", "plugin.interface-base-connector"}});
        ASSERT_NE(connector, nullptr);
        setFps(connector, "40");
        client = addChild<CTestAudioClient>(ui, "interface-client", "test:audio-client",
                                            {{"client-connector", "^connector"},
                                             {"group-names-param", modMain("ui-test.group-names")}});
        ASSERT_NE(client, nullptr);
        tick();
    }

    void TearDown() override
    {
        if (base)
            base->setDataProvider(nullptr);
        UIParamTest::TearDown();
    }

    // A bridge "ui.<name>" on plugin.modMain.ui-test.<param>, its information delivered.
    CParamBridge* uiBridge(const char* name, const char* param)
    {
        CParamBridge* made =
            addChild<CParamBridge>(ui, name, "ui:param-bridge",
                                   {{"interface-client", "ui.interface-client"},
                                    {"param", modMain(std::string("ui-test.") + param)}});
        tick();
        return made;
    }

    // The bridges the routing labels read; the three optional ones when asked.
    void routingBridges(bool optional)
    {
        uiBridge("group-names-bridge", "group-names");
        uiBridge("in-channel-names-bridge", "in-names");
        uiBridge("grouping-bridge", "grouping");
        uiBridge("in-routing-bridge", "in-routing");
        if (optional) {
            uiBridge("ms-pairs-bridge", "ms-pairs");
            uiBridge("sidechain-bridge", "sidechain");
            uiBridge("sidechain-mute-bridge", "mute");
        }
    }

    // Loads the XML's root children under "ui" (the root element stands for "ui").
    std::string load(const std::string& xml)
    {
        documents.embed("Lists" + std::to_string(++mDocuments) + ".xml", compileXml(xml));
        return takeMessage(ui->loadXMLData(CString(("Lists" + std::to_string(mDocuments) + ".xml").c_str()), false));
    }

    // A list made under "ui" with the attributes, failing the test on an error.
    template <class List = CValueListAudio>
    List* list(const char* name, const Attributes& attributes, const char* tag = "ui:value-list")
    {
        return addChild<List>(ui, name, tag, attributes);
    }

    // Sets element e of a ui-test parameter's group on the audio side through a bridge
    // and lets the editors hear it.
    void setValue(CParamBridge* bridge, int32_t element, double value, int32_t group = 0)
    {
        bridge->setElementValues(group, element, &value);
        tick();
    }
    void setText(CParamBridge* bridge, int32_t element, const char* text, int32_t group = 0)
    {
        bridge->setValueText(group, element, 0, CString(text));
        tick();
    }

    static Strings texts(const CStringArray& array)
    {
        Strings out;
        for (int32_t i = 0; i < array.count(); ++i)
            out.push_back(utf8(array[i]));
        return out;
    }
    static Strings shown(CValueList* list) { return texts(list->values()); }
    static Strings full(CValueList* list) { return texts(list->fullValues()); }

    CRecordingProvider provider;
    CObject* ui = nullptr;
    CParamInterfaceClientConnectorUni* connector = nullptr;
    CTestAudioClient* client = nullptr;
    CTestDocuments documents;

private:
    std::vector<std::string> mNames;
    int mDocuments = 0;
};

} // namespace zek::test
