#pragma once
// CAudioParamConverter: translates one component of a parameter's values between its
// four forms: the normalised value (0..1, what hosts, knobs and automation exchange),
// the plain value (what the parameter stores and the modules read: Hz, a gain factor,
// an index), the display value (what an editor control edits; the plain value unless a
// class says otherwise) and text.
//
// Converters are markup objects of the shared tree, made by type tag ("audio:cvt-freq",
// "audio:cvt-enum", ...). A converter keeps nothing about any parameter: every call
// gets the parameter's information record and the component index, and reads the
// component's range (min, max as the record holds them; min may exceed max) and
// whatever else the class needs from the record. One converter serves any number of
// parameters.
//
// This class is abstract: the text operations are left to the concrete classes; the
// curve operations default to the straight line between min and max. Concrete classes
// register their own tags in the converters' class table (AudioConverterClassTable.h);
// converters read their attributes in their passes and have no attribute handlers
// (CObject::registerClass), except the enumerated converter, whose names are set by
// handlers.
//
// Text modes (toText): 1 compact, 2 short (what host-exposed parameters ask for), 3
// precise; any other value is the standard form. No converter puts its label into the
// text: callers show it beside.
//
// Threads: after init and initChilds a converter never changes. Its operations only read
// the converter and the record, take no lock and may run on any thread at the same time;
// the curve operations (normToValue, valueToNorm, normToDisplay, displayToNorm) are for
// the audio thread too: they allocate nothing and call only floor, log, exp and pow.

#include "Core/CObject.h"
#include "Core/CString.h"

#include <cstdint>

namespace zek {

class CAudioParamData;
class CAudioParamInfo;

class CAudioParamConverter : public CObject
{
public:
    // Text modes.
    enum : int32_t
    {
        kTextStandard = 0,
        kTextCompact = 1,
        kTextShort = 2,
        kTextPrecise = 3,
    };

    // Runs CObject::initChilds, then reads "label" (the unit text, empty when absent) and
    // "is-discrete" (false when absent). An error of CObject's pass comes back with a
    // frame naming this converter, and nothing is read.
    [[nodiscard]] CErrorList* initChilds() override;

    // The plain value a text stands for, within the component's range; *ok (may be null)
    // tells whether the text was understood. Not understood: the component's minimum.
    virtual double fromText(const CAudioParamInfo& info, int32_t component, const CString& text, bool* ok) const = 0;
    // The plain value of a range bound written in a definition ("min-values",
    // "max-values"), not clamped. Not understood: the class's neutral value, *ok false.
    virtual double rangeFromText(const CAudioParamInfo& info, int32_t component, const CString& text,
                                 bool* ok) const = 0;
    // The text of a plain value in a text mode. dataItems: the parameter's data items
    // (only the text converter reads them; may be null).
    virtual CString toText(const CAudioParamInfo& info, int32_t component, const CAudioParamData* dataItems,
                           int32_t mode, double value) const = 0;

    // The plain value of a normalised one (callers keep norm within 0..1). Base: the line
    // min + norm * (max - min).
    virtual double normToValue(const CAudioParamInfo& info, int32_t component, double norm) const noexcept;
    // The normalised value of a plain one, not clamped (a value outside the range gives a
    // result outside 0..1). Base: (value - min) / (max - min).
    virtual double valueToNorm(const CAudioParamInfo& info, int32_t component, double value) const noexcept;
    // The display value of a normalised one. Base: this converter's normToValue.
    virtual double normToDisplay(const CAudioParamInfo& info, int32_t component, double norm) const noexcept;
    // The normalised value of a display value. Base: the value clamped to the range,
    // then this converter's valueToNorm.
    virtual double displayToNorm(const CAudioParamInfo& info, int32_t component, double display) const noexcept;

    // The unit text ("Hz", "dB", "%" ...). Hosts show it as the parameter's unit.
    const CString& label() const { return mLabel; }
    // Plain values are whole numbers: the editor snaps dragged values to them.
    bool isDiscrete() const { return mIsDiscrete; }

    // ---- arithmetic shared by the converters ---------------------------------------------

    // 10^0 .. 10^10; the power for a count of decimals (clamped into 0..10).
    static double powerOfTen(int32_t decimals) noexcept;
    // The value with exactly decimals (1 to 10) digits after a ".": value * 10^decimals
    // rounded half away from zero, as CString::fromFixed writes it (2.25 with 1 gives
    // "2.3", -0.04 with 1 gives "0.0").
    static CString fixedText(double value, int32_t decimals);
    // The value rounded half away from zero, as a whole number ("-3").
    static CString wholeText(double value);

    // Typed text: the text read whole as a number (CString::toDouble: no blank, no unit)
    // times factor, clamped into the component's range; the component's minimum when
    // the text does not parse. *ok (may be null) tells whether it parsed.
    static double scaledFromText(const CAudioParamInfo& info, int32_t component, const CString& text, double factor,
                                 bool* ok);
    // Range text: the text read whole as a number times factor, not clamped; fallback
    // when the text does not parse.
    static double scaledFromRangeText(const CString& text, double factor, double fallback, bool* ok);
    // True, with value the record's first switch value clamped into the component's range
    // (as far as the record holds it yet) and *ok true, when the text is the first switch
    // name; false, touching nothing, otherwise.
    static bool switchFromText(const CAudioParamInfo& info, int32_t component, const CString& text, double& value,
                               bool* ok);

private:
    CString mLabel;
    bool mIsDiscrete = false;
};

} // namespace zek
