#pragma once
// Whole files for test expectations and fixtures, through the standard library only (so
// any test executable may use it, the framework's own file code included in what it
// checks).

#include <fstream>
#include <iterator>
#include <string>

namespace zek::test {

// The file's bytes; "" when it cannot be opened.
inline std::string readFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the file's contents with bytes (creating it).
inline void writeFileBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace zek::test
