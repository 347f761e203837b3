#pragma once
// CAudioParamRegistry ("audio:param-registry"): a set of parameters claimed by a name
// prefix, and the presets of that set. It owns what the product calls programs, presets
// and banks.
//
// Kinds, by two markup switches:
//  - master ("is-master"): the programs of the instance: a factory bank read from a
//    resource ("file"), a session bank holding the programs (a copy of the factory bank,
//    at least one preset), the current program, the default preset (the parameters'
//    reset values) and the shadow preset of the A/B comparison. The host's program list
//    and state chunk go through it.
//  - enumerated ("is-enumerated"): a bank read from an app-data list ("store-name"). A
//    selector parameter whose definition names this registry ("param-registry") picks
//    a preset by its value, per group, or per element with "is-element-enum", and the
//    registry applies it to its own parameters. It claims its parameters alone.
//  - plain: presets captured and activated through the parameter interface, per
//    channel group if asked; when a client edits one of its parameters its preset-name
//    parameter shows "User" (CAudioParam::applyClientChange).
//
// Names. A parameter is claimed when its full name begins with the hierarchy prefix
// ("hierarchy" followed by "."; "." without the attribute); a preset entry is keyed by
// the name without the prefix. Presets are named by the registry id, ":" and the
// preset's own name (splitNameAtColon); a registry accepts only presets and banks of its
// own id. Definitions of parameters without one are found through "def-name-remap"
// ("plugin=audio": "plugin.x" finds "audio.x" in the shared tree).
//
// Attributes: "param-collector" (required), "param-undo" (a CAudioParamUndo, else no
// undo steps and no histories), "hierarchy", "def-name-remap", "id", "is-master",
// "is-enumerated", "is-element-enum", "is-global-param-storable", "preset-name-param",
// "group-names-param", "preset-naming" (the undo labels' text), "file" (master),
// "store-name" (enumerated; "/x" names an item of the global app data, else local).
//
// Which parameters take part (by their definition's flags):
//   capture                        storable, persistent, or global in a registry that
//                                  stores global parameters
//   apply, and reset the missing   storable, persistent when asked, or global (as above)
//   enumerated reset (resetParams) storable, or global (as above)
//   activateDefaultPreset          storable
//
// Life: init reads the configuration (a master builds its banks and reads the stored
// "default-preset"), initChilds attaches the name listener and registers with the
// collector; the collector's activation offers every record (bindParam) and calls
// activateInitialPreset; uninit detaches. Bindings arrive as pending binds
// (bindParam runs under the collector's mutex) and move into the bound-parameter map
// (flushPendingBinds) under the binding mutex whenever an operation walks the map.
//
// Locks, in the order they are taken (all recursive):
//   registry mutex -> (the collector's update batch) -> binding mutex -> a parameter lock
//   registry mutex -> the undo history's mutex
// The registry mutex guards the banks, the current index, the shadow preset and the
// program histories; preset and program operations hold it with a registry hold
// (CAudioParamRegistryHold), so the listener updates of all their changes are
// delivered once, after it is released. The binding mutex guards the bound-parameter
// map; the pending-binds mutex only the pending list. The collector holds its mutex
// while it calls bindParam, and operations that hold the binding mutex may ask the
// collector for a record (which calls bindParam back): the pending list keeps that
// path free of the binding mutex. The name listener renames the current program from a
// deferred update, after the outermost release of the lock of the name's change, so it
// never takes the registry mutex inside a parameter lock or the collector's notifier.
//
// Threads: the host's main thread (the interface's command handlers, the host's program
// and state calls) and the collector's binding. The audio thread reaches a registry
// only when the host automates an enumerated selector (onParamChanged). Everything
// allocates from the pool.
//
// Listeners on the CUpdateNotifier side are told of registry-wide changes (program
// switched, preset renamed, bank taken over) by a CUpdateRecord of key 0 whose sender is
// the object on whose behalf the change was made.

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamLock.h"
#include "Audio/CAudioPreset.h"
#include "Core/CArray.h"
#include "Core/CMap.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/CStringMapOrder.h"
#include "Core/CUpdateListener.h"
#include "Core/CUpdateNotifier.h"
#include "Platform/RecursiveMutex.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace zek {

class CAudioParamChangeList;
class CAudioParamCollector;
class CAudioParamRegistry;
class CAudioParamUndo;
class CAudioParamUndoData;
class CAudioParamUndoHistory;
class CAudioRoutingInfoProvider;
class CErrorList;
class CInputStream;
class COutputStream;
class CStringArray;

// Splits a preset name at its first ":": the registry part before it and the preset's
// own name after it; a name without ":" gives an empty first part and the whole name.
void splitNameAtColon(const CString& name, CString& first, CString& second);

// Listens to a registry's preset-name parameter: a change of group 0 by anyone but the
// registry queues a deferred update, which renames the current program after the
// outermost release (id ":" the name text), without an undo step. Embedded in its
// registry (its owner).
class CAudioParamRegistryNameListener : public COwnedUpdateListener<CAudioParamRegistry>,
                                        public CAudioParamDeferredListener
{
public:
    explicit CAudioParamRegistryNameListener(CAudioParamRegistry* owner) noexcept : COwnedUpdateListener(owner) {}
    ~CAudioParamRegistryNameListener() override { setNotifier(nullptr); }
    void update(const CUpdateRecord* record) override;
    void onDeferredUpdate(uint32_t index, double value) override;

private:
    std::atomic<bool> mRenamePending{false};
};

class CAudioParamRegistry : public CObject, public CUpdateNotifier
{
public:
    // The product's registry ids.
    static constexpr const char* kMasterId = "222l";
    static constexpr const char* kRoutingId = "ZKIO";
    static constexpr const char* kColourSchemeId = "ZKUS";
    static constexpr const char* kKorenModelId = "ZKKR";

    // The create function of "audio:param-registry" (common register function).
    static CObject* create();
    CAudioParamRegistry();
    // Frees the banks, presets, histories, remappings and pending list it owns.
    ~CAudioParamRegistry() override;

    // ---- configuration and binding -------------------------------------------------------

    // Reads the configuration (see the file comment), in this order: CObject::init;
    // the prefix; "def-name-remap" (pieces split at blanks, each at "=", exactly two
    // names each); the switches and the id; "param-collector"; then under the registry
    // mutex the undo object and the name and group-names parameters (created through the
    // collector); an enumerated registry reads its list item (a signed 32-bit count,
    // then, from 1 on, a bank), a master builds its banks ("Factory ROM" from "file",
    // "Session Bank" a copy of it, or one empty preset named id ":Default"), sizes the
    // program histories and takes the local app-data item "default-preset" ("aprs") as
    // its first program. Fails, with a frame naming the registry, on the base's error,
    // "Invalid remapping string '%1' defined." (%1 the whole attribute; the pieces
    // before it stay), the collector's look-up, or an unreadable enumerated list. A
    // missing factory bank or an unreadable default preset is not an error.
    [[nodiscard]] CErrorList* init() override;
    // CObject::initChilds; then attaches the name listener (with a preset-name
    // parameter) and registers with the collector.
    [[nodiscard]] CErrorList* initChilds() override;
    // A plain registry with a preset-name parameter leaves the registry list of every
    // bound parameter; the name listener detaches; the registry leaves the collector;
    // then CObject::uninit.
    void uninit() override;

    // The collector offers a record (under its mutex): true when the full name is longer
    // than the prefix and begins with it. The binding waits in the pending list; a plain
    // registry with a preset-name parameter also enters the parameter's registry list
    // (not the name parameter's own). Takes the pending-binds mutex only.
    bool bindParam(const CString& fullName, CAudioParam* param);
    // Moves the pending binds into the bound-parameter map. The caller holds the binding
    // mutex.
    void flushPendingBinds();
    // The bound parameter of an entry key (the name without the prefix), or null; the
    // pending binds are moved in first. Takes the binding mutex.
    CAudioParam* findBoundParam(const CString& key);
    // How many parameters are bound, pending binds included. Takes the binding mutex.
    int32_t boundParamCount();

    // The host wrapper installs itself during its initialisation (main thread, before
    // any preset operation); null removes it.
    void setRoutingInfoProvider(CAudioRoutingInfoProvider* provider) noexcept { mRoutingProvider = provider; }

    const CString& id() const noexcept { return mId; }
    const CString& hierarchyPrefix() const noexcept { return mHierarchyPrefix; }
    bool isMaster() const noexcept { return mMaster; }
    bool isEnumerated() const noexcept { return mEnumerated; }
    bool isElementEnumerated() const noexcept { return mElementEnumerated; }
    bool storesGlobalParams() const noexcept { return mGlobalStorable; }
    bool isDefaultPresetLoaded() const noexcept { return mDefaultPresetLoaded; }
    CAudioParamCollector* collector() const noexcept { return mCollector; }
    CAudioParamUndo* undo() const noexcept { return mUndo; }
    CAudioParam* presetNameParam() const noexcept { return mPresetNameParam; }
    CAudioParam* groupNamesParam() const noexcept { return mGroupNamesParam; }
    const CString& presetNaming() const noexcept { return mPresetNaming; }
    // The enumerated bank, null when none (an enumerated registry without a list).
    const CAudioPresetBank* enumeratedBank() const noexcept { return mEnumeratedBank.get(); }

    // ---- programs, presets and banks -----------------------------------------------------
    //
    // "master only" operations do nothing (or give the value named) on other registries.
    // Operations that change values hold the registry hold; the sender is handed to the
    // registry's listeners and to the preset-name change.

    // Master: the factory bank's preset count, at least 1; others 0. No lock.
    int32_t getPresetCount() const;
    // The current program (0 for non-masters). Under the registry mutex.
    int32_t getCurrentPresetIndex();
    // Master: the current program's full name; others empty.
    CString getCurrentPresetName();
    // Master: the full name of a program inside the session bank; else empty.
    CString getPresetName(int32_t index);
    // fromFactory: the factory presets' names and current -1 (no lock); else the
    // programs' names and the current index; non-masters an empty list and -1.
    void getPresetNames(bool fromFactory, CStringArray& names, int32_t& current);

    // Master only: switches to another program. Nothing for an index below 0, not below
    // the program count, or equal to the current one. Otherwise the current values are
    // captured into the program left, the undo history moves into its slot and the
    // entered program's history out of its slot (onHistoryChanged), the entered program's
    // entries are applied (no persistent parameters), its name proper goes into the
    // preset-name parameter (with the sender; the name listener names the program from
    // it), and the listeners are told.
    void setCurrentPreset(int32_t index, void* sender);
    // Master only: the program at index takes the name id ":" newName. The current one
    // through renameCurrentPreset with an undo step "Program name change"; another one
    // only by name (listeners told, no undo step). Outside the bank: nothing.
    void renamePreset(int32_t index, const CString& newName, void* sender);
    // Master only: the factory preset at index (inside the factory bank) becomes the
    // current program's values and name, as one undo step "ROM preset activate"; the
    // factory bank does not change.
    void activateFactoryPreset(int32_t index);
    // Reads a preset from the stream and applies it to the current values (all groups
    // for -1, else the preset's group 0 into that group), as one undo step labelled
    // with the preset naming and " activate" (or " activate (<group name>)"), then names
    // the current program after it. Fails, changing nothing, on a read error or with
    // "Incompatible preset." for another registry's preset. An entry that fails to load
    // is skipped with its error printed, the rest applied, and the call succeeds.
    [[nodiscard]] CErrorList* activatePreset(CInputStream& stream, bool includePersistent, int32_t group);
    // The host's state restore: reads a preset as activatePreset does (failing alike,
    // changing nothing) and applies it to the current values, persistent parameters
    // included, all groups, naming the current program after it. A host's restore is no
    // edit of the user's: it makes no undo step, and the current program's history
    // starts afresh from the restored values (startUndoHistory).
    [[nodiscard]] CErrorList* restoreHostState(CInputStream& stream);
    // Empties the current program's undo history (Undo and Redo have nothing left) and
    // tells the history's clients (onHistoryChanged), unless it was empty already. The
    // other programs' histories stay. Nothing without an undo object.
    void startUndoHistory();
    // Master: reads a bank; its first n presets (n the smaller count) replace the names
    // and entries of the first n programs (their waiting histories freed). When that
    // replaced the current program, the undo history is emptied and the program
    // applied; otherwise only the listeners are told. Fails, changing nothing, on a read
    // error or with "Incompatible bank."; a non-master fails with "Activating bank in a
    // non-master registry is an error.".
    [[nodiscard]] CErrorList* activateBank(CInputStream& stream, bool includePersistent);
    // Writes a preset: a non-master captures the group (-1 all) into a preset named
    // after its preset-name parameter; a master writes the factory preset or the
    // program at index (-1 the current one, captured first). "Invalid preset index %1
    // specified." for an index outside the bank. The host's state save passes
    // (false, -1, -1).
    [[nodiscard]] CErrorList* acquirePreset(bool fromFactory, int32_t index, int32_t group, COutputStream& stream);
    // Master: writes the factory bank, or the session bank after capturing the current
    // program (persistent parameters into every program). Non-masters fail with
    // "Acquiring bank in a non-master registry is an error.".
    [[nodiscard]] CErrorList* acquireBank(bool fromFactory, COutputStream& stream);

    // True when the preset's name belongs to this registry (its part before the first
    // ":" equals the id).
    bool isPresetCompatible(const CAudioPreset& preset) const;

    // ---- default and shadow presets (master only where noted) ----------------------------

    // Master: reads a preset and loads it into the parameters' reset values (no
    // persistent parameters); the current values do not change. An unreadable preset is
    // ignored; nothing is stored in the app data here.
    void setDefaultPreset(CInputStream& stream);
    // Master: returns every bound storable parameter, and the preset-name parameter, to
    // its reset values, as one undo step "Master reset". The pending binds are moved in
    // first.
    void activateDefaultPreset();
    // Any registry: the shadow preset becomes the current values (a master's takes the
    // current program's name), the shadow history a copy of the undo history.
    void updateShadowPreset();
    // Any registry: exchanges the current values, program name and undo history with
    // the shadow's (filling the shadow first when there is none). Not an undo step.
    void exchangeShadowPreset();
    // The shadow preset, null until the first update or exchange. Under the registry
    // mutex.
    const CAudioPreset* shadowPreset() const noexcept { return mShadowPreset.get(); }

    // ---- the preset engine ---------------------------------------------------------------

    // Applies a preset's entries to the bound parameters' current values (as changes in
    // the context: undo step, audio list, direct) or, intoResetValues, loads them into
    // their reset values (nobody told). An entry whose parameter does not exist yet is
    // created through the collector. Applied to the current values, bound parameters
    // the preset lacks return to their definition's defaults and the routing-info
    // provider is told. group / element -1: all; resize is passed to the loads and
    // resets. Without a list or direct flag in the context the changes go to the audio
    // side in one list at the end. An entry that fails to load is skipped and the rest
    // applied; the first error comes back with a frame, the others are printed. Opens
    // an update batch around the binding mutex.
    [[nodiscard]] CErrorList* applyPresetData(const CAudioPreset::EntryMap& entries,
                                              bool intoResetValues, bool includePersistent,
                                              const CAudioParamChangeContext& context, int32_t group,
                                              int32_t element, bool resize);
    // Clears the preset and captures the bound parameters into it: all groups (-1) or
    // one group (parameters without an element in it are left out). Named after the
    // current program (master) or id ":" the preset-name text of the group. The caller
    // holds the registry mutex (or owns the registry alone).
    void capturePreset(CAudioPreset& preset, int32_t group);
    // capturePreset of every group into the current program, keeping its name, and the
    // data of each persistent parameter into every other program too. Master; registry
    // mutex held.
    void captureBankPreset(CAudioPreset& current);
    // Returns the group and element (-1 all) of every bound storable (or global, as
    // above) parameter to its definition's defaults.
    void resetParams(const CAudioParamChangeContext& context, int32_t group, int32_t element, bool resize);
    // Master: applies the first program to the current values (persistent parameters
    // included) and into the reset values (without them); a stored default preset gives
    // it its own name (nameProgramAfterItself); unless one was loaded,
    // "plugin.modMain.instance-name" returns to its reset value.
    // Errors are printed. Other registries: nothing.
    void activateInitialPreset();
    // A selector's change (from CAudioParam::applyChange, inside the selector's lock):
    // a registry with an enumerated bank applies the preset the value picks to the
    // change's group (per element when element-enumerated), or resets for a value
    // outside the bank. The context's list and direct flag are used, not its undo step.
    void onParamChanged(const CAudioParamChange& change, const CAudioParamChangeContext& context);
    // Adds to locks, without waiting, what onParamChanged takes (CAudioParamTryLocks):
    // with an enumerated bank the binding and pending mutexes, the collector's mutex (a
    // preset's entry may create its record) and the guard of every bound record; the
    // pending binds are bound first. False when another thread holds one of them.
    // Without an enumerated bank nothing is needed: true.
    bool tryLockSelection(CAudioParamTryLocks& locks);

private:
    struct CPendingBind
    {
        CAudioParam* param;
        const CString* fullName;
    };

    // The program operations' common parts.
    // applyPresetData of the preset into the current values with the step (no list),
    // then renameCurrentPreset after it. Returns the application's error.
    [[nodiscard]] CErrorList* applyPreset(const CAudioPreset& preset, CAudioParamUndoData* undoStep,
                                          bool includePersistent, int32_t group);
    // A stored default preset holds the program name that was current when it was
    // captured: the program takes the preset's own name, in the preset-name parameter and
    // in its entry of the program, so that a reset gives it too.
    void nameProgramAfterItself(CAudioPreset& program);
    // Master with setName: the current program takes fullName (listeners told with the
    // sender). With setParam and a preset-name parameter: its text in the group becomes
    // the part after the first ":", sent by this registry, in the given step, or in a
    // step of its own "Program name change" when none is given and makeUndo is set.
    void renameCurrentPreset(const CString& fullName, bool makeUndo, bool setName, bool setParam, void* sender,
                             CAudioParamUndoData* undoStep, int32_t group);
    // Tells the registry's listeners (key 0) on behalf of sender.
    void notifyRegistryListeners(void* sender);
    // A new undo step of that label, or null without an undo object.
    std::unique_ptr<CAudioParamUndoData> makeUndoStep(const CString& label) const;
    // Hands a step to the undo object (nothing for null).
    void submitUndoStep(std::unique_ptr<CAudioParamUndoData> step);
    // The name of a channel group: element group of group 0 of the group-names
    // parameter, or the number group + 1.
    CString groupName(int32_t group);
    // Prints and releases an error list (the operations that do not report).
    static void printError(CErrorList* error);

    // The engine's parts.
    enum class CTest
    {
        capture,
        apply,
        resetDefaults,
    };
    // Whether a parameter of that definition takes part (see the file comment).
    bool takesPart(const CAudioParamInfo& info, CTest test, bool includePersistent) const noexcept;
    // A bound or (through the remappings) findable definition, under the caller's lock.
    bool hasDefinition(CAudioParam* param, CAudioParamLock& lock, const CAudioParamChangeContext& context);
    // Returns the group and element of a parameter that takes part to its definition's
    // defaults, under its own lock.
    void resetToDefaults(CAudioParam* param, CTest test, bool includePersistent, int32_t group, int32_t element,
                         bool resize, const CAudioParamChangeContext& context);
    // The bound parameter of a key, asking the collector to create it when missing.
    // Binding mutex held.
    CAudioParam* boundOrCreated(const CString& key);
    // The map key of a full name claimed by this registry.
    CString keyOf(const CString& fullName) const;
    // init's parts.
    [[nodiscard]] CErrorList* parseRemappings();
    [[nodiscard]] CErrorList* readEnumeratedBank();
    void buildMasterBanks();
    // Resizes the program histories to the session bank's count (surplus freed).
    void resizeProgramHistories();
    // Reads a preset from the stream: the read error, or "Incompatible preset." for
    // another registry's, with this registry's frame.
    [[nodiscard]] CErrorList* readCompatiblePreset(CInputStream& stream, CAudioPreset& preset);
    // Frees the history waiting in a program's slot.
    void freeProgramHistory(int32_t index);
    // The renaming of the name listener's deferred update.
    friend class CAudioParamRegistryNameListener;
    void renameFromNameParam();

    CString mHierarchyPrefix;
    std::unique_ptr<CAudioParamDefPrefix[]> mRemappings;
    int32_t mRemappingCount = 0;
    bool mEnumerated = false;
    bool mElementEnumerated = false;
    bool mMaster = false;
    bool mGlobalStorable = false;
    bool mDefaultPresetLoaded = false;
    CString mId;
    CAudioParamCollector* mCollector = nullptr;
    CString mPresetNaming;
    CAudioParamUndo* mUndo = nullptr;
    std::unique_ptr<CAudioPresetBank> mFactoryBank;
    platform::CRecursiveMutex mMutex;
    std::unique_ptr<CAudioPresetBank> mSessionBank;
    std::unique_ptr<CAudioPreset> mShadowPreset;
    std::unique_ptr<CAudioParamUndoHistory> mShadowHistory;
    int32_t mCurrentIndex = 0;
    CAudioParam* mPresetNameParam = nullptr;
    CAudioParam* mGroupNamesParam = nullptr;
    CAudioParamRegistryNameListener mNameListener;
    platform::CRecursiveMutex mBindMutex;
    CMap<CString, CAudioParam*> mBound;  // under mBindMutex
    CArray<CAudioParamUndoHistory*> mProgramHistories;    // owned, null allowed; under mMutex
    platform::CRecursiveMutex mPendingMutex;
    std::unique_ptr<CArray<CPendingBind>> mPending;  // under mPendingMutex
    std::unique_ptr<CAudioPresetBank> mEnumeratedBank;
    CAudioRoutingInfoProvider* mRoutingProvider = nullptr;
};

} // namespace zek
