#pragma once
// Opening a web address in the user's default browser: "xdg-open" with the address as its
// one argument, started through the process runner (Platform/ProcessRunner.h) from an
// argument vector, never a shell, so no character of the address can change the command.
// Its standard output is /dev/null (CChildOutput::Discarded): nothing reads it, and the
// browser it starts keeps it after it has ended. Its standard error stays the host's.
//
// Only web addresses are handed on: text that begins with "http://" or "https://" (the
// scheme in any case) and has something after it. Anything else (a file path, another
// scheme such as "file:" or "javascript:", an argument beginning with "-", the empty
// text) would make the desktop open a local file or program instead of a page, and is
// refused without starting anything.
//
// Nothing here waits for "xdg-open": it is started and handed back to the caller, who
// watches it (Platform/ChildWatch.h) and hears how it ended (webAddressOpenerFailure).
//
// Threads: the UI thread.

#include <memory>
#include <string>
#include <string_view>

namespace zek::platform {

class CChildProcess;

// Whether the text is a web address that startWebAddressOpener hands on.
bool isWebAddress(std::string_view address);

// Starts {"xdg-open", address} for a web address and returns at once with the running
// program. Null when the address was refused or the program could not be started:
// failure then tells the user why in one sentence that names what is missing ("xdg-open"
// not found on the search path, an address that is no web address).
std::unique_ptr<CChildProcess> startWebAddressOpener(const std::string& address, std::string& failure);
// The sentence for an opener that ended with that exit status (-1: unknown); empty for
// one that handed the address on (0, or unknown).
std::string webAddressOpenerFailure(const std::string& address, int exitStatus);

} // namespace zek::platform
