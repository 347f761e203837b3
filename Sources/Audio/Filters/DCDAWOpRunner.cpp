// Running DCDAW ops on pooled buffers.

#include "Audio/Filters/DCDAWOpRunner.h"

#include "Audio/CAudioBufferPool.h"
#include "Audio/Filters/CDCDAWContext.h"
#include "Audio/Filters/CDCDAWOp.h"

#include <cassert>

namespace zek::dcdaw {

namespace {

void runOp(CDCDAWContext* context, const CDCDAWOp* op, int32_t count, double value, double* const* operands,
           int operandCount) noexcept
{
    assert(op->operandCount == uint32_t(operandCount) && "the op reads the operands the runner hands it");
    CDCDAWOpCall* call = context->takeCall();
    call->op = op;
    call->notify = nullptr;
    call->count = count;
    call->value = value;
    for (int i = 0; i < CDCDAWOpCall::kMaxOperands; ++i) {
        double* operand = i < operandCount ? operands[i] : nullptr;
        if (operand)
            CAudioBufferPool::addRef(operand);
        call->handles[i] = operand;
        call->data[i] = operand;
    }
    op->func(call);
    if (CDCDAWNotify* notify = call->notify) {
        *notify->flags[0] = 1;
        *notify->flags[1] = 1;
        call->notify = nullptr;
    }
    // The references this call took, whatever the op's record says: a record naming
    // fewer operands must not leave a buffer held, nor one naming more drop a holder's.
    for (int i = 0; i < operandCount; ++i) {
        if (call->handles[i])
            CAudioBufferPool::release(static_cast<double*>(call->handles[i]));
        call->handles[i] = nullptr;
        call->data[i] = nullptr;
    }
    context->giveBackCall(call);
}

} // namespace

void runFilterOp(CDCDAWContext* context, const CDCDAWOp* op, int32_t count, double* first, double* second,
                 double rate) noexcept
{
    double* const operands[2] = {first, second};
    runOp(context, op, count, rate, operands, 2);
}

void runBlockOp(CDCDAWContext* context, const CDCDAWOp* op, int32_t count, double* output, double* state,
                double* input) noexcept
{
    double* const operands[3] = {output, state, input};
    runOp(context, op, count, 0.0, operands, 3);
}

} // namespace zek::dcdaw
