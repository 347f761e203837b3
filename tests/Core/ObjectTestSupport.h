#pragma once
// Test classes and a fixture for the object model: classes that record their passes
// and attribute handlers, registered once per process under "test:" tags, and a tree
// with a shared object and one root.

#include "Core/CClassRegistry.h"
#include "Core/CErrorList.h"
#include "Core/CObject.h"
#include "support/TestText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zek::test {


// What the recording classes did, in order.
inline std::vector<std::string>& objectLog()
{
    static std::vector<std::string> log;
    return log;
}

// Records its passes ("init a (0 children)") and its "value" and "other" handlers
// ("a value=3"). The attribute "fail-pass" names a pass that fails; a handled value
// "fail" fails.
class CRecorderObject : public CObject
{
public:
    CErrorList* init() override
    {
        if (CErrorList* error = pass("init"))
            return error;
        return CObject::init();
    }
    CErrorList* initRuntime() override
    {
        if (CErrorList* error = pass("initRuntime"))
            return error;
        return CObject::initRuntime();
    }
    CErrorList* initChilds() override
    {
        if (CErrorList* error = pass("initChilds"))
            return error;
        return CObject::initChilds();
    }
    void uninit() override
    {
        objectLog().push_back("uninit " + utf8(getName()));
        CObject::uninit();
    }

    CErrorList* onValue(CVariant& value) { return handled("value", value); }
    CErrorList* onOther(CVariant& value) { return handled("other", value); }
    CErrorList* onPing() { objectLog().push_back("ping " + utf8(getName())); return nullptr; }
    CErrorList* onPingArgs(CVariantMap& arguments)
    {
        objectLog().push_back("ping-args " + utf8(getName()) + " count=" + std::to_string(arguments.count()));
        return nullptr;
    }

    static CObject* create() { return new CRecorderObject(); }
    static void registerClass(CClassInfo* info)
    {
        CObject::registerClass(info);
        info->setAttrHandler("value", &attrHandler<CRecorderObject, &CRecorderObject::onValue>);
        info->setAttrHandler("other", &attrHandler<CRecorderObject, &CRecorderObject::onOther>);
        info->setEventHandler("ping", &eventHandler<CRecorderObject, &CRecorderObject::onPing>);
        info->setEventHandlerWithArgs("ping-args", &eventHandlerWithArgs<CRecorderObject, &CRecorderObject::onPingArgs>);
    }

protected:
    CErrorList* handled(const char* which, CVariant& value)
    {
        const CString* text = nullptr;
        std::string shown = value.readString(text) ? utf8(*text) : "?";
        objectLog().push_back(utf8(getName()) + " " + which + "=" + shown);
        if (shown == "fail")
            return ZEK_ERROR("@zekstr_Test_handler_Fail Handler failed.");
        return nullptr;
    }

private:
    CErrorList* pass(const char* name)
    {
        objectLog().push_back(std::string(name) + " " + utf8(getName()) + " (" + std::to_string(childCount()) +
                              " children)");
        if (getAttrString("fail-pass") == name)
            return ZEK_ERROR("@zekstr_Test_pass_Fail Pass failed.");
        return nullptr;
    }
};

// Replaces the "value" handler of its base.
class CDerivedRecorder : public CRecorderObject
{
public:
    CErrorList* onDerivedValue(CVariant& value) { return handled("derived-value", value); }

    static CObject* create() { return new CDerivedRecorder(); }
    static void registerClass(CClassInfo* info)
    {
        CRecorderObject::registerClass(info);
        info->setAttrHandler("value", &attrHandler<CDerivedRecorder, &CDerivedRecorder::onDerivedValue>);
    }
};

inline CObject* createNothing()
{
    return nullptr;
}

inline void registerTestClasses()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    static const CClassTableEntry table[] = {
        {"test:plain", CObject::create, CObject::registerClass},
        {"test:recorder", CRecorderObject::create, CRecorderObject::registerClass},
        {"test:derived", CDerivedRecorder::create, CDerivedRecorder::registerClass},
        {"test:nothing", createNothing, CObject::registerClass},
        {nullptr, nullptr, nullptr},
    };
    EXPECT_EQ(takeMessage(CClassRegistry::registerClassTable(table)), "");
}

// A shared object and a root, both without listener registry.
class ObjectTreeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        registerTestClasses();
        objectLog().clear();
        shared = CObject::create();
        shared->initAsRoot(nullptr);
        CObject::setSharedObject(shared);
        root = CObject::create();
        root->initAsRoot(nullptr);
    }
    void TearDown() override
    {
        CObject::destroy(root);
        CObject::setSharedObject(nullptr);
        CObject::destroy(shared);
    }

    // A child, created and named, not initialised.
    CObject* add(CObject* owner, const char* name, const char* tag = "test:plain")
    {
        CObject* child = nullptr;
        EXPECT_EQ(takeMessage(owner->createChild(child, tag, name, false)), "") << name;
        return child;
    }

    CObject* root = nullptr;
    CObject* shared = nullptr;
};

} // namespace zek::test
