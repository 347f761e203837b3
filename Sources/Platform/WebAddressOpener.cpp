/*
 * Hands a web address to xdg-open and words the failures for the user. What goes wrong at the
 * start comes back through startWebAddressOpener's failure text; what shows only in the exit
 * status is worded by webAddressOpenerFailure, once the caller has that status. Both use notFound,
 * so a missing program reads the same either way.
 */
#include "Platform/WebAddressOpener.h"

#include "Platform/ChildProcess.h"
#include "Platform/ProcessRunner.h"
#include "Platform/ProcessSpawn.h"

#include <cctype>

namespace zek::platform {

namespace {

// A child that cannot start the program ends with 127 (the shells' convention).
constexpr int kNotStarted = 127;

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    return true;
}

std::string pageNotOpened(const std::string& address)
{
    return "The page " + address + " could not be opened: ";
}

std::string notFound(const std::string& address)
{
    return pageNotOpened(address) +
           "\"xdg-open\" was not found on the search path (PATH); it comes with the xdg-utils package.";
}

} // namespace

bool isWebAddress(std::string_view address)
{
    for (std::string_view scheme : {std::string_view("http://"), std::string_view("https://")})
        if (startsWithIgnoringCase(address, scheme) && address.size() > scheme.size())
            return true;
    return false;
}

std::unique_ptr<CChildProcess> startWebAddressOpener(const std::string& address, std::string& failure)
{
    failure.clear();
    if (!isWebAddress(address)) {
        failure = "\"" + address + "\" is not a web address (http:// or https://), so it was not opened.";
        return nullptr;
    }
    // Its output is not read, and the browser it starts inherits it: /dev/null.
    std::string reason;
    std::unique_ptr<CChildProcess> opener = processRunner().start({"xdg-open", address}, CChildOutput::Discarded, reason);
    if (opener)
        return opener;
    // The search path is looked up only after a failed start, to choose between the two messages.
    failure = findProgram("xdg-open", processSearchPath()).empty()
                  ? notFound(address)
                  : pageNotOpened(address) + "\"xdg-open\" could not be started (" + reason + ").";
    return nullptr;
}

std::string webAddressOpenerFailure(const std::string& address, int exitStatus)
{
    if (exitStatus <= 0)
        return {};
    if (exitStatus == kNotStarted)
        return notFound(address);
    return pageNotOpened(address) + "\"xdg-open\" ended with status " + std::to_string(exitStatus) + ".";
}

} // namespace zek::platform
