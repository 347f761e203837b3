/*
 * Links one audio parameter, named by a path, to the UI: it mirrors the parameter's description
 * and values, converts between plain, normalised, display and text forms, and sends edits back.
 * Setting the path starts listening; the description then arrives through updateParamInfo and
 * values through updateParam. Without a description the getters give neutral answers and the
 * setters do nothing. Edits of elements run through sendValues, which fills holes, clamps, sends
 * and updates the mirror. Between createUndo or setUndoId and submitUndo, those edits carry the id
 * of the open undo entry.
 */
#include "UI/Parameters/CParamBridge.h"

#include "Audio/CAudioInterfaceClient.h"
#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/Converters/CAudioParamConverter.h"
#include "Core/CClassInfo.h"
#include "Core/CDataBuffer.h"
#include "Core/CErrorList.h"
#include "Core/CInputStream.h"
#include "Core/CValueBuffer.h"
#include "Core/CVariantMap.h"
#include "Core/Rounding.h"
#include "Other/CParamInterfaceConnector.h"
#include "Other/CParamInterfaceMessages.h"
#include "UI/Parameters/FramedHandlers.h"

#include <algorithm>
#include <cmath>

namespace zek {

namespace {

// The header path error frames name.
constexpr char kSource[] = "UI/CParamBridge";

CErrorList* framed(CErrorList* error, CObject* object)
{
    return framedBy<kSource>(error, object, __LINE__);
}

using Curve = double (CAudioParamConverter::*)(const CAudioParamInfo&, int32_t, double) const noexcept;

// A value through one curve of the converter of its value index; 0.0 without one.
double throughConverter(const CAudioParamInfo* info, int32_t valueIndex, double value, Curve curve)
{
    // A missing description and a missing converter end alike, so the four public conversions can
    // be called at any time.
    const CAudioParamConverter* converter = info ? info->converter(valueIndex) : nullptr;
    return converter ? (converter->*curve)(*info, valueIndex, value) : 0.0;
}

} // namespace

CParamBridge::CParamBridge() noexcept = default;

CParamBridge::~CParamBridge()
{
    // The bridge owns the description; dropInfo and attrParam delete it too and set the pointer to
    // null, so it is not deleted twice.
    delete mInfo;
}

CObject* CParamBridge::create()
{
    return new CParamBridge();
}

void CParamBridge::registerClass(CClassInfo* classInfo)
{
    CObject::registerClass(classInfo);
    classInfo->setAttrHandler("param", &framedAttrHandler<CParamBridge, kSource, &CParamBridge::attrParam>);
    classInfo->setEventHandlerWithArgs("reset", &framedEventHandler<CParamBridge, kSource, &CParamBridge::onReset>);
}

CErrorList* CParamBridge::init()
{
    if (CErrorList* error = CObject::init())
        return framed(error, this);
    mClient.init(this, CString(), CString(), this, "interface-client");
    mClient.setRequired(true);
    return nullptr;
}

void CParamBridge::uninit()
{
    // Both ids belong to the client and are handed back while it still resolves. Setting them to
    // -1 afterwards keeps a second call from handing them back again.
    if (CAudioInterfaceClient* interfaceClient = mClient.resolve()) {
        if (mListenerId != -1)
            interfaceClient->unlistenParam(mListenerId);
        if (mUndoId != -1)
            interfaceClient->removeUndoData(mUndoId);
    }
    mListenerId = -1;
    mUndoId = -1;
    CObject::uninit();
}

CAudioInterfaceClient* CParamBridge::client()
{
    return mClient.resolve();
}

// ---- markup ------------------------------------------------------------------------------------

CErrorList* CParamBridge::attrParam(CVariant& value)
{
    CAudioInterfaceClient* interfaceClient = client();
    // The old listening and its description go before the new path is tried, so a change for the
    // new parameter is not measured against the old layout. An empty path just ends the listening.
    if (mListenerId != -1) {
        if (interfaceClient)
            interfaceClient->unlistenParam(mListenerId);
        mListenerId = -1;
        delete mInfo;
        mInfo = nullptr;
    }
    CString path;
    const CString* text = nullptr;
    if (value.readString(text))
        path = *text;
    if (!path.isEmpty() && interfaceClient) {
        const int32_t id = interfaceClient->listenParam(path, this);
        // An id of 0 is stored as -1, so the rest of the class has one mark for "not listening" to
        // test.
        mListenerId = id == 0 ? -1 : id;
    }
    return nullptr;
}

CErrorList* CParamBridge::onReset(CVariantMap& arguments)
{
    if (!mInfo)
        return nullptr;
    // An event without arguments resets element 0 of group 0 and makes no undo entry.
    resetWithUndo(arguments.getInt("group", 0), arguments.getInt("element", 0), arguments.getInt("undo-id", -1),
                  arguments.getBool("do-create-undo", false), arguments.getBool("use-first-element", false));
    return nullptr;
}

// ---- notifications -----------------------------------------------------------------------------

void CParamBridge::dropInfo()
{
    delete mInfo;
    mInfo = nullptr;
    // The stored values are laid out by the description, so they cannot outlive it: under another
    // layout they would be read at wrong places.
    mValues.clear(CAudioParamLayout());
}

CErrorList* CParamBridge::updateParamInfo(CInputStream& stream)
{
    bool hasInfoFlag = false;
    // mInfo is handed over for readInfo to fill. A message without the flag says that there is no
    // description, and the bridge falls back to its neutral answers.
    if (CErrorList* error = CUpdateParamInfoMessage::readInfo(stream, hasInfoFlag, mInfo))
        return framed(error, this);
    if (!hasInfoFlag)
        dropInfo();
    return nullptr;
}

void CParamBridge::updateParam(const CAudioParamChange& change)
{
    // The layouts must be equal before the change is applied, because its values are packed by
    // element size. A change that arrives before the description is dropped.
    if (!mInfo || !(change.layout == mInfo->layout()))
        return;
    // Applied before the event runs, so a handler that reads the range named in the arguments gets
    // the new values.
    mValues.applyChange(change);
    CVariantMap arguments;
    arguments.get("group")->value.setInt(change.group);
    arguments.get("element-offset")->value.setInt(change.elementStart);
    arguments.get("element-count")->value.setInt(change.elementCount);
    arguments.get("is-replacing")->value.setInt(change.resize ? 1 : 0);
    CErrorList::printAndRelease(runEventBridged(kParamChange, arguments, false));
}

// ---- reading -----------------------------------------------------------------------------------

bool CParamBridge::isSingleGroup() const
{
    return mInfo && mInfo->layout().singleGroup;
}

int32_t CParamBridge::elementSize() const
{
    // The 0 makes index tests against the size fail and loops over an element's values empty,
    // which covers several methods that do not test mInfo themselves.
    return mInfo ? mInfo->layout().elementSize : 0;
}

CString CParamBridge::titleName() const
{
    if (!mInfo)
        return CString();
    return mInfo->visualName().isEmpty() ? mInfo->name() : mInfo->visualName();
}

// A single-group parameter keeps its values in group 0, so any group asked for, even -1, becomes
// 0. Otherwise a negative group comes back unchanged, and the callers have to deal with it.
int32_t CParamBridge::effectiveGroup(int32_t group) const
{
    return isSingleGroup() ? 0 : group;
}

const CAudioParamConverter* CParamBridge::converterOf(int32_t valueIndex) const
{
    return mInfo ? mInfo->converter(valueIndex) : nullptr;
}

// Example: with three groups, 0 to 2, group 3 is asked for, and the store answers with the
// defaults of the element.
const double* CParamBridge::defaultsAt(int32_t element) const
{
    // The store's reading rule past every group is the defaults rule.
    return element < 0 ? nullptr : mValues.elementValues(mValues.groupCount(), element);
}

// A negative group reads the defaults, although sendValues refuses to write to one, so a control
// without a selected group still has something to show. The result can be null, and it belongs to
// mValues, so it must not be kept across a change.
const double* CParamBridge::elementAt(int32_t group, int32_t element) const
{
    if (element < 0)
        return nullptr;
    group = effectiveGroup(group);
    if (group < 0)
        return defaultsAt(element);
    return mValues.elementValues(group, element);
}

int32_t CParamBridge::getElementCount(int32_t group) const
{
    group = effectiveGroup(group);
    // A group that does not exist yet counts as empty. sendValues relies on this to fill such a
    // group from element 0 on.
    if (group < 0 || group >= mValues.groupCount())
        return 0;
    return mValues.elementCount(group);
}

int32_t CParamBridge::getElementValues(int32_t group, int32_t element, double* out) const
{
    // out needs room for CUIParamValue::kSlots values at most; a longer element is cut to that.
    // Slots past the returned size are not written.
    const int32_t size = std::min(elementSize(), CUIParamValue::kSlots);
    const double* values = elementAt(group, element);
    for (int32_t k = 0; k < size; ++k)
        out[k] = values ? values[k] : 0.0;
    return size;
}

int32_t CParamBridge::getElementNormValues(int32_t group, int32_t element, double* out) const
{
    const int32_t size = getElementValues(group, element, out);
    for (int32_t k = 0; k < size; ++k)
        out[k] = plainToNorm(k, out[k]);
    return size;
}

double CParamBridge::getDefaultValue(int32_t element, int32_t valueIndex) const
{
    if (!mInfo || valueIndex < 0 || valueIndex >= elementSize())
        return 0.0;
    const double* values = defaultsAt(element);
    return values ? values[valueIndex] : 0.0;
}

double CParamBridge::getDefaultNormValue(int32_t element, int32_t valueIndex) const
{
    // Without a description the answer is the middle of the normalised range, not the 0.0 that the
    // other number getters give.
    if (!mInfo)
        return 0.5;
    return plainToNorm(valueIndex, getDefaultValue(element, valueIndex));
}

void CParamBridge::getValueText(int32_t group, int32_t element, int32_t valueIndex, CString& out,
                                int32_t textMode) const
{
    // Cleared first, so a caller's earlier text does not survive when there is nothing to read.
    out = CString();
    if (!mInfo || valueIndex < 0 || valueIndex >= elementSize())
        return;
    const double* values = elementAt(group, element);
    // The stored items go along because an element of a string parameter holds the id of its text
    // as a number, not the text.
    if (const CAudioParamConverter* converter = converterOf(valueIndex))
        out = converter->toText(*mInfo, valueIndex, &mValues.data(), textMode, values ? values[valueIndex] : 0.0);
}

const CDataBuffer& CParamBridge::getElementData(int32_t group, int32_t element, int32_t valueIndex) const
{
    const double* values = nullptr;
    if (mInfo && valueIndex >= 0 && valueIndex < elementSize())
        values = elementAt(group, element);
    // The value is an item id kept as a double: 3.0 asks for item 3. Without a readable value id 0
    // is asked for, since a reference has to be returned.
    return mValues.data().getRaw(values ? roundToInt32(values[valueIndex]) : 0);
}

double CParamBridge::normToPlain(int32_t valueIndex, double norm) const
{
    return throughConverter(mInfo, valueIndex, norm, &CAudioParamConverter::normToValue);
}

double CParamBridge::plainToNorm(int32_t valueIndex, double plain) const
{
    return throughConverter(mInfo, valueIndex, plain, &CAudioParamConverter::valueToNorm);
}

double CParamBridge::normToDisplay(int32_t valueIndex, double norm) const
{
    return throughConverter(mInfo, valueIndex, norm, &CAudioParamConverter::normToDisplay);
}

double CParamBridge::displayToNorm(int32_t valueIndex, double display) const
{
    return throughConverter(mInfo, valueIndex, display, &CAudioParamConverter::displayToNorm);
}

void CParamBridge::normToText(CString& out, int32_t valueIndex, int32_t textMode, double norm) const
{
    // Modes below 1 become 0 here, while valueToText passes its mode on unchanged.
    valueToText(out, valueIndex, textMode < 1 ? 0 : textMode, normToPlain(valueIndex, norm));
}

void CParamBridge::valueToText(CString& out, int32_t valueIndex, int32_t textMode, double plain) const
{
    const CAudioParamConverter* converter = converterOf(valueIndex);
    out = converter ? converter->toText(*mInfo, valueIndex, &mValues.data(), textMode, plain) : CString();
}

double CParamBridge::textToPlain(const CString& text, int32_t valueIndex) const
{
    const CAudioParamConverter* converter = converterOf(valueIndex);
    // A text that cannot be read is not reported here, because no flag is passed. acceptsValueText
    // tells whether a text will do.
    return converter ? converter->fromText(*mInfo, valueIndex, text, nullptr) : 0.0;
}

// ---- changing ----------------------------------------------------------------------------------

CAudioParamChange CParamBridge::makeChange(int32_t group, int32_t first, int32_t count, const double* values,
                                           bool isReplacing, const CAudioParamData* items)
{
    // Needs a description. The record only points at the values and items, so the caller's buffers
    // must live until the change has been sent and applied. Without items of its own, it refers to
    // those of the mirror.
    CAudioParamChange change;
    change.group = group;
    change.elementStart = first;
    change.elementCount = count;
    change.resize = isReplacing;
    change.sender = static_cast<CParamInterfaceParamListener*>(this);
    change.layout = mInfo->layout();
    change.values = values;
    change.data = items ? items : &mValues.data();
    return change;
}

void CParamBridge::sendValues(int32_t group, int32_t first, int32_t count, const double* plain, bool isReplacing,
                              bool applyLocally, const CAudioParamData* items)
{
    if (!mInfo)
        return;
    group = effectiveGroup(group);
    // A group below 0 names no group: a UI parameter whose selector has none yet.
    if (group < 0 || first < 0 || count < 0)
        return;
    // A NaN has no place in any range: the change is refused whole, as host input is, so
    // none reaches the audio side, the saved state, a preset or an undo step.
    const int64_t valueCount = int64_t(count) * std::max(elementSize(), 0);
    if (std::any_of(plain, plain + valueCount, [](double value) { return std::isnan(value); }))
        return;
    // Set only after the refusals above, so a rejected edit does not count as a change. Opening an
    // undo entry clears it.
    mChanged = true;
    const int32_t size = elementSize();
    const int32_t held = getElementCount(group);
    int32_t start = first;
    int32_t elements = count;
    // Example: the group holds 2 elements, first is 4 and count is 1. Then start is 2 and elements
    // is 1 + 4 - 2 = 3: the defaults of 2 and 3, followed by the caller's element 4.
    if (held < first) {
        // No hole in the group: the record starts at its end, defaults up to first.
        start = held;
        elements = count + first - held;
    }
    CValueBuffer buffer;
    buffer.setSize(uint32_t(int64_t(elements) * size));
    double* out = buffer.data();
    for (int32_t e = start; e < first; ++e) {
        const double* defaults = defaultsAt(e);
        for (int32_t k = 0; k < size; ++k)
            *out++ = defaults ? defaults[k] : 0.0;
    }
    // Each value is clamped by the range of its own value index: with a size of 2, i = 5 is value
    // 1 of the third element. The defaults written above are not clamped.
    for (int64_t i = 0; i < int64_t(count) * size; ++i)
        *out++ = mInfo->clampToRange(int32_t(i % size), plain[i]);
    const CAudioParamChange change = makeChange(group, start, elements, buffer.data(), isReplacing, items);
    CAudioInterfaceClient* interfaceClient = client();
    if (interfaceClient)
        interfaceClient->changeParam(mListenerId, change, mUndoId);
    // The mirror follows at once, so a getter called right afterwards sees the clamped values. The
    // change passes the layout test in updateParam, since makeChange took its layout from mInfo.
    if (applyLocally)
        updateParam(change);
    if (interfaceClient && interfaceClient->connector())
        CErrorList::printAndRelease(interfaceClient->connector()->pollBaseData());
}

void CParamBridge::setElementValues(int32_t group, int32_t element, const double* plain)
{
    // One element is one CUIParamValue: a longer element would be read past its slots.
    if (elementSize() > CUIParamValue::kSlots)
        return;
    sendValues(group, element, 1, plain, false, true);
}

void CParamBridge::setElementNormValues(int32_t group, int32_t element, const double* norm)
{
    if (!mInfo || elementSize() > CUIParamValue::kSlots)
        return;
    double plain[CUIParamValue::kSlots] = {};
    const int32_t size = elementSize();
    // Clamped before the conversion, so the curve is not asked for a point outside 0 to 1: 1.2 is
    // converted as 1.0.
    for (int32_t k = 0; k < size; ++k)
        plain[k] = normToPlain(k, std::clamp(norm[k], 0.0, 1.0));
    sendValues(group, element, 1, plain, false, true);
}

void CParamBridge::setNormValues(int32_t group, int32_t first, int32_t count, const CUIParamValue* values,
                                 bool isReplacing)
{
    // The count has to be tested before the buffer is sized, because a negative one would turn
    // into a huge unsigned size.
    if (!mInfo || count < 0 || elementSize() > CUIParamValue::kSlots)
        return;
    const int32_t size = elementSize();
    CValueBuffer plain;
    plain.setSize(uint32_t(int64_t(count) * size));
    for (int32_t e = 0; e < count; ++e) {
        // The source has a fixed number of slots per element, while the target is packed by
        // element size: with a size of 3, value 1 of element 2 lands at 2 * 3 + 1 = 7.
        for (int32_t k = 0; k < size; ++k)
            plain.data()[int64_t(e) * size + k] = normToPlain(k, std::clamp(values[e][k], 0.0, 1.0));
    }
    sendValues(group, first, count, plain.data(), isReplacing, true);
}

void CParamBridge::sendReplaced(int32_t group, int32_t element, int32_t valueIndex, double value,
                                const CAudioParamData* items)
{
    // A change carries whole elements, so the other values are read and sent along. Example:
    // replacing value 1 of {1, 2, 3} by 9 sends {1, 9, 3}.
    double current[CUIParamValue::kSlots] = {};
    getElementValues(group, element, current);
    current[valueIndex] = value;
    sendValues(group, element, 1, current, false, true, items);
}

// Exactly one of text and bytes must be given; text is looked at first, and bytes is used without
// a test. The copied items need to live only until sendReplaced returns, because sending and
// applying both happen inside it.
void CParamBridge::sendNewItem(int32_t group, int32_t element, int32_t valueIndex, const CString* text,
                               const CDataBuffer* bytes)
{
    // The mirror's items keep their ids, so the defaults a hole is filled with still
    // name theirs.
    CAudioParamData items;
    items.assign(mValues.data());
    const int32_t id = text ? items.addString(*text) : items.addRawCopy(*bytes);
    sendReplaced(group, element, valueIndex, double(id), &items);
}

// The shared test behind acceptsValueText and setValueText, so a text accepted by the one is sent
// by the other. For a string parameter plain stays 0.0, as the text itself becomes an item. Other
// data types take no text.
bool CParamBridge::readValueText(int32_t group, int32_t element, int32_t valueIndex, const CString& text,
                                 double& plain) const
{
    plain = 0.0;
    if (!mInfo || effectiveGroup(group) < 0 || element < 0 || valueIndex < 0 || valueIndex >= elementSize() ||
        elementSize() > CUIParamValue::kSlots)
        return false;
    switch (mInfo->layout().dataType) {
    case kAudioParamDataFloat: {
        const CAudioParamConverter* converter = converterOf(valueIndex);
        // Stays false without a converter, so the text is refused instead of being taken as 0.
        bool ok = false;
        if (converter)
            plain = converter->fromText(*mInfo, valueIndex, text, &ok);
        return ok;
    }
    case kAudioParamDataString:
        return true;
    default:
        return false;
    }
}

bool CParamBridge::acceptsValueText(int32_t group, int32_t element, int32_t valueIndex, const CString& text) const
{
    double plain = 0.0;
    return readValueText(group, element, valueIndex, text, plain);
}

void CParamBridge::setValueText(int32_t group, int32_t element, int32_t valueIndex, const CString& text)
{
    double plain = 0.0;
    if (!readValueText(group, element, valueIndex, text, plain))
        return;
    // readValueText has let only float and string parameters through, so the other branch is the
    // string case.
    if (mInfo->layout().dataType == kAudioParamDataFloat)
        sendReplaced(group, element, valueIndex, plain);
    else
        sendNewItem(group, element, valueIndex, &text, nullptr);
}

void CParamBridge::setRawData(int32_t group, int32_t element, int32_t valueIndex, const CDataBuffer& bytes)
{
    if (!mInfo || effectiveGroup(group) < 0 || element < 0 || valueIndex < 0 || valueIndex >= elementSize() ||
        mInfo->layout().dataType != kAudioParamDataRaw)
        return;
    sendNewItem(group, element, valueIndex, nullptr, &bytes);
}

void CParamBridge::copyGroup(int32_t source, int32_t target, int32_t undoId)
{
    if (!mInfo || isSingleGroup() || source < 0 || target < 0)
        return;
    // The target takes over the source's element count as well, so an empty source empties it;
    // groupValues is not asked for in that case. The change goes out under the caller's undo id,
    // not mUndoId, and the mirror is not updated here.
    const int32_t count = getElementCount(source);
    const CAudioParamChange change = makeChange(target, 0, count, count > 0 ? mValues.groupValues(source) : nullptr,
                                                true, nullptr);
    if (CAudioInterfaceClient* interfaceClient = client())
        interfaceClient->changeParam(mListenerId, change, undoId);
}

// ---- undo and reset ----------------------------------------------------------------------------

void CParamBridge::createUndo(int32_t group, bool mergeable, int32_t mergeKey, const CArray<int32_t>* groups,
                              bool noUndo)
{
    if (!mInfo)
        return;
    // Only the change mark is reset; an entry that is already open stays open.
    if (noUndo) {
        mChanged = false;
        return;
    }
    CAudioInterfaceClient* interfaceClient = client();
    if (!interfaceClient)
        return;
    // mUndoId holds a single entry, so one that was not submitted is removed before its id is
    // overwritten. Otherwise nobody could close it any more.
    if (mUndoId != -1)
        interfaceClient->removeUndoData(mUndoId);
    CString title = titleName();
    // Examples for a parameter titled Gain: "Gain change" with a single group, "Gain change (A,
    // B)" with a list of two groups. A list that is not empty takes the place of the group
    // argument.
    if (isSingleGroup()) {
        title.append(" change");
    } else {
        title.append(" change (");
        if (groups && !groups->isEmpty()) {
            for (int i = 0; i < groups->count(); ++i) {
                if (i > 0)
                    title.append(", ");
                title.append(interfaceClient->getGroupName((*groups)[i]));
            }
        } else {
            title.append(interfaceClient->getGroupName(group));
        }
        title.append(")");
    }
    mUndoId = interfaceClient->createUndoData(title, mergeable, mergeKey);
    mChanged = false;
}

void CParamBridge::submitUndo()
{
    if (mUndoId == -1)
        return;
    if (CAudioInterfaceClient* interfaceClient = client())
        interfaceClient->submitUndoData(mUndoId, CString());
    // Forgotten even when no client resolves, so later edits are not sent under an entry that has
    // ended.
    mUndoId = -1;
}

void CParamBridge::setUndoId(int32_t id)
{
    // Must come first: without it, setting the id already held would remove that very entry below.
    if (id == mUndoId)
        return;
    // Comes before the test for a description, so a group can take its id back after the
    // description has been dropped.
    if (id == -1) {
        // The group's entry: the group removes or submits it.
        mUndoId = -1;
        return;
    }
    if (!mInfo)
        return;
    // An entry with another id is replaced, so it is removed first and does not stay open without
    // an owner.
    if (mUndoId != -1) {
        if (CAudioInterfaceClient* interfaceClient = client())
            interfaceClient->removeUndoData(mUndoId);
    }
    mUndoId = id;
    mChanged = false;
}

void CParamBridge::resetWithUndo(int32_t group, int32_t element, int32_t undoId, bool doCreateUndo,
                                 bool useFirstElement)
{
    if (!mInfo)
        return;
    // -1 stands for no particular group and is passed on as it is; effectiveGroup would turn it
    // into 0 for a single-group parameter.
    if (group != -1)
        group = effectiveGroup(group);
    CAudioInterfaceClient* interfaceClient = client();
    if (!interfaceClient)
        return;
    // Either the caller brings its own entry, which it also has to submit, or it wants none, and
    // the reset goes out with -1.
    if (undoId != -1 || !doCreateUndo) {
        interfaceClient->resetParam(mListenerId, group, element, undoId, useFirstElement);
        return;
    }
    if (mUndoId != -1) {
        // Inside a gesture's entry: the reset joins it.
        mChanged = true;
        interfaceClient->resetParam(mListenerId, group, element, mUndoId, useFirstElement);
        return;
    }
    CString title = titleName();
    // Examples for a parameter titled Gain: "Gain reset" for group -1 or a single group, "Gain
    // reset (A)" for the group named A.
    if (group == -1 || isSingleGroup()) {
        title.append(" reset");
    } else {
        title.append(" reset (");
        title.append(interfaceClient->getGroupName(group));
        title.append(")");
    }
    // The entry is opened, used and submitted in one go. Its id stays out of mUndoId, so edits
    // that follow do not join it.
    const int32_t id = interfaceClient->createUndoData(title, false, -1);
    interfaceClient->resetParam(mListenerId, group, element, id, useFirstElement);
    interfaceClient->submitUndoData(id, CString());
}

} // namespace zek
