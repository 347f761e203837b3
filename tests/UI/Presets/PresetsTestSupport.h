#pragma once
// The preset lists and the plug-in control on the real audio side: the value lists'
// fixture (../Parameters/ValueListTestSupport.h), whose client sits where the editor's
// markup looks for it ("ui.interface-client"), with the instance's master registry
// "plugin.param-registry" (programs "222l:Program 1" ...), app-data stores rooted in a
// temporary folder, and the registry commands decoded one line each:
//   "set-current-program 2", "activate-factory-preset 1",
//   "activate-preset g-1 222l:Warm", "set-default-preset 222l:Mine", else the name.

#include "../Parameters/ValueListTestSupport.h"

#include "Audio/CAudioPreset.h"
#include "Core/CAppData.h"
#include "Core/CMemoryReader.h"
#include "Other/CParamInterfaceMessages.h"
#include "UI/Presets/CDynList.h"
#include "UI/Presets/PresetsClassTable.h"
#include "support/PresetBankText.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace zek::test {

// A preset of the master registry with the gain and drive values; only the name when
// both are negative.
inline Bytes masterPreset(const std::string& name, double gain = -1, double drive = -1)
{
    if (gain < 0 && drive < 0)
        return presetForm(name, {});
    return presetForm(name, {{"drive", floatForm(modMain("drive"), {{drive}})},
                             {"gain", floatForm(modMain("gain"), {{gain}})}});
}

// An "alst" item: the count, then the banks.
inline Bytes bankList(const std::vector<Bytes>& banks, int32_t count = -1)
{
    CBytes bytes;
    bytes.i32(count < 0 ? int32_t(banks.size()) : count);
    for (const Bytes& bank : banks)
        bytes.bytes.insert(bytes.bytes.end(), bank.begin(), bank.end());
    return bytes.bytes;
}

class PresetsTest : public ValueListTest
{
protected:
    void SetUp() override
    {
        ValueListTest::SetUp();
        registerClassTableOnce(presetsClassTable());
        buildLists();
        tick();
        baseConnector->commands.clear();
    }

    static Strings titles(CDynList* list, int32_t listId)
    {
        CStringArray out;
        list->getListItems(listId, out);
        return texts(out);
    }

    // Runs an event with integer arguments; its error's message line.
    using IntArguments = std::vector<std::pair<const char*, int>>;
    static std::string run(CObject* object, const char* event, const IntArguments& args = {})
    {
        CVariantMap arguments;
        for (const auto& [name, value] : args)
            arguments.get(name)->value.setInt(value);
        return takeMessage(object->runEvent(CString(event), arguments));
    }

    // The registry commands the audio side ran since the last call.
    Strings sent()
    {
        Strings out;
        for (const Bytes& command : baseConnector->commands)
            out.push_back(decode(command));
        baseConnector->commands.clear();
        return out;
    }

    static std::string decode(const Bytes& command)
    {
        CMemoryReader in(command.data(), int32_t(command.size()));
        CString nameText;
        if (takeMessage(readParamField(in, nameText)) != "")
            return "?";
        const std::string name = utf8(nameText);
        if (name == CSetCurrentProgramMessage::kName || name == CActivateFactoryPresetMessage::kName) {
            CSetCurrentProgramMessage message;  // the same fields
            EXPECT_EQ(takeMessage(message.read(in)), "");
            return name + " " + std::to_string(message.index);
        }
        if (name == CActivatePresetMessage::kName) {
            CActivatePresetMessage message;
            EXPECT_EQ(takeMessage(message.read(in)), "");
            return name + " g" + std::to_string(message.group) + " " + utf8(message.preset.name());
        }
        if (name == CSetDefaultPresetMessage::kName) {
            CSetDefaultPresetMessage message;
            EXPECT_EQ(takeMessage(message.read(in)), "");
            return name + " " + utf8(message.preset.name());
        }
        return name;
    }

    static void storeList(const char* name, const Bytes& body)
    {
        storeLocalItem(name, CAppData::typeCode("alst"), body);
    }
};

} // namespace zek::test
