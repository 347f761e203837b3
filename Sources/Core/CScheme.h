#pragma once
// CScheme: attaching an object to a scheme. A scheme is an ordinary object whose
// attributes serve as shared settings: attaching copies the scheme's attributes (all of
// them, or a listed few, possibly under other names) onto the object and binds them, so
// that every later change of those attributes in the scheme reaches the object. The
// binding is the one a live reference makes (Core/CObject.h): an entry in the scheme's
// attribute subscribers and the scheme in the object's subscriptions; it lasts until
// either object is uninitialised.
//
// A scheme value is words separated by blanks (runs of blanks count as one):
//   "style"                  the whole scheme, every attribute under its own name
//   "style color size"       the listed attributes under their own names
//   "style color=tint"       the scheme's "color" bound to the object's "tint"
//   "/panel.style color"     the scheme named by a path from the object
// The first word names the scheme: with a leading "/" the rest is a path (findObject
// from the object); otherwise a child name, looked up among the object's children, then
// its owner's and so on upwards, the child with the smallest index of the first object
// that has one by that base name. In a word "left=right" empty parts are dropped (so
// "color=" is "color" and "=" alone is skipped) and parts after a second "=" are
// ignored.
//
// A listed attribute the scheme does not have yet is bound but not copied; it arrives
// when the scheme first sets it. A listed "scheme" is bound but never copied. The whole
// scheme copies every attribute except the scheme's own "full-name" and "scheme".
// Attaching again to the same scheme adds the new words to the existing binding.
// Schemes chain: a change passes on through each attached object's own subscribers; a
// cycle of attachments ends with the object model's bound-depth error.
//
// Threads: the thread that owns both trees; nothing is locked.

namespace zek {

struct CClassTableEntry;
class CErrorList;
class CObject;
class CString;

class CScheme
{
public:
    CScheme() = delete;

    // Attaches object to the scheme the value names. callNow is passed on to every
    // attribute setting (true: the object's handlers run at once; false: queued until
    // its initRuntime). An empty or blank value, or a scheme that cannot be found,
    // attaches nothing and succeeds. Errors: the scheme is read-only ("Attaching to
    // read-only scheme '<word>' is an error."), the scheme is the object itself
    // ("Circular scheme '<word>' reference."), or a setting failed (passed on; the
    // words after it are not processed, and what was bound so far stays bound).
    [[nodiscard]] static CErrorList* processSchemeAttribute(CObject& object, const CString& value, bool callNow);
};

// The class table of the scheme facilities ("core:attr-doubler", Core/CAttrDoubler.h),
// ending with the null entry; the application's start-up registers it once.
const CClassTableEntry* coreSchemeClassTable();

} // namespace zek
