#pragma once
// CDCDAWOp and CDCDAWOpCall: how the DCDAW kernel library is called. A kernel op is a
// plain function that receives one argument record naming its operand buffers; its
// static CDCDAWOp record says how many operands the runner hands it and which of them it
// writes. The filter ops and their records are in DCDAWFilterKernels.h, the generic
// vector kernels (functions of the same shape, without records) in DCDAWVectorKernels.h.
//
// The runner (the calling module, through its CDCDAWContext) fills a call record, holds
// a reference to each operand buffer for the duration of the call, calls op->func and
// afterwards raises the two flag bytes that notify names when the op left notify set.
//
// Threads: ops run on the thread that runs the calling module (the audio thread); they
// touch nothing but their operands, allocate nothing and take no lock.

#include "Core/CZekMemAllocator.h"

#include <cstdint>

namespace zek {

struct CDCDAWOpCall;

// The two flag bytes an op asks its runner to set to 1 after the call.
struct CDCDAWNotify
{
    uint8_t* flags[2];
};

struct CDCDAWOp
{
    using Func = void (*)(CDCDAWOpCall* call) noexcept;

    Func func;
    // Operand buffers in the call record; the runner releases that many references.
    uint32_t operandCount;
    // Bit i set for each operand i the op writes.
    uint32_t writeMask;
    const char* name;
};

// The argument record of one op call. Records are reused through the context's free
// list: the runner sets every field it hands the op before each call.
struct CDCDAWOpCall
{
    static constexpr int kMaxOperands = 5;

    static void* operator new(size_t n) { return CZekMemAllocator::alloc(n); }
    static void operator delete(void* block) noexcept
    {
        if (block)
            CZekMemAllocator::free(block);
    }

    const CDCDAWOp* op = nullptr;
    // Cleared by the runner before the call; an op that sets it asks for the flags.
    CDCDAWNotify* notify = nullptr;
    // Samples for process ops; ignored by init and update ops.
    int32_t count = 0;
    // The sample rate for init ops; the constant k of the vector kernels.
    double value = 0.0;
    // The runner's references to the operand buffers, opaque to the ops.
    void* handles[kMaxOperands] = {};
    // The operands, in the order of the op's record (data[0] first).
    double* data[kMaxOperands] = {};
    // Free-list link.
    CDCDAWOpCall* next = nullptr;
};

} // namespace zek
