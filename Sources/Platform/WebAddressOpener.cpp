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
    if (!isWebAddress(address))
        return false;
    return processRunner().run({"xdg-open", address}) == 0;
}

} // namespace zek::platform
