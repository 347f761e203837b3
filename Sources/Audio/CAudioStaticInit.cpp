#include "Audio/CAudioStaticInit.h"

#include "Audio/AudioParamClassTable.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioVizSlotManager.h"
#include "Audio/Converters/AudioConverterClassTable.h"
#include "Audio/Filters/AudioFilterClassTable.h"
#include "Audio/ParamFilters/AudioParamFilterClassTable.h"
#include "Audio/Processes/AudioModuleClassTable.h"
#include "Core/CApplication.h"
#include "Core/CStaticInit.h"
#include "Other/CParamInterfaceClassTable.h"
#include "fft/Cpu.h"

namespace zek {

namespace {

// The class tables of the audio library, registered by the application's start-up
// after the core's and the user interface's, in this order.
constexpr CApplication::ClassTableSource kAudioClassTables[] = {
    audioParamClassTable,
    audioParamFilterClassTable,
    audioFilterClassTable,
    audioModuleClassTable,
    audioConverterClassTable,
    otherParamInterfaceClassTable,
    nullptr,
};

} // namespace

void CAudioStaticInit::install()
{
    // The start-up fixes the FFT engine's processor level before anything else.
    CApplication::setProcessorInit(cpuInit);
    setStaticSlot(CStaticSlot::vizProcessMutex, CAudioVizSlotManager::constructProcessMutex,
                  CAudioVizSlotManager::releaseProcessMutex);
    setStaticSlot(CStaticSlot::vizSlotTable, CAudioVizSlotManager::constructGlobal,
                  CAudioVizSlotManager::releaseGlobal);
    setStaticSlot(CStaticSlot::emptyParamStorage, CAudioParamStorage::constructSharedEmpty,
                  CAudioParamStorage::releaseSharedEmpty);
    for (CApplication::ClassTableSource source : kAudioClassTables) {
        if (source)
            CApplication::addClassTable(source);
    }
}

} // namespace zek
