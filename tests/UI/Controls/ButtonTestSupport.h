#pragma once
// Buttons on the real audio side (the parameter controls' fixture): "test:button" is a
// CButton that writes down, in one log, what the view core would do for it - view states
// switched ("+pushed", "-hover pushed"), command lists run ("cmd mouse-press"), the pushed
// look reported ("look 1"/"look 0"), popup toggles and results ("toggle",
// "result index=2 combine=1 text=C") - and keeps its active view states. A command list
// may be given an action (the markup's commands stand-in), and the popup may be made to
// open on a toggle.

#include "ParamControlTestSupport.h"

#include "Core/CStringArray.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/ControlsClassTable.h"
#include "UI/Parameters/CValueList.h"
#include "UI/Presets/PresetsClassTable.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace zek::test {

// What the view core does for a view on "set-state"/"unset-state", reduced to the set of
// active names, with a log line per switch.
template <class Base>
class CStateRecorder : public Base
{
public:
    CErrorList* onSetState(CVariantMap& arguments) override { return switchStates(arguments, true); }
    CErrorList* onUnsetState(CVariantMap& arguments) override { return switchStates(arguments, false); }

    bool hasState(const char* name) const { return states.count(name) > 0; }

    std::vector<std::string> log;
    std::set<std::string> states;

private:
    CErrorList* switchStates(CVariantMap& arguments, bool on)
    {
        const std::string names = utf8(arguments.getString("state"));
        log.push_back((on ? "+" : "-") + names);
        CStringArray parts;
        CString(names.c_str()).split(parts, ' ', true, true);
        for (int32_t i = 0; i < parts.count(); ++i) {
            if (on)
                states.insert(utf8(parts[i]));
            else
                states.erase(utf8(parts[i]));
        }
        return nullptr;
    }
};

template <class Base>
class CTestButtonOf : public CStateRecorder<Base>
{
public:
    static CObject* create() { return new CTestButtonOf(); }

    std::vector<std::string> take()
    {
        std::vector<std::string> out = this->log;
        this->log.clear();
        return out;
    }

    // Actions of command lists by event name.
    std::map<std::string, std::function<CErrorList*()>> commands;
    // A "popup-toggle" opens the popup.
    bool popupOpensOnToggle = false;
    bool popupOpen = false;

    CErrorList* onPushedChanged(bool pushedLook) override
    {
        this->log.push_back(pushedLook ? "look 1" : "look 0");
        return Base::onPushedChanged(pushedLook);
    }
    CErrorList* onPopupToggle(CVariantMap& arguments) override
    {
        this->log.push_back("toggle");
        if (popupOpensOnToggle)
            popupOpen = true;
        return Base::onPopupToggle(arguments);
    }
    CErrorList* onPopupResult(CVariantMap& arguments) override
    {
        std::string line = "result index=" + utf8(arguments.getString("index"));
        if (arguments.findValue("combine-changes"))
            line += " combine=" + utf8(arguments.getString("combine-changes"));
        if (arguments.findValue("text"))
            line += " text=" + utf8(arguments.getString("text"));
        this->log.push_back(line);
        return nullptr;
    }

protected:
    CErrorList* runCommandList(const char* eventName, CVariantMap* arguments) override
    {
        this->log.push_back(std::string("cmd ") + eventName);
        auto found = commands.find(eventName);
        if (found != commands.end())
            return found->second();
        return Base::runCommandList(eventName, arguments);
    }
    bool isPopupOpen() override { return popupOpen; }
};

using CTestButton = CTestButtonOf<CButton>;

inline void registerButtonTestClasses()
{
    registerClassTableOnce(controlsClassTable());
    registerClassTableOnce(presetsClassTable());
    static const CClassTableEntry table[] = {
        {"test:button", CTestButton::create, CButton::registerClass},
        {nullptr, nullptr, nullptr},
    };
    registerClassTableOnce(table);
}

// Runs an event with text arguments; the error's message line, empty on success.
inline std::string run(CObject* object, const char* event, const Attributes& arguments = {})
{
    CVariantMap map;
    for (const auto& [key, value] : arguments)
        map.get(key.c_str())->value.setFromString(CString(value.c_str()));
    return takeMessage(object->runEvent(CString(event), map));
}
// Sets an attribute with its handler run at once.
inline std::string setAttr(CObject* object, const char* name, const char* value)
{
    return takeMessage(object->setAttribute(CString(name), CString(value), true));
}

class ButtonTest : public ParamControlTest
{
protected:
    void SetUp() override
    {
        ParamControlTest::SetUp();
        registerButtonTestClasses();
    }

    // A test button under the main view.
    template <class T = CTestButton>
    T* button(const char* name, const Attributes& attributes = {}, const char* tag = "test:button")
    {
        T* made = addChild<T>(mainView, name, tag, attributes);
        if (made)
            made->log.clear();
        return made;
    }

    // Loads the XML's root children under the owner (the root element stands for it),
    // every pass run; the error text.
    std::string load(CObject* owner, const std::string& xml)
    {
        const std::string name = "ButtonMarkup" + std::to_string(++mDocuments) + ".xml";
        timerDocuments.embed(name, compileXml(xml));
        return takeMessage(owner->loadXMLData(CString(name.c_str()), false));
    }

    // A manual value list "ui.main.<name>" holding the texts.
    CValueList* valueList(const std::string& name, const std::vector<const char*>& texts)
    {
        CValueList* list = addChild<CValueList>(mainView, name.c_str(), "ui:value-list-manual", {});
        if (list)
            setTexts(list, texts);
        return list;
    }
    void setTexts(CValueList* list, const std::vector<const char*>& texts)
    {
        CStringArray items;
        for (const char* text : texts)
            items.add(CString(text));
        EXPECT_EQ(takeMessage(list->setValues(items)), "");
    }

private:
    int mDocuments = 0;
};

} // namespace zek::test
