#pragma once
// The child process waited for: what the spawning runner's run and runWithOutput
// (Platform/ProcessRunner.h) are, so that one start serves both the runner and the
// child watched without waiting (Platform/ChildProcess.h).

#include <string>
#include <vector>

namespace zek::platform {

// Starts the program as startChildProcess does, its standard output collected into
// *output (at most CChildProcess::kMaxOutputBytes), or left the caller's when output is
// null, and waits until the program has ended, reading its output meanwhile. Result: its
// exit status; 127 when it could not be executed; -1 when it could not be started (an
// empty vector included), did not end normally or was reaped by someone else.
int runChildProcess(const std::vector<std::string>& arguments, std::string* output);

} // namespace zek::platform
