#pragma once
// The clipboard for plain text (UTF-8). It lives in this process: text put on it is seen
// by every plug-in instance of the process. While a window system shares a clipboard with
// other programs (the X selection: CSystemClipboard, installed by the X11 back-end), text
// set on the thread that installed it is offered to them too, and a read on that thread
// takes their text when another program holds the clipboard. Safe from any thread.

#include <cstddef>
#include <string>

namespace zek::platform {

// Replaces the clipboard's contents by the bytes (copied); a length of 0 empties it.
// The bytes are kept as given, a 0 byte included.
void setClipboardText(const char* utf8, size_t length) noexcept;

// Receives the clipboard's contents: the bytes and their count, valid only during the call.
using CClipboardReader = void (*)(void* context, const char* utf8, size_t length);

// Calls the reader once with the clipboard's contents (a count of 0 when it is empty).
// The clipboard stays locked during the call: the reader must not use the clipboard.
void getClipboardText(CClipboardReader reader, void* context) noexcept;

// The clipboard a window system shares with other programs. Called only on the thread
// that added it, never with the process's clipboard locked.
class CSystemClipboard
{
public:
    virtual ~CSystemClipboard();
    // The process's text changed: offer it to the other programs.
    virtual void textSet(const std::string& utf8) = 0;
    // True with the text when another program holds the clipboard and gives it as text.
    // May wait a little for that program's answer.
    virtual bool readForeignText(std::string& utf8) = 0;
};

// The calling thread's system clipboard from now on (the last added serves), until it is
// removed; remove before the object dies. Unknown objects are ignored.
void addSystemClipboard(CSystemClipboard* clipboard);
void removeSystemClipboard(CSystemClipboard* clipboard);

} // namespace zek::platform
