/*
 * Supplies the do-nothing defaults of a module's hooks and connects its parameter slots to the
 * terminal that owns it. allocFlagTable has to run before bindParamSlots, which stores flag
 * addresses only within the table's size. Values pointers come from the terminal's bindings, and a
 * missing one is reported on the console.
 */
#include "Audio/Processes/CAudioModule.h"

#include "Audio/CAudioProcessTerminal.h"
#include "Core/CConsole.h"
#include "Core/CString.h"

namespace zek {

CAudioModule::~CAudioModule()
{
    if (changedFlags && changedFlags != mInlineFlags)
        CZekMemAllocator::free(changedFlags);
}

void CAudioModule::init() noexcept {}

void CAudioModule::reset() noexcept {}

void CAudioModule::updateParams() noexcept {}

void CAudioModule::bindParams() {}

void CAudioModule::allocFlagTable(int32_t count)
{
    if (changedFlags && changedFlags != mInlineFlags)
        CZekMemAllocator::free(changedFlags);
    count = count > 0 ? count : 0;
    // 8 entries still fit inline, while 9 take a pool block; the destructor tells the two apart by
    // comparing addresses.
    changedFlags = count <= kInlineFlags
                       ? mInlineFlags
                       : static_cast<uint8_t**>(CZekMemAllocator::alloc(size_t(count) * sizeof(uint8_t*)));
    for (int32_t i = 0; i < count; ++i)
        changedFlags[i] = nullptr;
    slotCount = uint32_t(count);
}

void CAudioModule::bindParamSlots(CAudioModuleParamSlot* slots, int32_t count)
{
    for (int32_t n = 0; n < count; ++n) {
        // A slot beyond the table still gets its values pointer, but no entry through which its
        // changed byte could be raised.
        if (uint32_t(n) < slotCount)
            changedFlags[n] = &slots[n].changed;
        regModuleParam(owner, n, &slots[n].storage);
    }
}

void regModuleParam(CAudioProcessTerminalBase* owner, int32_t id, const CAudioParamStorage** values)
{
    if (const CAudioProcessTerminalBase::CParamBinding* binding = owner->findBinding(id)) {
        *values = binding->values;
        return;
    }
    printModuleLine(owner, CString("regModuleParam error ") + CString::fromInt(id));
}

void printModuleLine(const CAudioProcessBase* owner, const CString& text)
{
    CString line = text;
    if (const CString* name = owner ? owner->name() : nullptr; name && !name->isEmpty())
        line = line + " // " + *name;
    CConsole::printLine(line.toUTF8().c_str(), true);
}

} // namespace zek
