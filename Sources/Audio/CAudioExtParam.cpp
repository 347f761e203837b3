// Host-exposed parameters: host values in, parameter changes out as host updates.

#include "Audio/CAudioExtParam.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/Converters/CAudioParamConverter.h"
#include "Core/CConsole.h"
#include "Core/CErrorList.h"
#include "Core/CValueBuffer.h"

namespace zek {

namespace {

// The normalised range, as the host's values are kept.
double clampNorm(double value) noexcept
{
    if (value < 0.0)
        return 0.0;
    if (value > 1.0)
        return 1.0;
    return value;
}

} // namespace

CObject* CAudioExtParam::create()
{
    return new CAudioExtParam();
}

CAudioExtParam::~CAudioExtParam()
{
    setNotifier(nullptr);
}

CErrorList* CAudioExtParam::init()
{
    if (CErrorList* error = CObject::init())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    mHostBridge.store(nullptr, std::memory_order_release);
    mNormValue.store(0.0, std::memory_order_release);
    if (CErrorList* error = findObjectByAttr(mCollector, "param-collector", true))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    mExtName = getAttrString("ext-name");
    if (mExtName.length() < 1 || mExtName.length() > kMaxExtNameLength)
        return ZEK_ERROR_OBJECT(getFullName(),
                                "@zekstr_CAudioExtParam_attrExtName_LongName Externalized parameter name '%1' is too long",
                                mExtName);
    mElementIndex = getAttrInt("element-index");
    mGroup = getAttrInt("group");
    mParam = mCollector->getParam(getAttrString("param-name"));
    setNotifier(mCollector, int64_t(reinterpret_cast<intptr_t>(mParam)));

    CAudioParamLock lock(mParam, nullptr);
    refresh();
    lock.release();
    return nullptr;
}

void CAudioExtParam::uninit()
{
    setNotifier(nullptr);
    CObject::uninit();
}

void CAudioExtParam::setHostBridge(CAudioExtParamHostBridge* bridge, uint32_t hostIndex) noexcept
{
    mHostIndex.store(hostIndex, std::memory_order_release);
    mHostBridge.store(bridge, std::memory_order_release);
}

const CAudioParamInfo* CAudioExtParam::exposedInfo()
{
    const CAudioParamInfo* info = mParam ? mParam->info() : nullptr;
    if (!info || info->layout().elementSize == 1)
        return info;
    // A host value is one value: an element of several would be read and written past
    // the one value there is.
    if (!mElementSizeReported.exchange(true)) {
        const CString line = CString("Host-exposed parameter '") + mExtName + "' leaves '" + info->name() +
                             "' alone: its elements hold " + CString::fromInt(info->layout().elementSize) +
                             " values.";
        CConsole::printLine(line.toUTF8().c_str(), true);
    }
    return nullptr;
}

double CAudioExtParam::exposedValue() const noexcept
{
    const CAudioParamStorage& values = mParam->values();
    return values.isLayoutValid() ? values.value(mGroup, mElementIndex) : 0.0;
}

double CAudioExtParam::defaultValue(int32_t element) const noexcept
{
    const CValueBuffer& defaults = mParam->values().defaultValues();
    if (defaults.count() == 0)
        return 0.0;
    return element >= 0 && uint32_t(element) < defaults.count() ? defaults.data()[element] : defaults.data()[0];
}

void CAudioExtParam::refresh()
{
    const CAudioParamInfo* info = exposedInfo();
    const CAudioParamConverter* converter = info ? info->converter(0) : nullptr;
    if (!converter)
        return;
    const double norm = converter->valueToNorm(*info, 0, exposedValue());
    mNormValue.store(norm, std::memory_order_release);
    if (CAudioExtParamHostBridge* bridge = hostBridge())
        mCollector->queueUpdate(bridge, hostIndex(), norm);
}

void CAudioExtParam::setNormValue(double value)
{
    if (!mParam)
        return;
    CAudioParamLock lock(mParam, nullptr);
    const double norm = clampNorm(value);
    mNormValue.store(norm, std::memory_order_release);
    const CAudioParamInfo* info = exposedInfo();
    const CAudioParamConverter* converter = info ? info->converter(0) : nullptr;
    if (converter) {
        const double plain = converter->normToValue(*info, 0, norm);
        const CAudioParamStorage& values = mParam->values();
        int32_t held = 0;
        if (values.isLayoutValid() && mGroup >= 0 && mGroup < values.groupCount())
            held = values.elementCount(mGroup);
        // Beyond the group's end: one change from the end, the elements before the
        // exposed one taking their default values.
        const int32_t start = mElementIndex > held ? held : mElementIndex;
        const int32_t count = mElementIndex > held ? mElementIndex - held + 1 : 1;
        CValueBuffer buffer;
        buffer.setSize(uint32_t(count));
        for (int32_t i = 0; i < count - 1; ++i)
            buffer.data()[i] = defaultValue(held + i);
        buffer.data()[count - 1] = plain;

        CAudioParamChange change;
        change.group = mGroup;
        change.elementStart = start;
        change.elementCount = count;
        change.resize = false;
        change.sender = this;
        change.layout = values.layout();
        change.values = buffer.data();
        change.data = &values.data();
        mParam->applyChange(change, &lock, CAudioParamChangeContext());
    }
    lock.release();
}

bool CAudioExtParam::trySetNormValue(double value)
{
    if (!mParam)
        return true;
    CAudioParamTryLocks locks(mParam->collector());
    if (!mParam->tryLockChange(locks))
        return false;
    setNormValue(value);
    locks.release();
    return true;
}

void CAudioExtParam::refreshFromParam()
{
    if (!mParam)
        return;
    CAudioParamLock lock(mParam, nullptr);
    refresh();
    lock.release();
}

template <class Result, class Read>
Result CAudioExtParam::readConverted(Result fallback, Read read)
{
    if (!mParam)
        return fallback;
    CAudioParamLock lock(mParam, nullptr);
    const CAudioParamInfo* info = exposedInfo();
    const CAudioParamConverter* converter = info ? info->converter(0) : nullptr;
    Result result = converter ? read(*info, *converter) : fallback;
    lock.release();
    return result;
}

double CAudioExtParam::getNormValue()
{
    return readConverted(0.5, [this](const CAudioParamInfo& info, const CAudioParamConverter& converter) {
        return converter.valueToNorm(info, 0, defaultValue(mElementIndex));
    });
}

CString CAudioExtParam::getLabel()
{
    return readConverted(CString(), [](const CAudioParamInfo&, const CAudioParamConverter& converter) {
        return converter.label();
    });
}

CString CAudioExtParam::normToText(double value)
{
    return readConverted(CString(), [this, value](const CAudioParamInfo& info, const CAudioParamConverter& converter) {
        const double plain = converter.normToValue(info, 0, clampNorm(value));
        return converter.toText(info, 0, &mParam->values().data(), CAudioParamConverter::kTextShort, plain);
    });
}

CString CAudioExtParam::getText()
{
    return normToText(normValue());
}

double CAudioExtParam::textToNorm(const CString& text, bool* understood)
{
    bool read = false;
    const double norm =
        readConverted(0.5, [this, &text, &read](const CAudioParamInfo& info, const CAudioParamConverter& converter) {
            double plain = converter.fromText(info, 0, text, &read);
            if (!read)
                plain = defaultValue(mElementIndex);
            return converter.valueToNorm(info, 0, plain);
        });
    if (understood)
        *understood = read;
    return norm;
}

void CAudioExtParam::update(const CUpdateRecord* record)
{
    if (record)
        onParamUpdate(*static_cast<const CAudioParamUpdate*>(record));
}

void CAudioExtParam::onParamUpdate(const CAudioParamUpdate& update)
{
    const CAudioParamChange& change = *update.change;
    if (change.group != CAudioParamChange::kLayoutGroup) {
        if (update.sender == this || change.group != mGroup || change.elementStart > mElementIndex ||
            int64_t(change.elementStart) + change.elementCount <= mElementIndex)
            return;
    }
    // Inside the change's lock: the host update goes out when that lock's outermost
    // release comes.
    refresh();
}

// ---- the list ---------------------------------------------------------------------------

CObject* CAudioExtParamList::create()
{
    return new CAudioExtParamList();
}

CErrorList* CAudioExtParamList::onChildAdded(CObject* child)
{
    if (auto* entry = dynamic_cast<CAudioExtParam*>(child))
        mEntries.add(entry);
    return nullptr;
}

void CAudioExtParamList::removeChild(CObject* child)
{
    const int32_t index = mEntries.find(dynamic_cast<CAudioExtParam*>(child));
    if (index >= 0)
        mEntries.removeAt(index);
    CObject::removeChild(child);
}

} // namespace zek
