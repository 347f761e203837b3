#pragma once
// CPendingEdit: a name box on its way. Some clicks ask for a box that opens later: a new
// preset's opens once the audio side has captured the sound, a new bank's at the lists'
// next update, a click-and-wait rename's after its wait. Keys the user types meanwhile
// are for that box, however busy the host: the window shared data keeps one pending edit
// for the editor, and its windows' content views offer it every key before they route it.
//
// What it keeps: keys that type or edit text (characters, Backspace, Delete, the arrows,
// Home, End, Return, Escape, Tab), each with its own event time, and the bare Shift and
// Caps Lock presses typed with them (held back from the host, not handed to the box). A
// key with Command, Control or Option held, a function key, and every key after one that
// ends an edit (Return, Escape, Tab) go where they would go with no edit on its way: the
// host gets a shortcut once and unchanged. Begun for a click-and-wait, a key that moves
// in the list (UI/KeyCodes.h movesInList) ends it, its keys dropped, and goes on to the
// list.
//
// Time. A key is judged by its own time only, never by when the loop hands it over or
// when the box opens: a key typed within kWaitSeconds of the asking click is the name's
// however late the box opens; a later one, and every key after it, goes where it would
// go, and the keys kept wait for the box. Times are seconds of the window system's clock
// of input (the X11 back-end's never wraps and is never 0); a time of 0 is unknown and
// the loop's clock stands in (the headless back-end's clock of input is the loop's).
// A key more than kWaitSeconds before the start is late too: a clock that jumped back
// never keeps keys for ever.
//
// How it ends:
// - its box opens: the list takes the keys (takeKeysFor) and hands them to the box in
//   order (handKeys), before any later event;
// - a press, its window closing or the editor going (endByPress): the owner hears the
//   keys typed so far (CPendingEditOwner), which name the entry as an open box's would
//   (nothing when none were typed), and no box opens later;
// - drop: the list lost the keys (its blur), or the owner gave up on the box.
// A new one replaces the one on its way, whose keys are dropped.
//
// Objects are named by full names and resolved when used: an owner that went hears
// nothing. Threads: the UI thread.

#include "Core/CString.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace zek {

class CErrorList;
class CObject;

class CPendingEdit
{
public:
    // One key kept for the box: its framework key code (UI/KeyCodes.h), Shift, and when
    // the user typed it (the window system's clock of input).
    struct CKey
    {
        uint32_t keyCode = 0;
        bool shift = false;
        double time = 0.0;
    };
    using CKeys = std::vector<CKey>;

    static constexpr double kWaitSeconds = 2.0;
    static constexpr size_t kMaxKeys = 64;

    // Begins an edit on its way for the box of the list (full name), asked for at
    // startTime (the asking click's own time; 0 when unknown: the loop's clock now). owner (full name of a CPendingEditOwner)
    // hears a press with token; listKeysEnd: a key that moves in the list ends it.
    void begin(const CString& list, const CString& owner, int32_t token, double startTime, bool listKeysEnd);
    bool isOn() const { return mOn; }
    // On its way for the list's box (and, unless token is -1, for that token).
    bool isFor(const CString& list, int32_t token = -1) const;

    // The list (full name) it is on its way for; empty when none is.
    const CString& list() const { return mList; }

    // A key typed (its framework code, keycode::kTypingModifier for a bare Shift or Caps
    // Lock; modifiers as the window system's kModifier* bits): true when it is kept for
    // the box (a typing modifier is kept, never handed on); false when it goes on (not one
    // for a name, one after an ending key, a list move that ended it, or one typed
    // kWaitSeconds after the start, which ends the taking of keys and leaves those kept
    // to the box).
    bool takeKey(uint32_t keyCode, uint32_t modifiers, double time);
    // The list's box opens: ends the edit on its way for the list and gives its keys
    // (none when it is not for the list), however late it opens.
    CKeys takeKeysFor(const CString& list);
    // Hands keys to the box, each as "key-press" {"keycode", "is-ctrl" 0, "is-shift",
    // "is-alt" 0} to what keyFocus gives then (a key may end the box); stops when it
    // gives nothing.
    [[nodiscard]] static CErrorList* handKeys(const CKeys& keys, const std::function<CObject*()>& keyFocus);

    // A press came before the box opened, or its window closes, or the editor goes: the
    // owner (found from finder) hears the keys typed so far; while it does, the box may
    // open and take them (takeKeysFor).
    [[nodiscard]] CErrorList* endByPress(CObject& finder);
    // Ends it; its keys are dropped.
    void drop();
    // drop when it is for the list (token as in isFor).
    void dropFor(const CString& list, int32_t token = -1);

private:
    bool mOn = false;
    bool mTakingKeys = false; // no more after a key that ends the edit, or once a press ends it
    bool mListKeysEnd = false;
    CString mList;
    CString mOwner;
    int32_t mToken = -1;
    double mStartTime = 0.0;
    CKeys mKeys;
};

// What a pending edit's owner does when a press comes before the box opened: keys typed
// so far name the entry as the box would (none: nothing), and the box it waited for does
// not open later.
class CPendingEditOwner
{
public:
    virtual ~CPendingEditOwner() = default;
    [[nodiscard]] virtual CErrorList* pendingEditPressed(int32_t token, const CPendingEdit::CKeys& keys) = 0;
};

} // namespace zek
