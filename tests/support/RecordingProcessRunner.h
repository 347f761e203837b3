#pragma once
// A process runner that starts nothing: it keeps each argument vector it is asked to run
// or start and answers with a fixed exit status (a start gives a child that has already
// ended with it). Installed for its lifetime.

#include "Platform/ChildProcess.h"
#include "Platform/ProcessRunner.h"

#include <memory>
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

    std::unique_ptr<platform::CChildProcess> start(const std::vector<std::string>& arguments,
                                                   platform::CChildOutput, std::string& error) override
    {
        error.clear();
        runs.push_back(arguments);

        return std::make_unique<CEndedChild>(mExitStatus);
    }

    std::vector<std::vector<std::string>> runs;

private:
    class CEndedChild final : public platform::CChildProcess
    {
    public:
        explicit CEndedChild(int exitStatus) { ended(exitStatus); }
        bool poll() override { return true; }
        void terminate() override {}
        void leaveRunning() override {}
    };

    int mExitStatus;
    platform::CProcessRunnerScope mScope;
};

} // namespace zek::test
