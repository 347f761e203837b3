#pragma once
// The VST3 parameters of an instance (Audio/VST/CAudioWrapperVST3.h adds them at every
// initialize, in this order):
//  - CAudioWrapperVST3Parameter: one host-exposed framework parameter element (a
//    CAudioExtParam, an entry of "plugin.ext-param-list"), tagged with its host index.
//    Host values reach the framework through changed(); framework changes come back
//    through storeNormalized (CAudioWrapperVST3::reportParamChange) and so do not travel
//    back. Title: the entry's "ext-name"; units: its converter's label; continuous, except
//    a title of exactly "Bypass" (one step, the bypass flag).
//  - CAudioWrapperVST3ProgramParameter: tag 999, "Program", the master registry's
//    current preset as a list of programCount() steps (programCount() - 1 steps; 0 for a
//    single program, which converts to and from 0).
//
// Text for the host (titles, units, value texts, program names) is the UTF-16 of the
// framework's string, cut to 127 units without splitting a surrogate pair and
// zero-filled to 128 (toHostText).
//
// Threads: changed() of a host parameter runs on the thread that sets the value: the
// host's audio thread (events of process) or its main thread (setParamNormalized); it
// takes the framework parameter's lock. The program parameter changes only on the main
// thread: process skips tags outside the host parameter list. The texts, conversions
// and construction belong to the main thread and allocate from the pool.

#include "SDK/Parameter.h"

#include <cstdint>

namespace zek {
class CAudioExtParam;
class CAudioParamRegistry;
class CString;
} // namespace zek

namespace Steinberg::Vst {

// The text into a 128-unit field as UTF-16, at most 127 units, never half a pair.
void toHostText(const zek::CString& text, String128 field);

class CAudioWrapperVST3Parameter : public Parameter
{
public:
    // The information from the host parameter (not owned; it lives in the instance's tree
    // while the parameter exists) with its cached normalised value as the current value,
    // and the default the instance gives (its value at the first initialize).
    CAudioWrapperVST3Parameter(zek::CAudioExtParam* hostParam, double defaultValue);

    // The host changed the value: the framework parameter follows (setNormValue).
    void changed() noexcept override;
    // The converter's text of the value (its short form).
    void toString(ParamValue valueNormalized, String128 string) const override;
    // The converter's reading of the text (UTF-16 up to its zero, at most 128 units,
    // pairs decoded). Text the converter cannot read gives false and leaves the value
    // alone: a host that took the converter's fallback would set a value nobody typed.
    bool fromString(const TChar* string, ParamValue& valueNormalized) const override;

    zek::CAudioExtParam* hostParam() const noexcept { return mHostParam; }

private:
    zek::CAudioExtParam* mHostParam;
};

class CAudioWrapperVST3ProgramParameter : public Parameter
{
public:
    // The registry's preset count is taken now and kept; the current value is the
    // registry's current preset. sender marks the program changes made through this
    // parameter (the wrapper, whose listener ignores them).
    CAudioWrapperVST3ProgramParameter(ParamID tag, zek::CAudioParamRegistry* registry, void* sender);

    // The value rounded to a program index becomes the registry's current preset.
    void changed() noexcept override;
    // The program's name after its first ':' (the whole name without one); empty
    // outside the bank.
    void toString(ParamValue valueNormalized, String128 string) const override;
    // Programs are chosen by index only: false.
    bool fromString(const TChar* string, ParamValue& valueNormalized) const override;
    // index = value * (count - 1); value = index / (count - 1); 0 both ways with one
    // program.
    ParamValue toPlain(ParamValue valueNormalized) const override;
    ParamValue toNormalized(ParamValue plainValue) const override;

    int32 programCount() const noexcept { return mProgramCount; }
    // The program index of a normalised value, rounded half away from zero.
    int32 programIndex(ParamValue valueNormalized) const;

private:
    zek::CAudioParamRegistry* mRegistry;
    void* mSender;
    int32 mProgramCount;
};

} // namespace Steinberg::Vst
