// CAudioProcessBypassStateDef: a condition on parameters that takes parts of a composite
// process out of its links.

#include "Audio/CAudioProcessBypassStateDef.h"

#include "Audio/CAudioParamStorage.h"
#include "Core/CErrorList.h"
#include "Core/CStringArray.h"
#include "Core/Rounding.h"

#include <cmath>

namespace zek {

namespace {

// Applies to a range without a third field: a bound of 0.5 is then kept as 50 steps.
constexpr double kDefaultStep = 0.01;
// How close a value must be to count as equal.
constexpr double kEqualTolerance = 0.1;

// The limit itself counts as equal, and a value that is not a number equals nothing.
bool nearlyEqual(double a, double b) noexcept
{
    return std::fabs(a - b) <= kEqualTolerance;
}

// A bound field, blanks trimmed: "*" (unbounded) or a number in steps.
bool parseBound(const CString& field, double step, int32_t& bound, bool& unbounded)
{
    // For "*" the bound keeps its old content, so readers have to test the unbounded flag first.
    const CString text = field.trim();
    unbounded = text == "*";
    if (unbounded)
        return true;
    bool ok = false;
    const double x = text.toDouble(&ok);
    if (!ok)
        return false;
    // Rounds to the nearest step: 0.504 with a step of 0.01 becomes 50.
    bound = roundToInt32(x / step);
    return true;
}

} // namespace

// Compares whole steps, so small floating-point errors don't decide at a bound. With "[0.2;0.5)"
// the bounds are 20 and 50: 0.494 becomes 49 and is inside, while 0.496 becomes 50 and is
// excluded.
bool CAudioProcessRange::contains(double v) const noexcept
{
    const int32_t q = roundToInt32(v / step);
    const bool lowerPasses = lowerUnbounded || (lowerInclusive ? lower <= q : lower < q);
    const bool upperPasses = upperUnbounded || (upperInclusive ? q <= upper : q < upper);
    return lowerPasses && upperPasses;
}

CObject* CAudioProcessBypassStateDef::create()
{
    return new CAudioProcessBypassStateDef();
}

bool CAudioProcessBypassStateDef::parseRange(CAudioProcessRange& range, const CString& text)
{
    const int32_t length = text.length();
    // The shortest text that can parse is "[*;*]", with five characters. This also makes the
    // character access below valid.
    if (length < 5)
        return false;
    const int32_t open = text.charAt(0);
    const int32_t close = text.charAt(length - 1);
    if ((open != '[' && open != '(') || (close != ']' && close != ')'))
        return false;
    range.lowerInclusive = open == '[';
    range.upperInclusive = close == ']';

    CStringArray fields;
    text.mid(1, length - 2).split(fields, ';', true, true);
    if (fields.count() != 2 && fields.count() != 3)
        return false;
    // The step is settled before the bounds because they are divided by it: "[0;1;0.5]" gives
    // bounds of 0 and 2 steps.
    range.step = kDefaultStep;
    if (fields.count() == 3) {
        bool ok = false;
        range.step = fields[2].trim().toDouble(&ok);
        if (!ok || range.step == 0.0)
            return false;
    }
    if (!parseBound(fields[0], range.step, range.lower, range.lowerUnbounded))
        return false;
    if (!parseBound(fields[1], range.step, range.upper, range.upperUnbounded))
        return false;
    // Equal bounds pass, so "[0.5;0.5]" accepts the values that round to that step, while
    // "(0.5;0.5)" parses but contains nothing.
    if (!range.upperUnbounded && !range.lowerUnbounded && range.lower > range.upper)
        return false;
    range.valid = true;
    return true;
}

// A range that is present wins: the value attribute is then not read and value keeps its default
// of 0.0.
CErrorList* CAudioProcessBypassStateDef::readCondition(const char* rangeAttribute, const char* valueAttribute,
                                                       CAudioProcessRange& range, double& value, const char* error)
{
    const CString& text = getAttrString(rangeAttribute);
    if (text.isEmpty())
        value = getAttrDouble(valueAttribute);
    else if (!parseRange(range, text))
        return ZEK_ERROR_OBJECT(getFullName(), error, text);
    return nullptr;
}

CErrorList* CAudioProcessBypassStateDef::init()
{
    if (CErrorList* error = CObject::init())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    mId = getAttrInt("id");
    mParamName = getAttrString("param");
    if (mParamName.isEmpty())
        return ZEK_ERROR_OBJECT(getFullName(),
                                "@zekstr_CAudioProcessBypassStateDef_init_InvalidParam Invalid parameter name specified.");
    if (CErrorList* error = readCondition(
            "range", "value", mRange, mValue,
            "@zekstr_CAudioProcessBypassStateDef_init_InvalidRange Invalid 'range' attribute value '%1' specified."))
        return error;
    // Runs whether or not a second parameter is named, so an "and-range" that does not parse fails
    // the definition even when "and-param" is empty.
    if (CErrorList* error = readCondition(
            "and-range", "and-value", mAndRange, mAndValue,
            "@zekstr_CAudioProcessBypassStateDef_init_InvalidAndRange Invalid 'and-range' attribute value '%1' specified."))
        return error;
    mAndParamName = getAttrString("and-param");
    mIsInverted = getAttrBool("is-inverted");
    return nullptr;
}

double CAudioProcessBypassStateDef::readValue(const CAudioParamStorage* values, uint32_t group, int32_t element) noexcept
{
    if (!values || !values->isLayoutValid())
        return 0.0;
    // A group number too large for a signed integer turns negative here and ends at the default
    // values.
    const int32_t g = values->layout().singleGroup ? 0 : int32_t(group);
    const int32_t index = values->layout().singleElement ? 0 : element;
    if (index >= 0 && g >= 0) {
        // The product is formed in 64 bits so that it can't overflow before the comparison.
        const int64_t held = int64_t(values->elementCount(g)) * values->layout().elementSize;
        if (index < held)
            return values->groupValues(g)[index];
    }
    const CValueBuffer& defaults = values->defaultValues();
    if (defaults.count() == 0)
        return 0.0;
    // With defaults 0.2 and 0.7, index 1 gives 0.7, while index 5 or a negative one gives 0.2.
    if (index >= 0 && uint32_t(index) < defaults.count())
        return defaults.data()[index];
    return defaults.data()[0];
}

// Parameters without a layout read as 0.0, so a state with the value 0 holds for them. The choice
// between range and value is made here on each call, from the valid flags that parsing left
// behind.
bool CAudioProcessBypassStateDef::holds(const CAudioParamStorage* values, const CAudioParamStorage* andValues,
                                        uint32_t group, int32_t element) const noexcept
{
    const double v = readValue(values, group, element);
    bool held = false;
    if (!andValues) {
        held = mRange.valid ? mRange.contains(v) : nearlyEqual(v, mValue);
    } else {
        const double w = readValue(andValues, group, element);
        if (mRange.valid && mAndRange.valid)
            held = mRange.contains(v) && mAndRange.contains(w);
        else
            held = nearlyEqual(v, mValue) && nearlyEqual(w, mAndValue);
    }
    // Unequal flags mean the state holds: a condition that is met gives true normally and false
    // when inverted.
    return held != mIsInverted;
}

} // namespace zek
