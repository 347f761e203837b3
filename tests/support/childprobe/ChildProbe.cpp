// A stand-in program for the child-process tests: it reports what it started with, as the
// system shows it in /proc, or waits with SIGTERM blocked.
//
//   zek_child_probe            prints, one a line: "fds:" and the open descriptors,
//                              "stdin:" and "stdout:" (what 0 and 1 are), "own-group:" 1
//                              when it leads a process group of its own, then the lines
//                              SigBlk, SigIgn and SigCgt of /proc/self/status
//   zek_child_probe --block-term
//                              blocks SIGTERM, prints "blocked", and waits (30 s at most)
//                              to be killed

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

std::string linkOf(const char* path)
{
    char target[256] = {};
    const ssize_t size = readlink(path, target, sizeof target - 1);
    return size > 0 ? std::string(target, size_t(size)) : std::string("?");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--block-term") == 0) {
        sigset_t term;
        sigemptyset(&term);
        sigaddset(&term, SIGTERM);
        sigprocmask(SIG_BLOCK, &term, nullptr);
        std::printf("blocked\n");
        std::fflush(stdout);
        for (int i = 0; i < 3000; ++i)
            usleep(10000);
        return 0;
    }
    // The descriptors first: nothing of ours is open yet but the listing's own.
    std::string fds;
    if (DIR* folder = opendir("/proc/self/fd")) {
        while (const dirent* entry = readdir(folder)) {
            if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == dirfd(folder))
                continue;
            fds += std::string(" ") + entry->d_name;
        }
        closedir(folder);
    }
    std::printf("fds:%s\n", fds.c_str());
    std::printf("stdin: %s\n", linkOf("/proc/self/fd/0").c_str());
    std::printf("stdout: %s\n", linkOf("/proc/self/fd/1").substr(0, 5).c_str());
    std::printf("own-group: %d\n", getpgid(0) == getpid() ? 1 : 0);
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigBlk:", 0) == 0 || line.rfind("SigIgn:", 0) == 0 || line.rfind("SigCgt:", 0) == 0)
            std::printf("%s\n", line.c_str());
    return 0;
}
