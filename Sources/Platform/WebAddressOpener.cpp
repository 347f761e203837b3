#include "Platform/WebAddressOpener.h"

#include "Platform/ProcessRunner.h"

#include <cctype>

namespace zek::platform {

namespace {

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    return true;
}

} // namespace

bool isWebAddress(std::string_view address)
{
    for (std::string_view scheme : {std::string_view("http://"), std::string_view("https://")})
        if (startsWithIgnoringCase(address, scheme) && address.size() > scheme.size())
            return true;
    return false;
}

bool openWebAddress(const std::string& address)
{
    std::string failure;
    return openWebAddress(address, failure);
}

bool openWebAddress(const std::string& address, std::string& failure)
{
    failure.clear();
    if (!isWebAddress(address)) {
        failure = "\"" + address + "\" is not a web address (http:// or https://), so it was not opened.";
        return false;
    }
    // A child that cannot start the program ends with 127 (the shells' convention).
    constexpr int kNotStarted = 127;
    const int status = processRunner().run({"xdg-open", address});
    if (status == 0)
        return true;
    const std::string page = "The page " + address + " could not be opened: ";
    if (status == kNotStarted)
        failure = page + "\"xdg-open\" was not found on the search path (PATH); it comes with the xdg-utils package.";
    else if (status < 0)
        failure = page + "\"xdg-open\" could not be started.";
    else
        failure = page + "\"xdg-open\" ended with status " + std::to_string(status) + ".";
    return false;
}

} // namespace zek::platform
