// The application's start-up when it fails. The core tests run without an application
// (the application's own tests are in tests/App); a failure here stops start-up before
// anything is registered, so it leaves the process as it found it.

#include "Core/CApplication.h"
#include "Core/CErrorList.h"
#include "Core/CObject.h"
#include "support/RecordingConsole.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace zek;

namespace {

CErrorList* failingFileDialogInit()
{
    return ZEK_ERROR("@zekstr_Test_fileDialogInit The file dialogs cannot be prepared.");
}

bool contains(const std::vector<std::string>& lines, const std::string& part)
{
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(part) != std::string::npos; });
}

} // namespace

TEST(ApplicationStartUp, FailureIsPrintedOnceAndAbsorbed)
{
    ASSERT_EQ(CApplication::instance(), nullptr);
    ASSERT_EQ(CObject::sharedObject(), nullptr);
    CApplication::setFileDialogInit(failingFileDialogInit);
    {
        test::CRecordingConsole console;
        CApplication::runStartUp();
        const std::vector<std::string> lines = console.lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "The file dialogs cannot be prepared."), 1);
        // The start-up's own frame follows the message.
        EXPECT_TRUE(contains(lines, "Sources/Core/CApplication.cpp( "));
        EXPECT_FALSE(contains(lines, "Initializing application..."));
        EXPECT_EQ(CApplication::instance(), nullptr);
        EXPECT_EQ(CObject::sharedObject(), nullptr);

        // Unload finalises nothing.
        console.forget();
        CApplication::releaseAtUnload();
        EXPECT_TRUE(console.lines().empty());
    }
    CApplication::setFileDialogInit(nullptr);
}
