#pragma once
// A fresh folder under the system's temp folder, removed with everything in it when the
// fixture dies. Tests point every store, bundle folder and log path into one.

#include <string>

namespace zek::test {

class CTempFolder
{
public:
    CTempFolder();
    ~CTempFolder();
    CTempFolder(const CTempFolder&) = delete;
    CTempFolder& operator=(const CTempFolder&) = delete;

    // Absolute path without a trailing slash.
    const std::string& path() const { return mPath; }
    // path() + "/" + relative.
    std::string file(const std::string& relative) const { return mPath + "/" + relative; }

private:
    std::string mPath;
};

} // namespace zek::test
