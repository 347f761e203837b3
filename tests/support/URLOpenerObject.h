#pragma once
// A "ui:url-opener" object under a root of its own, as the editor's links make one: its
// "url" set from UTF-8 text, and "open-url" run as a click on the link runs it. The root,
// and the opener with it, go with this object.

#include "Core/CObject.h"
#include "Core/CObjectListenerRegistry.h"
#include "support/TestText.h"

#include <gtest/gtest.h>

#include <string>

namespace zek::test {

class CURLOpenerObject
{
public:
    CURLOpenerObject() : mRoot(CObject::create())
    {
        mRoot->initAsRoot(new CObjectListenerRegistry());
        EXPECT_EQ(takeMessage(mRoot->createChild(mOpener, "ui:url-opener", "url-opener", false)), "");
    }
    ~CURLOpenerObject() { CObject::destroy(mRoot); }
    CURLOpenerObject(const CURLOpenerObject&) = delete;
    CURLOpenerObject& operator=(const CURLOpenerObject&) = delete;

    // The message of what setting "url" returned ("" when it was taken).
    std::string setURL(const char* url)
    {
        CString text;
        text.setFromUTF8(url);
        return mOpener ? takeMessage(mOpener->setAttribute("url", text, true)) : "no opener";
    }
    // The message of what "open-url" returned ("" when it went without a word).
    std::string open() { return mOpener ? takeMessage(mOpener->runEvent("open-url")) : "no opener"; }

private:
    CObject* mRoot;
    CObject* mOpener = nullptr;
};

} // namespace zek::test
