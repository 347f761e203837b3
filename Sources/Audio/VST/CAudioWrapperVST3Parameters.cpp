/*
 * Connects the SDK's parameter objects to the framework's parameters and presets, converting
 * values and texts on the way. Both constructors seed the current value with storeNormalized,
 * which bypasses changed(), so creating a parameter writes nothing back to the framework. A later
 * change by the host runs changed(), which updates the framework object and then calls the base
 * class.
 */
#include "Audio/VST/CAudioWrapperVST3Parameters.h"

#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioParamRegistry.h"
#include "Core/CString.h"
#include "Core/CSystem.h"
#include "Core/Rounding.h"

#include <algorithm>

namespace Steinberg::Vst {

namespace {

constexpr int32 kHostTextUnits = 128;

// A host parameter's information record. Its default is the value the instance held at
// its first initialize: hosts that keep their own copy of the values (Ardour) start it
// from the default, so it must be what a fresh instance plays.
ParameterInfo hostParamInfo(zek::CAudioExtParam* hostParam, double defaultValue)
{
    static const zek::CString kBypassTitle("Bypass");
    ParameterInfo info{};
    info.id = hostParam->hostIndex();
    toHostText(hostParam->extName(), info.title);
    toHostText(hostParam->getLabel(), info.units);
    const bool bypass = hostParam->extName() == kBypassTitle;
    // In VST3 a step count of 0 means continuous and 1 means a two-state switch.
    info.stepCount = bypass ? 1 : 0;
    info.defaultNormalizedValue = defaultValue;
    info.unitId = kRootUnitId;
    info.flags = ParameterInfo::kCanAutomate | (bypass ? ParameterInfo::kIsBypass : 0);
    return info;
}

} // namespace

void toHostText(const zek::CString& text, String128 field)
{
    // Zeroed first so that no old content of the host's buffer remains behind a short text.
    std::fill(field, field + kHostTextUnits, TChar(0));
    zek::CSystem::toUTF16(text, field, kHostTextUnits);
}

// ---- a host parameter -------------------------------------------------------------------

CAudioWrapperVST3Parameter::CAudioWrapperVST3Parameter(zek::CAudioExtParam* hostParam, double defaultValue)
    : Parameter(hostParamInfo(hostParam, defaultValue)), mHostParam(hostParam)
{
    // This may differ from the default in the record: the default stays what the first initialize
    // saw, while this is the value held now.
    storeNormalized(hostParam->normValue());
}

void CAudioWrapperVST3Parameter::changed() noexcept
{
    // The framework is updated first, so whatever the base's changed() sets off already finds the
    // new value there.
    mHostParam->setNormValue(getNormalized());
    Parameter::changed();
}

void CAudioWrapperVST3Parameter::toString(ParamValue valueNormalized, String128 string) const
{
    toHostText(mHostParam->normToText(valueNormalized), string);
}

bool CAudioWrapperVST3Parameter::fromString(const TChar* string, ParamValue& valueNormalized) const
{
    bool understood = false;
    const double value = mHostParam->textToNorm(zek::CSystem::fromUTF16(string, kHostTextUnits), &understood);
    if (understood)
        valueNormalized = value;
    return understood;
}

// ---- the program parameter ------------------------------------------------------------------

CAudioWrapperVST3ProgramParameter::CAudioWrapperVST3ProgramParameter(ParamID tag, zek::CAudioParamRegistry* registry,
                                                                     void* sender)
    : Parameter(u"Program", tag, nullptr, 0.0, 0, ParameterInfo::kIsProgramChange | ParameterInfo::kIsList,
                kRootUnitId),
      mRegistry(registry), mSender(sender), mProgramCount(std::max(registry->getPresetCount(), 1))
{
    // The base was constructed with 0 steps and gets the real number here. An empty bank counts as
    // one program, so this is never negative. With 5 programs there are 4 steps, and current
    // preset 2 is stored as 2 / 4 = 0.5.
    mInfo.stepCount = mProgramCount - 1;
    storeNormalized(toNormalized(registry->getCurrentPresetIndex()));
}

int32 CAudioWrapperVST3ProgramParameter::programIndex(ParamValue valueNormalized) const
{
    // With 5 programs, 0.6 gives 0.6 * 4 = 2.4 and index 2, while 0.65 gives 2.6 and index 3.
    return zek::roundToInt32(toPlain(valueNormalized));
}

void CAudioWrapperVST3ProgramParameter::changed() noexcept
{
    mRegistry->setCurrentPreset(programIndex(getNormalized()), mSender);
    Parameter::changed();
}

void CAudioWrapperVST3ProgramParameter::toString(ParamValue valueNormalized, String128 string) const
{
    zek::CString registryId;
    zek::CString name;
    // Only the part after the colon reaches the host; registryId is needed just to receive the
    // other half.
    zek::splitNameAtColon(mRegistry->getPresetName(programIndex(valueNormalized)), registryId, name);
    toHostText(name, string);
}

bool CAudioWrapperVST3ProgramParameter::fromString(const TChar*, ParamValue&) const
{
    return false;
}

ParamValue CAudioWrapperVST3ProgramParameter::toPlain(ParamValue valueNormalized) const
{
    return mProgramCount > 1 ? valueNormalized * (mProgramCount - 1) : 0.0;
}

ParamValue CAudioWrapperVST3ProgramParameter::toNormalized(ParamValue plainValue) const
{
    // Without the test a single program would divide by zero, and index 0 would become NaN.
    return mProgramCount > 1 ? plainValue / (mProgramCount - 1) : 0.0;
}

} // namespace Steinberg::Vst
