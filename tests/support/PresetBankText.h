#pragma once
// Preset banks as text for tests: a bank list as "<bank>: <preset> <preset>" lines, and
// the user banks the global store holds.

#include "Audio/CAudioPreset.h"
#include "Core/CAppData.h"
#include "UI/Presets/CPresetBankList.h"
#include "support/TestText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zek::test {

// A bank list as "<bank>: <preset> <preset>" lines.
inline std::vector<std::string> describeBanks(const CPresetBankList& list)
{
    std::vector<std::string> out;
    for (int32_t k = 0; k < list.count(); ++k) {
        std::string line = utf8(list.bank(k)->name()) + ":";
        for (int32_t i = 0; i < list.bank(k)->presetCount(); ++i)
            line += " " + utf8(list.bank(k)->preset(i)->name());
        out.push_back(line);
    }
    return out;
}

// The user banks the global store holds ("shared-banks"), described as above.
inline std::vector<std::string> storedUserBanks()
{
    CPresetBankList list;
    bool found = false;
    EXPECT_EQ(takeMessage(list.load(CAppDataLocal::global(), CString("shared-banks"), true, found)), "");
    return describeBanks(list);
}

} // namespace zek::test
