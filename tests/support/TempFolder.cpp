#include "support/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace zek::test {

CTempFolder::CTempFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "brevantis-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temp folder");
    mPath = pattern;
}

CTempFolder::~CTempFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(mPath, ignored);
}

} // namespace zek::test
