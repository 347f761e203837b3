// zek_colorc <UserInterface.xml> <schemes> <palette-out> <name-out> <presets-out>:
// compiles the editor's colour schemes (tools/colorc/ColorSchemeSource.h) into the three
// app-data defaults the editor reads, each one compressed block in the zlib form:
//   <palette-out>  "adat": the default scheme's stored form (the raw value of
//                  "plugin.modMain.uicolor-params.palette", item "uicolor-palette")
//   <name-out>     "dstr": the default scheme's name ("mode-name", item "uicolor-name")
//   <presets-out>  "alst": i32 1, then the bank of built-in schemes, each a preset
//                  "ZKUS:<name>" of the colour registry holding "mode-name" and "palette"
//                  (item "uicolor-presets")
// Errors print "<file>:<line>: <what>" and exit with status 1; every output is written
// beside its name and renamed, only once all were made. The same inputs give the same
// bytes.

#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamData.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioPreset.h"
#include "Audio/CAudioStaticInit.h"
#include "Core/CAppData.h"
#include "Core/CDataBuffer.h"
#include "Core/CErrorList.h"
#include "Core/CStaticInit.h"
#include "Core/CWriteSeqBuffer.h"
#include "tools/colorc/ColorSchemeSource.h"
#include "tools/common/ReplaceFile.h"
#include "tools/common/StoredBlocks.h"

#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

namespace {

using namespace zek;
using colorc::CScheme;

// The colour registry and its parameters (markup/SharedData.xml).
const char* const kRegistryId = "ZKUS";
const char* const kNameParam = "plugin.modMain.uicolor-params.mode-name";
const char* const kPaletteParam = "plugin.modMain.uicolor-params.palette";

using tools::errorText;
using tools::fromUTF8;
using tools::writeBlock;

void assign(CDataBuffer& out, const std::string& bytes)
{
    out.assign(bytes.data(), uint32_t(bytes.size()));
}

// One preset entry as the registry stores it: the parameter's full name, then the data
// set of its single value (a string or a raw item).
CErrorList* addEntry(CAudioPreset& preset, const char* key, const char* param, int32_t dataType,
                     const std::string& bytes)
{
    CAudioParamLayout layout;
    layout.dataType = dataType;
    layout.singleGroup = true;
    layout.singleElement = true;
    CAudioParamStorage values;
    values.clear(layout);
    CAudioParamData items;
    CDataBuffer raw;
    assign(raw, bytes);
    const double id = dataType == kAudioParamDataString ? items.addString(fromUTF8(bytes)) : items.addRawCopy(raw);
    CAudioParamChange change;
    change.group = 0;
    change.elementStart = 0;
    change.elementCount = 1;
    change.resize = true;
    change.layout = layout;
    change.values = &id;
    change.data = &items;
    values.applyChange(change);
    CWriteSeqBuffer stored;
    if (CErrorList* error = stored.writeString(CString(param)))
        return error;
    if (CErrorList* error = values.save(stored, -1))
        return error;
    stored.getData(preset.entries().findOrInsert(CString(key))->value);
    return nullptr;
}

CErrorList* compile(const std::vector<CScheme>& schemes, CDataBuffer& palette, CDataBuffer& name, CDataBuffer& list)
{
    const CScheme& first = schemes.front();
    CDataBuffer scheme;
    assign(scheme, colorc::storedScheme(first.colors));
    if (CErrorList* error = writeBlock(scheme, "adat", palette))
        return error;
    std::string text;
    const uint32_t n = uint32_t(first.name.size());
    for (int i = 0; i < 4; ++i)
        text.push_back(char((n >> (8 * i)) & 0xFF));
    text += first.name;
    CDataBuffer nameBytes;
    assign(nameBytes, text);
    if (CErrorList* error = writeBlock(nameBytes, "dstr", name))
        return error;

    CAudioPresetBank bank;
    bank.setName(CString("Built-in"));
    for (const CScheme& scheme : schemes) {
        CAudioPreset* preset = bank.addPreset();
        preset->setName(fromUTF8(std::string(kRegistryId) + ":" + scheme.name));
        if (CErrorList* error = addEntry(*preset, "mode-name", kNameParam, kAudioParamDataString, scheme.name))
            return error;
        if (CErrorList* error =
                addEntry(*preset, "palette", kPaletteParam, kAudioParamDataRaw, colorc::storedScheme(scheme.colors)))
            return error;
    }
    CWriteSeqBuffer raw;
    const int32_t one = 1;
    if (CErrorList* error = raw.write(&one, 4))
        return error;
    if (CErrorList* error = bank.save(raw))
        return error;
    CDataBuffer bytes;
    raw.getData(bytes);
    return writeBlock(bytes, "alst", list);
}

int run(char** argv)
{
    colorc::CColorTable palette;
    std::vector<CScheme> schemes;
    std::string error;
    if (!colorc::readPalette(argv[1], palette, error) || !colorc::readSchemes(argv[2], palette, schemes, error)) {
        std::cerr << error << "\n";
        return 1;
    }
    CDataBuffer outputs[3];
    if (CErrorList* failure = compile(schemes, outputs[0], outputs[1], outputs[2])) {
        std::cerr << argv[2] << ":0: " << errorText(failure);
        return 1;
    }
    for (int i = 0; i < 3; ++i)
        if (!tools::replaceFile(argv[3 + i], outputs[i].data(), outputs[i].size()))
            return 1;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::cerr << "usage: zek_colorc <UserInterface.xml> <schemes> <palette-out> <name-out> <presets-out>\n";
        return 1;
    }
    zek::CAudioStaticInit::install();
    zek::staticInitialiseWithoutApplication();
    const int status = run(argv);
    zek::staticFinalise();
    return status;
}
