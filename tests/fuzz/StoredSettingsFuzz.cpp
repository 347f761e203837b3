// libFuzzer target: the editor's readers of stored data from outside the plug-in: the
// local settings item "ui-scale" (its item file and its text), a dynamic colour's stored
// record (the entries of the palette cache), the settings a stored colour scheme hands a
// colour, the user preset banks of the local store (an "alst" item) and the preset and
// bank files the preset manager loads. Whatever the bytes, a reader must succeed or fail
// with an error list, never read or write outside its buffers or do arithmetic that is
// undefined, and:
//  - the interface scale read is 1.0 or lies within kMinUIScale to kMaxUIScale;
//  - a colour record read is written, read back and written again: the two writings are
//    equal; every computed colour has its shades and an opacity from 0 to 1;
//  - banks read (from the item or a file) are saved without an error, and a bank file's
//    bank saved, loaded and saved again gives the same bytes.
//
// Input layout: byte 0 selects the reader (its value modulo 7):
//   0  the "ui-scale" item file as it lies in the settings folder (a compressed block)
//   1  the "ui-scale" text (stored as a sound "dstr" item)
//   2  a dynamic colour's record (CDynamicColorData::read)
//   3  colour settings: 4 doubles (brightness, contrast, opacity, hover brightness) and
//      3 tones, then a byte for the gradient size (low 3 bits) and the hover colour (bit 3)
//   4  the user bank list item ("alst")
//   5  a bank file (".cbf"), 6 a preset file (".cpf"); with bit 7 of byte 0 the rest is
//      the record inside the file, which the target packs into a sound zlib block, so
//      that the fuzzer reaches the record reader as easily as the block reader.
// The settings folder is a temp folder of the process.
//
// Run (see CMakeLists.txt beside this file and scripts/test):
//   build/asan/tests/fuzz/stored_settings_fuzz -max_total_time=20 CORPUS_DIR tests/fuzz/corpus/stored_settings
#include "Audio/CAudioPreset.h"
#include "Core/CAppData.h"
#include "Core/CDataBuffer.h"
#include "Core/CMemoryReader.h"
#include "Core/CStaticInit.h"
#include "Core/CString.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/StoredUIScale.h"
#include "Other/CColor.h"
#include "Platform/Preferences.h"
#include "UI/Colors/CDynamicColorData.h"
#include "UI/Presets/CPresetBankList.h"

#include "FuzzSupport.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

std::string gFolder; // the process's temp folder, ending in "/"

constexpr size_t kMaxSize = 1 << 16;

void fillBuffer(zek::CDataBuffer& buffer, const Bytes& bytes)
{
    buffer.setSize(uint32_t(bytes.size()));
    if (!bytes.empty())
        std::memcpy(buffer.data(), bytes.data(), bytes.size());
}

Bytes bytesOf(zek::CWriteSeqBuffer& out)
{
    zek::CDataBuffer data;
    out.getData(data);
    return Bytes(data.data(), data.data() + data.size());
}

void writeFile(const std::string& path, const Bytes& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    check(file != nullptr);
    if (!bytes.empty())
        check(std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size());
    check(std::fclose(file) == 0);
}

// The scale read now: the default or a number of the honoured range.
void checkStoredScale()
{
    const double scale = zek::getStoredUIScale(zek::CAppDataLocal::global());
    check(scale == zek::kDefaultUIScale || (scale >= zek::kMinUIScale && scale <= zek::kMaxUIScale));
}

void fuzzScaleItemFile(const Bytes& bytes)
{
    zek::CAppData& store = zek::CAppDataLocal::global();
    const zek::CString name("ui-scale");
    zek::CDataBuffer unused;
    // The first read computes the folders; the file is then read anew each time.
    store.readData(name, unused, zek::CAppData::kTypeString, false);
    const std::string folder = store.primaryPath().toUTF8().c_str();
    if (folder.empty())
        return;
    writeFile(folder + "ui-scale", bytes);
    store.readData(name, unused, zek::CAppData::kTypeString, true);
    checkStoredScale();
}

void fuzzScaleText(const Bytes& bytes)
{
    zek::CString text;
    text.setFromUTF8(reinterpret_cast<const char*>(bytes.data()), int32_t(bytes.size()));
    zek::CAppData::writeString(zek::CAppDataLocal::global(), zek::CString("ui-scale"), text, nullptr);
    checkStoredScale();
}

// Every colour of the record computed: shades there, opacity from 0 to 1.
void checkColors(const zek::CDynamicColorData& data)
{
    for (int32_t i = 0; i < data.gradientSize(); ++i) {
        const zek::CColor* color = data.colorAt(i);
        check(color->shades() != nullptr);
        check(color->opacity() >= 0.0 && color->opacity() <= 1.0);
    }
    if (const zek::CColor* hover = data.hoverColor())
        check(hover->shades() != nullptr);
}

void fuzzColorRecord(const Bytes& bytes)
{
    zek::CDynamicColorData data(1, false);
    zek::CMemoryReader in(bytes.data(), int32_t(bytes.size()));
    if (!succeeded(data.read(in)))
        return;
    checkColors(data);
    zek::CWriteSeqBuffer first;
    check(succeeded(data.write(first)));
    const Bytes written = bytesOf(first);
    zek::CDynamicColorData back(0, false);
    zek::CMemoryReader again(written.data(), int32_t(written.size()));
    check(succeeded(back.read(again)));
    zek::CWriteSeqBuffer second;
    check(succeeded(back.write(second)));
    check(bytesOf(second) == written);
}

void fuzzColorSettings(const Bytes& bytes)
{
    constexpr size_t kSettingsBytes = 4 * 8 + 3 * 4 + 1;
    if (bytes.size() < kSettingsBytes)
        return;
    double numbers[4];
    uint32_t tones[3];
    std::memcpy(numbers, bytes.data(), sizeof numbers);
    std::memcpy(tones, bytes.data() + sizeof numbers, sizeof tones);
    const uint8_t shape = bytes[sizeof numbers + sizeof tones];
    zek::CDynamicColorData::CSettings settings;
    settings.brightness = numbers[0];
    settings.contrast = numbers[1];
    settings.opacity = numbers[2];
    settings.hoverBrightness = numbers[3];
    settings.tone = tones[0];
    settings.tone2 = tones[1];
    settings.tone3 = tones[2];
    zek::CDynamicColorData data(shape & 7, (shape & 8) != 0);
    data.setSettings(settings);
    checkColors(data);
}

void fuzzBankListItem(const Bytes& bytes)
{
    zek::CAppData& store = zek::CAppDataLocal::global();
    const zek::CString name("fuzz-banks");
    zek::CDataBuffer item;
    fillBuffer(item, bytes);
    store.writeData(name, item, nullptr, zek::CPresetBankList::kItemType);
    zek::CPresetBankList banks;
    bool found = false;
    if (!succeeded(banks.load(store, name, false, found)))
        return;
    zek::CWriteSeqBuffer out;
    check(succeeded(banks.save(out)));
}

// The file as the user hands it: raw, or the record packed into a sound block.
Bytes fileBytes(const Bytes& rest, bool packed, uint32_t blockId)
{
    if (!packed)
        return rest;
    zek::CDataBuffer record;
    fillBuffer(record, rest);
    zek::CWriteSeqBuffer out;
    check(succeeded(out.writeCompressedData(record, blockId)));
    return bytesOf(out);
}

template <class Record>
void fuzzFile(const Bytes& rest, bool packed, uint32_t blockId, const char* fileName)
{
    const std::string path = gFolder + fileName;
    writeFile(path, fileBytes(rest, packed, blockId));
    Record record;
    if (!succeeded(record.loadResource(zek::CString(path.c_str()))))
        return;
    zek::CWriteSeqBuffer first;
    check(succeeded(record.save(first)));
    const Bytes written = bytesOf(first);
    Record back;
    zek::CMemoryReader in(written.data(), int32_t(written.size()));
    check(succeeded(back.load(in)));
    zek::CWriteSeqBuffer second;
    check(succeeded(back.save(second)));
    check(bytesOf(second) == written);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char folder[] = "/tmp/stored-settings-fuzz-XXXXXX";
    check(mkdtemp(folder) != nullptr);
    gFolder = std::string(folder) + "/";
    // The settings stores find their folders below this root.
    zek::platform::setUserPreferencesRootOverride((gFolder + "prefs/").c_str());
    zek::staticInitialiseWithoutApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > kMaxSize)
        return 0;
    const uint8_t mode = data[0];
    const Bytes rest(data + 1, data + size);
    switch (mode % 7) {
    case 0:
        fuzzScaleItemFile(rest);
        break;
    case 1:
        fuzzScaleText(rest);
        break;
    case 2:
        fuzzColorRecord(rest);
        break;
    case 3:
        fuzzColorSettings(rest);
        break;
    case 4:
        fuzzBankListItem(rest);
        break;
    case 5:
        fuzzFile<zek::CAudioPresetBank>(rest, mode & 0x80, zek::CAudioPresetBank::kBlockId, "bank.cbf");
        break;
    default:
        fuzzFile<zek::CAudioPreset>(rest, mode & 0x80, zek::CAudioPreset::kBlockId, "preset.cpf");
        break;
    }
    return 0;
}
