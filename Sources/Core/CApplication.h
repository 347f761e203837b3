#pragma once
// CApplication: brings the framework from the state in which only the process-wide
// objects exist (Core/CStaticInit.h) to the state in which plug-in instances can be
// built, and is finalised when the module is unloaded.
//
// Start-up (startUp, the last item of the start-up order) fixes the FFT engine's
// processor level, lets the file-dialog state reset itself, locates the bundle, then
// creates the application instance, whose initialisation
//   - enters "release-child-bridged" into the plain CObject's class information,
//   - registers every class table (the core's own, then those handed in with
//     addClassTable, in that order),
//   - fills the resource map from the embedded resource table (Core/CEmbeddedResources.h),
//   - builds the shared object from "SharedData.xml".
// Errors below the application level (a class table, the shared document) are printed
// and start-up continues with what could be built. A failing file-dialog state stops
// start-up before the instance exists: the error is printed through the log and
// otherwise absorbed, and later users of the application report its absence.
//
// Unload: the application's exit handler runs first of all handlers: it finalises the
// instance (logging "Finalizing application..."), then destroys the shared tree while
// every process-wide object its objects may use still exists.
//
// Libraries above the core (the user interface, the audio engine) hand in their class
// tables, the file-dialog state's reset and the FFT engine's processor set-up before the
// initialiser runs (see UI/CUIStaticInit.h, Audio/CAudioStaticInit.h); the core cannot
// call them itself (the FFT engine sits beside the core, not below it).
//
// Threads: start-up and finalisation run on the thread that loads and unloads the
// module; initRootObject on the thread that creates a plug-in instance or its editor.
// Nothing here takes a lock.

#include "Core/CClassRegistry.h"
#include "Core/CString.h"
#include "Core/CZekMemAllocator.h"

#include <cstddef>
#include <cstdint>

namespace zek {

class CErrorList;
class CObject;

class CApplication
{
public:
    // A function that gives a class table.
    using ClassTableSource = const CClassTableEntry* (*)();
    // The file-dialog state's reset, run by start-up before the bundle is located.
    using FileDialogInit = CErrorList* (*)();
    // The FFT engine's processor set-up (cpuInit), run first by start-up; its status is
    // of no use to the start-up.
    using ProcessorInit = int32_t (*)() noexcept;
    // At most this many tables may be handed in; a further one ends the process rather
    // than being lost.
    static constexpr int kMaxAddedClassTables = 32;

    // The instance lives in the pool.
    static void* operator new(size_t n) { return CZekMemAllocator::alloc(n); }
    static void operator delete(void* block) noexcept
    {
        if (block)
            CZekMemAllocator::free(block);
    }

    CApplication(const CApplication&) = delete;
    CApplication& operator=(const CApplication&) = delete;

    // ---- before the initialiser runs (loading thread) ---------------------------------

    // Adds a class table of a library above the core; start-up registers it after the
    // core's own and after those added before it. A table added already is not added
    // again.
    static void addClassTable(ClassTableSource source);
    // Sets (or, with null, clears) the file-dialog state's reset.
    static void setFileDialogInit(FileDialogInit init);
    // Sets (or, with null, clears) the processor set-up.
    static void setProcessorInit(ProcessorInit init);

    // ---- start-up and unload ------------------------------------------------------------

    // Start-up: the processor set-up (cpuInit), when one was handed in; the file-dialog
    // reset (an error gets a frame and is returned, no instance is made);
    // CSystem::initBundlePaths; the instance is made and stored, and initApplication
    // runs. Null when the instance exists.
    [[nodiscard]] static CErrorList* startUp();
    // The application instance: exists from a successful start-up until unload.
    static CApplication* instance();

    // Start-up item 41: runs startUp and hands an error to CSystem::showErrorMessage
    // (printed through the log and released; nothing else records it).
    static void runStartUp();
    // Its exit handler, registered in either case and run first at unload: when the
    // instance exists, finalize and clear the pointer; then the shared tree is
    // destroyed, if it exists.
    static void releaseAtUnload();

    // Logs "Finalizing application..." and releases the instance. Does not touch the
    // shared object.
    static void finalize(CApplication* application);

    // ---- the instance's work ------------------------------------------------------------

    // Logs "Initializing application...", enters the CObject event, registers the class
    // tables, fills the resource map and builds the shared object from
    // "SharedData.xml". Prints and releases its own errors; returns null.
    [[nodiscard]] CErrorList* initApplication();
    // Creates the shared object (stored before anything is read, a root without
    // listener registry) and loads the named document into it with its passes (an empty
    // name: the passes only). Errors: "Shared object already exists." when there is one
    // (it stays); a loading error gets a frame, and the shared object stays with what
    // was built.
    [[nodiscard]] CErrorList* initSharedObject(const CString& name);
    // A new root with a listener registry of its own, the named document loaded into it
    // with its passes (an empty name: the passes only). The caller owns the root and
    // destroys it with CObject::destroy. Errors: "No shared object created." before the
    // shared object exists; a loading error gets a frame and the partial root is
    // destroyed. out is set only on success.
    [[nodiscard]] CErrorList* initRootObject(CObject*& out, const CString& name);

private:
    CApplication() = default;
    ~CApplication() = default;
};

// Called when a plug-in wrapper is constructed; null always.
[[nodiscard]] CErrorList* initAudioWrapperHook();
// Called when a plug-in wrapper is destroyed; nothing to do.
void uninitAudioWrapperHook();

} // namespace zek
