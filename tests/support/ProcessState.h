#pragma once
// What the system knows of a process, read from /proc: whether it runs, whether any
// record of it is left (a zombie is one, until its parent reaps it), and this process's
// threads.

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace zek::test {

// A process of that id runs (a zombie does not count).
inline bool processIsRunning(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (pid <= 0 || !std::getline(stat, line))
        return false;
    // The state follows the command name in parentheses, which may hold anything.
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// The system still keeps a record of the process: running, or a zombie not reaped.
inline bool processExists(int pid)
{
    return pid > 0 && access(("/proc/" + std::to_string(pid)).c_str(), F_OK) == 0;
}

// The threads of this process, and those among them with the name (as a thread names
// itself, at most 15 characters).
inline int threadCount()
{
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return int(std::distance(tasks, std::filesystem::directory_iterator()));
}
inline int threadsNamed(const std::string& name)
{
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        std::getline(comm, line);
        count += line == name;
    }
    return count;
}

} // namespace zek::test
