/*
 * Applies a stored colour scheme to the registered colours, writes edits back into it, and carries
 * computed colour data over between runs. init reads the cache and registers the UI parameter;
 * initChilds then runs the first rebuild and fills the picker's list. After that, a parameter
 * update leads through rebuild into the colours, while a colour change leads through
 * onColorChanged and storeSettings back into the parameter. mRebuilding keeps the first path from
 * triggering the second, and mCacheDirty tells writeCache whether there is anything to save.
 */
#include "UI/Colors/CDynamicPalette.h"

#include "UI/Parameters/CValueList.h"

#include "Core/CAppData.h"
#include "Core/CConsole.h"
#include "Core/CDataBuffer.h"
#include "Core/CErrorList.h"
#include "Core/CMemoryReader.h"
#include "Core/CStaticInit.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/Rounding.h"
#include "Core/StreamFields.h"
#include "Platform/Clock.h"
#include "UI/CValueListItems.h"
#include "UI/Colors/CDynamicColor.h"
#include "UI/Colors/CDynamicColorData.h"
#include "UI/Colors/ColorMath.h"
#include "UI/Parameters/CUIParam.h"
#include "UI/Parameters/CValueList.h"

#include <bit>
#include <cstdio>

namespace zek {

namespace {

const char kCacheItem[] = "ui-palette-cache";
constexpr uint32_t kCacheType = CAppData::typeCode("adat");
// The smallest stored entries: a cache entry (empty name, empty record) and a scheme
// record (empty name, three doubles, three tones).
constexpr uint64_t kMinCacheEntryBytes = 4 + CDynamicColorData::kMinRecordBytes;

using ColorDataMap = CMap<CString, CDynamicColorData*>;

void freeColorDataMap(ColorDataMap& map)
{
    for (ColorDataMap::Node* node = map.first(); node; node = ColorDataMap::next(node))
        delete node->value;
    map.clear();
}

// One record of the stored scheme.
struct CSchemeRecord
{
    CString name;
    double brightness = 0.0;
    double contrast = 0.0;
    double opacity = 0.0;
    uint32_t tones[3] = {};
};

// Reads the next record; an empty name ends the scheme.
CErrorList* readSchemeRecord(CInputStream& in, CSchemeRecord& record)
{
    if (CErrorList* error = in.readString(record.name))
        return ZEK_PASS_ON(error);
    // The end marker is a bare name without numbers or tones, so reading stops here and the other
    // fields keep what an earlier call left in them. Callers must look at the name first.
    if (record.name.isEmpty())
        return nullptr;
    double numbers[3] = {};
    if (CErrorList* error = readDoubles(in, numbers, 3))
        return ZEK_PASS_ON(error);
    record.brightness = numbers[0];
    record.contrast = numbers[1];
    record.opacity = numbers[2];
    // All three tones are read although applyStoredScheme uses the first alone: skipping the
    // others would leave the stream in the middle of a record, and the next name would be garbage.
    for (uint32_t& tone : record.tones)
        if (CErrorList* error = readUInt32(in, tone))
            return ZEK_PASS_ON(error);
    return nullptr;
}

// Climbs from a copy to the colour it copies, owner by owner. The result is null when a copy's
// owner is not a dynamic colour, so callers test it before use.
CDynamicColor* paletteParentColorOf(CDynamicColor* color)
{
    while (color && color->isCopyParentColor)
        color = dynamic_cast<CDynamicColor*>(color->owner());
    return color;
}

// With 5 colours, position 0.5 gives 4 * 0.5 = 2, the middle colour. Position 1.5 gives 6, which
// is out of range and falls back to colour 0, not to the last one. An empty gradient gives null.
CColor* paletteGradientColor(CDynamicColorData* data, double position)
{
    const int32_t n = data->gradientSize();
    if (n < 1)
        return nullptr;
    const int32_t i = roundToInt32(double(n - 1) * position);
    return data->colorAt(i >= 0 && i < n ? i : 0);
}

// Grey shades for a colour that was never computed, its opacity and counter kept: the
// colour record is read, which leaves the counter alone.
void fillNeverComputedGrey(CColor& color)
{
    uint8_t record[CColor::kRecordBytes];
    const double opacity = color.opacity();
    static_assert(sizeof opacity == 8);
    // Lowest byte first, whatever the machine's own order: opacity 1.0, whose bits are
    // 0x3FF0000000000000, becomes six zero bytes, then 0xF0 and 0x3F.
    for (int i = 0; i < 8; ++i)
        record[i] = uint8_t(std::bit_cast<uint64_t>(opacity) >> (8 * i));
    for (int i = 8; i < CColor::kRecordBytes; ++i)
        record[i] = 64;
    CMemoryReader in(record, CColor::kRecordBytes);
    CErrorList::printAndRelease(color.read(in));
}

double paletteSecondsSince(uint64_t from, uint64_t now)
{
    return double(now - from) * 1e-9;
}

} // namespace

CObject* CDynamicPalette::create()
{
    return new CDynamicPalette();
}

void CDynamicPalette::registerClass(CClassInfo* classInfo)
{
    CObject::registerClass(classInfo);
}

// An object sits either in the map or in the retired list, not in both, because whoever retires
// one overwrites the map's pointer straight after. That is what keeps these two steps from
// deleting the same data twice.
CDynamicPalette::~CDynamicPalette()
{
    freeColorDataMap(mColorDataByName);
    for (CDynamicColorData* data : mRetiredColorData)
        delete data;
}

void CDynamicPalette::printLine(const CString& text)
{
    const CString& fullName = getFullName();
    const CString line = fullName.isEmpty() ? text : text + " // " + fullName;
    CConsole::printLine(line.toNarrow().c_str(), true);
}

// ---- passes -------------------------------------------------------------------------------

CErrorList* CDynamicPalette::init()
{
    if (CErrorList* error = CObject::init())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    const uint64_t start = platform::rawMonotonicNanoseconds();
    mCacheDirty = false;
    mRebuilding = false;
    // The cache only saves recomputing: a damaged one is dropped (nothing was taken from
    // it) and written anew from the computed colours when the palette goes.
    if (CErrorList* error = readCache()) {
        CString message;
        CErrorList::toText(error, message, false);
        printLine(CString("Damaged palette cache dropped, the colours are computed: ") + message.trim());
        mCacheDirty = true;
    }
    // boundUIParam looks the parameter up by this id and onUIParamIdUpdate compares against it, so
    // it has to be set before initChilds runs the first rebuild.
    mUIParamId = registerUIParam(CString(".ui-param-palette"), true);

    const uint64_t now = platform::rawMonotonicNanoseconds();
    char line[96];
    std::snprintf(line, sizeof line, "Dynamic palette init time 1: %.4f s @ %.4f s", paletteSecondsSince(start, now),
                  paletteSecondsSince(processStartTime(), now));
    printLine(CString(line));
    mFillerColor.setFromRgb(69, 69, 69, 0.5, 1.0, 0.0);
    return nullptr;
}

CErrorList* CDynamicPalette::initChilds()
{
    if (CErrorList* error = CObject::initChilds())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    const uint64_t start = platform::rawMonotonicNanoseconds();
    if (CErrorList* error = rebuild())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (CErrorList* error = buildColorList())
        return ZEK_PASS_ON_OBJECT(error, getFullName());

    const uint64_t now = platform::rawMonotonicNanoseconds();
    char line[96];
    std::snprintf(line, sizeof line, "Dynamic palette init time 2: %.4f s @ %.4f s", paletteSecondsSince(start, now),
                  paletteSecondsSince(processStartTime(), now));
    printLine(CString(line));
    return nullptr;
}

void CDynamicPalette::notifyOwner()
{
    // Saved before the base class call takes the palette out of its owner. The write clears
    // mCacheDirty, so calling this again without a new change saves nothing.
    writeCache();
    CObject::notifyOwner();
}

// ---- the cache ------------------------------------------------------------------------------

CErrorList* CDynamicPalette::readCache()
{
    CDataBuffer bytes;
    CAppDataLocal::global().readData(CString(kCacheItem), bytes, kCacheType, false);
    if (bytes.size() == 0)
        return nullptr;
    CMemoryReader in(bytes.data(), int32_t(bytes.size()));
    uint32_t version = 0;
    if (CErrorList* error = readUInt32(in, version))
        return ZEK_PASS_ON(error);
    // Another version is not treated as damage. Nothing is taken from it, and the item is replaced
    // once a colour change sets mCacheDirty.
    if (version != kCacheVersion) {
        mCacheDirty = false;
        return nullptr;
    }
    int32_t count = 0;
    if (CErrorList* error = readInt32(in, count))
        return ZEK_PASS_ON(error);
    // Refuses a count that the remaining bytes cannot hold before the loop allocates for it. A
    // count of zero or below skips both the check and the loop and reads as an empty cache.
    if (count >= 1)
        if (CErrorList* error = checkCount(in, count, kMinCacheEntryBytes))
            return ZEK_PASS_ON(error);

    // Everything is read before the palette takes any of it.
    ColorDataMap read;
    for (int32_t i = 0; i < count; ++i) {
        CString name;
        CErrorList* error = in.readString(name);
        CDynamicColorData* data = nullptr;
        if (!error) {
            data = new CDynamicColorData(0, false);
            error = data->read(in);
        }
        // data is still null when the name itself failed, and deleting null does nothing. The
        // entries read so far go too, since the local map is their sole owner.
        if (error) {
            delete data;
            freeColorDataMap(read);
            return ZEK_PASS_ON(error);
        }
        ColorDataMap::Node* node = read.findOrInsert(name);
        // A name that occurs twice already has data here: the earlier record is freed and the last
        // one wins. For a new name the value is null.
        delete node->value;
        node->value = data;
    }
    for (ColorDataMap::Node* node = read.first(); node; node = ColorDataMap::next(node)) {
        ColorDataMap::Node* entry = mColorDataByName.findOrInsert(node->key);
        if (entry->value)
            retireColorData(node->key, entry->value);
        entry->value = node->value;
        node->value = nullptr;
    }
    mCacheDirty = false;
    return nullptr;
}

void CDynamicPalette::writeCache()
{
    if (!mCacheDirty)
        return;
    // Cleared before the outcome is known: after a failed write, the next attempt waits for
    // another colour change.
    mCacheDirty = false;
    CWriteSeqBuffer buffer;
    CErrorList* error = writeUInt32(buffer, kCacheVersion);
    if (!error)
        error = writeUInt32(buffer, uint32_t(mColorDataByName.count()));
    // Relies on each entry holding data: getColorData and readCache fill a node right after
    // inserting it. The order of the fields must match readCache.
    for (ColorDataMap::Node* node = mColorDataByName.first(); node && !error; node = ColorDataMap::next(node)) {
        error = buffer.writeString(node->key);
        if (!error)
            error = node->value->write(buffer);
    }
    // A cache cut short would fail the next start: on an error the item keeps what it
    // held.
    if (error) {
        CErrorList::printAndRelease(ZEK_PASS_ON_OBJECT(error, getFullName()));
        return;
    }
    CDataBuffer block;
    buffer.getData(block);
    CAppDataLocal::global().writeData(CString(kCacheItem), block, this, kCacheType);
}

// ---- colours ----------------------------------------------------------------------------------

CDynamicColorData* CDynamicPalette::getColorData(const CString& name, int32_t gradientSize, bool hoverable)
{
    ColorDataMap::Node* node = mColorDataByName.findOrInsert(name);
    CDynamicColorData* data = node->value;
    // One difference is enough: an entry with 3 colours and a hover colour does not serve a
    // request for 3 without one.
    if (!data || data->gradientSize() != gradientSize || (data->hoverColor() != nullptr) != hoverable) {
        if (data)
            retireColorData(name, data);
        node->value = new CDynamicColorData(gradientSize, hoverable);
    }
    return node->value;
}

// Takes data out of use for a caller that must then overwrite its own pointer, because the object
// may be gone on return. A colour's old data survives only if the colour is already registered
// under this name and its colorData points to that data.
void CDynamicPalette::retireColorData(const CString& name, CDynamicColorData* data)
{
    // Only a colour registered under the name can point to its data: an earlier
    // definition of the name keeps it until the palette goes.
    CMap<CString, CDynamicColor*>::Node* node = mColorByName.find(name);
    if (node && node->value && node->value->colorData == data)
        mRetiredColorData.add(data);
    else
        delete data;
}

void CDynamicPalette::registerColor(CDynamicColor* color, const CString& name, const CString& hoverName)
{
    CMap<CString, CDynamicColor*>::Node* node = mColorByName.findOrInsert(name);
    if (node->value && node->value != color)
        printLine(CString("Color defined twice: '") + name + "', the later definition is used");
    node->value = color;
    if (!hoverName.isEmpty())
        mColorByHoverName.findOrInsert(hoverName)->value = color;
}

void CDynamicPalette::unregisterColor(CDynamicColor* color, const CString& name, const CString& hoverName)
{
    for (CMap<CString, CDynamicColor*>* map : {&mColorByName, &mColorByHoverName}) {
        const CString& key = map == &mColorByName ? name : hoverName;
        const CMap<CString, CDynamicColor*>::Node* node = map->find(key);
        if (node && node->value == color)
            map->remove(key);
    }
}

CErrorList* CDynamicPalette::onColorChanged()
{
    // Set ahead of the early return, so that colours computed during start-up or a rebuild reach
    // the cache as well.
    mCacheDirty = true;
    // While rebuild sets attributes, storing here would write a half-applied scheme back over the
    // parameter it is being read from.
    if (mRebuilding || initState() != kStateComplete)
        return nullptr;
    if (CErrorList* error = storeSettings())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (CErrorList* error = runEventBridged(CString(kDynamicPaletteUpdated), false))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CColor* CDynamicPalette::findColor(const CString& name, double position)
{
    CColor* found = nullptr;
    if (CMap<CString, CDynamicColor*>::Node* node = mColorByName.find(name)) {
        CDynamicColor* color = paletteParentColorOf(node->value);
        if (color && color->colorData)
            found = paletteGradientColor(color->colorData, position);
    } else if (CMap<CString, CDynamicColor*>::Node* hover = mColorByHoverName.find(name)) {
        CDynamicColor* color = paletteParentColorOf(hover->value);
        if (color && color->colorData) {
            found = color->colorData->hoverColor();
            if (!found)
                found = paletteGradientColor(color->colorData, position);
        }
    } else {
        printLine(CString("Color not found: '") + name + "'");
        return &mFillerColor;
    }
    // Reached by a known name without a usable colour: no data, an empty gradient, or a copy whose
    // owner is not a dynamic colour. The filler is then returned without a console line.
    if (!found)
        return &mFillerColor;
    if (!found->shades())
        fillNeverComputedGrey(*found);
    return found;
}

CString CDynamicPalette::colorToHex(uint32_t tone)
{
    return toneToHex(tone);
}

// ---- the stored scheme ---------------------------------------------------------------------------

CUIParam* CDynamicPalette::boundUIParam()
{
    if (!isRegistrationMode() || !isActive())
        return nullptr;
    const RegistrationMap::Node* node = registrations().find(mUIParamId);
    return node ? node->value.param : nullptr;
}

CErrorList* CDynamicPalette::rebuild()
{
    CUIParam* param = boundUIParam();
    if (!param)
        return nullptr;
    const CDataBuffer* data = param->getElementData(0, 0);
    if (!data || data->size() == 0)
        return nullptr;

    // The scheme is read whole before any colour changes: a damaged one changes nothing.
    CMemoryReader check(data->data(), int32_t(data->size()));
    uint32_t version = 0;
    if (CErrorList* error = readUInt32(check, version))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (version == kSchemeVersion) {
        CSchemeRecord record;
        do {
            if (CErrorList* error = readSchemeRecord(check, record))
                return ZEK_PASS_ON_OBJECT(error, getFullName());
        } while (!record.name.isEmpty());
    }

    mRebuilding = true;
    using ColorMap = CMap<CString, CDynamicColor*>;
    // Both marks are cleared on the whole set first. A mark left from the previous scheme would
    // make applyDefaults keep the old settings of a colour that the new one no longer lists.
    for (ColorMap::Node* node = mColorByName.first(); node; node = ColorMap::next(node)) {
        node->value->isReady = false;
        node->value->isInStoredScheme = false;
    }
    // Stored values go in before the defaults, because applyDefaults looks at isInStoredScheme and
    // may copy from another colour's attributes. With another version no record is applied, and
    // the colours with stored settings take their defaults.
    CErrorList* error = version == kSchemeVersion ? applyStoredScheme(data->data(), data->size()) : nullptr;
    for (ColorMap::Node* node = mColorByName.first(); node && !error; node = ColorMap::next(node))
        error = applyDefaults(node->value);
    if (error) {
        // Colours not reached stay usable with their last colours.
        for (ColorMap::Node* node = mColorByName.first(); node; node = ColorMap::next(node))
            node->value->isReady = true;
        mRebuilding = false;
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    }
    // Lowered before the event, so that a colour changed by a listener is stored like other edits.
    mRebuilding = false;
    if (CErrorList* raised = runEventBridged(CString(kDynamicPaletteUpdated), false))
        return ZEK_PASS_ON_OBJECT(raised, getFullName());
    return nullptr;
}

CErrorList* CDynamicPalette::applyStoredScheme(const uint8_t* bytes, uint32_t size)
{
    CMemoryReader in(bytes, int32_t(size));
    uint32_t version = 0;
    if (CErrorList* error = readUInt32(in, version))
        return ZEK_PASS_ON(error);
    for (;;) {
        CSchemeRecord record;
        if (CErrorList* error = readSchemeRecord(in, record))
            return ZEK_PASS_ON(error);
        if (record.name.isEmpty())
            return nullptr;
        CMap<CString, CDynamicColor*>::Node* node = mColorByName.find(record.name);
        // A stored name without a registered colour is ignored here, and is dropped from the
        // scheme at the next store, which writes registered names alone.
        if (!node)
            continue;
        CDynamicColor* color = node->value;
        color->isInStoredScheme = true;
        CErrorList* error = nullptr;
        // The record holds values for settings that are not editable too; those are passed over,
        // so the colour's own definition stands.
        if (color->isBrightnessEditable)
            error = color->setAttrChecked(CString("brightness"), record.brightness, true);
        if (!error && color->isContrastEditable)
            error = color->setAttrChecked(CString("contrast"), record.contrast, true);
        if (!error && color->isOpacityEditable)
            error = color->setAttrChecked(CString("opacity"), record.opacity, true);
        if (!error && color->isToneEditable)
            error = color->setAttribute(CString("tone"), colorToHex(record.tones[0]), true);
        if (error)
            return ZEK_PASS_ON(error);
    }
}

CErrorList* CDynamicPalette::applyDefaults(CDynamicColor* color)
{
    if (!color->isInStoredScheme && color->hasStoredSettings()) {
        CDynamicColor* source = nullptr;
        if (!color->copyDefaultFrom.isEmpty())
            if (CMap<CString, CDynamicColor*>::Node* node = mColorByName.find(color->copyDefaultFrom))
                source = node->value;
        struct Setting
        {
            bool editable;
            const char* attribute;
            double initValue;
        };
        const Setting settings[] = {
            {color->isBrightnessEditable, "brightness", color->brightness},
            {color->isContrastEditable, "contrast", color->contrast},
            {color->isOpacityEditable, "opacity", color->opacity},
        };
        for (const Setting& setting : settings) {
            if (!setting.editable)
                continue;
            // With a brightness field of 0.5 and a source whose brightness attribute is now 0.8,
            // the result is 0.8; without a source it is 0.5.
            const double value = source ? source->getAttrDouble(setting.attribute) : setting.initValue;
            if (CErrorList* error = color->setAttrChecked(CString(setting.attribute), value, true))
                return ZEK_PASS_ON(error);
        }
        if (color->isToneEditable) {
            const CString tone = source ? source->getAttrString("tone") : colorToHex(color->tone);
            if (CErrorList* error = color->setAttribute(CString("tone"), tone, true))
                return ZEK_PASS_ON(error);
        }
    }
    // Colours inside and outside the scheme both get here. The flag goes up first, so that
    // updateColorData finds the colour ready.
    color->isReady = true;
    if (CErrorList* error = color->updateColorData())
        return ZEK_PASS_ON(error);
    return nullptr;
}

CErrorList* CDynamicPalette::storeSettings()
{
    CUIParam* param = boundUIParam();
    if (!param)
        return nullptr;
    CWriteSeqBuffer buffer;
    CErrorList* error = writeUInt32(buffer, kSchemeVersion);
    using ColorMap = CMap<CString, CDynamicColor*>;
    // Writes the whole scheme, not just the colour that changed. The key is the registered name,
    // which applyStoredScheme looks up again.
    for (ColorMap::Node* node = mColorByName.first(); node && !error; node = ColorMap::next(node)) {
        CDynamicColor* color = node->value;
        if (!color->hasStoredSettings())
            continue;
        const double numbers[3] = {color->getAttrDouble("brightness"), color->getAttrDouble("contrast"),
                                   color->getAttrDouble("opacity")};
        error = buffer.writeString(node->key);
        if (!error)
            error = writeDoubles(buffer, numbers, 3);
        for (const char* attribute : {"tone", "tone2", "tone3"})
            if (!error)
                error = writeUInt32(buffer, parseTone(color->getAttrString(attribute)));
    }
    // The empty name that readSchemeRecord stops at; without it rebuild would read on past the
    // last record.
    if (!error)
        error = buffer.writeString(CString());
    if (error)
        return ZEK_PASS_ON_OBJECT(error, getFullName());

    CDataBuffer block;
    buffer.getData(block);
    // One mergeable gesture, so that a drag in the colour picker is one undo step.
    param->beginChange(true, -1, nullptr, false);
    param->setRawData(0, 0, block);
    param->endChange(false);
    return nullptr;
}

CErrorList* CDynamicPalette::onUIParamIdUpdate(const CUIParamUpdateRecord& record)
{
    if (initState() != kStateComplete)
        return nullptr;
    // The id decides just about the rebuild; the event below is raised for other ids too. A failed
    // rebuild returns before it.
    if (record.id == mUIParamId)
        if (CErrorList* error = rebuild())
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (CErrorList* error = runEventBridged(CString(kPaletteUpdatedFromParam), false))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

// ---- the colour picker's list ---------------------------------------------------------------------

CErrorList* CDynamicPalette::buildColorList()
{
    CValueList* list = nullptr;
    if (CErrorList* error = findObjectByAttr(list, "color-list", true))
        return ZEK_PASS_ON(error);
    mColorListItems.clear();
    for (int i = 0; i < childCount(); ++i) {
        CObject* child = childAt(i);
        if (auto* color = dynamic_cast<CDynamicColor*>(child)) {
            // Rows follow child order, so a group header stands above the colours after it. A
            // colour named Panel with the title Main gives a row ending in "Main;Panel"; one
            // without stored settings gets no row.
            if (color->hasStoredSettings())
                mColorListItems.add(CString("[IMG=is.button#Color:") + color->name + "] " +
                                    color->getAttrString("title") + ";" + color->name);
            continue;
        }
        const CString& title = child->getAttrString("title");
        // Tests the exact type tag, so children of other types give no row, and neither does a
        // group without a title.
        if (child->typeTag() == "core:object" && !title.isEmpty())
            mColorListItems.add(CValueListItems::unavailablePrefix() + "[IMG=is.button#Color:Invisible] [B]" + title +
                                "[/B][IMG=is.button#IconCMD:Invisible]");
    }
    if (CErrorList* error = list->setValues(mColorListItems))
        return ZEK_PASS_ON(error);
    return nullptr;
}

} // namespace zek
