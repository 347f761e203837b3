#pragma once
// CTarget<T*>: the member through which a markup object (its owner) refers to another
// object of the tree by name. The name is the current text of one of the owner's
// attributes (the markup decides what the owner talks to) or a fixed name chosen by the
// owner's code.
//
//     CTarget<CView*> mScrolled;
//     ...
//     mScrolled.init(owner(), CString(), "scrolled-view-changed", this, "scrolled-view");
//     mScrolled.listen("view-area-update", "on-area-update");
//     if (CView* view = mScrolled.getChecked()) ...
//
// Every use (resolve, getChecked) reads the name again, looks it up with
// CObject::findObject on the owner and checks the class afresh: T = CObject accepts any
// object; a class derived from CObject needs a run-time downcast to succeed; an interface
// class beside the CObject base needs a run-time cross-cast to succeed. An object that
// fails the check counts as not found. Nothing is cached, so a destroyed or renamed
// target is simply not found at the next use; the reference itself listens to nothing.
//
// Change event: when the object found differs from the one found before (losing it
// included), and once at the end of every init (with no target yet), the change event
// runs without arguments on the listener (CObject::runEvent, on the calling thread);
// an error it returns is printed and released.
//
// Subscriptions: listen remembers "the owner's handler hears this event of the target"
// and subscribes it by path at once when there is a target name. The next init moves
// every remembered subscription from the old name's path to the new one; a change of the
// owner's attribute alone does not move them. Listening to "view-area-update" makes every
// newly resolved target receive "request-view-area-updates" (for an interface target:
// the CObject behind it), so that it starts raising that event.
//
// Diagnostics (through CConsole::printLine, again at every failing use):
//   required and nothing found:  "Target object not found: <name> (attr: <attr>)",
//                                then "Owner: <owner's full name>" when there is an owner
//   getChecked finding nothing:  "NULL pointer usage detected!", "Owner: <full name>"
//                                (with an owner), "ObjectName: <name>"
// Names are printed in their 8-bit form; a line is cut at 1023 bytes.
//
// Lifetime: the reference never owns, creates or keeps alive its owner, its listener or
// its target. Destruction removes the subscriptions made at the last listen path.
// Threads: no lock; used only on the owner's thread.

#include "Core/CMap.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/CStringMapOrder.h"
#include "Core/CZekMemAllocator.h"

#include <cstddef>
#include <type_traits>

namespace zek {

// The part of every target reference that does not depend on the target's class. The
// typed result comes from CTarget<T*> below; the target is held here as the address of
// the T found (a T* stored as void*).
class CTargetBase
{
public:
    // Event name -> the owner's handler name.
    using ListenMap = CMap<CString, CString>;

    // References given their own storage live in the pool.
    static void* operator new(size_t n) { return CZekMemAllocator::alloc(n); }
    static void operator delete(void* block) noexcept
    {
        if (block)
            CZekMemAllocator::free(block);
    }

    CTargetBase(const CTargetBase&) = delete;
    CTargetBase& operator=(const CTargetBase&) = delete;
    // Runs release.
    virtual ~CTargetBase();

    // Binds the reference: names are relative to owner; with attrName empty the target
    // name is defaultName, else the owner's attribute attrName (no fallback to
    // defaultName). listener null stands for owner. Clears required and the target,
    // moves the remembered subscriptions to the new name's path, then runs the change
    // event. May be called again to bind to another name.
    void init(CObject* owner, const CString& defaultName, const CString& changeEvent, CObject* listener,
              const CString& attrName);
    // The owner's handler is to hear the target's event: remembered (one handler per
    // event, the last one given), and subscribed at once when there is an owner and a
    // target name. "view-area-update" turns on the area-update requests (sent at the
    // next change of the target, not here).
    void listen(const CString& event, const CString& handler);
    // The current target name: defaultName without owner or attribute name, else the
    // owner's attribute as text (empty when absent).
    CString getTargetName();
    // Runs the change event on the listener, then sends "request-view-area-updates" to
    // the target when area updates are listened and there is a target.
    void notifyResolved();
    // Removes the subscriptions made at the last listen path and clears the reference
    // (unbound again).
    void release();

    // Set by the owner right after init for a target it cannot work without; every
    // resolution that ends without a target then prints the not-found lines.
    bool required() const { return mRequired; }
    void setRequired(bool required) { mRequired = required; }

    const CString& attrName() const { return mAttrName; }
    const CString& changeEvent() const { return mChangeEvent; }
    CObject* listener() const { return mListener; }
    const CString& listenPath() const { return mListenPath; }
    const ListenMap& listenMap() const { return mListenMap; }
    bool viewAreaUpdates() const { return mViewAreaUpdates; }
    const CString& defaultName() const { return mDefaultName; }
    const CString& listenName() const { return mListenName; }
    CObject* owner() const { return mOwner; }

protected:
    // The class check: the T* of the object found, as void*, or null when it is no T.
    using CheckProc = void* (*)(CObject* found);
    // The CObject that receives "request-view-area-updates" for a target, or null.
    using ObjectOfProc = CObject* (*)(void* target);

    CTargetBase(CheckProc check, ObjectOfProc objectOf) noexcept;

    // resolve and getChecked of the typed reference, on void*.
    void* resolveTarget();
    void* getCheckedTarget();
    void* currentTarget() const { return mTarget; }

private:
    void printNotFound();

    CheckProc mCheck;
    ObjectOfProc mObjectOf;

    CString mAttrName;
    CString mChangeEvent;
    CObject* mListener = nullptr; // not owned
    bool mRequired = false;
    CString mListenPath;
    void* mTarget = nullptr; // the T found last; not owned
    ListenMap mListenMap;
    bool mViewAreaUpdates = false;
    CString mDefaultName;
    CString mListenName;
    CObject* mOwner = nullptr; // not owned
};

template <class P>
class CTarget; // only for pointer types: CTarget<CView*>

template <class T>
class CTarget<T*> final : public CTargetBase
{
    static_assert(std::is_polymorphic_v<T>, "target classes are checked at run time");

public:
    CTarget() noexcept : CTargetBase(&check, &objectOf) {}
    ~CTarget() override = default;

    // Finds the target now; null when there is none. Runs the change event (and the
    // area-update request) when the object found differs from the last one. Quiet
    // unless required.
    T* resolve() { return static_cast<T*>(resolveTarget()); }
    // resolve, and the null-usage lines when it finds nothing.
    T* getChecked() { return static_cast<T*>(getCheckedTarget()); }
    // The object found by the last resolution (no lookup); only for change checks.
    T* target() const { return static_cast<T*>(currentTarget()); }

private:
    static void* check(CObject* found)
    {
        if constexpr (std::is_same_v<T, CObject>)
            return found;
        else
            return dynamic_cast<T*>(found); // downcast, or cross-cast to an interface
    }
    static CObject* objectOf(void* target)
    {
        T* typed = static_cast<T*>(target);
        if constexpr (std::is_base_of_v<CObject, T>)
            return typed;
        else
            return dynamic_cast<CObject*>(typed);
    }
};

} // namespace zek
