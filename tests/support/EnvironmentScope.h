#pragma once
// CEnvironmentScope: one environment variable set (or unset) while the object lives and
// put back as it was afterwards, also when a test ends early. Header only; the test's
// own thread (the environment is the process's).
//
//     CEnvironmentScope path("PATH", searchPathWith(standIn.folder()).c_str());

#include <cstdlib>
#include <optional>
#include <string>

namespace zek::test {

class CEnvironmentScope
{
public:
    // value null: the variable is unset for the scope.
    CEnvironmentScope(const char* name, const char* value) : mName(name)
    {
        if (const char* kept = std::getenv(name))
            mKept = kept;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~CEnvironmentScope()
    {
        if (mKept)
            setenv(mName.c_str(), mKept->c_str(), 1);
        else
            unsetenv(mName.c_str());
    }
    CEnvironmentScope(const CEnvironmentScope&) = delete;
    CEnvironmentScope& operator=(const CEnvironmentScope&) = delete;

private:
    std::string mName;
    std::optional<std::string> mKept;
};

// The search path (PATH) as it is now, with folder first: a stand-in program there is
// found before the real one.
inline std::string searchPathWith(const std::string& folder)
{
    const char* path = std::getenv("PATH");
    return folder + ":" + (path ? path : "");
}

} // namespace zek::test
