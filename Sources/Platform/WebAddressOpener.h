#pragma once
// Opening a web address in the user's default browser: "xdg-open" with the address as its
// one argument, started through the process runner (Platform/ProcessRunner.h) from an
// argument vector, never a shell, so no character of the address can change the command.
//
// Only web addresses are handed on: text that begins with "http://" or "https://" (the
// scheme in any case) and has something after it. Anything else (a file path, another
// scheme such as "file:" or "javascript:", an argument beginning with "-", the empty
// text) would make the desktop open a local file or program instead of a page, and is
// refused without starting anything.
//
// Threads: the UI thread; openWebAddress waits until "xdg-open" returns (it hands the
// address to the browser and ends).

#include <string>
#include <string_view>

namespace zek::platform {

// Whether the text is a web address that openWebAddress hands on.
bool isWebAddress(std::string_view address);

// Runs {"xdg-open", address} for a web address. True when it ran and ended with status 0;
// false when the address was refused or the program failed or could not be started.
bool openWebAddress(const std::string& address);
// The same; when it returns false, failure tells the user why in one sentence that names
// what is missing ("xdg-open" not found on the search path, a status it ended with, an
// address that is no web address).
bool openWebAddress(const std::string& address, std::string& failure);

} // namespace zek::platform
