#pragma once
// The lines a recording console saw that begin with a prefix: a control's own messages
// among those of the objects around it (the test palette reports every colour it lacks).

#include "support/RecordingConsole.h"

#include <string>
#include <vector>

namespace zek::test {

inline std::vector<std::string> linesStartingWith(const CRecordingConsole& console, const std::string& prefix)
{
    std::vector<std::string> out;
    for (const std::string& line : console.lines())
        if (line.rfind(prefix, 0) == 0)
            out.push_back(line);
    return out;
}

} // namespace zek::test
