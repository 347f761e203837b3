// zek_presetc <compiled-shared-document> <source> <output> [<source> <output> ...]:
// compiles readable preset sources (tools/presetc/PresetSource.h) into stored banks,
// each one compressed block in the zlib form: "abnk" holding the bank, or "alst"
// holding i32 1 and the bank (an app-data list). Sources are compiled in the order
// given; a value of a later source may name a preset of an earlier list.
//
// Every value is read and checked by the definition of its parameter in the product's
// own shared document, which the tool loads as the plug-in does: the parameter's
// converters read the texts (as they read "def-values") and a value outside the
// definition's range, a key without definition or a text the converter rejects ends
// the run with "<source>:<line>: <what>" on stderr and exit status 1. An entry holds
// what the parameter's stored form would: its full name, then its storage data set.
//
// The same inputs give the same bytes. While the document loads, the lists this run
// writes (named by their output file, "AppDataLocal_koren-presets" say) stand in the
// resource map as empty lists, and the preferences root points at a folder that does not
// exist, so nothing of the build machine's settings reaches the output. Every source is
// compiled before any file is written, and each file is written beside its final name
// and renamed, so a failed run leaves the outputs as they were.

#include "Audio/AudioParamClassTable.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioPreset.h"
#include "Audio/CAudioStaticInit.h"
#include "Audio/Converters/AudioConverterClassTable.h"
#include "Audio/Converters/CAudioParamConverter.h"
#include "Audio/Filters/AudioFilterClassTable.h"
#include "Audio/ParamFilters/AudioParamFilterClassTable.h"
#include "Audio/Processes/AudioModuleClassTable.h"
#include "Core/CAppData.h"
#include "Core/CClassRegistry.h"
#include "Core/CDataBuffer.h"
#include "Core/CErrorList.h"
#include "Core/CObject.h"
#include "Core/CResourceMap.h"
#include "Core/CStaticInit.h"
#include "Core/CWriteSeqBuffer.h"
#include "Platform/Preferences.h"
#include "tools/common/ReplaceFile.h"
#include "tools/common/StoredBlocks.h"
#include "tools/presetc/PresetSource.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace zek;
using presetc::CPresetSource;

const char* const kDocumentName = "SharedData.xml";

using tools::errorText;
using tools::fromUTF8;
using tools::writeBlock;

// Resource blocks of the map's form (u32 count, then the bytes), alive while the tool
// runs.
class CResources
{
public:
    ~CResources() { CResourceMap::global().clear(); }
    void add(const std::string& name, const CDataBuffer& bytes)
    {
        const uint32_t n = bytes.size();
        auto block = std::make_unique<uint8_t[]>(n + 4);
        for (int i = 0; i < 4; ++i)
            block[size_t(i)] = uint8_t(n >> (8 * i));
        std::memcpy(block.get() + 4, bytes.data(), n);
        mNames.push_back(std::make_unique<std::string>(name));
        const CResourceTableEntry table[2] = {{block.get(), mNames.back()->c_str()}, {nullptr, nullptr}};
        CResourceMap::global().addTable(table);
        mBlocks.push_back(std::move(block));
    }

private:
    std::vector<std::unique_ptr<uint8_t[]>> mBlocks;
    std::vector<std::unique_ptr<std::string>> mNames;
};

CErrorList* emptyList(CDataBuffer& out)
{
    CWriteSeqBuffer raw;
    const int32_t none = 0;
    if (CErrorList* error = raw.write(&none, 4))
        return error;
    CDataBuffer bytes;
    raw.getData(bytes);
    return writeBlock(bytes, "alst", out);
}

class CCompiler
{
public:
    explicit CCompiler(CObject* shared) : mShared(shared) {}

    // Compiles one source into out; false with error set.
    bool compile(const CPresetSource& source, CDataBuffer& out, std::string& error)
    {
        CAudioPresetBank bank;
        bank.setName(fromUTF8(source.bankName));
        std::vector<std::string> names;
        for (const presetc::CSourcePreset& preset : source.presets) {
            CAudioPreset* stored = bank.addPreset();
            const std::string fullName = source.registryId + ":" + preset.name;
            stored->setName(fromUTF8(fullName));
            names.push_back(fullName);
            if (!source.nameParam.empty() &&
                !addEntry(source, presetc::CSourceEntry{source.nameParam, preset.name, preset.line}, *stored, error))
                return false;
            for (const presetc::CSourceEntry& entry : preset.entries)
                if (!addEntry(source, entry, *stored, error))
                    return false;
        }
        CWriteSeqBuffer raw;
        CErrorList* failure = nullptr;
        if (source.isList) {
            const int32_t one = 1;
            failure = raw.write(&one, 4);
        }
        if (!failure)
            failure = bank.save(raw);
        CDataBuffer bytes;
        raw.getData(bytes);
        if (!failure)
            failure = source.isList ? writeBlock(bytes, "alst", out) : writeBlock(bytes, "abnk", out);
        if (failure) {
            error = source.path + ":0: " + errorText(failure);
            return false;
        }
        if (source.isList)
            for (size_t i = 0; i < names.size(); ++i)
                mListIndices[names[i]] = int(i);
        return true;
    }

private:
    bool addEntry(const CPresetSource& source, const presetc::CSourceEntry& entry, CAudioPreset& preset,
                  std::string& error)
    {
        auto fail = [&](const std::string& what) {
            error = source.path + ":" + std::to_string(entry.line) + ": " + what;
            return false;
        };
        const std::string path = source.definitionPrefix + "." + entry.key;
        auto* def = dynamic_cast<CAudioParamDef*>(mShared->findObject(CString(path.c_str())));
        if (!def)
            return fail("\"" + entry.key + "\" has no parameter definition (" + path + ")");
        const CAudioParamInfo& info = def->info();
        std::string text = entry.values;
        if (info.layout().dataType == kAudioParamDataFloat && !checkValues(info, entry.key, text, error))
            return fail(error);
        CAudioParamStorage values;
        if (CErrorList* failure = values.parseDefValues(fromUTF8(text), info))
            return fail("\"" + entry.key + "\": " + errorText(failure));
        CWriteSeqBuffer stored;
        CErrorList* failure = stored.writeString(CString((source.paramPrefix + "." + entry.key).c_str()));
        if (!failure)
            failure = values.save(stored, -1);
        if (failure)
            return fail(errorText(failure));
        stored.getData(preset.entries().findOrInsert(CString(entry.key.c_str()))->value);
        return true;
    }

    // Checks every float value of a "def-values" text against the definition's range and
    // puts the index in place of a list preset's name. One group only.
    bool checkValues(const CAudioParamInfo& info, const std::string& key, std::string& text, std::string& what)
    {
        if (text.find(';') != std::string::npos) {
            what = "\"" + key + "\": a preset holds one group of values";
            return false;
        }
        std::vector<std::string> elements;
        std::stringstream split(text);
        for (std::string element; std::getline(split, element, ',');)
            elements.push_back(element);
        std::string rebuilt;
        for (const std::string& element : elements) {
            std::vector<std::string> components;
            std::stringstream parts(element);
            for (std::string part; std::getline(parts, part, ' ');)
                if (!part.empty())
                    components.push_back(part);
            if (components.size() != size_t(info.layout().elementSize)) {
                what = "\"" + key + "\": each element holds " + std::to_string(info.layout().elementSize) + " value(s)";
                return false;
            }
            for (size_t k = 0; k < components.size(); ++k) {
                std::string& token = components[k];
                if (token.find(':') != std::string::npos) {
                    const auto found = mListIndices.find(token);
                    if (found == mListIndices.end()) {
                        what = "\"" + key + "\": no preset \"" + token + "\" in the lists compiled before";
                        return false;
                    }
                    token = std::to_string(found->second);
                }
                const int32_t component = int32_t(k);
                bool ok = false;
                const double value =
                    info.converter(component)->rangeFromText(info, component, fromUTF8(token), &ok);
                const double low = std::min(info.minValue(component), info.maxValue(component));
                const double high = std::max(info.minValue(component), info.maxValue(component));
                if (!ok) {
                    what = "\"" + key + "\": \"" + token + "\" is not a value";
                    return false;
                }
                if (!(value >= low && value <= high)) {
                    what = "\"" + key + "\": " + token + " lies outside the parameter's range";
                    return false;
                }
            }
            std::string joined;
            for (const std::string& token : components)
                joined += (joined.empty() ? "" : " ") + token;
            rebuilt += (rebuilt.empty() ? "" : ",") + joined;
        }
        text = rebuilt;
        return true;
    }

    CObject* mShared;
    std::map<std::string, int> mListIndices;  // full preset name -> index in its list
};

bool readFile(const std::string& path, CDataBuffer& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    out.assign(bytes.data(), uint32_t(bytes.size()));
    return true;
}

int run(const std::string& documentPath, const std::vector<CPresetSource>& sources,
        const std::vector<std::string>& outputs)
{
    for (const CClassTableEntry* table : {audioParamClassTable(), audioConverterClassTable(),
                                          audioParamFilterClassTable(), audioFilterClassTable(),
                                          audioModuleClassTable()}) {
        if (CErrorList* error = CClassRegistry::registerClassTable(table)) {
            std::cerr << errorText(error);
            return 1;
        }
    }
    CResources resources;
    CDataBuffer document;
    if (!readFile(documentPath, document)) {
        std::cerr << documentPath << ": cannot read the file\n";
        return 1;
    }
    resources.add(kDocumentName, document);
    for (size_t i = 0; i < sources.size(); ++i) {
        if (!sources[i].isList)
            continue;
        CDataBuffer empty;
        if (CErrorList* error = emptyList(empty)) {
            std::cerr << errorText(error);
            return 1;
        }
        resources.add(std::filesystem::path(outputs[i]).filename().string(), empty);
    }

    CObject* shared = CObject::create();
    CObject::setSharedObject(shared);
    shared->initAsRoot(nullptr);
    int status = 0;
    if (CErrorList* error = shared->loadXMLData(CString(kDocumentName), true)) {
        std::cerr << documentPath << ": " << errorText(error);
        status = 1;
    }
    // Everything is compiled before anything is written: a damaged source leaves every
    // output as it was.
    CCompiler compiler(shared);
    std::vector<std::unique_ptr<CDataBuffer>> compiled;
    for (size_t i = 0; status == 0 && i < sources.size(); ++i) {
        compiled.push_back(std::make_unique<CDataBuffer>());
        std::string error;
        if (!compiler.compile(sources[i], *compiled.back(), error)) {
            std::cerr << error << "\n";
            status = 1;
        }
    }
    for (size_t i = 0; status == 0 && i < compiled.size(); ++i)
        if (!tools::replaceFile(outputs[i], compiled[i]->data(), compiled[i]->size()))
            status = 1;
    CObject::setSharedObject(nullptr);
    CObject::destroy(shared);
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4 || argc % 2 != 0) {
        std::cerr << "usage: zek_presetc <compiled-shared-document> <source> <output> [<source> <output> ...]\n";
        return 1;
    }
    std::vector<CPresetSource> sources;
    std::vector<std::string> outputs;
    for (int i = 2; i < argc; i += 2) {
        CPresetSource source;
        std::string error;
        if (!zek::presetc::parsePresetSource(argv[i], source, error)) {
            std::cerr << error << "\n";
            return 1;
        }
        sources.push_back(std::move(source));
        outputs.push_back(argv[i + 1]);
    }
    // A folder that does not exist: no settings of the build machine are read.
    const std::string noPreferences = std::filesystem::path(outputs.front()).parent_path().string() +
                                      "/.presetc-no-preferences/";
    zek::platform::setUserPreferencesRootOverride(noPreferences.c_str());
    zek::CAudioStaticInit::install();
    zek::staticInitialiseWithoutApplication();
    const int status = run(argv[1], sources, outputs);
    zek::staticFinalise();
    zek::platform::setUserPreferencesRootOverride(nullptr);
    return status;
}
