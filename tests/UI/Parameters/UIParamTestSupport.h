#pragma once
// The UI parameters on the real audio side, in process: the interface tests' instance
// (Audio/AudioInterfaceFixture.h: parameters, registries, the audio interface base behind
// a base connector that keeps every command's bytes) and one editor (a client connector
// pumped by the test's manual clock, an audio interface client naming the groups after
// "ui-test.group-names": Main, Side, Aux, Extra). Parameters of these tests' own, under
// "plugin.modMain.ui-test." (storable, so that changes make undo steps; linear test
// converter):
//
//   width     "Width", four groups of one element, 0 .. 1000, defaults 50
//   bands     "Bands", one group of three elements (1, 2, 3), 0 .. 100
//   reversed  "Reversed", range given as 20 .. 10, default 15
//   single    "Single", single-group, 0 .. 100, default 7
//   label     "Label", string data, default "Init"
//
// Owners: "test:param-owner" (CTestParamOwner) writes down every report of its UI
// parameters; with the attribute "expect" (blank-separated paths, "~" before a path that
// is not required) it registers them in its init. "test:view-owner" is the same owner as a
// view (the view core's stand-in).

#include "Audio/AudioInterfaceFixture.h"

#include "Audio/CAudioParamDef.h"
#include "Core/CStringArray.h"
#include "UI/Parameters/CParamBridge.h"
#include "UI/Parameters/CUIParam.h"
#include "UI/Parameters/CParamGroupSelector.h"
#include "UI/Parameters/CUIParamUpdateHandler.h"
#include "UI/Parameters/CUIParamViewOwner.h"
#include "UI/Parameters/UIParamClassTable.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace zek::test {

// Writes down the reports its UI parameters make: "registered <name>", "active <name>",
// "inactive <name>", "update <name> <first> <count>", "id <id> <first> <count>",
// "activity 0|1", and as a view "disabled 0|1" on every change of the flag.
class CTestParamOwner : public CObject, public CUIParamUpdateHandler
{
public:
    static CObject* create() { return new CTestParamOwner(); }

    CErrorList* init() override
    {
        if (CErrorList* error = CObject::init())
            return error;
        allowAbsent = getAttrBool("allow-absent");
        disableWhenAbsent = !getAttrBool("enabled-when-absent");
        CStringArray paths;
        getAttrString("expect").split(paths, ' ', true, true);
        for (int32_t i = 0; i < paths.count(); ++i) {
            const std::string path = utf8(paths[i]);
            const bool required = path[0] != '~';
            registerUIParam(CString((required ? path : path.substr(1)).c_str()), required);
        }
        return nullptr;
    }

    std::vector<std::string> take()
    {
        std::vector<std::string> out = log;
        log.clear();
        return out;
    }

    std::vector<std::string> log;
    // Queued notifications of the client when the last update arrived (-1: not asked).
    std::function<int32_t()> queuedNow;

protected:
    void onUIParamRegistered(CUIParam* param) override { log.push_back("registered " + utf8(param->getName())); }
    void onUIParamActive(CUIParam* param) override { log.push_back("active " + utf8(param->getName())); }
    void onUIParamInactive(CUIParam* param) override { log.push_back("inactive " + utf8(param->getName())); }
    CErrorList* onUIParamUpdate(CUIParam* param, int32_t first, int32_t count) override
    {
        std::string line = "update " + utf8(param->getName()) + " " + std::to_string(first) + " " +
                           std::to_string(count);
        if (queuedNow)
            line += " q" + std::to_string(queuedNow());
        log.push_back(line);
        return nullptr;
    }
    CErrorList* onUIParamIdUpdate(const CUIParamUpdateRecord& record) override
    {
        log.push_back("id " + std::to_string(record.id) + " " + std::to_string(record.first) + " " +
                      std::to_string(record.count));
        return nullptr;
    }
    CErrorList* onActivityChanged(bool active) override
    {
        log.push_back(std::string("activity ") + (active ? "1" : "0"));
        return nullptr;
    }
};

class CTestViewOwner : public CTestParamOwner, public CUIParamViewOwner
{
public:
    static CObject* create() { return new CTestViewOwner(); }

    bool isDisabledByMarkup() override { return getAttrBool("is-disabled"); }
    CErrorList* setDisabled(bool value) override
    {
        if (value != disabled) {
            disabled = value;
            log.push_back(std::string("disabled ") + (value ? "1" : "0"));
        }
        return nullptr;
    }

    bool disabled = false;
};

inline void registerUIParamTestClasses()
{
    registerClassTableOnce(uiParamClassTable());
    static const CClassTableEntry table[] = {
        {"test:param-owner", CTestParamOwner::create, CObject::registerClass},
        {"test:view-owner", CTestViewOwner::create, CObject::registerClass},
        {nullptr, nullptr, nullptr},
    };
    registerClassTableOnce(table);
}

// A command as the audio side received it, one line: "create-undo-data u1 'Title' m0 k-1",
// "change-param u1 g0 [0+1] 200 r", "submit-undo-data u1 ''", "remove-undo-data u1",
// "reset-param u1 g-1 e0 f0", else the name. Undo ids are numbered u1, u2 ... in the
// order they appear in ids (shared by the commands of one sequence); -1 is "u-".
class CCommandLines
{
public:
    std::string line(const Bytes& command)
    {
        CMemoryReader in(command.data(), int32_t(command.size()));
        CString nameText;
        if (takeMessage(readParamField(in, nameText)) != "")
            return "?";
        const std::string name = utf8(nameText);
        if (name == CCreateUndoDataMessage::kName) {
            CCreateUndoDataMessage message;
            EXPECT_EQ(takeMessage(message.read(in)), "");
            return name + " " + undo(message.undoId) + " '" + utf8(message.title) + "' m" +
                   std::to_string(message.mergeable) + " k" + std::to_string(message.mergeKey);
        }
        if (name == CSubmitUndoDataMessage::kName) {
            CSubmitUndoDataMessage message;
            EXPECT_EQ(takeMessage(message.read(in)), "");
            return name + " " + undo(message.undoId) + " '" + utf8(message.title) + "'";
        }
        if (name == CRemoveUndoDataMessage::kName) {
            CRemoveUndoDataMessage message;
            EXPECT_EQ(takeMessage(message.read(in)), "");
            return name + " " + undo(message.undoId);
        }
        if (name == CResetParamMessage::kName) {
            CResetParamMessage message;
            EXPECT_EQ(takeMessage(message.read(in)), "");
            return name + " " + undo(message.undoId) + " g" + std::to_string(message.group) + " e" +
                   std::to_string(message.element) + " f" + std::to_string(message.firstElement);
        }
        if (name == CChangeParamMessage::kName) {
            CChangeParamMessage message;
            EXPECT_EQ(takeMessage(message.read(in, nullptr)), "");
            const CAudioParamChange& change = message.change;
            std::string text = name + " " + undo(message.undoId) + " g" + std::to_string(change.group) + " [" +
                               std::to_string(change.elementStart) + "+" + std::to_string(change.elementCount) + "]";
            for (int64_t i = 0; i < change.valueCount(); ++i)
                text += " " + valueText(change.values[i], change.layout, change.data);
            return change.resize ? text + " r" : text;
        }
        return name;
    }

    std::string undo(int32_t id)
    {
        if (id == -1)
            return "u-";
        auto found = mIds.find(id);
        if (found == mIds.end())
            found = mIds.emplace(id, int(mIds.size()) + 1).first;
        return "u" + std::to_string(found->second);
    }

private:
    std::map<int32_t, int> mIds;
};

class UIParamTest : public AudioInterfaceTest
{
protected:
    void SetUp() override
    {
        AudioInterfaceTest::SetUp();
        registerUIParamTestClasses();
        CObject* modMain = CObject::sharedObject()->findChild("audio")->findChild("modMain");
        ASSERT_NE(modMain, nullptr);
        CObject* folder = nullptr;
        ASSERT_EQ(createWith(modMain, folder, "test:object", "ui-test", {}), Strings{});
        const Attributes common = {{"element-size", "1"}, {"converter", "cvt.linear"}, {"is-storable", "true"}};
        const std::vector<std::pair<std::string, Attributes>> defs = {
            {"width", {{"visual-name", "Width"}, {"min-values", "0"}, {"max-values", "1000"},
                       {"def-values", "50;50;50;50"}}},
            {"bands", {{"visual-name", "Bands"}, {"min-values", "0"}, {"max-values", "100"},
                       {"def-values", "1,2,3"}}},
            {"reversed", {{"visual-name", "Reversed"}, {"min-values", "20"}, {"max-values", "10"},
                          {"def-values", "15"}}},
            {"single", {{"visual-name", "Single"}, {"min-values", "0"}, {"max-values", "100"},
                        {"def-values", "7"}, {"is-single-group", "true"}}},
            {"label", {{"visual-name", "Label"}, {"data-type", "string"}, {"min-values", "0"},
                       {"max-values", "1"}, {"def-values", "Init"}}},
            {"group-names", {{"data-type", "string"}, {"converter", "cvt.text"}, {"min-values", "0"},
                             {"max-values", "1"}, {"def-values", "Main,Side,Aux,Extra"}}},
        };
        for (const auto& [name, attributes] : defs) {
            CAudioParamDef* def = nullptr;
            ASSERT_EQ(createWith(folder, def, "audio:param", name, withChanges(common, attributes)), Strings{})
                << name;
        }
    }

    // The instance, its own parameters bound, and the editor with its first answers in.
    void build()
    {
        buildInstance();
        const CAudioParamDefPrefix remap{"plugin", "audio"};
        for (const char* name : {"width", "bands", "reversed", "single", "label", "group-names"}) {
            ASSERT_TRUE(param(std::string("ui-test.") + name)->findDef(&remap, 1, nullptr, directContext())) << name;
        }
        editor = addEditor("editor", {{"group-names-param", modMain("ui-test.group-names")}});
        ASSERT_NE(editor.client, nullptr);
        tick();
        baseConnector->commands.clear();
    }

    // A bridge "ui.editor.<name>" on plugin.modMain.ui-test.<name> (another parameter
    // path when given), its information and values delivered.
    CParamBridge* bridge(const char* name, const std::string& path = "")
    {
        CParamBridge* made = addChild<CParamBridge>(
            editor.holder, name, "ui:param-bridge",
            {{"interface-client", "^client"},
             {"param", path.empty() ? modMain(std::string("ui-test.") + name) : path}});
        tick();
        return made;
    }

    // An owner "ui.editor.<name>" of the class (test:param-owner, test:view-owner).
    template <class Owner = CTestParamOwner>
    Owner* owner(const char* name, const Attributes& attributes = {}, const char* tag = "test:param-owner")
    {
        return addChild<Owner>(editor.holder, name, tag, attributes);
    }

    // A UI parameter under the owner, complete as the markup loader leaves it.
    CUIParam* uiParam(CObject* parent, const char* name, const Attributes& attributes)
    {
        CUIParam* made = addChild<CUIParam>(parent, name, "ui:ui-param", attributes);
        if (made)
            made->setInitState(CObject::kStateComplete);
        return made;
    }
    // The same bound to a bridge of ui.editor in a group.
    CUIParam* bound(CObject* parent, const char* name, const char* bridgeName, const char* group = "0",
                    Attributes more = {})
    {
        more.emplace_back("bridge", "ui.editor." + std::string(bridgeName));
        more.emplace_back("group-selector", group);
        return uiParam(parent, name, more);
    }

    // The commands the audio side ran since the last call, one line each.
    Strings commands()
    {
        Strings out;
        for (const Bytes& command : baseConnector->commands)
            out.push_back(lines.line(command));
        baseConnector->commands.clear();
        return out;
    }

    // The undo history's labels, as the base holds them.
    Strings history()
    {
        Strings out;
        CStringArray labels;
        int32_t position = 0;
        base->getHistory(labels, position);
        for (int32_t i = 0; i < labels.count(); ++i)
            out.push_back(utf8(labels[i]));
        return out;
    }

    // The audio side's value of one of these tests' parameters.
    double audioValue(const char* name, int32_t group = 0, int32_t element = 0)
    {
        return value(std::string("ui-test.") + name, group, element);
    }

    Editor editor;
    CCommandLines lines;
};

} // namespace zek::test
