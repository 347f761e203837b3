#pragma once
// Messages for the user. This platform has no window of its own to show them in, so a
// message is printed, line by line, through a printer that the framework installs (its
// log); with no printer installed it goes nowhere.

namespace zek::platform {

// Receives one line of text (UTF-8, without a line end).
using CLinePrinter = void (*)(void* context, const char* line);

// Installs the printer with its context; a null printer removes it. Waits until a message
// being printed through the previous printer is done, so the previous context may be
// released once this returns.
void setAlertPrinter(CLinePrinter printer, void* context) noexcept;

// Prints the title as one line (unless it is empty), then each line of the message (split
// at "\n"; a final line end adds no empty line). The lines of one message are printed
// together, never interleaved with another message's. Safe from any thread; a printer
// may itself show a message.
void showAlert(const char* title, const char* message) noexcept;

} // namespace zek::platform
