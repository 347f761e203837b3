#pragma once
// Running a DCDAW op on pooled sample buffers (CAudioBufferPool.h) through a module's
// CDCDAWContext. Each call takes a call record from the context's free list, holds one
// more reference to every operand buffer while the op runs, raises the two flag bytes
// that notify names when the op left it set (and clears it), then drops those
// references and puts the record back.
//
// Every operand must be a buffer from an audio buffer pool (the references are counted
// in its header), large enough for what the op reads and writes: a state buffer of the
// op set's state size, coefficient buffers holding the values the init and update ops
// read, and count samples for the input and output of a process op.
//
// Threads: the audio thread that owns the context and the buffers' pool; no lock.
// Allocation: a call record from the pool allocator while the context's free list is
// empty (the first run of each nesting depth), nothing afterwards.

#include <cstdint>

namespace zek {

class CDCDAWContext;
struct CDCDAWOp;

namespace dcdaw {

// An init or update op: data[0] first (the state), data[1] second (the coefficients),
// count, and rate as the call's value.
void runFilterOp(CDCDAWContext* context, const CDCDAWOp* op, int32_t count, double* first, double* second,
                 double rate) noexcept;

// A process op: data[0] output, data[1] state, data[2] input, count samples.
void runBlockOp(CDCDAWContext* context, const CDCDAWOp* op, int32_t count, double* output, double* state,
                double* input) noexcept;

} // namespace dcdaw

} // namespace zek
