#include "Core/CApplication.h"

#include "Core/CClassInfo.h"
#include "Core/CConsole.h"
#include "Core/CEmbeddedResources.h"
#include "Core/CErrorList.h"
#include "Core/CObject.h"
#include "Core/CObjectListenerRegistry.h"
#include "Core/CResourceMap.h"
#include "Core/CScheme.h"
#include "Core/CSharedAttribute.h"
#include "Core/CSystem.h"
#include "Core/CTimerQueued.h"

#include <cstdlib>

namespace zek {

namespace {

// The core's class tables, registered first and in this order. A class table of the
// core joins this list; libraries above the core hand theirs in (addClassTable).
constexpr CApplication::ClassTableSource kCoreClassTables[] = {
    coreSchemeClassTable,
    CTimerQueued::classTable,
    coreSharedAttributeClassTable,
};

// Handed in before the initialiser runs; constant-initialised, so usable before any
// process-wide object exists.
constinit CApplication::ClassTableSource gAddedClassTables[CApplication::kMaxAddedClassTables] = {};
constinit int gAddedClassTableCount = 0;
constinit CApplication::FileDialogInit gFileDialogInit = nullptr;
constinit CApplication::ProcessorInit gProcessorInit = nullptr;

constinit CApplication* gInstance = nullptr;

void registerTable(CApplication::ClassTableSource source)
{
    // A failing table is printed; the rest of it is skipped, the next table follows.
    CErrorList::printAndRelease(CClassRegistry::registerClassTable(source()));
}

} // namespace

// ---- before the initialiser runs --------------------------------------------------------

void CApplication::addClassTable(ClassTableSource source)
{
    for (int i = 0; i < gAddedClassTableCount; ++i)
        if (gAddedClassTables[i] == source)
            return;
    if (gAddedClassTableCount >= kMaxAddedClassTables)
        std::abort();
    gAddedClassTables[gAddedClassTableCount++] = source;
}

void CApplication::setFileDialogInit(FileDialogInit init)
{
    gFileDialogInit = init;
}

void CApplication::setProcessorInit(ProcessorInit init)
{
    gProcessorInit = init;
}

// ---- start-up and unload ----------------------------------------------------------------

CErrorList* CApplication::startUp()
{
    // Fixes the FFT engine's processor level for the process; its status is of no use here.
    if (gProcessorInit)
        (void)gProcessorInit();
    if (gFileDialogInit) {
        if (CErrorList* error = gFileDialogInit())
            return ZEK_PASS_ON(error);
    }
    CSystem::initBundlePaths();
    gInstance = new CApplication();
    // Reports its own errors.
    CErrorList::printAndRelease(gInstance->initApplication());
    return nullptr;
}

CApplication* CApplication::instance()
{
    return gInstance;
}

void CApplication::runStartUp()
{
    CSystem::showErrorMessage(startUp());
}

void CApplication::releaseAtUnload()
{
    if (CApplication* application = gInstance) {
        finalize(application);
        gInstance = nullptr;
    }
    // The shared tree goes now, while everything its objects may use still exists (the
    // later handlers release the class information, the UI tables, ...).
    CObject::releaseSharedObject();
}

void CApplication::finalize(CApplication* application)
{
    CConsole::printLine("Finalizing application...", true);
    delete application;
}

// ---- the instance's work ------------------------------------------------------------------

CErrorList* CApplication::initApplication()
{
    CConsole::printLine("Initializing application...", true);

    CClassInfo::objectClassInfo().setEventHandlerWithArgs("release-child-bridged",
                                                          &CObject::onReleaseChildBridgedEvent);

    for (ClassTableSource source : kCoreClassTables)
        registerTable(source);
    for (int i = 0; i < gAddedClassTableCount; ++i)
        registerTable(gAddedClassTables[i]);

    CResourceMap::global().addTable(embeddedResourceTable());

    CErrorList::printAndRelease(initSharedObject("SharedData.xml"));
    return nullptr;
}

CErrorList* CApplication::initSharedObject(const CString& name)
{
    if (CObject::sharedObject())
        return ZEK_ERROR("@zekstr_CApplication_initSharedObject Shared object already exists.");

    CObject* shared = CObject::create();
    // Stored before anything is read: the shared tree's objects find it during their
    // passes, and its objects stay writable.
    CObject::setSharedObject(shared);
    shared->initAsRoot(nullptr);

    CErrorList* error = nullptr;
    if (!name.isEmpty()) {
        error = shared->loadXMLData(name, true);
    } else {
        error = shared->init();
        if (!error)
            error = shared->initRuntime();
        if (!error)
            error = shared->initChilds();
    }
    if (error)
        return ZEK_PASS_ON(error);
    return nullptr;
}

CErrorList* CApplication::initRootObject(CObject*& out, const CString& name)
{
    if (!CObject::sharedObject())
        return ZEK_ERROR("@zekstr_CApplication_initRootObject No shared object created.");

    CObject* root = CObject::create();
    root->initAsRoot(new CObjectListenerRegistry());

    CErrorList* error = nullptr;
    if (!name.isEmpty()) {
        error = root->loadXMLData(name, true);
    } else {
        error = root->init();
        if (!error)
            error = root->initRuntime();
        if (!error)
            error = root->initChilds();
    }
    if (error) {
        error = ZEK_PASS_ON(error);
        // The registry goes with the root.
        CObject::destroy(root);
        return error;
    }
    out = root;
    return nullptr;
}

[[nodiscard]] CErrorList* initAudioWrapperHook()
{
    return nullptr;
}

void uninitAudioWrapperHook()
{
}

} // namespace zek
