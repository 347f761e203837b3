#pragma once
// CAudioModule: the signal-processing state of one channel, or of every channel of a
// terminal whose definition has "is-terminal-whole", hosted by a terminal process
// (Audio/CAudioProcessTerminal.h). A module type derives from it, adds its parameter
// slots first and its own state after them, and is created by
// CAudioProcessTerminal<ModuleType>.
//
// Life of a module, as its terminal drives it:
//  1. creation: every field zero; the terminal sets owner, context, pool and element,
//     sizes the changed-flag table (allocFlagTable) and calls bindParams;
//  2. layout: the terminal sets group, channel, inputs, channelCount, the output
//     records (key and group of the input channel, latency = the input latency),
//     outputCount, sampleRate and inputLatency, and calls init on every module made (or
//     taken back from the spares) since the last layout;
//  3. update: the terminal raises the changed flag of each slot whose parameter changed
//     for the module's group (every slot, with setupChanged, after a layout change),
//     raises paramsChanged, calls updateParams and then clears every flag;
//  4. block: the terminal writes blockLength and calls process, which leaves in every
//     output record's buffer exactly one reference of a pooled buffer: a new buffer of
//     blockLength samples from pool, or an input buffer with one reference added;
//  5. reset clears the signal state. A module taken out of use waits among its
//     terminal's spares and is re-initialised (init, not bindParams) when reused.
//
// Slots and their binding (bindParams): slot N of a type is bound to the declaration
// whose "index" is N: changedFlags[N] = &slot N's changed byte, then regModuleParam for
// its values pointer (bindParamSlots does both for an array of slots).
//
// Threads: init, reset, updateParams and process run on the audio thread that runs the
// graph; bindParams where the terminal builds its modules (the main thread while the
// graph is instantiated, the audio thread when a layout change or a cross-fade needs a
// module). No module takes a lock.
// Allocation: modules are pool blocks (CZekMemAllocator); the changed-flag table lives
// inside the module up to kInlineFlags entries, beyond that in a pool block. process
// allocates nothing but pooled sample buffers.

#include "Audio/CAudioProcessBase.h"
#include "Core/CCheckedObject.h"
#include "Core/CZekMemAllocator.h"

#include <cstdint>

namespace zek {

class CAudioBufferPool;
class CAudioParamStorage;
class CAudioProcessTerminalBase;
class CString;
class CDCDAWContext;

// One parameter slot of a module type: the values it reads (null while unbound) and
// the byte its terminal raises when they changed for the module's group.
struct CAudioModuleParamSlot
{
    const CAudioParamStorage* storage = nullptr;
    uint8_t changed = 0;
};

class CAudioModule : public CCheckedObject, public CZekMemAllocator
{
public:
    static constexpr int32_t kMaxInputs = CAudioProcessPort::kMaxChannels;         // 16
    static constexpr int32_t kMaxOutputs = CAudioProcessBase::kMaxOutputChannels;  // 32
    static constexpr int32_t kInlineFlags = 8;

    CAudioModule() noexcept = default;
    CAudioModule(const CAudioModule&) = delete;
    CAudioModule& operator=(const CAudioModule&) = delete;
    // Frees the changed-flag table when it is a pool block.
    virtual ~CAudioModule();

    // Prepares the internal state from the fields set beforehand (sample rate, input
    // latency, channels); may raise its output records' latencies by its own delay.
    // Default: nothing.
    virtual void init() noexcept;
    // Clears the signal state. Default: nothing.
    virtual void reset() noexcept;
    // Reads the bound values for group and element: those of the slots whose changed
    // flag is raised, all of them when setupChanged is raised. Default: nothing.
    virtual void updateParams() noexcept;
    // Produces one block of blockLength samples on every output record (see step 4).
    virtual void process() noexcept = 0;
    // Binds the type's slots (see the file comment). Default: nothing.
    virtual void bindParams();

    // Gives the module a changed-flag table of count entries, all null (inline up to
    // kInlineFlags, else a pool block); a previous table is freed.
    void allocFlagTable(int32_t count);
    // For slot N of slots[0..count): changedFlags[N] = &slots[N].changed when N is
    // inside the table, then regModuleParam(owner, N, &slots[N].storage).
    void bindParamSlots(CAudioModuleParamSlot* slots, int32_t count);

    // ---- fields the terminal writes and the module reads ----------------------------------

    CAudioProcessTerminalBase* owner = nullptr;
    // The instance's DCDAW context, through which filter modules run their kernels.
    CDCDAWContext* context = nullptr;
    // The buffer pool output buffers come from.
    CAudioBufferPool* pool = nullptr;
    // The parameter group whose values the module reads: its channel's group (per
    // channel), or the terminal's group (whole).
    uint32_t group = 0;
    // The channel number it serves (0 to 15), or -1 for every channel of the terminal.
    int32_t channel = 0;
    // The element whose values it reads (the terminal's element index).
    uint32_t element = 0;
    // Entries of changedFlags: each null or the address of one slot's changed byte.
    uint32_t slotCount = 0;
    uint8_t** changedFlags = nullptr;
    // Raised by the terminal before updateParams when every value must be read (new
    // module, layout, rate or latency changed): the force-update flag.
    uint8_t setupChanged = 0;
    // Raised by the terminal before updateParams when a bound parameter changed.
    uint8_t paramsChanged = 0;
    // Per served channel: the address of the terminal's input-port channel pointer, which
    // leads to the record whose buffer holds that channel's samples this block.
    CAudioProcessChannel* const* inputs[kMaxInputs] = {};
    uint32_t channelCount = 0;
    // Per served channel: key, group, latency and, after process, the output buffer.
    CAudioProcessChannel outputs[kMaxOutputs];
    uint32_t outputCount = 0;
    double sampleRate = 0.0;
    // Latency in samples of the signal arriving at the terminal.
    uint32_t inputLatency = 0;
    // Samples in the current block, written before each process.
    uint32_t blockLength = 0;

private:
    uint8_t* mInlineFlags[kInlineFlags] = {};
};

// Stores the values pointer of the owner terminal's binding of that id in *values. When
// the terminal has no binding of the id, *values stays as it was and one console line
// is printed: "regModuleParam error <id>", followed by " // " and the terminal's full
// name when it has one. Where the terminal builds its modules; prints nothing on
// success.
void regModuleParam(CAudioProcessTerminalBase* owner, int32_t id, const CAudioParamStorage** values);

// One console line of a module about its terminal: the text, followed by " // " and the
// owner's full name when it has one, in UTF-8. Any thread; a module
// prints only at set-up, never per block.
void printModuleLine(const CAudioProcessBase* owner, const CString& text);

} // namespace zek
