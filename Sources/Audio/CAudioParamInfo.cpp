/*
 * Fills a parameter's information record, answers bounds-checked queries on it, and writes and
 * reads its stored form. The order of building matters: converter paths are resolved first,
 * because the range step for float data hands each text to the converter of its component. Loading
 * resolves the converters too, but takes the ranges as ready numbers, so no text is parsed again.
 * The default values come last, since their store needs the finished layout. Errors travel up as
 * returned objects, and the first one stops the work, leaving in place whatever was set before it.
 */
#include "Audio/CAudioParamInfo.h"

#include "Audio/Converters/CAudioParamConverter.h"
#include "Core/CErrorList.h"
#include "Core/CInputStream.h"
#include "Core/CObject.h"
#include "Core/COutputStream.h"
#include "Core/StreamFields.h"

#include <algorithm>
#include <cmath>

namespace zek {

namespace {

// The smallest stored component (converter name, minimum, maximum), state (two names)
// and switch (value and name).
constexpr uint64_t kMinStoredComponentBytes = 4 + 8 + 8;
// The smallest sizes count a string as 4 bytes, its size when empty. They let readCount refuse a
// count before anything is allocated for it: 1000 states need at least 8000 bytes in the stream.
constexpr uint64_t kMinStoredStateBytes = 4 + 4;
constexpr uint64_t kMinStoredSwitchBytes = 8 + 4;

// Treats an index outside the list and a null entry alike, as an empty text. The result is a
// reference into the list or to the shared empty string, so it must not outlive a change to the
// list.
const CString& stringOrEmpty(const CStringArray& strings, int32_t index)
{
    return index >= 0 && index < strings.count() && strings.at(index) ? strings[index] : CString::emptyString();
}

[[nodiscard]] CErrorList* readFlag(CInputStream& stream, bool& flag)
{
    uint32_t value = 0;
    if (CErrorList* error = readUInt32(stream, value))
        return ZEK_PASS_ON(error);
    // Set only after a successful read, so a failed one leaves the flag as it was.
    flag = value != 0;
    return nullptr;
}

[[nodiscard]] CErrorList* writeFlag(COutputStream& stream, bool flag)
{
    if (CErrorList* error = writeUInt32(stream, flag ? 1u : 0u))
        return ZEK_PASS_ON(error);
    return nullptr;
}

} // namespace

// ---- the fields ----------------------------------------------------------------------

void CAudioParamInfo::setStorageFlags(bool global, bool storable, bool persistent)
{
    mGlobal = global;
    mStorable = storable;
    mPersistent = persistent;
}

void CAudioParamInfo::setNames(const CString& visualName, const CString& name, const CString& registryName)
{
    mVisualName = visualName;
    mName = name;
    mRegistryName = registryName;
}

const CAudioParamConverter* CAudioParamInfo::converter(int32_t component) const noexcept
{
    // The bounds come from the list itself, not from the element size, so this also answers
    // correctly while the record is still being built.
    return component >= 0 && component < mConverters.count() ? mConverters[component] : nullptr;
}

double CAudioParamInfo::minValue(int32_t component) const noexcept
{
    return component >= 0 && component < mMinValues.count() ? mMinValues[component] : 0.0;
}

double CAudioParamInfo::maxValue(int32_t component) const noexcept
{
    return component >= 0 && component < mMaxValues.count() ? mMaxValues[component] : 0.0;
}

double CAudioParamInfo::clampToRange(int32_t component, double value) const noexcept
{
    // Both lists are checked because they are filled one after the other: during a build a
    // component can have a minimum and no maximum yet.
    if (component < 0 || component >= mMinValues.count() || component >= mMaxValues.count())
        return value;
    // A definition may give its range reversed. With minimum 10 and maximum -5 the limits become
    // -5 and 10, so 12 gives 10 and -7 gives -5.
    const double lower = std::min(mMinValues[component], mMaxValues[component]);
    const double upper = std::max(mMinValues[component], mMaxValues[component]);
    // NaN lies in no range: it would reach the modules, the saved state and the presets.
    if (lower > value || std::isnan(value))
        return lower;
    if (value > upper)
        return upper;
    return value;
}

// ---- building ------------------------------------------------------------------------

CErrorList* CAudioParamInfo::notEnoughConverters() const
{
    // The first number counts the converters resolved so far, not the names given.
    return ZEK_ERROR("@zekstr_CAudioParamInfo_parseConverterNames_NotEnoughConverters Not enough converters defined %1 (should be %2).",
                     CString::fromInt(mConverters.count()), CString::fromInt(mLayout.elementSize));
}

CErrorList* CAudioParamInfo::parseConverterNames()
{
    // Emptied first, so that a repeated call does not append to the earlier result.
    mConverters.clear();
    CObject* root = CObject::sharedObject();
    for (int32_t k = 0; k < mConverterNames.count(); ++k) {
        const CString& path = stringOrEmpty(mConverterNames, k);
        // A missing root, an empty path and an unknown path all give null here. The cast below
        // keeps null as null and also turns an object of another class into null, so one check
        // covers every case.
        CObject* object = root && !path.isEmpty() ? root->findObject(path) : nullptr;
        const CAudioParamConverter* converter = dynamic_cast<const CAudioParamConverter*>(object);
        if (!converter)
            return ZEK_ERROR("@zekstr_CAudioParamInfo_parseConverterNames_ConverterNotFound Audio parameter converter '%1' not found.",
                             path);
        // Only the pointer is kept. The shared tree owns the converter and must outlive this
        // record.
        mConverters.add(converter);
    }
    if (mConverters.count() < mLayout.elementSize)
        return notEnoughConverters();
    return nullptr;
}

CErrorList* CAudioParamInfo::parseMinMaxValues(const CString& minText, const CString& maxText)
{
    // A negative element size counts as 0, so the loops below do nothing and the part counts
    // cannot fall short.
    const int32_t size = std::max(mLayout.elementSize, 0);
    mMinValues.clear();
    mMaxValues.clear();
    // Item ids are not converted, so this branch comes before the converter check and works
    // without any converter.
    if (mLayout.holdsItems()) {
        for (int32_t k = 0; k < size; ++k) {
            mMinValues.add(0.0);
            mMaxValues.add(kItemRangeMax);
        }
        return nullptr;
    }
    // Guards the unchecked indexing of the converters in both loops below.
    if (mConverters.count() < size)
        return notEnoughConverters();

    CStringArray parts;
    minText.split(parts, ' ', true, true);
    if (parts.count() < size)
        return ZEK_ERROR("@zekstr_CAudioParamInfo_parseMinMaxValues_NotEnoughMin Not enough minimum values defined %1 (should be %2).",
                         CString::fromInt(parts.count()), CString::fromInt(size));
    // The converter receives this record half built: while component k is read, only the minima
    // before k are present and maxValue still answers 0.0.
    for (int32_t k = 0; k < size; ++k)
        mMinValues.add(mConverters[k]->rangeFromText(*this, k, parts[k], nullptr));

    maxText.split(parts, ' ', true, true);
    if (parts.count() < size)
        return ZEK_ERROR("@zekstr_CAudioParamInfo_parseMinMaxValues_NotEnoughMax Not enough maximum values defined %1 (should be %2).",
                         CString::fromInt(parts.count()), CString::fromInt(size));
    for (int32_t k = 0; k < size; ++k) {
        const double max = mConverters[k]->rangeFromText(*this, k, parts[k], nullptr);
        // Stored before the check, so on failure the offending maximum stays in the list as its
        // last entry.
        mMaxValues.add(max);
        // Only equality is refused. The pairs 0 to 10 and 10 to 0 both pass, while 5 and 5 fails.
        if (max - mMinValues[k] == 0.0)
            return ZEK_ERROR("@zekstr_CAudioParamInfo_parseMinMaxValues_Zero Zero default min-max values difference detected in element %1.",
                             CString::fromInt(k));
    }
    return nullptr;
}

// ---- switch look-ups -----------------------------------------------------------------

bool CAudioParamInfo::findSwitchValue(const CString& text, double& value) const
{
    if (mSwitchValues.isEmpty())
        return false;
    // A first switch without a name counts as named by the empty text, so an empty input then
    // matches it.
    const CString& name = stringOrEmpty(mSwitchNames, 0);
    if (text.length() != name.length() || CString::compare(text, name) != 0)
        return false;
    value = mSwitchValues[0];
    return true;
}

bool CAudioParamInfo::findSwitchName(double value, CString& name) const
{
    if (mSwitchValues.isEmpty())
        return false;
    const double switchValue = mSwitchValues[0];
    const double distance = std::fabs(value - switchValue);
    // The wider tolerance decides. For a switch value of 100 it is 0.5, so 100.4 matches and 100.6
    // does not; for 0 only the fixed 0.005 is left. Written as a negated test so that NaN, which
    // fails both comparisons, is rejected.
    if (!(switchValue * 0.005 > distance || 0.005 > distance))
        return false;
    name = stringOrEmpty(mSwitchNames, 0);
    return true;
}

// ---- stored form ---------------------------------------------------------------------

CErrorList* CAudioParamInfo::save(COutputStream& stream) const
{
    // Each later step runs only while error is null, so nothing more is written after a failure
    // and the single frame is added at the end. The order of the steps is the stored format and
    // must match load.
    CErrorList* error = writeUInt32(stream, kDataSetVersion);
    if (!error)
        error = writeFlag(stream, mGlobal);
    if (!error)
        error = writeFlag(stream, mStorable);
    if (!error)
        error = writeFlag(stream, mPersistent);
    for (const CString* text : {&mVisualName, &mName, &mRegistryName}) {
        if (!error)
            error = stream.writeString(*text);
    }
    if (!error)
        error = writeInt32(stream, mLayout.elementSize);
    if (!error)
        error = writeInt32(stream, mLayout.dataType);
    if (!error)
        error = writeFlag(stream, mLayout.singleGroup);
    if (!error)
        error = writeFlag(stream, mLayout.singleElement);
    // Driven by the element size rather than by the list lengths: a missing name is written as
    // empty and a missing bound as 0.0, so the number of entries always agrees with the size
    // written above.
    for (int32_t k = 0; !error && k < mLayout.elementSize; ++k) {
        error = stream.writeString(stringOrEmpty(mConverterNames, k));
        if (!error)
            error = writeDouble(stream, minValue(k));
        if (!error)
            error = writeDouble(stream, maxValue(k));
    }
    if (!error)
        error = writeInt32(stream, mStateNames.count());
    // The long names set the count. A missing short name is written as empty, which keeps the
    // pairs aligned for the reader.
    for (int32_t i = 0; !error && i < mStateNames.count(); ++i) {
        error = stream.writeString(stringOrEmpty(mStateNames, i));
        if (!error)
            error = stream.writeString(stringOrEmpty(mShortStateNames, i));
    }
    if (!error)
        error = writeInt32(stream, mSwitchValues.count());
    for (int32_t i = 0; !error && i < mSwitchValues.count(); ++i) {
        error = writeDouble(stream, mSwitchValues[i]);
        if (!error)
            error = stream.writeString(stringOrEmpty(mSwitchNames, i));
    }
    // The -1 selects all groups.
    if (!error)
        error = mDefaultValues.save(stream, -1);
    if (error)
        return ZEK_PASS_ON(error);
    return nullptr;
}

CErrorList* CAudioParamInfo::load(CInputStream& stream)
{
    uint32_t version = 0;
    if (CErrorList* error = readUInt32(stream, version))
        return ZEK_PASS_ON(error);
    // Only the exact version is accepted, and it is checked before any field of the record is
    // touched.
    if (version != kDataSetVersion)
        return ZEK_ERROR("@zekstr_CAudioParamInfo_load_VersionError Unsupported data set version %1.",
                         CString::fromInt64(version));
    CErrorList* error = readFlag(stream, mGlobal);
    if (!error)
        error = readFlag(stream, mStorable);
    if (!error)
        error = readFlag(stream, mPersistent);
    for (CString* text : {&mVisualName, &mName, &mRegistryName}) {
        if (!error)
            error = stream.readString(*text);
    }
    // Held in a local until the whole header has been read, so a failure up to that point leaves
    // the previous element size in place.
    int32_t size = 0;
    if (!error)
        error = readCount(stream, size, kMinStoredComponentBytes);
    if (!error)
        error = readInt32(stream, mLayout.dataType);
    if (!error)
        error = readFlag(stream, mLayout.singleGroup);
    if (!error)
        error = readFlag(stream, mLayout.singleElement);
    if (error)
        return ZEK_PASS_ON(error);
    // Must be set before parseConverterNames, which compares the number of converters with it, and
    // before the default values take over the layout.
    mLayout.elementSize = size;

    mConverterNames.clear();
    mMinValues.clear();
    mMaxValues.clear();
    for (int32_t k = 0; !error && k < size; ++k) {
        double min = 0.0;
        double max = 0.0;
        error = stream.readString(*mConverterNames.addNew());
        if (!error)
            error = readDouble(stream, min);
        if (!error)
            error = readDouble(stream, max);
        // Added even when a read above failed, so names, minima and maxima stay equally long in a
        // partly filled record.
        mMinValues.add(min);
        mMaxValues.add(max);
    }
    // Also fails when the stream is sound but this process's shared tree lacks one of the named
    // converters.
    if (!error)
        error = parseConverterNames();
    if (error)
        return ZEK_PASS_ON(error);

    int32_t count = 0;
    mStateNames.clear();
    mShortStateNames.clear();
    error = readCount(stream, count, kMinStoredStateBytes);
    for (int32_t i = 0; !error && i < count; ++i) {
        error = stream.readString(*mStateNames.addNew());
        if (!error)
            error = stream.readString(*mShortStateNames.addNew());
    }
    // Cleared even after a failed state read, so no switches of the earlier contents survive next
    // to new states.
    mSwitchValues.clear();
    mSwitchNames.clear();
    if (!error)
        error = readCount(stream, count, kMinStoredSwitchBytes);
    for (int32_t i = 0; !error && i < count; ++i) {
        double value = 0.0;
        error = readDouble(stream, value);
        mSwitchValues.add(value);
        if (!error)
            error = stream.readString(*mSwitchNames.addNew());
    }
    if (error)
        return ZEK_PASS_ON(error);

    // Gives the store the layout just read and drops its old values before the data set is loaded
    // into it.
    mDefaultValues.clear(mLayout);
    if (CErrorList* loadError = mDefaultValues.load(stream))
        return ZEK_PASS_ON(loadError);
    // Runs after the load because the default block is made from the first loaded group.
    mDefaultValues.allocDefaults();
    return nullptr;
}

CErrorList* CAudioParamInfo::createAndLoad(CAudioParamInfo*& slot, CInputStream& stream)
{
    if (!slot)
        slot = new CAudioParamInfo();
    if (CErrorList* error = slot->load(stream)) {
        // Applies to a record that was already in the slot as well, so after a failure no pointer
        // taken from the slot earlier may be used.
        delete slot;
        slot = nullptr;
        return ZEK_PASS_ON(error);
    }
    return nullptr;
}

} // namespace zek
