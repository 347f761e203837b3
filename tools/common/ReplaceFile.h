#pragma once
// Writes a build tool's output beside the target and renames it over the target, so a
// failed write never leaves a partial file that the build would take as up to date.
// On failure prints "<path>: cannot write" to stderr and returns false.

#include <cstddef>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

namespace zek::tools {

inline bool replaceFile(const std::string& path, const void* data, size_t size)
{
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(static_cast<const char*>(data), std::streamsize(size));
        out.close();
        if (!out) {
            std::cerr << path << ": cannot write\n";
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::cerr << path << ": cannot write\n";
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace zek::tools
