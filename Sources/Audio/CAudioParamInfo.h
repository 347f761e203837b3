#pragma once
// CAudioParamInfo: the complete description of one audio parameter: its layout, its
// storage flags, its names, one converter with a minimum and a maximum per component,
// its state names, its switch values and its default values. A definition builds one in
// its init and holds it; parameter records, converters and host-exposed parameters read
// it. The interface ships it to user-interface clients in its stored form (save), and
// the client rebuilds it with createAndLoad.
//
// Invariants after a successful build or load: converter names, converters, minima and
// maxima each hold layout().elementSize entries; for float data every maximum differs
// from its minimum; state names and short state names have equal counts; there are at
// least as many switch names as switch values.
//
// Stored form (little-endian; strings are stream strings, booleans u32 0 or 1, read as
// true when non-zero): version 1 (u32); global, storable, persistent; visual name, name,
// registry name; element size (i32), data type (i32), single group, single element; per
// component: converter name, minimum (f64), maximum (f64); state count (i32) and per
// state its name and short name; switch count (i32) and per switch its value (f64) and
// name; the default values as a storage data set of all groups
// (Audio/CAudioParamStorage.h). No length, no trailer.
//
// Threads: built once (a definition's init on the loading thread, or createAndLoad on the
// client's thread) and only read afterwards, without locks, from any thread. The const
// readers allocate nothing. The record owns everything but the converters, which are
// objects of the shared tree.

#include "Audio/CAudioParamLayout.h"
#include "Audio/CAudioParamStorage.h"
#include "Core/CArray.h"
#include "Core/CString.h"
#include "Core/CStringArray.h"
#include "Core/CZekMemAllocator.h"

#include <cstdint>

namespace zek {

class CAudioParamConverter;
class CErrorList;
class CInputStream;
class COutputStream;

class CAudioParamInfo : public CZekMemAllocator
{
public:
    static constexpr uint32_t kDataSetVersion = 1;
    // The range of every component of string and raw data (2^23).
    static constexpr double kItemRangeMax = 8388608.0;

    // Every field zero or empty: float data of element size 1, all flags false, all
    // lists empty, default values without layout.
    CAudioParamInfo() noexcept = default;
    CAudioParamInfo(const CAudioParamInfo&) = delete;
    CAudioParamInfo& operator=(const CAudioParamInfo&) = delete;
    ~CAudioParamInfo() = default;

    // ---- the fields ---------------------------------------------------------------------

    const CAudioParamLayout& layout() const { return mLayout; }
    void setLayout(const CAudioParamLayout& layout) { mLayout = layout; }
    // "is-global" (true whenever persistent or storable), "is-storable" (false whenever
    // persistent), "is-persistent".
    bool isGlobal() const { return mGlobal; }
    bool isStorable() const { return mStorable; }
    bool isPersistent() const { return mPersistent; }
    void setStorageFlags(bool global, bool storable, bool persistent);

    const CString& visualName() const { return mVisualName; }
    // The parameter's full name (the definition's dotted path).
    const CString& name() const { return mName; }
    // The path of the parameter registry that parameter records bind ("param-registry").
    const CString& registryName() const { return mRegistryName; }
    void setNames(const CString& visualName, const CString& name, const CString& registryName);

    // One object path per component; resolved into converters by parseConverterNames.
    CStringArray& converterNames() { return mConverterNames; }
    const CStringArray& converterNames() const { return mConverterNames; }
    int32_t converterCount() const { return mConverters.count(); }
    // The converter of a component, or null when there is none.
    const CAudioParamConverter* converter(int32_t component) const noexcept;

    // The range of a component as the definition gives it (min may exceed max); 0.0 for
    // a component without one.
    double minValue(int32_t component) const noexcept;
    double maxValue(int32_t component) const noexcept;
    CArray<double>& minValues() { return mMinValues; }
    CArray<double>& maxValues() { return mMaxValues; }
    // The value clamped into the component's range, the smaller bound being the lower
    // limit; NaN becomes the lower limit, and a component without a range leaves the
    // value as it is.
    double clampToRange(int32_t component, double value) const noexcept;

    // Long names of the states, and names of at most 7 characters, equally many.
    CStringArray& stateNames() { return mStateNames; }
    const CStringArray& stateNames() const { return mStateNames; }
    CStringArray& shortStateNames() { return mShortStateNames; }
    const CStringArray& shortStateNames() const { return mShortStateNames; }

    // Special plain values with names; switch name i names switch value i.
    CArray<double>& switchValues() { return mSwitchValues; }
    const CArray<double>& switchValues() const { return mSwitchValues; }
    CStringArray& switchNames() { return mSwitchNames; }
    const CStringArray& switchNames() const { return mSwitchNames; }

    // The default value of every group and element.
    CAudioParamStorage& defaultValues() { return mDefaultValues; }
    const CAudioParamStorage& defaultValues() const { return mDefaultValues; }

    // ---- building -----------------------------------------------------------------------

    // Resolves every converter name from the root of the shared tree (CObject::
    // findObject on the shared object), replacing the converters. Fails with "Audio
    // parameter converter '%1' not found." for an empty name, a name that resolves to
    // nothing or to an object that is no converter (the converters found before it
    // stay), and with "Not enough converters defined %1 (should be %2)." when fewer
    // names than the element size were given.
    [[nodiscard]] CErrorList* parseConverterNames();
    // Fills the minima and maxima, one per component. String and raw data: 0 and 2^23,
    // whatever the texts. Float data: each text split at blanks (runs count as one); part
    // k is read by component k's converter (rangeFromText); extra parts are ignored.
    // Fails with "Not enough minimum values defined %1 (should be %2)." or "Not enough
    // maximum values defined %1 (should be %2)." (%1 the parts, %2 the element size),
    // with "Zero default min-max values difference detected in element %1." when a
    // component's maximum equals its minimum (later maxima are not read), and with the
    // converter error of parseConverterNames when a component has no converter.
    [[nodiscard]] CErrorList* parseMinMaxValues(const CString& minText, const CString& maxText);

    // ---- switch look-ups (only the first switch value and name take part) ----------------

    // True, with the first switch value in value, when the text equals the first switch
    // name; false otherwise and when there is no switch value.
    bool findSwitchValue(const CString& text, double& value) const;
    // True, with the first switch name in name, when value lies within 0.5 percent of the
    // first switch value s, or within 0.005 of it (s * 0.005 > |value - s| or
    // 0.005 > |value - s|); false otherwise and when there is no switch value.
    bool findSwitchName(double value, CString& name) const;

    // ---- stored form --------------------------------------------------------------------

    // Writes the stored form (of the switch names, only as many as switch values). The
    // first write error comes back with a frame.
    [[nodiscard]] CErrorList* save(COutputStream& stream) const;
    // Replaces the contents by the stored form, then resolves the converters and makes
    // the default block of the default values their first group. Fails with "Unsupported
    // data set version %1.", a count error (Core/StreamFields.h) for a negative element
    // size, state or switch count or one the stream cannot hold, the converter errors of
    // parseConverterNames, or the errors of the stream and of the default values' load;
    // the record is then partly filled.
    [[nodiscard]] CErrorList* load(CInputStream& stream);
    // The client's form of load: an empty slot first gets a new record; the record in the
    // slot is loaded; on failure it is destroyed, the slot emptied and the error
    // returned. The slot's readers run on the loading thread.
    [[nodiscard]] static CErrorList* createAndLoad(CAudioParamInfo*& slot, CInputStream& stream);

private:
    [[nodiscard]] CErrorList* notEnoughConverters() const;

    CAudioParamLayout mLayout;
    bool mGlobal = false;
    bool mStorable = false;
    bool mPersistent = false;
    CString mVisualName;
    CString mName;
    CString mRegistryName;
    CStringArray mConverterNames;
    CArray<const CAudioParamConverter*> mConverters;
    CArray<double> mMaxValues;
    CArray<double> mMinValues;
    CStringArray mStateNames;
    CStringArray mShortStateNames;
    CArray<double> mSwitchValues;
    CStringArray mSwitchNames;
    CAudioParamStorage mDefaultValues;
};

} // namespace zek
