// Link definitions ("audio:process-link"): the two ends with their ports, the state id
// and the bypass ids, and the message of every way an attribute can be wrong (what was
// read before the failure stays).

#include "Audio/CAudioProcessLinkDef.h"

#include "AudioGraphTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zek;
using namespace zek::test;

TEST(AudioProcessLinkDef, ReadsEndsStateAndBypassIds)
{
    struct Case
    {
        const char* name;
        Attributes attributes;
        const char* error;  // the first line, "" on success
        const char* source;
        int32_t sourcePort;
        const char* destination;
        int32_t destinationPort;
        int32_t stateId;
        std::vector<int32_t> bypassIds;
    };
    const Case cases[] = {
        {"source port",         {{"src", "modKoren/1"}, {"dst", "out"}},   "", "modKoren", 1, "out", 0, -1, {}},
        {"no port is port 0",   {{"src", "modKoren"}, {"dst", "out/2"}},   "", "modKoren", 0, "out", 2, -1, {}},
        {"hexadecimal port",    {{"src", "modKoren/0x1F"}, {"dst", "o/$a"}}, "", "modKoren", 31, "o", 10, -1, {}},
        {"own ends",            {{"src", "*"}, {"dst", "*/1"}},            "", "*", 0, "*", 1, -1, {}},
        {"names kept as written", {{"src", " a /1"}, {"dst", "b"}},        "", " a ", 1, "b", 0, -1, {}},
        {"trailing slash",      {{"src", "modKoren/"}, {"dst", "out"}},
         "Invalid port in the 'src' attribute value 'modKoren/' specified.", "", -1, "", 0, -1, {}},
        {"leading slash",       {{"src", "/1"}, {"dst", "out"}},
         "Invalid process in the 'src' attribute value '/1' specified.", "", 1, "", 0, -1, {}},
        {"negative port",       {{"src", "modKoren/-1"}, {"dst", "out"}},
         "Invalid port in the 'src' attribute value 'modKoren/-1' specified.", "", -1, "", 0, -1, {}},
        {"second slash",        {{"src", "modKoren/1/2"}, {"dst", "out"}},
         "Invalid port in the 'src' attribute value 'modKoren/1/2' specified.", "", -1, "", 0, -1, {}},
        {"port text",           {{"src", "a"}, {"dst", "out/x"}},
         "Invalid port in the 'dst' attribute value 'out/x' specified.", "a", 0, "", -1, -1, {}},
        {"no destination name", {{"src", "a"}, {"dst", "/0"}},
         "Invalid process in the 'dst' attribute value '/0' specified.", "a", 0, "", 0, -1, {}},
        {"no source",           {{"dst", "out"}},                          "No 'src' attribute defined.", "", 0, "", 0, -1, {}},
        {"no destination",      {{"src", "a"}},                            "No 'dst' attribute defined.", "", 0, "", 0, -1, {}},
        {"state -1",            {{"src", "a"}, {"dst", "b"}, {"state-id", "-1"}}, "", "a", 0, "b", 0, -1, {}},
        {"state 3",             {{"src", "a"}, {"dst", "b"}, {"state-id", "3"}},  "", "a", 0, "b", 0, 3, {}},
        {"state -2",            {{"src", "a"}, {"dst", "b"}, {"state-id", "-2"}},
         "Invalid state identifier '-2' specified.", "a", 0, "b", 0, -2, {}},
        {"state text",          {{"src", "a"}, {"dst", "b"}, {"state-id", "two"}}, "", "a", 0, "b", 0, -1, {}},
        {"bypass ids",          {{"src", "a"}, {"dst", "b"}, {"bypass-state-id", "3 x  0 -4"}}, "", "a", 0, "b", 0, -1, {3, 0}},
    };
    CDefinitionTree tree;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAudioProcessLinkDef* link = nullptr;
        const std::vector<std::string> lines = createWith(tree.root, link, "audio:process-link", "link", c.attributes);
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(lines.empty() ? "" : lines[0], c.error);
        if (*c.error) {
            ASSERT_GE(lines.size(), 2u);
            EXPECT_NE(lines[1].find("// link"), std::string::npos) << "a frame naming the definition";
        }
        EXPECT_EQ(utf8(link->sourceName()), c.source);
        EXPECT_EQ(link->sourcePort(), c.sourcePort);
        EXPECT_EQ(utf8(link->destinationName()), c.destination);
        EXPECT_EQ(link->destinationPort(), c.destinationPort);
        EXPECT_EQ(link->stateId(), c.stateId);
        EXPECT_EQ(std::vector<int32_t>(link->bypassIds().begin(), link->bypassIds().end()), c.bypassIds);
        CObject::destroy(link);
    }
}
