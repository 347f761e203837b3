#pragma once
// The clipboard for plain text (UTF-8). It lives in this process: text put on it is seen
// by every plug-in instance of the process, not by other programs. Safe from any thread.

#include <cstddef>

namespace zek::platform {

// Replaces the clipboard's contents by the bytes (copied); a length of 0 empties it.
// The bytes are kept as given, a 0 byte included.
void setClipboardText(const char* utf8, size_t length) noexcept;

// Receives the clipboard's contents: the bytes and their count, valid only during the call.
using CClipboardReader = void (*)(void* context, const char* utf8, size_t length);

// Calls the reader once with the clipboard's contents (a count of 0 when it is empty).
// The clipboard stays locked during the call: the reader must not use the clipboard.
void getClipboardText(CClipboardReader reader, void* context) noexcept;

} // namespace zek::platform
