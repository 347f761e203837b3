#pragma once
// A process runner that starts nothing: it keeps each argument vector it is asked to run
// and answers with a fixed exit status. Installed for its lifetime.

#include "Platform/ProcessRunner.h"

#include <string>
#include <vector>

namespace zek::test {

class CRecordingProcessRunner : public platform::CProcessRunner
{
public:
    explicit CRecordingProcessRunner(int exitStatus = 0) : mExitStatus(exitStatus), mScope(*this) {}

    int run(const std::vector<std::string>& arguments) override
    {
        runs.push_back(arguments);
        return mExitStatus;
    }

    std::vector<std::vector<std::string>> runs;

private:
    int mExitStatus;
    platform::CProcessRunnerScope mScope;
};

} // namespace zek::test
