// CAudioParamDef: a parameter's markup declaration turned into its information record.

#include "Audio/CAudioParamDef.h"

#include "Audio/CAudioPreset.h"
#include "Audio/Converters/CAudioParamConverterEnum.h"
#include "Core/CAppData.h"
#include "Core/CDataBuffer.h"
#include "Core/CErrorList.h"
#include "Core/CMemoryReader.h"
#include "Core/CStringArray.h"
#include "Core/StreamFields.h"

#include <algorithm>

namespace zek {

namespace {

// The item type of stored state lists.
constexpr uint32_t kStateListType = CAppData::typeCode("alst");

// The state names of a stored list: the presets of a bank.
CErrorList* readStateBank(const CDataBuffer& bytes, CAudioPresetBank& bank, bool& hasStates)
{
    // The reader takes a signed 32-bit size, so a larger buffer is cut to INT32_MAX instead of
    // turning negative.
    CMemoryReader reader(bytes.data(), int32_t(std::min<uint32_t>(bytes.size(), INT32_MAX)));
    uint32_t word = 0;
    if (CErrorList* error = readUInt32(reader, word))
        return ZEK_PASS_ON(error);
    // A leading word of 0 means a list without states: that is a success, and the bank stays
    // untouched.
    hasStates = word != 0;
    if (!hasStates)
        return nullptr;
    if (CErrorList* error = bank.load(reader))
        return ZEK_PASS_ON(error);
    return nullptr;
}

} // namespace

CObject* CAudioParamDef::create()
{
    return new CAudioParamDef();
}

// Fills mInfo step by step, each step using what the earlier ones stored: layout first, then names
// and converters, ranges, states and switches, and the default values last. The first error ends
// it and leaves mInfo partly filled.
CErrorList* CAudioParamDef::init()
{
    if (CErrorList* error = CObject::init())
        return ZEK_PASS_ON_OBJECT(error, getFullName());

    CAudioParamLayout layout;
    // Kept as text so that the error message shows what was written in the markup, not the number
    // it was read as.
    const CString sizeText = getAttrString("element-size");
    layout.elementSize = getAttrInt("element-size");
    if (layout.elementSize < 1)
        return ZEK_ERROR_OBJECT(getFullName(), "@zekstr_CAudioParamDef_init_InvalidElementSize Invalid element size %1 specified.",
                                sizeText);
    // A text other than "string" or "raw" leaves the data type the layout starts with.
    const CString& typeText = getAttrString("data-type");
    if (typeText == CString("string"))
        layout.dataType = kAudioParamDataString;
    else if (typeText == CString("raw"))
        layout.dataType = kAudioParamDataRaw;
    // String and raw values are ids of data items, and only one such component per element is
    // accepted.
    if (layout.dataType != kAudioParamDataFloat && layout.elementSize >= 2)
        return ZEK_ERROR_OBJECT(getFullName(),
                                "@zekstr_CAudioParamDef_init_ElementSizeStr Invalid element size %1 for non-float data specified.",
                                CString::fromInt(layout.elementSize));
    layout.singleGroup = getAttrBool("is-single-group");
    layout.singleElement = getAttrBool("is-single-element");
    mInfo.setLayout(layout);

    const bool persistent = getAttrBool("is-persistent");
    // Persistent wins over storable, and either one implies global: with both attributes set, the
    // flags become global true, storable false, persistent true.
    const bool storable = !persistent && getAttrBool("is-storable");
    const bool global = persistent || storable || getAttrBool("is-global");
    mInfo.setStorageFlags(global, storable, persistent);
    mInfo.setNames(getAttrString("visual-name"), getFullName(), getAttrString("param-registry"));

    // One converter path per component: "converter", "converter2", "converter3" ...
    mInfo.converterNames().add(getAttrString("converter"));
    // An element size of 3 reads "converter", "converter2" and "converter3", so the list ends up
    // with exactly elementSize entries, absent attributes included.
    for (int32_t k = 2; k <= layout.elementSize; ++k) {
        const CString name = CString("converter") + CString::fromInt(k);
        mInfo.converterNames().add(getAttrString(name.toUTF8().c_str()));
    }
    if (CErrorList* error = mInfo.parseConverterNames())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (CErrorList* error = mInfo.parseMinMaxValues(getAttrString("min-values"), getAttrString("max-values")))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (CErrorList* error = parseStateNames(getAttrString("state-names")))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    parseSwitches();
    // Must follow the layout, converter and state steps, because the parser is handed mInfo to
    // read the texts with.
    if (CErrorList* error = mInfo.defaultValues().parseDefValues(getAttrString("def-values"), mInfo))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (mInfo.defaultValues().groupCount() == 0)
        return ZEK_ERROR_OBJECT(getFullName(), "@zekstr_CAudioParamDef_init_NoDefValues No default values specified.");
    return nullptr;
}

void CAudioParamDef::parseSwitches()
{
    const CString& valuesText = getAttrString("switch-values");
    if (valuesText.isEmpty())
        return;
    CStringArray parts;
    valuesText.split(parts, ',', true, true);
    CArray<double>& values = mInfo.switchValues();
    for (int i = 0; i < parts.count(); ++i) {
        bool ok = false;
        const double value = parts[i].toDouble(&ok);
        if (!ok) {
            // One unreadable number drops the whole list, including values already added, and the
            // names are then not read at all.
            values.clear();
            return;
        }
        values.add(value);
    }
    if (values.isEmpty())
        return;
    CStringArray& names = mInfo.switchNames();
    getAttrString("switch-names").split(names, ',', true, true);
    // Pads with empty names so that each value index also has a name: three values with the names
    // "Off,On" get an empty third name. Surplus names stay in the list.
    while (names.count() < values.count())
        names.add(CString());
}

void CAudioParamDef::addState(const CString& name, const CString& shortName)
{
    // Both lists grow together, so one index addresses the long and the short name of a state; add
    // to them only through here.
    mInfo.stateNames().add(name);
    mInfo.shortStateNames().add(shortName.mid(0, CAudioParamConverterEnum::kShortNameLength));
}

// Accepts either the states themselves, as in "Low|L;High", or a reference to a stored list that
// starts with "@". An empty text is valid and means no states.
CErrorList* CAudioParamDef::parseStateNames(const CString& text)
{
    if (text.isEmpty())
        return nullptr;

    if (text.charAt(0) != '@') {
        CStringArray states;
        text.split(states, ';', true, true);
        CStringArray parts;
        for (int i = 0; i < states.count(); ++i) {
            // "Low|L" gives the name "Low" and short name "L"; "High" alone serves as both. Parts
            // after the second are ignored.
            states[i].split(parts, '|', true, true);
            if (parts.count() == 0)
                addState(states[i], CString());
            else if (parts.count() == 1)
                addState(parts[0].trim(), parts[0].trim());
            else
                addState(parts[0].trim(), parts[1].trim());
        }
        return nullptr;
    }

    // "@/item" from the global store, "@item" from the local one.
    const bool global = text.length() >= 2 && text.charAt(1) == '/';
    // The length test above comes before the look at the second character, so a lone "@" is
    // treated as local with an empty item name. "@/bank" reads "bank" from the global store,
    // "@bank" reads it from the local one.
    const CString itemName = text.mid(global ? 2 : 1);
    CAppData& store = global ? static_cast<CAppData&>(CAppDataGlobal::global())
                             : static_cast<CAppData&>(CAppDataLocal::global());
    CDataBuffer bytes;
    store.readData(itemName, bytes, kStateListType, false);
    // An empty buffer is the only sign of failure looked at here, so a missing item is reported as
    // an error, unlike a stored list whose leading word is 0.
    if (bytes.size() == 0)
        return ZEK_ERROR("@zekstr_CAudioParamInfo_parseStateNames_NoData No state names data available in '%1'.", text);

    CAudioPresetBank bank;
    bool hasStates = false;
    if (CErrorList* error = readStateBank(bytes, bank, hasStates))
        return ZEK_PASS_ON(error);
    // Each preset is one state, named by what follows the group part before its first
    // ":"; a ";" separates the long name from the short one.
    CStringArray parts;
    // With hasStates false the loop never runs, and the parameter simply gets no states.
    for (int32_t i = 0; hasStates && i < bank.presetCount(); ++i) {
        const CString& presetName = bank.preset(i)->name();
        // Only the first colon counts: "Filter: Low;L" is cut to " Low;L" and gives "Low" with
        // short name "L". A name without a colon is used whole.
        const int32_t colon = presetName.find(CString(":"));
        const CString name = colon >= 0 ? presetName.mid(colon + 1) : presetName;
        name.split(parts, ';', true, true);
        // An empty state is still added, so state indexes keep matching preset indexes in the
        // bank.
        if (parts.count() == 0)
            addState(CString(), CString());
        else if (parts.count() == 1)
            addState(name.trim(), name.trim());
        else
            addState(parts[0].trim(), parts[1].trim());
    }
    return nullptr;
}

} // namespace zek
