#pragma once
// The user banks a built module stored under a settings folder, for the tests that drive
// its editor: the file "shared-banks" anywhere below the folder, each bank as
// "<bank>: <preset> <preset>".

#include "Audio/CAudioPreset.h"
#include "Core/CErrorList.h"
#include "Core/CMemoryReader.h"
#include "support/CAppDataTestSupport.h"
#include "support/TestText.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zek::test {

// {"no stored banks"} when the folder holds none.
inline std::vector<std::string> storedUserBanks(const std::string& folder)
{
    std::vector<std::string> out;
    std::string file;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error))
        if (entry.path().filename() == "shared-banks")
            file = entry.path().string();
    std::string type;
    std::string raw;
    if (file.empty() || !unpackBlock(readBytes(file), type, raw))
        return {"no stored banks"};
    CMemoryReader reader(raw.data(), int32_t(raw.size()));
    int32_t count = 0;
    if (CErrorList* failed = reader.read(&count, 4)) {
        CErrorList::release(failed);
        return {"unreadable count"};
    }
    for (int32_t k = 0; k < count; ++k) {
        CAudioPresetBank bank;
        if (CErrorList* failed = bank.load(reader)) {
            CErrorList::release(failed);
            out.push_back("unreadable bank");
            break;
        }
        std::string line = utf8(bank.name()) + ":";
        for (int32_t i = 0; i < bank.presetCount(); ++i)
            line += " " + utf8(bank.preset(i)->name());
        out.push_back(line);
    }
    return out;
}

} // namespace zek::test
