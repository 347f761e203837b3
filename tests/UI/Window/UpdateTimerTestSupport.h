#pragma once
// The update timers' surroundings for tests: the run-time template
// "ui:update-timer-group" (system timer "core:timer", as the product's markup has it)
// loaded into an object, and the window shared data at "<owner>.window-shared-data",
// where update timers look for it when the owner is the root's "ui".

#include "../../Core/MarkupTestSupport.h"

#include "Core/CObject.h"
#include "UI/Window/CWindowSharedData.h"
#include "support/TestText.h"

#include <gtest/gtest.h>

namespace zek::test {

inline const char* const kUpdateTimerTemplatesXml =
    "<ui><template name='ui:update-timer-group' class='ui:update-timer-group' interval='' timer-tag='core:timer'/>"
    "</ui>";

// Loads the template into owner and makes the shared data below it, all passes run.
inline CWindowSharedData* addTimerSharedData(CObject* owner, CTestDocuments& documents)
{
    documents.embed("UpdateTimerTemplates.xml", compileXml(kUpdateTimerTemplatesXml));
    EXPECT_EQ(takeMessage(owner->loadXMLData("UpdateTimerTemplates.xml", false)), "");
    CWindowSharedData* shared = nullptr;
    EXPECT_EQ(takeMessage(owner->createChild(shared, "ui:window-shared-data", "window-shared-data", false, nullptr,
                                             nullptr)),
              "");
    return shared;
}

} // namespace zek::test
