#pragma once
// The framework key codes: the "keycode" argument of "key-press" and "key-release". A
// text key sends its character's own code (1 to kLastCharacter); the other keys and the
// editing commands have codes of their own in the private-use area. The window layer
// translates the platform's keys and Command combinations into these codes; text views
// and the on-screen keyboard read them.

#include <cstdint>

namespace zek::keycode {

// Characters: codes 1 to kLastCharacter are the character's Unicode value.
constexpr uint32_t kFirstCharacter = 1;
constexpr uint32_t kLastCharacter = 0xDFFF;

// Keys.
constexpr uint32_t kEscape = 0xE001;
constexpr uint32_t kInsert = 0xE002;
constexpr uint32_t kDelete = 0xE003;     // forward delete
constexpr uint32_t kBackspace = 0xE004;
constexpr uint32_t kTab = 0xE005;
constexpr uint32_t kEnter = 0xE006;      // Return and keypad Enter
constexpr uint32_t kHome = 0xE007;
constexpr uint32_t kEnd = 0xE008;
constexpr uint32_t kPageUp = 0xE009;
constexpr uint32_t kPageDown = 0xE00A;
constexpr uint32_t kLeft = 0xE00B;
constexpr uint32_t kRight = 0xE00C;
constexpr uint32_t kUp = 0xE00D;
constexpr uint32_t kDown = 0xE00E;
// Never delivered to views: the key translation drops them.
constexpr uint32_t kUndelivered1 = 0xE00F;
constexpr uint32_t kUndelivered2 = 0xE010;
// A bare Shift or Caps Lock: typed for the key after it (a capital), nothing by itself.
// Never delivered to views either; a text field, and a name on its way, keep it from the
// host as they keep the letter it types.
constexpr uint32_t kTypingModifier = 0xE011;

// Editing commands.
constexpr uint32_t kSelectAll = 0xE014;
constexpr uint32_t kCut = 0xE015;
constexpr uint32_t kCopy = 0xE016;
constexpr uint32_t kPaste = 0xE017;
constexpr uint32_t kUndo = 0xE018;
constexpr uint32_t kRedo = 0xE019;

constexpr bool isCharacter(uint32_t code)
{
    return code >= kFirstCharacter && code <= kLastCharacter;
}

// The keys that move a list's selection: Up, Down, Page Up, Page Down, Home, End.
constexpr bool movesInList(uint32_t code)
{
    return code == kUp || code == kDown || code == kPageUp || code == kPageDown || code == kHome || code == kEnd;
}

// What the view that has the key focus does with keys: a list moves in itself and takes
// Return; a text field types and edits. Every key its role does not use is the host's.
enum class CKeyRole
{
    None,
    List,
    TextEdit,
};

// The keys that type or edit text without Command or Option: a printable character,
// Backspace, Delete, the arrows, Home, End, Return, Escape, Tab.
constexpr bool typesOrEditsText(uint32_t code)
{
    return (isCharacter(code) && code >= 0x20 && code != 0x7F) || code == kBackspace || code == kDelete ||
           code == kLeft || code == kRight || code == kUp || code == kDown || code == kHome || code == kEnd ||
           code == kEnter || code == kEscape || code == kTab;
}

// Whether a view of the role uses a key press. The code is as the window layer delivers
// it: with Command held only the editing commands, the word moves (Left, Right, Home, End)
// and the word deletes (Backspace, Delete) remain; Option held is a host's shortcut.
constexpr bool roleUsesKey(CKeyRole role, uint32_t code, bool command, bool option)
{
    if (code == 0 || option)
        return false;
    switch (role) {
    case CKeyRole::List:
        return !command && (movesInList(code) || code == kEnter);
    case CKeyRole::TextEdit:
        if (code >= kSelectAll && code <= kRedo)
            return true;
        if (command)
            return code == kLeft || code == kRight || code == kHome || code == kEnd || code == kBackspace ||
                   code == kDelete;
        return typesOrEditsText(code) || code == kPageUp || code == kPageDown || code == kTypingModifier;
    case CKeyRole::None:
        break;
    }
    return false;
}

} // namespace zek::keycode
